// The key functions: the handler, the "zor_" entry of the name and the
// list type of each of the 161 slots of the key-function table
// (frontend/key.h). Almost every handler acts on the player's ship and does
// nothing without one. Families share one routine: thrust and turning per
// axis, the speed settings, the station switches, the submenu items.
#pragma once

#include "frontend/key.h"

struct KeySlot {
    KeyHandler handler;  // null: an empty slot
    int nameEntry;       // "zor_" entry of its name at start; -1: none
    int listType;
};

// The 161 slots, by function number.
const KeySlot* keySlotTable();

// Slots 20 and 19: the player ship fires its primary (mode 1) or secondary
// (mode 2) weapon forward (4), or aft (8) while the player looks aft, when
// the fire keys are enabled.
void keyFirePrimary();
void keyFireSecondary();

// The field of view's limits and its value after a reset (radians).
constexpr float kFieldOfViewMin = 0.3926991f;    // pi / 8
constexpr float kFieldOfViewMax = 2.3561945f;    // 3 pi / 4
constexpr float kFieldOfViewReset = 1.0471976f;  // pi / 3

// Forgets a pending hail (tests).
void keyFunctionsReset();
