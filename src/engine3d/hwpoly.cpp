/*
 * Feeds transformed vertices to Direct3D and writes 16-bit pixels straight into the locked back
 * buffer. Each submitter goes through submit, which sends changed render states, finishes the
 * vertices and queues the primitive, all within the scene that hwpolyBeginFrame opens. One global
 * state object holds copies of the states last sent, so these copies and the device have to change
 * together. The same object carries the back buffer lock that the blits take or share, the fog
 * settings that a frame picks up when it begins, and the library clock.
 */
#include "engine3d/hwpoly.h"

#include <algorithm>
#include <vector>

#include "engine3d/d3d.h"
#include "engine3d/d3dexec.h"
#include "engine3d/d3dtexcache.h"
#include "host/clock.h"
#include "krx/gfx/screen.h"

namespace {

using host::TlVertex;

constexpr u32 kDefaultFogColour = 0x4040FF;
constexpr float kDefaultFogStart = 0.5f;
constexpr float kDefaultFogEnd = 1.0f;
// As a fog alpha in a vertex's specular colour, 255 leaves the vertex colour unfogged and 0 gives
// pure fog colour.
constexpr int kNoFogAlpha = 255;
// A surface that keeps getting lost after a good restore is given up.
constexpr int kLockAttempts = 4;

enum BlendState { kBlendOpaque = 0, kBlendTranslucent = 1 };

u32 wholeSeconds() { return host::ticks() / 1000; }

// The fill, shade, blend and texture members mirror what the device was last sent. A state changed
// without updating its member makes prepare skip a send that is needed.
struct HwpolyState {
    int hardware = 0;
    int scene = 0;
    u32 fillMode = host::kFillSolid;
    u32 shadeMode = host::kShadeGouraud;
    int blend = kBlendOpaque;
    // 0 also means that no texture is selected, so a texture needs a non-zero id for prepare to
    // select it.
    u32 texture = 0;  // id of the texture last selected

    // Copied at the start of a frame. The lock functions fetch a fresh description instead, so
    // they don't depend on a frame having begun.
    D3DDeviceInfo info;

    int locked = 0;
    // Tells the unlock whether the z-buffer surface has to be released too.
    bool zLocked = false;
    u16* back = nullptr;
    int backPitch = 0;
    int backWidth = 0;
    int backHeight = 0;
    u16* zBuffer = nullptr;
    int zPitch = 0;

    // The request outlives frames, while fogMode is the method chosen for the current frame from
    // what the device offers.
    int fogRequested = 0;
    int fogMode = 0;
    u32 fogColour = kDefaultFogColour;
    float fogStart = kDefaultFogStart;
    float fogEnd = kDefaultFogEnd;
    int fogNearAlpha = kNoFogAlpha;
    int fogFarAlpha = 0;

    // The clock and its rate are set separately and nothing checks them against each other, so a
    // caller replacing one must keep the other in step.
    Lib3dTimeFunction time = wholeSeconds;
    u32 tickRate = 1;

    // Holds the altered copy of one primitive's vertices and is overwritten by the next one that
    // needs altering.
    std::vector<TlVertex> scratch;
};

HwpolyState g_hw;

bool layerRunning() { return d3dState().d3d && d3dState().device; }

// ---- render states -------------------------------------------------------

void state(u32 which, u32 value) { d3d_SetRenderState(which, value); }

// Each branch sends the whole set, so the result doesn't depend on the earlier mode. The opaque
// branch leaves the alpha reference alone because the alpha test is off there.
void sendBlendStates(int blend) {
    if (blend == kBlendOpaque) {
        state(host::kStateSrcBlend, host::kBlendOne);
        state(host::kStateDestBlend, host::kBlendZero);
        state(host::kStateTextureMapBlend, host::kTexBlendModulate);
        state(host::kStateAlphaFunc, host::kCmpAlways);
        state(host::kStateAlphaTestEnable, 0);
        state(host::kStateStippledAlpha, 0);
        state(host::kStateBlendEnable, 0);
    } else {
        state(host::kStateSrcBlend, host::kBlendSrcAlpha);
        state(host::kStateDestBlend, host::kBlendInvSrcAlpha);
        state(host::kStateTextureMapBlend, host::kTexBlendModulateAlpha);
        state(host::kStateAlphaFunc, host::kCmpGreater);
        state(host::kStateAlphaRef, kTranslucentAlphaCut);
        state(host::kStateAlphaTestEnable, 1);
        // Without alpha blending the device imitates translucency with a stipple pattern, and
        // finishVertices premultiplies the colours for the same devices.
        state(host::kStateStippledAlpha, g_hw.info.alphaBlend ? 0 : 1);
        state(host::kStateBlendEnable, 1);
    }
    g_hw.blend = blend;
}

// Puts the states a primitive needs in place, sending only what changed.
// fill and shade 0 leave that state alone.
void prepare(u32 fill, u32 shade, int blend, const TextureImage* texture) {
    if (fill && g_hw.fillMode != fill) {
        state(host::kStateFillMode, fill);
        g_hw.fillMode = fill;
    }
    if (shade && g_hw.shadeMode != shade) {
        state(host::kStateShadeMode, shade);
        g_hw.shadeMode = shade;
    }
    if (g_hw.blend != blend) sendBlendStates(blend);
    if (texture) {
        // Textures are compared by id, not by address, so another image object with the same id
        // doesn't cause a send.
        if (texture->id != g_hw.texture) {
            d3d_SetTexture(texture);
            g_hw.texture = texture->id;
        }
    } else if (g_hw.texture != 0) {
        d3d_SetTexture(nullptr);
        g_hw.texture = 0;
    }
}

// The vertices as sent: a copy with the vertex fog written into the
// specular alphas and, for translucent fans on a device without alpha
// blending, the colours premultiplied.
const TlVertex* finishVertices(const TlVertex* vertices, int count, bool translucent) {
    // Table fog is worked out by the device from depth, so only mode 2 needs the vertices changed.
    const bool fog = g_hw.fogMode == 2;
    const bool premultiply = translucent && !g_hw.info.alphaBlend;
    // With nothing to change, the caller's own array is passed on without a copy.
    if (!fog && !premultiply) return vertices;
    g_hw.scratch.assign(vertices, vertices + count);
    for (TlVertex& v : g_hw.scratch)
        if (fog) v.specular = (v.specular & 0x00FFFFFF) | (hwpolyVertexFogAlpha(v.sz) << 24);
    if (premultiply) {
        // Multiplies red, green and blue by num / den, truncating, and keeps the alpha. A channel
        // of 200 at alpha 128 gives 200 * 128 / 255 = 100. A zero den, which occurs when every
        // alpha in the fan is 0, yields black instead of a division by zero.
        auto scaled = [](u32 colour, u32 num, u32 den) {
            if (den == 0) return colour & 0xFF000000;
            const u32 r = ((colour >> 16) & 0xFF) * num / den;
            const u32 g = ((colour >> 8) & 0xFF) * num / den;
            const u32 b = (colour & 0xFF) * num / den;
            return (colour & 0xFF000000) | (r << 16) | (g << 8) | b;
        };
        if (!g_hw.info.flatAlphaOnly) {
            for (TlVertex& v : g_hw.scratch) v.color = scaled(v.color, v.color >> 24, 255);
        } else {
            // Here all vertices must share one alpha, so the largest is used and each colour is
            // scaled by its own alpha over that. With alphas 64 and 128, a channel of 200 becomes
            // 100 at the first vertex and stays 200 at the second, both carrying alpha 128; 100 *
            // 128 equals 200 * 64, so the weighted colour is preserved.
            u32 largest = 0;
            for (const TlVertex& v : g_hw.scratch) largest = std::max(largest, v.color >> 24);
            for (TlVertex& v : g_hw.scratch)
                v.color = (scaled(v.color, v.color >> 24, largest) & 0x00FFFFFF) | (largest << 24);
        }
    }
    // Points into the shared scratch buffer, so it holds good until the next call that fills it.
    return g_hw.scratch.data();
}

enum class Primitive { Points, Lines, Fan };

void submit(Primitive kind, const TlVertex* vertices, int count, u32 fill, u32 shade, int blend,
            const TextureImage* texture) {
    // Returning before prepare matters: without a scene no state is sent and the mirrored states
    // stay as they are. The count test also protects the unsigned conversion below.
    if (!g_hw.scene || !vertices || count <= 0) return;
    prepare(fill, shade, blend, texture);
    const TlVertex* v = finishVertices(vertices, count, blend == kBlendTranslucent);
    const u32 n = static_cast<u32>(count);
    switch (kind) {
        case Primitive::Points:
            d3d_AddPoints(v, n);
            break;
        case Primitive::Lines:
            d3d_AddLines(v, n);
            break;
        case Primitive::Fan:
            d3d_AddFan(v, n);
            break;
    }
}

// ---- 16-bit pixels -------------------------------------------------------

u32 tableChannel(u16 pixel, const VideoPixelChannel& channel) {
    // Brings a channel to the top of an 8-bit value: a positive shift moves right, a negative one
    // left. With mask 0x001F and shift -3, a full channel of 31 gives 248, not 255, since the low
    // bits are not filled in.
    const u32 v = pixel & channel.mask;
    return (channel.shift >= 0 ? v >> channel.shift : v << -channel.shift) & 0xFF;
}

// Mixes each channel of two 16-bit pixels: (a wa + b wb) / (wa + wb), or
// with separate truncations per term when split is set.
u16 mixPixel(u16 a, u16 b, u32 wa, u32 wb, bool split) {
    u32 out = 0;
    for (const VideoPixelChannel* c :
         {&video_pixel_format.red, &video_pixel_format.green, &video_pixel_format.blue}) {
        // Channels are moved down to bit 0 before weighting, so that the products fit and
        // truncation happens in whole channel steps.
        const int low = maskShift(c->mask);
        const u32 ca = (a & c->mask) >> low;
        const u32 cb = (b & c->mask) >> low;
        const u32 total = wa + wb;
        // The two forms can differ by one step: with both channels 31 and both weights 128, split
        // gives 15 + 15 = 30, the joint form 31. The weights must not both be 0; the callers'
        // weights add up to 16 or 256.
        const u32 v = split ? ca * wa / total + cb * wb / total : (ca * wa + cb * wb) / total;
        out |= (v << low) & c->mask;
    }
    return static_cast<u16>(out);
}

// Retries only after a lost surface has been restored; any other lock error or a failed restore
// gives up at once. The front surface, when there is one, is restored before the surface asked
// for.
bool lockSurface(host::DisplayDevice* display, host::SurfaceId surface, host::SurfaceId front,
                 host::LockedSurface& out) {
    // A zero surface id counts as absent, so asking for a z-buffer lock on a device without one
    // fails here.
    if (!display || !surface) return false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const host::Result r = display->lock(surface, out, true);
        if (r == host::Result::Ok) return true;
        if (r != host::Result::SurfaceLost) return false;
        if (front && display->restore(front) != host::Result::Ok) return false;
        if (display->restore(surface) != host::Result::Ok) return false;
    }
    return false;
}

// Locks the back buffer for a blit unless it is already locked.
class BlitLock {
public:
    // Records whether this object took the lock, so a blit made inside a caller's own lock leaves
    // that lock in place when it ends.
    BlitLock() : mine_(!g_hw.locked && hwpolyLockBackBuffer(0)) {}
    ~BlitLock() {
        if (mine_) hwpolyUnlockBackBuffer();
    }
    // A copy would unlock the back buffer a second time, possibly under someone else's lock.
    BlitLock(const BlitLock&) = delete;
    BlitLock& operator=(const BlitLock&) = delete;
    // Tests the shared flag rather than mine_, because a lock held by the caller serves just as
    // well.
    bool ok() const { return g_hw.locked != 0; }

private:
    bool mine_;
};

// The pitch is in bytes, hence the step through a byte pointer. y is converted to unsigned, so
// callers clip it to the buffer first.
u16* backRow(int y) {
    return reinterpret_cast<u16*>(reinterpret_cast<u8*>(g_hw.back) +
                                  static_cast<size_t>(y) * static_cast<size_t>(g_hw.backPitch));
}

u16 readBigEndian(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

}  // namespace

// ---- frame ------------------------------------------------------------------

void hwpolyBeginFrame() {
    if (!layerRunning()) return;
    d3d_GetInfo(&g_hw.info);
    video_set_page_flip(1);
    // Closes a scene left over from an unfinished frame. It must run before the scene flag is
    // cleared below, or that scene would never be flushed and ended.
    hwpolyEndScene();
    // These values must agree with the first states sent further down, because prepare sends
    // nothing for a state it believes is already set.
    g_hw.fillMode = host::kFillSolid;
    g_hw.shadeMode = host::kShadeGouraud;
    g_hw.blend = kBlendOpaque;
    g_hw.texture = 0;
    // Set before the palette test, so a frame without a palette still counts as a Direct3D frame;
    // its submitters simply find no open scene.
    g_hw.hardware = 1;
    g_hw.scene = 0;
    // Vertex fog wins over table fog when the device has both, and a request that neither can
    // serve leaves fog off.
    g_hw.fogMode = !g_hw.fogRequested ? 0 : g_hw.info.vertexFog ? 2 : g_hw.info.tableFog ? 1 : 0;

    // Until a palette is set the colour table is all zero: draw nothing.
    const bool palette = std::any_of(std::begin(video_pixel_table), std::end(video_pixel_table),
                                     [](u16 p) { return p != 0; });
    if (!palette || !d3d_BeginScene()) return;
    g_hw.scene = 1;

    // The fog states have no mirrored copy and are sent afresh at each scene start, which is why a
    // changed fog colour or range waits for the next frame.
    state(host::kStateFogEnable, g_hw.fogMode != 0 ? 1 : 0);
    if (g_hw.fogMode != 0) state(host::kStateFogColor, g_hw.fogColour);
    state(host::kStateFogTableMode, g_hw.fogMode == 1 ? 3 : 0);
    if (g_hw.fogMode == 1) {
        d3d_SetRenderStateFloat(host::kStateFogTableStart, g_hw.fogStart);
        d3d_SetRenderStateFloat(host::kStateFogTableEnd, g_hw.fogEnd);
        // A lower far alpha means a higher density: a far factor of 0.25 is stored as 63 and gives
        // 1 - 63 / 255, about 0.75.
        d3d_SetRenderStateFloat(host::kStateFogTableDensity,
                                1.0f - static_cast<float>(g_hw.fogFarAlpha) / 255.0f);
    }
    // Fans arrive in either winding, so neither side may be dropped by the device.
    state(host::kStateCullMode, host::kCullNone);
    state(host::kStateFillMode, host::kFillSolid);
    state(host::kStateShadeMode, host::kShadeGouraud);
    state(host::kStateBlendEnable, 0);
    state(host::kStateSrcBlend, host::kBlendOne);
    state(host::kStateDestBlend, host::kBlendZero);
    state(host::kStateTextureMapBlend, host::kTexBlendModulate);
    state(host::kStateAlphaFunc, host::kCmpAlways);
    state(host::kStateAlphaTestEnable, 0);
    state(host::kStateStippledAlpha, 0);
    d3d_SetTexture(nullptr);
    // Depth testing and writing are switched on only when a z-buffer surface exists.
    const u32 z = g_hw.info.zBufferSurface ? 1 : 0;
    state(host::kStateZEnable, z);
    state(host::kStateZWriteEnable, z);
    // At equal depth the later primitive wins.
    state(host::kStateZFunc, host::kCmpLessEqual);
    const bool hardware = g_hw.info.hardware != 0;
    state(host::kStateTexturePerspective, hardware ? 1 : 0);
    state(host::kStateTextureMag, hardware ? host::kTexFilterLinear : host::kTexFilterNearest);
    state(host::kStateTextureMin, hardware ? host::kTexFilterLinear : host::kTexFilterNearest);
    // Leaves out the end pixel of each line, so joined lines don't draw their shared point twice.
    state(host::kStateLastPixel, 0);
}

void hwpolyEndScene() {
    if (!g_hw.scene) return;
    // The queued primitives have to be executed while the scene is still open, so the flush comes
    // before the end.
    d3d_FlushExecuteBuffer();
    d3d_EndScene();
    g_hw.scene = 0;
}

void hwpolyEndFrame() {
    if (!g_hw.hardware) return;
    hwpolyEndScene();
    g_hw.hardware = 0;
}

int hwpolyIsActive() { return g_hw.hardware; }
int hwpolySceneOpen() { return g_hw.scene; }

void hwpolySetPageFlip(int on) { video_set_page_flip(on); }
void hwpolyFlip() { video_flip(); }
void hwpolyAddDirtyRect(const Rect& rect) { video_add_dirty_rect(rect); }
void hwpolySyncBackBuffer() { video_sync_back_buffer(); }

// ---- submitters -------------------------------------------------------------

void hwpolyPoints(const TlVertex* v, int n) {
    submit(Primitive::Points, v, n, 0, 0, kBlendOpaque, nullptr);
}
void hwpolyLinesFlat(const TlVertex* v, int n) {
    submit(Primitive::Lines, v, n, 0, host::kShadeFlat, kBlendOpaque, nullptr);
}
void hwpolyLinesGouraud(const TlVertex* v, int n) {
    submit(Primitive::Lines, v, n, 0, host::kShadeGouraud, kBlendOpaque, nullptr);
}
void hwpolyFanFlat(const TlVertex* v, int n) {
    submit(Primitive::Fan, v, n, host::kFillSolid, host::kShadeFlat, kBlendOpaque, nullptr);
}
void hwpolyFanGouraud(const TlVertex* v, int n) {
    submit(Primitive::Fan, v, n, host::kFillSolid, host::kShadeGouraud, kBlendOpaque, nullptr);
}
void hwpolyFanTranslucent(const TlVertex* v, int n) {
    submit(Primitive::Fan, v, n, host::kFillSolid, host::kShadeGouraud, kBlendTranslucent, nullptr);
}
void hwpolyFanTextured(const TlVertex* v, int n, const TextureImage* texture) {
    submit(Primitive::Fan, v, n, host::kFillSolid, host::kShadeGouraud, kBlendOpaque, texture);
}
void hwpolyFanTexturedTranslucent(const TlVertex* v, int n, const TextureImage* texture) {
    submit(Primitive::Fan, v, n, host::kFillSolid, host::kShadeGouraud, kBlendTranslucent, texture);
}

int hwpolyFanMayDraw(const TlVertex* v, int n) {
    // An empty fan is reported as drawable, which sends the caller down the normal path, where
    // submit drops it.
    return n > 0 ? d3d_FanMayDraw(v, static_cast<u32>(n)) : 1;
}

void hwpolySkipFan(int n, u32 shadeMode, const TextureImage* texture) {
    if (!g_hw.scene || n <= 0) return;
    prepare(host::kFillSolid, shadeMode, kBlendOpaque, texture);
    d3d_SkipFan(static_cast<u32>(n));
}

int hwpolyHasPoints() { return g_hw.info.lineCaps ? 1 : 0; }
int hwpolyHasLines() { return g_hw.info.lineCaps2 ? 1 : 0; }
// With a device mode of 2, levels up to 2 pass and 3 fails.
int hwpolyTransparencyAtLeast(int level) { return level <= g_hw.info.transparencyMode ? 1 : 0; }
int hwpolyPaletteCached(u32 paletteId) { return d3d_PaletteCacheFind(paletteId) ? 1 : 0; }

// ---- back buffer ------------------------------------------------------------

int hwpolyLockBackBuffer(int withZ) {
    // Locks don't nest: a second call fails and leaves the first lock and its pointers untouched.
    if (g_hw.locked) return 0;
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    host::DisplayDevice* display = d3dState().display;
    host::LockedSurface render;
    if (!lockSurface(display, info.renderSurface, info.frontSurface, render)) return 0;
    host::LockedSurface depth;
    if (withZ) {
        // Both surfaces are locked or neither is, so a failed depth lock gives the render surface
        // back.
        if (!lockSurface(display, info.zBufferSurface, info.frontSurface, depth)) {
            display->unlock(info.renderSurface);
            return 0;
        }
        // Two locks yielding the same memory can't serve as separate colour and depth buffers, so
        // this counts as a failure and both are released.
        if (depth.pixels == render.pixels) {
            display->unlock(info.zBufferSurface);
            display->unlock(info.renderSurface);
            return 0;
        }
        // The shared state is written only after every lock has succeeded, so a failed call leaves
        // nothing half set.
        g_hw.zBuffer = reinterpret_cast<u16*>(depth.pixels);
        g_hw.zPitch = depth.pitch;
        g_hw.zLocked = true;
    }
    g_hw.back = reinterpret_cast<u16*>(render.pixels);
    g_hw.backPitch = render.pitch;
    g_hw.backWidth = render.width;
    g_hw.backHeight = render.height;
    g_hw.locked = 1;
    return 1;
}

void hwpolyUnlockBackBuffer() {
    if (!g_hw.locked) return;
    // The surface ids are read again rather than remembered from the lock, so unlock before the
    // surfaces are replaced.
    D3DDeviceInfo info;
    d3d_GetInfo(&info);
    host::DisplayDevice* display = d3dState().display;
    if (display) {
        display->unlock(info.renderSurface);
        if (g_hw.zLocked) display->unlock(info.zBufferSurface);
    }
    // Cleared even when the display is gone, so the buffer getters return null and a later lock
    // can start afresh.
    g_hw.locked = 0;
    g_hw.zLocked = false;
    g_hw.back = nullptr;
    g_hw.zBuffer = nullptr;
    g_hw.backPitch = g_hw.zPitch = 0;
    g_hw.backWidth = g_hw.backHeight = 0;
}

u16* hwpolyBackBuffer(int* pitch) {
    if (pitch) *pitch = g_hw.backPitch;
    return g_hw.back;
}

u16* hwpolyZBuffer(int* pitch) {
    if (pitch) *pitch = g_hw.zPitch;
    return g_hw.zBuffer;
}

int hwpolyBackBufferWidth() { return g_hw.backWidth; }
int hwpolyBackBufferHeight() { return g_hw.backHeight; }

void hwpolyClearRects(int count, const host::SurfaceRect* rects, u32 flags) {
    if (!layerRunning() || count <= 0) return;
    const D3DState& s = d3dState();
    d3dCheck(s.d3d->clear(s.viewport, rects, count, flags));
}

void hwpolyBlit8(const u8* pixels, int width, int height, int pitch, int x, int y) {
    BlitLock lock;
    if (!lock.ok() || !pixels) return;
    // x0 and x1 bound the source columns that land on the buffer. With x = -20, drawing starts at
    // column 20; with a width of 100, x = 600 and a buffer 640 wide, it stops before column 40. An
    // image wholly outside gives an empty range.
    const int x0 = std::max(0, -x), x1 = std::min(width, g_hw.backWidth - x);
    const int y0 = std::max(0, -y), y1 = std::min(height, g_hw.backHeight - y);
    for (int row = y0; row < y1; ++row) {
        const u8* s = pixels + static_cast<ptrdiff_t>(row) * pitch;
        // Can point before the row when x is negative, but the first column used is then -x, which
        // lands on screen column 0.
        u16* d = backRow(y + row) + x;
        for (int col = x0; col < x1; ++col)
            if (s[col]) d[col] = video_pixel_table[s[col]];
    }
}

void hwpolyBlitShade(const u8* coverage, int width, int height, int pitch, int x, int y,
                     int colour) {
    BlitLock lock;
    if (!lock.ok() || !coverage) return;
    const u16 c = video_pixel_table[colour & 0xFF];
    const int x0 = std::max(0, -x), x1 = std::min(width, g_hw.backWidth - x);
    const int y0 = std::max(0, -y), y1 = std::min(height, g_hw.backHeight - y);
    for (int row = y0; row < y1; ++row) {
        const u8* s = coverage + static_cast<ptrdiff_t>(row) * pitch;
        u16* d = backRow(y + row) + x;
        for (int col = x0; col < x1; ++col) {
            // Level 0 leaves the pixel alone and 16 replaces it entirely. At level 4, a channel of
            // 31 over 10 gives (31 * 4 + 10 * 12) / 16 = 15.
            const u32 level = std::min<u32>(s[col], 16);
            if (level) d[col] = mixPixel(c, d[col], level, 16 - level, false);
        }
    }
}

void hwpolyBlitMovieFrame(const u8* pixels, int width, int height, int x, int y, const u8* mask,
                          size_t maskBytes, int firstColumn, int firstRow, int lastColumn,
                          int lastRow) {
    BlitLock lock;
    if (!lock.ok() || !pixels || !mask || width <= 0) return;
    lastRow = std::min(lastRow, height);
    // Columns written: inside the asked range, the frame and the buffer.
    const int colFrom = std::max({firstColumn, 0, -x});
    // Unlike the blits above, this upper bound is inclusive, so the loops below compare against
    // colTo + 1.
    const int colTo = std::min({lastColumn, width - 1, g_hw.backWidth - 1 - x});
    size_t at = 0;
    // Starts at row 0 even when firstRow is larger: the mask has no row index, so the runs of
    // undrawn rows must be read to reach the first drawn one.
    for (int row = 0; row < lastRow; ++row) {
        const bool draw = row >= firstRow;
        // With y = 50 and firstRow = 10, frame row 12 goes to screen row 52.
        const int screenY = y + row - firstRow;
        const bool onScreen = draw && screenY >= 0 && screenY < g_hw.backHeight;
        const u8* source = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        // Null marks a row whose runs are only read, to keep the mask position right.
        u16* target = onScreen ? backRow(screenY) + x : nullptr;
        int col = 0;
        while (col < width) {
            // at never passes maskBytes, because each advance is checked first, so the unsigned
            // subtraction can't wrap. Since every word read also moves at forward, runs of length
            // 0 can't loop forever.
            if (maskBytes - at < 2) return;  // the mask ended early
            const u16 word = readBigEndian(mask + at);
            at += 2;
            if (word & 0x8000) {
                col += word & 0x7FFF;
                continue;
            }
            const int count = word & 0x3FFF;
            // A run that overshoots the row is cut here for drawing, while count keeps its full
            // length for stepping through the mask.
            const int end = std::min(col + count, width);
            if (word & 0x4000) {
                if (target)
                    for (int c = std::max(col, colFrom); c < std::min(end, colTo + 1); ++c)
                        target[c] = video_pixel_table[source[c]];
            } else {
                // Rounds up to an even count: 5 alpha bytes occupy 6, and 6 stay 6.
                const size_t alphaBytes = (static_cast<size_t>(count) + 1) & ~size_t{1};
                if (maskBytes - at < alphaBytes) return;
                const u8* alpha = mask + at;
                if (target)
                    for (int c = std::max(col, colFrom); c < std::min(end, colTo + 1); ++c) {
                        // Indexed from the start of the run, so clipping on the left doesn't shift
                        // the alphas against their pixels.
                        const u32 a = alpha[c - col];
                        target[c] =
                            mixPixel(video_pixel_table[source[c]], target[c], a, 256 - a, true);
                    }
                // Steps over the whole padded run even if little or none of it was drawn;
                // otherwise the next word would be read from the middle of the alphas.
                at += alphaBytes;
            }
            col += count;
        }
    }
}

// ---- fog ----------------------------------------------------------------

void hwpolySetFog(int on, int colour, float start, float end, float nearFactor, float farFactor) {
    if (!on) {
        g_hw.fogRequested = 0;
        // Turning fog off takes effect at once for vertices still to be sent, whereas turning it
        // on waits for the next hwpolyBeginFrame.
        g_hw.fogMode = 0;
        g_hw.fogStart = kDefaultFogStart;
        g_hw.fogEnd = kDefaultFogEnd;
        g_hw.fogColour = kDefaultFogColour;
        g_hw.fogNearAlpha = kNoFogAlpha;
        g_hw.fogFarAlpha = 0;
        if (layerRunning()) d3d_SetBackground(0.0f, 0.0f, 0.0f);
        return;
    }
    g_hw.fogRequested = 1;
    // The colour is looked up now, so a later palette change doesn't reach the fog until this is
    // called again.
    g_hw.fogColour = hwpolyColourRgb(colour);
    g_hw.fogStart = start;
    g_hw.fogEnd = end;
    g_hw.fogNearAlpha = static_cast<int>(nearFactor * 255.0f);
    g_hw.fogFarAlpha = static_cast<int>(farFactor * 255.0f);
    if (layerRunning())
        d3d_SetBackground(static_cast<float>((g_hw.fogColour >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((g_hw.fogColour >> 8) & 0xFF) / 255.0f,
                          static_cast<float>(g_hw.fogColour & 0xFF) / 255.0f);
}

int hwpolyFogMode() { return g_hw.fogMode; }

// Interpolates linearly between the near and far alpha. With the range 0.5 to 1.0 and alphas 255
// and 0, depth 0.75 gives 255 + truncate(-127.5) = 128.
u32 hwpolyVertexFogAlpha(float depth) {
    const int nearAlpha = g_hw.fogNearAlpha, farAlpha = g_hw.fogFarAlpha;
    int alpha;
    if (depth < g_hw.fogStart) {
        alpha = nearAlpha;
    } else if (depth >= g_hw.fogEnd) {
        alpha = farAlpha;
    } else {
        // Reached only when start <= depth < end, so the divisor is positive even if the range was
        // set empty or reversed.
        alpha = nearAlpha + static_cast<int>((depth - g_hw.fogStart) *
                                             static_cast<float>(farAlpha - nearAlpha) /
                                             (g_hw.fogEnd - g_hw.fogStart));
    }
    // Factors outside 0 to 1 are stored unclamped, so the limit is applied here before the alpha
    // is shifted into the top byte.
    return static_cast<u32>(std::clamp(alpha, 0, 255));
}

// Only the low 8 bits of the index count. The result carries the precision of the 16-bit display
// format, not that of the original palette.
u32 hwpolyColourRgb(int colour) {
    const u16 p = video_pixel_table[colour & 0xFF];
    return (tableChannel(p, video_pixel_format.red) << 16) |
           (tableChannel(p, video_pixel_format.green) << 8) |
           tableChannel(p, video_pixel_format.blue);
}

// ---- the library clock ------------------------------------------------------

void lib3dSetTimeFunction(Lib3dTimeFunction routine) { g_hw.time = routine; }
void lib3dSetTickRate(u32 ticksPerSecond) { g_hw.tickRate = ticksPerSecond; }
u32 lib3dGetTickRate() { return g_hw.tickRate; }
// A null time function is allowed and makes the time read 0.
u32 lib3dGetTime() { return g_hw.time ? g_hw.time() : 0; }

// Also restores the default clock and forgets any held lock, so the back buffer should be unlocked
// and the scene ended beforehand.
void hwpolyReset() { g_hw = HwpolyState{}; }
