// The communications station: here only the mission objectives that
// scripts give a ship.
// Stand-in until the station is built: every function records its call
// (tests read them). Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

struct ShipRecord;

// Adds or replaces the named objective (state reset to 1).
void commAddObjective(ShipRecord* ship, const char* name, const char* text, int visible);
void commDeleteObjective(ShipRecord* ship, const char* name);
void commSetObjectiveState(ShipRecord* ship, const char* name, int state);
void commSetObjectiveVisible(ShipRecord* ship, const char* name, int visible);
// Frees the ship's whole objective list.
void commDeleteObjectives(ShipRecord* ship);

// "commAddObjective(ship name,name,text,visible)" and so on (tests).
std::vector<std::string>& commStandInCalls();
void commStandInReset();
