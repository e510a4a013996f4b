// The media layer's calls into the layers above it: one struct of
// functions per boundary, which the higher layer installs (the hook table
// of docs/ARCHITECTURE.md). Until then the defaults answer as the media
// layer alone would.
#pragma once

#include "host/types.h"

// Into the 2D toolkit: the movie subtitles' text.
struct MediaToolkitHooks {
    // Prints text into a rectangle of a window (windowPrintRect); the
    // number of lines. Default: nothing printed, 0.
    int (*printRect)(int windowId, const char* text, int width, int height, int x, int y, u32 flags,
                     int justification);
};

// Into the front end: the crew-message queue that the voice layer runs,
// and the dialog flag word, whose speech bit it reads.
struct MediaFrontendHooks {
    // One step of the crew-message queue (mmUpdate). Default: nothing.
    void (*messageQueueStep)();
    // The dialog flag word (dialogGetFlags; 4 speech off). Default: the
    // configuration target's dialog flags.
    u32 (*dialogFlags)();
};

// Into the game: whether space flight runs (voices are heard only then).
struct MediaGameHooks {
    // 1 during space flight (gameInSpace). Default: 0.
    int (*inSpace)();
};

// Null puts the defaults back.
void mediaSetToolkitHooks(const MediaToolkitHooks* hooks);
void mediaSetFrontendHooks(const MediaFrontendHooks* hooks);
void mediaSetGameHooks(const MediaGameHooks* hooks);
const MediaToolkitHooks& mediaToolkitHooks();
const MediaFrontendHooks& mediaFrontendHooks();
const MediaGameHooks& mediaGameHooks();

// Every hook of the media layer back to its default (tests).
void mediaHooksReset();
