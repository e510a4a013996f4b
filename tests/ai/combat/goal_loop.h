// Goal-setters flown in a closed loop on the fake clock: each step the
// goal-setter writes the goal pair, the coordinate update turns it into
// commands, the motion model moves the ship, and the target flies on along
// a straight line. Records the goal points and how far each lay from the
// one before.
#pragma once

#include <algorithm>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/flight/coords.h"
#include "ai/flight/leaf.h"
#include "ai/flight/motion.h"
#include "ai/plans/shipai.h"

namespace aitest {

inline Vector3d positionOf(const ShipRecord* ship) {
    const Point3D& p = ship->object->position;
    return {p.x, p.y, p.z};
}

// A ship that the AI steers, with top speed `top`, thrust 20 on every axis
// and turn rates 1 (accelerations 2).
inline ShipRecord* makeFlyer(AgentShips& ships, const char* name, const Vector3d& at,
                             float top = 100.0f) {
    ShipRecord* ship = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                  static_cast<float>(at.z));
    GetShipAI(ship);
    ship->aiFlags = kShipAITicked | kShipAISteers;
    ship->radius = 20.0f;
    ship->maxVelocity = top;
    for (int i = 0; i < 3; ++i) {
        ship->maxAcceleration[i] = 20.0f;
        ship->maxAngularVelocity[i] = 1.0f;
        ship->maxAngularAcceleration[i] = 2.0f;
    }
    return ship;
}

class GoalLoop {
public:
    // The goal pair shared by the goal-setter and the update; the update
    // limits the turn but does not steer around other ships.
    GoalLoop(ShipRecord* ship, ShipRecord* target, const Vector3d& targetVelocity, double dt)
        : ship(ship),
          target(target),
          point(PointVar({})),
          direction(PointVar({0, 0, 1})),
          velocity_(targetVelocity),
          dt_(dt),
          update_(ShipVar(ship), IntVar(0), point, direction, IntVar(kCoordsLimitTurn)) {
        target->object->localVelocity = {static_cast<float>(velocity_.x),
                                         static_cast<float>(velocity_.y),
                                         static_cast<float>(velocity_.z)};
    }

    // One step; the goal-setter's status.
    i16 step(RProcess& setter) {
        const i16 status = setter.Run();
        const Vector3d goal = point->point;
        if (!goals.empty()) largestJump = std::max(largestJump, (goal - goals.back()).Length());
        goals.push_back(goal);
        RUpdateShipCoords::Routine(update_.Input(), nullptr, &update_);
        UpdateShipAIMotion(ship);
        Point3D& t = target->object->position;
        t.x += static_cast<float>(velocity_.x * dt_);
        t.y += static_cast<float>(velocity_.y * dt_);
        t.z += static_cast<float>(velocity_.z * dt_);
        nextFrame();
        return status;
    }
    // Steps until the goal-setter ends or `most` steps have run; the steps
    // taken (the last one the one that ended it).
    int run(RProcess& setter, int most) {
        for (int i = 1; i <= most; ++i)
            if (processEnded(step(setter))) return i;
        return most + 1;
    }

    ShipRecord* ship;
    ShipRecord* target;
    RRSVar* point;  // owned by the lists that hold it
    RRSVar* direction;
    std::vector<Vector3d> goals;
    double largestJump = 0.0;

private:
    Vector3d velocity_;
    double dt_;
    RUpdateShipCoords update_;
};

}  // namespace aitest
