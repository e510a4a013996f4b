/*
 * Checks the work done on objects each frame: moving them across location borders, preparing them
 * for drawing, counting down lives and stepping animations. Objects are built by hand with a bare
 * 3D root instead of being loaded, so a test sets just the fields it needs. objmgrUpdateAll
 * advances lives and clips by the simulated step, while objmgrDrawAll removes what has expired, so
 * an expired object stays in the list between the two. Structures that a test lends to an object
 * are unhooked before they go away.
 */
#include "space/world/objframe.h"

#include <cstdlib>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "krx/core/random.h"
#include "shell/frameclock.h"
#include "space/effects/fire.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class ObjframeTest : public SpaceTest {
protected:
    // The life of -1 matters: with 0 the next objmgrDrawAll would take the object for an expired
    // one and delete it.
    SpaceObject* withRoot(int type) {
        SpaceObject* o = objmgrAlloc();
        o->type = static_cast<u32>(type);
        o->object = objectCreate();
        o->object->life = -1;
        return o;
    }
};

TEST_F(ObjframeTest, CrossingABorderWrapsThePositionAndCarriesTheLocation) {
    SpaceObject* o = withRoot(kObjExternal);
    // Both axes start just inside the border, and one step of 400 carries them over. x goes from
    // 4194400 to -4194209 and its system from 15 to 0 with a carry, sector 3 to 4. z mirrors it:
    // system 0 becomes 15 and borrows, sector 5 to 4.
    o->object->position = {4194000.0f, 10.0f, -4194000.0f};
    o->object->localVelocity = {400.0f, 0.0f, -400.0f};
    o->location = {{0, 0, 0}, {3, 4, 5}, {15, 7, 0}};
    objmgrMove(o);
    // x: 4194400 - 8388609 (then the motion adds the velocity).
    EXPECT_FLOAT_EQ(o->object->position.x, 4194400.0f - 8388609.0f);
    EXPECT_FLOAT_EQ(o->object->position.z, -4194400.0f + 8388609.0f);
    EXPECT_EQ(o->location.system[0], 0);
    EXPECT_EQ(o->location.sector[0], 4) << "system 15 carries into the sector";
    EXPECT_EQ(o->location.system[2], 15);
    EXPECT_EQ(o->location.sector[2], 4);
    EXPECT_EQ(o->location.system[1], 7);
}

TEST_F(ObjframeTest, EveryLocationObjectsAreDrawnAnywhere) {
    struct Case {
        u32 flags;
        bool here;
        int drawn;
    };
    // kObjEveryLocation overrides both the hidden flag and a different location; without it either
    // one is enough to keep the object from being drawn.
    const Case cases[] = {
        {0, true, 1},
        {0, false, 0},
        {kObjHidden, true, 0},
        {kObjEveryLocation | kObjHidden, false, 1},
        {kObjEveryLocation, false, 1},
    };
    spaceResetLocation();
    for (const Case& c : cases) {
        SpaceObject* o = withRoot(kObjPlanet);
        o->flags = c.flags;
        // Sector 0 matches the location set by spaceResetLocation, sector 1 does not.
        o->location.sector[0] = c.here ? 0 : 1;
        EXPECT_EQ(objmgrPrepareObject(o), c.drawn) << c.flags << " " << c.here;
        objmgrDelete(o);
    }
}

TEST_F(ObjframeTest, AHazeFacesACameraRidingOnAShip) {
    // The view's camera is a child of the ship's object at the ship's centre
    // (the follow camera): its own position is in the ship's frame.
    std::vector<u8> pixels(64 * 48);
    View3D* view = viewCreate(0, pixels.data(), 0, 0, 64, 48, 64, nullptr, 32, 24, 1.5707964f,
                              0.75f, 1.0f, 100000.0f, 1.0f, 0.0f);
    Object3D* ship = objectCreate();
    Object3D* camera = objectCreate();
    objectAttach(ship, camera);
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    struct Case {
        const char* where;
        Point3D ship;
    };
    const Case cases[] = {
        {"beside the planet on +X", {5000.0f, 0.0f, 1000.0f}},
        {"above it", {1000.0f, 6000.0f, 0.0f}},
        {"behind it on -Z", {1000.0f, 0.0f, -7000.0f}},
    };
    SpaceObject* planet = withRoot(kObjPlanet);
    planet->object->position = {1000.0f, 0.0f, 0.0f};
    SpaceObject* haze = withRoot(kObjCorona);
    PlanetData data{};
    data.haze = haze;
    // The planet borrows a structure on the stack, so the pointer is cleared again before the test
    // ends.
    planet->bodyData = &data;
    spaceResetLocation();
    for (const Case& c : cases) {
        ship->position = c.ship;
        // Only the planet is prepared; turning its haze is part of that.
        objmgrPrepareObject(planet);
        // The haze's Z axis (third column) points from the planet to the ship.
        Point3D want{c.ship.x - 1000.0f, c.ship.y, c.ship.z};
        // The first row gives (4000, 0, 1000), which normalises to about (0.970, 0, 0.243). Using
        // the camera's own position, zero in the ship's frame, would give the same direction in
        // each row.
        vecNormalize(&want);
        const float* m = haze->object->orientation.m;
        EXPECT_NEAR(m[2], want.x, 1e-3) << c.where;
        EXPECT_NEAR(m[5], want.y, 1e-3) << c.where;
        EXPECT_NEAR(m[8], want.z, 1e-3) << c.where;
    }
    planet->bodyData = nullptr;
    // Undone from the outside in: the view stops being current before it is freed, and the camera
    // leaves the ship before either object goes.
    viewSetCurrent(nullptr);
    viewFree(view);
    objectDetach(camera);
    objectFree(camera);
    objectFree(ship);
}

TEST_F(ObjframeTest, CoronaFlickerStaysInItsRangeOnTheClock) {
    Object3D* first = objectCreate();
    first->pointCount = 4;
    // calloc leaves points 1 and 3 at zero; point 1 is compared with that at the end.
    first->pointLight = static_cast<float*>(std::calloc(4, sizeof(float)));
    first->pointLight[0] = 1.0f;
    first->pointLight[2] = 0.33f;
    LwScene scene{};
    scene.objectCount = 1;
    scene.objects = &first;
    SpaceObject corona{};
    corona.scene = &scene;
    i32 points[2] = {0, 2};
    i32 directions[2] = {1, -1};
    SunData sun{};
    sun.corona = &corona;
    sun.flickerPoints = points;
    sun.flickerDirections = directions;
    sun.flickerCount = 2;
    sun.flickerTimer = 125;
    EXPECT_EQ(objmgrFlickerCorona(&sun, 0), 0) << "125 does not exceed the period";
    for (int frame = 0; frame < 2000; ++frame) {
        objmgrFlickerCorona(&sun, 37);
        for (int p : points) {
            // Point 2 starts at 0.33 heading down and is held to the range from the second update
            // on.
            if (frame == 0 && p == 2) continue;  // starts below the range
            EXPECT_GE(first->pointLight[p], kFlickerMin);
            EXPECT_LE(first->pointLight[p], 1.0f);
        }
        // The timer must be brought back when it passes the period, so it can overshoot by at most
        // one step of 37.
        EXPECT_LE(sun.flickerTimer, kFlickerPeriod + 37);
    }
    EXPECT_EQ(first->pointLight[1], 0.0f) << "points that do not flicker stay";
    std::free(first->pointLight);
    // The array was released by the test itself, so pointer and count are cleared before
    // objectFree sees the object.
    first->pointLight = nullptr;
    first->pointCount = 0;
    objectFree(first);
}

TEST_F(ObjframeTest, TheTickCountsLivesDownAndExpiredObjectsGoAtTheNextFrame) {
    gameClearLastSimulatedTick();  // a 10 ms step
    SpaceObject* dying = withRoot(kObjAsteroid);
    dying->object->life = 15;
    SpaceObject* forever = withRoot(kObjAsteroid);
    objmgrUpdateAll();
    EXPECT_EQ(dying->object->life, 5);
    objmgrUpdateAll();
    EXPECT_EQ(dying->object->life, 0) << "not below 0";
    EXPECT_EQ(forever->object->life, -1);
    // The updates only brought the life to 0; it is this call that removes the object.
    objmgrDrawAll();
    EXPECT_EQ(objmgrGetNext(nullptr), forever);
    EXPECT_EQ(objmgrGetNext(forever), nullptr);
}

TEST_F(ObjframeTest, AnExpiredObjectExplodesWithTheSeededChance) {
    // The first draw of each seed decides: below 4095 of 32768 it explodes.
    int explosions = 0;
    for (u32 seed = 0; seed < 40; ++seed) {
        randomSeed(seed);
        const bool explodes = randomNext() < 4095;
        explosions += explodes;
        SpaceObject* o = withRoot(kObjAsteroid);
        o->object->life = 0;
        o->object->position = {5, 6, 7};
        // Seeding again replays the draw peeked at above, so objmgrDrawAll decides on the same
        // number.
        randomSeed(seed);
        objmgrDrawAll();
        EXPECT_EQ(objmgrGetNext(nullptr), nullptr) << seed;
        Explosion* e = fireFirstExplosion();
        EXPECT_EQ(e != nullptr, explodes) << seed;
        if (e) {
            EXPECT_EQ(e->position.x, 5.0f);
            EXPECT_EQ(e->scale, 1.0f);
            EXPECT_NE(e->light, nullptr);
        }
        // Otherwise an explosion left from this seed would be found under the next one.
        fireClearAll();
    }
    // About one seed in eight should explode, some 5 of 40. Requiring both outcomes keeps the loop
    // from passing with one branch untested.
    EXPECT_GT(explosions, 0);
    EXPECT_LT(explosions, 40);
}

TEST_F(ObjframeTest, AClipEndingStartsItsNextAnimation) {
    gameClearLastSimulatedTick();
    SpaceObject* o = withRoot(kObjPlanet);
    // 100 frames a second: one frame a simulated step of 10 ms.
    writeScene("a", 2, 100);
    writeScene("b", 3, 100);
    LwScene* scene = lwLoadSceneFile(nullptr, "a", nullptr);
    ASSERT_NE(scene, nullptr);
    // Passing the existing scene adds the file to it as a second clip instead of making a new
    // scene.
    lwLoadSceneFile(scene, "b", nullptr);
    ASSERT_EQ(scene->clipCount, 2);
    o->scene = scene;
    o->animationCount = 2;
    // Clip 0 leads to animation 1, which runs backwards and so starts at frame 2 of its 3.
    i8 next[2] = {1, -1};
    i8 direction[2] = {1, -1};
    o->nextAnimation = next;
    o->direction = direction;
    o->animationRunning = 1;
    lwSetClip(scene, 0, 1);
    objmgrUpdateAll();  // frame 1
    EXPECT_EQ(scene->currentClip, 0);
    objmgrUpdateAll();  // the end: the next animation from its last frame
    EXPECT_EQ(scene->currentClip, 1);
    EXPECT_EQ(scene->clips[1].currentFrame, 2);
    // The arrays are locals and the scene is freed here, so the object must let go of them before
    // it is deleted.
    o->nextAnimation = nullptr;
    o->direction = nullptr;
    o->scene = nullptr;
    o->animationCount = 0;
    lwFreeScene(scene);
}

}  // namespace
