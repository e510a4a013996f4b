// Script windows, their buttons and text, and the window system's start-up,
// per-frame update and input read.
// Stand-in until the module is built: every function does nothing and
// reports success, except those the running game cannot do without:
// initWindowSystem starts the platform window system (so the program
// opens its window), windowShutdown closes the databases and stops it
// again, and windowGetInput reads one event through the input poll (which
// runs the frame tick). Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

using WindowCreateHook = void (*)(const char* name, u32* flags);
using WindowSelectHook = void (*)(int index);
using WindowDeleteHook = void (*)(int index, const char* name);
using WindowDisplayHook = void (*)(int index, const char* name);
using WindowSoundHook = void (*)();

// A null hook keeps the old one.
void windowSetHooks(WindowCreateHook create, WindowSelectHook select, WindowDeleteHook remove,
                    WindowDisplayHook display);
void windowSetButtonSounds(WindowSoundHook press, WindowSoundHook release,
                           WindowSoundHook disabled);

// Starts the window system in a video mode (1: 640 x 480 at 16 bits);
// returns only on success, else the program ends with the start-up error's
// message and status 1.
void initWindowSystem(int mode, int flags);
void windowShutdown();
int windowUpdate();
// One input code (-1 for none) through the input poll and the filters.
int windowGetInput();
int windowSuspendInput();
int windowResumeInput();
void windowRefreshAbove(int index, const Rect& screen);
int windowSetFont(int font);
void windowShrinkFontToFit(int on);
void windowSetMinShrinkFont(int font);

// The start-up error message of a window-system error code (the table of
// the start-up); empty for code 8, which ends the program silently.
void windowStartupErrorText(int code, int width, int height, char* out, int size);
