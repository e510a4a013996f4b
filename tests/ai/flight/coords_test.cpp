// The coordinate update: the commands it writes (the thrust bounds, the
// warp's unlimited velocity, goals of another tag), the shared goal left as
// the goal-setter wrote it, and closed loops on the fake clock: a goal
// reached within the ship's limits, two ships head-on that never touch.
#include "ai/flight/coords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/controller.h"
#include "ai/flight/flight_loop.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "ai/plans/shipai.h"

namespace {

using aitest::AITest;

Vector3d widen(const float v[3]) { return Vector3d(v[0], v[1], v[2]); }
Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

// Sets the goal pair on its two output variables every tick, as the flight
// behaviours do: the goal point one step ahead along the line to the goal,
// at the speed from which the ship can still stop there braking at 8 (the
// controller itself asks for the goal in one step); succeeds once the ship
// is within 1 of the point, nearly at rest, its nose within 0.01 rad of the
// direction.
class RHoldGoal : public RLeafProcess<RHoldGoal> {
public:
    static constexpr const char* kName = "RHoldGoal";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RHoldGoal(RRSVar* ship, RRSVar* point, RRSVar* direction, const Vector3d& goal,
              const Vector3d& nose)
        : RLeafProcess(RRSVarList(ship), RRSVarList(point, direction)), goal(goal), nose(nose) {}
    Vector3d goal, nose;
};

i16 RHoldGoal::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RHoldGoal* me = Fields(self);
    ShipRecord* ship = LeafShip(input, 0);
    if (!me || !ship) return kFailed;
    const Vector3d position = widen(ship->object->position);
    Vector3d line = me->goal - position;
    const double distance = line.Normalize();
    const double reach = std::min(100.0, std::sqrt(2.0 * 8.0 * distance)) * GetAITimeStep();
    output->SetPoint(0, distance <= reach ? me->goal : position + line * reach);
    output->SetPoint(1, me->nose);
    const Matrix3d m(ship->object->orientation.m);
    const bool there = (widen(ship->object->position) - me->goal).Length() < 1.0 &&
                       widen(ship->object->localVelocity).Length() < 1.0 &&
                       m.Column(2).Dot(me->nose) > std::cos(0.01);
    return there ? kSucceeded : kRunning;
}

class CoordsTest : public aitest::FlyerTest {
protected:
    // One step of the update alone, with the goal in fresh variables.
    static void step(ShipRecord* ship, const Vector3d& goal, const Vector3d& nose, i32 flags,
                     RRSVar* direction = nullptr) {
        RUpdateShipCoords process(ShipVar(ship), IntVar(0), PointVar(goal),
                                  direction ? direction : PointVar(nose), IntVar(flags));
        EXPECT_EQ(RUpdateShipCoords::Routine(process.Input(), nullptr, &process), kRunning);
    }
};

TEST_F(CoordsTest, TheThrustBoundsAsATable) {
    struct Case {
        const char* name;
        Vector3d goal;
        Vector3d expected;
    };
    // MaxAcceleration (2, 2, 4): above (2, 2, 4), below (-2, -2, -2); at
    // dt 0.05 from rest.
    const Case cases[] = {
        {"far ahead", {0, 0, 5000}, {0, 0, 0.2}},
        {"far behind, no turn yet", {0, 0, -5000}, {0, 0, -0.1}},
        {"far right and up", {5000, 5000, 0}, {0.1, 0.1, 0}},
        {"far left and down", {-5000, -5000, 0}, {-0.1, -0.1, 0}},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = flyer(c.name, {});
        ship->maxAcceleration[0] = ship->maxAcceleration[1] = 2.0f;
        ship->maxAcceleration[2] = 4.0f;
        // The nose held straight ahead, so the velocity is taken in the
        // ship's present axes.
        step(ship, c.goal, {0, 0, 1}, 0);
        EXPECT_NEAR((widen(ship->velocity) - c.expected).Length(), 0.0, 1e-6) << c.name;
    }
}

TEST_F(CoordsTest, CommandsAreTheControllersAndTheWarpLiftsTheLimits) {
    ShipRecord* ship = flyer("Runner", {});
    ship->rotationState[1] = 0.1f;
    const Vector3d goal(30, -20, 400), nose(0.6, 0, 0.8);
    step(ship, goal, nose, 0);
    // With flags 0 the goal reaches the controller as it is.
    Vector3d velocity, rates;
    Matrix3d attitude;
    const Matrix3d m(ship->object->orientation.m);
    ComputeFlightCommands({}, {}, {0, 0.1, 0}, m, 100.0, {20, 20, 20}, {-20, -20, -10}, {1, 1, 1},
                          {2, 2, 2}, 0.05, goal, nose, 1, velocity, rates, attitude);
    rates.z = ComputeRollRate(ship, m, attitude, nullptr);
    EXPECT_NEAR((widen(ship->velocity) - velocity).Length(), 0.0, 1e-5);
    EXPECT_NEAR((widen(ship->angularVelocity) - rates).Length(), 0.0, 1e-6);

    // Under the warp bit the velocity is unlimited: 400 ahead in 0.05 s.
    agentOf(ship)->mode |= kAIModeWarpDrive;
    step(ship, {0, 0, 400}, {0, 0, 1}, 0);
    EXPECT_FLOAT_EQ(ship->velocity[2], 8000.0f);
}

TEST_F(CoordsTest, AGoalOfAnotherTagReadsAsZero) {
    ShipRecord* ship = flyer("Runner", {});
    // An integer goal direction: the zero vector, straight ahead.
    step(ship, {0, 0, 100}, {}, 0, IntVar(7));
    EXPECT_EQ(ship->angularVelocity[0], 0.0f);
    EXPECT_EQ(ship->angularVelocity[1], 0.0f);
    // An integer goal point: the origin, where the ship already is.
    RUpdateShipCoords process(ShipVar(ship), IntVar(0), IntVar(5), PointVar({0, 0, 1}), IntVar(0));
    RUpdateShipCoords::Routine(process.Input(), nullptr, &process);
    EXPECT_EQ(ship->velocity[2], 0.0f);
}

TEST_F(CoordsTest, TheSolverLeavesTheSharedGoalAsItWas) {
    ShipRecord* ship = flyer("Runner", {});
    ship->object->localVelocity = {0.0f, 0.0f, 100.0f};
    UpdateShipPredictedPath(ship);
    ShipRecord* other = flyer("Oncoming", {5, 0, 200});
    other->object->localVelocity = {0.0f, 0.0f, -50.0f};
    UpdateShipPredictedPath(other);

    RRSVar* point = PointVar({0, 0, 1000});
    RRSVar* direction = PointVar({0, 0, 1});
    RUpdateShipCoords steering(ShipVar(ship), IntVar(0), point, direction, IntVar(kCoordsAvoid));
    RUpdateShipCoords::Routine(steering.Input(), nullptr, &steering);
    const Vector3d steered = widen(ship->angularVelocity);
    EXPECT_TRUE(point->point == Vector3d(0, 0, 1000));
    EXPECT_TRUE(direction->point == Vector3d(0, 0, 1));

    // Without the solver the same goal asks for no turn at all.
    step(ship, {0, 0, 1000}, {0, 0, 1}, 0);
    EXPECT_EQ(widen(ship->angularVelocity).Length(), 0.0);
    EXPECT_GT(steered.Length(), 0.0);
}

TEST_F(CoordsTest, PlacingProcessPutsTheShipOnItsGoal) {
    ShipRecord* ship = flyer("Camera", {});
    ShipRecord* leader = flyer("Leader", {});
    RUpdateShipCoordsX process(ShipVar(ship), ShipVar(leader), PointVar({1, 2, 3}),
                               PointVar({0, 0, -1}));
    EXPECT_EQ(RUpdateShipCoordsX::Routine(process.Input(), nullptr, &process), kRunning);
    EXPECT_FLOAT_EQ(ship->object->position.z, 3.0f);
    EXPECT_NEAR(Matrix3d(ship->object->orientation.m).Column(2).z, -1.0, 1e-6);
}

TEST_F(CoordsTest, AGoalSetterAndTheUpdateReachAPointAndDirection) {
    ShipRecord* ship = flyer("Runner", {});
    RShipIA* agent = agentOf(ship);
    const Vector3d goal(300, -200, 500), nose(-1, 0, 0);
    RRSVar* point = PointVar({0, 0, 1});
    RRSVar* direction = PointVar({0, 0, 1});
    auto* setter = new RHoldGoal(ShipVar(ship), point, direction, goal, nose);
    auto* update = new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, direction, IntVar(3));
    agent->Reactor()->AddProcesses(new RDisabling(setter, update));
    int steps = 0;
    double fastest = 0.0, fastestTurn = 0.0;
    for (; steps < 2400 && agent->Reactor()->First(); ++steps) {
        agent->Reactor()->Step();
        UpdateShipAIMotion(ship);
        aitest::nextFrame();
        for (int i = 0; i < 3; ++i) {
            fastest = std::max(fastest, std::fabs(double(ship->object->localVelocity.x)));
            fastest = std::max(fastest, std::fabs(double(ship->object->localVelocity.y)));
            fastest = std::max(fastest, std::fabs(double(ship->object->localVelocity.z)));
            fastestTurn = std::max(fastestTurn, std::fabs(double(ship->rotationState[i])));
        }
    }
    EXPECT_EQ(agent->Reactor()->First(), nullptr) << "still flying after " << steps << " steps";
    EXPECT_LT((widen(ship->object->position) - goal).Length(), 1.0);
    EXPECT_LE(fastest, 100.0 + 1e-3);
    EXPECT_LE(fastestTurn, 1.0 + 1e-3);
}

TEST_F(CoordsTest, TwoShipsHeadOnNeverTouch) {
    ShipRecord* a = flyer("Alpha", {0, 0, 0});
    ShipRecord* b = flyer("Beta", {0, 0, 3000});
    const Matrix3d back = Matrix3d().SetIdentity() * Matrix3d(Vector3d(0, HALF_PI * 2, 0));
    for (int i = 0; i < 9; ++i)
        b->object->orientation.m[i] = static_cast<float>(back.rows[i / 3][i % 3]);
    struct Flight {
        ShipRecord* ship;
        Vector3d goal, nose;
    };
    const Flight flights[] = {{a, {0, 0, 6000}, {0, 0, 1}}, {b, {0, 0, -3000}, {0, 0, -1}}};
    for (const Flight& f : flights)
        agentOf(f.ship)->Reactor()->AddProcesses(new RUpdateShipCoords(
            ShipVar(f.ship), IntVar(0), PointVar(f.goal), PointVar(f.nose), IntVar(3)));
    double closest = 1e9;
    for (int s = 0; s < 1200; ++s) {
        for (const Flight& f : flights) {
            agentOf(f.ship)->Reactor()->Step();
            UpdateShipAIMotion(f.ship);
        }
        aitest::nextFrame();
        closest =
            std::min(closest, (widen(a->object->position) - widen(b->object->position)).Length());
    }
    // They met and passed: each is beyond where the other started from.
    EXPECT_GT(a->object->position.z, 3000.0f);
    EXPECT_LT(b->object->position.z, 0.0f);
    EXPECT_GT(closest, 40.0) << "the ships touched";
}

}  // namespace
