#include "media/moviesprite.h"

void movieSpriteSetSurface() {}
void movieSpriteRestoreAll() {}
void movieSpriteUpdateAll() {}
void movieSpriteSaveAll() {}
void movieSpriteFreeAll() {}
void movieSpriteDraw3D(const Rect& /*rect*/) {}

namespace {
int g_creates = 0;
}

MovieSprite* movieSpriteCreate(const char* /*msp*/, const char* /*mra*/, int /*x*/, int /*y*/, int /*flags*/,
                               int /*priority*/, int /*window*/) {
    ++g_creates;
    return nullptr;
}
int movieSpriteOpen(MovieSprite* /*sprite*/, const char* /*msp*/, const char* /*mra*/) { return 0; }
void movieSpriteSetCallback(MovieSprite* /*sprite*/, MovieSpriteEndFn /*callback*/, void* /*data*/) {}
void movieSpriteStop(MovieSprite* /*sprite*/) {}
void movieSpriteFree(MovieSprite* /*sprite*/) {}
int movieSpriteStandInCreates() { return g_creates; }
void movieSpriteStandInReset() { g_creates = 0; }
