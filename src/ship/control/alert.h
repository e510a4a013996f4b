// Alerts: red, yellow and green (flag bits 0x20000, 0x40000, 0x80000, at
// most one set). An alert switches on the resources gated to it (resource
// bits 0x10000 red, 0x20000 yellow, 0x40000 green) and off the other gated
// ones, plays the model's clip of that name, and on the player's ship
// sounds the alarm (red and yellow) or silences it (green).
#pragma once

#include "host/types.h"

struct ShipRecord;
struct SoundRecord;

// Sets the alert at once (the network's and the scripts' way); nothing when
// the ship has it already. Any other level leaves no alert bit set.
void shipSetAlert(ShipRecord* ship, u32 level);
// The helm, engineering and the alert keys: the script's alert handler may
// refuse the change.
void shipRequestAlert(ShipRecord* ship, u32 level);
// Every top-level resource with the gating bit is switched on, every other
// gated one off.
void shipApplyAlertGating(ShipRecord* ship, u32 bit);

// The alarm playing (one for every ship; only the player's sounds it), or
// null.
SoundRecord* shipAlarmSound();
void shipAlertReset();
