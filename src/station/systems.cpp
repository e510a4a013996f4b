#include "station/systems.h"

namespace {
struct SystemsStandIn {
    SystemsState state = {};
    int exitCalls = 0;
    int abortCalls = 0;
};
SystemsStandIn g_systems;
}  // namespace

SystemsState& systemsState() { return g_systems.state; }

int systemsIsActive() { return g_systems.state.systemsActiveFlag; }

void systemsExitInterface() {
    ++g_systems.exitCalls;
    g_systems.state.systemsLeaveFlag = 1;
    g_systems.state.systemsScreenExitFlag = 1;
}

void systemsAbortInterface() {
    ++g_systems.abortCalls;
    g_systems.state.systemsAbortFlag = 1;
    g_systems.state.systemsLeaveFlag = 1;
    g_systems.state.systemsScreenExitFlag = 1;
}

void systemsRequestRedraw() { g_systems.state.systemsRedrawFlag = 1; }

void systemsShipDiedCallback(ShipRecord* ship) {
    if (ship && ship == g_systems.state.systemsInterfaceShip) systemsExitInterface();
}

void systemsShipDeletedCallback(ShipRecord* ship) {
    if (ship && ship == g_systems.state.systemsInterfaceShip) systemsAbortInterface();
}

int systemsStandInAbortCalls() { return g_systems.abortCalls; }
void systemsStandInSetActive(int active) { g_systems.state.systemsActiveFlag = active; }
int systemsStandInExitCalls() { return g_systems.exitCalls; }
void systemsStandInReset() { g_systems = SystemsStandIn{}; }
