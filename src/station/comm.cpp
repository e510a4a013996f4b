/*
 * Turns each objective call into one line of text in a shared list and leaves the ship unchanged.
 * The list keeps the order of the calls and grows until commStandInReset empties it.
 */
#include "station/comm.h"

#include "ship/core/ship.h"

namespace {

std::vector<std::string> g_calls;

void record(const char* routine, const ShipRecord* ship, const std::string& rest) {
    // The ship must not be null, since its name is read. The comma is left out when nothing
    // follows the name, as in commDeleteObjectives(name).
    g_calls.push_back(std::string(routine) + "(" + ship->name + (rest.empty() ? "" : ",") + rest +
                      ")");
}

}  // namespace

std::vector<std::string>& commStandInCalls() { return g_calls; }
void commStandInReset() { g_calls.clear(); }

void commAddObjective(ShipRecord* ship, const char* name, const char* text, int visible) {
    record("commAddObjective", ship,
           std::string(name) + "," + text + "," + std::to_string(visible));
}
void commDeleteObjective(ShipRecord* ship, const char* name) {
    record("commDeleteObjective", ship, name);
}
void commSetObjectiveState(ShipRecord* ship, const char* name, int state) {
    record("commSetObjectiveState", ship, std::string(name) + "," + std::to_string(state));
}
void commSetObjectiveVisible(ShipRecord* ship, const char* name, int visible) {
    record("commSetObjectiveVisible", ship, std::string(name) + "," + std::to_string(visible));
}
void commDeleteObjectives(ShipRecord* ship) { record("commDeleteObjectives", ship, ""); }
