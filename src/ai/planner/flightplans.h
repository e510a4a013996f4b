// The plans that move a ship without a fight of its own: waiting for an
// enemy, following, flying to points and objects, orbiting, stopping.
// Stand-in until the module is built: each builder makes its named node as
// a leaf whose process only runs (no flight, no search for an enemy) and
// records its arguments (RecordedPlan, ai/planner/planlibrary.h). The plain
// leaves of this family ("GoToPlan", "GoToPtAvoidingEnemiesPlan", "Follow",
// "FollowAndShoot", "FollowPattern", "Orbit", "OrbitObject", "WaitInOrbit",
// "StopThenAIOff", "XStop") come from MakeLeafPlan. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

#include "ai/math/vector3d.h"

class RIA;
class RPlan;
struct ShipRecord;
struct SpaceObject;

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
