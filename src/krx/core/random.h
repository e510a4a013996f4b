// The game's shared random generator, and the separate C-runtime-style
// generator that some modules draw from. Both sequences are part of the
// game's behaviour: generated star systems depend on every draw.
#pragma once

#include "host/types.h"

void randomSeed(u32 seed);
// 0 to 32767.
int randomNext();

// The C runtime's generator (seed 1 at start): 0 to 32767.
void crtSeed(u32 seed);
int crtRand();

// Both generators back to their starting state.
void randomReset();
