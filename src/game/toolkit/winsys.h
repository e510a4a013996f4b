// The window system's start-up and shutdown, its per-frame update and the
// input read of the game's loops.
// Stand-in until the module is built: initWindowSystem does the least the
// start-up needs (the processor check, the platform window system with the
// mode's function, the start-up error messages and exit), empties the
// window table, sets the text defaults and the mode's screen size;
// windowShutdown deletes the windows, closes the databases and stops the
// platform window system; windowGetInput is input_get_event without
// filters; windowUpdate does nothing. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

// Starts the window system in a video mode (1: 640 x 480 at 16 bits);
// returns only on success, else the program ends with the start-up error's
// message and status 1.
void initWindowSystem(int mode, int flags);
void windowShutdown();
int windowUpdate();
// One input code (-1 for none) through the input poll and the filters.
int windowGetInput();
// The mouse tracking over the script windows' regions: off, on; 1.
int windowSuspendInput();
int windowResumeInput();

// The start-up error message of a window-system error code (the table of
// the start-up); empty for code 8, which ends the program silently.
void windowStartupErrorText(int code, int width, int height, char* out, int size);
