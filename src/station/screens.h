// The stations' screen functions, which the station entries call until
// one ends the entry: navigation and helm (communications:
// station/commstat.h; science: station/science.h; the library station:
// station/libstat.h; engineering and damage control: station/engineer.h,
// station/damctrl.h).
// STAND-IN until each station is built: a screen records its name and,
// unless a test gives it something to do, ends at once as if the player
// had left it (both exit flags set). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

struct ShipRecord;
struct ShipSystem;

void navInterface(ShipRecord* ship, ShipSystem* system);
void helmInterface(ShipRecord* ship, ShipSystem* system);

// What a screen does in a test (null: end at once), and the screens shown
// in order.
using StationScreenStandIn = void (*)(const char* screen, ShipRecord* ship, ShipSystem* system);
void stationScreensStandInSet(StationScreenStandIn screen);
const std::vector<std::string>& stationScreensStandInCalls();
void stationScreensStandInReset();
