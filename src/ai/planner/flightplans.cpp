/*
 * Makes the plan nodes for movement orders. The enemy-avoiding plan carries a real builder, which
 * assembles a process tree around the agent's ship when it runs. The others are recording leaves,
 * and those with arguments format them into text as the node is made. Ships and objects go into
 * that text by name, so it holds no pointer to a target that might be deleted later.
 */
#include "ai/planner/flightplans.h"

#include <cstdio>
#include <string>

#include "ai/flight/coords.h"
#include "ai/flight/shipagent.h"
#include "ai/planner/planlibrary.h"
#include "ai/planner/squadron.h"
#include "ship/core/ship.h"

namespace {

constexpr double kAvoidEnemiesClearance = 3000.0;

// "<format> <ship name>": the agent's ship, or the agent's own name.
RPlan* waitPlan(const char* format, RIA* agent) {
    // The cast gives null for a null agent and for one that is not an RShipIA, so both fall
    // through to the later choices.
    const auto* shipAgent = dynamic_cast<const RShipIA*>(agent);
    const char* name = shipAgent && shipAgent->Ship() ? shipAgent->Ship()->name
                       : agent                        ? agent->Name()
                                                      : "";
    char plan[64];
    // The buffer holds 63 characters and the terminator; snprintf cuts a longer text short.
    std::snprintf(plan, sizeof plan, format, name);
    return new RecordedPlan(plan, agent, {});
}

// Separated by single spaces, so (1, 2.5, -3) becomes "1 2.5 -3".
std::string pointText(const Vector3d& p) {
    return planArgNumber(p.x) + " " + planArgNumber(p.y) + " " + planArgNumber(p.z);
}

}  // namespace

RRSVar* Object3DVar(Object3D* object) {
    RRSVar* var = RRSVar::New();
    var->SetPointer(object);
    return var;
}

RPlan* MakeGoToAvoidingEnemiesPlan(RIA* agent) {
    // The builder is handed over uncalled, so the ship and its destination are looked up when the
    // plan is built, not when it is made.
    return new RPlan("GoToPtAvoidingEnemiesPlan", agent, nullptr, 0, BuildGoToAvoidingEnemies);
}

RProcess* BuildGoToAvoidingEnemies(RIA* agent, RPlan* /*node*/) {
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    ShipRecord* ship = shipAgent ? shipAgent->Ship() : nullptr;
    if (!ship) return nullptr;
    // Create the tree's variables between this call and the one with 1, whose result becomes the
    // root's buildCount.
    CountPlanBuildVars(0);
    // Both processes get these same two variables, which is how the goal written by the first
    // reaches the coordinate update; separate variables would cut that link.
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    RProcess* root =
        new RDisabling(new RStopSquadron(AgentVar(shipAgent), PointVar(shipAgent->destination),
                                         DoubleVar(kAvoidEnemiesClearance), s1, s2),
                       new RUpdateShipCoords(ShipVar(ship), Object3DVar(nullptr), s1, s2,
                                             IntVar(kCoordsAvoid | kCoordsLimitTurn)));
    root->buildCount = CountPlanBuildVars(1);
    return root;
}

RPlan* MakeWaitMidPlan(RIA* agent) { return waitPlan("WaitMid %s", agent); }
RPlan* MakeWaitAfarPlan(RIA* agent) { return waitPlan("WaitAfar %s", agent); }
RPlan* MakeWaitClosePlan(RIA* agent) { return waitPlan("WaitClose %s", agent); }
// MakeLeafPlan has no factory under this name, so this too becomes a recording leaf, without
// arguments.
RPlan* MakeStopPlan(RIA* agent) { return MakeLeafPlan(agent, "Stop"); }

RPlan* MakeBuzzAroundPointPlan(RIA* agent, const Vector3d& point) {
    return new RecordedPlan("BuzzAroundPointPlan", agent, pointText(point));
}

RPlan* MakeBuzzAroundShipPlan(RIA* agent, ShipRecord* ship) {
    return new RecordedPlan("BuzzAroundShipPlan", agent, planArgName(ship));
}

// An object named Rock at 20000 is recorded as "Rock 20000"; a null object is written as "none".
RPlan* MakeFollowObjectPlan(RIA* agent, SpaceObject* object, double distance) {
    return new RecordedPlan("FollowObjectPlan", agent,
                            planArgName(object) + " " + planArgNumber(distance));
}

RPlan* MakeFlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object) {
    // The -1 is fixed by this builder and does not come from the caller.
    return new RecordedPlan("FlyToObjectThenAIOffPlan", agent, planArgName(object) + " -1");
}

RPlan* MakeHitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object, double seconds) {
    return new RecordedPlan("HitObjectAtSpecifiedTimePlan", agent,
                            planArgName(object) + " " + planArgNumber(seconds));
}

RPlan* MakeFlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed) {
    // The direction comes first and the speed last: (0, 0, 1) at 50 gives "0 0 1 50".
    return new RecordedPlan("FlyInDirectionPlan", agent,
                            pointText(direction) + " " + planArgNumber(speed));
}

RPlan* MakeStopAndFacePlan(RIA* agent, ShipRecord* ship) {
    return new RecordedPlan("StopAndFacePlan", agent, planArgName(ship));
}

RPlan* MakeCoastThenStopPlan(RIA* agent, double coast) {
    return new RecordedPlan("CoastThenStopPlan", agent, planArgNumber(coast));
}

RPlan* MakeXFollowPlan(RIA* agent, double distance, double offset) {
    return new RecordedPlan("XFollowPlan", agent,
                            planArgNumber(distance) + " " + planArgNumber(offset));
}
