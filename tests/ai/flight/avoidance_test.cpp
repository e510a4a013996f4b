// Collision-avoidance steering: the three bends on their worked cases, the
// threats each pass avoids or passes over (as a table), the closest
// approach keeping the earliest step, and the warp's steering; bodies about
// the edge of their clearance steer as the replay of their drift does.
#include "ai/flight/avoidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/expect_vector.h"
#include "ai/flight/photon.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/plans/shipai.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

using aitest::expectNear;

RShipIA* agentOf(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }

// `x` moved `steps` floats up (or down, for fewer than 0).
float floatSteps(float x, int steps) {
    for (; steps != 0; steps += steps < 0 ? 1 : -1)
        x = std::nextafter(x, steps < 0 ? -HUGE_VALF : HUGE_VALF);
    return x;
}

// The place `margin` beyond the own path's box along axis `a` (above its
// high end or below its low end), as a float, moved `steps` floats.
float beyondThePathBox(const RShipIA* agent, int a, double margin, bool above, int steps) {
    return floatSteps(
        static_cast<float>(above ? agent->PathHigh()[a] + margin : agent->PathLow()[a] - margin),
        steps);
}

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
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        << aitest::vectorText(p);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))
        << aitest::vectorText(v);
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

public:  // for the cases' set-up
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

    // The own ship flies ahead at 100 with half the given speeds added: no
    // pair with ships at those speeds closes at twice the top speed, which
    // the pass would pass over.
    void flyOwnAnew(const Vector3d& speeds) {
        own->object->localVelocity = {static_cast<float>(speeds.x / 2),
                                      static_cast<float>(speeds.y / 2),
                                      static_cast<float>(100.0 + speeds.z / 2)};
        UpdateShipPredictedPath(own);
    }

    // Whether AvoidCollisions moved the goal pair.
    bool steered(const Object3D* ignored = nullptr) {
        point = Vector3d(0, 0, 1000);
        direction = Vector3d(0, 0, 1);
        AvoidCollisions(own, ignored, point, direction);
        return !(point == Vector3d(0, 0, 1000)) || !(direction == Vector3d(0, 0, 1));
    }

    // One beam bank and one photon tube, once.
    static void armOnce(ShipRecord* ship) {
        if (!ship->beamMounts) aitest::AgentShips::arm(ship, {{0, 0, 1}}, {{0, 0, 1}});
    }

    // A beam bolt of `from` at `at`, flying along `heading` at 1000.
    ZeltorBeam* beam(ShipRecord* from, const Vector3d& at, const Vector3d& heading) {
        armOnce(from);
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
        armOnce(from);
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

    // Guides the torpedo at the ship.
    void guideAt(ShotRecord* shot, ShipRecord* target);
    // Every shot and bolt gone.
    static void clearShots() {
        zeltorReset();
        shotReset();
    }

    aitest::AgentShips ships;
    ShipRecord* own = nullptr;
    Vector3d point, direction;
};

void AvoidanceTest::guideAt(ShotRecord* shot, ShipRecord* target) {
    shot->agent = new RPhotonIA(shot, target);
}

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

TEST_F(AvoidanceTest, ShotsAreAvoidedOrPassedOverAsATable) {
    struct Case {
        const char* name;
        // Makes the shot (the gunner 1000 ahead, or the own ship).
        std::function<void(AvoidanceTest&, ShipRecord* gunner)> fire;
        u32 mode;
        bool steers;
    };
    const Case cases[] = {
        {"a beam straight at the ship",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.beam(g, {0, 0, 1000}, {0, 0, -1});
         },
         0, true},
        {"the ship's own beam",
         [](AvoidanceTest& t, ShipRecord*) {
             t.beam(t.own, {0, 0, 1000}, {0, 0, -1});
         },
         0, false},
        // 70 degrees off the line towards the ship.
        {"a beam beyond 60 degrees",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.beam(g, {0, 0, 1000}, {std::sin(1.22), 0, -std::cos(1.22)});
         },
         0, false},
        {"a beam with shots off",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.beam(g, {0, 0, 1000}, {0, 0, -1});
         },
         kAIModeNoShotAvoidance, false},
        {"a torpedo straight at the ship",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.torpedo(g, {0, 0, 400}, {0, 0, -1});
         },
         0, true},
        {"the ship's own torpedo",
         [](AvoidanceTest& t, ShipRecord*) {
             t.torpedo(t.own, {0, 0, 400}, {0, 0, -1});
         },
         0, false},
        {"a torpedo with shots off",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.torpedo(g, {0, 0, 400}, {0, 0, -1});
         },
         kAIModeNoShotAvoidance, false},
        {"a torpedo flying away",
         [](AvoidanceTest& t, ShipRecord* g) {
             t.torpedo(g, {0, 0, 400}, {0, 0, 1});
         },
         0, false},
        // A guided torpedo at the ship, its heading turning a little each
        // step.
        {"a guided torpedo aimed at the ship",
         [](AvoidanceTest& t, ShipRecord* g) {
             ShotRecord* s = t.torpedo(g, {0, 0, 400}, {0, 0, -1});
             t.guideAt(s, t.own);
             s->guidanceVector = {0.0f, 0.01f, 0.0f};
         },
         0, true},
        // A torpedo whose guidance flies it at another ship.
        {"a guided torpedo aimed at another",
         [](AvoidanceTest& t, ShipRecord* g) {
             ShotRecord* s = t.torpedo(g, {0, 0, 400}, {0, 0, -1});
             t.guideAt(s, g);
         },
         0, false},
    };
    for (const Case& c : cases) {
        ShipRecord* gunner = ships.make("Gunner", 0, 0, 5000);
        c.fire(*this, gunner);
        agentOf(own)->mode = c.mode;
        EXPECT_EQ(steered(), c.steers) << c.name;
        agentOf(own)->mode = 0;
        clearShots();
        gunner->flags |= kShipOutOfPlay;
    }
}

TEST_F(AvoidanceTest, BodiesAreAvoidedWithinTheirClearanceAsATable) {
    struct Case {
        const char* name;
        int type;
        Vector3d at;
        float radius;
        bool attackObject, ignored;
        bool steers;
    };
    const Case cases[] = {
        // 2.5 x 20 + 20 = 70 around the drifting body; the path passes 40
        // beside it.
        {"an asteroid beside the path", kObjAsteroid, {40, 0, 80}, 20.0f, false, false, true},
        // 2.5 x 5 + 20 = 32.5 < 40.
        {"a small one", kObjAsteroid, {40, 0, 80}, 5.0f, false, false, false},
        {"a planet", kObjPlanet, {40, 0, 80}, 20.0f, false, false, true},
        {"a background object", kObjBackground, {40, 0, 80}, 20.0f, false, false, false},
        {"the attack object", kObjAsteroid, {40, 0, 80}, 20.0f, true, false, false},
        {"the ignored object", kObjAsteroid, {40, 0, 80}, 20.0f, false, true, false},
    };
    for (const Case& c : cases) {
        Object3D* body = objectCreate();
        matIdentity(&body->orientation);
        body->position = {static_cast<float>(c.at.x), static_cast<float>(c.at.y),
                          static_cast<float>(c.at.z)};
        body->radius = c.radius;
        SpaceObject* object = objmgrAddExternal(body, c.type);
        if (c.attackObject) agentOf(own)->SetAttackObject(object);
        EXPECT_EQ(steered(c.ignored ? body : nullptr), c.steers) << c.name;
        agentOf(own)->SetAttackObject(nullptr);
        objmgrDelete(object);
    }
}

// The pass over bodies never leaves out one the replay of its drift would
// steer around: bodies at random beside the own path, at the edge of their
// clearance or a little either side of it, drifting a little, give the goal
// pair that AvoidSpaceObject alone gives.
TEST_F(AvoidanceTest, BodiesAboutTheirClearanceSteerAsTheReplayDoes) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> along(-100.0, 400.0), drift(-20.0, 20.0),
        size(5.0, 40.0), off(-1.0, 1.0);
    std::uniform_int_distribution<int> axisOf(0, 1), sideOf(0, 1), scaleOf(0, 3);
    const double scales[] = {0.0, 1e-9, 1e-4, 10.0};
    int steers = 0, passes = 0;
    for (int i = 0; i < 600; ++i) {
        Object3D* body = objectCreate();
        matIdentity(&body->orientation);
        body->radius = static_cast<float>(size(random));
        const double clearance = 2.5 * body->radius + own->radius;
        const double across =
            (sideOf(random) ? 1.0 : -1.0) * (clearance + off(random) * scales[scaleOf(random)]);
        Vector3d at(0.0, 0.0, along(random));
        (axisOf(random) ? at.x : at.y) = across;
        body->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                          static_cast<float>(at.z)};
        body->localVelocity = {static_cast<float>(drift(random)), static_cast<float>(drift(random)),
                               static_cast<float>(drift(random))};
        SpaceObject* object = objmgrAddExternal(body, kObjAsteroid);
        const bool turned = steered();
        Vector3d replayPoint(0, 0, 1000), replayDirection(0, 0, 1);
        const Vector3d drifting = Matrix3d(body->orientation.m) * Widen(body->localVelocity);
        AvoidSpaceObject(own, Widen(body->position), drifting, GetAITimeStep(), clearance,
                         replayPoint, replayDirection);
        EXPECT_TRUE(point == replayPoint && direction == replayDirection) << "body " << i;
        (turned ? steers : passes) += 1;
        objmgrDelete(object);
    }
    EXPECT_GT(steers, 50);
    EXPECT_GT(passes, 50);
}

// The passes over ships and beams never leave out one whose replay would
// steer: ships flying at random about the own path, and beams flying at it
// from ahead a little to one side, about the margin, give the goal pair
// that AvoidPredictedShip or AvoidBeamShot alone gives (every other test
// of the pass lets these through).
TEST_F(AvoidanceTest, ShipsAndBeamsAboutTheMarginSteerAsTheReplayDoes) {
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> across(-160.0, 160.0), along(-300.0, 600.0),
        speed(-60.0, 60.0);
    int steers = 0, passes = 0;
    for (int i = 0; i < 400; ++i) {
        ShipRecord* other = flyer("Other", {across(random), across(random), along(random)},
                                  {speed(random), speed(random), speed(random)});
        const bool turned = steered();
        Vector3d replayPoint(0, 0, 1000), replayDirection(0, 0, 1);
        AvoidPredictedShip(own, other, replayPoint, replayDirection);
        EXPECT_TRUE(point == replayPoint && direction == replayDirection) << "ship " << i;
        (turned ? steers : passes) += 1;
        other->flags |= kShipOutOfPlay;
    }
    std::uniform_real_distribution<double> side(-250.0, 250.0), ahead(400.0, 1600.0),
        tilt(-0.15, 0.15);
    for (int i = 0; i < 400; ++i) {
        ShipRecord* gunner = ships.make("Gunner", 0, 0, 5000);
        const Vector3d heading(tilt(random), tilt(random), -1.0);
        ZeltorBeam* b = beam(gunner, {side(random), side(random), ahead(random)}, heading);
        const bool turned = steered();
        Vector3d replayPoint(0, 0, 1000), replayDirection(0, 0, 1);
        AvoidBeamShot(own, Widen(b->start), Widen(b->velocity), GetAITimeStep(),
                      b->length + own->radius, replayPoint, replayDirection);
        EXPECT_TRUE(point == replayPoint && direction == replayDirection) << "beam " << i;
        (turned ? steers : passes) += 1;
        clearShots();
        gunner->flags |= kShipOutOfPlay;
    }
    EXPECT_GT(steers, 80);
    EXPECT_GT(passes, 80);
}

// The cheaper test of a shot's approach says no only where the full one
// does: headings in floats at random (unit ones, longer and shorter ones,
// and a few far too long), offsets at random, many at angles about the
// cosines 0.49 and 0.5 of the two tests, at any scale.
TEST(ShotApproachTest, TheSureNoIsNeverWrong) {
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), cosine(0.47, 0.52), stretch(0.25, 2.3);
    std::uniform_int_distribution<int> kindOf(0, 4), exponent(-30, 30);
    int sure = 0, approaching = 0;
    for (int i = 0; i < 200000; ++i) {
        Vector3d axis(unit(random), unit(random), unit(random));
        if (axis.Normalize() == 0.0) continue;
        const int kind = kindOf(random);
        const double length = kind == 0 ? stretch(random) : kind == 1 ? 1e13 : 1.0;
        const Vector3d heading =
            Widen(Narrow(axis * length));  // the shot's heading is held in floats
        // The offset from the ship to the shot: about the cosines the tests
        // draw their lines at, or anywhere.
        Vector3d across = Vector3d::Cross(axis, Vector3d(unit(random), unit(random), unit(random)));
        if (across.Normalize() == 0.0) continue;
        const double c = kind == 4 ? unit(random) : cosine(random);
        const Vector3d offset =
            (axis * -c + across * std::sqrt(1.0 - c * c)) * std::ldexp(1.0, exponent(random));
        const bool surelyNot = ShotSurelyNotApproaching(heading, offset);
        const bool approaches = ShotApproaches(heading, offset);
        ASSERT_FALSE(surelyNot && approaches)
            << "case " << i << ": heading " << aitest::vectorText(heading) << ", offset "
            << aitest::vectorText(offset);
        sure += surelyNot;
        approaching += approaches;
    }
    EXPECT_FALSE(ShotSurelyNotApproaching({0, 0, 1}, {0, 0, 0}));
    EXPECT_FALSE(ShotSurelyNotApproaching({NAN, 0, 1}, {1, 0, 0}));
    EXPECT_GT(sure, 20000);
    EXPECT_GT(approaching, 20000);
}

// The array of path boxes the pass walks holds every ship of the list, in
// list order, with its agent and that agent's box as they are now.
void expectPathBoxesOfTheList(const char* when) {
    const std::vector<ShipPathBox>& boxes = ShipPathBoxes();
    size_t i = 0;
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = ship->next, ++i) {
        ASSERT_LT(i, boxes.size()) << when;
        EXPECT_EQ(boxes[i].ship, ship) << when << ", entry " << i;
        const auto* agent = static_cast<const RShipIA*>(ship->ai);
        EXPECT_EQ(boxes[i].agent, agent) << when << ", entry " << i;
        if (agent) {
            EXPECT_TRUE(boxes[i].low == agent->PathLow() && boxes[i].high == agent->PathHigh())
                << when << ", entry " << i;
        }
    }
    EXPECT_EQ(i, boxes.size()) << when;
}

// A crowd of ships about the own path (near enough and slow enough for every
// other test of the pass, many at or about the margin) steers as the
// replays of AvoidPredictedShip in list order do, each seeing the pair the
// one before left; between the rounds ships join the list, leave it, move
// to its head, lose their agents (the pass makes them anew), fly anew and
// predict their paths; after each change the array of path boxes is that
// of the list.
TEST_F(AvoidanceTest, ACrowdSteersAsTheReplaysInListOrderDo) {
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> across(-160.0, 160.0), along(-300.0, 600.0),
        speed(-40.0, 40.0), off(-1.0, 1.0);
    std::uniform_int_distribution<int> changeOf(0, 5), scaleOf(0, 3);
    const double scales[] = {0.0, 1e-6, 1e-3, 5.0};
    std::vector<ShipRecord*> crowd;
    auto join = [&] {
        Vector3d at(across(random), across(random), along(random));
        // Every other one at rest at the margin (1.8 times the radii) beside
        // the own path's box, or a hair either side.
        Vector3d velocity(speed(random), speed(random), speed(random));
        if (crowd.size() % 2 == 0) {
            at.x = (at.x < 0 ? -1.0 : 1.0) * (72.0 + off(random) * scales[scaleOf(random)]);
            at.y = 0.0;
            velocity = Vector3d();
        }
        crowd.push_back(flyer("Crowd", at, velocity));
    };
    for (int i = 0; i < 24; ++i) join();
    int steers = 0, passes = 0;
    for (int round = 0; round < 300; ++round) {
        const char* change = "";
        ShipRecord* ship =
            crowd[std::uniform_int_distribution<size_t>(0, crowd.size() - 1)(random)];
        switch (changeOf(random)) {
            case 0:
                change = "a ship joins";
                join();
                break;
            case 1:
                if (crowd.size() < 8) break;
                change = "a ship leaves";
                std::erase(crowd, ship);
                shipDelete(ship);
                {
                    Object3D* object = ship->object;
                    shipUnlinkAndRelease(ship);
                    objectFree(object);
                }
                break;
            case 2:
                change = "a ship moves to the head";
                shipMoveToHead(ship);
                break;
            case 3:
                change = "a ship loses its agent";
                ReleaseShipAI(ship);
                break;
            case 4:
                change = "a ship flies anew";
                ship->object->position = {static_cast<float>(across(random)),
                                          static_cast<float>(across(random)),
                                          static_cast<float>(along(random))};
                ship->object->localVelocity = {static_cast<float>(speed(random)),
                                               static_cast<float>(speed(random)),
                                               static_cast<float>(speed(random))};
                UpdateShipPredictedPath(ship);
                break;
            default:
                change = "the own ship flies anew";
                flyOwnAnew({speed(random), speed(random), speed(random)});
                break;
        }
        expectPathBoxesOfTheList(change);
        const bool turned = steered();
        Vector3d replayPoint(0, 0, 1000), replayDirection(0, 0, 1);
        for (ShipRecord* other = shipGetNext(nullptr); other; other = other->next)
            if (other != own) AvoidPredictedShip(own, other, replayPoint, replayDirection);
        EXPECT_TRUE(point == replayPoint && direction == replayDirection)
            << "round " << round << ", " << change;
        (turned ? steers : passes) += 1;
        expectPathBoxesOfTheList("after the pass");
    }
    EXPECT_GT(steers, 30);
    EXPECT_GT(passes, 30);
}

// The pass through the index over the beams steers as the walk over every
// beam does, while beams are fired one at a time and in bursts (many from
// one place), moved, cut, and stepped as the frame does, with the own ship's
// radius and path changing: half of them at random about the own path,
// half beside its box at the margin of the flight box test or a few float
// steps either side, on every axis.
TEST_F(AvoidanceTest, BeamsThroughTheIndexSteerAsTheWalkOverEveryBeamDoes) {
    std::mt19937 random(20261220);
    std::uniform_real_distribution<double> side(-400.0, 400.0), ahead(-200.0, 1600.0),
        tilt(-0.3, 0.3), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> changeOf(0, 7), axisOf(0, 2), hairOf(-3, 3);
    std::vector<ShipRecord*> gunners;
    for (int i = 0; i < 4; ++i) gunners.push_back(ships.make("Gunner", 0, 0, 5000));
    std::vector<ZeltorBeam*> fired;
    auto live = [] {
        std::vector<ZeltorBeam*> all;
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) all.push_back(b);
        return all;
    };
    // A beam at random, or one whose flight box lies at the margin (its
    // length and the own radius, 1.8 times) from the own path's box along
    // an axis, give or take a few parts in 10^9.
    auto fire = [&](bool atTheEdge) {
        ShipRecord* gunner = gunners[std::uniform_int_distribution<size_t>(0, 3)(random)];
        Vector3d heading(tilt(random), tilt(random), -1.0);
        heading.Normalize();
        Vector3d at(side(random), side(random), ahead(random));
        if (atTheEdge) {
            // Beside the box along axis a, flying at the ship along the
            // axis f, level with the box's middle along the third.
            const int a = axisOf(random), f = a == 2 ? 0 : 2, third = 3 - a - f;
            heading = Vector3d();
            heading[f] = -1.0;
            const RShipIA* agent = agentOf(own);
            at[f] = 800.0 + ahead(random) / 2;
            at[third] = (agent->PathLow()[third] + agent->PathHigh()[third]) / 2;
            const double margin = 1.8 * (400.0 + own->radius);
            const bool above = unit(random) < 0;
            at[a] = beyondThePathBox(agent, a, margin, above, hairOf(random));
        }
        ZeltorBeam* b = beam(gunner, at, heading);
        b->velocity = {b->direction.x * 1000.0f, b->direction.y * 1000.0f,
                       b->direction.z * 1000.0f};
    };
    int steers = 0, passes = 0;
    for (int round = 0; round < 1000; ++round) {
        const char* change = "";
        std::vector<ZeltorBeam*> beams = live();
        switch (beams.empty() ? 0 : changeOf(random)) {
            case 0:
                change = "a beam fired";
                fire(unit(random) < 0);
                break;
            case 1: {
                change = "a burst fired from one place";
                const int count = std::uniform_int_distribution<int>(2, 40)(random);
                fire(false);
                const Point3D from = zeltorGetNext(nullptr)->start;
                for (int i = 1; i < count; ++i) {
                    fire(unit(random) < 0);
                    zeltorGetNext(nullptr)->start = from;
                }
                break;
            }
            case 2: {
                change = "a beam moved";
                ZeltorBeam* b =
                    beams[std::uniform_int_distribution<size_t>(0, beams.size() - 1)(random)];
                b->start = {static_cast<float>(side(random)), static_cast<float>(side(random)),
                            static_cast<float>(ahead(random))};
                // Now and then nowhere: the index leaves the pass to the walk.
                if (unit(random) < -0.9) b->start.x = NAN;
                zeltorChanged();
                break;
            }
            case 3: {
                change = "a beam cut";
                ZeltorBeam* b =
                    beams[std::uniform_int_distribution<size_t>(0, beams.size() - 1)(random)];
                b->length *= static_cast<float>(0.5 + unit(random) / 2);
                zeltorChanged();
                break;
            }
            case 4:
                change = "the beams stepped";
                zeltorUpdateAll();
                break;
            case 5:
                change = "the own radius changed";
                own->radius = static_cast<float>(20.0 + 15.0 * unit(random));
                break;
            case 6:
                change = "the own ship flies anew";
                // Half the time straight ahead: its path's box is then a
                // line, and beams at the edge of the margin beside it come
                // as near it as the box test says.
                own->object->localVelocity = {static_cast<float>(30.0 * unit(random)),
                                              static_cast<float>(30.0 * unit(random)),
                                              static_cast<float>(100.0 + 30.0 * unit(random))};
                if (unit(random) < 0)
                    own->object->localVelocity.x = own->object->localVelocity.y = 0;
                UpdateShipPredictedPath(own);
                break;
            default:
                if (beams.size() < 24) break;
                change = "every beam gone";
                clearShots();
                break;
        }
        const bool turned = steered();
        const Vector3d indexedPoint = point, indexedDirection = direction;
        UseAvoidanceBeamIndex(false);
        steered();
        UseAvoidanceBeamIndex(true);
        EXPECT_TRUE(point == indexedPoint && direction == indexedDirection)
            << "round " << round << ", " << change << ", " << live().size() << " beams";
        (turned ? steers : passes) += 1;
    }
    EXPECT_GT(steers, 40);
    EXPECT_GT(passes, 40);
}

// The pass that passes over ships by the gap of the largest radius steers
// as the pass that tests every pair's own gap does, and passes over only
// ships the pair's test passes over, while ships join (many at one place,
// half at rest at the margin beside the own path's box or a few float
// steps either side, on every axis), leave, move a few float steps, fly
// anew, lose their agents and have their radii written between the passes,
// the own ship too.
TEST_F(AvoidanceTest, ShipsPassedOverByTheLargestRadiusSteerAsEveryPairTested) {
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> across(-1500.0, 1500.0), along(-1000.0, 2000.0),
        speed(-40.0, 40.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> changeOf(0, 8), axisOf(0, 2), hairOf(-3, 3);
    std::vector<ShipRecord*> crowd;
    // Beside the own path's box along an axis at the margin of the pair
    // (1.8 times the radii), a few float steps either side, level with the
    // box's middle along the others; or anywhere about the path.
    auto place = [&](ShipRecord* ship, bool atTheEdge) {
        Vector3d at(across(random), across(random), along(random));
        Vector3d velocity(speed(random), speed(random), speed(random));
        if (atTheEdge) {
            const RShipIA* agent = agentOf(own);
            const int a = axisOf(random);
            for (int k = 0; k < 3; ++k) at[k] = (agent->PathLow()[k] + agent->PathHigh()[k]) / 2;
            const double margin = 1.8 * static_cast<double>(ship->radius + own->radius);
            const bool above = unit(random) < 0;
            at[a] = beyondThePathBox(agent, a, margin, above, hairOf(random));
            velocity = Vector3d();
        }
        ship->object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z)};
        ship->object->localVelocity = {static_cast<float>(velocity.x),
                                       static_cast<float>(velocity.y),
                                       static_cast<float>(velocity.z)};
        UpdateShipPredictedPath(ship);
    };
    auto join = [&](bool atTheEdge) {
        crowd.push_back(flyer("Crowd", {}, {}));
        place(crowd.back(), atTheEdge);
    };
    auto any = [&] {
        return crowd[std::uniform_int_distribution<size_t>(0, crowd.size() - 1)(random)];
    };
    for (int i = 0; i < 24; ++i) join(i % 2 == 0);
    int steers = 0, passes = 0, passedOver = 0;
    for (int round = 0; round < 1000; ++round) {
        const char* change = "";
        switch (changeOf(random)) {
            case 0:
                change = "a ship joins";
                join(unit(random) < 0);
                break;
            case 1: {
                change = "ships join at one place";
                join(unit(random) < 0);
                const Point3D at = crowd.back()->object->position;
                for (int i = std::uniform_int_distribution<int>(1, 12)(random); i > 0; --i)
                    crowd.push_back(flyer("Crowd", {at.x, at.y, at.z}, {}));
                break;
            }
            case 2: {
                if (crowd.size() < 8) break;
                change = "a ship leaves";
                ShipRecord* ship = any();
                std::erase(crowd, ship);
                shipDelete(ship);
                Object3D* object = ship->object;
                shipUnlinkAndRelease(ship);
                objectFree(object);
                break;
            }
            case 3: {
                change = "a ship moves a few float steps";
                ShipRecord* ship = any();
                const int a = axisOf(random);
                Point3D& p = ship->object->position;
                float& x = a == 0 ? p.x : a == 1 ? p.y : p.z;
                x = floatSteps(x, hairOf(random));
                UpdateShipPredictedPath(ship);
                break;
            }
            case 4:
                change = "a ship flies anew";
                place(any(), unit(random) < 0);
                break;
            case 5:
                change = "a ship loses its agent";
                ReleaseShipAI(any());
                break;
            case 6:
                change = "a ship's radius written";
                // Back to the crowd's own half the time: the largest radius
                // is then often that of ships at the margin.
                any()->radius =
                    unit(random) < 0 ? 20.0f : static_cast<float>(32.0 + 28.0 * unit(random));
                break;
            case 7:
                change = "the own radius written";
                own->radius = static_cast<float>(20.0 + 15.0 * unit(random));
                break;
            default:
                change = "the own ship flies anew";
                flyOwnAnew({speed(random), speed(random), speed(random)});
                break;
        }
        const std::string when = "round " + std::to_string(round) + ", " + change;
        for (ShipRecord* ship : {own, any()}) {
            if (!ship->ai) continue;
            for (int i = 0; i < static_cast<int>(ShipPathBoxes().size()); ++i) {
                if (!AvoidanceBoundPassesOver(ship, i)) continue;
                ++passedOver;
                EXPECT_TRUE(AvoidanceShipPathsApart(ship, i)) << when << ", entry " << i;
            }
        }
        const bool turned = steered();
        const Vector3d boundPoint = point, boundDirection = direction;
        UseAvoidanceRadiusBound(false);
        steered();
        UseAvoidanceRadiusBound(true);
        EXPECT_TRUE(point == boundPoint && direction == boundDirection) << when;
        (turned ? steers : passes) += 1;
    }
    // Most rounds have a ship a float step within the margin.
    EXPECT_GT(steers, 40);
    EXPECT_GT(passes, 10);
    EXPECT_GT(passedOver, 10000);
}

TEST_F(AvoidanceTest, EqualClosestDistancesKeepTheEarlierStep) {
    // A ship standing 50 beside the origin: the own path's samples lie
    // 10, 20, ... ahead, so the first sample is the closest; with the own
    // ship at rest every sample is equally close and the first one wins.
    ShipRecord* other = flyer("Still", {50, 0, 0}, {0, 0, 0});
    own->object->localVelocity = {0.0f, 0.0f, 0.0f};
    UpdateShipPredictedPath(own);
    double distance = 0.0, length = -1.0;
    Vector3d u, f;
    int hit = 0;
    ClosestApproachOfPredictedPaths(own, other, distance, u, f, hit, length);
    EXPECT_DOUBLE_EQ(distance, 50.0);
    EXPECT_EQ(hit, 1);
    expectNear(u, {-1, 0, 0}, 1e-12, "from the other to the own");
}

TEST_F(AvoidanceTest, WarpSteerAsATable) {
    struct Case {
        const char* name;
        Vector3d ownVelocity;
        Vector3d otherAt, otherVelocity;
        bool steers;
    };
    const Case cases[] = {
        // 400 ahead closing at 300: 1.33 s to contact, within 1.75.
        {"closing within 1.75 s", {0, 0, 200}, {0, 0, 400}, {0, 0, -100}, true},
        // 600 ahead at 300: 2 s.
        {"beyond 1.75 s", {0, 0, 200}, {0, 0, 600}, {0, 0, -100}, false},
        // Exactly 1.75 s counts: 525 at 300.
        {"at 1.75 s", {0, 0, 200}, {0, 0, 525}, {0, 0, -100}, true},
        {"receding", {0, 0, 200}, {0, 0, 400}, {0, 0, 300}, false},
        {"standing still", {0, 0, 0}, {0, 0, 50}, {0, 0, -100}, false},
        {"flying backwards", {0, 0, -200}, {0, 0, -400}, {0, 0, 100}, false},
        // Two ships just out of warp at the same point: no direction, no
        // division by zero, nothing this step.
        {"coincident", {0, 0, 200}, {0, 0, 0}, {0, 0, 200}, false},
    };
    for (const Case& c : cases) {
        own->object->localVelocity = {static_cast<float>(c.ownVelocity.x),
                                      static_cast<float>(c.ownVelocity.y),
                                      static_cast<float>(c.ownVelocity.z)};
        own->radius = 100.0f;
        UpdateShipPredictedPath(own);
        ShipRecord* other = flyer("Arrival", c.otherAt, c.otherVelocity);
        other->radius = 100.0f;
        point = Vector3d(0, 0, 1000);
        direction = Vector3d(0, 0, 1);
        WarpSteer(own, point, direction);
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(direction.x)) << c.name;
        const bool moved = !(point == Vector3d(0, 0, 1000)) || !(direction == Vector3d(0, 0, 1));
        EXPECT_EQ(moved, c.steers) << c.name;
        other->flags |= kShipOutOfPlay;
    }
}

}  // namespace
