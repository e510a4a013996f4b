// The combat music: every shot between the player's ship and another ship
// keeps that ship in a combat table for 60 s; while it holds ships, an
// evaluation every second sets the music's intensity from how the player
// fares (the player's vital health against the combatants' mean); when
// the table empties, the music waits the combat-music delay, then calms
// down to the level that played before the fight.
//
// Music levels: 1 or less and 5 are calm; a fight plays base + 1 (losing),
// base + 2 or base + 3 (winning), base being 5 above level 4, else 1.
#pragma once

#include "host/types.h"

struct ShipRecord;

constexpr u32 kCombatLifetime = 60000;  // ms a shot keeps a ship in the table
constexpr u32 kCombatEvaluation = 1000;
constexpr u32 kCombatFinale = 4000;
constexpr u32 kCombatCalmDown = 1000;
constexpr int kCombatTableGrowth = 4;

// After every accepted fire request: a shot of the player's ship at a ship
// adds the target; a shot at the player's ship adds the firer.
void shipCombatRegister(ShipRecord* firer);
// Nothing for the player's ship or a friendly ship.
void shipCombatAdd(ShipRecord* ship);
// A deleted ship leaves the table.
void shipCombatRemove(const ShipRecord* ship);
// The script operation "shipsetcombatmusicdelay" (0 at start).
void shipSetCombatMusicDelay(u32 ms);
u32 shipGetCombatMusicDelay();
// The ships in the table now (expired ones count until the next
// evaluation drops them).
int shipCombatCount();
// The module's shutdown: the evaluation and calm-down events are cancelled
// and the table freed.
void shipCombatFree();
void shipCombatReset();
