// Tractor physics and feasibility: the beam's reach, the strength of the
// beam against the held ship's engines, the Impulse power for a speed, the
// refusals 17, 18 and 19 with their lines, and the hold in the motion step:
// the pull towards the anchor, the rigid hold of a long step or a warping
// holder, and the one release of a ship out of reach or too strong.
#include "ai/flight/tractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "krx/core/textfield.h"
#include "ship/bridge/target.h"
#include "ship/combat/tractorbeam.h"
#include "ship/core/resource.h"
#include "ship/hooks.h"

namespace {

using aitest::AITest;
using aitest::debugLog;

constexpr float kHolderRadius = 40.0f;

int g_tractorReleases = 0;

class TractorTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);  // an AI step of 0.1 s
        g_tractorReleases = 0;
    }

    // A ship of radius 40 at (x, y, z), facing +z, at rest, top speed 300,
    // accelerating by 20 on each axis.
    ShipRecord* ship(const char* name, float x = 0, float y = 0, float z = 0) {
        ShipRecord* s = ships.make(name, x, y, z);
        s->radius = kHolderRadius;
        s->maxVelocity = 300.0f;
        for (float& a : s->maxAcceleration) a = 20.0f;
        return s;
    }
    // A resource switched on. With `power`, that much is available to it
    // through one supplying link (of no generator: nothing may ask it for
    // more); without, it has no links.
    ShipResource* part(const char* name, i32 power = 0, float health = 1.0f) {
        Part& p = parts.emplace_back();
        copyTextField(p.resource.name, name);
        p.resource.flags = kResEnabled | kResOn;
        p.resource.health = health;
        if (power > 0) {
            p.link.flags = kLinkConnected;
            p.link.supply = p.link.maximum = power;
            p.pointer = &p.link;
            p.resource.links = &p.pointer;
            p.resource.linkCount = 1;
        }
        return &p.resource;
    }
    // A holder's beam putting `level` power in.
    ShipResource* beam(ShipRecord* holder, i32 level) {
        holder->tractorBeam = part("Tractor Beam");
        holder->tractorBeam->currentLevel = holder->tractorBeam->level = level;
        return holder->tractorBeam;
    }
    // The ship model's link: `holder` holds `held` at the offset.
    static void hold(ShipRecord* holder, ShipRecord* held, Vector3d offset) {
        holder->tractorTarget = held;
        held->tractoredBy = holder;
        holder->tractorHold[0] = static_cast<float>(offset.x);
        holder->tractorHold[1] = static_cast<float>(offset.y);
        holder->tractorHold[2] = static_cast<float>(offset.z);
    }
    // Counts the ship model's "no longer tractoring" notices.
    static void watchReleases() {
        static ShipNetHooks hooks = shipNetHooks();
        hooks.tractorShip = [](ShipRecord*, ShipRecord* target) {
            if (!target) ++g_tractorReleases;
        };
        shipSetNetHooks(&hooks);
    }
    static Vector3d positionOf(const ShipRecord* s) {
        return Vector3d(s->object->position.x, s->object->position.y, s->object->position.z);
    }

    struct Part {
        ShipResource resource{};
        PowerLink link{};
        PowerLink* pointer = nullptr;
    };
    std::deque<Part> parts;
    aitest::AgentShips ships;
};

Matrix3d unturned() { return Matrix3d().SetIdentity(); }

TEST_F(TractorTest, TheReachOfTheBeamAsATable) {
    struct Case {
        const char* name;
        Vector3d point;
        double expected;
    };
    const double at40 = 1000.0 * std::sin(40.0 * HALF_PI / 90.0);
    const double at50 = 1000.0 * std::sin(50.0 * HALF_PI / 90.0);
    const Case cases[] = {
        {"2500 ahead: the distance's half", {0, 0, 2500}, 0.5},
        {"1500 ahead", {0, 0, 1500}, 1.0},
        {"3500 ahead", {0, 0, 3500}, 0.0},
        // Beyond 45 degrees and more than three radii off the axis line.
        {"50 degrees off at 1000", {at50, 0, 1000.0 * std::cos(50.0 * HALF_PI / 90.0)}, 0.0},
        // Between 36 and 45 degrees: 5 of the 9 degrees.
        {"40 degrees off at 1000", {0, at40, 1000.0 * std::cos(40.0 * HALF_PI / 90.0)}, 5.0 / 9.0},
        {"30 degrees off at 1000", {500, 0, 1000.0 * std::cos(30.0 * HALF_PI / 90.0)}, 1.0},
        // Wide of the cone but 2.5 radii from the axis line.
        {"near the axis line", {100, 0, 50}, 0.5},
        {"behind by a radius", {0, 0, -40}, 0.0},
        // 20 of the 44 units from -R to 0.1 R.
        {"half a radius behind", {0, 0, -20}, 20.0 / 44.0},
        {"at the centre", {0, 0, 0}, 40.0 / 44.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TractorReachFactor(c.point, unturned(), Vector3d(), kHolderRadius), c.expected,
                    1e-9)
            << c.name;
    // The holder's own frame: turned to face +x, moved to (0, 0, 100).
    const Matrix3d facingX(0, 0, 1, 0, 1, 0, -1, 0, 0);
    EXPECT_NEAR(
        TractorReachFactor(Vector3d(2500, 0, 100), facingX, Vector3d(0, 0, 100), kHolderRadius),
        0.5, 1e-9);
}

TEST_F(TractorTest, ImpulsePowerForASpeedAsATable) {
    struct Case {
        const char* name;
        bool impulse;
        float health, topSpeed;
        i32 available;
        double speed;
        int expected;
    };
    const Case cases[] = {
        {"no Impulse", false, 1, 300, 5000, 150, 0},
        {"value 0", true, 0, 300, 5000, 150, 0},
        {"top speed 0", true, 1, 0, 5000, 0, 0},
        {"half the top speed", true, 1, 300, 5000, 150, 1000},
        {"half the value: twice the power", true, 0.5f, 300, 5000, 150, 2000},
        {"held to the power available", true, 0.5f, 300, 1500, 150, 1500},
        {"beyond the top speed", true, 1, 300, 5000, 900, 2000},
        {"reversing: the same power", true, 1, 300, 5000, -150, 1000},
    };
    for (const Case& c : cases) {
        ShipRecord* s = ship(c.name);
        s->maxVelocity = c.topSpeed;
        if (c.impulse) s->impulse = part("Impulse", c.available, c.health);
        EXPECT_EQ(ImpulsePowerForSpeed(s, c.speed), c.expected) << c.name;
    }
}

TEST_F(TractorTest, TheBeamsStrengthAgainstTheEnginesAsATable) {
    struct Case {
        const char* name;
        bool impulseOn;
        u32 aiFlags;
        float command;  // forward
        i32 beamLevel;
        double expected;
        i32 impulseLevel;  // stored as the Impulse's power in use and setting
    };
    const Case cases[] = {
        {"Impulse off", false, 0, 150, 100, 1.0, 7},
        // 150 of 300 at value 1: 1000 of the 2000 available.
        {"engines 1000, beam 500", true, 0, 150, 500, 1.0 / 2.0, 1000},
        {"engines 1000, beam 1500", true, 0, 150, 1500, 3.0 / 4.0, 1000},
        // Driven by the AI: all the power available.
        {"driven by the AI", true, kShipAISteers, 150, 1000, 1.0 / 2.0, 2000},
        {"no beam power", true, 0, 150, 0, 0.0, 1000},
    };
    for (const Case& c : cases) {
        ShipRecord* held = ship(c.name);
        ShipRecord* holder = ship("Holder");
        held->impulse = part("Impulse", 2000);
        held->impulse->level = held->impulse->currentLevel = 7;
        if (!c.impulseOn) held->impulse->flags &= ~kResOn;
        held->aiFlags = c.aiFlags;
        held->velocity[2] = c.command;
        beam(holder, c.beamLevel);
        EXPECT_NEAR(TractorStrengthRatio(held, holder), c.expected, 1e-12) << c.name;
        EXPECT_EQ(held->impulse->level, c.impulseLevel) << c.name;
        EXPECT_EQ(held->impulse->currentLevel, c.impulseLevel) << c.name;
    }
}

TEST_F(TractorTest, FeasibilityAsATable) {
    struct Case {
        const char* name;
        Vector3d at;        // the target, the holder at the origin facing +z
        float radiusRatio;  // the target's radius over the holder's
        i32 engines;        // the target's Impulse power available, 0: off
        float forward;      // its forward velocity and command
        bool path;          // its predicted path refreshed from its motion
        bool holderHasBeam;
        int result, code;
        const char* line;  // the debug line, "" for none
    };
    const double off = 50.0 * HALF_PI / 90.0;
    const Case cases[] = {
        {"2500 ahead at rest", {0, 0, 2500}, 1, 0, 0, false, true, 1, 0, ""},
        {"50 degrees off at 1000",
         {1000 * std::sin(off), 0, 1000 * std::cos(off)},
         1,
         0,
         0,
         false,
         true,
         0,
         18,
         "Target too far to be tractored by Holder\n"},
        {"radius ratio 4.1, close",
         {0, 0, 1000},
         4.1f,
         0,
         0,
         false,
         true,
         0,
         17,
         "Target too massive to be tractored by Holder (mass ratio too big)\n"},
        {"radius ratio 3.9, close", {0, 0, 1000}, 3.9f, 0, 0, false, true, 1, 0, ""},
        // Engines of 200 power units (30 of 300 at value 1) against a beam
        // of 2 x 50: the beam has a third.
        {"slow and overpowering",
         {0, 0, 1000},
         1,
         5000,
         30,
         false,
         true,
         0,
         17,
         "(!) Target too massive to be tractored by Holder (too little power)\n"},
        {"fast and overpowering",
         {0, 0, 1000},
         1,
         5000,
         60,
         false,
         true,
         0,
         19,
         "(!) Target too fast to be tractored by Holder\n"},
        {"fast and weak", {0, 0, 1000}, 1, 30, 60, false, true, 1, 0, ""},
        // From 2400, at 200 a second away: its fifth sample passes 2500.
        {"its path leaves the beam",
         {0, 0, 2400},
         1,
         0,
         200,
         true,
         true,
         0,
         19,
         "(*) Target too fast to be tractored by Holder\n"},
        {"its path stays inside", {0, 0, 1000}, 1, 0, 200, true, true, 1, 0, ""},
        {"a holder without a beam", {0, 0, 1000}, 1, 0, 0, false, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* target = ship("Target", static_cast<float>(c.at.x), static_cast<float>(c.at.y),
                                  static_cast<float>(c.at.z));
        ShipRecord* holder = ship("Holder");
        target->radius = kHolderRadius * c.radiusRatio;
        if (c.engines > 0) target->impulse = part("Impulse", c.engines);
        target->velocity[2] = c.forward;
        target->object->localVelocity.z = c.forward;
        if (c.path) UpdateShipPredictedPath(target);
        if (c.holderHasBeam) beam(holder, 50);
        debugLog().clear();
        int code = -1;
        EXPECT_EQ(CanTractor(target, holder, &code), c.result);
        EXPECT_EQ(code, c.code);
        if (*c.line)
            EXPECT_EQ(debugLog(), c.line);
        else
            EXPECT_EQ(debugLog(), "");
    }
}

TEST_F(TractorTest, AHolderWithoutABeamEngagesNothing) {
    ShipRecord* holder = ship("Holder");
    ShipRecord* target = ship("Target", 0, 0, 500);
    shipSetCurrentTarget(holder, target, 1);
    int code = -1;
    EXPECT_EQ(CanTractor(target, holder, &code), 0);
    EXPECT_EQ(code, 0) << "refused without a refusal code";
    shipToggleTractor(holder);
    EXPECT_EQ(holder->tractorTarget, nullptr);
    EXPECT_EQ(target->tractoredBy, nullptr);
}

TEST_F(TractorTest, TheMotionStepDrawsTheHeldShipTowardsTheAnchor) {
    ShipRecord* holder = ship("Holder");
    ShipRecord* held = ship("Held", 0, 0, 600);
    beam(holder, 100);
    hold(holder, held, Vector3d(0, 0, 200));
    // At rest, no engines: the beam's full pull, 200 units a second, 20 a
    // step, still far from braking for the anchor 400 away.
    UpdateShipAIMotion(held);
    EXPECT_NEAR(held->object->position.z, 580.0, 1e-4);
    EXPECT_NEAR(held->object->localVelocity.z, -200.0, 1e-2);
    EXPECT_NEAR((GetShipAI(holder)->GetHeldShipOffset() - Vector3d(0, 0, 580)).Length(), 0.0, 1e-9);
    // Over a few seconds it comes to rest at the anchor.
    for (int i = 0; i < 60; ++i) UpdateShipAIMotion(held);
    EXPECT_NEAR(held->object->position.z, 200.0, 1e-3);
    EXPECT_EQ(held->tractoredBy, holder);
}

TEST_F(TractorTest, ALongStepOrAWarpingHolderHoldsRigidly) {
    struct Case {
        const char* name;
        u32 frameMs;
        u32 holderFlags;
    };
    const Case cases[] = {
        {"a step of 0.6 s", 600, 0},
        {"warping out", 100, kShipWarpingOut},
        {"arriving from warp", 100, kShipWarpingIn},
        {"in hyperspace", 100, kShipHyperspace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* holder = ship("Holder");
        ShipRecord* held = ship("Held", 0, 0, 6000);  // out of reach
        beam(holder, 100);
        hold(holder, held, Vector3d(0, 0, 200));
        GetShipAI(holder)->heldShipOffset = Vector3d(0, 10, 300);
        // The holder has moved and turned to face +x since.
        holder->object->position = {1000, 0, 0};
        holder->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
        holder->flags = c.holderFlags;
        aitest::setFrameTime(dev, c.frameMs);
        const Vector3d at = ApplyTractorHold(held, Vector3d(5, 5, 5));
        EXPECT_NEAR((at - Vector3d(1300, 10, 0)).Length(), 0.0, 1e-9);
        EXPECT_EQ(held->tractoredBy, holder) << "no release";
    }
}

TEST_F(TractorTest, AShipOutOfReachOrTooStrongIsLetGoOnce) {
    watchReleases();
    // Out of reach: let go, and the ship keeps its own position.
    ShipRecord* holder = ship("Holder");
    ShipRecord* held = ship("Held", 0, 0, 5000);
    ShipResource* tractor = beam(holder, 100);
    hold(holder, held, Vector3d(0, 0, 200));
    GetShipAI(held);
    held->aiFlags = kShipAISteers;
    held->velocity[2] = 50.0f;
    UpdateShipAIMotion(held);
    EXPECT_EQ(held->tractoredBy, nullptr);
    EXPECT_EQ(holder->tractorTarget, nullptr);
    EXPECT_FALSE(tractor->flags & kResOn) << "the beam is switched off";
    EXPECT_EQ(g_tractorReleases, 1);
    EXPECT_NEAR(held->object->position.z, 5000.0 + 2.0 * 0.1, 1e-3) << "its own move";
    UpdateShipAIMotion(held);
    EXPECT_EQ(g_tractorReleases, 1) << "once";

    // Too strong: the beam's share times the reach at 0.0001 or below.
    ShipRecord* weak = ship("Weak");
    ShipRecord* strong = ship("Strong", 0, 0, 500);
    beam(weak, 1);
    strong->radius = 4.0f * kHolderRadius;
    strong->impulse = part("Impulse", 100000);
    strong->velocity[2] = 300.0f;
    hold(weak, strong, Vector3d(0, 0, 200));
    const Vector3d own(1, 2, 3);
    EXPECT_EQ(ApplyTractorHold(strong, own), own);
    EXPECT_EQ(strong->tractoredBy, nullptr);
    EXPECT_EQ(g_tractorReleases, 2);
}

}  // namespace
