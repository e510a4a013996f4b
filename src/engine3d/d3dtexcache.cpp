/*
 * Turns pictures into device textures and keeps them in a fixed set of slots, keyed by picture id.
 * A lookup returns the handle of a loaded slot or claims a free one, converts the picture into a
 * system-memory surface and loads that into a second surface for the device. Colour conversion
 * goes through another cache, of palettes already turned into texels. Slots are stamped with a
 * frame number that advances at each scene start. Making room passes over textures stamped in the
 * current frame, whose handles may still be in queued instructions.
 */
#include "engine3d/d3dtexcache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine3d/d3d.h"
#include "krx/gfx/screen.h"

using host::Result;

namespace {

// Largest picture the cache converts; bigger ones are refused.
constexpr i32 kMaxImageSide = 4096;

struct CacheState {
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<PaletteCache> palettes;
    u32 frame = 0;
};

CacheState g_cache;

// An 8-bit channel of a colour-table value, with a negative shift shifting left.
u32 tableChannel(u16 pixel, u32 mask, int shift) {
    // For example, mask 0xF800 with shift 8 turns 0xF800 into 0xF8, and mask 0x1F with shift -3
    // turns 0x1F into 0xF8 as well.
    u32 v = pixel & mask;
    return shift >= 0 ? (v >> shift) : (v << -shift);
}

void tableRgb(int index, u32& r, u32& g, u32& b) {
    const u16 p = video_pixel_table[index];
    r = tableChannel(p, video_pixel_format.red.mask, video_pixel_format.red.shift) & 0xFF;
    g = tableChannel(p, video_pixel_format.green.mask, video_pixel_format.green.shift) & 0xFF;
    b = tableChannel(p, video_pixel_format.blue.mask, video_pixel_format.blue.shift) & 0xFF;
}

void tablePalette(host::PaletteEntry (&entries)[256]) {
    for (int i = 0; i < 256; ++i) {
        u32 r, g, b;
        tableRgb(i, r, g, b);
        entries[i] = {static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b), 0};
    }
}

int formatKind(const TextureImage* image) { return image->formatKind > 4 ? 4 : image->formatKind; }

// A 32-bit format is handled apart because shifting a 32-bit value by 32 is undefined; 16 bits
// give 0xFFFF.
u32 texelMask(const TextureFormat& f) {
    return f.format.bits >= 32 ? 0xFFFFFFFFu : ((1u << f.format.bits) - 1);
}

// Releases a slot's card texture and surface.
void releaseSlotObjects(TextureCacheSlot& slot) {
    // Leaves textureId and lastUsed alone, so the slot stays claimed by its picture;
    // d3d_LoadTexture relies on that between attempts.
    TextureCache& c = *g_cache.textures;
    if (slot.texture) c.d3d->release(slot.texture);
    if (slot.surface) c.display->release(slot.surface);
    slot.texture = 0;
    slot.surface = 0;
    slot.handle = 0;
}

// Unlike releaseSlotObjects, this also clears the id, so the slot counts as free and the picture
// loads again on its next lookup.
void unloadSlot(TextureCacheSlot& slot) {
    TextureCache& c = *g_cache.textures;
    if (slot.texture) c.d3d->unloadTexture(slot.texture);
    releaseSlotObjects(slot);
    slot = TextureCacheSlot{};
}

// Fills a slot with one ready texel per palette index. The entries stay empty if no format was
// found for the picture's kind or the format has its own palette; LoadSurface refuses an empty
// table when it needs one.
void paletteCacheLoad(PaletteCacheSlot& slot, const TextureImage* image) {
    const D3DState& s = d3dState();
    slot.entries.clear();
    const int kind = formatKind(image);
    const TexturePalette* pal = image->palette;
    if (pal) {
        d3d_Log("\n   Loading custom palette id=%d, size=%d\n", static_cast<int>(pal->id),
                static_cast<int>(pal->count));
        slot.id = pal->id;
        slot.tag = pal->tag;
        slot.count = pal->entries ? std::min<u32>(pal->count, 256) : 0;
    } else {
        d3d_Log("   Loading default palette id=1\n");
        // Id 0 marks an empty slot and id 1 this default palette, so custom palettes need other
        // ids.
        slot.id = 1;
        slot.tag = 255;
        slot.count = 256;
    }
    if (!s.formatFound[kind]) return;
    const TextureFormat& f = s.formats[s.chosenFormat[kind]];
    if (f.paletteSize != 0) return;  // nothing to convert for a palette format
    slot.entries.assign(slot.count, 0);
    for (u32 i = 0; i < slot.count; ++i) {
        u32 texel;
        if (pal) {
            const u32 c = pal->entries[i];
            // Red is in the lowest byte and alpha in the highest. Dividing by the scale drops the
            // bits the format lacks: with scale 8 and shift 11, red 255 becomes 31, then 0xF800.
            const u32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            texel = (b / f.blueScale) << f.blueShift | (g / f.greenScale) << f.greenShift |
                    (r / f.redScale) << f.redShift;
            // A format without alpha bits takes no alpha term (it would spill into blue).
            if (f.alphaBits) texel |= (a / f.alphaScale) << f.alphaShift;
            texel &= texelMask(f);
            if (kind >= 1 && i == image->transparentIndex) texel &= ~f.format.alphaMask;
        } else {
            u32 r, g, b;
            tableRgb(static_cast<int>(i), r, g, b);
            if (f.format.bits == 16)
                texel = (r / f.redScale) << f.redShift | (g / f.greenScale) << f.greenShift |
                        (b / f.blueScale) << f.blueShift;
            else
                texel = r << f.redShift | g << f.greenShift | b << f.blueShift;
            texel &= texelMask(f);
        }
        slot.entries[i] = texel;
    }
}

// Keeps both sides within 1 to 4096, which bounds the later size arithmetic, and wants a pitch
// that covers a full row: 100 texels of 16 bits need at least 200 bytes.
bool imageUsable(const TextureImage* image) {
    if (!image->pixels || image->width <= 0 || image->height <= 0 || image->width > kMaxImageSide ||
        image->height > kMaxImageSide)
        return false;
    const i64 rowBytes =
        static_cast<i64>(image->width) * ((image->flags & kTextureImageTexels16) ? 2 : 1);
    return image->pitch >= rowBytes;
}

int roundUpPow2(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

}  // namespace

const TextureCache* d3dTextureCache() { return g_cache.textures.get(); }
u32 d3dFrameNumber() { return g_cache.frame; }

u32 d3d_GetFreeVideoMemory() {
    host::DisplayDevice* dd = d3dState().display;
    if (!dd) return 0;
    host::DisplayCaps caps;
    if (!d3dCheck(dd->caps(caps))) return 0;
    return caps.videoMemoryFree;
}

// Both objects must outlive the cache, which releases its textures through them. The reading of
// free memory is the first mark d3d_LoadTexture compares with. An earlier cache's slots are not
// released here, so d3dTextureCacheDestroy must come first.
void d3dTextureCacheCreate(host::DisplayDevice* display, host::Graphics3D* d3d,
                           host::DeviceId device) {
    g_cache.textures = std::make_unique<TextureCache>();
    g_cache.textures->display = display;
    g_cache.textures->d3d = d3d;
    g_cache.textures->device = device;
    g_cache.textures->freeVideoMemory = d3d_GetFreeVideoMemory();
    g_cache.frame = 0;
}

void d3dTextureCacheDestroy() {
    if (!g_cache.textures) return;
    for (TextureCacheSlot& slot : g_cache.textures->slots) releaseSlotObjects(slot);
    g_cache.textures.reset();
}

void d3dPaletteCacheCreate() { g_cache.palettes = std::make_unique<PaletteCache>(); }

void d3dPaletteCacheDestroy() { g_cache.palettes.reset(); }

// One palette serves all textures in palette formats. It is made on first need; later calls find
// it and return 1 at once.
int d3d_CreatePalette() {
    D3DState& s = d3dState();
    if (s.texturePalette) return 1;
    if (!s.display) return 0;
    host::PaletteEntry entries[256];
    tablePalette(entries);
    if (!d3dCheck(s.display->createPalette(host::kPalette8Bit | host::kPaletteAllow256, entries,
                                           s.texturePalette))) {
        s.texturePalette = 0;
        d3d_ReportError("could not create palette");
        return 0;
    }
    return 1;
}

// Converted palettes are dropped and rebuilt at their next lookup. Textures already loaded keep
// their old texels until d3d_FlushTextureCache or an eviction makes them load again.
void d3d_FlushPaletteCache() {
    if (!g_cache.palettes) return;
    PaletteCache& pc = *g_cache.palettes;
    for (int i = 0; i < kPaletteCacheSlots; ++i) {
        pc.slots[i] = PaletteCacheSlot{};
        pc.lastUsed[i] = 0;
    }
    // The shared texture palette follows the colour table too, so textures
    // in a palette format show the new colours once they load again.
    D3DState& s = d3dState();
    if (s.display && s.texturePalette) {
        host::PaletteEntry entries[256];
        tablePalette(entries);
        d3dCheck(s.display->setPaletteEntries(s.texturePalette, 0, 256, entries));
    }
}

// Unloads every slot, even those used in the current frame, so handles given out earlier stop
// being valid; queued drawing that uses them has to be flushed first.
void d3d_FlushTextureCache() {
    if (!g_cache.textures) return;
    TextureCache& c = *g_cache.textures;
    for (TextureCacheSlot& slot : c.slots) unloadSlot(slot);
    c.freeVideoMemory = d3d_GetFreeVideoMemory();
}

int d3d_PaletteCacheFind(u32 paletteId) {
    if (!g_cache.palettes) return 0;
    for (const PaletteCacheSlot& slot : g_cache.palettes->slots)
        if (slot.id != 0 && slot.id == paletteId) return 1;
    return 0;
}

// Slot 0 is kept for the default palette. Custom ones are found by id, or else loaded into the
// first empty slot from 1 up. The pointer is good only until that slot is reloaded or the cache is
// flushed.
PaletteCacheSlot* d3d_PaletteCacheLookup(const TextureImage* image) {
    if (!g_cache.palettes || !image) return nullptr;
    PaletteCache& pc = *g_cache.palettes;
    if (!image->palette) {
        if (pc.slots[0].id == 0) paletteCacheLoad(pc.slots[0], image);
        pc.lastUsed[0] = g_cache.frame;
        return &pc.slots[0];
    }
    for (int i = 0; i < kPaletteCacheSlots; ++i) {
        if (pc.slots[i].id != 0 && pc.slots[i].id == image->palette->id) {
            pc.lastUsed[i] = g_cache.frame;
            return &pc.slots[i];
        }
    }
    int victim = -1;
    for (int i = 1; i < kPaletteCacheSlots && victim < 0; ++i)
        if (pc.slots[i].id == 0) victim = i;
    // With no empty slot, the least recently used goes, the lowest on a tie. Even a palette used
    // in this frame may go, since finished textures no longer need it.
    if (victim < 0) {
        victim = 1;
        for (int i = 2; i < kPaletteCacheSlots; ++i)
            if (pc.lastUsed[i] < pc.lastUsed[victim]) victim = i;
    }
    pc.slots[victim] = PaletteCacheSlot{};
    paletteCacheLoad(pc.slots[victim], image);
    pc.lastUsed[victim] = g_cache.frame;
    return &pc.slots[victim];
}

// Builds a system-memory copy of the picture in the given format and returns its surface, which
// the caller releases; 0 means failure. For a 256-colour format the shared palette must exist
// already, as d3d_GetSourceTexture arranges.
host::SurfaceId LoadSurface(const TextureImage* image, int format) {
    D3DState& s = d3dState();
    if (!image || !s.display || format < 0 || format >= s.formatCount || !imageUsable(image))
        return 0;
    const TextureFormat& f = s.formats[format];

    // Sides are raised to 8, made equal if the device wants squares, then rounded up to powers of
    // two. A 100 by 20 picture becomes 128 by 32, or 64 by 64 on a square-only device, since 32 *
    // 32 is less than its 2000 pixels.
    int w = std::max(image->width, 8), h = std::max(image->height, 8);
    if (s.squareOnly && w != h) {
        int side = 8;
        while (static_cast<i64>(side) * side < static_cast<i64>(w) * h) side *= 2;
        w = h = side;
    }
    w = roundUpPow2(w);
    h = roundUpPow2(h);

    host::SurfaceDesc desc;
    desc.caps = host::kSurfaceTexture | host::kSurfaceSystemMemory;
    desc.width = w;
    desc.height = h;
    desc.format = f.format;
    host::SurfaceId surface = 0;
    if (!d3dCheck(s.display->createSurface(desc, surface))) {
        d3d_ReportError("LoadSurface - could not create a surface");
        return 0;
    }
    auto fail = [&](const char* message) -> host::SurfaceId {
        if (message) d3d_ReportError(message);
        s.display->release(surface);
        return 0;
    };
    if (f.paletteSize == 256 && !d3dCheck(s.display->attachPalette(surface, s.texturePalette)))
        return fail("LoadSurface - could not attach palette to surface");
    host::LockedSurface lk;
    if (!d3dCheck(s.display->lock(surface, lk, true)))
        return fail("LoadSurface - could not lock surface");

    const bool texels16 = (image->flags & kTextureImageTexels16) != 0;
    const PaletteCacheSlot* converted = nullptr;
    enum { kIndices, kCopy16, kPalette16, kPalette32 } mode;
    // A 256-colour format takes plain indices, 16-bit pictures are copied unchanged into a 16-bit
    // format, and the rest goes through the converted palette. Other formats, such as one with a
    // 16-entry palette, are refused.
    if (f.paletteSize == 256) {
        mode = kIndices;
    } else if (f.paletteSize == 0 && f.format.bits == 16 && texels16) {
        mode = kCopy16;
    } else if (f.paletteSize == 0 && (f.format.bits == 16 || f.format.bits == 32)) {
        converted = d3d_PaletteCacheLookup(image);
        mode = f.format.bits == 16 ? kPalette16 : kPalette32;
        if (!converted || converted->entries.empty()) {
            s.display->unlock(surface);
            return fail(nullptr);
        }
    } else {
        s.display->unlock(surface);
        return fail(nullptr);
    }

    const bool resample = w != image->width || h != image->height;
    if (resample) d3d_Log("    Using w=%d h=%d\n", w, h);
    // Steps in 16.16 fixed point: 100 pixels stretched to 128 give 51200, so the last column, 127,
    // reads source column 6502400 >> 16 = 99.
    const u32 stepX = static_cast<u32>(static_cast<double>(image->width) / w * 65536.0);
    const u32 stepY = static_cast<u32>(static_cast<double>(image->height) / h * 65536.0);
    const u8* src = static_cast<const u8*>(image->pixels);
    u32 accY = 0;
    for (int y = 0; y < h; ++y, accY += stepY) {
        const int sy = std::min(resample ? static_cast<int>(accY >> 16) : y, image->height - 1);
        const u8* srow = src + static_cast<size_t>(sy) * image->pitch;
        u8* drow = lk.pixels + static_cast<size_t>(y) * lk.pitch;
        u32 accX = 0;
        for (int x = 0; x < w; ++x, accX += stepX) {
            const int sx = std::min(resample ? static_cast<int>(accX >> 16) : x, image->width - 1);
            switch (mode) {
                case kIndices:
                    drow[x] = srow[sx];
                    break;
                case kCopy16:
                    std::memcpy(drow + x * 2, srow + sx * 2, 2);
                    break;
                case kPalette16:
                case kPalette32: {
                    const u8 index = srow[sx];
                    // A picture may hold an index past the end of a short palette; it becomes
                    // texel 0.
                    const u32 texel =
                        index < converted->entries.size() ? converted->entries[index] : 0;
                    if (mode == kPalette16) {
                        const u16 t16 = static_cast<u16>(texel);
                        std::memcpy(drow + x * 2, &t16, 2);
                    } else {
                        std::memcpy(drow + x * 4, &texel, 4);
                    }
                    break;
                }
            }
        }
    }
    s.display->unlock(surface);
    return surface;
}

// Loads the source into a new surface held by the slot, which must already carry the current frame
// number so that FreeLRU can't pick it. Every retry follows at least one eviction, so the loop
// ends when nothing older is left. Failure releases the slot's objects and sets loadFailed.
int d3d_LoadTexture(host::TextureId source, const host::SurfaceDesc& srcDesc, int slotIndex,
                    int format) {
    D3DState& s = d3dState();
    TextureCache& c = *g_cache.textures;
    TextureCacheSlot& slot = c.slots[slotIndex];
    const TextureFormat& f = s.formats[format];
    auto fail = [&](const char* message) {
        if (message) d3d_ReportError(message);
        c.loadFailed = true;
        releaseSlotObjects(slot);
        return 0;
    };
    for (;;) {
        host::SurfaceDesc desc;
        desc.caps = host::kSurfaceTexture | host::kSurfaceAllocOnLoad |
                    (s.hardware ? host::kSurfaceVideoMemory : host::kSurfaceSystemMemory);
        desc.width = srcDesc.width;
        desc.height = srcDesc.height;
        desc.format = srcDesc.format;
        if (!d3dCheck(c.display->createSurface(desc, slot.surface))) {
            slot.surface = 0;
            d3d_ReportError("Could not create the destination texture surface");
            if (FreeLRU(4) > 0) continue;
            return fail(nullptr);
        }
        if (f.paletteSize != 0 &&
            !d3dCheck(c.display->attachPalette(slot.surface, s.texturePalette)))
            return fail("Could not set the palette for the destination texture surface");
        if (!d3dCheck(c.d3d->textureOf(slot.surface, slot.texture))) {
            slot.texture = 0;
            return fail("Could not get the texture interface");
        }
        if (!d3dCheck(c.d3d->loadTexture(slot.texture, source))) {
            d3d_ReportError("Could not load image into texture");
            if (FreeLRU(4) > 0) {
                releaseSlotObjects(slot);
                continue;
            }
            return fail(nullptr);
        }
        if (!d3dCheck(c.d3d->textureHandle(slot.texture, c.device, slot.handle))) {
            slot.handle = 0;
            return fail("Could not get handle of texture");
        }
        // A drop in free memory shows that the texture reached video memory. If the mark was
        // 4000000 and this reading is 3900000, the load counts and 3900000 becomes the mark; a
        // later reading that does not drop means a full card. Until a first drop is seen, an
        // unchanged reading is accepted.
        const u32 free = d3d_GetFreeVideoMemory();
        if (free < c.freeVideoMemory) {
            c.freeVideoMemory = free;
            c.memoryFalling = true;
            return 1;
        }
        if (!c.memoryFalling) return 1;
        // The texture did not land in video memory: make room and try again.
        d3d_Log("\n   CACHE FULL: vmf=%8d\n\n", static_cast<int>(free));
        if (FreeLRU(4) > 0) {
            releaseSlotObjects(slot);
            continue;
        }
        return fail(nullptr);
    }
}

// The source surface and its texture are only a staging copy, released whether or not the load
// worked. A failure leaves the slot claimed by the picture, with handle 0.
int d3d_GetSourceTexture(const TextureImage* image, int slotIndex) {
    D3DState& s = d3dState();
    TextureCache& c = *g_cache.textures;
    TextureCacheSlot& slot = c.slots[slotIndex];
    releaseSlotObjects(slot);
    auto fail = [&]() {
        c.loadFailed = true;
        return 0;
    };
    const int kind = formatKind(image);
    if (!s.formatFound[kind]) return fail();
    const int format = s.chosenFormat[kind];
    if (s.formats[format].paletteSize != 0 && !d3d_CreatePalette()) return fail();

    host::SurfaceId source = LoadSurface(image, format);
    if (!source) return fail();
    host::TextureId texture = 0;
    host::SurfaceDesc desc;
    int ok = 0;
    if (!d3dCheck(c.d3d->textureOf(source, texture))) {
        texture = 0;
        d3d_ReportError("Failed to obtain D3D texture interface for a source texture");
    } else if (!d3dCheck(c.display->describe(source, desc))) {
        d3d_ReportError("Could not get the surface description of the source texture");
    } else {
        ok = d3d_LoadTexture(texture, desc, slotIndex, format);
    }
    if (texture) c.d3d->release(texture);
    c.display->release(source);
    return ok ? 1 : fail();
}

// The id is the only key, so changed pixels under an old id go unnoticed until the slot is
// unloaded. Returns 0 for no picture, id 0, a failed load, or a full cache with nothing to evict.
u32 d3d_TextureCacheLookup(const TextureImage* image) {
    if (!image || image->id == 0 || !g_cache.textures) return 0;
    TextureCache& c = *g_cache.textures;
    for (;;) {
        int freeSlot = -1;
        for (int i = 0; i < kTextureCacheSlots; ++i) {
            TextureCacheSlot& slot = c.slots[i];
            if (slot.textureId == image->id) {
                slot.lastUsed = g_cache.frame;
                return slot.handle;
            }
            if (slot.textureId == 0 && freeSlot < 0) freeSlot = i;
        }
        if (freeSlot >= 0) {
            d3d_Log("   Loading Texture %3d: id=%2d, w=%3d, h=%3d  vidmem=%8d\n", freeSlot,
                    static_cast<int>(image->id), image->width, image->height,
                    static_cast<int>(c.freeVideoMemory));
            TextureCacheSlot& slot = c.slots[freeSlot];
            // Claimed before loading: the stamp keeps FreeLRU off this slot, and the id outlives a
            // failure, so further lookups in this frame return 0 without another attempt.
            slot.textureId = image->id;
            slot.lastUsed = g_cache.frame;
            d3d_GetSourceTexture(image, freeSlot);
            return slot.handle;
        }
        if (FreeUpSpace() == 0) {
            d3d_Log("   *** Texture Cache Full! ***\n");
            return 0;
        }
    }
}

// Unloads up to n slots, oldest stamp first, passing over stamp 0 and the current frame. At frame
// 10 with stamps 7, 10, 3 and 0, a call with n = 4 takes 3, then 7, and returns 2.
int FreeLRU(int n) {
    if (!g_cache.textures) return 0;
    TextureCache& c = *g_cache.textures;
    d3d_Log("   FreeLRU()      frame_number: %d\n", static_cast<int>(g_cache.frame));
    int unloaded = 0;
    for (int k = 0; k < n; ++k) {
        int victim = -1;
        for (int i = 0; i < kTextureCacheSlots; ++i) {
            const u32 used = c.slots[i].lastUsed;
            if (used != 0 && used < g_cache.frame &&
                (victim < 0 || used < c.slots[victim].lastUsed))
                victim = i;
        }
        if (victim < 0) break;
        TextureCacheSlot& slot = c.slots[victim];
        d3d_Log("      Entry %3d: used=%4d, id=%d, unloading\n", victim,
                static_cast<int>(slot.lastUsed), static_cast<int>(slot.textureId));
        unloadSlot(slot);
        ++unloaded;
    }
    c.freeVideoMemory = d3d_GetFreeVideoMemory();
    d3d_Log("   FreeLRU()      unloaded=%2d  vidmem=%8d\n", unloaded,
            static_cast<int>(c.freeVideoMemory));
    return unloaded;
}

// Unlike FreeLRU this has no limit on the number of slots it unloads. A result above 0 means
// d3d_TextureCacheLookup finds a free slot on its next pass.
int FreeUpSpace() {
    if (!g_cache.textures) return 0;
    TextureCache& c = *g_cache.textures;
    d3d_Log("   FreeUpSpace()  frame_number: %d\n", static_cast<int>(g_cache.frame));
    int unloaded = 0;
    for (TextureCacheSlot& slot : c.slots) {
        if (slot.lastUsed != 0 && slot.lastUsed < g_cache.frame) {
            unloadSlot(slot);
            ++unloaded;
        }
    }
    c.freeVideoMemory = d3d_GetFreeVideoMemory();
    d3d_Log("   FreeUpSpace()  unloaded=%2d  vidmem=%8d\n", unloaded,
            static_cast<int>(c.freeVideoMemory));
    return unloaded;
}

void d3d_TextureCacheNewFrame() {
    if (!g_cache.textures) return;
    ++g_cache.frame;
    // The frame has just advanced, so after a failed load even the previous scene's textures are
    // unloaded. That also frees the slots left with handle 0, and their pictures get a new try.
    if (g_cache.textures->loadFailed) FreeUpSpace();
    g_cache.textures->loadFailed = false;
}
