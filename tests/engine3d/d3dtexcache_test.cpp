// The texture cache: sizes, hits, LRU eviction and retry under a video
// memory budget, the full cache, failed loads, flushes, and the palette
// cache with its conversions.
#include <cstring>

#include "d3d_fixture.h"

namespace {

using d3dtest::D3DTest;
using host::Result;
using host::SoftOp;

// Owns the pixels that the image points to. Moving a Picture keeps that pointer valid because the
// vector's buffer moves with it; a copy's image would still point into the original's pixels.
struct Picture {
    std::vector<u8> pixels;
    TextureImage image;
};

// Fills the picture with a pattern that depends on the id: byte i is i * 7 + id, modulo 256. For
// id 1 the first two pixels are 1 and 8, which later tests rely on. The palette is only pointed
// to, so it must outlive the picture.
Picture picture(u32 id, int w, int h, u8 kind = 0, const TexturePalette* pal = nullptr) {
    Picture p;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<u8>(i * 7 + id);
    p.image.id = id;
    p.image.width = w;
    p.image.height = h;
    p.image.pitch = w;
    p.image.formatKind = kind;
    p.image.palette = pal;
    p.image.pixels = p.pixels.data();
    return p;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TexCacheTest : public D3DTest {
protected:
    // A 32x32 off-screen target keeps the surfaces small, so the budget
    // below is mostly texture memory.
    void begin(u32 videoMemory = 16u << 20) {
        // The budget has to be set before the start, which creates the target surfaces out of it.
        config().videoMemory = videoMemory;
        ASSERT_TRUE(start(32, 32));
    }
    // Finds the slot holding a texture id, or null when the texture was evicted or never loaded. A
    // failed load can still have a slot, with handle 0, so a found slot does not prove that the
    // texture is usable.
    const TextureCacheSlot* slotOf(u32 id) {
        for (const TextureCacheSlot& s : d3dTextureCache()->slots)
            if (s.textureId == id) return &s;
        return nullptr;
    }
    host::SurfaceDesc surfaceOf(u32 id) {
        host::SurfaceDesc d;
        const TextureCacheSlot* s = slotOf(id);
        if (s) display().describe(s->surface, d);
        return d;
    }
    // Reads a surface back as 16-bit texels. The id must be in the cache, since the slot is used
    // without a null check.
    std::vector<u16> texels16(u32 id) {
        std::vector<u8> bytes = display().pixels(slotOf(id)->surface);
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    static constexpr u32 kTargetBytes = 32 * 32 * 2 * 2;  // render surface and z-buffer
    // Palette textures take one byte per texel, so this is 4096 bytes, the same as the two target
    // surfaces together.
    static constexpr u32 k64 = 64 * 64;                   // one 64x64 palette texture
};

TEST_F(TexCacheTest, SizesAreAtLeast8AndPowersOfTwo) {
    begin();
    Picture small = picture(1, 5, 3);
    ASSERT_NE(d3d_TextureCacheLookup(&small.image), 0u);
    EXPECT_EQ(surfaceOf(1).width, 8);
    EXPECT_EQ(surfaceOf(1).height, 8);
    EXPECT_NE(errlog().find("   Loading Texture   0: id= 1, w=  5, h=  3  vidmem="),
              std::string::npos);
    EXPECT_NE(errlog().find("    Using w=8 h=8\n"), std::string::npos);
    // Nearest-neighbour resampling: texel (x, y) takes image (x*5/8, y*3/8).
    std::vector<u8> texels = display().pixels(slotOf(1)->surface);
    // For texel (7, 7) the source is x = 7*5/8 = 4 and y = 7*3/8 = 2; for texel (2, 3) it is (1,
    // 1). Both divisions round down.
    EXPECT_EQ(texels[7 * 8 + 7], small.pixels[2 * 5 + 4]);
    EXPECT_EQ(texels[3 * 8 + 2], small.pixels[1 * 5 + 1]);
}

TEST_F(TexCacheTest, SquareOnlyDevicesGetSquareTextures) {
    config().devices[0].hardware.triangleCaps.texture |= host::kTextureSquareOnly;
    begin();
    Picture tall = picture(1, 16, 64);
    ASSERT_NE(d3d_TextureCacheLookup(&tall.image), 0u);
    // 16x64 and 32x32 hold the same 1024 texels: the square keeps the area instead of growing to
    // the longer side.
    EXPECT_EQ(surfaceOf(1).width, 32);
    EXPECT_EQ(surfaceOf(1).height, 32);
}

TEST_F(TexCacheTest, AHitReturnsTheSameHandleWithoutLoading) {
    begin();
    Picture a = picture(9, 16, 16);
    d3d_TextureCacheNewFrame();
    u32 h = d3d_TextureCacheLookup(&a.image);
    d3d_TextureCacheNewFrame();
    EXPECT_EQ(d3d_TextureCacheLookup(&a.image), h);
    EXPECT_EQ(count(errlog(), "Loading Texture"), 1);
    // A hit must also stamp the slot with the current frame, or a texture in steady use would look
    // old and be evicted.
    EXPECT_EQ(slotOf(9)->lastUsed, d3dFrameNumber());
    Picture none = picture(0, 8, 8);  // id 0 is never a texture
    EXPECT_EQ(d3d_TextureCacheLookup(&none.image), 0u);
    EXPECT_EQ(d3d_TextureCacheLookup(nullptr), 0u);
}

TEST_F(TexCacheTest, A129thTextureInOneFrameFindsTheCacheFull) {
    begin();
    d3d_TextureCacheNewFrame();
    std::vector<Picture> pics;
    for (u32 id = 1; id <= 129; ++id) pics.push_back(picture(id, 8, 8));
    // Fills all 128 slots within one frame. None of them may be replaced while that frame lasts,
    // so the next lookup gets 0 even though video memory is plentiful.
    for (u32 i = 0; i < 128; ++i) ASSERT_NE(d3d_TextureCacheLookup(&pics[i].image), 0u);
    EXPECT_EQ(d3d_TextureCacheLookup(&pics[128].image), 0u);
    EXPECT_NE(errlog().find("   *** Texture Cache Full! ***\n"), std::string::npos);
    // In the next frame the old ones make room.
    d3d_TextureCacheNewFrame();
    EXPECT_NE(d3d_TextureCacheLookup(&pics[128].image), 0u);
    EXPECT_EQ(slotOf(1), nullptr);
}

TEST_F(TexCacheTest, OutOfVideoMemoryEvictsTheLeastRecentlyUsed) {
    // Leaves room for exactly six 64x64 textures beside the targets, so the seventh has to push
    // something out.
    begin(kTargetBytes + 6 * k64);
    std::vector<Picture> pics;
    for (u32 id = 1; id <= 7; ++id) pics.push_back(picture(id, 64, 64));
    for (u32 i = 0; i < 6; ++i) {
        d3d_TextureCacheNewFrame();  // texture i+1 used in frame i+1
        ASSERT_NE(d3d_TextureCacheLookup(&pics[i].image), 0u);
    }
    d3d_TextureCacheNewFrame();              // frame 7
    d3d_TextureCacheLookup(&pics[1].image);  // texture 2 is in use again
    EXPECT_NE(d3d_TextureCacheLookup(&pics[6].image), 0u);
    // Four went, oldest first, never the one used in this frame.
    for (u32 id : {1u, 3u, 4u, 5u}) EXPECT_EQ(slotOf(id), nullptr) << id;
    for (u32 id : {2u, 6u, 7u}) EXPECT_NE(slotOf(id), nullptr) << id;
    const std::string log = errlog();
    EXPECT_NE(log.find("Could not load image into texture\n"), std::string::npos);
    // The entry number is the slot's index and "used" is the frame of last use, so texture 3 in
    // slot 2 was last used in frame 3.
    size_t first = log.find("      Entry   0: used=   1, id=1, unloading\n");
    size_t second = log.find("      Entry   2: used=   3, id=3, unloading\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(log.find("   FreeLRU()      unloaded= 4  vidmem="), std::string::npos);
}

TEST_F(TexCacheTest, TexturesOfTheCurrentFrameAreNeverEvicted) {
    begin(kTargetBytes + 2 * k64);
    Picture a = picture(1, 64, 64), b = picture(2, 64, 64), c = picture(3, 64, 64);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&a.image), 0u);
    ASSERT_NE(d3d_TextureCacheLookup(&b.image), 0u);
    EXPECT_EQ(d3d_TextureCacheLookup(&c.image), 0u);  // nothing may go
    // Both earlier textures must keep their handles, because triangles already queued in this
    // frame may refer to them.
    EXPECT_NE(slotOf(1)->handle, 0u);
    EXPECT_NE(slotOf(2)->handle, 0u);
    // The failed one stays a hit with handle 0 for the rest of the frame...
    EXPECT_EQ(d3d_TextureCacheLookup(&c.image), 0u);
    // Only one loading line for texture 3 shows that the second lookup did not try the load again.
    EXPECT_EQ(count(errlog(), "id= 3"), 1);
    // ...and the next frame starts by clearing out the old textures, so it loads.
    d3d_TextureCacheNewFrame();
    // The count of 3 includes the slot of the failed texture, which has to go so that its next
    // lookup is a fresh load and not a hit with handle 0.
    EXPECT_NE(errlog().find("   FreeUpSpace()  unloaded= 3"), std::string::npos);
    EXPECT_NE(d3d_TextureCacheLookup(&c.image), 0u);
}

TEST_F(TexCacheTest, AFailedCardLoadRetriesAfterEvicting) {
    begin();
    Picture a = picture(1, 16, 16), b = picture(2, 16, 16);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&a.image), 0u);
    d3d_TextureCacheNewFrame();
    // Memory is ample here, so the failure comes only from the injected error. It strikes once;
    // the retry after evicting texture 1 succeeds and leaves loadFailed clear.
    system().failAt(SoftOp::LoadTexture, Result::OutOfVideoMemory);
    EXPECT_NE(d3d_TextureCacheLookup(&b.image), 0u);
    EXPECT_NE(errlog().find("Could not load image into texture\n"), std::string::npos);
    EXPECT_EQ(slotOf(1), nullptr);  // made room
    EXPECT_FALSE(d3dTextureCache()->loadFailed);
}

TEST_F(TexCacheTest, ATextureThatDoesNotLandInVideoMemoryForcesEviction) {
    begin();
    Picture a = picture(1, 16, 16), b = picture(2, 16, 16);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&a.image), 0u);
    // The first load lowered the free video memory, and the cache remembers this. Only then can a
    // later load that leaves the figure unchanged be taken as one that landed elsewhere.
    EXPECT_TRUE(d3dTextureCache()->memoryFalling);
    config().texturesUseVideoMemory = false;  // from now on textures do not lower the free memory
    d3d_TextureCacheNewFrame();
    EXPECT_EQ(d3d_TextureCacheLookup(&b.image), 0u);
    EXPECT_NE(errlog().find("\n   CACHE FULL: vmf="), std::string::npos);
    EXPECT_EQ(slotOf(1), nullptr);
    EXPECT_TRUE(d3dTextureCache()->loadFailed);
    // Evicting texture 1 did not help, so the load is given up. The slot stays, but without a
    // handle or a surface.
    EXPECT_EQ(slotOf(2)->handle, 0u);
    EXPECT_EQ(slotOf(2)->surface, 0u);
}

TEST_F(TexCacheTest, FlushEmptiesTheCacheAndLookupsReload) {
    begin();
    // Taken after the start, so the target surfaces are part of the base and the difference counts
    // cached textures only.
    const int base = display().liveSurfaces();
    Picture a = picture(1, 16, 16);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&a.image), 0u);
    EXPECT_EQ(display().liveSurfaces(), base + 1);
    d3d_FlushTextureCache();
    EXPECT_EQ(slotOf(1), nullptr);
    EXPECT_EQ(display().liveSurfaces(), base);
    EXPECT_NE(d3d_TextureCacheLookup(&a.image), 0u);
    EXPECT_EQ(count(errlog(), "Loading Texture"), 2);
}

TEST_F(TexCacheTest, CustomPalettesAreConvertedOncePerId) {
    begin();
    const u32 colours[4] = {0xFF0000FF, 0x80FF8000, 0xFFFFFFFF, 0x00000000};  // 0xAABBGGRR
    TexturePalette pal{42, 7, 4, colours};
    Picture opaque = picture(1, 8, 8, 1, &pal);
    // Makes the opaque white entry transparent for this image, so its expected value is 0x7FFF
    // instead of 0xFFFF.
    opaque.image.transparentIndex = 2;
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&opaque.image), 0u);
    const PaletteCacheSlot* slot = d3d_PaletteCacheLookup(&opaque.image);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->id, 42u);
    EXPECT_EQ(slot->tag, 7u);
    ASSERT_EQ(slot->entries.size(), 4u);
    EXPECT_EQ(slot->entries[0], 0x8000u | 0x7C00u);             // red, alpha 1 in 1-5-5-5
    // Colour 0x80FF8000 has blue 255, green 128 and red 0. Five bits per channel give green 16 and
    // blue 31, so the entry is 0x021F.
    EXPECT_EQ(slot->entries[1], (128u / 8) << 5 | (255u / 8));  // alpha 128 rounds to 0
    EXPECT_EQ(slot->entries[2], 0x7FFFu);                       // transparent index: alpha 0
    EXPECT_TRUE(d3d_PaletteCacheFind(42));
    EXPECT_FALSE(d3d_PaletteCacheFind(43));
    EXPECT_NE(errlog().find("\n   Loading custom palette id=42, size=4\n"), std::string::npos);
    // Index 1 is the image's first pixel; indices past a short palette give 0.
    EXPECT_EQ(texels16(1)[0], slot->entries[1]);
    // The second pixel is 8, beyond the palette's 4 entries.
    EXPECT_EQ(texels16(1)[1], 0u);

    // The same palette id with another kind shares the first conversion.
    Picture translucent = picture(2, 8, 8, 3, &pal);
    ASSERT_NE(d3d_TextureCacheLookup(&translucent.image), 0u);
    EXPECT_EQ(count(errlog(), "Loading custom palette"), 1);
    EXPECT_EQ(d3d_PaletteCacheLookup(&translucent.image)->entries[0], 0x8000u | 0x7C00u);
}

TEST_F(TexCacheTest, PaletteCacheReplacesTheLeastRecentlyUsedSlot) {
    begin();
    std::vector<u32> colours(256, 0xFF00FF00);
    std::vector<TexturePalette> pals;
    // The palettes are all built before the pictures, since each picture keeps a pointer into this
    // vector and a later push_back could move its elements.
    for (u32 i = 0; i < 8; ++i) pals.push_back({100 + i, 255, 256, colours.data()});
    std::vector<Picture> pics;
    for (u32 i = 0; i < 8; ++i) pics.push_back(picture(i + 1, 8, 8, 2, &pals[i]));
    // Seven palettes, 100 to 106, fill the cache, one per frame so that their ages differ. Using
    // 100 again in the eighth frame leaves 101 as the oldest when the eighth palette needs a slot.
    for (u32 i = 0; i < 7; ++i) {
        d3d_TextureCacheNewFrame();
        ASSERT_NE(d3d_PaletteCacheLookup(&pics[i].image), nullptr);
    }
    d3d_TextureCacheNewFrame();
    d3d_PaletteCacheLookup(&pics[0].image);  // palette 100 used again
    d3d_PaletteCacheLookup(&pics[7].image);  // replaces 101, the oldest
    EXPECT_TRUE(d3d_PaletteCacheFind(100));
    EXPECT_FALSE(d3d_PaletteCacheFind(101));
    EXPECT_TRUE(d3d_PaletteCacheFind(107));
    d3d_FlushPaletteCache();
    EXPECT_FALSE(d3d_PaletteCacheFind(100));
}

TEST_F(TexCacheTest, DirectColourTexturesUseTheColourTableOrTheirOwnTexels) {
    // With no palette format on offer, textures must be stored as 16-bit texels, so 8-bit pixels
    // are converted through video_pixel_table while loading.
    config().textureFormats = {host::kFormatRgb565, host::kFormatArgb1555, host::kFormatArgb4444};
    begin();
    Picture p = picture(1, 8, 8);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&p.image), 0u);
    std::vector<u16> t = texels16(1);
    for (size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], video_pixel_table[p.pixels[i]]) << i;
    EXPECT_NE(errlog().find("   Loading default palette id=1\n"), std::string::npos);

    std::vector<u16> own(64);
    // The largest value is 63 * 1000 = 63000, which still fits 16 bits, so all 64 texels differ
    // and any mix-up of positions shows.
    for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<u16>(i * 1000);
    TextureImage img;
    img.id = 2;
    img.width = img.height = 8;
    // The pitch counts bytes, so a row of eight 16-bit texels is 16.
    img.pitch = 16;
    img.flags = kTextureImageTexels16;
    img.pixels = own.data();
    ASSERT_NE(d3d_TextureCacheLookup(&img), 0u);
    EXPECT_EQ(texels16(2), own);
}

TEST_F(TexCacheTest, PaletteChangesRefreshTheSharedTexturePalette) {
    begin();
    Picture p = picture(1, 8, 8);
    d3d_TextureCacheNewFrame();
    ASSERT_NE(d3d_TextureCacheLookup(&p.image), 0u);
    const host::PaletteId shared = d3dState().texturePalette;
    ASSERT_NE(shared, 0u);
    host::PaletteEntry e;
    display().paletteEntries(shared, 1, 1, &e);
    EXPECT_EQ(e, (host::PaletteEntry{0xF8, 0, 0, 0}));
    // Both reads use the same palette id, so the flush must rewrite the shared palette in place.
    // In the new value green is 63 in 6 bits, which widens to 63 * 4 = 0xFC.
    video_pixel_table[1] = 0x07E0;  // the game's palette hook flushes both caches
    d3d_FlushPaletteCache();
    d3d_FlushTextureCache();
    display().paletteEntries(shared, 1, 1, &e);
    EXPECT_EQ(e, (host::PaletteEntry{0, 0xFC, 0, 0}));
}

TEST_F(TexCacheTest, UnusablePicturesAreRefused) {
    begin();
    Picture p = picture(1, 16, 16);
    p.image.pitch = 8;  // shorter than a row
    d3d_TextureCacheNewFrame();
    EXPECT_EQ(d3d_TextureCacheLookup(&p.image), 0u);
    Picture huge = picture(2, 8, 8);
    // The pixel buffer still holds only 64 bytes, so the lookup must refuse this width before it
    // reads a row.
    huge.image.width = 1 << 20;
    EXPECT_EQ(d3d_TextureCacheLookup(&huge.image), 0u);
    EXPECT_TRUE(d3dTextureCache()->loadFailed);
}

}  // namespace
