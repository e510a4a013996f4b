// The texture cache of the Direct3D path: turns a TextureImage (an 8-bit
// or 16-bit picture in main memory with its palette and format kind) into a
// device texture handle. Up to 128 textures are kept loaded; a missing one
// is converted into the texture format chosen for its format kind and
// loaded on demand; when the card runs out of memory the least recently
// used textures go. Textures used in the current frame are never evicted.
// A companion cache keeps up to 8 palettes converted into the chosen
// formats' pixel layouts.
#pragma once

#include <vector>

#include "host/device3d.h"
#include "host/display.h"
#include "host/types.h"

// A palette a TextureImage brings: `count` colours 0xAABBGGRR (red in the
// low byte, alpha in the high byte).
struct TexturePalette {
    u32 id = 0;
    u32 tag = 0;
    u32 count = 0;
    const u32* entries = nullptr;
};

// Flags of TextureImage.
constexpr u32 kTextureImageTexels16 = 0x2;  // pixels are 16-bit texels of the chosen format

// One texture as the callers describe it.
struct TextureImage {
    u32 id = 0;  // cache key; 0 is never used
    i32 width = 0;
    i32 height = 0;
    i32 pitch = 0;  // bytes from one source row to the next
    u32 flags = 0;
    const TexturePalette* palette = nullptr;  // null: the default palette
    u8 formatKind = 0;                        // 0 opaque, 1 one-bit transparency, 2-4 translucency
    u8 transparentIndex = 0;                  // kinds 1-4: the index whose texels get alpha 0
    const void* pixels = nullptr;
};

constexpr int kTextureCacheSlots = 128;
constexpr int kPaletteCacheSlots = 8;

struct TextureCacheSlot {
    u32 textureId = 0;  // 0 = free
    host::TextureId texture = 0;
    host::SurfaceId surface = 0;
    host::TextureHandle handle = 0;
    u32 lastUsed = 0;
};

struct TextureCache {
    host::DisplayDevice* display = nullptr;
    host::Graphics3D* d3d = nullptr;
    host::DeviceId device = 0;
    u32 freeVideoMemory = 0;
    bool memoryFalling = false;
    bool loadFailed = false;
    TextureCacheSlot slots[kTextureCacheSlots];
};

struct PaletteCacheSlot {
    u32 id = 0;
    u32 tag = 0;
    u32 count = 0;
    std::vector<u32> entries;  // converted texels; empty = free slot
};

struct PaletteCache {
    PaletteCacheSlot slots[kPaletteCacheSlots];
    u32 lastUsed[kPaletteCacheSlots] = {};
};

u32 d3d_TextureCacheLookup(const TextureImage* image);
void d3d_TextureCacheNewFrame();
int FreeLRU(int n);
int FreeUpSpace();
void d3d_FlushTextureCache();
void d3d_FlushPaletteCache();
int d3d_PaletteCacheFind(u32 paletteId);
PaletteCacheSlot* d3d_PaletteCacheLookup(const TextureImage* image);
host::SurfaceId LoadSurface(const TextureImage* image, int format);
int d3d_GetSourceTexture(const TextureImage* image, int slot);
int d3d_LoadTexture(host::TextureId source, const host::SurfaceDesc& desc, int slot, int format);
int d3d_CreatePalette();
u32 d3d_GetFreeVideoMemory();

// Made at the end of d3d_CreateSurface, destroyed by d3d_Release.
void d3dTextureCacheCreate(host::DisplayDevice* display, host::Graphics3D* d3d,
                           host::DeviceId device);
void d3dTextureCacheDestroy();
void d3dPaletteCacheCreate();
void d3dPaletteCacheDestroy();

// For tests: the texture cache (null when it does not exist) and the frame
// number.
const TextureCache* d3dTextureCache();
u32 d3dFrameNumber();
