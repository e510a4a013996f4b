// Closed loops of a goal-setting leaf on the fake clock: the leaf and the
// coordinate update side by side in one RDisabling on the ship's agent, as
// the plans run them, then the motion model and the pose history's shift,
// in the order of the ship update; one frame per step.
#pragma once

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/coords.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/process.h"
#include "ai/plans/shipai.h"

namespace aitest {

inline Vector3d unitOf(Vector3d v) {
    v.Normalize();
    return v;
}
// A 3D object put at a point, or turned to an orientation (narrowed).
inline void placeObject(Object3D* object, const Vector3d& at) {
    object->position = {static_cast<float>(at.x), static_cast<float>(at.y),
                        static_cast<float>(at.z)};
}
inline void turnObject(Object3D* object, const Matrix3d& m) {
    for (int i = 0; i < 9; ++i) object->orientation.m[i] = static_cast<float>(m.rows[i / 3][i % 3]);
}
inline Vector3d positionOf(const ShipRecord* ship) { return Widen(ship->object->position); }
inline Vector3d noseOf(const ShipRecord* ship) {
    return Matrix3d(ship->object->orientation.m).Column(2);
}

// A computer ship at `at` that flies itself: top speed 100, acceleration 20
// and turn rate 1 on each axis, turn acceleration 2, radius 20; agent made.
inline ShipRecord* flyer(AgentShips& ships, const char* name, const Vector3d& at) {
    ShipRecord* ship = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z));
    GetShipAI(ship);
    ship->aiFlags = kShipAITicked | kShipAISteers;
    ship->radius = 20.0f;
    ship->maxVelocity = 100.0f;
    for (int i = 0; i < 3; ++i) {
        ship->maxAcceleration[i] = 20.0f;
        ship->maxAngularVelocity[i] = 1.0f;
        ship->maxAngularAcceleration[i] = 2.0f;
    }
    return ship;
}

// The end of the ship update: the newest pose joins the history.
inline void shiftPoseHistory(ShipRecord* ship) {
    for (int i = 0; i < 2; ++i) {
        ship->historyPosition[i] = ship->historyPosition[i + 1];
        ship->historyOrientation[i] = ship->historyOrientation[i + 1];
    }
    ship->historyPosition[2] = ship->object->position;
    ship->historyOrientation[2] = ship->object->orientation;
}

// The goal pair of a flight leaf: two shared point variables.
struct GoalPair {
    RRSVar* point = PointVar({});
    RRSVar* direction = PointVar({0, 0, 1});
    Vector3d Point() const { return point->point; }
    Vector3d Direction() const { return direction->point; }
};

// Puts the leaf (built over `goal`) and the coordinate update (avoidance
// and turn limit off) into the ship's reactor.
inline void flyBeside(ShipRecord* ship, RProcess* leaf, const GoalPair& goal) {
    auto* update =
        new RUpdateShipCoords(ShipVar(ship), IntVar(0), goal.point, goal.direction, IntVar(0));
    GetShipAI(ship)->Reactor()->AddProcesses(new RDisabling(leaf, update));
}

// One step of the ship: its agent's reactor, the motion model, the pose
// history. False once the reactor holds nothing more (the leaf ended).
inline bool stepShip(ShipRecord* ship) {
    RReactor* reactor = GetShipAI(ship)->Reactor();
    if (!reactor->First()) return false;
    reactor->Step();
    UpdateShipAIMotion(ship);
    shiftPoseHistory(ship);
    return reactor->First() != nullptr;
}

// Tests of flying ships: 50 ms frames and ships made by flyer().
class FlyerTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        setFrameTime(dev, 50);
    }
    ShipRecord* flyer(const char* name, const Vector3d& at) {
        return aitest::flyer(ships, name, at);
    }
    static RShipIA* agentOf(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }
    AgentShips ships;
};

}  // namespace aitest
