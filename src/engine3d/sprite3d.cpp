/*
 * Animates and draws sprites, lists of 8-bit images that always face the camera.
 * sprite3dDrawScaled takes the current frame, moves the position into camera space, culls it,
 * works out a clipped screen rectangle and a single depth, and stores all this in one shared draw
 * state. It then calls the sprite's draw routine, which writes the software bitmap, submits a
 * textured quad or writes the locked back buffer. Frames advance by elapsed ticks, from
 * sprite3dUpdate or from the draw itself, depending on a flag. The last rectangle, depth and
 * position stay readable until another sprite reaches its routine.
 */
#include "engine3d/sprite3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/bitmap.h"
#include "engine3d/d3dtexcache.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"

namespace {

constexpr u32 kFirstFrameId = 0x40000000;
// The coverage routine puts the sprite's colour in that byte, so frame 0x40000100 in colour 0x2F
// becomes texture 0x4000012F.
constexpr u32 kFrameIdStep = 256;  // the low byte of an id stays free
constexpr u32 kFallbackTickRate = 1000;
// A sprite with this start time takes one step on its first call, whatever the clock says.
constexpr i32 kNotStarted = -1;

// One instance serves all sprites, so each draw overwrites what the one before left here.
struct Sprite3DState {
    u32 nextFrameId = kFirstFrameId;
    Sprite3DDrawState draw{};
    // Edges are inclusive; a right of -1 against a left of 0 marks the rectangle as empty before
    // the first draw.
    i32 lastLeft = 0, lastTop = 0, lastRight = -1, lastBottom = -1;
    i32 lastDepth = 0;
    Point3D lastPosition{0, 0, 0};
    // Palettes handed to the texture cache (it converts them on first use).
    u32 imagePalette[256] = {};
    u32 coveragePalette[256] = {};
    // Describes the palette of the latest textured draw and points into one of the two arrays
    // above.
    TexturePalette palette;
};

Sprite3DState g_sprite3d;

// The frames come back zeroed; a count of 0 gives null, which sprite3dAddFrame can grow from.
Sprite3DFrame* allocFrames(i32 count) {
    if (count <= 0) return nullptr;
    const size_t bytes = sizeof(Sprite3DFrame) * static_cast<size_t>(count);
    auto* frames = static_cast<Sprite3DFrame*>(LIB3D_MALLOC(bytes));
    std::memset(frames, 0, bytes);
    return frames;
}

// One reference to the colour's mix table, or null when there is no
// memory for it.
u8* takeMixTable(u8 colour) { return color_get_mix_table(colour); }

// The table is given back by colour, so this must run before the sprite's colour changes.
void releaseMixTable(Sprite3D* sprite) {
    if (!sprite->mixTable) return;
    color_free_mix_table(sprite->colour);
    sprite->mixTable = nullptr;
}

// Stores the time of a step. A tick that equals the "not started" value is
// kept one tick early rather than restart the animation.
void stampStart(Sprite3D* sprite, u32 now) {
    sprite->startTime =
        now == static_cast<u32>(kNotStarted) ? kNotStarted - 1 : static_cast<i32>(now);
}

// Images are freed before the array that holds their pointers. Copies share their images with the
// original, so they pass false.
void freeSprite(Sprite3D* sprite, bool freeImages) {
    if (!sprite) return;
    if (freeImages)
        for (i32 i = 0; i < sprite->frameCount; ++i) LIB3D_FREE(sprite->frames[i].image);
    LIB3D_FREE(sprite->frames);
    releaseMixTable(sprite);
    LIB3D_FREE(sprite);
}

// Frame steps of a sprite that has no step callback. Reaching the end of a
// non-looping animation (or a sprite without frames) keeps the last frame
// and reports the end; a looping one wraps. Closed form of stepping one
// frame at a time, so a long pause costs nothing.
int advanceFrames(Sprite3D* sprite, i64 steps) {
    const i64 count = sprite->frameCount;
    if (count <= 0) {
        sprite->currentFrame = 0;
        return (sprite->flags & kSpriteLoop) ? 0 : 1;
    }
    // With 5 frames, 4 steps from frame 3 give 7: a looping sprite lands on frame 2, another stays
    // on frame 4 and returns 1.
    const i64 target = i64(sprite->currentFrame) + steps;
    if (target < count) {
        sprite->currentFrame = static_cast<i32>(target);
        return 0;
    }
    if (sprite->flags & kSpriteLoop) {
        sprite->currentFrame = static_cast<i32>(target % count);
        return 0;
    }
    sprite->currentFrame = static_cast<i32>(count - 1);
    return 1;
}

}  // namespace

// The zeroed memory supplies frame 0, an empty frame list and no mix table. A null position leaves
// the sprite at the origin, and a negative capacity counts as 0.
Sprite3D* sprite3dCreate(u32 flags, Sprite3DStepCallback stepCallback, u32 stepArgument,
                         const Point3D* position, i32 capacity) {
    auto* sprite = static_cast<Sprite3D*>(LIB3D_MALLOC(sizeof(Sprite3D)));
    std::memset(sprite, 0, sizeof *sprite);
    if (capacity < 0) capacity = 0;
    sprite->frames = allocFrames(capacity);
    sprite->frameCapacity = capacity;
    sprite->frameRate = kSpriteDefaultRate;
    sprite->startTime = kNotStarted;
    sprite->stepCallback = stepCallback;
    sprite->stepArgument = stepArgument;
    // The flag is read only here; afterwards the stored routine decides how the sprite is drawn.
    sprite->drawRoutine = (flags & kSpriteCoverage) ? sprite3dDrawCoverage : sprite3dDrawImage;
    sprite->flags = flags;
    if (position) sprite->position = *position;
    return sprite;
}

// Stores the image pointer without copying the pixels; sprite3dFree later frees them, so the image
// must come from the library's allocator.
void sprite3dAddFrame(Sprite3D* sprite, u8* image, i32 width, i32 height, float scale) {
    // A frame that could never be drawn is refused; the caller keeps the image.
    if (!sprite || !image || width <= 0 || height <= 0) return;
    // One more frame would overflow the 32-bit count.
    if (sprite->frameCount == 0x7FFFFFFF) return;
    if (sprite->frameCount >= sprite->frameCapacity) {
        const i32 capacity = sprite->frameCount + 1;
        // Growing can move the array, so a pointer from sprite3dGetFrame does not outlast this
        // call.
        sprite->frames = static_cast<Sprite3DFrame*>(
            LIB3D_REALLOC(sprite->frames, sizeof(Sprite3DFrame) * static_cast<size_t>(capacity)));
        sprite->frameCapacity = capacity;
    }
    Sprite3DFrame& frame = sprite->frames[sprite->frameCount++];
    frame.image = image;
    frame.width = width;
    frame.height = height;
    frame.scale = scale;
    frame.id = g_sprite3d.nextFrameId;
    g_sprite3d.nextFrameId += kFrameIdStep;
}

// The copy starts its own animation at frame 0 with its own position. It borrows the images, so
// the original must outlive it and it must be released with sprite3dFreeCopy.
Sprite3D* sprite3dCopy(const Sprite3D* sprite, const Point3D* position) {
    if (!sprite) return nullptr;
    // A sprite driven by a step callback is copied without its frames.
    const bool withFrames = !(sprite->flags & kSpriteStepCallback) && sprite->frameCount > 0;
    const i32 count = withFrames ? sprite->frameCount : 0;
    Sprite3D* copy =
        sprite3dCreate(sprite->flags, sprite->stepCallback, sprite->stepArgument, position, count);
    // The frame ids are copied along with the image pointers, so original and copy refer to the
    // same textures.
    if (count > 0) std::memcpy(copy->frames, sprite->frames, sizeof(Sprite3DFrame) * count);
    copy->frameCount = count;
    copy->frameRate = sprite->frameRate;
    copy->drawRoutine = sprite->drawRoutine;
    copy->colour = sprite->colour;
    // The copy takes its own reference, because each sprite gives one back when it is freed.
    if (sprite->mixTable) copy->mixTable = takeMixTable(sprite->colour);
    return copy;
}

// Also frees the images, so no copy of this sprite may be drawn afterwards.
void sprite3dFree(Sprite3D* sprite) { freeSprite(sprite, true); }

void sprite3dFreeCopy(Sprite3D* sprite) { freeSprite(sprite, false); }

void sprite3dSetPosition(Sprite3D* sprite, const Point3D* point) {
    if (sprite && point) sprite->position = *point;
}

// A rate of 0 or below stops the animation, except for the single step a sprite takes when it has
// not started yet.
void sprite3dSetRate(Sprite3D* sprite, i32 framesPerSecond) {
    if (sprite) sprite->frameRate = framesPerSecond;
}

void sprite3dSetShade(Sprite3D* sprite, int colour) {
    if (!sprite) return;
    // The old table goes back under the old colour, so this has to come before the new colour is
    // stored.
    releaseMixTable(sprite);
    sprite->colour = static_cast<u8>(colour);
    sprite->mixTable = takeMixTable(sprite->colour);
}

void sprite3dSetScaled(Sprite3D* sprite, int scaled) {
    if (!sprite) return;
    if (scaled == 0)
        sprite->flags |= kSpriteFixedSize;
    else
        sprite->flags &= ~kSpriteFixedSize;
}

// Returns 1 when the animation has ended or the callback asks to stop, otherwise 0.
int sprite3dAnimate(Sprite3D* sprite) {
    if (!sprite) return 0;
    const u32 now = lib3dGetTime();
    i64 steps = 1;
    if (sprite->startTime != kNotStarted) {
        // The tick wraps: the signed difference is right for any pause
        // shorter than about 24 days. A clock that went back restarts the
        // measurement instead of freezing the animation until it catches up.
        const i32 elapsed = static_cast<i32>(now - static_cast<u32>(sprite->startTime));
        if (elapsed < 0) {
            stampStart(sprite, now);
            return 0;
        }
        // A tick rate of 0 is taken as the library's default of milliseconds.
        u32 rate = lib3dGetTickRate();
        if (rate == 0) rate = kFallbackTickRate;
        // 250 ticks at 1000 ticks a second and 10 frames a second make 2 steps. The start time
        // then moves to now, so the 50 ticks left over are not carried on.
        steps = i64(elapsed) * sprite->frameRate / i64(rate);
    }
    // Not a whole step yet (or a rate of 0 or below): the time keeps
    // accumulating from the last step.
    if (steps <= 0) return 0;
    stampStart(sprite, now);
    if (!(sprite->flags & kSpriteStepCallback)) return advanceFrames(sprite, steps);
    // Without a callback the steps pass with nothing to do.
    if (!sprite->stepCallback) return 0;
    // The sprite is read again before each step, so the callback must keep it allocated as long as
    // it returns 0. A nonzero result drops the remaining steps.
    for (i64 i = 0; i < steps; ++i)
        if (sprite->stepCallback(sprite, sprite->stepArgument) != 0) return 1;
    return 0;
}

int sprite3dUpdate(Sprite3D* sprite) {
    // Sprites that animate on draw are stepped by sprite3dDrawScaled; stepping them here as well
    // would run them too fast.
    if (!sprite || (sprite->flags & kSpriteAnimateOnDraw)) return 0;
    return sprite3dAnimate(sprite);
}

const Sprite3DFrame* sprite3dGetFrame(const Sprite3D* sprite) {
    // The current frame can lie outside the list, for instance in a sprite without frames, and the
    // accessors below then return their fallback values.
    if (!sprite || !sprite->frames || sprite->currentFrame < 0 ||
        sprite->currentFrame >= sprite->frameCount)
        return nullptr;
    return &sprite->frames[sprite->currentFrame];
}

u8* sprite3dGetImage(const Sprite3D* sprite) {
    const Sprite3DFrame* frame = sprite3dGetFrame(sprite);
    return frame ? frame->image : nullptr;
}

i32 sprite3dGetFrameWidth(const Sprite3D* sprite) {
    const Sprite3DFrame* frame = sprite3dGetFrame(sprite);
    return frame ? frame->width : -1;
}

i32 sprite3dGetFrameHeight(const Sprite3D* sprite) {
    const Sprite3DFrame* frame = sprite3dGetFrame(sprite);
    return frame ? frame->height : -1;
}

float sprite3dGetFrameValue(const Sprite3D* sprite) {
    const Sprite3DFrame* frame = sprite3dGetFrame(sprite);
    return frame ? frame->scale : 0.0f;
}

// Existing sprites are not touched, but frame ids start again at 0x40000000.
void sprite3dReset() { g_sprite3d = Sprite3DState{}; }

// ---- drawing --------------------------------------------------------------------

namespace {

// Equals the largest offset in the table below, 15 x 0x1000.
constexpr i32 kImageStepMargin = 0xF000;  // keeps the sub-texel offsets inside
constexpr u32 kImagePaletteId = 2;
// The high bit keeps the per-colour coverage palettes apart from the image palette's id.
constexpr u32 kCoverageId = 0x80000000u;

// Sub-texel offsets of the image routine (x 0x1000), row = screen row & 3,
// column = pixel index & 3.
constexpr i32 kSubTexel[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The channels of a 16-bit colour: each masked field shifted down.
struct Channels {
    u32 c[3];
};
const VideoPixelChannel* channel(int i) {
    return i == 0   ? &video_pixel_format.red
           : i == 1 ? &video_pixel_format.green
                    : &video_pixel_format.blue;
}
// The test for a zero mask ends the loop, which would otherwise never find a bit. A mask of 0x07E0
// gives 5.
int lowBit(u32 mask) {
    int bit = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++bit;
    return bit;
}
Channels split(u16 p) {
    Channels out;
    for (int i = 0; i < 3; ++i) out.c[i] = (p & channel(i)->mask) >> lowBit(channel(i)->mask);
    return out;
}
// Reverses split and holds each channel to its field: 40 in a 5-bit field becomes 31 instead of
// spilling into the neighbouring channel.
u16 join(const Channels& ch) {
    u32 out = 0;
    for (int i = 0; i < 3; ++i) {
        const u32 mask = channel(i)->mask;
        const u32 top = mask >> lowBit(mask);
        out |= (std::min(ch.c[i], top) << lowBit(mask)) & mask;
    }
    return static_cast<u16>(out);
}

// A colour's 8-bit red, green and blue through the 16-bit colour table.
void tableRgb(int index, u32* r, u32* g, u32* b) {
    const u16 p = video_pixel_table[index & 0xFF];
    auto get = [&](const VideoPixelChannel& c) {
        const u32 v = p & c.mask;
        // A negative shift moves the field up: mask 0xF800 with shift 8 and mask 0x001F with shift
        // -3 both turn a full field into 0xF8.
        return (c.shift >= 0 ? v >> c.shift : v << -c.shift) & 0xFF;
    };
    *r = get(video_pixel_format.red);
    *g = get(video_pixel_format.green);
    *b = get(video_pixel_format.blue);
}

// Alpha is the top byte and red the lowest, so opaque red is 0xFF0000FF.
u32 paletteEntry(u32 r, u32 g, u32 b, u32 a) { return (a << 24) | (b << 16) | (g << 8) | r; }

// The colour moved k sevenths toward white.
u32 towardWhite(u32 channel, int k) {
    // With k = 0 the channel is unchanged and with k = 7 it is 255; 100 at k = 3 gives (400 + 765)
    // / 7 = 166.
    return static_cast<u32>(((7 - k) * static_cast<int>(channel) + 255 * k) / 7);
}

// The drawn rectangle's tiles are cleared in the coming frames (in the
// software bitmap and in Direct3D mode alike): a sprite that moves on
// leaves nothing behind.
void markForRedraw(const Sprite3DDrawState& s) {
    // The right and bottom edges are passed as the last pixels inside the rectangle.
    bitmapMarkRedraw(s.left, s.top, s.left + s.width - 1, s.top + s.height - 1);
}

void texturedQuad(const Sprite3DDrawState& s, const View3D* view, const TextureImage& image) {
    const float x0 = static_cast<float>(view->bitmapX + s.left);
    const float y0 = static_cast<float>(view->bitmapY + s.top);
    const float x1 = x0 + static_cast<float>(s.width), y1 = y0 + static_cast<float>(s.height);
    const float depth = static_cast<float>(s.depth) * kHwDepthToUnit;
    // Turns 16.16 texels into a fraction of the image: a start of 16 texels in an image 64 wide is
    // 0.25, so a clipped sprite shows only its visible part.
    const float u0 = static_cast<float>(s.uStart) / 65536.0f / static_cast<float>(s.imageWidth);
    const float v0 = static_cast<float>(s.vStart) / 65536.0f / static_cast<float>(s.imageHeight);
    const float u1 = u0 + static_cast<float>(s.uStep) * static_cast<float>(s.width) / 65536.0f /
                              static_cast<float>(s.imageWidth);
    const float v1 = v0 + static_cast<float>(s.vStep) * static_cast<float>(s.height) / 65536.0f /
                              static_cast<float>(s.imageHeight);
    host::TlVertex v[4];
    // The corners run round the rectangle from the top left, as a fan needs.
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
        v[k].sx = xs[k];
        v[k].sy = ys[k];
        v[k].sz = depth;
        // All four corners share one depth, so the texture is stretched evenly, without
        // perspective.
        v[k].rhw = 1.0f - depth;
        v[k].color = 0xFFFFFFFF;
        v[k].specular = 0;
        v[k].tu = us[k];
        v[k].tv = vs[k];
    }
    hwpolyFanTexturedTranslucent(v, 4, &image);
    markForRedraw(s);
}

// Locks the back buffer, with its z-buffer when that can be had too.
bool lockForSprite(bool* withZ) {
    *withZ = hwpolyLockBackBuffer(1) != 0;
    // Without the z-buffer the sprite is drawn untested over what is there. After a true result
    // the caller must unlock the back buffer.
    return *withZ || hwpolyLockBackBuffer(0) != 0;
}

// Walks the clipped rectangle of a software or locked-buffer draw with the
// image routine's sampling: plot(x, y, texel) for every pixel.
template <typename Plot>
void sampleImage(const Sprite3DDrawState& s, Plot plot) {
    // The margin leaves room for the largest offset. For 64 texels on 64 pixels the step is 64576,
    // and the last pixel reaches 63 x 64576 + 61440 = 4129728, still in column 63.
    const i32 uStep = s.fullWidth ? ((s.imageWidth << 16) - kImageStepMargin) / s.fullWidth : 0;
    const i32 vStep = s.fullHeight ? ((s.imageHeight << 16) - kImageStepMargin) / s.fullHeight : 0;
    // The start is measured from the unclipped left edge, so clipping does not shift the image.
    const i32 uStart = (s.left - s.fullLeft) * uStep;
    i32 v = (s.top - s.fullTop) * vStep;
    for (int j = 0; j < s.height; ++j, v += vStep) {
        const int y = s.top + j;
        const i32* offsets = kSubTexel[y & 3];
        for (int i = 0; i < s.width; ++i) {
            const i32 d = offsets[i & 3] * 0x1000;
            const i32 column = (uStart + i * uStep + d) >> 16;
            const i32 row = (v + d) >> 16;
            plot(s.left + i, y, s.image[row * s.imageWidth + column]);
        }
    }
}

}  // namespace

// Texel 0 is transparent. There are three ways out: the software bitmap, a textured quad while a
// scene is open, or direct writes to the locked back buffer.
void sprite3dDrawImage(const Sprite3DDrawState& s, u8* pixels, int pitch) {
    View3D* view = viewCurrent();
    if (!view) return;
    const bool fog = view->fogColour != 0;
    // The remap table is rebuilt for this sprite's distance, so the whole sprite gets one degree
    // of fog.
    if (fog) viewBuildFogRemap(view, s.viewZ);
    const u8* remap = viewFogRemap();
    if (!hwpolyIsActive()) {
        if (!view->zRows) return;
        const u32 depth = static_cast<u32>(s.depth);
        sampleImage(s, [&](int x, int y, u8 texel) {
            u32& z = view->zRows[y][x];
            // A pixel already at the same depth or nearer is kept, and transparent texels leave
            // the z-buffer alone.
            if (!texel || z <= depth) return;
            z = depth;
            pixels[static_cast<ptrdiff_t>(y) * pitch + x] = fog ? remap[texel] : texel;
        });
        markForRedraw(s);
        return;
    }
    if (!hwpolySceneOpen()) return;
    if (hwpolyTransparencyAtLeast(1)) {
        Sprite3DState& st = g_sprite3d;
        st.palette = TexturePalette{kImagePaletteId, 255, 256, st.imagePalette};
        // The 256 colours are converted only when the cache does not hold this palette.
        if (!hwpolyPaletteCached(kImagePaletteId)) {
            for (int i = 0; i < 256; ++i) {
                u32 r, g, b;
                tableRgb(i, &r, &g, &b);
                st.imagePalette[i] = paletteEntry(r, g, b, 255);
            }
        }
        TextureImage image;
        image.id = s.frameId;
        image.width = s.imageWidth;
        image.height = s.imageHeight;
        image.pitch = s.imageWidth;
        image.flags = 1;
        image.palette = &st.palette;
        image.formatKind = 1;
        image.transparentIndex = 0;
        image.pixels = s.image;
        texturedQuad(s, view, image);
        return;
    }
    bool withZ = false;
    if (!lockForSprite(&withZ)) return;
    int pitch16 = 0, zPitch = 0;
    u16* back = hwpolyBackBuffer(&pitch16);
    u16* zb = hwpolyZBuffer(&zPitch);
    const int w = hwpolyBackBufferWidth(), h = hwpolyBackBufferHeight();
    // The 31-bit depth is cut to the 16 bits of this z-buffer: 0x7FFF0000 becomes 0xFFFE.
    const u16 depth16 = static_cast<u16>(s.depth >> 15);
    sampleImage(s, [&](int x, int y, u8 texel) {
        const int bx = view->bitmapX + x, by = view->bitmapY + y;
        // The rectangle was clipped to the view only, so each pixel is checked against the back
        // buffer too.
        if (!texel || bx < 0 || by < 0 || bx >= w || by >= h) return;
        if (withZ) {
            u16& z = hwpolyRow(zb, zPitch, by)[bx];
            if (z <= depth16) return;
            z = depth16;
        }
        hwpolyRow(back, pitch16, by)[bx] = video_pixel_table[fog ? remap[texel] : texel];
    });
    // The returns inside the lambda leave only one pixel, so this unlock is always reached after a
    // successful lock.
    hwpolyUnlockBackBuffer();
    markForRedraw(s);
}

// Image values are coverage, not colours: 0 draws nothing, 1 to 7 let the background show through,
// 8 is the full colour and 9 to 15 move it toward white.
void sprite3dDrawCoverage(const Sprite3DDrawState& s, u8* pixels, int pitch) {
    View3D* view = viewCurrent();
    if (!view) return;
    const bool fog = view->fogColour != 0;
    auto sample = [&](auto plot) {
        // Samples with the draw state's own starts and steps, without the offsets the image
        // routine adds.
        i32 v = s.vStart;
        for (int j = 0; j < s.height; ++j, v += s.vStep) {
            const u8* row = s.image + (v >> 16) * s.imageWidth;
            i32 u = s.uStart;
            for (int i = 0; i < s.width; ++i, u += s.uStep)
                plot(s.left + i, s.top + j, row[u >> 16]);
        }
    };
    if (!hwpolyIsActive()) {
        // A sprite without a colour has no mix table: nothing to lay over.
        if (!view->zRows || !s.mixTable) return;
        if (fog) viewBuildFogRemap(view, s.viewZ);
        const u8* remap = viewFogRemap();
        const u32 depth = static_cast<u32>(s.depth);
        sample([&](int x, int y, u8 value) {
            u32& z = view->zRows[y][x];
            if (!value || z <= depth) return;
            z = depth;
            u8& p = pixels[static_cast<ptrdiff_t>(y) * pitch + x];
            // The table has a row of 256 results per coverage value, indexed by the pixel already
            // there; values above 15 use row 15.
            const u8 out = s.mixTable[std::min<u32>(value, 15) * 256 + p];
            p = fog ? remap[out] : out;
        });
        markForRedraw(s);
        return;
    }
    u32 r, g, b;
    tableRgb(s.colour, &r, &g, &b);
    if (hwpolySceneOpen() && hwpolyTransparencyAtLeast(4)) {
        Sprite3DState& st = g_sprite3d;
        // The palette depends on the colour, so each colour has its own id.
        const u32 id = s.colour | kCoverageId;
        st.palette = TexturePalette{id, 255, 256, st.coveragePalette};
        if (!hwpolyPaletteCached(id)) {
            // Alpha rises in eighths below the full value: coverage 4 gives 4 x 255 / 8 = 127.
            for (int i = 0; i < 8; ++i)
                st.coveragePalette[i] = paletteEntry(r, g, b, static_cast<u32>(i * 255 / 8));
            st.coveragePalette[8] = paletteEntry(r, g, b, 255);
            for (int k = 1; k < 8; ++k)
                st.coveragePalette[8 + k] =
                    paletteEntry(towardWhite(r, k), towardWhite(g, k), towardWhite(b, k), 255);
            // Entry 15 is already white, so larger values look the same here as where they are
            // held to 15.
            for (int i = 16; i < 256; ++i) st.coveragePalette[i] = paletteEntry(255, 255, 255, 255);
        }
        TextureImage image;
        image.id = s.frameId | s.colour;
        image.width = s.imageWidth;
        image.height = s.imageHeight;
        image.pitch = s.imageWidth;
        image.flags = 1;
        image.palette = &st.palette;
        image.formatKind = 3;
        image.transparentIndex = 0;
        image.pixels = s.image;
        texturedQuad(s, view, image);
        return;
    }
    // The back buffer is written directly only with the scene closed and the transparency level
    // below 4.
    if (hwpolySceneOpen() || hwpolyTransparencyAtLeast(4)) return;
    // The back buffer itself: a ramp of 16 colours, fogged by the depth.
    const float f = fog ? viewFogFactor(s.viewZ) : 0.0f;
    u32 fr = 0, fg = 0, fb = 0;
    if (fog) tableRgb(view->fogColour, &fr, &fg, &fb);
    u16 ramp[16];
    // Entries below 8 are already scaled by their coverage, so the pixel loop only has to add them
    // to the weakened background.
    for (int k = 0; k < 16; ++k) {
        u32 c[3] = {r, g, b};
        const u32 fc[3] = {fr, fg, fb};
        for (int i = 0; i < 3; ++i) {
            if (k < 8)
                c[i] = c[i] * static_cast<u32>(k) / 8;
            else if (k > 8)
                c[i] = towardWhite(c[i], k - 8);
            if (fog)
                c[i] = static_cast<u32>(static_cast<float>(c[i]) * (1.0f - f) +
                                        static_cast<float>(fc[i]) * f);
        }
        // 8-bit channels into the 16-bit format, truncated to the masks.
        Channels ch;
        for (int i = 0; i < 3; ++i) {
            const VideoPixelChannel* pc = channel(i);
            const u32 bits = pc->mask >> lowBit(pc->mask);
            int width = 0;
            for (u32 m = bits; m; m >>= 1) ++width;
            // Drops the low bits that do not fit: 200 becomes 25 in a 5-bit field and 50 in a
            // 6-bit one. Fields wider than 8 bits are not shifted.
            ch.c[i] = std::min(c[i], 255u) >> (8 - std::min(width, 8));
        }
        ramp[k] = join(ch);
    }
    bool withZ = false;
    if (!lockForSprite(&withZ)) return;
    int pitch16 = 0, zPitch = 0;
    u16* back = hwpolyBackBuffer(&pitch16);
    u16* zb = hwpolyZBuffer(&zPitch);
    const int w = hwpolyBackBufferWidth(), h = hwpolyBackBufferHeight();
    const u16 depth16 = static_cast<u16>(s.depth >> 15);
    sample([&](int x, int y, u8 value) {
        const int bx = view->bitmapX + x, by = view->bitmapY + y;
        if (!value || bx < 0 || by < 0 || bx >= w || by >= h) return;
        if (withZ) {
            u16& z = hwpolyRow(zb, zPitch, by)[bx];
            if (z <= depth16) return;
            z = depth16;
        }
        u16& p = hwpolyRow(back, pitch16, by)[bx];
        // From 8 upward the ramp colour replaces the pixel, and the unsigned 8 - value below
        // cannot wrap.
        if (value >= 8) {
            p = ramp[std::min<u32>(value, 15)];
            return;
        }
        const Channels old = split(p), entry = split(ramp[value]);
        Channels out;
        // Coverage 2 keeps six eighths of the old channel, so 24 becomes 18 before the ramp's
        // share is added; join then limits the sum.
        for (int i = 0; i < 3; ++i) out.c[i] = old.c[i] * (8u - value) / 8u + entry.c[i];
        p = join(out);
    });
    hwpolyUnlockBackBuffer();
    markForRedraw(s);
}

int sprite3dDraw(Sprite3D* sprite, float depthBias) {
    return sprite3dDrawScaled(sprite, depthBias, 1.0f);
}

// Returns 1 once the draw routine has been called and 0 when the sprite is rejected earlier, which
// leaves the last drawn values unchanged.
int sprite3dDrawScaled(Sprite3D* sprite, float depthBias, float scale) {
    if (!sprite) return 0;
    // The result is ignored, so a finished animation goes on showing its last frame. The sprite is
    // used again below, so a step callback must not free it.
    if (sprite->flags & kSpriteAnimateOnDraw) sprite3dAnimate(sprite);
    View3D* view = viewCurrent();
    const Sprite3DFrame* frame = sprite3dGetFrame(sprite);
    if (!view || !view->camera || !view->pixels || !frame || !frame->image) return 0;
    const float s = frame->scale * scale;
    const float worldW = static_cast<float>(frame->width) * s;
    const float worldH = static_cast<float>(frame->height) * s;

    // Into the camera's frame (through its parent's first, when it has one).
    const Object3D* camera = view->camera;
    Point3D d = sprite->position;
    if (camera->parent) {
        Point3D rel{d.x - camera->parent->position.x, d.y - camera->parent->position.y,
                    d.z - camera->parent->position.z};
        // Multiplying by the transposed orientation undoes the parent's rotation; the camera's own
        // position is then subtracted in the parent's frame.
        vecMulMatrixTransposed(&rel, &camera->parent->orientation, &d);
    }
    Point3D rel{d.x - camera->position.x, d.y - camera->position.y, d.z - camera->position.z};
    Point3D p;
    vecMulMatrixTransposed(&rel, &camera->orientation, &p);
    // Written as a negation so that a NaN is rejected along with points at or behind the camera.
    if (!(p.z > 0.0f)) return 0;
    // Tests the full size on each side of the centre, although the scaled picture reaches only
    // half that far, so borderline sprites pass and the exact rectangle decides later.
    if (p.x - worldW >= view->slopeX * p.z || p.x + worldW <= -view->slopeX * p.z ||
        p.y - worldH >= view->slopeY * p.z || p.y + worldH < -view->slopeY * p.z)
        return 0;

    // This point lies one sprite width and height off the view axis at the sprite's distance, so
    // its projection yields both the size in pixels and the depth.
    const Point3D corner{worldW, worldH, p.z};
    i32 projected[3];
    polyProjectPoint(&corner, projected);
    const i64 bias = std::llround(static_cast<double>(depthBias) * 65536.0);
    // A positive bias brings the sprite nearer. The 64-bit difference is clamped: depth 65536 with
    // a bias of 2 would be -65536 and becomes 0.
    const i64 biased = static_cast<i64>(projected[2]) - bias;
    const i32 depth = static_cast<i32>(std::clamp<i64>(biased, 0, 0x7FFFFFFF));
    int width, height;
    if (sprite->flags & kSpriteFixedSize) {
        // One texel per pixel, whatever the distance or scale.
        width = frame->width;
        height = frame->height;
    } else {
        // A corner projected to x = 400 with the centre at 320 gives a width of 80. Screen y grows
        // downward, so the height is subtracted the other way round.
        width = (projected[0] >> 16) - view->centreX;
        height = view->centreY - (projected[1] >> 16);
    }
    // A distant sprite can shrink to nothing; stopping here also keeps the divisions below away
    // from 0.
    if (width <= 0 || height <= 0) return 0;

    i32 centre[3];
    polyProjectPoint(&p, centre);
    const int cx = centre[0] >> 16, cy = centre[1] >> 16;
    int left = cx - width / 2, top = cy - height / 2;
    if (left >= view->width || top >= view->height || left + width <= 0 || top + height <= 0)
        return 0;

    Sprite3DDrawState& st = g_sprite3d.draw;
    st.image = frame->image;
    st.imageWidth = frame->width;
    st.imageHeight = frame->height;
    // Texels per pixel in 16.16: 64 texels over 128 pixels give 0x8000. The shift is done in 64
    // bits so that large images do not overflow.
    st.uStep = static_cast<i32>((static_cast<i64>(frame->width) << 16) / width);
    st.vStep = static_cast<i32>((static_cast<i64>(frame->height) << 16) / height);
    // The unclipped rectangle is saved before bitmapClipRect changes the local values, because the
    // image routine derives its steps from it.
    st.fullLeft = left;
    st.fullTop = top;
    st.fullWidth = width;
    st.fullHeight = height;
    int w = width, h = height;
    bitmapClipRect(&left, &top, &w, &h, view->width, view->height);
    st.left = left;
    st.top = top;
    st.width = w;
    st.height = h;
    // Skips the texels cut off at the left: a sprite at -10 clipped to 0 with a step of 0x8000
    // starts at 0x50000, texel 5.
    st.uStart = (left - st.fullLeft) * st.uStep;
    st.vStart = (top - st.fullTop) * st.vStep;
    st.depth = depth;
    st.mixTable = sprite->mixTable;
    st.colour = sprite->colour;
    st.frameId = frame->id;
    st.viewZ = p.z;
    g_sprite3d.lastLeft = left;
    g_sprite3d.lastTop = top;
    g_sprite3d.lastRight = left + w - 1;
    g_sprite3d.lastBottom = top + h - 1;
    g_sprite3d.lastDepth = depth;
    g_sprite3d.lastPosition = p;
    Sprite3DDrawRoutine routine = sprite->drawRoutine ? sprite->drawRoutine : sprite3dDrawImage;
    // The routine gets everything about the sprite through the draw state, so this call must come
    // after all the fields are set.
    routine(st, view->pixels, view->pitch);
    return 1;
}

// Refers to the shared state, so the contents change with the next sprite drawn.
const Sprite3DDrawState& sprite3dGetDrawState() { return g_sprite3d.draw; }

// Right and bottom are the last pixels inside, after clipping to the view.
void sprite3dGetDrawnRect(int* left, int* top, int* right, int* bottom) {
    *left = g_sprite3d.lastLeft;
    *top = g_sprite3d.lastTop;
    *right = g_sprite3d.lastRight;
    *bottom = g_sprite3d.lastBottom;
}

i32 sprite3dGetDrawnDepth() { return g_sprite3d.lastDepth; }

// The position is in camera space, not in the world.
void sprite3dGetDrawnPosition(Point3D* out) { *out = g_sprite3d.lastPosition; }
