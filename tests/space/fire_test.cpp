#include "space/effects/fire.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "media/sound.h"
#include "pcx/pcx_writer.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "space/effects/pointmgr.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class FireTest : public SpaceTest {
protected:
    void writeFrames(const std::string& name, int count) {
        pcxwriter::Picture picture;
        picture.width = 4;
        picture.height = 4;
        picture.pixels.assign(16, 9);
        std::string error;
        for (int i = 1; i <= count; ++i) {
            char file[64];
            std::snprintf(file, sizeof file, "gfx/explos/%s%02d.pcx", name.c_str(), i);
            dir.write(file, pcxwriter::encode(picture, pcxwriter::Options{}, &error));
        }
    }
    void writeConfig(const std::string& text) { dir.write("gfx/explos/explos.cfg", text); }
    const i32 here[3] = {0, 0, 0};
};

TEST_F(FireTest, TheConfigurationAsATable) {
    writeFrames("boom", 2);
    writeFrames("zap", 1);
    writeConfig(
        "# a comment: fire1: opaque: boom\n"
        "fire1: opaque: boom\n"
        "FIRE2:   transparent: 31,0,0: zap\n"
        "zeltor: transparent: 1,2: zap\n"   // one comma: nothing
        "zeltor: transparent: 1,2,3 zap\n"  // no second colon: nothing
        "smoke: opaque: boom\n"             // bad type
        "fire1: glowing: boom\n"            // bad mode
        "fire1: opaque: " +
        std::string(70, 'x') + "\n");  // cut at 80: the rest is a line
    fireInit();
    EXPECT_EQ(fireAnimationCount(0), 1);
    EXPECT_EQ(fireAnimationShade(0, 0), 0);
    EXPECT_EQ(fireAnimationCount(1), 1);
    EXPECT_EQ(fireAnimationCount(2), 0);
    EXPECT_TRUE(logHas("Invalid type in explosions config file smoke\n"));
    EXPECT_TRUE(logHas("Invalid type in explosions config file glowing\n"));
}

TEST_F(FireTest, WithoutTheFileAThousandHitsLeaveNothingOnceTheirLightsFade) {
    fireInit();
    gameClearLastSimulatedTick();
    const Point3D at = {1, 2, 3};
    for (int i = 0; i < 1000; ++i)
        fireCreateExplosion(nullptr, nullptr, &at, here, here, here, 1.0f, i % 2, 0, 4);
    for (int tick = 0; tick < 30 && fireFirstExplosion(); ++tick) fireUpdateAll();
    EXPECT_EQ(fireFirstExplosion(), nullptr);
    EXPECT_EQ(lightCount(), 0);
}

int liveSounds() {
    int n = 0;
    for (SoundRecord* s = soundFirst(); s; s = s->next) ++n;
    return n;
}

TEST_F(FireTest, TheLightFadesThroughTheRampAndRapidHitsUseBothSlots) {
    ASSERT_EQ(soundInit(8, 16384, 22050), 0);
    dir.write("phhull1.efx", std::string(100, '\x10'));
    dir.write("phhull2.efx", std::string(100, '\x20'));
    fireInit();
    gameClearLastSimulatedTick();
    const Point3D at = {0, 0, 0};
    Explosion* e = fireCreateExplosion(nullptr, nullptr, &at, here, here, here, 1.0f, 1, 0, 1);
    ASSERT_NE(e->light, nullptr);
    EXPECT_FLOAT_EQ(lightGetIntensity(e->light), kFlashIntensity);
    for (int i = 1; i <= 8; ++i) {
        fireUpdateAll();
        EXPECT_EQ(e->light->colour, fireStreakColours()[i % 8]) << i;
    }
    EXPECT_NEAR(lightGetIntensity(e->light), kFlashIntensity - 8 * kFlashFade, 1e-6);
    // Set 1 has two files: the second hit takes the other slot, the third
    // rewinds one.
    SoundRecord* first = fireSoundSlot(1, 0) ? fireSoundSlot(1, 0) : fireSoundSlot(1, 1);
    ASSERT_NE(first, nullptr);
    fireExplosionSound(nullptr, nullptr, &at, here, here, here, 1);
    ASSERT_NE(fireSoundSlot(1, 0), nullptr);
    ASSERT_NE(fireSoundSlot(1, 1), nullptr);
    EXPECT_EQ(liveSounds(), 2);
    SoundRecord* slot0 = fireSoundSlot(1, 0);
    SoundRecord* slot1 = fireSoundSlot(1, 1);
    fireExplosionSound(nullptr, nullptr, &at, here, here, here, 1);
    EXPECT_EQ(liveSounds(), 2);  // one of them rewound, none made
    EXPECT_EQ(fireSoundSlot(1, 0), slot0);
    EXPECT_EQ(fireSoundSlot(1, 1), slot1);
    EXPECT_EQ(fireSoundSlot(1, 0)->group, 1);
    fireClearAll();
    EXPECT_EQ(fireSoundSlot(1, 0), nullptr);
    EXPECT_EQ(soundFirst(), nullptr);
}

// A deleted object lets go of the explosions attached to it; their root
// and position stay, and explosions on other objects are not touched.
TEST_F(FireTest, ADeletedObjectLetsGoOfItsExplosions) {
    writeFrames("boom", 3);
    writeConfig("fire1: opaque: boom\n");
    fireInit();
    Object3D* ship = objectCreate();
    Object3D* part = objectCreate();
    Object3D* other = objectCreate();
    objectAttach(ship, part);
    const Point3D hit = {1, 2, 3};
    Explosion* onPart = fireCreateExplosion(ship, part, &hit, here, here, here, 1, 0, 0, 0);
    Explosion* onOther = fireCreateExplosion(other, other, &hit, here, here, here, 1, 0, 0, 0);
    fireObjectDeleted(ship);  // the root only: nothing is attached to it
    EXPECT_EQ(onPart->attachedObject, part);
    fireObjectDeleted(part);
    EXPECT_EQ(onPart->attachedObject, nullptr);
    EXPECT_EQ(onPart->rootObject, ship);
    EXPECT_FLOAT_EQ(onPart->position.z, 3.0f);
    EXPECT_EQ(onOther->attachedObject, other);
    fireClearAll();
    objectFree(ship);
    objectFree(other);
}

// Hiding the streaks of an object marks only the streaks it carries.
TEST_F(FireTest, HidingStreaksMarksOnlyThoseOfTheObject) {
    fireInit();
    Object3D* ship = objectCreate();
    Object3D* other = objectCreate();
    const Point3D zero = {0, 0, 0};
    fireAddStreak(other, other, &zero, &zero, 10, 0.1f, 1, 0, 1000);
    fireAddStreak(ship, ship, &zero, &zero, 10, 0.1f, 1, 0, 1000);
    StreakEmitter* shipStreak = pointmgrFirstStreak();
    ASSERT_NE(shipStreak, nullptr);
    ASSERT_EQ(shipStreak->attachedObject, ship);  // the newest first
    StreakEmitter* otherStreak = shipStreak->next;
    ASSERT_NE(otherStreak, nullptr);
    fireSetStreaksHidden(ship, 1);
    EXPECT_TRUE(shipStreak->flags & kStreakHidden);
    EXPECT_FALSE(otherStreak->flags & kStreakHidden);
    fireSetStreaksHidden(ship, 0);
    EXPECT_FALSE(shipStreak->flags & kStreakHidden);
    fireReleaseObject(ship);
    fireReleaseObject(other);
    objectFree(ship);
    objectFree(other);
}

TEST_F(FireTest, AnExplosionRidesOnAChildPartAndStaysWhenTheShipGoes) {
    writeFrames("boom", 3);
    writeConfig("fire1: opaque: boom\n");
    fireInit();
    Object3D* ship = objectCreate();
    Object3D* part = objectCreate();
    objectAttach(ship, part);
    objectSetPosition(ship, 100, 0, 0);
    objectSetPosition(part, 0, 10, 0);
    const Point3D hit = {1, 0, 0};  // in the part's frame
    Explosion* e = fireCreateExplosion(ship, part, &hit, here, here, here, 0.5f, 0, 0, 0);
    ASSERT_NE(e->sprite, nullptr);
    EXPECT_FLOAT_EQ(e->sprite->position.x, 101.0f);
    EXPECT_FLOAT_EQ(e->sprite->position.y, 10.0f);
    // The ship turns a quarter about Z: the hull spot turns with it.
    objectSetRotation(ship, 0, 0, 1.5707964f);
    fireDrawAll();
    const Point3D turned = e->sprite->position;
    EXPECT_NEAR(std::hypot(turned.x - 100.0f, turned.y), std::hypot(1.0f, 10.0f), 1e-3);
    EXPECT_GT(std::fabs(turned.x - 101.0f), 1.0f);
    // Freeing the ship leaves the explosion in world space where it was.
    objectFree(ship);
    EXPECT_EQ(e->rootObject, nullptr);
    EXPECT_EQ(e->attachedObject, nullptr);
    EXPECT_NEAR(e->position.x, turned.x, 1e-3);
    EXPECT_NEAR(e->position.y, turned.y, 1e-3);
    fireDrawAll();
    EXPECT_NEAR(e->sprite->position.x, turned.x, 1e-3);
}

// An explosion is drawn one depth unit nearer than its place, so a
// fireball at the very depth of the surface it sits on still shows.
TEST_F(FireTest, AnExplosionShowsOverASurfaceAtItsOwnDepth) {
    // Pictures and sprites share the tracked allocator, as in the game.
    lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
    pictureSetNameHook(gameResolvePath);
    writeFrames("boom", 3);
    writeConfig("fire1: opaque: boom\n");
    fireInit();
    constexpr int kW = 32, kH = 24;
    std::vector<u8> pixels(kW * kH, 0);
    struct ViewGuard {
        View3D* view;
        Object3D* camera = objectCreate();
        ~ViewGuard() {
            fireClearAll();
            viewSetCurrent(nullptr);
            viewFree(view);
            objectFree(camera);
        }
    } g{viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f, 1.0f,
                   1.0f, 1000.0f, 1.0f, 0.0f)};
    View3D* view = g.view;
    viewSetCamera(view, g.camera);
    viewSetCurrent(view);
    polySetCamera();
    bitmapEndFrame();  // empty depths
    const Point3D at = {0, 0, 200};
    Explosion* e = fireCreateExplosion(nullptr, nullptr, &at, here, here, here, 20.0f, 0, 0, 0);
    const Sprite3DFrame* frame = sprite3dGetFrame(e->sprite);
    ASSERT_NE(frame, nullptr);
    // Without the game's colour tables the picture remaps to 0: give the
    // fireball a colour of its own.
    constexpr u8 kFireball = 9;
    std::fill_n(frame->image, frame->width * frame->height, kFireball);
    // The depth of the spot itself: where the sprite lands without a bias.
    ASSERT_EQ(sprite3dDrawScaled(e->sprite, 0.0f, e->scale), 1);
    const i32 spot = sprite3dGetDrawnDepth();
    int left, top, right, bottom;
    sprite3dGetDrawnRect(&left, &top, &right, &bottom);
    ASSERT_LT(left, right);
    EXPECT_EQ(pixels[top * kW + left], kFireball);
    const auto surfaceAtTheSpot = [&] {
        std::fill(pixels.begin(), pixels.end(), u8{0});
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) view->zRows[y][x] = static_cast<u32>(spot);
    };
    surfaceAtTheSpot();
    ASSERT_EQ(sprite3dDrawScaled(e->sprite, 0.0f, e->scale), 1);
    EXPECT_EQ(pixels[top * kW + left], 0) << "an unbiased draw is hidden by the surface";
    surfaceAtTheSpot();
    fireDrawAll();
    EXPECT_EQ(sprite3dGetDrawnDepth(), spot - 1);
    EXPECT_EQ(pixels[top * kW + left], kFireball);
    EXPECT_EQ(pixels[bottom * kW + right], kFireball);
}

}  // namespace
