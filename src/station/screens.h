// The stations' screen functions, which the station entries call until
// one ends the entry: communications, science and the library station
// (navigation: station/nav.h; helm: station/helm.h; engineering and
// damage control: station/engineer.h, station/damctrl.h).
// STAND-IN until each station is built: a screen records its name and,
// unless a test gives it something to do, ends at once as if the player
// had left it (both exit flags set). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

struct ShipRecord;
struct ShipSystem;

void doSystemsInterface(ShipRecord* ship, ShipSystem* system);
void scienceInterface(ShipRecord* ship, ShipSystem* system);
void libraryStationInterface(ShipRecord* ship, ShipSystem* system);

// What a screen does in a test (null: end at once), and the screens shown
// in order.
using StationScreenStandIn = void (*)(const char* screen, ShipRecord* ship, ShipSystem* system);
void stationScreensStandInSet(StationScreenStandIn screen);
const std::vector<std::string>& stationScreensStandInCalls();
void stationScreensStandInReset();
