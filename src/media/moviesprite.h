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

// The crew animations of the bridge screens. Stand-ins: no sprite is made
// (movieSpriteCreate gives null) and the calls on a sprite do nothing;
// the creations are counted (movieSpriteStandInCreates).
struct MovieSprite;
using MovieSpriteEndFn = void (*)(MovieSprite* sprite, void* data);
MovieSprite* movieSpriteCreate(const char* msp, const char* mra, int x, int y, int flags, int priority,
                               int window);
int movieSpriteOpen(MovieSprite* sprite, const char* msp, const char* mra);
void movieSpriteSetCallback(MovieSprite* sprite, MovieSpriteEndFn callback, void* data);
void movieSpriteStop(MovieSprite* sprite);
void movieSpriteFree(MovieSprite* sprite);
int movieSpriteStandInCreates();
void movieSpriteStandInReset();
