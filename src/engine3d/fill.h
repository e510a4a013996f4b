// The fill routines of the polygon pipeline's fill table (dots, outline,
// flat, Gouraud, textured), the software triangle set-up that feeds the
// span fillers, the conversion of screen polygons into Direct3D vertices,
// and the line rasterizers with their screen clipping. Every routine works
// on the current view: its 8-bit bitmap and z-buffer in software, the
// Direct3D back buffer while hwpolyIsActive.
#pragma once

#include "engine3d/poly.h"
#include "host/device3d.h"
#include "host/types.h"

// A 16.16 screen point with an integer depth.
struct ScreenPoint {
    i32 x, y;
    i32 z;
};

// The n - 2 triangles of a fan of n vertices, zigzagging from both ends:
// (n-1, 0, 1), (n-1, 1, 2), (n-2, n-1, 2), (n-2, 2, 3), (n-3, n-2, 3), ...
// Writes the triangles' vertex positions and returns their count.
int polyFanOrder(int n, int (*triangles)[3]);

void polyFillNone(const ScreenPolygon& polygon);
// One pixel per vertex, always into the bitmap.
void polyFillDots(const ScreenPolygon& polygon);
void polyFillOutline(const ScreenPolygon& polygon);
void polyFillFlat(const ScreenPolygon& polygon);
void polyFillGouraud(const ScreenPolygon& polygon);
void polyFillTextured(const ScreenPolygon& polygon);
// The fill routine's own fill of the polygon (the translucent queue's for
// Queue), as the pipeline dispatches it.
void polyFill(FillRoutine routine, const ScreenPolygon& polygon);

// Asked before the polygon's light is made, with the routine its fill
// would be: when the Direct3D device would draw nothing of its fan, sends
// what that fill sends for such a fan and returns true; otherwise sends
// nothing, and the fill called next for the same polygon takes the fan's
// positions as placed here.
bool polyFillSkipEmptyFan(const ScreenPolygon& polygon, FillRoutine routine);

// The polygon's vertices as Direct3D vertices in the colour (its red,
// green and blue scaled by each vertex's shade; a shade above 1.0 adds a
// specular grey), with texture coordinates for the masks when textured.
// Writes vertexCount vertices.
void polyToHwVertices(const ScreenPolygon& polygon, int colour, bool textured, u32 uMask, u32 vMask,
                      host::TlVertex* out);

// Lines between vertex buffer entries: shaded by the vertices' shades (or
// at full colour when unshaded), or with a colour at each end.
void polyLineShaded(u32 a, u32 b, int colour, bool unshaded);
void polyLineTwoColour(u32 a, u32 b, int colourA, int colourB);
// A software line between two screen points with a 16.16 shade at each
// end (the bridge display draws its 2D lines with it).
void polyDrawScreenLine(const ScreenPoint& a, i32 shadeA, const ScreenPoint& b, i32 shadeB,
                        int colour);
// Cohen-Sutherland against the view's pixels: 0 outside, 1 clipped, 2
// untouched. A moved end keeps its depth and shade.
int polyClipScreenLine(const ScreenPoint& a, i32 shadeA, const ScreenPoint& b, i32 shadeB,
                       ScreenPoint* outA, i32* outShadeA, ScreenPoint* outB, i32* outShadeB);
