// The polygon pipeline: turns a root object and its children into screen
// polygons of the current view. It sets up the camera, culls whole
// objects, walks the object tree, rejects hidden and back-facing polygons,
// transforms vertices into camera space once per object, clips against the
// view volume, lights polygons or vertices, projects to 16.16 screen
// coordinates with an integer depth, applies haze and coloured light, and
// hands each polygon to the fill routine that the render mode and the
// polygon's render kind choose (fill.h), or to the translucent queue
// (trans.h). The same camera serves single points and lines.
//
// Depth: (1/128 - 1/z) x 4194176 x 65536, truncated, 0 up to z = 128,
// rising toward 0x7FFF0000; nearer is smaller. A pixel is drawn where the
// z-buffer holds a larger value.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct Polygon3D;

// Flags of polyDrawObject.
constexpr u32 kDrawUnlit = 1;          // no light sources, no coloured light
constexpr u32 kDrawNoCull = 2;         // no culling of whole objects
constexpr u32 kDrawBackground = 4;     // every vertex at depth 0x7FFF0000
constexpr u32 kDrawTranslucent = 8;    // every polygon goes to the queue
constexpr u32 kDrawProjectEarly = 16;  // project before the side clipping

// ScreenPolygon::flags: the polygon's flags plus these.
constexpr u32 kScreenTinted = 0x800;          // the colour was tinted by coloured light
constexpr u32 kPolyBackFacing = 0x80000000u;  // set on Polygon3D::flags by the test

// Out-code bits of a camera-space point.
constexpr u32 kOutLeft = 0x40000000;
constexpr u32 kOutRight = 0x20000000;
constexpr u32 kOutTop = 0x10000000;
constexpr u32 kOutBottom = 0x08000000;
constexpr u32 kOutNear = 0x04000000;
constexpr u32 kOutFar = 0x02000000;
constexpr u32 kOutAll = 0x7E000000;

constexpr i32 kDepthBackground = 0x7FFF0000;
// A polygon keeps at most this many vertices after clipping (one more per
// clip plane); one that would need more is dropped.
constexpr int kScreenPolygonVertices = 32 + 6;

// One entry of the vertex buffer: an object's points by index, followed by
// the vertices clipping makes for the current polygon.
struct ProjectedVertex {
    float x, y, z;  // camera space
    i32 sx, sy;     // 16.16, relative to the view's bitmap
    i32 depth;
    float light;
    i32 u, v;   // 16.16 texels
    i32 shade;  // 16.16, 0x1000 to 0x1F000
    u8 lightColour;
    u32 lightStamp;
    u32 transformStamp;
    u32 projectStamp;
    u32 outcode;
    u8 lightMode;   // 1 lit per vertex, 2 lit flat, 3 to be lit per vertex
    u16 lightFrom;  // the polygon (of the object's) that lights it, in mode 3
};

// What a fill routine or the translucent queue is given.
struct ScreenPolygon {
    u32 vertices[kScreenPolygonVertices];  // vertex buffer indices in drawing order
    const Polygon3D* polygon;
    u8 colour;
    u32 flags;
    u32 kind;
    i32 depth;  // smallest vertex depth
    i32 shade;  // flat 16.16 intensity
    u16 vertexCount;
};

// The vertex buffer of the polygon being drawn (valid during a draw call;
// lines use entries 0 and 1).
ProjectedVertex* polyVertexBuffer();

void polySetRenderMode(int mode);
int polyGetRenderMode();
int polyDrawingEnabled();
// The camera of the current view: the world-to-camera matrix and the
// camera's world position; empties the translucent queue.
void polySetCamera();
// Draws the translucent queue.
void polyFlushTranslucent();

// Draws an object tree (a root object): its camera-space z, or -1 when
// nothing was drawn.
float polyDrawObject(Object3D* object, u32 flags);
// The area of the last drawing grown by one pixel; the same clamped to the
// view; its smallest depth; the camera-space position of the last object.
void polyGetDrawnRect(int* x0, int* y0, int* x1, int* y1);
void polyGetDrawnRectClamped(int* x0, int* y0, int* x1, int* y1);
i32 polyGetDrawnDepth();
void polyGetDrawnViewPosition(Point3D* out);

u32 polyOutcode(const Point3D* point);
// out = (sx, sy, depth) of a camera-space point.
void polyProjectPoint(const Point3D* point, i32 out[3]);
i32 polyDepth(float z);
// The unit world direction of a 16.16 screen position (x, y); nothing
// without a view or camera.
void polyScreenToDirection(const i32 screen[2], Point3D* out);

// A world point in a palette colour.
void polyDrawPoint(const Point3D* point, int colour);
// A line between two world points in one colour at full light; a line
// between two camera-space points with a colour at each end. Both return
// the larger camera-space z of the two ends (0 when nothing was drawn).
float polyDrawLine(const Point3D* a, const Point3D* b, int colour);
float polyDrawLineView(const Point3D* a, const Point3D* b, int colourA, int colourB);

int polyInit();
void polyExit();
const char* polyErrorText();

// The routines of the fill table.
enum class FillRoutine : u8 { None, Dots, Outline, Flat, Gouraud, Textured, Queue };
FillRoutine polyFillRoutine(int mode, u32 kind);
// For tests: sees every dispatched polygon instead of its routine (null:
// the routines draw).
using PolyDispatchHook = void (*)(FillRoutine routine, const ScreenPolygon& polygon);
void polySetDispatchHook(PolyDispatchHook hook);

// Render mode 6, no camera, empty buffers (for tests).
void polyReset();
