#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/gfx/color.h"
#include "krx/input/dinput.h"
#include "krx/input/mouse.h"
#include "pcx/pcx_writer.h"
#include "pointer/pointer_writer.h"
#include "shell/picture_fixture.h"
#include "toolkit/mousemgr.h"

namespace {

// The cube colour of game index i (see picturetest::gamePalette).
void cubeColour(int i, u8* rgb) {
    rgb[0] = static_cast<u8>((i / 36) * 51);
    rgb[1] = static_cast<u8>((i / 6 % 6) * 51);
    rgb[2] = static_cast<u8>((i % 6) * 51);
}

// Game colour shown by animation frame k.
int frameColour(int k) { return 40 + k; }

class MouseTest : public picturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // The platform mouse, which shows what the pointers hand it.
        ASSERT_EQ(dinput_init(), 1);
        ASSERT_EQ(mouse_init(), 0);
        mouseSetNameHook(pcxName);
    }
    // Pointer pictures ".mou" are PCX files: the name hook gives the stored
    // name, as the game's path resolution does.
    static const char* pcxName(const char* name) {
        static std::string mapped[2];
        static int turn = 0;
        std::string& out = mapped[turn ^= 1];
        out = name;
        if (out.size() > 4 && out.compare(out.size() - 4, 4, ".mou") == 0)
            out.replace(out.size() - 4, 4, ".pcx");
        return out.c_str();
    }
    // A w x h pointer picture: pixel 0 transparent, the others one picture
    // index whose colour is game colour `game`. Frames of one animation
    // share their palette: frame k uses index k + 1.
    void picture(const std::string& name, int game, int w = 4, int h = 3, int frame = -1) {
        pcxwriter::Picture p;
        p.width = w;
        p.height = h;
        const int index = frame < 0 ? 7 : frame + 1;
        p.pixels.assign(size_t(w) * h, static_cast<u8>(index));
        p.pixels[0] = 0;
        p.palette[0] = p.palette[1] = p.palette[2] = 255;  // white, yet transparent
        if (frame < 0)
            cubeColour(game, p.palette + 7 * 3);
        else
            for (int k = 0; k < 64; ++k) cubeColour(frameColour(k), p.palette + (k + 1) * 3);
        std::string error;
        put(pcxName(name.c_str()), pcxwriter::encode(p, {}, &error));
    }
    // An animation of `count` frames ring00.mou ... with hot spot (k, 2k).
    void ring(const std::string& name, int count, double seconds, int lines = -1) {
        std::vector<pointerwriter::Frame> frames;
        for (int k = 0; k < count; ++k) {
            char file[32];
            std::snprintf(file, sizeof file, "ring%02d.mou", k);
            picture(file, frameColour(k), 4, 3, k);
            frames.push_back({file, k, 2 * k});
        }
        std::string error;
        std::string text = pointerwriter::writeAnimation(frames, seconds, &error);
        ASSERT_FALSE(text.empty()) << error;
        if (lines >= 0) {  // keep the first line and `lines` frame lines
            size_t at = 0;
            for (int i = 0; i <= lines; ++i) at = text.find('\n', at) + 1;
            text.resize(at);
        }
        put(name, text);
    }
    static void expectShows(int game, int hotX, int hotY) {
        const MouseShape shown = mouseShape();
        ASSERT_NE(shown.image, mouseArrowImage());
        ASSERT_EQ(shown.width, 4);
        ASSERT_EQ(shown.height, 3);
        ASSERT_EQ(shown.pitch, 4);
        EXPECT_EQ(shown.image[0], 0);
        for (size_t i = 1; i < 12; ++i) EXPECT_EQ(shown.image[i], game) << i;
        EXPECT_EQ(shown.transparent, 0);
        EXPECT_EQ(shown.hotX, hotX);
        EXPECT_EQ(shown.hotY, hotY);
    }
    // Shapes handed to the platform mouse so far.
    static int shapesSet() { return mouseShape().changes; }
    static host::FakeClock& clock() { return host::headless::devices().clock; }
};

// The pointer module's hide and show are the platform mouse's.
TEST_F(MouseTest, HideAndShowGoToThePlatformMouse) {
    mouseShow();
    EXPECT_EQ(mouse_is_hidden(), 0);
    mouseHide();
    EXPECT_EQ(mouse_is_hidden(), 1);
    mouseHide();  // hiding twice needs one show
    mouseShow();
    EXPECT_EQ(mouse_is_hidden(), 0);
}

TEST_F(MouseTest, StillPointersAndDescriptions) {
    picture("arrow.mou", 100);
    EXPECT_EQ(mouseLoad("arrow.mou"), 1);
    expectShows(100, 0, 0);

    picture("hand.mou", 101);
    put("hand.mdf", std::string("hand.mou 3 2\r\n"));
    EXPECT_EQ(mouseLoad("hand.mdf"), 1);
    expectShows(101, 3, 2);
    MouseEntryInfo e = mouseEntryInfo(mouseCurrentEntry());
    EXPECT_EQ(e.type, M_STATIC);
    EXPECT_STREQ(e.name, "hand.mou");
    EXPECT_STREQ(e.alias, "hand.mdf");

    // Served from the cache through the alias, without the files.
    ASSERT_EQ(std::remove(dir.file("hand.mdf").c_str()), 0);
    ASSERT_EQ(std::remove(dir.file("hand.pcx").c_str()), 0);
    EXPECT_EQ(mouseLoad("arrow.mou"), 1);
    EXPECT_EQ(mouseLoad("HAND.MDF"), 1);
    expectShows(101, 3, 2);

    // A still pointer given a frame behaves as mouseLoad.
    EXPECT_EQ(mouseSetFrame("arrow.mou", 5), 1);
    expectShows(100, 0, 0);

    mouse_set_speed(1.5);
    mouseResetScale();
    EXPECT_EQ(mouse_get_speed(), 1.0);
    mouseShutdown();
    EXPECT_EQ(mouseShape().image, mouseArrowImage());
    EXPECT_EQ(mouseEntryInfo(0).type, M_FREE);
    EXPECT_EQ(mouseCurrentEntry(), -1);
}

TEST_F(MouseTest, AnimationTurnsTowardItsTargetOnTheClock) {
    ring("ring.mdf", 24, 2.4);  // 100 ms a frame
    EXPECT_EQ(mouseLoad("ring.mdf"), 1);
    expectShows(frameColour(0), 0, 0);
    MouseEntryInfo e = mouseEntryInfo(mouseCurrentEntry());
    EXPECT_EQ(e.type, M_ANIMATED);
    EXPECT_EQ(e.frameCount, 24);

    // Target 11 from 0: forward, one frame per 100 ms, then it stays.
    EXPECT_EQ(mouseSetFrame("ring.mdf", 11), 1);
    EXPECT_EQ(mouseAnimationInfo().direction, 1);
    for (int frame = 1; frame <= 11; ++frame) {
        mouseAnimate();
        EXPECT_EQ(mouseAnimationInfo().currentFrame, frame);
        expectShows(frameColour(frame), frame, 2 * frame);
        clock().advance(99);
        mouseAnimate();
        EXPECT_EQ(mouseAnimationInfo().currentFrame, frame);  // not yet due
        clock().advance(1);
    }
    int calls = shapesSet();
    for (int i = 0; i < 5; ++i, clock().advance(100)) mouseAnimate();
    EXPECT_EQ(mouseAnimationInfo().currentFrame, 11);
    EXPECT_EQ(shapesSet(), calls);  // standing still

    // The shorter way round, equal distances: from 0, 12 turns backward;
    // from 12, 0 turns forward.
    EXPECT_EQ(mouseSetFrame("ring.mdf", 0), 1);
    for (int i = 0; i < 11; ++i, clock().advance(100)) mouseAnimate();
    EXPECT_EQ(mouseAnimationInfo().currentFrame, 0);
    EXPECT_EQ(mouseSetFrame("ring.mdf", 12), 1);
    EXPECT_EQ(mouseAnimationInfo().direction, -1);
    mouseAnimate();
    EXPECT_EQ(mouseAnimationInfo().currentFrame, 23);  // wrapped
    expectShows(frameColour(23), 23, 46);
    for (int i = 0; i < 11; ++i) clock().advance(100), mouseAnimate();
    EXPECT_EQ(mouseAnimationInfo().currentFrame, 12);
    EXPECT_EQ(mouseSetFrame("ring.mdf", 0), 1);
    EXPECT_EQ(mouseAnimationInfo().direction, 1);
    EXPECT_EQ(mouseSetFrame("ring.mdf", 11), 1);
    EXPECT_EQ(mouseAnimationInfo().direction, -1);

    // A target equal to the current frame leaves the animation still.
    EXPECT_EQ(mouseSetFrame("ring.mdf", 12), 1);
    calls = shapesSet();
    for (int i = 0; i < 3; ++i, clock().advance(100)) mouseAnimate();
    EXPECT_EQ(shapesSet(), calls);
}

TEST_F(MouseTest, FirstLoadWithAFrameAndDirection) {
    ring("ring.mdf", 24, 2.4);
    EXPECT_EQ(mouseSetFrame("ring.mdf", 13), 1);
    MouseAnimationInfo a = mouseAnimationInfo();
    EXPECT_TRUE(a.animating);
    EXPECT_EQ(a.currentFrame, 0);
    EXPECT_EQ(a.targetFrame, 13);
    EXPECT_EQ(a.direction, -1);  // 24 / 2 = 12 is not above 13
    EXPECT_STREQ(mouseEntryInfo(a.entry).alias, "ring.mdf");
    expectShows(frameColour(0), 0, 0);
}

TEST_F(MouseTest, TheCacheEvictsThePointerStoredFirst) {
    for (int i = 0; i <= 32; ++i) picture("p" + std::to_string(i) + ".mou", 60 + i);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(mouseLoad(("p" + std::to_string(i) + ".mou").c_str()), 1);
    EXPECT_EQ(mouseLoad("p0.mou"), 1);  // used a moment ago, still stored first
    EXPECT_EQ(mouseLoad("p32.mou"), 1);
    expectShows(92, 0, 0);
    EXPECT_EQ(mouseCacheFind("p0.mou"), -1);
    EXPECT_GE(mouseCacheFind("p1.mou"), 0);
    EXPECT_GE(mouseCacheFind("p32.mou"), 0);
}

TEST_F(MouseTest, RefreshRemapsAfterAPaletteChange) {
    ring("ring.mdf", 4, 0.4);
    picture("arrow.mou", 100);
    // The game palette reversed: every colour moves to 255 - index.
    std::vector<u8> reversed = picturetest::gamePalette();
    for (int i = 0; i < 128; ++i)
        for (int k = 0; k < 3; ++k)
            std::swap(reversed[size_t(i) * 3 + k], reversed[size_t(255 - i) * 3 + k]);

    ASSERT_EQ(mouseLoad("arrow.mou"), 1);
    useGamePalette(reversed);
    mouseRefresh();
    expectShows(255 - 100, 0, 0);

    useGamePalette(picturetest::gamePalette());
    ASSERT_EQ(mouseSetFrame("ring.mdf", 1), 1);
    mouseAnimate();
    expectShows(frameColour(1), 1, 2);
    useGamePalette(reversed);
    mouseRefresh();
    expectShows(255 - frameColour(1), 1, 2);
    ASSERT_EQ(mouseSetFrame("ring.mdf", 2), 1);
    clock().advance(100);
    mouseAnimate();
    expectShows(255 - frameColour(2), 2, 4);
}

TEST_F(MouseTest, DamagedPointersAreRefused) {
    picture("arrow.mou", 100);
    picture("wide.mou", 101, 5, 3);
    ring("good.mdf", 3, 0.3);
    put("junk.pcx", std::string("not a picture at all"));
    struct Damage {
        const char* name;
        std::string text;
        const char* message;
    };
    const Damage damaged[] = {
        {"short.mdf", "anim 5 1.0\r\nring00.mou 0 0\r\nring01.mou 0 0\r\nring02.mou 0 0\r\n",
         "Not enough frames in short.mdf, got 3, needed 5\n"},
        {"gap.mdf", "anim 3 1.0\r\nring00.mou 0 0\r\n\r\nring02.mou 0 0\r\n",
         "Not enough frames in gap.mdf, got 1, needed 3\n"},
        {"mixed.mdf", "anim 2 1.0\r\nring00.mou 0 0\r\nwide.mou 0 0\r\n", "wide.mou is 5x3"},
        {"missing.mdf", "anim 2 1.0\r\nring00.mou 0 0\r\nnone.mou 0 0\r\n", "can't load none.mou"},
        {"badline.mdf", "anim 2 1.0\r\nring00.mou 0 0\r\nring01.mou\r\n",
         "Bad line ring01.mou in badline.mdf\n"},
        {"nohot.mdf", "anim 1 1.0\r\nring00.mou x y\r\n", "Bad line ring00.mou x y in nohot.mdf\n"},
        {"zero.mdf", "anim 0 1.0\r\n", "Bad line"},
        {"many.mdf", "anim 300 1.0\r\n", "Bad line"},
        {"backward.mdf", "anim 2 -1.0\r\nring00.mou 0 0\r\nring01.mou 0 0\r\n", "Bad line"},
        {"nocount.mdf", "anim\r\n", ""},
        {"empty.mdf", "", ""},
        {"still.mdf", "arrow.mou\r\n", ""},
        {"stillnohot.mdf", "arrow.mou here\r\n", "Bad line"},
        {"stillmissing.mdf", "none.mou 1 1\r\n", "can't load none.mou"},
        {"junk.mou", "", ""},
    };
    ASSERT_EQ(mouseLoad("arrow.mou"), 1);
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.name);
        if (std::string(d.name) != "junk.mou") put(d.name, d.text);
        log.clear();
        const int calls = shapesSet();
        EXPECT_EQ(mouseLoad(d.name), 0);
        EXPECT_EQ(shapesSet(), calls);  // the pointer shown stays
        EXPECT_NE(log.find(d.message), std::string::npos) << log;
        EXPECT_EQ(mouseCacheFind(d.name), -1);
    }
    log.clear();
    EXPECT_EQ(mouseLoad("absent.mdf"), 0);
    EXPECT_EQ(log, "Can't find absent.mdf\n");
    log.clear();
    EXPECT_EQ(mouseSetFrame("absent.mdf", 0), 0);
    EXPECT_EQ(log, "mouseSetFrame: couldn't find absent.mdf\n");

    // A target outside the ring is refused, loaded or not.
    EXPECT_EQ(mouseSetFrame("good.mdf", 3), 0);
    EXPECT_EQ(mouseCacheFind("good.mdf"), -1);
    EXPECT_EQ(mouseSetFrame("good.mdf", 2), 1);
    EXPECT_EQ(mouseSetFrame("good.mdf", -1), 0);
    EXPECT_EQ(mouseSetFrame("good.mdf", 3), 0);
    EXPECT_EQ(mouseAnimationInfo().targetFrame, 2);
}

}  // namespace
