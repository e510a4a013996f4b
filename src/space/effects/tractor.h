// The tractor-beam visual.
// STAND-IN until the module is built: the beams are only counted per ship
// (for tests); nothing is drawn. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

struct ShipRecord;

// The beam template's start and end (the ship module's start-up).
void tractorInit();
void tractorExit();
// Replaces the ship's beam by one to the target; deletes it.
void tractorCreate(ShipRecord* ship, ShipRecord* target);
void tractorDelete(ShipRecord* ship);
// Per tick from the ship update; per 3D frame from the ship drawing.
void tractorUpdateAll();
void tractorDrawAll();
// Ticks run since the start (tests).
int tractorStandInUpdates();
void tractorStandInReset();
