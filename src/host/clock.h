// The host clock: one millisecond tick that wraps like a 32-bit counter.
// No module reads the system time directly; everything asks this clock,
// so tests can drive time with a fake one.
#pragma once

#include "host/types.h"

namespace host {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary origin, modulo 2^32.
    virtual u32 ticks() = 0;
    // Waits (or, for a fake clock, advances) the given number of milliseconds.
    virtual void sleep(u32 ms) = 0;
    // Waits at most the given number of milliseconds, less when input for
    // the game's window arrives first. Without a window to wait on, and on
    // a fake clock, the same as sleep.
    virtual void waitForInput(u32 ms) { sleep(ms); }
    // The wall clock: whole seconds since 1970-01-01 00:00 UTC (the real
    // time of day by default).
    virtual i64 wallSeconds();
};

// A clock that only moves when told to. Optionally it advances by a fixed
// step on every read, so code that busy-waits on the tick still finishes.
class FakeClock final : public Clock {
public:
    explicit FakeClock(u32 start = 0) : now_(start) {}
    u32 ticks() override;
    void sleep(u32 ms) override { now_ += ms; }
    void set(u32 now) { now_ = now; }
    void advance(u32 ms) { now_ += ms; }
    void setAutoAdvance(u32 msPerRead) { autoStep_ = msPerRead; }
    // The time now, without the automatic advance of a read.
    u32 now() const { return now_; }
    // The wall clock of a fake clock: its base (0 unless set) plus the
    // whole seconds of its tick.
    i64 wallSeconds() override { return wallBase_ + now_ / 1000; }
    void setWallBase(i64 seconds) { wallBase_ = seconds; }

private:
    u32 now_;
    i64 wallBase_ = 0;
    u32 autoStep_ = 0;
};

// The installed clock. Before any back-end is installed this is a fake
// clock standing at 0.
Clock& clock();
void setClock(Clock* c);

// Shorthand for clock().ticks().
inline u32 ticks() { return clock().ticks(); }

}  // namespace host
