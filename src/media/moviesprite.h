// Movie sprites.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "krx/gfx/rect.h"

void movieSpriteSetSurface();
void movieSpriteRestoreAll();
void movieSpriteUpdateAll();
void movieSpriteSaveAll();
void movieSpriteFreeAll();
void movieSpriteDraw3D(const Rect& rect);
