// The player's options word.
// Stand-in until the module is built: the word is the configuration
// target's option word. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

constexpr u32 kOptionFewStars = 0x4;
constexpr u32 kOptionLensFlare = 0x40;
constexpr u32 kOptionSound = 0x1000;  // sound effects on

// True when all the given bits are set.
int optionsTestFlag(u32 bits);
void optionsSetFlag(u32 bits);
// The sound-effects volume, 0 to 32767: the configuration target's.
int optionsGetEfxVolume();
void optionsSetEfxVolume(int volume);
// Clears the word and the effects volume (tests).
void optionsReset();
