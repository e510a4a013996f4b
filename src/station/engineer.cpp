#include "station/engineer.h"

#include "host/files.h"
#include "ship/core/resource.h"

namespace {
int g_powerOffCalls = 0;
int g_powerDirtyCalls = 0;
int g_powerOnCalls = 0;
}  // namespace

void engineerEmergencyPowerOff(ShipRecord* /*ship*/) { ++g_powerOffCalls; }
int engineerEmergencyPowerOffCalls() { return g_powerOffCalls; }
void engineerEmergencyPowerOn(ShipRecord* /*ship*/) { ++g_powerOnCalls; }
int engineerEmergencyPowerOnCalls() { return g_powerOnCalls; }
void engineerResetDC() {}
void engineerRestoreDCValues(ShipRecord* /*ship*/) {}
void engineerMarkPowerDirty() { ++g_powerDirtyCalls; }
int engineerMarkPowerDirtyCalls() { return g_powerDirtyCalls; }

int engineerSystemFilter(const ShipResource* resource) {
    if (!resource) return 0;
    if (resource->areaCount > 0 || host::equalNoCase(resource->name, "shields")) return 1;
    for (int i = 0; i < resource->subCount; ++i)
        if (engineerSystemFilter(resource->subResources[i])) return 1;
    return 0;
}

void engineerReset() {
    g_powerOffCalls = 0;
    g_powerDirtyCalls = 0;
    g_powerOnCalls = 0;
}
