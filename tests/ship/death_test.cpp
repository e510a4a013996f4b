// Death and break-up of ships of the class "tst", blowing resources off
// the model, the crew-dead step, the player's death and the camera modes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/random.h"
#include "model_fixture.h"
#include "shell/frameclock.h"
#include "ship/bridge/screen.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/update.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/world/objmgr.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// Drives ships to their end in different ways and checks what is left behind. A test makes a ship,
// calls shipKill, blows a part off or raises a flag by hand, and then steps updateShip, which does
// the timed work. Results are read from the ship's flags and timers, the explosion list, the
// debris objects, the log and the recorded upper-layer calls. The counter g_died and the list
// g_blasts are globals shared with the plain callback functions, so a test resets them before it
// counts.
class Death : public ModelShipTest {
protected:
    void SetUp() override {
        ModelShipTest::SetUp();
        gameResetFrameTimer();  // steps of 10 ms
        // A fixed seed makes the random choices repeat from run to run, so the checks on the
        // explosions see the same sequence.
        randomSeed(7);
        writeClass(testClassText());
    }
    static std::vector<float> explosionScales() {
        std::vector<float> scales;
        for (const Explosion* e = fireFirstExplosion(); e; e = e->next) scales.push_back(e->scale);
        return scales;
    }
    // Tells a large explosion by its scale of exactly 10. The float comparison is exact because 10
    // has an exact binary form. Only explosions still in the list are counted.
    static int largeExplosions() {
        const std::vector<float> s = explosionScales();
        return static_cast<int>(std::count(s.begin(), s.end(), 10.0f));
    }
    static int debrisCount() {
        int n = 0;
        for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
            n += objmgrGetType(o) == kObjExternal;
        return n;
    }
};

int g_died = 0;
void countDied(ShipRecord*) { ++g_died; }

TEST_F(Death, SmallExplosionsFor1500MsThenTheLargeOneThenTheBreakUp) {
    ShipRecord* ship = makeModelShip();
    shipKill(ship);
    EXPECT_EQ(ship->deathTotal, kDeathTime);
    std::vector<int> smallAt;  // elapsed ms of each small explosion
    size_t count = 0;
    // 150 steps of 10 ms end exactly at 1500 ms, the moment of the large explosion and one update
    // before the break-up.
    for (int step = 0; step < 150; ++step) {
        updateShip(ship);
        const std::vector<float> scales = explosionScales();
        // A longer list means that an explosion was added in this step, and the front entry is
        // taken as the new one. A front scale of 10 is the large explosion and is kept out of the
        // small ones.
        if (scales.size() > count && scales.front() != 10.0f) smallAt.push_back(ship->deathElapsed);
        count = scales.size();
    }
    EXPECT_EQ(ship->deathElapsed, 1500);
    EXPECT_EQ(largeExplosions(), 1);
    EXPECT_EQ(ship->smallExplosionTimer, -1);
    EXPECT_FALSE(smallAt.empty());
    for (size_t i = 0; i < smallAt.size(); ++i) {
        // Small explosions fall on multiples of 250 ms but need not use each one: times of 250 and
        // 750 pass, 250 and 400 do not.
        EXPECT_EQ(smallAt[i] % 250, 0) << smallAt[i];
        if (i > 0) {
            EXPECT_GE(smallAt[i] - smallAt[i - 1], 250);
        }
    }
    EXPECT_FALSE(ship->flags & kShipDeleted);
    // The large explosion and the break-up are separate updates: at 1500 ms the ship is still
    // whole, and this extra step swaps the dying flag for the broken-up and deleted ones.
    updateShip(ship);
    EXPECT_TRUE(ship->flags & kShipBrokenUp);
    EXPECT_TRUE(ship->flags & kShipDeleted);
    EXPECT_FALSE(ship->flags & kShipDying);
    // The hull and the turret each leave their debris; the hull has one
    // debris file, the turret two.
    EXPECT_EQ(debrisCount(), 3);
    // updateShip only marks the ship as deleted; the pass over all ships takes it out of the
    // count.
    shipUpdateAll();
    EXPECT_EQ(shipCount(), 0);
}

// One call of the damage callback. The ship pointers serve only for comparison by address.
struct Blast {
    ShipRecord* ship;
    int amount;
    int kind;
    ShipRecord* attacker;
};
std::vector<Blast> g_blasts;
void recordBlast(ShipRecord* ship, int amount, int kind, ShipRecord* attacker) {
    g_blasts.push_back(Blast{ship, amount, kind, attacker});
}

TEST_F(Death, TheBlastComesFromTheGenerator) {
    shipDamageCallback(recordBlast);
    for (int network : {0, 1}) {
        g_blasts.clear();
        upperLayers().networkOpen = network;
        ShipRecord* ship = makeModelShip(5.0f, 0.0f, 0.0f);
        // A neighbour 10 away, its shields down: the blast (radius 20) meets
        // it whole.
        ShipRecord* near = makeModelShip(5.0f, 0.0f, 10.0f);
        if (near->shields) near->shields->flags &= ~kResOn;
        // Raising this flag by hand skips the 1500 ms of dying, so a single update breaks the ship
        // up.
        ship->flags |= kShipExplodeNow;
        updateShip(ship);
        EXPECT_TRUE(ship->flags & kShipDeleted);
        // Both ends must match this pass's ships, so damage to another ship or from another
        // attacker is not taken for the blast.
        const auto blast = std::find_if(g_blasts.begin(), g_blasts.end(), [&](const Blast& b) {
            return b.ship == near && b.attacker == ship;
        });
        if (network) {
            EXPECT_EQ(blast, g_blasts.end());  // the owner's machine sends the damage
            // There is no recorded entry in this pass, so it has to leave before the checks that
            // read through the iterator.
            continue;
        }
        ASSERT_NE(blast, g_blasts.end());
        EXPECT_EQ(blast->amount, 30);  // 300 units / 10
        EXPECT_EQ(blast->kind, 3);
        for (const Blast& b : g_blasts) EXPECT_NE(b.ship, ship) << "the exploding ship is left out";
    }
}

TEST_F(Death, AnOverlayDefersTheBreakUpWithOneExplosionAndOneDiedCall) {
    g_died = 0;
    shipDiedCallback(countDied);
    ShipRecord* ship = makeModelShip();
    ship->flags |= kShipOverlayPushed;
    shipKill(ship);
    // 200 steps make 2000 ms, well past the large explosion at 1500 ms. The updates after that
    // find the break-up still held back and must neither explode nor report the death again.
    for (int step = 0; step < 200; ++step) updateShip(ship);
    EXPECT_FALSE(ship->flags & kShipDeleted);
    EXPECT_TRUE(ship->flags & kShipExplodeNow);
    EXPECT_EQ(g_died, 1);
    EXPECT_EQ(largeExplosions(), 1);
    ship->flags &= ~kShipOverlayPushed;
    // Once the overlay is gone the next update finishes the break-up. Both counts stay at 1,
    // because the explosion and the died call already came while it was held back.
    updateShip(ship);
    EXPECT_TRUE(ship->flags & kShipDeleted);
    EXPECT_FALSE(ship->flags & kShipExplodeNow);
    EXPECT_EQ(g_died, 1);
    EXPECT_EQ(largeExplosions(), 1);
    shipRemoveDiedCallback(countDied);
}

// The player's ship that dies under a station: once the station closes the
// view still passes to the camera and the death is recorded.
TEST_F(Death, ThePlayersDeferredDeathStillPassesTheViewToTheCamera) {
    ShipRecord* ship = makeModelShip();
    shipSetPlayerPointer(ship);
    ship->flags |= kShipOverlayPushed;
    shipKill(ship);
    for (int step = 0; step < 200; ++step) updateShip(ship);
    EXPECT_FALSE(ship->flags & kShipDeleted);
    // While the break-up is held back the player's death is not yet recorded; the state moves from
    // 0 to 1 only with the update that deletes the ship.
    EXPECT_EQ(shipGetPlayerDeathState(), 0);
    ship->flags &= ~kShipOverlayPushed;
    updateShip(ship);
    EXPECT_TRUE(ship->flags & kShipDeleted);
    ShipRecord* camera = shipGetExternalCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(shipGetPlayer(), camera);
    EXPECT_EQ(shipGetPlayerDeathState(), 1);
}

TEST_F(Death, KillingADyingShipOrTheCameraDoesNothing) {
    ShipRecord* ship = makeModelShip();
    shipKill(ship);
    for (int step = 0; step < 10; ++step) updateShip(ship);
    shipKill(ship);
    // Ten steps of 10 ms give 100. A second kill that started the death again would have set the
    // elapsed time back.
    EXPECT_EQ(ship->deathElapsed, 100);
    // This camera is not registered through shipSetExternalCamera; its name is all the test gives
    // it to be known by.
    ShipRecord* camera = makeShip("External Camera");
    shipKill(camera);
    EXPECT_FALSE(camera->flags & kShipDying);
}

TEST_F(Death, AShipWithoutAModelExplodesAtOnce) {
    ShipRecord* ship = makeShip();
    ship->object = objectCreate();
    shipKill(ship);
    updateShip(ship);  // 10 ms: nothing yet
    EXPECT_FALSE(ship->flags & kShipDeleted);
    // With the step above this makes 25 steps, or 250 ms, against the 1500 ms that a ship with a
    // model takes.
    for (int step = 0; step < 24; ++step) updateShip(ship);
    EXPECT_TRUE(ship->flags & kShipDeleted);  // at 250 ms
    EXPECT_EQ(largeExplosions(), 1);
}

TEST_F(Death, BlowOffReplacesThePartInEveryRangeAndDestroysItsResources) {
    ShipRecord* ship = makeModelShip();
    ShipResource* zeltors = ship->primaryWeapon;
    // The old parts are noted before the blow-off and later compared only by address, never read,
    // since the call replaces them.
    const Object3D* oldTurret[2] = {partNamed(ship->rangeScenes[0], "turret.lwo"),
                                    partNamed(ship->rangeScenes[1], "turret.lwo")};
    shipBlowOffResource(zeltors);
    EXPECT_TRUE(logHas("Resource Zeltors blowing up\n"));
    // Each range has its own scene, so the swap must happen in both: a new part under the same
    // name, again hanging from the hull.
    for (int range = 0; range < 2; ++range) {
        const Object3D* turret = partNamed(ship->rangeScenes[range], "turret.lwo");
        ASSERT_NE(turret, nullptr);
        EXPECT_NE(turret, oldTurret[range]);
        EXPECT_EQ(objectGetUserData(turret), -1);
        EXPECT_EQ(turret->parent, partNamed(ship->rangeScenes[range], "hull.lwo"));
    }
    EXPECT_TRUE(zeltors->flags & kResDestroyed);
    EXPECT_EQ(ship->beamMounts[2].part, nullptr);  // the turret's mount
    EXPECT_NE(ship->beamMounts[0].part, nullptr);
    // The flag is also set when a blow-off is still waiting, so it does not show that the part was
    // replaced; the changed part address does.
    EXPECT_TRUE(zeltors->flags & kResBlowOffPending);
    EXPECT_EQ(debrisCount(), 2);
    EXPECT_NE(pointmgrFirstStreak(), nullptr);  // sparks from the damaged part
    EXPECT_FALSE(ship->flags & kShipDying);
    // The hull is the main body: losing it kills the ship.
    shipBlowOffResource(ship->hull);
    EXPECT_TRUE(logHas("Found main body, blowing up ship\n"));
    EXPECT_TRUE(ship->flags & kShipDying);
}

TEST_F(Death, BlowOffUnderASpreadBlastWaitsForTheNextUpdate) {
    ShipRecord* ship = makeModelShip();
    ShipResource* zeltors = ship->primaryWeapon;
    const Object3D* turret = partNamed(ship->rangeScenes[0], "turret.lwo");
    // With this flag on the ship, shipBlowOffResource only marks the resource and leaves the model
    // alone. The next updateShip swaps the part and clears the flag.
    ship->flags |= kShipBlowOffPending;
    shipBlowOffResource(zeltors);
    EXPECT_EQ(partNamed(ship->rangeScenes[0], "turret.lwo"), turret);
    EXPECT_TRUE(zeltors->flags & kResBlowOffPending);
    updateShip(ship);
    EXPECT_FALSE(ship->flags & kShipBlowOffPending);
    EXPECT_NE(partNamed(ship->rangeScenes[0], "turret.lwo"), turret);
}

TEST_F(Death, AMissingDamagedPartEndsTheProgram) {
    std::remove(dir.file("ships/tst/high/pieces1/turret.lwo").c_str());
    ShipRecord* ship = makeModelShip();
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
    // ship is made outside it and must therefore load without the missing file.
    EXPECT_EXIT(shipBlowOffResource(ship->primaryWeapon), testing::ExitedWithCode(1), "");
}

TEST_F(Death, TheCrewDiesOfLifeSupportFailure) {
    g_died = 0;
    shipDiedCallback(countDied);
    ShipRecord* ship = makeModelShip();
    shipSetPlayerPointer(ship);
    ship->flags |= kShipCrewDead;
    // One update handles the crew's death and clears its flag, so the died callback runs once. The
    // ship stays whole, with its hull at full health, but disabled.
    updateShip(ship);
    EXPECT_FALSE(ship->flags & kShipCrewDead);
    EXPECT_EQ(ship->repairRate, 0.0f);
    EXPECT_EQ(ship->rechargeRate, 0.0f);
    EXPECT_EQ(ship->impulse->health, 0.0f);
    EXPECT_FALSE(resourceIsEnabled(ship->impulse));
    EXPECT_EQ(ship->hull->health, 1.0f);
    EXPECT_TRUE(ship->flags & kShipDisabled);
    EXPECT_EQ(g_died, 1);
    EXPECT_EQ(shipGetPlayer(), ship);  // the player's ship still
    // State 2 marks a crew lost with the ship still there; a break-up that hands the view to the
    // camera gives 1.
    EXPECT_EQ(shipGetPlayerDeathState(), 2);
    EXPECT_TRUE(logHas("Ship's dead, life support ran out.\n"));
    shipRemoveDiedCallback(countDied);
}

TEST_F(Death, ThePlayersDeathPassesTheViewToTheCamera) {
    ShipRecord* ship = makeModelShip(100.0f, 0.0f, 0.0f);
    shipSetPlayerPointer(ship);
    ship->flags |= kShipExplodeNow;
    updateShip(ship);
    EXPECT_TRUE(logHas("Player ship died\n"));
    EXPECT_TRUE(logHas("No external camera, creating a new one\n"));
    ShipRecord* camera = shipGetExternalCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->name, "external camera");
    EXPECT_EQ(shipGetPlayer(), camera);
    // The new camera stands three ship radii further along x: a radius of 4 would put it at 112.
    const float d = 3.0f * ship->radius;
    EXPECT_FLOAT_EQ(camera->object->position.x, 100.0f + d);
    EXPECT_EQ(shipGetPlayerDeathState(), 1);
    EXPECT_EQ(upperLayers().keyDispatch.back(), 1);
}

TEST_F(Death, CameraModesCycle) {
    ShipRecord* camera = makeShip("External Camera");
    camera->object = objectCreate();
    // The camera is made and registered before the ship, and the check below expects it first in
    // the ship list.
    shipSetExternalCamera(camera);
    ShipRecord* ship = makeModelShip();
    shipSetPlayerPointer(ship);
    EXPECT_EQ(shipGetNext(nullptr), camera);
    std::vector<int> modes;
    // Five presses step through modes 1 to 5 and the sixth wraps to 0. The first five each send a
    // follow order, the last sends "off".
    for (int press = 0; press < 6; ++press) {
        shipStepCameraMode();
        modes.push_back(shipGetCameraMode());
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    int follows = 0;
    for (const AiOrder& c : upperLayers().orders) {
        if (c.word != "camerafollow2") continue;
        ++follows;
        const double length = std::sqrt(c.values[0] * c.values[0] + c.values[1] * c.values[1] +
                                        c.values[2] * c.values[2]);
        // The offset's direction may differ between modes, but its length stays at five scene
        // radii, within rounding.
        EXPECT_NEAR(length, 5.0 * shipSceneRadius(ship), 1e-3);
    }
    EXPECT_EQ(follows, 5);
    EXPECT_EQ(upperLayers().orders.back().word, "off");
    EXPECT_EQ(upperLayers().orders.back().ship, "External Camera");
    EXPECT_EQ(shipGetPlayer(), ship);
    // Warping blocks the key.
    ship->flags |= kShipWarpingOut;
    shipStepCameraMode();
    // An accepted press would have moved the mode from 0 to 1.
    EXPECT_EQ(shipGetCameraMode(), 0);
}

}  // namespace
}  // namespace shiptest
