#include "station/systems.h"

namespace {
struct SystemsStandIn {
    int active = 0;
    int exitCalls = 0;
    int abortCalls = 0;
};
SystemsStandIn g_systems;
}  // namespace

int systemsIsActive() { return g_systems.active; }
void systemsExitInterface() { ++g_systems.exitCalls; }
void systemsAbortInterface() { ++g_systems.abortCalls; }
int systemsStandInAbortCalls() { return g_systems.abortCalls; }
void systemsStandInSetActive(int active) { g_systems.active = active; }
int systemsStandInExitCalls() { return g_systems.exitCalls; }
void systemsStandInReset() { g_systems = SystemsStandIn{}; }
