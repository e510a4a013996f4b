// The plans that move a ship without a fight of its own: loitering around
// the opponent, waiting to see it again, buzzing around a point or a ship,
// following, flying to points and objects, orbiting, stopping, coasting,
// the exclusive "X" movements and the waits that look for an enemy.
//
// A plan's factory builds its process tree afresh each time the plan
// starts: a behaviour process writes the two steering points (a goal point
// S1 and a goal direction S2) and a coordinate update beside it flies the
// ship there; the tree ends when the behaviour (or what runs beside the
// steering) ends. Each factory returns null for an agent without a ship.
// The opponent of a plan is the node's own ship when it has one, else the
// agent's target.
#pragma once

#include "ai/flight/coords.h"
#include "ai/kernel/plan.h"
#include "aimath/vector3d.h"

class RIA;
struct Object3D;
struct ShipRecord;
struct SpaceObject;

// What the builders start the steering points with: S1 at the origin, S2
// along +z.
inline const Vector3d kPlanZero{0.0, 0.0, 0.0};
inline const Vector3d kPlanUp{0.0, 0.0, 1.0};
// The steering mode of the coordinate update: avoidance and the turn limit.
constexpr i32 kPlanSteerMode = kCoordsAvoid | kCoordsLimitTurn;
// A pointer variable holding a 3D object (the steering's reference; null
// for none).
RRSVar* Object3DVar(Object3D* object);
// Steering mode 2 (turn limit only) for the ship named "external camera",
// 3 (with avoidance) for any other.
i32 PlanCameraMode(const ShipRecord* ship);

// The extents FindEnemyTarget searches in while a ship waits: an enemy
// nearer than `near` on every axis wakes it, one within `far` is scored.
struct WaitExtents {
    double near, far;
};
constexpr WaitExtents kWaitClose{5000.0, 10000.0};
constexpr WaitExtents kWaitMid{10000.0, 50000.0};
constexpr WaitExtents kWaitAfar{50000.0, 1000000.0};

// ---- plan nodes with fields of their own ----------------------------------

class BuzzAroundPointPlan : public RPlan {
public:
    BuzzAroundPointPlan(RIA* agent, const Vector3d& point);
    Vector3d point;
};
class BuzzAroundShipPlan : public RPlan {
public:
    BuzzAroundShipPlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};
// Distance -1.0: the plan's own distance.
class FollowObjectPlan : public RPlan {
public:
    FollowObjectPlan(RIA* agent, SpaceObject* object, double distance);
    SpaceObject* object;
    double distance;
};
class FlyToObjectThenAIOffPlan : public RPlan {
public:
    FlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object, double distance = -1.0);
    SpaceObject* object;
    double distance;
};
class HitObjectAtSpecifiedTimePlan : public RPlan {
public:
    HitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object, double time);
    SpaceObject* object;
    double time;
};
class FlyInDirectionPlan : public RPlan {
public:
    FlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed);
    Vector3d direction;
    double speed;
};
class StopAndFacePlan : public RPlan {
public:
    StopAndFacePlan(RIA* agent, ShipRecord* target);
    ShipRecord* target;
};
class CoastThenStopPlan : public RPlan {
public:
    CoastThenStopPlan(RIA* agent, double coast);
    double coast;
};
// A distance not above 0: the plan's own distance and offset.
class XFollowPlan : public RPlan {
public:
    XFollowPlan(RIA* agent, double distance, double offset);
    double distance, offset;
};

// ---- the builders: new nodes, owned by whoever installs them --------------

// "LoiterAroundShip" and "WaitToSeeEnemy", with the learning record the
// default hierarchy gives them (null maker: none).
RPlan* MakeLoiterAroundShipPlan(RIA* agent, LearningMaker maker = nullptr, int planNumber = 0);
RPlan* MakeWaitToSeeEnemyPlan(RIA* agent, LearningMaker maker = nullptr, int planNumber = 0);
// "WaitMid %s", "WaitAfar %s", "WaitClose %s" with the name of the agent's
// ship (the agent's own name for an agent of no ship).
RPlan* MakeWaitMidPlan(RIA* agent);
RPlan* MakeWaitAfarPlan(RIA* agent);
RPlan* MakeWaitClosePlan(RIA* agent);
RPlan* MakeStopPlan(RIA* agent);
RPlan* MakeStopThenAIOffPlan(RIA* agent);
RPlan* MakeXStopPlan(RIA* agent);
// To the agent's point ("GoToPlan"), keeping 3000 from the enemies across
// the way ("GoToPtAvoidingEnemiesPlan").
RPlan* MakeGoToPlan(RIA* agent);
RPlan* MakeGoToAvoidingEnemiesPlan(RIA* agent);
// The agent's target: "Follow", "FollowAndShoot", "Orbit"; to the agent's
// point in the target's frame: the sequence "FollowPattern" over its leaf.
RPlan* MakeFollowPlan(RIA* agent);
RPlan* MakeFollowAndShootPlan(RIA* agent);
RPlan* MakeOrbitPlan(RIA* agent);
RPlan* MakeFollowPatternPlan(RIA* agent);
// About the agent's attack object: "OrbitObject", "WaitInOrbit".
RPlan* MakeOrbitObjectPlan(RIA* agent);
RPlan* MakeWaitInOrbitPlan(RIA* agent);

RPlan* MakeBuzzAroundPointPlan(RIA* agent, const Vector3d& point);
RPlan* MakeBuzzAroundShipPlan(RIA* agent, ShipRecord* ship);
RPlan* MakeFollowObjectPlan(RIA* agent, SpaceObject* object, double distance);
RPlan* MakeFlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object);
RPlan* MakeHitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object, double seconds);
RPlan* MakeFlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed);
RPlan* MakeStopAndFacePlan(RIA* agent, ShipRecord* ship);
RPlan* MakeCoastThenStopPlan(RIA* agent, double coast);
RPlan* MakeXFollowPlan(RIA* agent, double distance, double offset);

// ---- the factories ----------------------------------------------------------

RProcess* BuildLoiterAroundShip(RIA* agent, RPlan* node);
RProcess* BuildWaitToSeeEnemy(RIA* agent, RPlan* node);
RProcess* BuildBuzzAroundPoint(RIA* agent, RPlan* node);
RProcess* BuildBuzzAroundShip(RIA* agent, RPlan* node);
RProcess* BuildFollow(RIA* agent, RPlan* node);
RProcess* BuildFollowAndShoot(RIA* agent, RPlan* node);
RProcess* BuildFollowPattern(RIA* agent, RPlan* node);
RProcess* BuildFollowObject(RIA* agent, RPlan* node);
RProcess* BuildFlyToObjectThenAIOff(RIA* agent, RPlan* node);
RProcess* BuildHitObjectAtSpecifiedTime(RIA* agent, RPlan* node);
RProcess* BuildGoTo(RIA* agent, RPlan* node);
RProcess* BuildGoToAvoidingEnemies(RIA* agent, RPlan* node);
RProcess* BuildFlyInDirection(RIA* agent, RPlan* node);
RProcess* BuildOrbit(RIA* agent, RPlan* node);
RProcess* BuildOrbitObject(RIA* agent, RPlan* node);
RProcess* BuildWaitInOrbit(RIA* agent, RPlan* node);
RProcess* BuildStopAndFace(RIA* agent, RPlan* node);
RProcess* BuildStop(RIA* agent, RPlan* node);
RProcess* BuildStopThenAIOff(RIA* agent, RPlan* node);
RProcess* BuildCoastThenStop(RIA* agent, RPlan* node);
RProcess* BuildXFollow(RIA* agent, RPlan* node);
RProcess* BuildXStop(RIA* agent, RPlan* node);
RProcess* BuildWaitClose(RIA* agent, RPlan* node);
RProcess* BuildWaitMid(RIA* agent, RPlan* node);
RProcess* BuildWaitAfar(RIA* agent, RPlan* node);

// The distances the follow plans take (exposed for the tests): a follow
// distance below 0 becomes the ship's radius times 2 plus the object's 3D
// radius times 2.5; the X follow's distance not above 0 becomes
// max(500, (both radii) x 2) with the offset half the ship's radius.
double FollowObjectDistance(const ShipRecord* ship, const SpaceObject* object, double distance);
void XFollowDistance(const ShipRecord* ship, const ShipRecord* opp, double& distance,
                     double& offset);
