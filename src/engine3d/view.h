// The 3D view module: views with their bitmaps and the current view.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct View3D;

void viewModuleInit();
void viewModuleExit();
void viewSetCurrent(View3D* view);
View3D* viewGetCurrent();
void viewFree(View3D* view);
// Whether the view has fog set.
int viewHasFog(const View3D* view);
void viewGetRect(const View3D* view, int* x, int* y, int* width, int* height);
u8* viewGetBuffer(const View3D* view, int* width, int* height, int* pitch);
struct Object3D;
// The view's camera object, or null.
Object3D* viewGetCamera(const View3D* view);

// What the space backdrop needs of a view's projection: camera-space X
// right, Y up, Z into the screen; a point projects to (centreX + X/Z *
// scale, centreY - Y/Z * scale).
struct ViewProjection {
    float nearDistance;
    float horizontalSlope;
    float verticalSlope;
    float centreX, centreY, scale;
    int width, height;
};
// 0 without a view.
int viewGetProjection(const View3D* view, ViewProjection* out);
// Marks a tile of the view's tile map (clamped to the map).
void viewMarkTile(View3D* view, int tileX, int tileY, int mark);
void viewSetBackgroundColour(View3D* view, int colour);
void viewSetDepthRange(View3D* view, float nearDistance, float farDistance);
void viewSetHaze(View3D* view, float level, float amount);
void viewSetFog(View3D* view, int colour, float start, float end, float reserved, float maximum);
