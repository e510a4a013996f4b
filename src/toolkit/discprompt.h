// The disc prompt: while the game waits for a disc, a full-screen picture
// of the disc asked for, and a poll of the drive (see shell/paths.h for
// how discs are found). While it is up, the prompt shows a full-screen
// picture of the disc ("CD%d%s.gfx" with the language letter), or "Insert
// CD %d" without one, faded in from black, with the background processes
// suspended; the poll reads the input events and keeps the sound streams
// serviced. The module keeps no state.
#pragma once

#include "host/types.h"

using DiscPollFn = int (*)(int disc, int cannotCancel, const char* argument);
// The disc prompt: runs the poll function with the background processes
// suspended and returns its result.
int waitForDisc(int disc, int cannotCancel, DiscPollFn poll, const char* argument);
int discPollCallback(int disc, int cannotCancel, const char* ignored);
int moviePollCallback(int disc, int cannotCancel, const char* name);
