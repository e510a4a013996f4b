// 3D sprites: flat pictures placed at a point of the world and always drawn
// facing the viewer (torpedo glows, flares, suns, fireballs, icons over
// ships). A sprite carries a list of animation frames, 8-bit pictures with a
// world scale, and plays them at a frame rate or through a step callback.
//
// Drawing places the sprite's current frame at the depth of its position in
// the current view: into the 8-bit bitmap with a z-buffer test, or in a
// hardware frame as a textured quad through the texture cache (or straight
// into the locked back buffer on devices without the needed blending).
// Ordinary pictures have index 0 transparent; coverage pictures (flag
// 0x8000 at creation) hold levels 0-15 of the sprite's colour over what
// lies behind.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

// Sprite flags.
constexpr u32 kSpriteLoop = 0x1;              // the animation wraps to the first frame
constexpr u32 kSpriteStepCallback = 0x80;     // steps are made by the step callback
constexpr u32 kSpriteFixedSize = 0x2000;      // drawn at the picture's own pixel size
constexpr u32 kSpriteAnimateOnDraw = 0x4000;  // animated by drawing; updates do nothing
constexpr u32 kSpriteCoverage = 0x8000;       // pixel values 0-15 are coverage levels

constexpr i32 kSpriteDefaultRate = 15;  // frames per second at creation

struct Sprite3D;
struct Sprite3DDrawState;

// Draws the described picture into the view's pixels (rows pitch bytes
// apart) or the hardware frame.
using Sprite3DDrawRoutine = void (*)(const Sprite3DDrawState& state, u8* pixels, int pitch);

// Called for each animation step of a sprite with kSpriteStepCallback; a
// non-zero result ends the animation. The argument is an index or handle of
// the owner's (never a pointer).
using Sprite3DStepCallback = i32 (*)(Sprite3D* sprite, u32 argument);

struct Sprite3DFrame {
    u8* image;  // width x height 8-bit pixels, owned by the sprite
    i32 width;
    i32 height;
    float scale;  // world units per pixel
    u32 id;       // unique for the run; the low byte is free
};

struct Sprite3D {
    Sprite3DFrame* frames;  // null until the first frame is added
    i32 frameRate;          // frames per second
    i32 startTime;          // library time of the last step; -1 = not started
    i32 frameCount;
    i32 currentFrame;
    i32 frameCapacity;
    Sprite3DStepCallback stepCallback;
    u32 stepArgument;
    Sprite3DDrawRoutine drawRoutine;  // coverage when created with 0x8000, else image
    u32 flags;
    Point3D position;
    u8* mixTable;  // the colour's 16-level mix table (one reference), or null
    u8 colour;     // palette index used by coverage sprites
};

// A sprite with room for `capacity` frames (no frame array for 0), at
// `position` (the origin when null), frame rate 15, not started.
Sprite3D* sprite3dCreate(u32 flags, Sprite3DStepCallback stepCallback, u32 stepArgument,
                         const Point3D* position, i32 capacity);
// Appends a frame with the next id; the image belongs to the sprite from now
// on. A full array grows to exactly the new count. A null image or a width
// or height below 1 is refused: nothing is added and the caller keeps the
// image.
void sprite3dAddFrame(Sprite3D* sprite, u8* image, i32 width, i32 height, float scale);
// A new sprite at another position sharing the frames (same images, same
// ids); sprites stepped by a callback or without frames are copied without
// frames. The copy starts its animation afresh, at the origin when
// `position` is null, and takes its own reference to the colour's mix
// table. Null for a null sprite.
Sprite3D* sprite3dCopy(const Sprite3D* sprite, const Point3D* position);
// Frees every frame's image, the frame array, the mix-table reference and
// the record. sprite3dFreeCopy leaves the images (a copy shares them).
void sprite3dFree(Sprite3D* sprite);
void sprite3dFreeCopy(Sprite3D* sprite);

void sprite3dSetPosition(Sprite3D* sprite, const Point3D* point);
void sprite3dSetRate(Sprite3D* sprite, i32 framesPerSecond);
// Releases the old colour's mix table (when one is held) and takes the new
// colour's through the colour module's hooks (none without them). The
// colour is a palette index: only its low byte counts.
void sprite3dSetShade(Sprite3D* sprite, int colour);
// 0 draws at the picture's pixel size (kSpriteFixedSize); anything else at
// the perspective size.
void sprite3dSetScaled(Sprite3D* sprite, int scaled);

// Advances the animation by the whole steps of library time passed since
// the last step (exactly one step when it never ran); 1 when it ended: a
// step callback returned non-zero, or a non-looping animation stepped past
// its last frame (it stays on the last frame; a sprite without frames ends
// on its first step unless it loops).
int sprite3dAnimate(Sprite3D* sprite);
// sprite3dAnimate unless the sprite animates on drawing; 1 when it ended.
int sprite3dUpdate(Sprite3D* sprite);

// The current frame (null without frames) and its fields. Every function
// here takes a null sprite as one without frames and does nothing with it.
const Sprite3DFrame* sprite3dGetFrame(const Sprite3D* sprite);
u8* sprite3dGetImage(const Sprite3D* sprite);
i32 sprite3dGetFrameWidth(const Sprite3D* sprite);    // -1 without frames
i32 sprite3dGetFrameHeight(const Sprite3D* sprite);   // -1 without frames
float sprite3dGetFrameValue(const Sprite3D* sprite);  // the frame's scale; 0 without frames

// What the last draw placed: the picture, the 16.16 texel start and step
// per screen pixel, the clipped and the full rectangle in bitmap pixels,
// the z-buffer depth, the mix table, colour and frame id.
struct Sprite3DDrawState {
    const u8* image;
    i32 imageWidth, imageHeight;
    i32 uStart, vStart;
    i32 uStep, vStep;
    i32 left, top;
    i32 fullLeft, fullTop;
    i32 width, height;
    i32 fullWidth, fullHeight;
    i32 depth;
    const u8* mixTable;
    u8 colour;
    u32 frameId;
    float viewZ;  // the camera-space depth (for the fog)
};

// Draws the current frame into the current view, its depth pulled nearer
// by depthBias x 65536 (not below 0; a bias of 1/65536 is one depth unit),
// at scale times its size: 1 when drawn; 0 behind the camera, outside the
// view, without a frame, or when the view has no camera or bitmap.
int sprite3dDraw(Sprite3D* sprite, float depthBias);
int sprite3dDrawScaled(Sprite3D* sprite, float depthBias, float scale);
// Results of the last draw: its state, its rectangle (right and bottom
// inclusive), depth and camera-space position.
const Sprite3DDrawState& sprite3dGetDrawState();
void sprite3dGetDrawnRect(int* left, int* top, int* right, int* bottom);
i32 sprite3dGetDrawnDepth();
void sprite3dGetDrawnPosition(Point3D* out);

// The two draw routines (a sprite's drawRoutine is one of them).
void sprite3dDrawImage(const Sprite3DDrawState& state, u8* pixels, int pitch);
void sprite3dDrawCoverage(const Sprite3DDrawState& state, u8* pixels, int pitch);

// Forgets the frame-id counter and the last draw (tests).
void sprite3dReset();
