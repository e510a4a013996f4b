// The hardware polygon path's frame: page flipping, dirty rectangles,
// scenes.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "krx/gfx/rect.h"

void hwpolySetPageFlip(int on);
void hwpolyAddDirtyRect(const Rect& rect);
void hwpolySyncBackBuffer();
void hwpolyFlip();
void hwpolyBeginFrame();
void hwpolyEndScene();
void hwpolyEndFrame();
