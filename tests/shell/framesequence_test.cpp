// Numbered picture sequences loaded into 3D sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "pcx/pcx_writer.h"
#include "picture_fixture.h"
#include "shell/framesequence.h"
#include "shell/paths.h"
#include "shell/pcx.h"

namespace {

void* allocHook(size_t size, const char* file, int line) { return trackedMalloc(size, file, line); }
void* reallocHook(void* block, size_t size, const char* file, int line) {
    return trackedRealloc(block, size, file, line);
}
void freeHook(void* block, const char* file, int line) {
    if (block) trackedFree(block, file, line);
}

class FrameSequence : public picturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
        // As in the game: the sprite frees the pictures the loader made.
        lib3dSetAllocHooks(allocHook, reallocHook, freeHook);
    }
    // A w x h picture whose pixel i is seed + i, under gfx\ in upper case.
    std::vector<u8> picture(const std::string& file, int w, int h, int seed) {
        pcxwriter::Picture p;
        p.width = w;
        p.height = h;
        for (int i = 0; i < w * h; ++i) p.pixels.push_back(static_cast<u8>(seed + i));
        for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<u8>(i);
        std::string error;
        put("GFX/" + file, pcxwriter::encode(p, {}, &error));
        return p.pixels;
    }
};

TEST_F(FrameSequence, LoadsEveryNumberedPictureAsAFrame) {
    const auto a = picture("EXPL01.PCX", 4, 2, 10);
    const auto b = picture("EXPL02.PCX", 4, 2, 50);
    const auto c = picture("EXPL03.PCX", 5, 3, 90);
    picture("EXPL05.PCX", 5, 3, 90);  // after the gap: not part of it
    int w = 0, h = 0;
    Sprite3D* s = loadFrameSequence("expl%02d.gfx", kSpriteCoverage | kSpriteLoop, &w, &h, 0.5f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 3);
    EXPECT_EQ(s->flags, kSpriteCoverage | kSpriteLoop);
    EXPECT_EQ(s->position.x, 0.0f);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    const std::vector<u8>* expected[] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Sprite3DFrame& f = s->frames[i];
        EXPECT_EQ(f.scale, 0.5f);
        EXPECT_EQ(f.id, s->frames[0].id + 256u * static_cast<u32>(i));
        // Coverage pictures keep their own values.
        EXPECT_EQ(std::vector<u8>(f.image, f.image + f.width * f.height), *expected[i]) << i;
    }
    sprite3dFree(s);

    // Without the coverage flag the pictures are remapped to the game
    // palette.
    s = loadFrameSequence("expl%02d.gfx", 0, nullptr, nullptr, 1.0f);
    ASSERT_NE(s, nullptr);
    std::vector<u8> remapped = a;
    pictureRemap(remapped.data(), pictureGetPalette(), 4, 2);
    EXPECT_EQ(std::vector<u8>(s->frames[0].image, s->frames[0].image + 8), remapped);
    sprite3dFree(s);
}

TEST_F(FrameSequence, FramesAreThePicturesLoadedOneByOne) {
    // Each frame with a palette of its own, so that the remap of each
    // depends on its own file's palette.
    for (int f = 1; f <= 3; ++f) {
        pcxwriter::Picture p;
        p.width = 3 + f;
        p.height = 2;
        for (int i = 0; i < p.width * p.height; ++i)
            p.pixels.push_back(static_cast<u8>(f * 40 + i));
        for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<u8>((i * f * 13) & 0xFF);
        std::string error;
        put("GFX/BANG0" + std::to_string(f) + ".PCX", pcxwriter::encode(p, {}, &error));
    }
    for (const u32 flags : {0u, static_cast<u32>(kSpriteCoverage)}) {
        int w = 0, h = 0;
        Sprite3D* s = loadFrameSequence("bang%02d.gfx", flags, &w, &h, 1.0f);
        ASSERT_NE(s, nullptr);
        const std::vector<u8> lastPalette(pictureGetPalette(), pictureGetPalette() + 768);
        ASSERT_EQ(s->frameCount, 3);
        for (int f = 1; f <= 3; ++f) {
            int fw = 0, fh = 0;
            const std::string name = "bang0" + std::to_string(f) + ".gfx";
            u8* one = flags ? pictureLoad(name.c_str(), &fw, &fh)
                            : pictureLoadRemapped(name.c_str(), &fw, &fh);
            ASSERT_NE(one, nullptr);
            const Sprite3DFrame& frame = s->frames[f - 1];
            EXPECT_EQ(frame.width, fw);
            EXPECT_EQ(frame.height, fh);
            EXPECT_EQ(std::vector<u8>(frame.image, frame.image + fw * fh),
                      std::vector<u8>(one, one + fw * fh))
                << flags << " " << f;
            trackedFree(one, __FILE__, __LINE__);
        }
        // The picture palette is the last frame's, as after loading it alone.
        EXPECT_EQ(lastPalette, std::vector<u8>(pictureGetPalette(), pictureGetPalette() + 768));
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 2);
        sprite3dFree(s);
    }
}

TEST_F(FrameSequence, PicturesComeThroughTheNameHook) {
    // The frames are counted by the game's names but read where the
    // picture loader's hook sends them.
    picture("STAR01.PCX", 2, 2, 1);
    picture("STAR02.PCX", 2, 2, 1);
    const auto other = picture("OTHER.PCX", 3, 1, 70);
    pictureSetNameHook([](const char*) { return gameResolvePath("other.gfx"); });
    Sprite3D* s = loadFrameSequence("star%02d.gfx", kSpriteCoverage, nullptr, nullptr, 1.0f);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->frameCount, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::vector<u8>(s->frames[i].image, s->frames[i].image + 3), other) << i;
    sprite3dFree(s);
}

TEST_F(FrameSequence, StopsAtTheFirstPictureThatWillNotLoad) {
    picture("RING0001.PCX", 2, 2, 1);
    put("GFX/RING0002.PCX", std::vector<u8>{1, 2, 3});  // there, but damaged
    picture("RING0003.PCX", 2, 2, 1);
    int w = -1, h = -1;
    Sprite3D* s = loadFrameSequence("ring%04d.gfx", kSpriteCoverage, &w, &h, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 1);
    EXPECT_EQ(s->frameCapacity, 3);
    EXPECT_EQ(w, 2);
    sprite3dFree(s);
}

TEST_F(FrameSequence, NamesCutToOnePathCountOnce) {
    // Every number of this pattern resolves past the path limit to the same
    // cut name. That file counts once instead of as an endless sequence
    // (having lost its extension, it then does not load as a picture).
    put("GFX/" + std::string(75, 'A'), "not a picture");
    const std::string pattern = std::string(76, 'a') + "%d.gfx";
    Sprite3D* s = loadFrameSequence(pattern.c_str(), kSpriteCoverage, nullptr, nullptr, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCapacity, 1);
    EXPECT_EQ(s->frameCount, 0);
    sprite3dFree(s);
}

TEST_F(FrameSequence, MissingOrMalformedPatternsGiveNoSprite) {
    picture("FIRE01.PCX", 2, 2, 1);
    for (const char* pattern : {"smoke%02d.gfx", "fire%s.gfx", "fire%02d%02d.gfx", "fire01.gfx",
                                "fire%n.gfx", "fire%999d.gfx", "fire%02d%"}) {
        EXPECT_EQ(loadFrameSequence(pattern, 0, nullptr, nullptr, 1.0f), nullptr) << pattern;
    }
    EXPECT_EQ(loadFrameSequence(nullptr, 0, nullptr, nullptr, 1.0f), nullptr);
    // "%%" is a plain percent sign.
    picture("100%01.PCX", 2, 2, 1);
    Sprite3D* s = loadFrameSequence("100%%%02d.gfx", kSpriteCoverage, nullptr, nullptr, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 1);
    sprite3dFree(s);
}

}  // namespace
