// Views: a camera with its projection, haze and fog, and the picture it
// draws into: an 8-bit render bitmap (owned by the caller) with its row
// table, an integer z-buffer, an optional background image kept as runs,
// and two maps of 16 x 16-pixel tiles recording what must be cleared and
// copied to the screen (bitmap.h). One view is current at a time; every
// drawing operation of the engine works on the current view.
//
// Camera space: +X right, +Y up, +Z into the screen. Depths in the z-buffer
// grow with distance and compare as unsigned 32-bit values: 0x7FFFFFFF marks
// a pixel where nothing is drawn; a new z-buffer holds 0xFFFFFFFF (farther
// than any depth) until its first clear.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "krx/gfx/rect.h"

struct Object3D;

constexpr int kTileSize = 16;
constexpr u32 kDepthEmpty = 0x7FFFFFFF;
constexpr u32 kDepthUnset = 0xFFFFFFFF;

// Copies a screen rectangle of the bitmap to the display: (context, left,
// top, right, bottom) in screen pixels. The full-view copy passes the
// rectangle's end as x + width, y + height; tile copies pass the last pixel
// column and row.
using ViewBlitCallback = int (*)(u32 context, int x0, int y0, int x1, int y1);

// An 8-bit image kept as runs: per row a sequence of 32-bit records; a
// record with the top bit set skips (the low 31 bits) pixels, one without it
// is a count n followed by n pixel bytes padded to a multiple of 4 bytes.
// Records never cross a row; each row's records add up to the width.
struct RunImage {
    i32 width;
    i32 height;
    u32 size;  // bytes of data
    u8* data;  // owned
};

struct View3D {
    Object3D* camera;
    i32 centreX, centreY;
    float aspect;
    float scaleX, scaleY;  // pixels per unit of x/z and y/z
    float fieldOfView;     // radians
    float slopeX, slopeY;  // inside horizontally when -slopeX z <= x <= slopeX z
    float nearDistance;
    float farDistance;
    float hazeStart;  // fraction of the visibility range; 1.0 = no haze
    float hazeLevel;
    Point3D sidePlaneX;  // normalised (1, 0, slopeX)
    Point3D sidePlaneY;  // normalised (0, 1, slopeY)
    u32 blitContext;
    i32 bitmapX, bitmapY;  // screen position of the bitmap's top-left pixel
    i32 width, height;
    i32 pitch;
    u8* pixels;  // owned by the caller
    u8** rows;   // height row pointers
    u8 backgroundColour;
    u8 fogColour;            // 0 = no fog
    float fogStart, fogEnd;  // fractions of (far - near)
    float fogMin, fogMax, fogScale;
    u32* zStorage;
    u32** zRows;
    RunImage* background;
    u8* redrawMap;  // tiles to clear with the z-buffer; tilesAcross per row
    u8* dirtyMap;   // tiles to clear without the z-buffer
    i32 tilesAcross, tilesDown;
    i32 fullRedrawCount;  // while above zero the whole view is copied
    ViewBlitCallback blitCallback;
};

// ---- views ----------------------------------------------------------------
// A zeroed view with far distance 4096, haze start 1.0 and the black entry
// of the colour table as background colour.
View3D* viewAlloc();
void viewInitDefaults(View3D* view);
View3D* viewCreate(u32 context, u8* pixels, int x, int y, int width, int height, int pitch,
                   ViewBlitCallback blitCallback, int centreX, int centreY, float fieldOfView,
                   float aspect, float nearDistance, float farDistance, float hazeStart,
                   float hazeLevel);
void viewFree(View3D* view);

void viewSetCurrent(View3D* view);
// The current view, or null. (The root of the current view's camera chain
// is another function: viewGetCurrent of the view chain.)
View3D* viewCurrent();

// Each does nothing (or gives null) for a null view.
Object3D* viewGetCamera(const View3D* view);
void viewSetCamera(View3D* view, Object3D* object);
void viewClearCamera(View3D* view);

void viewSetDepthRange(View3D* view, float nearDistance, float farDistance);
void viewSetHaze(View3D* view, float hazeStart, float hazeLevel);
// Colour 0 switches fog off; otherwise sets the colour, start and end
// (fractions of far - near) and fogMin 0, fogMax = fogScale = maximum, and
// passes the fog on to the Direct3D states.
void viewSetFog(View3D* view, int colour, float start, float end, float reserved, float maximum);
void viewSetFieldOfView(View3D* view, float angle);
// On the current view, then bitmapInvalidate.
void viewSetBackgroundColour(int colour);

// Of the current view; 0 or null without one.
u8* viewGetPixels();
u8** viewGetBitmapField();
int viewGetWidth();

// Our accessors for the shell: whether the view has fog, its screen
// rectangle, its bitmap. Zeros and null for a null view.
int viewHasFog(const View3D* view);
void viewGetRect(const View3D* view, int* x, int* y, int* width, int* height);
u8* viewGetBuffer(const View3D* view, int* width, int* height, int* pitch);

// ---- fog of the software path ----------------------------------------------
// The fog factor of a camera-space depth in the current view (0 without a
// view): fogMin before the start, rising linearly to fogScale + fogMin at
// the end, fogMax beyond.
float viewFogFactor(float depth);
// Fills the fog remap table for a depth: every shadeable palette index is
// mixed toward the fog colour by the fog factor (per 5-bit channel) and
// mapped back through the inverse colour table; the others map to
// themselves.
void viewBuildFogRemap(View3D* view, float depth);
// The 256-entry table that viewBuildFogRemap fills (identity at start).
const u8* viewFogRemap();

// ---- z-buffer --------------------------------------------------------------
// Frees any old z-buffer; makes none for a zero size. A new one holds
// kDepthUnset.
void zbufferCreate(View3D* view, int width, int height);
void zbufferFree(View3D* view);
// Of the current view; null without one (or outside the rows).
u32* zbufferGetRow(int y);
u32** zbufferGetRows();

// ---- rectangles of the screen against the current view --------------------
// Rectangles (left, top, right, bottom, inclusive) against the current 3D
// view's screen rectangle.
int rectOverlapsView(const Rect& rect);
// Clipped to the view and marked for redraw in its bitmap; 1, or 0
// without a view or an overlap.
int clipRectToView(Rect* rect);

void viewModuleInit();
void viewModuleExit();
// No current view, identity fog remap (for tests).
void viewReset();
