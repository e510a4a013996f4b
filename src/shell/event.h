// Timed events: a function called once with its argument when a number of
// milliseconds has passed. The events wait in one list sorted by deadline
// and are run by the simulation step of the frame tick, so they stop with
// the game: while paused, every deadline is held as a remaining time.
//
// Each event owns its argument: a block of the tracked allocator (or null),
// freed together with the event. Events are named by handles, never by
// address: a handle is invalid once its event has run or was removed, and
// a stale handle names no other event, so removing an event that has
// already run does nothing but report it.
#pragma once

#include "host/types.h"

using EventCallback = void (*)(void* argument);
using EventHandle = u32;
constexpr EventHandle kNoEvent = 0;

// Creates an event due `delay` ms from now (while paused: with the delay
// as its remaining time) and returns its handle.
EventHandle eventAdd(EventCallback callback, void* argument, u32 delay, const char* file, int line);
// Unlinks the event and frees it with its argument: 1. A handle that names
// no live event writes "Event ... not found" on the debug channel and
// returns 0. An event removed from its own callback is freed when the
// callback returns.
int eventRemove(EventHandle event);
// Removes the event a handle holds, if any, and clears the handle.
void eventCancel(EventHandle& event);
// Gives the event a new deadline `delay` ms from now (or that remaining
// time while paused) and moves it to its sorted place. An event may
// reschedule itself from its own callback; it then runs again later.
void eventReschedule(EventHandle event, u32 delay, const char* file, int line);
// Runs every due event (nothing while paused).
void eventUpdate();
// 1 turns every deadline into a remaining time and stops the running of
// events; 0 turns the remaining times back into deadlines from now. The
// calls are not counted.
void eventPause(int pause);
// Frees every event with its argument.
void eventShutdown();

// For tests and diagnostics: whether a handle names a live event, its
// deadline (a remaining time while paused), and the number of events.
bool eventExists(EventHandle event);
u32 eventDeadline(EventHandle event);
int eventCount();

// Frees everything and clears the paused state (tests).
void eventReset();

#define EVENT_ADD(callback, argument, delay) \
    eventAdd((callback), (argument), (delay), __FILE__, __LINE__)
#define EVENT_RESCHEDULE(event, delay) eventReschedule((event), (delay), __FILE__, __LINE__)
