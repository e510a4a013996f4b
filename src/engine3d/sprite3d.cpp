#include "engine3d/sprite3d.h"

#include <cstring>

#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"

namespace {

constexpr u32 kFirstFrameId = 0x40000000;
constexpr u32 kFrameIdStep = 256;  // the low byte of an id stays free
constexpr u32 kFallbackTickRate = 1000;
constexpr i32 kNotStarted = -1;

struct Sprite3DState {
    u32 nextFrameId = kFirstFrameId;
};

Sprite3DState g_sprite3d;

Sprite3DFrame* allocFrames(i32 count) {
    if (count <= 0) return nullptr;
    const size_t bytes = sizeof(Sprite3DFrame) * static_cast<size_t>(count);
    auto* frames = static_cast<Sprite3DFrame*>(LIB3D_MALLOC(bytes));
    std::memset(frames, 0, bytes);
    return frames;
}

// One reference to the colour's mix table, or null without the hook.
u8* takeMixTable(u8 colour) {
    const Lib3dColourModule& colourModule = lib3dColourModule();
    return colourModule.getMixTable ? colourModule.getMixTable(colour) : nullptr;
}

void releaseMixTable(Sprite3D* sprite) {
    if (!sprite->mixTable) return;
    const Lib3dColourModule& colourModule = lib3dColourModule();
    if (colourModule.freeMixTable) colourModule.freeMixTable(sprite->colour);
    sprite->mixTable = nullptr;
}

// Stores the time of a step. A tick that equals the "not started" value is
// kept one tick early rather than restart the animation.
void stampStart(Sprite3D* sprite, u32 now) {
    sprite->startTime = now == static_cast<u32>(kNotStarted) ? kNotStarted - 1 : static_cast<i32>(now);
}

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
    sprite->flags = flags;
    if (position) sprite->position = *position;
    return sprite;
}

void sprite3dAddFrame(Sprite3D* sprite, u8* image, i32 width, i32 height, float scale) {
    // A frame that could never be drawn is refused; the caller keeps the image.
    if (!sprite || !image || width <= 0 || height <= 0) return;
    if (sprite->frameCount == 0x7FFFFFFF) return;
    if (sprite->frameCount >= sprite->frameCapacity) {
        const i32 capacity = sprite->frameCount + 1;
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

Sprite3D* sprite3dCopy(const Sprite3D* sprite, const Point3D* position) {
    if (!sprite) return nullptr;
    const bool withFrames = !(sprite->flags & kSpriteStepCallback) && sprite->frameCount > 0;
    const i32 count = withFrames ? sprite->frameCount : 0;
    Sprite3D* copy =
        sprite3dCreate(sprite->flags, sprite->stepCallback, sprite->stepArgument, position, count);
    if (count > 0) std::memcpy(copy->frames, sprite->frames, sizeof(Sprite3DFrame) * count);
    copy->frameCount = count;
    copy->frameRate = sprite->frameRate;
    copy->colour = sprite->colour;
    if (sprite->mixTable) copy->mixTable = takeMixTable(sprite->colour);
    return copy;
}

void sprite3dFree(Sprite3D* sprite) { freeSprite(sprite, true); }

void sprite3dFreeCopy(Sprite3D* sprite) { freeSprite(sprite, false); }

void sprite3dSetPosition(Sprite3D* sprite, const Point3D* point) {
    if (sprite && point) sprite->position = *point;
}

void sprite3dSetRate(Sprite3D* sprite, i32 framesPerSecond) {
    if (sprite) sprite->frameRate = framesPerSecond;
}

void sprite3dSetShade(Sprite3D* sprite, int colour) {
    if (!sprite) return;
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
        steps = i64(elapsed) * sprite->frameRate / i64(rate);
    }
    // Not a whole step yet (or a rate of 0 or below): the time keeps
    // accumulating from the last step.
    if (steps <= 0) return 0;
    stampStart(sprite, now);
    if (!(sprite->flags & kSpriteStepCallback)) return advanceFrames(sprite, steps);
    // Without a callback the steps pass with nothing to do.
    if (!sprite->stepCallback) return 0;
    for (i64 i = 0; i < steps; ++i)
        if (sprite->stepCallback(sprite, sprite->stepArgument) != 0) return 1;
    return 0;
}

int sprite3dUpdate(Sprite3D* sprite) {
    if (!sprite || (sprite->flags & kSpriteAnimateOnDraw)) return 0;
    return sprite3dAnimate(sprite);
}

const Sprite3DFrame* sprite3dGetFrame(const Sprite3D* sprite) {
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

void sprite3dReset() { g_sprite3d = Sprite3DState{}; }

int sprite3dDraw(Sprite3D* sprite, int depthBias) { return sprite3dDrawScaled(sprite, depthBias, 1.0f); }
int sprite3dDrawScaled(Sprite3D* /*sprite*/, int /*depthBias*/, float /*scale*/) { return 0; }
