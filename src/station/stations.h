// The station entries: the functions that a ship's bridge systems name
// ("doNav", "doHelm", "doScience", "doComm", "doEng"; bound by name when
// the ship definition is read), and the library and damage-control
// entries that share the science and engineering ones.
//
// An entry is a modal loop: it takes the interface state, pushes a screen
// level on the ship, starts the station's background sound and calls the
// station's screen function until one ends the entry (Escape, the
// "leaveStation" region, the ship's death, a script, a dialog, warp or
// the bridge), then gives everything back and shows the bridge again under
// the game palette (not when the ship warps: the arrival shows it; not
// when the ship was deleted or space flight is left). The frame tick runs
// inside every poll of the screen.
#pragma once

struct ShipRecord;
struct ShipSystem;

using StationFunction = void (*)(ShipRecord* ship, ShipSystem* system);

struct StationEntry {
    StationFunction fn;
    char name[16];
};

void doNav(ShipRecord* ship, ShipSystem* system);
void doHelm(ShipRecord* ship, ShipSystem* system);
// Science, or the library station while library mode is set.
void doScience(ShipRecord* ship, ShipSystem* system);
void doComm(ShipRecord* ship, ShipSystem* system);
// Engineering, or damage control while damage-control mode is set.
void doEng(ShipRecord* ship, ShipSystem* system);
// Sets library mode, then doScience.
void doLibrary(ShipRecord* ship, ShipSystem* system);
// Sets damage-control mode, then doEng.
void doDamageControl(ShipRecord* ship, ShipSystem* system);

// The table, in order, and its length.
const StationEntry* stationFunctionTable(int* count);

// Test seam: a screen function of the test's own runs in place of each
// station's screen, given that screen's name ("scienceInterface" ...);
// null puts the stations' own screens back.
using StationScreenOverride = void (*)(const char* screen, ShipRecord* ship, ShipSystem* system);
void stationSetScreenOverride(StationScreenOverride screen);
