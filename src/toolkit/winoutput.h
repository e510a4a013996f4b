// Registered outputs and the loading status bar.
//
// A registered output is a window position bound to a variable or to
// callbacks, redrawn every frame: the variable is read by its input kind
// (bits 0-7: 1 int, 2 float, 4 16.16 fixed, 8 text, 16 nothing) and shown
// by its output kind (bits 8-15: 1 " %d ", 2 " %f ", 4 " %6.2f%% " of the
// value times 100, 8 the draw callback). 32 slots.
//
// The status bar is one progress bar drawn from an empty and a full
// picture of one size: the full picture shows over the empty one as far
// as the position. Loaders advance it in phases: `set` and `update` give a
// phase (a position and the end of its range), `increment` places the bar
// a fraction into the current phase. Every operation takes the bar's name
// (ignored) and the caller's file and line (for a trace hook that does
// nothing). While a bar exists the game's key dispatch is off.
#pragma once

#include "host/types.h"

constexpr int kOutputSlots = 32;

// Input kinds (bits 0-7) and output kinds (bits 8-15).
constexpr int kOutputInInt = 0x1;
constexpr int kOutputInFloat = 0x2;
constexpr int kOutputInFixed = 0x4;
constexpr int kOutputInText = 0x8;
constexpr int kOutputInNone = 0x10;
constexpr int kOutputOutInt = 0x100;
constexpr int kOutputOutFloat = 0x200;
constexpr int kOutputOutPercent = 0x400;
constexpr int kOutputOutCallback = 0x800;

using OutputCallback = void (*)(void* variable);

// The slot (0-31), or -1 when all are taken.
int win_register_add(int window, int x, int y, OutputCallback draw, OutputCallback tick,
                     void* variable, int kind, u32 colour);
// 1, or 0 for a slot outside 0-31 or a free one.
int win_register_remove(int slot);
void win_register_update(int slot);
int win_register_update_all();
void win_register_refresh();
// An input filter: redraws every output, consumes nothing.
int win_register_filter(int code);
// The tick callbacks of the callback outputs; 1.
int win_register_run_timers();
int win_register_remove_window(int window);
// A resized window's outputs go to its new platform window, their places
// scaled to the new size.
void win_register_move_window(int from, int to, int oldWidth, int oldHeight, int newWidth,
                              int newHeight);
// The variable of a used slot, or null (a free slot or one outside 0-31):
// an owner checks that the slot still holds its output before removing it.
void* win_register_variable(int slot);

void win_statusbar_add(const char* name, const char* file, int window, const char* full,
                       const char* empty, int x, int y, int line);
void win_statusbar_set(const char* name, const char* file, int position, int end, int line);
void win_statusbar_update(const char* name, const char* file, float fraction1, float fraction2,
                          int line);
void win_statusbar_increment(const char* name, const char* file, float fraction, int line);
// -1 into all three without a bar.
void win_statusbar_get(const char* name, const char* file, int* position, int* start, int* end,
                       int line);
void win_statusbar_modify(const char* name, const char* file, int position, int start, int end,
                          int line);
void win_statusbar_delete(const char* name, const char* file, int line);
bool win_statusbar_active();

// For the widgets' start-up and shutdown: empty the slots and clear the
// bar; clear the bar only.
void winOutputsInit();
void winStatusBarClear();
// Frees everything (tests).
void winoutputReset();
