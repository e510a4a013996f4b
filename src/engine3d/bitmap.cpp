#include "engine3d/bitmap.h"

void bitmapMergeDirty() {}
void bitmapInvalidate() {}
void bitmapMarkRedraw(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/) {}
unsigned char* bitmapMakeRuns(const unsigned char* /*image*/, int /*width*/, int /*height*/) {
    return nullptr;
}
