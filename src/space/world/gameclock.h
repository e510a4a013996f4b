// The game date (Chrondel): fiftieths of a second from the host tick. It
// never pauses; scripts, the network and the stations read and set it.
#pragma once

#include "host/types.h"

constexpr u32 kChrondelPerSecond = 50;
constexpr u32 kChrondelStartBase = 86400000;

// tick / 20 - base + offset in unsigned 32-bit arithmetic (the tick in
// fiftieths), read as a signed value. It falls back only when the tick
// itself wraps.
i32 spaceGetChrondel();
// From now on the date counts on from value.
void spaceSetChrondel(i32 value);
// The base (the star-system installation sets 86400000).
void spaceSetChrondelBase(u32 base);

// Base 86400000, offset 0 (tests).
void gameClockReset();
