// Warp effects.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void warpAnimateEffects(int pass);
// The warp effects' start and end (the ship module's start-up).
void warpInit();
void warpExit();

struct ShipRecord;
// The ship's maximum warp factor. Stand-in: 10, or what a test set.
float warpGetMaxFactor(const ShipRecord* ship);
void warpStandInSetMaxFactor(float factor);
void warpStandInReset();
