// The frame steps of the current view, as the frame code calls them: the
// tile clear at a frame's start, the copy to the screen, the background
// image, and the flush of the translucent polygons.
#pragma once

void renderEndFrame();          // bitmapEndFrame
void renderFlush();             // bitmapFlush
void renderDrawBackground();    // bitmapDrawBackground
void renderClearBackground();   // bitmapClearBackground
void renderFlushTranslucent();  // the polygon pipeline's translucent queue
