// Collision-avoidance steering: the three bends on their worked cases, the
// threats each pass avoids or passes over (as a table), the closest
// approach keeping the earliest step, and the warp's steering.
#include "ai/flight/avoidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/planner/shipai.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

std::string text(const Vector3d& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

void expectNear(const Vector3d& a, const Vector3d& b, double tolerance, const std::string& what) {
    EXPECT_NEAR((a - b).Length(), 0.0, tolerance)
        << what << ": " << text(a) << " against " << text(b);
}

RShipIA* agentOf(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }

TEST(SteeringBendTest, SideStepGoalOnTheWorkedCase) {
    Vector3d p(0, 0, 1000), v(0, 0, 1);
    SideStepGoal(4, {0, 0, 1}, 100.0, 50.0, {1, 0, 0}, {0, 0, 1}, 200.0, p, v);
    expectNear(p, {12.5, 0, 1000}, 1e-9, "point");
    expectNear(v, {0.24254, 0, 0.97014}, 1e-5, "direction");
    // A threat beyond twice the margin, or beside the path beyond the
    // margin, moves nothing.
    Vector3d q(0, 0, 1000), w(0, 0, 1);
    SideStepGoal(4, {0, 0, 1}, 100.0, 200.0, {1, 0, 0}, {0, 0, 1}, 200.0, q, w);
    SideStepGoal(4, {0, 0, 1}, 100.0, 150.0, {1, 0, 0}, {0, 0, 1}, 200.0, q, w);
    expectNear(q, {0, 0, 1000}, 0.0, "far point");
    expectNear(w, {0, 0, 1}, 0.0, "far direction");
}

TEST(SteeringBendTest, ThreatPushDirectionOnTheWorkedCases) {
    Vector3d n;
    double depth = -1.0;
    ThreatPushDirection({0, 0, 0}, {0, 0, 10}, 100.0, {40, 0, 5}, {0, 0, 1}, n, depth);
    expectNear(n, {1, 0, 0}, 1e-12, "push");
    EXPECT_DOUBLE_EQ(depth, 60.0);
    ThreatPushDirection({0, 0, 0}, {0, 0, 10}, 100.0, {120, 0, 5}, {0, 0, 1}, n, depth);
    expectNear(n, {0, 0, 0}, 0.0, "no push");
    EXPECT_EQ(depth, 0.0);
    // A threat standing still takes the own forward axis for its line.
    ThreatPushDirection({0, 0, 0}, {0, 0, 0}, 100.0, {0, 30, 40}, {0, 0, 1}, n, depth);
    expectNear(n, {0, 1, 0}, 1e-12, "still threat");
    EXPECT_DOUBLE_EQ(depth, 70.0);
}

TEST(SteeringBendTest, BendGoalAwayFromThreatOnTheWorkedCase) {
    Vector3d p, v;
    BendGoalAwayFromThreat({0, 0, 500}, {0, 0, 1}, {1, 0, 0}, 30.0, {0, 0, 1}, 400.0, 3, p, v);
    expectNear(p, {10, 0, 500}, 1e-9, "point");
    expectNear(v, {0.07479, 0, 0.99720}, 1e-5, "direction");
    // Depth 0: the goal point stays and the direction turns by 0.
    BendGoalAwayFromThreat({0, 0, 500}, {0, 0, 1}, {0, 0, 0}, 0.0, {0, 0, 1}, 400.0, 3, p, v);
    expectNear(p, {0, 0, 500}, 0.0, "depth 0 point");
    expectNear(v, {0, 0, 1}, 0.0, "depth 0 direction");
    // A push along the forward axis whose cosine rounds just above 1 gives
    // no NaN.
    const Vector3d f(0.6, 0.8, 0.0);
    BendGoalAwayFromThreat({0, 0, 500}, {0, 0, 1}, f * (1.0 + 1e-16), 10.0, f, 0.0, 1, p, v);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << text(p);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << text(v);
}

// A scene at dt 0.1 (16 look-ahead steps): the own ship at the origin
// flying +z at 100, radius 20, top speed 100, its goal 1000 ahead.
class AvoidanceTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
        own = flyer("Evader", {0, 0, 0}, {0, 0, 100});
    }

    ShipRecord* flyer(const char* name, const Vector3d& at, const Vector3d& velocity) {
        ShipRecord* ship = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                      static_cast<float>(at.z));
        ship->radius = 20.0f;
        ship->maxVelocity = 100.0f;
        ship->object->localVelocity = {static_cast<float>(velocity.x),
                                       static_cast<float>(velocity.y),
                                       static_cast<float>(velocity.z)};
        GetShipAI(ship);
        UpdateShipPredictedPath(ship);
        return ship;
    }

    // Whether AvoidCollisions moved the goal pair.
    bool steered(const Object3D* ignored = nullptr) {
        point = Vector3d(0, 0, 1000);
        direction = Vector3d(0, 0, 1);
        AvoidCollisions(own, ignored, point, direction);
        return !(point == Vector3d(0, 0, 1000)) || !(direction == Vector3d(0, 0, 1));
    }

    // A beam bolt of `from` at `at`, flying along `heading` at 1000.
    ZeltorBeam* beam(ShipRecord* from, const Vector3d& at, const Vector3d& heading) {
        aitest::AgentShips::arm(from, {{0, 0, 1}}, {});
        const Point3D d{static_cast<float>(heading.x), static_cast<float>(heading.y),
                        static_cast<float>(heading.z)};
        zeltorFire(from, 0, &d, 1000.0f);
        ZeltorBeam* b = zeltorGetNext(nullptr);
        b->start = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)};
        return b;
    }

    // A torpedo of `from` at `at` flying along `heading` at 300 (its top
    // speed 300).
    ShotRecord* torpedo(ShipRecord* from, const Vector3d& at, const Vector3d& heading) {
        aitest::AgentShips::arm(from, {}, {{0, 0, 1}});
        from->secondaryVelocity = 300.0f;
        from->secondaryLifetime = 100000;
        const Point3D d{static_cast<float>(heading.x), static_cast<float>(heading.y),
                        static_cast<float>(heading.z)};
        shotFire(from, 0, &d);
        shotUpdateAll();
        ShotRecord* s = shotGetNext(nullptr);
        s->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                       static_cast<float>(at.z)};
        s->velocity = {d.x * 300.0f, d.y * 300.0f, d.z * 300.0f};
        s->speed = s->maxSpeed = 300.0f;
        s->direction = s->aimDirection = d;
        s->stepLength = 30.0f;
        return s;
    }

    aitest::AgentShips ships;
    ShipRecord* own = nullptr;
    Vector3d point, direction;
};

TEST_F(AvoidanceTest, ShipsAreAvoidedOrPassedOverAsATable) {
    struct Case {
        const char* name;
        std::function<void(ShipRecord* own, ShipRecord* other)> arrange;
        bool ignoreItsObject;
        bool steers;
    };
    const Case cases[] = {
        // Head-on, their paths meet within 1.8 x 40: a side-step.
        {"head-on", [](ShipRecord*, ShipRecord*) {}, false, true},
        {"the external camera",
         [](ShipRecord*, ShipRecord* o) { std::snprintf(o->name, 20, "External Camera"); }, false,
         false},
        {"cloaked", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipCloaked; }, false, false},
        {"hidden", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipHidden; }, false, false},
        {"out of play", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipOutOfPlay; }, false,
         false},
        // Other flags do not hide a ship.
        {"disabled", [](ShipRecord*, ShipRecord* o) { o->flags |= kShipDisabled; }, false, true},
        {"collisions ignored",
         [](ShipRecord* self, ShipRecord* o) { agentOf(self)->ignoreCollisions = o; }, false,
         false},
        {"held in the own beam", [](ShipRecord* self, ShipRecord* o) { self->tractorTarget = o; },
         false, false},
        {"its object ignored", [](ShipRecord*, ShipRecord*) {}, true, false},
        {"another location", [](ShipRecord*, ShipRecord* o) { o->location.system[1] = 3; }, false,
         false},
        {"avoidance off",
         [](ShipRecord* self, ShipRecord*) { agentOf(self)->mode |= kAIModeNoAvoidance; }, false,
         false},
        // Shots off leaves ships avoided.
        {"shot avoidance off",
         [](ShipRecord* self, ShipRecord*) { agentOf(self)->mode |= kAIModeNoShotAvoidance; },
         false, true},
        {"top speed 0", [](ShipRecord* self, ShipRecord*) { self->maxVelocity = 0.0f; }, false,
         false},
        // Paths that never come within the margin.
        {"passing wide",
         [](ShipRecord*, ShipRecord* o) {
             o->object->position.x = 300.0f;
             UpdateShipPredictedPath(o);
         },
         false, false},
    };
    for (const Case& c : cases) {
        ShipRecord* other = flyer("Other", {5, 0, 200}, {0, 0, -50});
        c.arrange(own, other);
        EXPECT_EQ(steered(c.ignoreItsObject ? other->object : nullptr), c.steers) << c.name;
        // Back to the plain scene: the own ship as it was, the other out of
        // play.
        agentOf(own)->mode = 0;
        agentOf(own)->ignoreCollisions = nullptr;
        own->tractorTarget = nullptr;
        own->maxVelocity = 100.0f;
        other->flags |= kShipOutOfPlay;
    }
}

}  // namespace
