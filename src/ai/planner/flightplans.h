// The plans that move a ship without a fight of its own: waiting for an
// enemy, following, flying to points and objects, orbiting, stopping.
//
// A plan's factory builds its process tree afresh each time the plan
// starts: a behaviour process writes the two steering points (a goal point
// and a goal direction, S1 and S2) and a coordinate update beside it flies
// the ship there; the tree ends when the behaviour ends.
//
// Partly built: the builders marked STAND-IN make their named node as a
// leaf whose process only runs (no flight, no search for an enemy) and
// records its arguments (RecordedPlan, ai/planner/planlibrary.h); the
// plain leaves "GoToPlan", "Follow", "FollowAndShoot", "FollowPattern",
// "Orbit", "OrbitObject", "WaitInOrbit", "StopThenAIOff", "XStop" still
// come from MakeLeafPlan. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include "ai/math/vector3d.h"
#include "ai/planner/plan.h"

class RIA;
struct Object3D;
struct RRSVar;
struct ShipRecord;
struct SpaceObject;

// What the builders start the steering points with: S1 at the origin, S2
// along +z.
inline const Vector3d kPlanZero{0.0, 0.0, 0.0};
inline const Vector3d kPlanUp{0.0, 0.0, 1.0};
// A pointer variable holding a 3D object (the steering's reference; null
// for none).
RRSVar* Object3DVar(Object3D* object);

// "GoToPtAvoidingEnemiesPlan": to the agent's point, keeping 3000 from the
// enemies across the way.
RPlan* MakeGoToAvoidingEnemiesPlan(RIA* agent);
RProcess* BuildGoToAvoidingEnemies(RIA* agent, RPlan* node);

// STAND-INS from here on.

// New leaf plans "WaitMid %s", "WaitAfar %s", "WaitClose %s" with the name
// of the agent's ship (the agent's own name for an agent of no ship), and
// "Stop"; owned by whoever installs them.
RPlan* MakeWaitMidPlan(RIA* agent);
RPlan* MakeWaitAfarPlan(RIA* agent);
RPlan* MakeWaitClosePlan(RIA* agent);
RPlan* MakeStopPlan(RIA* agent);

RPlan* MakeBuzzAroundPointPlan(RIA* agent, const Vector3d& point);
RPlan* MakeBuzzAroundShipPlan(RIA* agent, ShipRecord* ship);
// Distance -1.0: follow at the plan's own distance.
RPlan* MakeFollowObjectPlan(RIA* agent, SpaceObject* object, double distance);
RPlan* MakeFlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object);
RPlan* MakeHitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object, double seconds);
RPlan* MakeFlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed);
RPlan* MakeStopAndFacePlan(RIA* agent, ShipRecord* ship);
RPlan* MakeCoastThenStopPlan(RIA* agent, double coast);
RPlan* MakeXFollowPlan(RIA* agent, double distance, double offset);
