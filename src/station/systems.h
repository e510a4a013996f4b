// The stations' system screens: the image loader and pixel address the
// interface utilities use, and whether a full-screen interface is up.
// STAND-IN until the module is built: the image loader and the pixel
// address are built as the stations use them; systemsIsActive answers what
// a test sets, systemsExitInterface and systemsAbortInterface count their
// calls; the rest of the module is missing. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct SystemsImage {
    u8* pixels = nullptr;  // tracked allocator; the owner frees it
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Loads a picture (its name through the picture loader's path mapping)
// remapped to the game palette into the record; its width, 0 on failure.
int systemsLoadImage(const char* name, SystemsImage* image);
// The address of pixel (x, y), or null when x or y is -1.
u8* systemsImagePixel(const SystemsImage* image, int x, int y);

// 1 while a full-screen interface (a station, a menu, a dialog picture) is
// up; systemsExitInterface makes the running station loop exit, and
// systemsAbortInterface also marks it aborted.
int systemsIsActive();
void systemsExitInterface();
void systemsAbortInterface();
// For tests: the answer of systemsIsActive, and the exit calls since the
// last reset.
void systemsStandInSetActive(int active);
int systemsStandInExitCalls();
int systemsStandInAbortCalls();
void systemsStandInReset();
