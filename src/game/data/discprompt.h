// The disc prompt: while the game waits for a disc, a full-screen picture
// of the disc asked for, and a poll of the drive (see game/data/paths.h for
// how discs are found).
#pragma once

#include "host/types.h"

using DiscPollFn = int (*)(int disc, int cannotCancel, const char* argument);
// The disc prompt: runs the poll function with the background processes
// suspended and returns its result.
int waitForDisc(int disc, int cannotCancel, DiscPollFn poll, const char* argument);
int discPollCallback(int disc, int cannotCancel, const char* ignored);
int moviePollCallback(int disc, int cannotCancel, const char* name);

// What the disc prompt needs of the input, sound and background modules.
// While it is up, the prompt shows a full-screen picture of the disc asked
// for ("CD%d%s.gfx" with the language letter), or "Insert CD %d" without
// one, faded in from black, and polls for the disc.
struct DiscPromptHooks {
    // The next input event while the prompt is up (a key code, -1 none);
    // input_get_event when unset.
    int (*nextEvent)(int disc, int cannotCancel) = nullptr;
    // Services the sound streams.
    void (*serviceSound)() = nullptr;
    // Discards all pending input events.
    void (*discardEvents)() = nullptr;
    // Suspends (true) or resumes (false) the background processes.
    void (*suspendBackground)(bool suspend) = nullptr;
};
void setDiscPromptHooks(const DiscPromptHooks& hooks);

// Back to the start: default hooks.
void discPromptReset();
