/*
 * Runs a bridge station as a modal loop on a ship. The public entries pass their ship and a
 * station value to runStation, which claims the shared state behind systemsState(), pushes a
 * screen level and calls the screen function chosen by screenOf until the leave flag is set. What
 * was claimed before the loop is handed back after it. How much of that touches the ship depends
 * on the abort flag, and an entry made over another active screen gives control back to that
 * screen instead of the bridge.
 */
#include "station/stations.h"

#include "krx/gfx/color.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "station/commstat.h"
#include "station/damctrl.h"
#include "station/engineer.h"
#include "station/frontlink.h"
#include "station/helm.h"
#include "station/libstat.h"
#include "station/nav.h"
#include "station/science.h"
#include "station/systems.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"

namespace {

// The order here is what callers of stationFunctionTable index by, and it differs from the order
// of Station below, so the two must not be used for each other.
constexpr StationEntry kStations[] = {
    {doNav, "doNav"},   {doHelm, "doHelm"}, {doScience, "doScience"},
    {doComm, "doComm"}, {doEng, "doEng"},
};

enum class Station { Nav, Helm, Comm, Science, Engineering };

const char* backgroundSound(Station station) {
    switch (station) {
        case Station::Nav:
            return "navback.efx";
        case Station::Helm:
            return "weaback.efx";
        case Station::Comm:
            return "comback.efx";
        case Station::Science:
            return "sciback.efx";
        case Station::Engineering:
            return "engback.efx";
    }
    return nullptr;
}

struct Screen {
    StationFunction fn;
    const char* name;
};

// The screen of this pass; the modes are read before each call, so a
// screen can hand over to its sibling.
Screen screenOf(Station station) {
    const SystemsState& s = systemsState();
    switch (station) {
        case Station::Nav:
            return {navInterface, "navInterface"};
        case Station::Helm:
            return {helmInterface, "helmInterface"};
        case Station::Comm:
            return {doSystemsInterface, "doSystemsInterface"};
        case Station::Science:
            return s.systemsLibraryMode ? Screen{libraryStationInterface, "libraryStationInterface"}
                                        : Screen{scienceInterface, "scienceInterface"};
        case Station::Engineering:
            return s.systemsDamageControlMode
                       ? Screen{damageControlInterface, "damageControlInterface"}
                       : Screen{engineerInterface, "engineerInterface"};
    }
    return {nullptr, ""};
}

// Stays set across station entries until stationSetScreenOverride is called with null; runStation
// tests it again on each pass of its loop.
StationScreenOverride g_screenOverride = nullptr;

// The front link's functions may be null, in which case this and setFireKeys do nothing.
void infobarClose() {
    if (auto close = stationFrontLink().infobarClose) close();
}

void setFireKeys(int on) {
    if (auto set = stationFrontLink().keySetFireKeysEnabled) set(on);
}

// `sibling` enters the library station or damage control (the mode that
// doLibrary and doDamageControl set).
void runStation(ShipRecord* ship, ShipSystem* system, Station station, bool sibling = false) {
    if (!ship) return;
    SystemsState& s = systemsState();
    // Entered over another full-screen screen: that one gets its state back.
    const bool nested = systemsIsActive() != 0;
    // The outer state must be saved before the mode, abort, active and ship fields are overwritten
    // below.
    if (nested) systemsSaveOuter();
    if (sibling && station == Station::Science) s.systemsLibraryMode = 1;
    if (sibling && station == Station::Engineering) s.systemsDamageControlMode = 1;
    if (station == Station::Engineering) {
        s.systemsLeaveFlag = 0;
        systemsStartBackgroundSound(backgroundSound(station));
    }
    infobarClose();
    windowSelect("fullscreen");
    shipPushScreen(ship, -1, 0, 0, 0, 0);
    shipDiedCallback(systemsShipDiedCallback);
    shipDeleteCallback(systemsShipDeletedCallback);
    // Cleared before the loop, so that the test after it reflects what happened during this entry.
    s.systemsAbortFlag = 0;
    s.systemsActiveFlag = 1;
    s.systemsInterfaceShip = ship;
    setFireKeys(0);
    s.systemsBridgeAfterWarp = 0;
    if (station != Station::Engineering) systemsStartBackgroundSound(backgroundSound(station));

    // The test comes last, so a screen runs at least once even if the leave flag is already set on
    // entry.
    do {
        const Screen screen = screenOf(station);
        if (g_screenOverride)
            g_screenOverride(screen.name, ship, system);
        else
            screen.fn(ship, system);
    } while (!s.systemsLeaveFlag);

    // Library mode ends with the entry, so a later doScience starts on the science screen;
    // damage-control mode is dropped in the same way below.
    if (station == Station::Science) s.systemsLibraryMode = 0;
    playBeepreSound();
    if (station == Station::Engineering) s.systemsDamageControlMode = 0;

    s.systemsActiveFlag = 0;
    infobarClose();
    // A deleted ship (or space flight left) is touched no more.
    if (!s.systemsAbortFlag) {
        // Matches the shipPushScreen above; after an abort the ship pointer may be stale, so the
        // level is not popped.
        shipPopScreen(ship);
        // Nested, the outer screen is shown again, not the bridge.
        if (!nested) {
            if (ship->flags & (kShipWarpingOut | kShipHyperspace))
                s.systemsBridgeAfterWarp = 1;
            else
                shipEnterBridgeScreen(ship, color_table_palette);
        }
    }
    // Outside the abort test on purpose: the callbacks have to go on both paths.
    shipRemoveDiedCallback(systemsShipDiedCallback);
    shipRemoveDeleteCallback(systemsShipDeletedCallback);
    s.systemsAbortFlag = 0;
    s.systemsInterfaceShip = nullptr;
    // The restore follows the resets above, which would otherwise wipe the outer screen's values.
    if (nested) {
        // The outer screen keeps the fire keys off and its own sound.
        systemsRestoreOuter();
        return;
    }
    setFireKeys(1);
    systemsStopBackgroundSound();
}

}  // namespace

void doNav(ShipRecord* ship, ShipSystem* system) { runStation(ship, system, Station::Nav); }
void doHelm(ShipRecord* ship, ShipSystem* system) { runStation(ship, system, Station::Helm); }
void doScience(ShipRecord* ship, ShipSystem* system) { runStation(ship, system, Station::Science); }
void doComm(ShipRecord* ship, ShipSystem* system) { runStation(ship, system, Station::Comm); }
void doEng(ShipRecord* ship, ShipSystem* system) { runStation(ship, system, Station::Engineering); }

void doLibrary(ShipRecord* ship, ShipSystem* system) {
    runStation(ship, system, Station::Science, true);
}

void doDamageControl(ShipRecord* ship, ShipSystem* system) {
    runStation(ship, system, Station::Engineering, true);
}

void stationSetScreenOverride(StationScreenOverride screen) { g_screenOverride = screen; }

// The count may be null. The returned table is static, so the caller must not free it.
const StationEntry* stationFunctionTable(int* count) {
    if (count) *count = static_cast<int>(sizeof kStations / sizeof kStations[0]);
    return kStations;
}
