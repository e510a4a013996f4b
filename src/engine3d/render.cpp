/*
 * Forwards the frame's bitmap steps and the translucent flush to the modules that do them.
 */
#include "engine3d/render.h"

#include "engine3d/bitmap.h"
#include "engine3d/poly.h"

void renderEndFrame() { bitmapEndFrame(); }
void renderFlush() { bitmapFlush(); }
void renderDrawBackground() { bitmapDrawBackground(); }
void renderClearBackground() { bitmapClearBackground(); }
void renderFlushTranslucent() { polyFlushTranslucent(); }
