// Palette fades of the script library, used by the fadein and fadeout
// operations, by the game's main module and by the game operations; and
// the operations fadein, fadeout and loadpalettetable.
#pragma once

#include "host/types.h"

// Fades the screen palette from `from` to `to` (768 bytes each) over the
// given milliseconds, by the time that really passed: each pass sets the
// palette for the progress so far, then (when polling) polls the input once,
// which runs the frame tick. The last palette set is exactly `to`. While a
// 3D view is current it is marked for a full redraw after every change.
void intlibFadePalette(const u8* from, const u8* to, float milliseconds, bool poll);
void intlibFadePaletteInput(const u8* from, const u8* to, float milliseconds);
// From the current palette to black, the mouse pointer hidden meanwhile.
void intlibFadeOut(float milliseconds);
void intlibFadeOutNoPoll(float milliseconds);
// From black to the game palette (the one the colour tables were built for).
void intlibFadeIn(float milliseconds);
void intlibFadeInNoPoll(float milliseconds);

// Registers fadein, fadeout and loadpalettetable.
void intfadeRegisterOperations();
