#include "media/moviesprite.h"

void movieSpriteSetSurface() {}
void movieSpriteRestoreAll() {}
void movieSpriteUpdateAll() {}
void movieSpriteSaveAll() {}
void movieSpriteFreeAll() {}
void movieSpriteDraw3D(const Rect& /*rect*/) {}
