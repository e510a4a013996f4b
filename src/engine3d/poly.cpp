#include "engine3d/poly.h"

#include "engine3d/math3d.h"

namespace {
int g_renderMode = 6;
}

void polySetRenderMode(int mode) { g_renderMode = mode; }
int polyGetRenderMode() { return g_renderMode; }
int polyDrawingEnabled() { return 1; }
void polySetCamera() {}
void polyFlushTranslucent() {}
float polyDrawObject(Object3D* /*object*/, u32 /*flags*/) { return -1.0f; }
void polyGetDrawnRect(int* x0, int* y0, int* x1, int* y1) { *x0 = *y0 = *x1 = *y1 = 0; }
void polyGetDrawnViewPosition(Point3D* out) { *out = Point3D{0.0f, 0.0f, 0.0f}; }
void polyDrawPoint(const Point3D* /*point*/, int /*colour*/) {}
float polyDrawLineView(const Point3D* /*a*/, const Point3D* /*b*/, int /*colourA*/,
                       int /*colourB*/) {
    return 0.0f;
}
