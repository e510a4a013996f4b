// The window system of the script windows: its start-up and shutdown
// together with the platform window system, the start-up errors, the
// clean-up when a script program ends, the user-interface work of every
// frame and the input read of the game's loops through a chain of
// filters.
#pragma once

#include "host/types.h"

struct ScriptProgram;

// A filter takes every input code (-1 too) and returns non-zero when it
// consumed it.
using WindowInputFilter = int (*)(int code);

// Starts the window system in a video mode (1: 640 x 480 at 16 bits) with
// the platform flags; returns only on success, else the program ends with
// the start-up error's message and status 1 (code 8: silently). The input
// filters added before are kept.
void initWindowSystem(int mode, int flags);
// Deletes every window, frees the filters, shuts the pointer manager down,
// closes every open file of the file database and stops the platform
// window system.
void windowShutdown();
// Per frame: the movie step, the pointer animation, the region tracking
// and the redraw of the registered outputs (whose result it returns).
int windowUpdate();
// One code from the input poll (which runs the frame tick), offered to
// every filter in the order they were added; -1 when one consumed it.
int windowGetInput();
void windowAddInputFilter(WindowInputFilter filter);
// The mouse tracking over the regions: off, on; 1.
int windowSuspendInput();
int windowResumeInput();
// When a script program ends, its buttons and regions lose their owner
// and procedures; their callbacks stay.
void windowProgramExitHook(ScriptProgram* program);

// The start-up error message of a platform error code (width and height
// for code 1); empty for code 8.
void windowStartupErrorText(int code, int width, int height, char* out, int size);
// The start-up's fatal end: the message in a message box (none for code
// 8), then status 1.
[[noreturn]] void windowStartupFailed(int code, int width, int height);

// The number of input filters (tests).
int windowInputFilterCount();
// Forgets the filters (tests).
void winsysReset();
