#include "engine3d/poly.h"

namespace {
int g_renderMode = 6;
}

void polySetRenderMode(int mode) { g_renderMode = mode; }
int polyGetRenderMode() { return g_renderMode; }
int polyDrawingEnabled() { return 1; }
void polySetCamera() {}
void polyFlushTranslucent() {}
