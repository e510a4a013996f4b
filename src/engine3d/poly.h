// The polygon pipeline: fill mode, camera, drawing and the translucent
// queue.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

void polySetRenderMode(int mode);
int polyGetRenderMode();
int polyDrawingEnabled();
void polySetCamera();
// Draws the translucent queue.
void polyFlushTranslucent();

struct Object3D;
struct Point3D;
// Draws an object tree; its camera-space z, or -1 when nothing was drawn.
float polyDrawObject(Object3D* object, u32 flags);
// The area of the last drawing grown by one pixel.
void polyGetDrawnRect(int* x0, int* y0, int* x1, int* y1);
// The camera-space position of the last drawn object.
void polyGetDrawnViewPosition(Point3D* out);
// A world point in a palette colour.
void polyDrawPoint(const Point3D* point, int colour);
// A line between two camera-space points with a colour at each end; the
// larger z of the ends (0 when nothing was drawn).
float polyDrawLineView(const Point3D* a, const Point3D* b, int colourA, int colourB);
