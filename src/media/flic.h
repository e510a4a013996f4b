// The FLC animation player: plays FLC animations (a 128-byte file header,
// then frames of a 16-byte header and sub-chunks; fields little-endian)
// into an 8-bit image of the player's own. Each flicNextFrame decodes the
// frames due by the animation's frame delay on the host tick (at most 4 at
// once) and may copy the image into a destination. All players share one
// chunk buffer. Two switches act on every player: frozen (nothing
// advances) and first frame only (animations switched off).
//
// Nothing in a file is trusted: a header with an image of no size or
// above 4096 x 4096 pixels (or 4 M pixels), or a first frame offset past
// the file's end, is refused at load; a frame whose sizes, packets or
// colour ranges do not fit its data or the image gives -4 and leaves the
// image (and the palette) as they were.
#pragma once

#include "host/types.h"

struct DbFile;

// The image descriptor: `pixels` holds height rows of `rowLength` bytes.
struct FlicImage {
    u8* pixels = nullptr;
    int width = 0;
    int height = 0;
    int rowLength = 0;
};

using FlicEndCallback = void (*)();

constexpr u32 kFlicLoop = 0x1;

// flicNextFrame results.
constexpr int kFlicOk = 0;
constexpr int kFlicNoPlayer = -2;
constexpr int kFlicReadError = -4;
constexpr int kFlicEnded = -5;
constexpr int kFlicNotDue = -6;
constexpr int kFlicHeld = -7;  // frozen, or first frame only past frame 0

struct FlicPlayer {
    DbFile* file = nullptr;  // null once preloaded
    FlicImage image;         // the current frame
    u8* scratch = nullptr;   // a frame is decoded here, then swapped in
    u8* preload = nullptr;   // the file from its first frame to its end
    u32 preloadSize = 0;
    u32 readOffset = 0;  // into the preload
    u16 frameCount = 0;
    u16 currentFrame = 0;
    u32 lastFrameTime = 0;  // host ticks
    u32 frameDelay = 1;     // ms, at least 1
    u32 firstFrameOffset = 0;
    u32 secondFrameOffset = 0;
    u32 fileLength = 0;
    u8 palette[256][3] = {};  // 6-bit components
    u32 flags = 0;
    FlicEndCallback endCallback = nullptr;
};

int flicInit();  // 0, or -1
void flicExit();
FlicPlayer* flicLoad(const char* name);  // loop flag set, frame 0 due at once; null on failure
int flicPreload(FlicPlayer* player);     // 0, or -1
// Preloads a file of at most `limit` bytes (0); otherwise its length.
int flicPreloadSmall(FlicPlayer* player, int limit);
int flicNextFrame(FlicPlayer* player, u8* destination, int destinationRowLength);
const FlicImage* flicGetImage(FlicPlayer* player);
int flicClose(FlicPlayer* player);  // 0, or -2 for none
void flicSetFlags(FlicPlayer* player, u32 bits);
void flicClearFlags(FlicPlayer* player, u32 bits);
void flicSetEndCallback(FlicPlayer* player, FlicEndCallback callback);
void flicSetFrozen(int on);
void flicFirstFrameOnly();
void flicAllFrames();

// Our accessors: the palette (256 x 3 components), the shared chunk
// buffer's size.
const u8* flicGetPalette(FlicPlayer* player);
u32 flicChunkBufferSize();

// Frees the chunk buffer and clears both switches (players belong to their
// callers).
void flicReset();
