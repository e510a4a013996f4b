// The sensor flicker of the player's ship under fog, and the target band
// that every ship's sensor step refreshes.
#include <gtest/gtest.h>

#include "engine3d/object.h"
#include "krx/core/random.h"
#include "ship/control/control.h"
#include "ship/control/sensors.h"
#include "ship/core/shipmem.h"
#include "ship_fixture.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace shiptest {
namespace {

// Builds ships along the x axis with a Sensors resource of chosen health, aims them at targets and
// calls shipSensorFlicker directly. The tests then read what that one call did to the ship's
// target, subtarget and their saved counterparts.
class Sensors : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        const i32 zero[3] = {0, 0, 0};
        spaceSetLocation(zero, zero, zero);  // the ships are made there
    }
    // A ship at x whose Sensors run at the given efficiency (their health).
    ShipRecord* shipAt(const char* name, float x, float efficiency) {
        ShipRecord* ship = makeShip(name);
        ship->object = objectAt(x);
        ship->sensors = addResource(ship, "Sensors", 100, 100);
        // addResource hands the resource back switched off, so it is turned on here.
        shipTurnOnResource(ship->sensors);
        // The adjustment is a difference from full health: 0.5 passes -0.5, and 1.0 passes 0 and
        // changes nothing.
        resourceAdjustHealth(ship->sensors, efficiency - 1.0f);
        return ship;
    }
    // An object at x; the ship it is given to owns it.
    Object3D* objectAt(float x) {
        Object3D* o = objectCreate();
        o->position = Point3D{x, 0.0f, 0.0f};
        return o;
    }
    static void setTarget(ShipRecord* ship, void* pointer, u32 type) {
        // The ship owns its target record, so the one being replaced is released first. The new
        // record starts with band and squared distance at 0, which leaves both for the flicker
        // step to fill in.
        SHIP_FREE(ship->target);
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{type, 0, 0.0f, pointer};
    }
    // Runs the flicker once per ms until the player's target is hidden;
    // false when it never is within `frames`.
    bool flickerUntilHidden(ShipRecord* player, int frames) {
        // The target is checked before the clock moves, so on success now() is still the
        // millisecond of the hiding. The first test relies on this when it reads hiddenAt.
        for (int i = 0; i < frames; ++i) {
            shipSensorFlicker(player);
            if (!player->target) return true;
            runUntil(now() + 1);
        }
        return false;
    }
};

// Follows one hiding from start to end with sensors at 0.5: the target and subtarget move to the
// saved fields, a newly chosen target takes their place there, and that one comes back when the
// time is up.
TEST_F(Sensors, WeakSensorsHideTheTargetForHalfASecondOrSo) {
    ShipRecord* player = shipAt("Player", 0.0f, 0.5f);
    ShipRecord* enemy = shipAt("Enemy", 1000.0f, 1.0f);
    shipSetPlayerPointer(player);
    shipBlockShieldsAll(1);
    // Type 1 goes with a ship as the pointer; the last test uses type 2 for a space object.
    setTarget(player, enemy, 1);
    auto* subtarget = static_cast<SubtargetRecord*>(TRACKED_MALLOC(sizeof(SubtargetRecord)));
    *subtarget = SubtargetRecord{1, enemy->sensors, 0};
    player->subtarget = subtarget;
    // A fixed seed repeats the same random sequence on each run, so whether the target hides
    // within the 1000 calls does not vary.
    randomSeed(1234);
    ASSERT_TRUE(flickerUntilHidden(player, 1000));
    const u32 hiddenAt = now();
    ASSERT_NE(player->savedTarget, nullptr);
    EXPECT_EQ(player->savedTarget->pointer, enemy);
    // Compares addresses: the subtarget record itself is moved to the saved field, not a copy of
    // it.
    EXPECT_EQ(player->savedSubtarget, subtarget);
    EXPECT_EQ(player->subtarget, nullptr);

    // A target chosen while hidden is hidden too.
    setTarget(player, enemy, 1);
    // The clock has not moved since hiddenAt was read, so both hidings fall in the same
    // millisecond and the times below hold for the second one as well.
    shipSensorFlicker(player);
    EXPECT_EQ(player->target, nullptr);
    EXPECT_EQ(player->savedSubtarget, nullptr);  // the new target had none

    // Tests a window rather than an exact moment: still hidden 499 ms after the hiding, back by
    // 1000 ms.
    runUntil(hiddenAt + 499);
    shipSensorFlicker(player);
    EXPECT_EQ(player->target, nullptr);
    runUntil(hiddenAt + 1000);
    shipSensorFlicker(player);
    ASSERT_NE(player->target, nullptr);
    EXPECT_EQ(player->target->pointer, enemy);
    EXPECT_EQ(player->savedTarget, nullptr);
}

// Each case takes away one condition of the hiding seen in the first test. Efficiency 0 counts as
// such a case: dead sensors do not flicker, only weakened ones do.
TEST_F(Sensors, OnlyThePlayersSensorsUnderFogFlicker) {
    struct Case {
        const char* name;
        float efficiency;
        bool player;
        bool blocked;
    };
    const Case cases[] = {
        {"sensors at 0", 0.0f, true, true},
        {"shields not blocked", 0.5f, true, false},
        {"not the player's ship", 0.5f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = shipAt("Ship", 0.0f, c.efficiency);
        ShipRecord* enemy = shipAt("Enemy", 1000.0f, 1.0f);
        shipSetPlayerPointer(c.player ? ship : nullptr);
        shipBlockShieldsAll(c.blocked ? 1 : 0);
        setTarget(ship, enemy, 1);
        randomSeed(1234);
        // False means that the target was still there after each of the 1000 calls.
        EXPECT_FALSE(flickerUntilHidden(ship, 1000));
        shipBlockShieldsAll(0);
    }
}

// The player pointer is not set and shields are not blocked here, so a target that disappears was
// dropped, not hidden by the flicker.
TEST_F(Sensors, TheBandIsRefreshedAndLostTargetsDropped) {
    struct Case {
        const char* name;
        u32 targetFlags;
        int targetSystem;  // the target's star system (the current one is 0)
        float efficiency;  // the watching ship's sensors; < 0: none
        bool dropped;
        u32 band;
    };
    // At distance 1000 the band is 1 with full sensors, and lost efficiency adds three times the
    // loss: 0.5 gives 1 + 1.5 = 2.5, kept as 2, and 0 gives 1 + 3 = 4. A ship without the resource
    // gets no addition. The band of a dropped row is not read.
    const Case cases[] = {
        {"full sensors", 0, 0, 1.0f, false, 1},
        {"half sensors add 1.5", 0, 0, 0.5f, false, 2},
        {"sensors at 0 add 3", 0, 0, 0.0f, false, 4},
        {"no sensors", 0, 0, -1.0f, false, 1},
        {"another star system", 0, 3, 1.0f, true, 0},
        {"cloaked", kShipCloaked, 0, 1.0f, true, 0},
        {"hidden", kShipHidden, 0, 1.0f, true, 0},
        {"dying", kShipDying, 0, 1.0f, true, 0},
        {"marked for deletion", kShipDeleted, 0, 1.0f, true, 0},
        {"unscannable", kShipUnscannable, 0, 1.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship =
            c.efficiency < 0.0f ? makeShip("Watcher") : shipAt("Watcher", 0.0f, c.efficiency);
        // A watcher without sensors comes from makeShip alone, which gives it no object, and the
        // distance needs a position to start from.
        if (!ship->object) ship->object = objectAt(0.0f);
        ShipRecord* enemy = shipAt("Enemy", 1000.0f, 1.0f);
        enemy->flags |= c.targetFlags;
        enemy->location.system[0] = c.targetSystem;
        setTarget(ship, enemy, 1);
        // The subtarget is there to show that dropping a target takes its subtarget along.
        ship->subtarget = static_cast<SubtargetRecord*>(TRACKED_MALLOC(sizeof(SubtargetRecord)));
        *ship->subtarget = SubtargetRecord{1, enemy->sensors, 0};
        shipSensorFlicker(ship);
        if (c.dropped) {
            EXPECT_EQ(ship->target, nullptr);
            EXPECT_EQ(ship->subtarget, nullptr);
        } else {
            ASSERT_NE(ship->target, nullptr);
            EXPECT_EQ(ship->target->rangeBand, c.band);
            // 1000 squared; the efficiency changes the band but not the stored distance.
            EXPECT_FLOAT_EQ(ship->target->distanceSquared, 1e6f);
        }
    }
}

// One call refreshes both the current and the saved target, and each is dropped on its own: hiding
// the enemy clears the saved one while the planet stays targeted.
TEST_F(Sensors, SavedTargetsAndSpaceObjectsGetTheirBandsToo) {
    ShipRecord* ship = shipAt("Watcher", 0.0f, 1.0f);
    Object3D* far = objectCreate();
    far->position = Point3D{0.0f, 0.0f, 60000.0f};
    SpaceObject* planet = objmgrAddExternal(far, kObjPlanet);
    const i32 zero[3] = {0, 0, 0};
    // The same zero location that SetUp gave the ships, so only the objects' own positions
    // separate them.
    objmgrSetLocation(planet, zero, zero);
    setTarget(ship, planet, 2);
    ShipRecord* enemy = shipAt("Enemy", 1000.0f, 1.0f);
    // The saved target is put in place by hand, so the ship need not be the player's or have
    // flickered first.
    ship->savedTarget = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
    *ship->savedTarget = TargetRecord{1, 0, 0.0f, enemy};
    shipSensorFlicker(ship);
    ASSERT_NE(ship->target, nullptr);
    EXPECT_EQ(ship->target->rangeBand, 8u);  // 3.6e9 squared: beyond 2.5e9
    ASSERT_NE(ship->savedTarget, nullptr);
    EXPECT_EQ(ship->savedTarget->rangeBand, 1u);
    enemy->flags |= kShipHidden;
    shipSensorFlicker(ship);
    EXPECT_EQ(ship->savedTarget, nullptr);
    EXPECT_NE(ship->target, nullptr);
}

}  // namespace
}  // namespace shiptest
