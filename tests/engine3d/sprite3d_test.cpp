/*
 * Drives the sprite code through a clock the tests set by hand, and checks frames, timing, copies
 * and colour mix tables. A test adds frames, moves the clock and updates the sprite, then reads
 * the sprite's fields directly to see how many steps were made. The fixture resets the clock and
 * the callback counters before each test and looks for leftover blocks after it. Each test
 * therefore has to free its own sprites, with the call that suits a source or a copy.
 */
#include "engine3d/sprite3d.h"

#include <cstdlib>

#include "engine3d/hwpoly.h"
#include "engine3d_fixture.h"
#include "krx/gfx/color.h"

namespace e3dtest {
namespace {

u32 g_now = 0;
u32 fakeTime() { return g_now; }

// References to the colour's mix table held in the colour module.
int mixRefs(int colour) { return colorMixTableReferences(colour); }
// The colour's mix table (the reference taken to find it given back).
const u8* mixTableOf(int colour) {
    // The reference is given back before returning, so calling this leaves the counts read by
    // mixRefs as they were. The pointer is only good for comparing with a table that a sprite
    // still holds.
    const u8* table = color_get_mix_table(colour);
    color_free_mix_table(colour);
    return table;
}

int g_calls = 0;
int g_endOnCall = 0;
u32 g_lastArgument = 0;
i32 countingStep(Sprite3D*, u32 argument) {
    g_lastArgument = argument;
    // The counter goes up before the comparison, so the first call is number 1 and a g_endOnCall
    // of 0 never ends the animation.
    return ++g_calls == g_endOnCall ? 1 : 0;
}

class Sprite3dTest : public Engine3dTest {
protected:
    void SetUp() override {
        Engine3dTest::SetUp();
        g_now = 1000;
        g_calls = 0;
        g_endOnCall = 0;
        lib3dSetTimeFunction(fakeTime);
        lib3dSetTickRate(1000);
    }
    void TearDown() override {
        // Checked before the base class tears down, so a picture or sprite that a test forgot to
        // free is reported here.
        EXPECT_EQ(liveBlocks(), 0) << "sprite blocks left behind";
        Engine3dTest::TearDown();
    }

    // The block passes to the sprite once sprite3dAddFrame accepts it; if the frame is refused,
    // the test must free it with LIB3D_FREE.
    static u8* picture(int w, int h, u8 fill) {
        auto* p = static_cast<u8*>(LIB3D_MALLOC(static_cast<size_t>(w) * h));
        for (int i = 0; i < w * h; ++i) p[i] = fill;
        return p;
    }
    // Each frame differs in width, fill and value, so a getter that reads the wrong one is
    // noticed. The third frame, for example, is 6 x 2, filled with 3, and has the value 1.5.
    static Sprite3D* withFrames(u32 flags, int count, i32 capacity = 0) {
        Sprite3D* s = sprite3dCreate(flags, nullptr, 0, nullptr, capacity);
        for (int i = 0; i < count; ++i)
            sprite3dAddFrame(s, picture(4 + i, 2, static_cast<u8>(i + 1)), 4 + i, 2,
                             0.5f * (i + 1));
        return s;
    }
};

TEST_F(Sprite3dTest, CreateSetsDefaultsAndFaultsCountAsNothing) {
    const Point3D at{1, 2, 3};
    Sprite3D* s = sprite3dCreate(kSpriteLoop, countingStep, 77, &at, 3);
    EXPECT_EQ(s->frameRate, 15);
    EXPECT_EQ(s->startTime, -1);
    EXPECT_EQ(s->frameCapacity, 3);
    EXPECT_NE(s->frames, nullptr);
    EXPECT_EQ(s->frameCount, 0);
    EXPECT_EQ(s->stepArgument, 77u);
    EXPECT_VEC_NEAR(s->position, 1, 2, 3, 0);
    EXPECT_EQ(s->mixTable, nullptr);
    // Room for three frames has been allocated but none added, so the getters have to go by
    // frameCount and not by the array pointer.
    EXPECT_EQ(sprite3dGetFrame(s), nullptr);
    EXPECT_EQ(sprite3dGetImage(s), nullptr);
    EXPECT_EQ(sprite3dGetFrameWidth(s), -1);
    EXPECT_EQ(sprite3dGetFrameHeight(s), -1);
    EXPECT_EQ(sprite3dGetFrameValue(s), 0.0f);
    sprite3dFree(s);

    for (i32 capacity : {0, -5}) {
        s = sprite3dCreate(0, nullptr, 0, nullptr, capacity);
        EXPECT_EQ(s->frames, nullptr);
        EXPECT_EQ(s->frameCapacity, 0);
        EXPECT_VEC_NEAR(s->position, 0, 0, 0, 0);
        sprite3dFree(s);
    }

    // Null sprites: nothing happens, getters give the values of no frames.
    u8* image = picture(2, 2, 1);
    sprite3dAddFrame(nullptr, image, 2, 2, 1.0f);
    // A null sprite takes no ownership, so the picture is still freed by the test.
    LIB3D_FREE(image);
    sprite3dSetPosition(nullptr, &at);
    sprite3dSetRate(nullptr, 3);
    sprite3dSetShade(nullptr, 4);
    sprite3dSetScaled(nullptr, 0);
    EXPECT_EQ(sprite3dCopy(nullptr, &at), nullptr);
    EXPECT_EQ(sprite3dUpdate(nullptr), 0);
    EXPECT_EQ(sprite3dAnimate(nullptr), 0);
    EXPECT_EQ(sprite3dGetFrameWidth(nullptr), -1);
    EXPECT_EQ(sprite3dGetFrameValue(nullptr), 0.0f);
    sprite3dFree(nullptr);
    sprite3dFreeCopy(nullptr);
}

TEST_F(Sprite3dTest, FramesGetUniqueIdsSteppingBy256AndTheArrayGrowsToTheCount) {
    // Capacity and count are both 2, so the array is full and the next frame has to enlarge it, by
    // exactly one place.
    Sprite3D* a = withFrames(0, 2, 2);
    EXPECT_EQ(a->frameCapacity, 2);
    sprite3dAddFrame(a, picture(3, 5, 9), 3, 5, 2.5f);
    EXPECT_EQ(a->frameCapacity, 3);
    EXPECT_EQ(a->frameCount, 3);
    Sprite3D* b = withFrames(0, 2);
    EXPECT_EQ(b->frameCapacity, 2);
    const u32 ids[] = {a->frames[0].id, a->frames[1].id, a->frames[2].id, b->frames[0].id,
                       b->frames[1].id};
    // Ids run on across sprites: b's first frame is the fourth one added and gets 0x40000000 +
    // 768.
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(ids[i], 0x40000000u + 256u * i);

    EXPECT_EQ(sprite3dGetFrameWidth(a), 4);
    EXPECT_EQ(sprite3dGetFrameHeight(a), 2);
    EXPECT_EQ(sprite3dGetFrameValue(a), 0.5f);
    EXPECT_EQ(sprite3dGetImage(a)[0], 1);
    // Setting the field directly selects a frame without involving the clock.
    a->currentFrame = 2;
    EXPECT_EQ(sprite3dGetFrame(a)->id, ids[2]);
    EXPECT_EQ(sprite3dGetFrameWidth(a), 3);
    EXPECT_EQ(sprite3dGetFrameValue(a), 2.5f);
    sprite3dFree(a);
    sprite3dFree(b);
}

TEST_F(Sprite3dTest, FramesThatCouldNeverBeDrawnAreRefusedAndTheImageStaysTheCallers) {
    struct Case {
        bool image;
        i32 width, height;
    } cases[] = {{false, 4, 4}, {true, 0, 4}, {true, 4, 0}, {true, -1, 4}, {true, 4, -3}};
    Sprite3D* s = sprite3dCreate(0, nullptr, 0, nullptr, 0);
    for (const Case& c : cases) {
        // The picture is a real 4 x 4 block whatever size the case claims, so only the arguments
        // can cause the refusal.
        u8* image = c.image ? picture(4, 4, 1) : nullptr;
        sprite3dAddFrame(s, image, c.width, c.height, 1.0f);
        EXPECT_EQ(s->frameCount, 0);
        EXPECT_EQ(s->frames, nullptr);
        LIB3D_FREE(image);  // still the caller's
    }
    sprite3dAddFrame(s, picture(1, 1, 1), 1, 1, 1.0f);
    EXPECT_EQ(s->frames[0].id, 0x40000000u) << "refused frames take no id";
    sprite3dFree(s);
}

TEST_F(Sprite3dTest, NonLoopingAnimationEndsOnTheStepAfterItsLastFrameAndKeepsIt) {
    Sprite3D* s = withFrames(0, 4);
    // 15 frames per second at 1000 ticks: a step every 66.7 ticks, counted
    // from the last step.
    struct Step {
        u32 now;
        int ended;
        i32 frame;
    } steps[] = {
        {1000, 0, 1},                // never ran: exactly one step
        {1066, 0, 1},                // 0.99 steps
        {1067, 0, 2},                // time kept accumulating from 1000
        {1134, 0, 3},                // the fourth frame
        {1150, 0, 3}, {1201, 1, 3},  // the step after it: ended, still the fourth
        {1400, 1, 3},
    };
    // The rows share one sprite, so their order matters. 1134 is 67 ticks after the step at 1067,
    // which gives 1.005 steps; 1150 is only 16 ticks further on and gives none.
    for (const Step& st : steps) {
        g_now = st.now;
        EXPECT_EQ(sprite3dUpdate(s), st.ended) << "at " << st.now;
        EXPECT_EQ(s->currentFrame, st.frame) << "at " << st.now;
    }
    sprite3dFree(s);
}

TEST_F(Sprite3dTest, FirstUpdateStepsOnceWhateverTheRateAndLoopingWraps) {
    Sprite3D* s = withFrames(kSpriteLoop, 3);
    sprite3dSetRate(s, 0);
    g_now = 5000;
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 1);
    g_now = 7000;
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 1) << "rate 0 never steps again";

    // The update at 7000 made no step and so left the start time at 5000. Had it moved, only 100
    // ticks would count here, one step, and the frame would be 2.
    sprite3dSetRate(s, 10);
    g_now = 7100;  // 2100 ticks since the last step: 21 steps, 1 + 21 wraps to 1
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 1);
    g_now = 7200;
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 2);
    sprite3dFree(s);

    // Without frames: a looping sprite goes on, a non-looping one has ended.
    for (u32 flags : {0u, kSpriteLoop}) {
        Sprite3D* empty = sprite3dCreate(flags, nullptr, 0, nullptr, 0);
        EXPECT_EQ(sprite3dUpdate(empty), flags ? 0 : 1);
        EXPECT_EQ(empty->currentFrame, 0);
        sprite3dFree(empty);
    }
}

TEST_F(Sprite3dTest, StepsSurviveTheTickWrappingAndAClockThatGoesBack) {
    Sprite3D* s = withFrames(kSpriteLoop, 8);
    g_now = 0xFFFFFF00u;
    sprite3dUpdate(s);
    EXPECT_EQ(s->currentFrame, 1);
    g_now = 0x100;  // 512 ticks later: 7.68 steps
    EXPECT_EQ(sprite3dUpdate(s), 0);
    // Only the 7 whole steps count: 1 + 7 = 8, which wraps to 0 with eight frames.
    EXPECT_EQ(s->currentFrame, 0);
    // The start time becomes the time of the update itself, so the remaining 0.68 of a step is
    // dropped.
    EXPECT_EQ(s->startTime, 0x100);

    g_now = 0x50;  // back in time: the measurement restarts, no step
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 0);
    g_now = 0x50 + 67;
    sprite3dUpdate(s);
    EXPECT_EQ(s->currentFrame, 1);

    // Neither a restart nor a step at the tick that equals "not started"
    // may make the next update count as a first one.
    for (u32 before : {0x93u, 0xFFFFFFFFu - 67}) {
        // The first pass goes back from 0x93 to 0xFFFFFFFF, which is a restart at that tick. The
        // second restarts 67 ticks before it, so that tick then brings a real step.
        g_now = before;
        sprite3dUpdate(s);
        g_now = 0xFFFFFFFFu;
        sprite3dUpdate(s);
        // As a signed number the tick 0xFFFFFFFF is -1, the mark of a sprite that never ran, so it
        // must not be stored as it is.
        EXPECT_NE(s->startTime, -1);
        const i32 frame = s->currentFrame;
        // The clock wraps to 9. Ten ticks are 0.15 of a step, so the frame could only change if
        // this update were taken for a first one, which steps at once.
        g_now += 10;
        sprite3dUpdate(s);
        EXPECT_EQ(s->currentFrame, frame);
    }
    const i32 frame = s->currentFrame;

    // A tick rate of 0 counts as milliseconds.
    lib3dSetTickRate(0);
    // The measurement began about 10 ticks before this, so some 210 ticks have passed: 3.15 steps,
    // still three whole ones.
    g_now += 200;  // 3 steps at 15 per second
    sprite3dUpdate(s);
    EXPECT_EQ(s->currentFrame, (frame + 3) % 8);
    sprite3dFree(s);
}

TEST_F(Sprite3dTest, CallbackSteppedSpriteCallsItsCallbackPerStepUntilItEnds) {
    Sprite3D* s = sprite3dCreate(kSpriteStepCallback, countingStep, 0xC0FFEEu, nullptr, 0);
    sprite3dAddFrame(s, picture(2, 2, 1), 2, 2, 1.0f);
    sprite3dAddFrame(s, picture(2, 2, 2), 2, 2, 1.0f);
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_lastArgument, 0xC0FFEEu);
    g_now += 200;  // 3 steps
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(s->currentFrame, 0) << "the callback, not the frames, makes the steps";

    // Four calls have been made, so the sixth falls on the second step of the next update. Its
    // result of 1 stops the stepping, and the other seven steps make no calls.
    g_endOnCall = 6;
    g_now += 600;  // 9 steps, the second of them ends the animation
    EXPECT_EQ(sprite3dUpdate(s), 1);
    EXPECT_EQ(g_calls, 6);
    sprite3dFree(s);

    // With the flag set but no callback the sprite keeps going, unlike a plain non-looping sprite
    // without frames, which ends at its first update.
    Sprite3D* none = sprite3dCreate(kSpriteStepCallback, nullptr, 0, nullptr, 0);
    EXPECT_EQ(sprite3dUpdate(none), 0);
    sprite3dFree(none);
}

TEST_F(Sprite3dTest, SpritesAnimatedByDrawingIgnoreUpdates) {
    Sprite3D* s = withFrames(kSpriteAnimateOnDraw, 3);
    g_now += 5000;
    EXPECT_EQ(sprite3dUpdate(s), 0);
    EXPECT_EQ(s->currentFrame, 0);
    // Still the "never ran" mark: the ignored update did not even start the clock. The step comes
    // from sprite3dAnimate below.
    EXPECT_EQ(s->startTime, -1);
    EXPECT_EQ(sprite3dAnimate(s), 0);
    EXPECT_EQ(s->currentFrame, 1);
    sprite3dFree(s);
}

TEST_F(Sprite3dTest, CopySharesFramesAndIdsAndFreeingItLeavesTheImages) {
    Sprite3D* s = withFrames(kSpriteLoop | kSpriteFixedSize, 3);
    sprite3dSetRate(s, 24);
    sprite3dSetShade(s, 7);
    // Moves the source to frame 1 and starts its clock, so the 0 and -1 expected of the copy show
    // that it begins afresh.
    sprite3dUpdate(s);
    const Point3D at{5, 6, 7};
    Sprite3D* c = sprite3dCopy(s, &at);
    ASSERT_EQ(c->frameCount, 3);
    // The copy has a frame array of its own, but the entries point to the source's images.
    EXPECT_NE(c->frames, s->frames);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c->frames[i].id, s->frames[i].id);
        EXPECT_EQ(c->frames[i].image, s->frames[i].image);
    }
    EXPECT_EQ(c->flags, s->flags);
    EXPECT_EQ(c->frameRate, 24);
    EXPECT_EQ(c->colour, 7);
    EXPECT_EQ(c->mixTable, s->mixTable);
    EXPECT_EQ(c->currentFrame, 0);
    EXPECT_EQ(c->startTime, -1);
    EXPECT_VEC_NEAR(c->position, 5, 6, 7, 0);
    EXPECT_EQ(mixRefs(7), 2);
    // The images belong to the source, so a copy goes through sprite3dFreeCopy, which gives back
    // only what the copy holds, including its own mix table reference.
    sprite3dFreeCopy(c);
    EXPECT_EQ(mixRefs(7), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->frames[i].image[0], i + 1);  // asan: still alive

    // Callback-stepped and frameless sprites are copied without frames.
    Sprite3D* stepped = sprite3dCreate(kSpriteStepCallback, countingStep, 1, nullptr, 0);
    sprite3dAddFrame(stepped, picture(2, 2, 1), 2, 2, 1.0f);
    Sprite3D* empty = sprite3dCreate(0, nullptr, 0, nullptr, 4);
    for (Sprite3D* src : {stepped, empty}) {
        Sprite3D* copy = sprite3dCopy(src, nullptr);
        // The stepped source does have a frame, and the empty one has room for four; neither is
        // carried over.
        EXPECT_EQ(copy->frameCount, 0);
        EXPECT_EQ(copy->frames, nullptr);
        EXPECT_EQ(copy->stepCallback, src->stepCallback);
        EXPECT_EQ(copy->mixTable, nullptr);
        sprite3dFreeCopy(copy);
    }
    sprite3dFree(stepped);
    sprite3dFree(empty);
    sprite3dFree(s);
    EXPECT_EQ(mixRefs(7), 0);
}

TEST_F(Sprite3dTest, MixTableReferencesStayBalanced) {
    Sprite3D* s = sprite3dCreate(kSpriteCoverage, nullptr, 0, nullptr, 0);
    sprite3dSetShade(s, 5);
    EXPECT_EQ(s->mixTable, mixTableOf(5));
    EXPECT_EQ(mixRefs(5), 1);
    sprite3dSetShade(s, 9);
    // Setting the same colour again must not add a second reference; the count for 9 stays at 1.
    sprite3dSetShade(s, 9);
    EXPECT_EQ(s->mixTable, mixTableOf(9));
    EXPECT_EQ(mixRefs(5), 0);
    EXPECT_EQ(mixRefs(9), 1);
    EXPECT_EQ(s->colour, 9);
    sprite3dSetShade(s, 0x1FF);  // only the low byte is a palette index
    EXPECT_EQ(s->colour, 0xFF);
    Sprite3D* c = sprite3dCopy(s, nullptr);
    EXPECT_EQ(mixRefs(0xFF), 2);
    sprite3dFreeCopy(c);
    sprite3dFree(s);
    // Goes through the whole palette, so a reference left under an unexpected colour shows up too.
    for (int colour = 0; colour < 256; ++colour)
        EXPECT_EQ(mixRefs(colour), 0) << "colour " << colour;

    // When the colour module has no memory for a table the colour is kept
    // and no table is held.
    color_set_alloc_hooks([](size_t) -> void* { return nullptr; }, std::realloc, std::free);
    // No colour is referenced at this point, and colour 3 has not been used in this test, so its
    // table has to be allocated and the allocation fails.
    s = sprite3dCreate(kSpriteCoverage, nullptr, 0, nullptr, 0);
    sprite3dSetShade(s, 3);
    EXPECT_EQ(s->colour, 3);
    EXPECT_EQ(s->mixTable, nullptr);
    sprite3dFree(s);
}

TEST_F(Sprite3dTest, SettersMoveRateAndScaling) {
    Sprite3D* s = sprite3dCreate(kSpriteLoop, nullptr, 0, nullptr, 0);
    const Point3D p{-1, 0.5f, 9};
    sprite3dSetPosition(s, &p);
    // A null position leaves the earlier one in place.
    sprite3dSetPosition(s, nullptr);
    EXPECT_VEC_NEAR(s->position, -1, 0.5f, 9, 0);
    sprite3dSetScaled(s, 0);
    EXPECT_EQ(s->flags, kSpriteLoop | kSpriteFixedSize);
    // Any non-zero value clears the fixed-size flag, not just 1, and the loop flag is untouched
    // both times.
    sprite3dSetScaled(s, 2);
    EXPECT_EQ(s->flags, kSpriteLoop);
    sprite3dSetRate(s, 30);
    EXPECT_EQ(s->frameRate, 30);
    sprite3dFree(s);
}

}  // namespace
}  // namespace e3dtest
