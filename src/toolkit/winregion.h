// Regions of the script windows and the mouse dispatch over them. Once per
// frame the region tracking follows the mouse over the regions of the
// script window under it and turns entering, leaving, pressing, releasing
// and holding into calls of each region's callbacks and into script
// procedures of its owner program, run as interrupts.
//
// Event codes: 0 press, 1 release, 2 enter, 3 leave, 4 held (the left
// button kept down 250 ms since the press; callbacks only). A release
// reaches a region only when the press happened inside it; a press that
// started outside is ignored until the buttons come up; the enter event
// comes after the press events of the same frame.
//
// Callbacks may delete regions or windows: after every call the dispatch
// of the window ends when the window's region change counter moved or its
// regions are gone.
#pragma once

#include <cstdint>

#include "host/types.h"
#include "toolkit/region.h"

struct ScriptProgram;

constexpr u32 kRegionRepeatMs = 250;

// Every operation works on the current window; 0 without one, or without
// a region of the name (names compare in any case).
int windowBeginRegion(int points);
int windowAddRegionPoint(int x, int y, int scaled);
int windowEndRegion();  // the region's index
int windowNameRegion(const char* name);
int windowSetRegionCallback(const char* name, RegionCallback callback, i32 argument);
int windowSetRegionProcs(const char* name, ScriptProgram* program, int enter, int leave, int press,
                         int release);
int windowSetRegionRightProcs(const char* name, ScriptProgram* program, int press, int release);
int windowSetRegionFlags(const char* name, u32 flags);
void windowSetRegionUserData(const char* name, intptr_t value);
int windowRegionExists(const char* name);
// A null name deletes every region of the window.
int windowDeleteRegion(const char* name);
// Runs an event by hand: 0-4 a left event with that code, 5 and up a
// right event with code n - 5.
int windowRegionCallProc(const char* name, int n);

// The per-frame tracking (the window system's update).
void windowTrackMouse();
// The tracking and enter passes over one window (a slot index) for a
// screen point and a mouse event word; 1 when a region was entered or got
// an event.
int windowProcessRegionMouse(int window, int x, int y, int buttons);
// Every region of the window under the mouse is marked outside, then the
// window is processed, so the regions under the mouse are entered again.
// 1 when a region was entered or got an event; 0 also without a script
// window under the mouse.
int windowTrackMouseNow();
// The mouse tracking flag (on at start; off while the game is paused).
void windowSetMouseTracking(bool on);
bool windowMouseTracking();

// ---- for the window table ---------------------------------------------------------

// Deletes every region of a slot (the array too) and counts the change.
struct WindowSlot;
void windowRegionsFree(WindowSlot* slot);
// Clears the owner and the six procedures of every region the program owns.
void windowRegionsForgetProgram(const ScriptProgram* program);
// Puts the tracking state back to its start (tests).
void winregionReset();
