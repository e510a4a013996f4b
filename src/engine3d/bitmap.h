// The tile maps of a view's bitmap: dirty and redraw marks.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void bitmapMergeDirty();
void bitmapInvalidate();
void bitmapMarkRedraw(int left, int top, int right, int bottom);
// An 8-bit image (index 0 transparent) as opaque runs in a block of the
// tracked allocator; null here.
unsigned char* bitmapMakeRuns(const unsigned char* image, int width, int height);
