#include "net/netwatch.h"

#include <string>

#include "net/netstandin.h"

namespace {
int g_ticks = 0;
}

void checkTickerTimeout() { ++g_ticks; }
void abdicate() { netStandInRecord("abdicate"); }
void listenABDICATE(const u8*, int) { netStandInRecord("listenABDICATE"); }
void listenCORINATION(const u8*, int) { netStandInRecord("listenCORINATION"); }
void sendABDICATE(const void*) { netStandInRecord("sendABDICATE"); }
void sendCORINATION(const void*) { netStandInRecord("sendCORINATION"); }

int netwatchStandInTicks() { return g_ticks; }
void netwatchStandInReset() { g_ticks = 0; }
