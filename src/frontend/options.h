// The player's options word.
// Stand-in until the module is built: no option is set, unless a test sets
// the word. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

constexpr u32 kOptionFewStars = 0x4;
constexpr u32 kOptionLensFlare = 0x40;

// True when all the given bits are set.
int optionsTestFlag(u32 bits);
void optionsSetFlag(u32 bits);
// Clears the word (tests).
void optionsReset();
