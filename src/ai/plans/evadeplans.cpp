/*
 * Builds the trees for getting away: spiralling off, running, hiding behind a planet, and fleeing
 * from enemies or an object. PlanVars supplies ship, opponent and steering to the first three,
 * while the two flee builders set up their own. In each tree the manoeuvre and the steering share
 * two points, and the finished root goes through PlanBuildEnd. Hiding also changes the agent and
 * the ship's alert while it is being built.
 */
#include "ai/plans/evadeplans.h"

#include <numbers>

#include "ai/combat/cloaking.h"
#include "ai/combat/evasive.h"
#include "ai/combat/shooting.h"
#include "ai/flight/coords.h"
#include "ai/flight/leaf.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/behind.h"
#include "ai/manoeuvres/cruise.h"
#include "ai/manoeuvres/flee.h"
#include "ai/manoeuvres/hide.h"
#include "ai/manoeuvres/spiral.h"
#include "ai/manoeuvres/stopping.h"
#include "ai/manoeuvres/waiting.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/shootplans.h"
#include "ai/plans/targeting.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/control/alert.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Search range handed to RFindClosestNearbyPlanet; a planet beyond it leads to the cruise branch.
constexpr double kHideSearchRange = 20000.0;

// RDisabling(RWaitNSeconds(wait), RShootAtEnemies(agent)) under the
// steering: the second half of the evasive trees.
RProcess* steerWaitAndShoot(PlanVars& v, RRSVar* wait) {
    // The wait is part of the race, so it limits whatever manoeuvre the caller sets beside this
    // process.
    return new RDisabling(
        v.steer(), new RDisabling(new RWaitNSeconds(wait), new RShootAtEnemies(v.agentVar())));
}

}  // namespace

HideBehindPlanetPlan::HideBehindPlanetPlan(RIA* agent, ShipRecord* target_)
    : RPlan("HideBehindPlanetPlan", agent, nullptr, 0, BuildHideBehindPlanet), target(target_) {}
// With no target of its own the node passes null to PlanVars, which then settles the opponent.
HideBehindPlanetPlan::HideBehindPlanetPlan(RIA* agent, LearningMaker maker, int planNumber)
    : RPlan("HideBehindPlanetPlan", agent, maker, planNumber, BuildHideBehindPlanet),
      target(nullptr) {}

FleeObjectPlan::FleeObjectPlan(RIA* agent, SpaceObject* object_, double distance_)
    : RPlan("FleeObjectPlan", agent, nullptr, 0, BuildFleeObject),
      object(object_),
      distance(distance_) {}

RProcess* BuildSpiralAway(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    PlanVars v(agent, nullptr);
    Vector3d away;
    // Points from the opponent to the ship: with the ship at (300, 0, 0) and the opponent at (100,
    // 0, 0) it is (200, 0, 0), normalised to (1, 0, 0). Both 3D objects are needed for it.
    if (const Object3D* own = PlanShipObject(v.ship))
        if (const Object3D* other = PlanShipObject(v.opp))
            away = Widen(own->position) - Widen(other->position);
    away.Normalize();
    // The spiral axis is perpendicular to that line and is fixed at build time.
    RRSVar* axis = PointVar(Vector3d::AnyPerpendicular(away));
    RRSVar* turn1 = DoubleVar(std::numbers::pi / 7.0);
    RRSVar* turn2 = DoubleVar(std::numbers::pi / 9.0);
    RRSVar* dist = DoubleVar(1000.0);
    // A draw of 0.5 gives 6 seconds.
    RRSVar* wait = DoubleVar(AIRandom(0) * 2.0 + 5.0);
    RProcess* root = new RDisabling(
        new RConcurrent(
            new RCloakShip(v.shipVar()),
            new RFlySpiralFrom(v.shipVar(), v.oppVar(), axis, turn1, turn2, dist, v.s1(), v.s2())),
        steerWaitAndShoot(v, wait));
    return PlanBuildEnd(root);
}

RProcess* BuildEvasiveRun(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    PlanVars v(agent, nullptr, kPlanZero);
    RRSVar* c40 = IntVar(40);
    RRSVar* c80 = IntVar(80);
    RRSVar* far = DoubleVar(5000.0);
    RRSVar* wait = DoubleVar(AIRandom(0) * 20.0 + 40.0);
    // The cloaked escape comes first; the settle race then ends through RSucceed, so the run
    // closes in success.
    RProcess* run = new RSequential(
        new RConcurrent(new RCloakShip(v.shipVar()),
                        new REvasiveEscape(v.shipVar(), v.oppVar(), c40, c80, far, v.s1(), v.s2())),
        new RDisabling(v.steer(), new RSucceed));
    // The guard covers the run, and the wait, 50 seconds for a draw of 0.5, limits the whole tree.
    RProcess* root =
        new RDisabling(new RDisabling(run, new RCantGetAwayFrom(v.shipVar(), v.oppVar())),
                       steerWaitAndShoot(v, wait));
    return PlanBuildEnd(root);
}

RProcess* BuildHideBehindPlanet(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    auto* plan = dynamic_cast<HideBehindPlanetPlan*>(node);
    PlanVars v(agent, plan ? plan->target : nullptr);
    // These changes are made while building, before any process runs: the opponent becomes the
    // agent's target and one of its enemies to kill, and the ship goes to red alert.
    if (v.shipAgent && v.opp) {
        v.shipAgent->SetTarget(v.opp);
        v.shipAgent->AddEnemyToKill(v.opp);
    }
    if (v.ship) shipSetAlert(v.ship, kShipRedAlert);
    // Starts empty and is shared by the planet search and the hiding process. The search has to
    // run first, as the condition of RIfThenElse, so that hiding has a planet to use.
    RRSVar* planet = ObjectVar(nullptr);
    RRSVar* range = DoubleVar(kHideSearchRange);
    RRSVar* wait = DoubleVar(AIRandom(0) * 8.0 + 12.0);
    RProcess* hide = new RDisabling(
        new RHideFromShipBehindObject(v.shipVar(), v.oppVar(), planet, v.s1(), v.s2()),
        new RDisabling(v.steer(), new RWaitNSeconds(wait)));
    // Fallback when no planet is found. It holds RFail where the hiding branch holds a wait, so
    // this branch is closed by a failure and not by time.
    RProcess* cruise = new RDisabling(new RCruise(v.shipVar(), v.s1(), v.s2()),
                                      new RDisabling(v.steer(), new RFail));
    RProcess* root = new RDisabling(
        new RShootAtEnemies(v.agentVar()),
        new RIfThenElse(new RFindClosestNearbyPlanet(v.shipVar(), range, planet), hide, cruise));
    return PlanBuildEnd(root);
}

// Has no single opponent, so the steering gets an empty object variable. There is no wait and no
// shooting here.
RProcess* BuildFlee(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    ShipRecord* ship = PlanShip(agent);
    RRSVar* shipVar = ShipVar(ship);
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    RProcess* root = new RDisabling(
        new RFleeEnemies(shipVar, s1, s2),
        new RUpdateShipCoords(shipVar, ObjectVar(nullptr), s1, s2, IntVar(PlanCameraMode(ship))));
    return PlanBuildEnd(root);
}

RProcess* BuildFleeObject(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    auto* plan = dynamic_cast<FleeObjectPlan*>(node);
    // A node of another class still yields a tree, with no object and a distance of 0.0; the log
    // line then prints "(none)".
    SpaceObject* object = plan ? plan->object : nullptr;
    ShipRecord* ship = PlanShip(agent);
    RRSVar* shipVar = ShipVar(ship);
    RRSVar* objectVar = ObjectVar(object);
    // The steering needs the 3D object while RFleeObject takes the space object, hence two
    // variables for one thing. The lookup is skipped for a null object.
    RRSVar* objectObj = Object3DVar(object ? objmgrGetObject3D(object) : nullptr);
    RRSVar* dist = DoubleVar(plan ? plan->distance : 0.0);
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    RProcess* root = new RDisabling(
        new RFleeObject(shipVar, objectVar, dist, s1, s2),
        new RDisabling(
            new RUpdateShipCoords(shipVar, objectObj, s1, s2, IntVar(PlanCameraMode(ship))),
            new FollowMonitorTarget(AgentVar(agent))));
    debug_printf("  Loading FleeObject for %s\n", object ? object->name : "(none)");
    return PlanBuildEnd(root);
}

RPlan* MakeHideBehindPlanetPlan(RIA* agent, ShipRecord* target) {
    return new HideBehindPlanetPlan(agent, target);
}

RPlan* MakeFleeObjectPlan(RIA* agent, SpaceObject* object, double distance) {
    return new FleeObjectPlan(agent, object, distance);
}

// Fleeing needs no data on the node, so a plain RPlan does; it has no learning maker.
RPlan* MakeFleePlan(RIA* agent) { return new RPlan("Flee", agent, nullptr, 0, BuildFlee); }
