// The strafing run at a space object: the dive's step (top speed, braking
// towards the stop distance, Va at or above top speed, success within the
// stop distance, the stop distance read from the third input), the veer's
// stages and its success distance, its turn side (the object's rear, any
// perpendicular when the rear lies along the approach), the path onto the
// turn circle from off it, a moving object shifting both goals, refusals
// (no 3D object, a turn angle outside (0, pi)), the fire at the object
// (tubes and banks, forward and aft, both recharging), and a whole run in
// a closed loop: dive, shots, veer, dive again.
#include "ai/combat/objattack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/expect_vector.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/coords.h"
#include "ai/flight/limits.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/box_class.h"
#include "space/world/objmgr.h"

namespace objattacktest {

using combattest::ArmedShips;
using combattest::BoxShipTest;
using combattest::Mount;

constexpr double kPi = 3.141592653589793;

// Mounts 0 face forward, mounts 1 aft.
const std::vector<Mount> kBanks = {{{0, 0, 0}, {0, 0, 1}, kBeamArc},
                                   {{0, 0, 0}, {0, 0, -1}, kBeamArc}};
const std::vector<Mount> kTubes = {{{0, 0, 0}, {0, 0, 1}, kTorpedoArc},
                                   {{0, 0, 0}, {0, 0, -1}, kTorpedoArc}};

using aitest::expectNear;

class ObjectAttackTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        aitest::setFrameTime(dev, 50);
        testsupport::captureDebugOutput();
        ship = ships.armed("Striker", {0, 0, 0}, kBanks, kTubes);
        ship->maxVelocity = 100.0f;
        ship->maxAcceleration[2] = 20.0f;
    }
    void TearDown() override {
        debug_set_output(nullptr);
        BoxShipTest::TearDown();
    }
    // An asteroid of the radius at the point, unturned (its rear along -z).
    static SpaceObject* rock(float radius, Point3D at, const char* name = "Rock") {
        Object3D* o = objectCreate();
        matIdentity(&o->orientation);
        o->position = at;
        o->radius = radius;
        SpaceObject* object = objmgrAddExternal(o, kObjAsteroid);
        objmgrSetName(object, name);
        return object;
    }
    void at(const Vector3d& p) { ship->object->position = ArmedShips::point(p); }
    static Vector3d output(RProcess& p, int i) { return p.Output()->GetVector3(i); }
    static bool logged(const char* text) { return testsupport::debugLogHas(text); }

    ArmedShips ships;
    ShipRecord* ship = nullptr;
};

TEST_F(ObjectAttackTest, TheDiveStepAsATable) {
    struct Case {
        const char* name;
        double distance;  // to the object ahead along z
        double arrival;   // Va (top speed 100, forward acceleration 20)
        double minStep, maxStep;
        i16 result;
    };
    // Stop distance 3000; braking at 10 from 100 to 50 takes 375 units.
    const Case cases[] = {
        {"far: top speed", 10000, 50, 5.0, 5.0, kRunning},
        {"Va at top speed never brakes", 3001, 100, 5.0, 5.0, kRunning},
        {"Va above top speed never brakes", 3001, 200, 5.0, 5.0, kRunning},
        // 100 short of the stop distance: sqrt(50^2 + 2 * 10 * 100) = 67.1.
        {"braking", 3100, 50, 3.3, 3.36, kRunning},
        {"within the stop distance: Va and done", 2999, 50, 2.5, 2.5, kSucceeded},
        {"exactly at the stop distance: done", 3000, 50, 2.5, 2.5, kSucceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpaceObject* target = rock(100, {0, 0, static_cast<float>(c.distance)});
        RDiveAtObject dive(ShipVar(ship), ObjectVar(target), DoubleVar(3000), DoubleVar(c.arrival),
                           PointVar({9, 9, 9}), PointVar({9, 9, 9}));
        EXPECT_EQ(dive.Run(), c.result);
        const Vector3d next = output(dive, 0);
        EXPECT_EQ(next.x, 0.0);
        EXPECT_GE(next.z, c.minStep - 1e-9);
        EXPECT_LE(next.z, c.maxStep + 1e-9);
        EXPECT_EQ(output(dive, 1), Vector3d(0, 0, 1));
        objmgrDelete(target);
    }
}

TEST_F(ObjectAttackTest, TheStopDistanceIsTheThirdInputAsItStands) {
    SpaceObject* target = rock(100, {0, 0, 10});
    // Fewer than three inputs: a stop distance of 0 (and no Va): not done
    // at 10 units, flying the profile onto the centre.
    RProcess two("RDiveAtObject", &RDiveAtObject::Routine,
                 RRSVarList(ShipVar(ship), ObjectVar(target)),
                 RRSVarList(PointVar({}), PointVar({})), nullptr);
    EXPECT_EQ(two.Run(), kRunning);
    RProcess three("RDiveAtObject", &RDiveAtObject::Routine,
                   RRSVarList(ShipVar(ship), ObjectVar(target), DoubleVar(10)),
                   RRSVarList(PointVar({}), PointVar({})), nullptr);
    EXPECT_EQ(three.Run(), kSucceeded);
}

TEST_F(ObjectAttackTest, AMovingObjectShiftsBothGoals) {
    SpaceObject* still = rock(100, {5000, 0, 0});
    SpaceObject* moving = rock(100, {5000, 0, 0}, "Mover");
    moving->object->localVelocity = {0, 10, -4};
    const Vector3d shift(0, 0.5, -0.2);  // times 0.05 s
    RDiveAtObject dive0(ShipVar(ship), ObjectVar(still), DoubleVar(3000), DoubleVar(50),
                        PointVar({}), PointVar({}));
    RDiveAtObject dive1(ShipVar(ship), ObjectVar(moving), DoubleVar(3000), DoubleVar(50),
                        PointVar({}), PointVar({}));
    dive0.Run();
    dive1.Run();
    expectNear(output(dive1, 0) - output(dive0, 0), shift, 1e-9, "dive");
    EXPECT_EQ(output(dive0, 1), output(dive1, 1));
    RVeerAwayFromObject veer0(ShipVar(ship), ObjectVar(still), DoubleVar(2000), DoubleVar(kPi / 2),
                              DoubleVar(50), DoubleVar(3000), PointVar({}), PointVar({}),
                              PointVar({}));
    RVeerAwayFromObject veer1(ShipVar(ship), ObjectVar(moving), DoubleVar(2000), DoubleVar(kPi / 2),
                              DoubleVar(50), DoubleVar(3000), PointVar({}), PointVar({}),
                              PointVar({}));
    veer0.Run();
    veer1.Run();
    expectNear(output(veer1, 0) - output(veer0, 0), shift, 1e-9, "veer");
    EXPECT_EQ(output(veer0, 1), output(veer1, 1));
}

// The veer around an object at the origin, approached along +x: turn
// radius 2000, a quarter turn, turn speed 50, turn distance 3000. The
// object's rear is -z, so the turn side p is -z, the turn point
// (-3000, 0, 0) and the circle's centre K (-3000, 0, -2000).
class VeerTest : public ObjectAttackTest {
protected:
    void SetUp() override {
        ObjectAttackTest::SetUp();
        // Radius 2000: done only beyond 10000.
        target = rock(2000, {0, 0, 0});
    }
    // A veer whose first tick was flown at the turn point.
    RVeerAwayFromObject* started(double theta = kPi / 2) {
        veer = std::make_unique<RVeerAwayFromObject>(
            ShipVar(ship), ObjectVar(target), DoubleVar(kR), DoubleVar(theta), DoubleVar(50),
            DoubleVar(3000), PointVar({}), PointVar({}), PointVar({}));
        at({-3000, 0, 0});
        veer->Run();
        return veer.get();
    }
    static Vector3d onCircle(double psi) {
        return kK + (Vector3d(1, 0, 0) * std::sin(psi) - Vector3d(0, 0, -1) * std::cos(psi)) * kR;
    }
    static Vector3d heading(double psi) { return {std::cos(psi), 0, -std::sin(psi)}; }

    static constexpr double kR = 2000.0;
    static inline const Vector3d kK{-3000, 0, -2000};
    SpaceObject* target = nullptr;
    std::unique_ptr<RVeerAwayFromObject> veer;
};

TEST_F(VeerTest, TheStagesAsATable) {
    struct Case {
        const char* name;
        Vector3d ship;
        VeerStage stage;
        Vector3d direction;  // zero: not checked here
    };
    const double kEighth = kPi / 4;
    const Case cases[] = {
        {"at the turn point: the arc from 0", {-3000, 0, 0}, VeerStage::Turn, heading(0.00125)},
        {"on the arc at 45 degrees", onCircle(kEighth), VeerStage::Turn,
         heading(kEighth + 0.00125)},
        // Before the turn point but within R of K.
        {"inside the circle, before the turn point", {-3500, 0, -1000}, VeerStage::Turn, {}},
        // The full sideways offset made: along h = p.
        {"the offset made: run-out", {-1000, 0, -2100}, VeerStage::RunOut, {0, 0, -1}},
        {"an offset above 2R: run-out", {-3000, 0, -4500}, VeerStage::RunOut, {0, 0, -1}},
        {"beyond the end of the turn: run-out", {-500, 0, -1000}, VeerStage::RunOut, {0, 0, -1}},
        // Far behind on the approach line the leg leads to the turn point.
        {"far behind: the leg to the turn point", {-8000, 0, 0}, VeerStage::Approach, {1, 0, 0}},
        {"an offset below 0 before the turn point", {-5000, 0, 300}, VeerStage::Approach, {}},
        {"an offset below 0 past the turn point", {-2500, 0, 500}, VeerStage::Approach, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVeerAwayFromObject* v = started();
        at(c.ship);
        EXPECT_EQ(v->Run(), kRunning);
        EXPECT_EQ(v->stage, c.stage);
        EXPECT_EQ(output(*v, 2), Vector3d(0, 0, -1)) << "the turn side is kept";
        if (c.direction.AnyDiffers(0.0)) expectNear(output(*v, 1), c.direction, 1e-5, "heading");
        if (c.stage == VeerStage::Approach) {
            // The leg is tangent to the circle (R from K) and heads the way
            // the arc runs where it meets it.
            const Vector3d s = Widen(ship->object->position);
            const Vector3d leg = output(*v, 1);
            const Vector3d foot = s + leg * (kK - s).Dot(leg);
            EXPECT_NEAR((foot - kK).Length(), kR, 1e-6);
            const Vector3d radial = (foot - kK) * (1.0 / kR);
            const double psi = std::atan2(radial.x, radial.z);  // sin: along u0, cos: along -p
            expectNear(leg, heading(psi), 1e-9, "the arc's heading at the entry");
        }
    }
}

TEST_F(VeerTest, TheTurnAndRunOutPlaceTheGoal) {
    // At the turn point, held at Vt: 2.5 along the arc.
    RVeerAwayFromObject* v = started();
    expectNear(output(*v, 0), onCircle(2.5 / kR), 1e-6, "from the turn point");
    // On the arc the goal is the circle 2.5 further on.
    at(onCircle(kPi / 4));
    v->Run();
    // (The ship's place is held in floats.)
    expectNear(output(*v, 0), onCircle(kPi / 4 + 2.5 / kR), 1e-3, "on the arc");
    // The run-out accelerates from Vt: more than 2.5, less than top speed.
    at({-1000, 0, -2100});
    v->Run();
    const Vector3d step = output(*v, 0) - Vector3d(-1000, 0, -2100);
    EXPECT_NEAR(step.x, 0.0, 1e-9);
    EXPECT_LT(step.z, -2.5);
    EXPECT_GT(step.z, -5.0);
}

TEST_F(VeerTest, ItSucceedsOnDistanceAlone) {
    struct Case {
        double radius;
        double clear;  // the distance beyond which it is done
    };
    const Case cases[] = {
        {100, 5250},    // 2.5 Ro + 5000
        {4000, 15000},  // both limits
        {8000, 30000},  // 3.75 Ro
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        EXPECT_DOUBLE_EQ(VeerClearDistance(c.radius), c.clear);
        target->object->radius = static_cast<float>(c.radius);
        for (double off : {-1.0, 1.0}) {
            RVeerAwayFromObject* v = started();
            at({0, 0, -(c.clear + off)});
            EXPECT_EQ(v->Run(), off > 0 ? kSucceeded : kRunning) << off;
            EXPECT_NE(output(*v, 1), Vector3d()) << "the outputs are written";
        }
    }
}

TEST_F(VeerTest, ARearAlongTheApproachTakesAnyPerpendicular) {
    // Approached from behind along +z: the rear (-z) lies along -u0.
    veer = std::make_unique<RVeerAwayFromObject>(ShipVar(ship), ObjectVar(target), DoubleVar(kR),
                                                 DoubleVar(kPi / 2), DoubleVar(50), DoubleVar(3000),
                                                 PointVar({}), PointVar({}), PointVar({}));
    at({0, 0, -3000});
    veer->Run();
    EXPECT_EQ(output(*veer, 2), Vector3d::AnyPerpendicular({0, 0, 1}));
    EXPECT_EQ(veer->side, Vector3d(1, 0, 0));
}

TEST_F(VeerTest, RefusalsFailWithALine) {
    for (double theta : {0.0, kPi, -1.0, 4.0}) {
        RVeerAwayFromObject v(ShipVar(ship), ObjectVar(target), DoubleVar(kR), DoubleVar(theta),
                              DoubleVar(50), DoubleVar(3000), PointVar({}), PointVar({}),
                              PointVar({}));
        EXPECT_EQ(v.Run(), kFailed) << theta;
    }
    EXPECT_TRUE(logged("RVeerAwayFromObject: turn angle 3.14159 outside (0, pi)\n"));
    RVeerAwayFromObject flat(ShipVar(ship), ObjectVar(target), DoubleVar(0), DoubleVar(1.0),
                             DoubleVar(50), DoubleVar(3000), PointVar({}), PointVar({}),
                             PointVar({}));
    EXPECT_EQ(flat.Run(), kFailed);
    EXPECT_TRUE(logged("RVeerAwayFromObject: turn radius 0 not above 0\n"));

    // A body without a 3D object fails all three.
    Object3D* body = target->object;
    target->object = nullptr;
    RVeerAwayFromObject v(ShipVar(ship), ObjectVar(target), DoubleVar(kR), DoubleVar(1.0),
                          DoubleVar(50), DoubleVar(3000), PointVar({}), PointVar({}), PointVar({}));
    EXPECT_EQ(v.Run(), kFailed);
    EXPECT_TRUE(logged("RVeerAwayFromObject: Rock has no 3D object\n"));
    RDiveAtObject dive(ShipVar(ship), ObjectVar(target), DoubleVar(3000), DoubleVar(50),
                       PointVar({}), PointVar({}));
    EXPECT_EQ(dive.Run(), kFailed);
    EXPECT_TRUE(logged("RDiveAtObject: Rock has no 3D object\n"));
    RShipIA* agent = GetShipAI(ship);
    agent->SetAttackObject(target);
    RShootAtObject shoot(AgentVar(agent));
    EXPECT_EQ(shoot.Run(), kFailed);
    EXPECT_TRUE(logged("RShootAtObject: Rock has no 3D object to shoot at\n"));
    target->object = body;
    agent->SetAttackObject(nullptr);
    RShootAtObject nothing(AgentVar(agent));
    EXPECT_EQ(nothing.Run(), kFailed);
    EXPECT_TRUE(logged("RShootAtObject: Striker has no object to shoot at\n"));
}

TEST_F(ObjectAttackTest, TheFireAtTheObjectAsATable) {
    struct Case {
        const char* name;
        float z;               // the object's place on the ship's axis
        bool tubesRecharging;  // every tube
        bool banksRecharging;
        int tube, bank;  // the mount asked to fire, -1 none
    };
    const Case cases[] = {
        {"ahead: forward tube and bank", 1500, false, false, 0, 0},
        {"behind: the aft ones", -1500, false, false, 1, 1},
        {"tubes recharging: the bank", 1500, true, false, -1, 0},
        {"banks recharging: the tube", 1500, false, true, 0, -1},
        {"both recharging: nothing", 1500, true, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* s = ships.armed(c.name, {0, 0, 0}, kBanks, kTubes);
        for (int i = 0; i < 2; ++i) {
            if (c.tubesRecharging) ArmedShips::recharging(ArmedShips::tubeResource(s, i), 500);
            if (c.banksRecharging) ArmedShips::recharging(ArmedShips::bankResource(s, i), 500);
        }
        SpaceObject* target = rock(100, {0, 0, c.z});
        RShipIA* agent = GetShipAI(s);
        agent->SetAttackObject(target);
        RShootAtObject shoot(AgentVar(agent));
        EXPECT_EQ(shoot.Run(), kRunning);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ArmedShips::request(s, i, MountFamily::Tubes).atPoint, i == c.tube)
                << "tube " << i;
            EXPECT_EQ(ArmedShips::request(s, i, MountFamily::Banks).atPoint, i == c.bank)
                << "bank " << i;
        }
        objmgrDelete(target);
    }
    // No ship: nothing, and running.
    RShootAtObject none(AgentVar(nullptr));
    EXPECT_EQ(none.Run(), kRunning);
}

// The run as the attack-object plan flies it: the dive to 2.5 Ro + the
// ship's radius + 2000, the veer (R 2000, a quarter turn, at the speed the
// ship holds on that turn), each beside the coordinate update, the fire
// throughout; the motion model moves the ship. When the veer is done a
// new dive begins.
TEST_F(ObjectAttackTest, AStrafingRunInAClosedLoop) {
    ship->radius = 20.0f;
    ship->maxVelocity = 200.0f;
    for (int i = 0; i < 3; ++i) {
        ship->maxAcceleration[i] = 40.0f;
        ship->maxAngularVelocity[i] = 0.045f;
        ship->maxAngularAcceleration[i] = 0.5f;
    }
    SpaceObject* asteroid = rock(100, {0, 0, 8000}, "Asteroid");
    RShipIA* agent = GetShipAI(ship);
    ship->aiFlags = kShipAITicked | kShipAISteers;
    agent->SetAttackObject(asteroid);
    const double Ro = 100.0;
    RRSVar* distance = DoubleVar(2.5 * Ro + ship->radius + 2000.0);
    RRSVar* speed = DoubleVar(AIMaxSpeedForRadius(ship, 2000.0));
    RRSVar* point = PointVar({});
    RRSVar* direction = PointVar({0, 0, 1});
    RUpdateShipCoords update(ShipVar(ship), IntVar(0), point, direction, IntVar(kCoordsLimitTurn));
    RShootAtObject shoot(AgentVar(agent));
    auto dive = [&] {
        return std::make_unique<RDiveAtObject>(ShipVar(ship), ObjectVar(asteroid), distance, speed,
                                               point, direction);
    };
    auto veer = [&] {
        return std::make_unique<RVeerAwayFromObject>(ShipVar(ship), ObjectVar(asteroid),
                                                     DoubleVar(2000.0), DoubleVar(kPi / 2), speed,
                                                     distance, point, direction, PointVar({}));
    };
    auto distanceToRock = [&] {
        return (Widen(ship->object->position) - Widen(asteroid->object->position)).Length();
    };
    std::unique_ptr<RProcess> goal = dive();
    ASSERT_LT(speed->Double(), 200.0) << "the dive brakes for the turn";
    std::vector<std::string> phases{"dive"};
    int shots = 0, shotsInDive = 0;
    double closest = 1e9, farthestInVeer = 0.0;
    for (int tick = 0; tick < 20000 && phases.size() < 4; ++tick) {
        const i16 result = goal->Run();
        ASSERT_NE(result, kFailed);
        update.Run();
        ArmedShips::clearRequests(ship);
        shoot.Run();
        const int fired = ArmedShips::requests(ship, MountFamily::Banks) +
                          ArmedShips::requests(ship, MountFamily::Tubes);
        shots += fired;
        if (phases.back() == "dive") shotsInDive += fired;
        UpdateShipAIMotion(ship);
        aitest::nextFrame();
        closest = std::min(closest, distanceToRock());
        if (phases.back() == "veer") farthestInVeer = std::max(farthestInVeer, distanceToRock());
        if (result == kSucceeded) {
            const bool diving = phases.back() == "dive";
            phases.push_back(diving ? "veer" : "dive");
            goal = diving ? std::unique_ptr<RProcess>(veer()) : std::unique_ptr<RProcess>(dive());
        }
    }
    ASSERT_EQ(phases, (std::vector<std::string>{"dive", "veer", "dive", "veer"}));
    EXPECT_GT(shotsInDive, 0) << "shots were requested on the dive";
    EXPECT_GT(shots, shotsInDive);
    EXPECT_GT(closest, Ro + ship->radius) << "the ship never hit the asteroid";
    EXPECT_GT(farthestInVeer, VeerClearDistance(Ro));
}

}  // namespace objattacktest
