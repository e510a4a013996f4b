/*
 * Stands in for three station screens. Each entry point passes its own name to one shared helper,
 * which logs the name and then either runs the installed callback or exits the station interface
 * at once.
 */
#include "station/screens.h"

#include "station/systems.h"

namespace {

struct ScreensStandIn {
    StationScreenStandIn screen = nullptr;
    std::vector<std::string> calls;
};
ScreensStandIn g_screens;

// The name is logged before the callback runs, so a callback that reads the call list already
// finds its own screen last.
void show(const char* name, ShipRecord* ship, ShipSystem* system) {
    g_screens.calls.push_back(name);
    if (g_screens.screen)
        g_screens.screen(name, ship, system);
    else
        systemsExitInterface();
}

}  // namespace

void doSystemsInterface(ShipRecord* ship, ShipSystem* system) {
    show("doSystemsInterface", ship, system);
}
void scienceInterface(ShipRecord* ship, ShipSystem* system) {
    show("scienceInterface", ship, system);
}
void libraryStationInterface(ShipRecord* ship, ShipSystem* system) {
    show("libraryStationInterface", ship, system);
}

void stationScreensStandInSet(StationScreenStandIn screen) { g_screens.screen = screen; }
const std::vector<std::string>& stationScreensStandInCalls() { return g_screens.calls; }
// Drops the callback as well as the log, so screens end at once again.
void stationScreensStandInReset() { g_screens = ScreensStandIn{}; }
