/*
 * Tests the starfield in two stages: first its slots, twinkling, flares and fog as plain data,
 * then the picture it draws into an 8-bit bitmap. StarfieldTest supplies a catalogue with two
 * background objects, and StarfieldDrawTest adds colour tables, a current view and a camera.
 * Repeatable fields matter throughout, since the tests compare slots or whole pictures from
 * separate starts.
 */
#include "space/world/starfield.h"

#include <algorithm>
#include <vector>

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "png/png_writer.h"
#include "shell/settings.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class StarfieldTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // The definitions must be on disk before objmgrScanObjects looks for them. Both are of
        // type background, so the field has models to draw from.
        writeObject("nebula", "Type: background\nanimation: default:n.lws\n");
        writeObject("galaxy", "Type: background\nanimation: default:g.lws\n");
        objmgrScanObjects();
        objmgrInit();
    }
    // Counts the slots of one kind; the comparison adds 1 or 0.
    static int kinds(int kind) {
        int n = 0;
        for (int i = 0; i < kStarSlots; ++i) n += spaceGetStarSlot(i)->kind == kind;
        return n;
    }
};

TEST_F(StarfieldTest, TheSameSeedAndSlotsGiveTheSameField) {
    spaceInitStarfield();
    StarSlot first[kStarSlots];
    // Slots are copied by value because the second start writes to the same storage.
    for (int i = 0; i < kStarSlots; ++i) first[i] = *spaceGetStarSlot(i);
    EXPECT_LE(kinds(kStarObject), kMaxBackgroundObjects);
    EXPECT_EQ(kinds(kStarNone), 0);
    // A second start from the same state gives the same field.
    spaceReleaseStarObjects();
    spaceInitStarfield();
    for (int i = 0; i < kStarSlots; ++i) {
        EXPECT_EQ(spaceGetStarSlot(i)->kind, first[i].kind) << i;
        // An object slot may hold another value, as its object was released and made anew; for
        // other kinds the value must repeat.
        EXPECT_EQ(spaceGetStarSlot(i)->value == first[i].value || first[i].kind == kStarObject,
                  true)
            << i;
        EXPECT_FLOAT_EQ(spaceGetStarSlot(i)->position.x, first[i].position.x) << i;
    }
    // A rebuild deletes the background objects (one draw each) and makes
    // new ones.
    randomSeed(1234);
    // Called without releasing the objects first: if the old ones were left behind, the count
    // below would exceed the number of object slots.
    spaceBuildStarfield();
    int objects = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) ++objects;
    EXPECT_EQ(objects, kinds(kStarObject));
    spaceReleaseStarObjects();
    EXPECT_EQ(objmgrGetNext(nullptr), nullptr);
    EXPECT_EQ(kinds(kStarObject), 0);
}

TEST_F(StarfieldTest, WithoutBackgroundObjectsASlotKeepsNoKindAndIsReportedOnce) {
    // SetUp has already scanned two background objects, so the catalogue is dropped and scanned
    // again after both have been rewritten as asteroids.
    objmgrFreeCatalogue();
    writeObject("rock", "Type: asteroid\nanimation: default:r.lws\n");
    // Just the definition is replaced; the scene that SetUp wrote for it is still in the
    // directory.
    dir.write("objects/nebula/nebula.obj", "Type: asteroid\nanimation: default:n.lws\n");
    dir.write("objects/galaxy/galaxy.obj", "Type: asteroid\nanimation: default:g.lws\n");
    objmgrScanObjects();
    spaceInitStarfield();
    EXPECT_GT(kinds(kStarNone), 0);
    EXPECT_EQ(kinds(kStarObject), 0);
    const std::string log = spacetest::debugLog();
    // The first and the last match are at the same place when the message does not occur twice.
    EXPECT_EQ(log.find("no background objects"), log.rfind("no background objects"));
}

TEST_F(StarfieldTest, TwinkleLevelsStayInRange) {
    spaceInitStarfield();
    for (int v : {0, 255}) {
        EXPECT_GE(spaceGetTwinkleTable()[v], -8192);
        EXPECT_LE(spaceGetTwinkleTable()[v], 8192);
    }
    // A slot outside the field, kept through the whole loop so that changes to its level can add
    // up from frame to frame.
    StarSlot slot{};
    slot.kind = kStarTwinkle;
    for (int frame = 0; frame < 5000; ++frame) {
        // The value goes 4, 8, up to 252 and back to 0, a cycle of 64 frames, so 5000 frames pass
        // through it about 78 times.
        slot.value = (slot.value + 4) & 255;
        spaceTwinkleStar(&slot);
        ASSERT_GE(slot.level, 0);
        ASSERT_LE(slot.level, 65535);
    }
}

TEST_F(StarfieldTest, TheNinthFlareIsDroppedAndFogIsRemembered) {
    // Nine flares are queued, and the count must stop at kMaxFlares instead of running past the
    // queue.
    for (int i = 0; i < 9; ++i) {
        const Point3D p = {static_cast<float>(i), 0.0f, 100.0f};
        spaceQueueFlare(&p);
    }
    EXPECT_EQ(spaceQueuedFlareCount(), kMaxFlares);
    // Drawing with 0 leaves the queue full; drawing with 1 empties it.
    spaceDrawFlares(0);
    EXPECT_EQ(spaceQueuedFlareCount(), kMaxFlares);
    spaceDrawFlares(1);
    EXPECT_EQ(spaceQueuedFlareCount(), 0);
    // The low byte is what is kept: 0x1A5 & 0xFF is 0xA5.
    spaceSetFog(0x1A5);
    EXPECT_EQ(spaceGetFog(), 0xA5);
    spaceSetFog(0);
    EXPECT_EQ(spaceGetFog(), 0);
}

}  // namespace

namespace {

// Synthetic colour tables for the drawing: every entry follows a formula, so
// a wrong row or column shows.
void syntheticColours() {
    // One level further adds 1 and one colour further adds 7, modulo 256.
    for (int c = 0; c < 256; ++c)
        for (int l = 0; l < 256; ++l) color_intensity_table[c][l] = static_cast<u8>(c * 7 + l);
    for (int v = 0; v < kInverseMapSize; ++v)
        color_inverse_map[v] =
            static_cast<u8>(((v >> 10) & 31) * 7 + ((v >> 5) & 31) * 3 + (v & 31));
}

// Adds what drawing needs to the catalogue of StarfieldTest: known colours, a bitmap, and a
// current view with a camera.
class StarfieldDrawTest : public StarfieldTest {
protected:
    void SetUp() override {
        StarfieldTest::SetUp();
        syntheticColours();
        // The bitmap gets its full size before the view takes its address. Tests refill it in
        // place, since a reallocation would leave the view with a dangling pointer.
        pixels.assign(kW * kH, 0);
        view = viewCreate(0, pixels.data(), 0, 0, kW, kH, kW, nullptr, kW / 2, kH / 2, 1.5707964f,
                          0.75f, 1.0f, 1000.0f, 1.0f, 0.0f);
        camera = objectCreate();
        viewSetCamera(view, camera);
        viewSetCurrent(view);
    }
    void TearDown() override {
        // Takes things down in reverse: the view is no longer current when it is freed, and the
        // camera goes after the view.
        viewSetCurrent(nullptr);
        viewFree(view);
        objectFree(camera);
        StarfieldTest::TearDown();
    }
    static constexpr int kW = 160, kH = 120;
    std::vector<u8> pixels;
    View3D* view = nullptr;
    Object3D* camera = nullptr;
};

TEST_F(StarfieldDrawTest, OneFrameInTheEightBitBitmap) {
    spaceInitStarfield();
    // Turn the camera so that a good part of the field is in front.
    objectSetRotation(camera, 0.3f, 1.1f, 0.0f);
    showStarfield(view);
    EXPECT_MATCHES_REFERENCE("space/starfield_8bit.png",
                             pngwriter::encodeGrey(pixels.data(), kW, kH, kW));
    int drawn = 0;
    for (u8 p : pixels) drawn += p != 0;
    EXPECT_GT(drawn, 5);
    // With few_stars only slots 0-99 are drawn, background objects as points.
    std::vector<u8> all = pixels;
    // Cleared so that the second count covers the second drawing alone, without pixels left from
    // the first.
    std::fill(pixels.begin(), pixels.end(), 0);
    optionsSetFlag(kOptFewStars);
    showStarfield(view);
    int fewer = 0;
    for (u8 p : pixels) fewer += p != 0;
    EXPECT_LT(fewer, drawn);
}

// In flight the camera hangs from the ship: turning the ship turns the sky
// exactly as turning a free camera the same way does.
TEST_F(StarfieldDrawTest, ACameraUnderATurningShipSeesTheSkyTurn) {
    spaceInitStarfield();
    objectSetRotation(camera, 0.3f, 1.1f, 0.0f);
    showStarfield(view);
    // A copy, as the same bitmap is cleared and drawn again.
    const std::vector<u8> free = pixels;
    std::fill(pixels.begin(), pixels.end(), 0);
    spaceInitStarfield();  // the same field again (stars twinkle from frame to frame)
    // The camera's own turn is undone, so the ship's equal turn is the one that acts on the sky.
    objectSetRotation(camera, 0.0f, 0.0f, 0.0f);
    Object3D* ship = objectCreate();
    // The ship also stands far from the origin; the equal pictures show that position does not
    // move the stars.
    objectSetPosition(ship, 500.0f, -20.0f, 3000.0f);
    objectSetRotation(ship, 0.3f, 1.1f, 0.0f);
    objectAttach(ship, camera);
    showStarfield(view);
    EXPECT_EQ(pixels, free);
    // Freeing an object frees what is attached to it, so the camera is detached first; TearDown
    // frees it once more otherwise.
    objectDetach(camera);
    objectFree(ship);
}

}  // namespace

#include "ships_fake.h"

namespace {

TEST_F(StarfieldDrawTest, FogSetsTheDepthRangeAndBlocksShields) {
    // Installed after SetUp, which resets the modules. The reference follows the record, so the
    // flag can be read after each call to spaceSetFog.
    const spacetest::ShipsFake& ships = spacetest::installShipsFake();
    spaceSetFog(0x25);
    EXPECT_EQ(view->farDistance, 4000.0f);
    EXPECT_EQ(view->nearDistance, 2.0f);
    EXPECT_EQ(view->fogColour, 0x25);
    EXPECT_EQ(view->hazeStart, 1.0f);
    EXPECT_TRUE(ships.shieldsBlocked);
    // Fog hides the background models and the lens flares.
    spaceSetFog(0);
    // The number 80000 is none of viewCreate's arguments, so the range without fog is set by the
    // call and not restored from the view's creation.
    EXPECT_EQ(view->farDistance, 80000.0f);
    EXPECT_EQ(view->fogColour, 0);
    EXPECT_EQ(view->hazeStart, 0.5f);
    EXPECT_FALSE(ships.shieldsBlocked);
}

}  // namespace
