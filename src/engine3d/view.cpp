/*
 * Sets up views and keeps the one current view that drawing works on, together with its
 * projection, fog and z-buffer. viewCreate joins the steps in the order they depend on: defaults,
 * bitmap, z-buffer, then the projection worked out from size and aspect. The current view and a
 * single fog remap table live in g_view; the table belongs to no view and holds whatever
 * viewBuildFogRemap wrote last. The rectangle functions at the end test and clip screen areas
 * against the current view.
 */
#include "engine3d/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"

namespace {

constexpr float kDefaultFar = 4096.0f;
// The float nearest pi/2: this angle takes a tangent of exactly 1.
constexpr float kRightAngle = 1.5707964f;

constexpr std::array<u8, 256> identityTable() {
    std::array<u8, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<u8>(i);
    return table;
}

struct ViewState {
    View3D* current = nullptr;
    // Starts as identity, so spans that read it before a first build leave colours unchanged.
    std::array<u8, 256> fogRemap = identityTable();
};

ViewState g_view;

// Fog factor of a depth in a view (see viewFogFactor).
float fogFactorOf(const View3D* view, float depth) {
    // Depths nearer than the near distance count as lying on it.
    const float d = depth > view->nearDistance ? depth : view->nearDistance;
    const float range = view->farDistance - view->nearDistance;
    // Start and end are compared with the depth itself; the near distance is not added. With near
    // 10, far 1010 and fractions 0.5 and 1.0 the fog runs from 500 to 1000, and a depth of 750
    // gives half of fogScale plus fogMin.
    const float start = range * view->fogStart;
    const float end = range * view->fogEnd;
    if (d < start) return view->fogMin;
    // An end at or before the start has no linear part.
    if (d <= end && end > start) return (d - start) / (end - start) * view->fogScale + view->fogMin;
    return view->fogMax;
}

}  // namespace

// ---- views ----------------------------------------------------------------

View3D* viewAlloc() {
    auto* view = static_cast<View3D*>(LIB3D_MALLOC(sizeof(View3D)));
    viewInitDefaults(view);
    return view;
}

void viewInitDefaults(View3D* view) {
    if (!view) return;
    // Clears every pointer without freeing it, so this is for a fresh view, not for one that
    // already owns buffers.
    std::memset(view, 0, sizeof *view);
    view->farDistance = kDefaultFar;
    view->hazeStart = 1.0f;
    view->backgroundColour = lib3dBlackColour();
}

View3D* viewCreate(u32 context, u8* pixels, int x, int y, int width, int height, int pitch,
                   ViewBlitCallback blitCallback, int centreX, int centreY, float fieldOfView,
                   float aspect, float nearDistance, float farDistance, float hazeStart,
                   float hazeLevel) {
    View3D* view = viewAlloc();
    view->blitContext = context;
    // Has to come before viewSetFieldOfView, which reads the width and height from the view.
    bitmapInit(view, pixels, x, y, width, height, pitch, blitCallback);
    zbufferCreate(view, width, height);
    view->centreX = centreX;
    view->centreY = centreY;
    viewSetDepthRange(view, nearDistance, farDistance);
    viewSetHaze(view, hazeStart, hazeLevel);
    // The aspect must be in place before the field of view, which divides by it for a wide view.
    view->aspect = aspect;
    viewSetFieldOfView(view, fieldOfView);
    return view;
}

void viewFree(View3D* view) {
    if (!view) return;
    // Without this viewCurrent would go on handing out a freed view.
    if (g_view.current == view) g_view.current = nullptr;
    bitmapFree(view);
    zbufferFree(view);
    LIB3D_FREE(view);
}

void viewSetCurrent(View3D* view) { g_view.current = view; }
View3D* viewCurrent() { return g_view.current; }

Object3D* viewGetCamera(const View3D* view) { return view ? view->camera : nullptr; }

void viewSetCamera(View3D* view, Object3D* object) {
    if (view) view->camera = object;
}

void viewClearCamera(View3D* view) {
    if (view) view->camera = nullptr;
}

void viewSetDepthRange(View3D* view, float nearDistance, float farDistance) {
    if (!view) return;
    view->nearDistance = nearDistance;
    view->farDistance = farDistance;
}

void viewSetHaze(View3D* view, float hazeStart, float hazeLevel) {
    if (!view) return;
    view->hazeStart = hazeStart;
    view->hazeLevel = hazeLevel;
}

void viewSetFog(View3D* view, int colour, float start, float end, float /*reserved*/,
                float maximum) {
    if (!view) return;
    // The low byte alone counts, as the field is a u8: 0x100 also switches fog off. The other fog
    // fields keep their old values, since fogColour is what tells whether there is fog.
    if ((colour & 0xFF) == 0) {
        view->fogColour = 0;
        hwpolySetFog(0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    view->fogColour = static_cast<u8>(colour);
    view->fogStart = start;
    view->fogEnd = end;
    view->fogMin = 0.0f;
    view->fogMax = view->fogScale = maximum;
    // The last two values match the share of the original colour that viewBuildFogRemap keeps: all
    // of it at the start, 1 - maximum at the end. The remap table is not rebuilt here.
    hwpolySetFog(1, colour, start, end, 1.0f, 1.0f - maximum);
}

// Derives slopes, pixel scales and side planes from the angle, which spans the longer side of the
// view. It uses the size and aspect of the moment, so it must be called again when one of them
// changes. A 640 x 480 view with aspect 1 and a right angle gets slopes 1 and 0.75 and scales 640
// / 2 = 320 and 480 / 1.5 = 320.
void viewSetFieldOfView(View3D* view, float angle) {
    if (!view) return;
    view->fieldOfView = angle;
    const float w = static_cast<float>(view->width);
    const float h = static_cast<float>(view->height);
    const float a = view->aspect;
    const float t = angle == kRightAngle ? 1.0f : std::tan(angle / 2.0f);
    if (w > h) {
        view->slopeX = t;
        view->slopeY = t * h / (a * w);
    } else {
        view->slopeY = t;
        view->slopeX = t * a * w / h;
    }
    view->scaleX = w / (2.0f * view->slopeX);
    view->scaleY = h / (2.0f * view->slopeY);
    // A point is inside when its dot product with the plane is not negative: x + slopeX z >= 0 is
    // the left limit. The right limit is its mirror image, with x negated.
    view->sidePlaneX = {1.0f, 0.0f, view->slopeX};
    vecNormalize(&view->sidePlaneX);
    view->sidePlaneY = {0.0f, 1.0f, view->slopeY};
    vecNormalize(&view->sidePlaneY);
}

void viewSetBackgroundColour(int colour) {
    if (!g_view.current) return;
    g_view.current->backgroundColour = static_cast<u8>(colour);
    bitmapInvalidate();
}

u8* viewGetPixels() { return g_view.current ? g_view.current->pixels : nullptr; }
u8** viewGetBitmapField() { return g_view.current ? g_view.current->rows : nullptr; }
int viewGetWidth() { return g_view.current ? g_view.current->width : 0; }

int viewHasFog(const View3D* view) { return view && view->fogColour ? 1 : 0; }

void viewGetRect(const View3D* view, int* x, int* y, int* width, int* height) {
    *x = view ? view->bitmapX : 0;
    *y = view ? view->bitmapY : 0;
    *width = view ? view->width : 0;
    *height = view ? view->height : 0;
}

u8* viewGetBuffer(const View3D* view, int* width, int* height, int* pitch) {
    *width = view ? view->width : 0;
    *height = view ? view->height : 0;
    *pitch = view ? view->pitch : 0;
    return view ? view->pixels : nullptr;
}

// ---- fog of the software path ----------------------------------------------

float viewFogFactor(float depth) {
    return g_view.current ? fogFactorOf(g_view.current, depth) : 0.0f;
}

// Works out one fog factor and applies it to the whole palette, so everything drawn through the
// table gets the fog of this one depth. The view need not be the current one, though the table is
// shared.
void viewBuildFogRemap(View3D* view, float depth) {
    if (!view) return;
    const float f = fogFactorOf(view, depth);
    const float keep = 1.0f - f;
    const u32 fog = lib3dColourToRgb15(view->fogColour);
    const float fogR = static_cast<float>((fog >> 10) & 31);
    const float fogG = static_cast<float>((fog >> 5) & 31);
    const float fogB = static_cast<float>(fog & 31);
    for (int i = 0; i < 256; ++i) {
        // Colours that may not be shaded keep their index, so fog does not alter them.
        if (!lib3dColourShadeable(static_cast<u32>(i))) {
            g_view.fogRemap[static_cast<size_t>(i)] = static_cast<u8>(i);
            continue;
        }
        const u32 c = lib3dColourToRgb15(static_cast<u32>(i));
        // Truncation of a mix of two 5-bit values stays within 0..31.
        const u32 r = static_cast<u32>(fogR * f + static_cast<float>((c >> 10) & 31) * keep);
        const u32 g = static_cast<u32>(fogG * f + static_cast<float>((c >> 5) & 31) * keep);
        const u32 b = static_cast<u32>(fogB * f + static_cast<float>(c & 31) * keep);
        g_view.fogRemap[static_cast<size_t>(i)] =
            lib3dColourFromRgb15(((r & 31) << 10) | ((g & 31) << 5) | (b & 31));
    }
}

const u8* viewFogRemap() { return g_view.fogRemap.data(); }

// ---- z-buffer --------------------------------------------------------------

void zbufferCreate(View3D* view, int width, int height) {
    if (!view) return;
    // Freed before the size check, so a zero size leaves null pointers, which transFlush and
    // zbufferGetRow test for.
    zbufferFree(view);
    if (width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    view->zStorage = static_cast<u32*>(LIB3D_MALLOC(count * sizeof(u32)));
    // Filling every byte with 0xFF makes each 32-bit depth 0xFFFFFFFF.
    std::memset(view->zStorage, 0xFF, count * sizeof(u32));
    view->zRows = static_cast<u32**>(LIB3D_MALLOC(sizeof(u32*) * static_cast<size_t>(height)));
    for (int y = 0; y < height; ++y)
        view->zRows[y] = view->zStorage + static_cast<size_t>(y) * static_cast<size_t>(width);
}

void zbufferFree(View3D* view) {
    if (!view) return;
    LIB3D_FREE(view->zStorage);
    LIB3D_FREE(view->zRows);
    // Cleared so that a second call, or a following zbufferCreate, does not free the same blocks
    // again.
    view->zStorage = nullptr;
    view->zRows = nullptr;
}

u32* zbufferGetRow(int y) {
    const View3D* view = g_view.current;
    if (!view || !view->zRows || y < 0 || y >= view->height) return nullptr;
    return view->zRows[y];
}

u32** zbufferGetRows() { return g_view.current ? g_view.current->zRows : nullptr; }

void viewModuleInit() {}
void viewModuleExit() {}

// Only forgets the current view; its memory is still released through viewFree.
void viewReset() { g_view = ViewState{}; }

// The rectangle includes its right and bottom edges, while x + w is one past the view. A view at x
// 100 with width 50 covers 100 to 149, so a left edge of 149 overlaps and 150 does not. The sums
// are 64-bit so that they cannot overflow, and a rectangle with crossed edges never overlaps.
int rectOverlapsView(const Rect& r) {
    const View3D* view = viewCurrent();
    if (!view || r.right < r.left || r.bottom < r.top) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    viewGetRect(view, &x, &y, &w, &h);
    return r.left < static_cast<i64>(x) + w && r.right >= x && r.top < static_cast<i64>(y) + h &&
                   r.bottom >= y
               ? 1
               : 0;
}

int clipRectToView(Rect* r) {
    // On failure the rectangle is left untouched. The overlap test also ensures that the clipping
    // below cannot cross the edges.
    if (!r || !rectOverlapsView(*r)) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    viewGetRect(viewCurrent(), &x, &y, &w, &h);
    r->left = std::max(r->left, x);
    r->top = std::max(r->top, y);
    r->right = std::min(r->right, x + w - 1);
    r->bottom = std::min(r->bottom, y + h - 1);
    // The dirty map counts from the bitmap's corner, so the view's position is taken off: with the
    // view at x 100, columns 90 to 120 clip to 100 to 120 and are marked as 0 to 20.
    bitmapMarkDirty(r->left - x, r->top - y, r->right - x, r->bottom - y);
    return 1;
}
