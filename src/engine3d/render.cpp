#include "engine3d/render.h"

void renderEndFrame() {}
void renderClearBackground() {}
void renderDrawBackground() {}
void renderFlushTranslucent() {}
