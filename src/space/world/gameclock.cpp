/*
 * Works the date out on demand from the host tick and one stored base and offset.
 */
#include "space/world/gameclock.h"

#include "host/clock.h"

namespace {

constexpr u32 kMsPerChrondel = 1000 / kChrondelPerSecond;

struct ClockState {
    u32 base = kChrondelStartBase;
    u32 offset = 0;
};

ClockState g_clock;

u32 tickChrondel() { return host::ticks() / kMsPerChrondel; }

}  // namespace

i32 spaceGetChrondel() { return static_cast<i32>(tickChrondel() - g_clock.base + g_clock.offset); }

void spaceSetChrondel(i32 value) {
    // The base becomes the present tick, so the next reading starts at value.
    g_clock.offset = static_cast<u32>(value);
    g_clock.base = tickChrondel();
}

void spaceSetChrondelBase(u32 base) { g_clock.base = base; }

void gameClockReset() { g_clock = ClockState{}; }
