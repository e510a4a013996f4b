// Speed limits, location tests and firepower: the top speed on a turn, all
// nine location words, the weighted fire of ready mounts by facing and the
// torpedo limit.
#include "ai/flight/limits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"
#include "ai/shipinfo/built_ship.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;
using combattest::BuiltShip;

constexpr Point3D kAtOrigin{0, 0, 0};
constexpr Point3D kAhead{0, 0, 1};
constexpr Point3D kBehind{0, 0, -1};

class LimitsTest : public AITest {};

TEST_F(LimitsTest, TopSpeedOnATurnAsATable) {
    struct Case {
        const char* name;
        float turnRates[3];
        double radius;
        double speed;
    };
    const Case cases[] = {
        {"no radius", {0.5f, 1.0f, 2.0f}, 0.0, 0.0},
        // 2 x 100 x sin 0.5 = 95.885..., below the top speed of 500.
        {"radius 100", {0.5f, 1.0f, 2.0f}, 100.0, 200.0 * std::sin(0.5)},
        // The second rate limits when it is the smaller.
        {"second rate smaller", {1.0f, 0.5f, 0.0f}, 100.0, 200.0 * std::sin(0.5)},
        // A wide turn: the top speed; the roll rate of 0 plays no part.
        {"very large radius", {0.5f, 1.0f, 0.0f}, 1e9, 500.0},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        // No Impulse resource: the top speed is MaxVelocity.
        built.ship.maxVelocity = 500.0f;
        for (int axis = 0; axis < 3; ++axis)
            built.ship.maxAngularVelocity[axis] = c.turnRates[axis];
        EXPECT_DOUBLE_EQ(AIMaxSpeedForRadius(&built.ship, c.radius), c.speed) << c.name;
    }
    BuiltShip built;
    built.ship.maxVelocity = 500.0f;
    built.ship.maxAngularVelocity[0] = 0.5f;
    built.ship.maxAngularVelocity[1] = 1.0f;
    EXPECT_NEAR(AIMaxSpeedForRadius(&built.ship, 100.0), 95.885, 5e-4);
    EXPECT_EQ(AIShipTopSpeed(&built.ship), 500.0);
}

TEST_F(LimitsTest, TheTopSpeedFollowsTheImpulseEngines) {
    BuiltShip built;
    built.ship.maxVelocity = 500.0f;
    ShipResource impulse{};
    impulse.health = 1.0f;
    built.ship.impulse = &impulse;
    // Switched off: no speed at all.
    EXPECT_EQ(AIShipTopSpeed(&built.ship), 0.0);
    EXPECT_EQ(AIMaxSpeedForRadius(&built.ship, 1e9), 0.0);
}

TEST_F(LimitsTest, LocationsDifferingInAnyOneWordDiffer) {
    BuiltShip a, b;
    SpaceObject body{};
    const GalaxyLocation here{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    a.ship.location = b.ship.location = body.location = here;
    EXPECT_EQ(SameLocation(&a.ship, &b.ship), 1);
    EXPECT_EQ(SameLocationAsObject(&a.ship, &body), 1);
    for (int word = 0; word < 9; ++word) {
        b.ship.location = body.location = here;
        i32* words[9] = {&b.ship.location.quadrant[0], &b.ship.location.quadrant[1],
                         &b.ship.location.quadrant[2], &b.ship.location.sector[0],
                         &b.ship.location.sector[1],   &b.ship.location.sector[2],
                         &b.ship.location.system[0],   &b.ship.location.system[1],
                         &b.ship.location.system[2]};
        *words[word] += 16;
        EXPECT_EQ(SameLocation(&a.ship, &b.ship), 0) << "word " << word;
        EXPECT_EQ(SameLocation(&b.ship, &a.ship), 0) << "word " << word;
        body.location = b.ship.location;
        EXPECT_EQ(SameLocationAsObject(&a.ship, &body), 0) << "word " << word;
    }
}

TEST_F(LimitsTest, BeamFirepowerByFacingAsATable) {
    // Two ready forward banks and one aft bank recharging for 500 ms, damage
    // 40: forward 40 x 20 x 0.1.
    struct Case {
        const char* name;
        int mode;
        double firepower;
    };
    const Case cases[] = {
        {"forward", kFireForward, 80.0},
        // The aft bank waits 500 ms: it adds nothing.
        {"aft", kFireAft, 0.0},
        {"all", 0, 80.0},
        {"both bits", kFireForward | kFireAft, 80.0},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        built.ship.primaryDamage = 40;
        built.armBeams(3);
        built.addBank(kAtOrigin, kAhead);
        built.addBank(kAtOrigin, kAhead);
        built.addBank(kAtOrigin, kBehind);
        built.bank(2)->flags |= kResRecharging;
        built.bank(2)->rechargeRemaining = 500.0f;
        EXPECT_DOUBLE_EQ(ShipFirepower(&built.ship, c.mode), c.firepower) << c.name;
    }
}

TEST_F(LimitsTest, AMountAboutToBeReadyAddsItsShare) {
    BuiltShip built;
    built.ship.primaryDamage = 10;
    built.armBeams(2);
    built.addBank(kAtOrigin, kBehind);
    built.addBank(kAtOrigin, kBehind);
    built.bank(0)->flags |= kResRecharging;
    built.bank(0)->rechargeRemaining = 3.5f;  // 4 ms: adds 6
    built.bank(1)->flags &= ~kResOn;          // adds nothing
    EXPECT_DOUBLE_EQ(ShipFirepower(&built.ship, kFireAft), 10 * 6 * 0.1);
}

TEST_F(LimitsTest, TheTorpedoLimitCutsTheTubesAsATable) {
    struct Case {
        const char* name;
        i16 limit;
        bool firstOff;  // tube 0 switched off
        double firepower;
    };
    // Four ready forward tubes, damage 25: each counted tube adds 25.
    const Case cases[] = {
        {"limit 2", 2, false, 50.0},
        {"limit 4", 4, false, 100.0},
        {"limit above the tubes", 10, false, 100.0},
        // The loop stops only after a tube was counted.
        {"limit 0 counts one", 0, false, 25.0},
        {"limit 1", 1, false, 25.0},
        // An unusable tube is not counted towards the limit.
        {"limit 2 after an off tube", 2, true, 50.0},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        built.ship.secondaryDamage = 25;
        built.ship.torpedoes = c.limit;
        built.armTubes(4);
        for (int i = 0; i < 4; ++i) built.addTube(kAtOrigin, kAhead);
        if (c.firstOff) built.tube(0)->flags &= ~kResOn;
        EXPECT_DOUBLE_EQ(ShipFirepower(&built.ship, kFireForward), c.firepower) << c.name;
    }
}

}  // namespace
