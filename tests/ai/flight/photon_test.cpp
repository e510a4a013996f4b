// The flight of torpedoes: the turn with its inertia (speeding up, the
// overshoot and the turn back), the straight flight and its speed ramp;
// the guided photon: when a torpedo is guided, flying towards the attack
// point, the cloaked target, a target without attack points, the deletes.
#include "ai/flight/photon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/box_class.h"
#include "armed_ships.h"
#include "atk/atk_writer.h"
#include "krx/core/textfield.h"
#include "ship/core/create.h"
#include "ship/weapons/shot.h"

namespace {

using combattest::ArmedShips;
using combattest::BoxShipTest;

Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

double angleBetween(Vector3d a, Vector3d b) {
    a.Normalize();
    b.Normalize();
    return SafeAcos(a.Dot(b));
}

// A torpedo at `at` heading along z at 100 a second.
ShotRecord torpedo(const Point3D& at = {0, 0, 0}) {
    ShotRecord s{};
    s.position = s.previousPosition = at;
    s.aimDirection = s.direction = Point3D{0, 0, 1};
    s.speed = 100.0f;
    s.velocity = Point3D{0, 0, 100};
    s.maxSpeed = 200.0f;
    s.acceleration = 60.0f;
    s.angularVelocity = 0.05f;     // largest turn per tick
    s.angularAcceleration = 0.5f;  // per second, per tick
    return s;
}

class PhotonTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        aitest::setFrameTime(dev, 50);
    }
    void TearDown() override {
        DeleteAllPhotonAIs();
        ships.freeAttackPoints();
        BoxShipTest::TearDown();
    }
    // A launcher at the origin with one tube ahead (20 degree arc).
    ShipRecord* launcher() {
        return ships.armed("Launcher", {0, 0, 0}, {}, {{{0, 0, 0}, {0, 0, 1}, kTorpedoArc}});
    }
    // A target whose one attack point aims at its centre.
    ShipRecord* target(const char* name, Point3D at) {
        ShipRecord* t = ships.armed(name, at, {}, {});
        ships.attackPoint(t);
        return t;
    }
    ArmedShips ships;
};

TEST_F(PhotonTest, TheTurnSpeedsUpToItsLargestStep) {
    // 10 degrees off, largest turn 0.05, turn acceleration 0.5 at 0.05 s.
    const double off = 0.17453292519943295;
    const Vector3d desired(std::sin(off), 0, std::cos(off));
    ShotRecord s = torpedo();
    const double turns[] = {0.025, 0.05, 0.05, off - 0.125};
    for (double expected : turns) {
        SteerTorpedo(&s, desired);
        EXPECT_NEAR(widen(s.guidanceVector).Length(), expected, 1e-5);
    }
    EXPECT_NEAR(angleBetween(widen(s.direction), desired), 0.0, 1e-5);
    EXPECT_NEAR(angleBetween(widen(s.aimDirection), desired), 0.0, 1e-5);
    // Steered, the torpedo flies along its heading at its ramped speed.
    EXPECT_FLOAT_EQ(s.speed, 112.0f);
    EXPECT_NEAR((widen(s.velocity) - desired * 112.0).Length(), 0.0, 1e-3);
    EXPECT_NEAR(s.stepLength, 112.0f * 0.05f, 1e-4f);
}

TEST_F(PhotonTest, ATurnTooFastOvershootsAndComesBack) {
    // It turned 0.05 about y in the last tick and needs only 0.01 more.
    ShotRecord s = torpedo();
    s.guidanceVector = Point3D{0, 0.05f, 0};
    const Vector3d desired(std::sin(0.01), 0, std::cos(0.01));
    SteerTorpedo(&s, desired);
    EXPECT_NEAR(widen(s.guidanceVector).Length(), 0.025, 1e-5);
    // 0.015 past the direction wanted.
    EXPECT_NEAR(angleBetween(widen(s.direction), desired), 0.015, 1e-5);
    EXPECT_GT(s.direction.x, desired.x);
    SteerTorpedo(&s, desired);
    EXPECT_NEAR(widen(s.guidanceVector).Length(), 0.015, 1e-5);
    EXPECT_NEAR(angleBetween(widen(s.direction), desired), 0.0, 1e-5);
}

TEST_F(PhotonTest, StraightFlightRampsToTheTopSpeedAndNoFurther) {
    struct Case {
        const char* name;
        float speed;
        float expected;
    };
    const Case cases[] = {
        {"below the top", 100.0f, 103.0f},
        {"reaching the top", 199.0f, 200.0f},
        {"at the top: velocity kept", 200.0f, 200.0f},
    };
    for (const Case& c : cases) {
        ShotRecord s = torpedo({10, 20, 30});
        s.speed = c.speed;
        // Launched from a moving ship: the velocity is not along the heading.
        s.velocity = Point3D{20, 0, c.speed};
        const Point3D before = s.velocity;
        MoveTorpedoStraight(&s);
        EXPECT_FLOAT_EQ(s.speed, c.expected) << c.name;
        EXPECT_FLOAT_EQ(s.velocity.x, 20.0f) << c.name;
        EXPECT_FLOAT_EQ(s.velocity.z, before.z + (c.expected - c.speed)) << c.name;
        EXPECT_EQ(s.previousPosition.z, 30.0f) << c.name;
        EXPECT_NEAR(s.position.z, 30.0f + s.velocity.z * 0.05f, 1e-4f) << c.name;
        EXPECT_NEAR(s.position.x, 10.0f + 20.0f * 0.05f, 1e-4f) << c.name;
        EXPECT_NEAR(s.stepLength, widen(s.velocity).Length() * 0.05, 1e-4) << c.name;
        EXPECT_NEAR(angleBetween(widen(s.direction), widen(s.velocity)), 0.0, 1e-6) << c.name;
    }
    // Steering never speeds it beyond the top either.
    ShotRecord s = torpedo();
    s.speed = 199.0f;
    for (int i = 0; i < 5; ++i) SteerTorpedo(&s, Vector3d(0, 0, 1));
    EXPECT_FLOAT_EQ(s.speed, 200.0f);
    EXPECT_EQ(TickGuidedPhoton(nullptr), 0);
}

// A step moves the torpedo by its velocity as the record holds it, rounded
// to single precision, and not by the wider value it was rounded from: the
// two differ by less than the position's last bit most of the time, so many
// steps from small positions are taken, straight and steered.
TEST_F(PhotonTest, AStepMovesByTheVelocityAsStored) {
    ShotRecord s = torpedo();
    u32 seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<u32>(range));
    };
    for (int step = 0; step < 400; ++step) {
        s.position = Point3D{next(1000) / 997.0f, next(1000) / 991.0f, next(1000) / 983.0f};
        s.velocity = Point3D{next(2000) / 7.0f, next(2000) / 11.0f, next(2000) / 13.0f};
        s.speed = 100.0f + next(100) / 3.0f;
        const float a = next(1000) / 1999.0f;
        s.aimDirection = s.direction = Point3D{a, 0.5f - a / 3.0f, std::sqrt(1.0f - a * a)};
        const Point3D from = s.position;
        if (step % 2)
            MoveTorpedoStraight(&s);
        else
            SteerTorpedo(&s, Vector3d(0.3, 0.4, std::sqrt(0.75)));
        const Vector3d to = widen(from) + widen(s.velocity) * 0.05;
        ASSERT_EQ(s.position.x, static_cast<float>(to.x)) << "step " << step;
        ASSERT_EQ(s.position.y, static_cast<float>(to.y)) << "step " << step;
        ASSERT_EQ(s.position.z, static_cast<float>(to.z)) << "step " << step;
    }
}

TEST_F(PhotonTest, WhichTorpedoesAreGuidedAsATable) {
    ShipRecord* ship = launcher();
    struct Case {
        const char* name;
        Point3D target;  // (0, 0, 0): no target
        bool guided;
    };
    const Case cases[] = {
        {"no target", {0, 0, 0}, false},
        {"ahead", {100, 0, 1000}, true},
        // The attack point 25 degrees off: outside the tube's 20.
        {"out of the tube's arc", {466, 0, 1000}, false},
        {"behind", {0, 0, -1000}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ShotRecord s = torpedo();
        s.owner = ship;
        ShipRecord* t = nullptr;
        if (c.target.z != 0.0f) {
            char name[16];
            std::snprintf(name, sizeof name, "T%d", n++);
            t = target(name, c.target);
        }
        StartGuidedPhoton(&s, t, 0);
        EXPECT_EQ(s.agent != nullptr, c.guided) << c.name;
        if (!s.agent) continue;
        auto* agent = static_cast<RPhotonIA*>(s.agent);
        EXPECT_EQ(RPhotonIA::Newest(), agent) << c.name;
        EXPECT_EQ(agent->Shot(), &s) << c.name;
        EXPECT_EQ(agent->Target(), t) << c.name;
        EXPECT_STREQ(agent->Name(), "photon") << c.name;
        EXPECT_EQ(agent->HandleOrder("attack", AIArgument()), 0) << c.name;
        ASSERT_NE(agent->Reactor()->First(), nullptr);
        EXPECT_STREQ(agent->Reactor()->First()->Name(), "RGuidePhoton") << c.name;
        DeleteGuidedPhotonAI(&s);
        EXPECT_EQ(s.agent, nullptr) << c.name;
        EXPECT_EQ(RPhotonIA::Newest(), nullptr) << c.name;
    }
    // Without its firing ship a torpedo is never guided.
    ShotRecord orphan = torpedo();
    StartGuidedPhoton(&orphan, target("Orphaned", {0, 0, 1000}), 0);
    EXPECT_EQ(orphan.agent, nullptr);
}

TEST_F(PhotonTest, AGuidedTorpedoFliesToTheAttackPointAndPausesWhileItsTargetIsCloaked) {
    ShipRecord* ship = launcher();
    // 15 degrees off the tube, crossing slowly.
    ShipRecord* t = target("Prey", {268, 0, 1000});
    ArmedShips::moving(t, Vector3d(5, 0, 0), 50);
    ShotRecord s = torpedo();
    s.owner = ship;
    StartGuidedPhoton(&s, t, 0);
    ASSERT_NE(s.agent, nullptr);

    // While the target (with a cloak) is fully cloaked the torpedo flies
    // as an unguided one does, and keeps its agent.
    ShipResource cloak{};
    t->cloak = &cloak;
    t->flags = kShipCloaked;
    ShotRecord unguided = s;
    unguided.agent = nullptr;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TickGuidedPhoton(&s), 1);
        MoveTorpedoStraight(&unguided);
        EXPECT_EQ(s.position.x, unguided.position.x);
        EXPECT_EQ(s.position.z, unguided.position.z);
        EXPECT_EQ(s.speed, unguided.speed);
    }
    EXPECT_NE(s.agent, nullptr);
    // Seen again: it steers and closes on the moving target.
    t->flags = kShipVisible;
    double closest = 1e9;
    for (int tick = 0; tick < 400; ++tick) {
        TickGuidedPhoton(&s);
        t->object->position.x += 5.0f * 0.05f;
        closest = std::min(closest, (widen(s.position) - widen(t->object->position)).Length());
    }
    EXPECT_LT(closest, 10.0);

    // The cloaked flag of a ship without a cloak does not stop the guidance.
    t->cloak = nullptr;
    t->flags = kShipCloaked;
    t->object->position = Point3D{268, 0, 1000};
    ShotRecord fresh = torpedo();
    fresh.owner = ship;
    StartGuidedPhoton(&fresh, t, 0);
    ASSERT_NE(fresh.agent, nullptr);
    TickGuidedPhoton(&fresh);
    EXPECT_GT(fresh.direction.x, 0.0f);
    DeleteGuidedPhotonAI(&fresh);
}

TEST_F(PhotonTest, WithoutAttackPointsAGuidedTorpedoFliesStraight) {
    // The target's definition has an attack-point file without points.
    dir.write("ships/box/none.atk", atktool::encode(atktool::File{}));
    ShipRecord* ship = launcher();
    ShipRecord* t = ships.armed("Bare", {100, 0, 1000}, {}, {});
    copyTextField(t->classDir, "box");
    copyTextField(t->defName, "none");
    ShotRecord s = torpedo();
    s.owner = ship;
    // Guided, since its position is in the tube's arc...
    StartGuidedPhoton(&s, t, 0);
    ASSERT_NE(s.agent, nullptr);
    ASSERT_EQ(PhotonNearestAttackRecord(static_cast<RPhotonIA*>(s.agent)), nullptr);
    // ...but with nothing to steer for it flies straight on.
    ShotRecord unguided = s;
    unguided.agent = nullptr;
    for (int i = 0; i < 5; ++i) {
        TickGuidedPhoton(&s);
        MoveTorpedoStraight(&unguided);
    }
    EXPECT_EQ(s.position.x, unguided.position.x);
    EXPECT_EQ(s.position.z, unguided.position.z);
}

TEST_F(PhotonTest, DeletingTheTargetOrTheTorpedo) {
    ShipRecord* ship = launcher();
    ShipRecord* first = target("First", {0, 0, 1000});
    ShipRecord* second = target("Second", {50, 0, 1000});
    ShotRecord a = torpedo(), b = torpedo(), c = torpedo();
    for (ShotRecord* s : {&a, &b, &c}) s->owner = ship;
    StartGuidedPhoton(&a, first, 0);
    StartGuidedPhoton(&b, first, 0);
    StartGuidedPhoton(&c, second, 0);
    ASSERT_TRUE(a.agent && b.agent && c.agent);
    EXPECT_EQ(RPhotonIA::Newest()->Target(), second);
    EXPECT_LT(static_cast<RPhotonIA*>(a.agent)->Serial(),
              static_cast<RPhotonIA*>(c.agent)->Serial());

    // The torpedo ends: its agent only.
    DeleteGuidedPhotonAI(&c);
    EXPECT_EQ(c.agent, nullptr);
    EXPECT_NE(a.agent, nullptr);
    EXPECT_EQ(RPhotonIA::Newest(), b.agent);

    // The target ship goes (through the AI's delete handler): its
    // torpedoes fly on unguided.
    GetShipAI(ship);  // the handlers come with the first agent
    first->attackLearning = nullptr;
    shipFree(first);
    EXPECT_EQ(a.agent, nullptr);
    EXPECT_EQ(b.agent, nullptr);
    EXPECT_EQ(RPhotonIA::Newest(), nullptr);
    ShotRecord straight = a;
    TickGuidedPhoton(&a);
    MoveTorpedoStraight(&straight);
    EXPECT_EQ(a.position.z, straight.position.z);

    // The AI's end deletes every agent.
    StartGuidedPhoton(&a, second, 0);
    StartGuidedPhoton(&b, second, 0);
    DeleteAllPhotonAIs();
    EXPECT_EQ(a.agent, nullptr);
    EXPECT_EQ(b.agent, nullptr);
    EXPECT_EQ(RPhotonIA::Newest(), nullptr);
}

}  // namespace
