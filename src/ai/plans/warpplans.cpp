/*
 * Turns the stored settings of a warp order into a tree of processes. A plan object keeps the
 * values and hands its build function to RPlan; that function casts agent and node back to their
 * own types, wraps the values in variables and pairs each warp stage with a coordinate update.
 * Stage and update are joined only by two shared point variables.
 */
#include "ai/plans/warpplans.h"

#include "ai/flight/coords.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/warpstages.h"
#include "ai/plans/flightplans.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"

namespace {

// Warps steer with the turn limit and without avoidance.
constexpr i32 kWarpSteering = kCoordsLimitTurn;

}  // namespace

// The constructor and BuildWarpOut belong together: the builder casts the node to this type and
// returns null for any other.
WarpOutPlan::WarpOutPlan(RIA* agent, ShipTurnRoutine turn, double t1, double t2, double w1,
                         double w2, double w3, ShipWarpRoutine warp)
    : RPlan("WarpOutPlan", agent, nullptr, 0, BuildWarpOut),
      t1(t1),
      t2(t2),
      turn(turn),
      w1(w1),
      w2(w2),
      w3(w3),
      warp(warp) {}

WarpInPlan::WarpInPlan(RIA* agent, const Vector3d& arrival, double first, double second,
                       ShipWarpRoutine done)
    : RPlan("WarpInPlan", agent, nullptr, 0, BuildWarpIn),
      arrival(arrival),
      first(first),
      second(second),
      done(done) {}

RProcess* BuildWarpOut(RIA* agent, RPlan* node) {
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    auto* plan = dynamic_cast<WarpOutPlan*>(node);
    ShipRecord* ship = shipAgent ? shipAgent->Ship() : nullptr;
    // This check comes before PlanBuildBegin, so an early return leaves no build open.
    if (!ship || !plan) return nullptr;
    PlanBuildBegin();
    RRSVar* agentVar = AgentVar(shipAgent);
    RRSVar* shipVar = ShipVar(ship);
    RRSVar* none = Object3DVar(nullptr);
    RRSVar* mode = IntVar(kWarpSteering);
    // These two must be the same objects in stage and update, or the steering would not follow the
    // stage. The run-up takes up the pair the turn used, not a fresh one at zero and up.
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    RProcess* root = new RConditional(
        new RDisabling(new RTurnToClearDirection(agentVar, DoubleVar(plan->t1), DoubleVar(plan->t2),
                                                 WarpTurnDoneVar(plan->turn), s1, s2),
                       new RUpdateShipCoords(shipVar, none, s1, s2, mode)),
        new RDisabling(new RWarpOut(agentVar, DoubleVar(plan->w1), DoubleVar(plan->w2),
                                    DoubleVar(plan->w3), WarpStageDoneVar(plan->warp), s1, s2),
                       new RUpdateShipCoords(shipVar, none, s1, s2, mode)));
    PlanBuildEnd(root);
    debug_printf("  Loading WarpOutProcess for %s\n", ship->name);
    return root;
}

RProcess* BuildWarpIn(RIA* agent, RPlan* node) {
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    auto* plan = dynamic_cast<WarpInPlan*>(node);
    ShipRecord* ship = shipAgent ? shipAgent->Ship() : nullptr;
    if (!ship || !plan) return nullptr;
    PlanBuildBegin();
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    // The arrival is a single stage, so it needs no RConditional around it.
    RProcess* root = new RDisabling(
        new RWarpIn2(AgentVar(shipAgent), DoubleVar(plan->first), DoubleVar(plan->second),
                     PointVar(plan->arrival), WarpStageDoneVar(plan->done), s1, s2),
        new RUpdateShipCoords(ShipVar(ship), Object3DVar(nullptr), s1, s2, IntVar(kWarpSteering)));
    return PlanBuildEnd(root);
}
