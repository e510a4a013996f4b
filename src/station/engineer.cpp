#include "station/engineer.h"

namespace {
int g_powerOffCalls = 0;
}

void engineerEmergencyPowerOff(ShipRecord* /*ship*/) { ++g_powerOffCalls; }
int engineerEmergencyPowerOffCalls() { return g_powerOffCalls; }
void engineerResetDC() {}
void engineerReset() { g_powerOffCalls = 0; }
