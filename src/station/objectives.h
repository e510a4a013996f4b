// A ship's mission objectives: named texts with a state and a visibility
// that the mission scripts add, change and remove and the communications
// station shows. The list belongs to the ship (ShipRecord::objectives,
// null until the first objective) and is freed with it.
#pragma once

#include "host/types.h"

struct ShipRecord;

constexpr i16 kObjectiveAdded = 1;  // the state of a new or replaced entry
constexpr i16 kObjectiveDone = 2;
constexpr i16 kObjectiveFailed = 3;

struct ObjectiveEntry {
    char* name;  // the key, compared without case; tracked copy
    char* text;  // tracked copy
    i16 state;
    i16 visible;  // only visible entries are shown
};

struct ShipObjectives {
    i16 count;
    i16 changed;              // set by every change, cleared by the station once drawn
    ObjectiveEntry* entries;  // in the order added; null until the first
};

// All return 1, or 0 for a null ship (or name) or a name not in the list.
// Adds the objective, or replaces the text of the one of that name (case
// ignored; it keeps its place): state 1, the given visibility.
int commAddObjective(ShipRecord* ship, const char* name, const char* text, int visible);
int commDeleteObjective(ShipRecord* ship, const char* name);
int commSetObjectiveState(ShipRecord* ship, const char* name, int state);
int commSetObjectiveVisible(ShipRecord* ship, const char* name, int visible);
// Frees the whole list (1 also for a ship without one).
int commDeleteObjectives(ShipRecord* ship);
// The ship's list, or null.
ShipObjectives* commGetObjectives(const ShipRecord* ship);
