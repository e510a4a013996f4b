/*
 * Builds the process trees for attack passes at a ship or a space object. A ship builder opens
 * with PlanBuildBegin, resolves ship and opponent through beginPass, makes its variables, joins
 * the stages and hands the root to PlanBuildEnd. The stages work on shared RRSVar pointers:
 * manoeuvre and steering hold the same s1 and s2, so one sets the course that the other flies.
 * RSequential puts the stages in order, while RDisabling races a stage against waits, guards,
 * steering or guns. BuildAttackObject follows the same pattern without Pass, because its target is
 * not a ship.
 */
#include "ai/plans/attackplans.h"

#include <numbers>

#include "ai/combat/attacksite.h"
#include "ai/combat/cloaking.h"
#include "ai/combat/evasive.h"
#include "ai/combat/objattack.h"
#include "ai/combat/shooting.h"
#include "ai/flight/coords.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/flyby.h"
#include "ai/manoeuvres/stopping.h"
#include "ai/manoeuvres/waiting.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/planvalue.h"
#include "ai/shipinfo/attackpoint.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// A quarter turn in radians, about 1.571, shared by the veers in this file.
constexpr double kVeerAngle = std::numbers::pi / 2.0;

// The ship, the opponent and the variables every tree shares: the agent,
// the ship, the opponent and its 3D object, the two steering points and
// the steering mode. Made only once the tree is sure to be built.
struct Pass {
    RShipIA* agent = nullptr;
    ShipRecord* ship = nullptr;
    ShipRecord* opp = nullptr;
    RRSVar* agentVar = nullptr;
    RRSVar* shipVar = nullptr;
    RRSVar* oppVar = nullptr;
    RRSVar* oppObj = nullptr;
    RRSVar* s1 = nullptr;
    RRSVar* s2 = nullptr;
    RRSVar* mode = nullptr;

    // Call this only after beginPass has returned true: ShipVar and the other makers then get a
    // resolved ship and opponent, and a refused build leaves no variables behind.
    void makeVariables() {
        agentVar = AgentVar(agent);
        shipVar = ShipVar(ship);
        oppVar = ShipVar(opp);
        oppObj = RRSVar::New();
        oppObj->SetPointer(opp ? opp->object : nullptr);
        s1 = PointVar(Vector3d());
        s2 = PointVar(Vector3d());
        mode = IntVar(kPlanSteerMode);
    }
    // Each call allocates a new process over the same variables, so a tree can hold the steering
    // in several places without sharing one node between two parents.
    RProcess* steer() const { return new RUpdateShipCoords(shipVar, oppObj, s1, s2, mode); }
    double radii() const {
        return static_cast<double>(ship->radius) + static_cast<double>(opp->radius);
    }
};

// The opponent: the node's own target when it has one, else the agent's
// current target. False (no tree) without a ship agent, a ship with its 3D
// object, or an opponent with its own.
bool beginPass(RIA* agent, RPlan* node, Pass& pass, bool nodeTarget) {
    // The cast also covers a null agent, since dynamic_cast of a null pointer gives null.
    pass.agent = dynamic_cast<RShipIA*>(agent);
    if (!pass.agent) return false;
    pass.ship = pass.agent->Ship();
    const auto* stick = dynamic_cast<const StickToTargetShipPlan*>(node);
    // Only the two stick-to-target builders pass nodeTarget as true; the dives follow the agent's
    // current target. A null node, a node of another class or a null target on the node falls back
    // to the agent's target as well.
    pass.opp = nodeTarget && stick && stick->target ? stick->target : pass.agent->TargetShip();
    // The 3D objects are checked along with the records because makeVariables and rotatedSite read
    // opp->object afterwards.
    return pass.ship && pass.ship->object && pass.opp && pass.opp->object;
}

// The selected attack point of the agent, or none.
const AttackRecord* selectedSite(const Pass& pass) { return pass.agent->SelectedAttackRecord(); }

// The attack point turned with the opponent's orientation.
Vector3d rotatedSite(const Pass& pass, const AttackRecord* record) {
    // The turn is worked out once, while the tree is being built, from the opponent's orientation
    // at that moment. It needs opp->object, which beginPass has checked.
    return Matrix3d(pass.opp->object->orientation.m) * record->offset;
}

}  // namespace

// ---- nodes -----------------------------------------------------------------

StickToTargetShipPlan::StickToTargetShipPlan(RIA* agent_, ShipRecord* target_)
    : RPlan(kStickToTargetShipName, agent_, nullptr, 0, BuildStickToTargetShip2), target(target_) {}

// target stays null here, which is what makes beginPass pick the agent's current target. This form
// also uses the builder with a timed stay and an escape, while the form with its own target uses
// BuildStickToTargetShip2, which stays on without a time limit of its own.
StickToTargetShipPlan::StickToTargetShipPlan(RIA* agent_, LearningMaker maker, int planNumber)
    : RPlan(kStickToTargetShipName, agent_, maker, planNumber, BuildStickToTargetShip) {}

// The distance must live on the node because a builder receives only the agent and the node;
// nodeDiveDistance reads it back there.
DiveNowPlan::DiveNowPlan(const char* name, double diveDistance_, RIA* agent_, int planNumber)
    : RPlan(name, agent_, MakeDamageLearningInfo, planNumber, BuildDiveNow),
      diveDistance(diveDistance_) {}

DiveAndVeerPlan::DiveAndVeerPlan(const char* name, double diveDistance_, RIA* agent_,
                                 int planNumber)
    : RPlan(name, agent_, MakeDamageLearningInfo, planNumber, BuildDiveAndVeer),
      diveDistance(diveDistance_) {}

RPlan* MakeStickToTargetShipPlan(RIA* agent, ShipRecord* target) {
    return new StickToTargetShipPlan(agent, target);
}

// ---- factories -------------------------------------------------------------

namespace {

// The variables of both stick-to-target trees, after the discarded draw.
struct StickVariables {
    RRSVar* dist;
    RRSVar* speed;
    RRSVar* c40;
    RRSVar* c80;
};

// Draws twice from AIRandom, and callers draw their waits afterwards, so moving this call changes
// which random number each value gets.
StickVariables stickVariables(const Pass& pass) {
    // Removing this call would shift each later draw by one and change the distances and waits
    // that follow from the same random sequence.
    AIRandom(0);  // drawn and not used
    StickVariables v{};
    // Station distance: with radii adding up to 300 and a draw of 0.5 it is 250 + 300 + 1400 =
    // 1950. Adding both radii keeps the margin the same for large and small ships.
    v.dist = DoubleVar(AIRandom(0) * 500.0 + pass.radii() + 1400.0);
    // A tenth of the ship's own top speed, so the value scales with the ship.
    v.speed = DoubleVar(AIShipTopSpeed(pass.ship) * 0.1);
    v.c40 = IntVar(40);
    v.c80 = IntVar(80);
    return v;
}

// The process gets the Pass's own s1 and s2. With any other pair the steering would not see the
// course it sets.
RProcess* stickProcess(const Pass& pass, const StickVariables& v) {
    return new RStickToTargetShip(pass.shipVar, pass.oppVar, v.dist, v.speed, v.c40, v.c80, pass.s1,
                                  pass.s2);
}

}  // namespace

// Runs two timed stages, an uncloaked stay near the opponent and a cloaked escape, and then a
// short settle. The wait in each stage ends it even if the manoeuvre would go on. The guard and
// the guns stand outside the sequence, so they cover all the stages.
RProcess* BuildStickToTargetShip(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, true)) return nullptr;
    debug_printf("  Loading StickToTargetShip for %s\n", pass.ship->name);
    pass.makeVariables();
    const StickVariables v = stickVariables(pass);
    // Third and fourth draws of this builder, after the two in stickVariables. A draw of 0.5 gives
    // 22 seconds. The two stages get separate draws, so their lengths usually differ.
    RRSVar* wait1 = DoubleVar(AIRandom(0) * 4.0 + 20.0);
    RRSVar* wait2 = DoubleVar(AIRandom(0) * 4.0 + 20.0);
    RRSVar* far = DoubleVar(5000.0);
    RProcess* stick =
        new RDisabling(new RConcurrent(new RUncloakShip(pass.shipVar), stickProcess(pass, v)),
                       new RDisabling(new RWaitNSeconds(wait1), pass.steer()));
    // The same shape as the first stage with cloaking in place of uncloaking. It reuses c40 and
    // c80 from the stick variables and the same steering points.
    RProcess* escape = new RDisabling(
        new RConcurrent(
            new RCloakShip(pass.shipVar),
            new REvasiveEscape(pass.shipVar, pass.oppVar, v.c40, v.c80, far, pass.s1, pass.s2)),
        new RDisabling(new RWaitNSeconds(wait2), pass.steer()));
    // RSucceed closes this race, so the last stage cannot hold the sequence open and the pass ends
    // in success after a final use of the steering.
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    return PlanBuildEnd(
        new RDisabling(new RDisabling(new RSequential(stick, escape, settle),
                                      new RCantGetAwayFrom(pass.shipVar, pass.oppVar)),
                       new RShootAtEnemies(pass.agentVar)));
}

// The open-ended form: one stage with no wait, no escape and no RCantGetAwayFrom, so nothing in
// this tree limits the stay by time. Steering and guns run beside it as in the longer form.
RProcess* BuildStickToTargetShip2(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, true)) return nullptr;
    debug_printf("  Loading StickToTargetShip2 for %s\n", pass.ship->name);
    pass.makeVariables();
    const StickVariables v = stickVariables(pass);
    return PlanBuildEnd(new RDisabling(
        new RDisabling(new RConcurrent(new RUncloakShip(pass.shipVar), stickProcess(pass, v)),
                       pass.steer()),
        new RShootAtEnemies(pass.agentVar)));
}

namespace {

// The dive and veer variables both dive trees share: r, vmax, the angle and
// the veer's side point P0.
struct DiveVariables {
    // Kept as a plain number besides rVar, because the speed limit has to be computed from it
    // during the build.
    double r;
    RRSVar* rVar;
    RRSVar* vmax;
    RRSVar* angle;
    RRSVar* p0;
};

// Makes one random draw, before any wait the caller draws. The radius runs up from 1250; a draw of
// 0.5 gives 1500.
DiveVariables diveVariables(const Pass& pass) {
    DiveVariables v{};
    v.r = AIRandom(0) * 500.0 + 1250.0;
    v.rVar = DoubleVar(v.r);
    // The top speed comes from the very radius that was drawn. Changing one without the other
    // would ask for a turn at a speed that was not worked out for it.
    v.vmax = DoubleVar(AIMaxSpeedForRadius(pass.ship, v.r));
    v.angle = DoubleVar(kVeerAngle);
    v.p0 = PointVar(Vector3d());
    return v;
}

// The two plan classes hold their distance in separate fields with no common base member, hence
// the two casts. Any other node, or null, gives 0.0, and the caller carries on with that value.
double nodeDiveDistance(const RPlan* node) {
    if (const auto* now = dynamic_cast<const DiveNowPlan*>(node)) return now->diveDistance;
    if (const auto* veer = dynamic_cast<const DiveAndVeerPlan*>(node)) return veer->diveDistance;
    return 0.0;
}

}  // namespace

// Dives uncloaked, then veers off cloaked. One steering process beside the sequence serves the
// dive and the veer, and no wait limits the pass by time.
RProcess* BuildDiveNow(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    const double distance = nodeDiveDistance(node);
    debug_printf("  Loading DiveNow%.0f for %s\n", distance, pass.ship->name);
    pass.makeVariables();
    const DiveVariables v = diveVariables(pass);
    // Measured between centres: radii adding up to 300 and a node distance of 200 give 500. The
    // veer receives this same variable, so both stages work from one distance.
    RRSVar* dive = DoubleVar(pass.radii() + distance);
    RProcess* diving =
        new RConcurrent(new REvasiveDive(pass.shipVar, pass.oppVar, dive, v.vmax, pass.s1, pass.s2),
                        new RUncloakShip(pass.shipVar));
    // The guard races only the veer here. The cloaking is the other half of the concurrent pair,
    // outside that race, whereas BuildDiveAndVeer puts both under the guard.
    RProcess* veering =
        new RConcurrent(new RCloakShip(pass.shipVar),
                        new RDisabling(new REvasiveVeer(pass.shipVar, pass.oppVar, v.rVar, v.angle,
                                                        v.vmax, dive, pass.s1, pass.s2, v.p0),
                                       new RCantGetAwayFrom(pass.shipVar, pass.oppVar)));
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    return PlanBuildEnd(
        new RDisabling(new RDisabling(new RSequential(diving, veering, settle), pass.steer()),
                       new RShootAtEnemies(pass.agentVar)));
}

// Adds an approach stage in front of the dive and the veer, so it needs a selected attack record
// besides the opponent.
RProcess* BuildDiveAndVeer(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    const AttackRecord* record = selectedSite(pass);
    // Checked before makeVariables, so no variables are created for a tree that will not be built.
    if (!record) return nullptr;
    const double distance = nodeDiveDistance(node);
    debug_printf("  Loading DiveAndVeer%.0f for %s\n", distance, pass.ship->name);
    pass.makeVariables();
    const DiveVariables v = diveVariables(pass);
    // The node's distance is used as it stands; BuildDiveNow adds both radii to its own.
    RRSVar* dive = DoubleVar(distance);
    RRSVar* site = PointVar(rotatedSite(pass, record));
    RRSVar* nearRange = DoubleVar(2500.0);
    // Draws after the radius in diveVariables. With draws of 0.5 the approach wait is 14.5 seconds
    // and the wait for the whole pass is 50.
    RRSVar* wait1 = DoubleVar(AIRandom(0) * 5.0 + 12.0);
    RRSVar* wait2 = DoubleVar(AIRandom(0) * 20.0 + 40.0);
    // Links two processes of the approach: RPrepareFlybyApproachC and TimeToDecloak hold this same
    // variable, so it must not be split into two.
    RRSVar* decloakTime = DoubleVar(0.0);
    // The approach races the 2500 range test and the first wait, so a ship that never gets near
    // still moves on to the dive.
    RProcess* approach =
        new RDisabling(new RDisabling(new RWithinRange(pass.shipVar, pass.oppVar, nearRange),
                                      new RWaitNSeconds(wait1)),
                       new RConcurrent(new RPrepareFlybyApproachC(pass.shipVar, pass.oppVar, site,
                                                                  pass.s1, pass.s2, decloakTime),
                                       new TimeToDecloak(pass.shipVar, decloakTime)));
    RProcess* diving =
        new RConcurrent(new REvasiveDive(pass.shipVar, pass.oppVar, dive, v.vmax, pass.s1, pass.s2),
                        new RUncloakShip(pass.shipVar));
    RProcess* veering =
        new RDisabling(new RConcurrent(new RCloakShip(pass.shipVar),
                                       new REvasiveVeer(pass.shipVar, pass.oppVar, v.rVar, v.angle,
                                                        v.vmax, dive, pass.s1, pass.s2, v.p0)),
                       new RCantGetAwayFrom(pass.shipVar, pass.oppVar));
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    // The four stages chained to the right: (approach, (dive, (veer, settle))).
    RProcess* stages =
        new RSequential(approach, new RSequential(diving, new RSequential(veering, settle)));
    // The second wait stands beside all the stages and limits the pass as a whole, whichever stage
    // is running.
    return PlanBuildEnd(new RDisabling(
        stages, new RDisabling(pass.steer(), new RDisabling(new RWaitNSeconds(wait2),
                                                            new RShootAtEnemies(pass.agentVar)))));
}

namespace {

// The variables of the attack-site dives.
struct SiteVariables {
    RRSVar* veerRadius;
    RRSVar* vmax;
    RRSVar* angle;
    RRSVar* approach;
    RRSVar* dive;
    RRSVar* siteSpeed;
    RRSVar* site;
    // Stays null in the B form because siteVariables value-initialises the struct; only the
    // builder that asked for it may use it.
    RRSVar* wait1;  // none for the B form
    RRSVar* wait2;
    RRSVar* decloakTime;
    RRSVar* p0;
};

// Draws for the dive distance, then for wait1 if asked, then for wait2. The flag therefore also
// changes which draw wait2 receives: the third with wait1, the second without.
SiteVariables siteVariables(const Pass& pass, const AttackRecord* record, bool withWait1) {
    SiteVariables v{};
    v.veerRadius = DoubleVar(1000.0);
    v.vmax = DoubleVar(AIMaxSpeedForRadius(pass.ship, 1000.0));
    v.angle = DoubleVar(kVeerAngle);
    // Approach and dive count only the opponent's radius. For a radius of 100 and a draw of 0.5
    // they are 3600 and 250 + 100 + 1200 = 1550, so the dive distance lies well inside the
    // approach distance.
    v.approach = DoubleVar(static_cast<double>(pass.opp->radius) + 3500.0);
    v.dive = DoubleVar(AIRandom(0) * 500.0 + static_cast<double>(pass.opp->radius) + 1200.0);
    v.siteSpeed = DoubleVar(2000.0);
    // The offset is passed on as recorded, not turned with the opponent as BuildDiveAndVeer does,
    // so rotatedSite must not be added without checking what RFlyToAttackSite expects.
    v.site = PointVar(record->offset);
    if (withWait1) v.wait1 = DoubleVar(AIRandom(0) * 5.0 + 10.0);
    v.wait2 = DoubleVar(AIRandom(0) * 20.0 + 40.0);
    v.decloakTime = DoubleVar(0.0);
    v.p0 = PointVar(Vector3d());
    return v;
}

// Cloaks during the flight while TimeToDecloak runs beside it on the same decloakTime variable. It
// sets no time limit; a caller that wants one adds it.
RProcess* flyToSite(const Pass& pass, const SiteVariables& v) {
    return new RConcurrent(
        new RCloakShip(pass.shipVar),
        new RConcurrent(new RFlyToAttackSite(pass.shipVar, pass.oppVar, v.approach, v.siteSpeed,
                                             v.site, pass.s1, pass.s2, v.decloakTime),
                        new TimeToDecloak(pass.shipVar, v.decloakTime)));
}

RProcess* veerFromSite(const Pass& pass, const SiteVariables& v) {
    return new RConcurrent(new RCloakShip(pass.shipVar),
                           new REvasiveVeer(pass.shipVar, pass.oppVar, v.veerRadius, v.angle,
                                            v.vmax, v.dive, pass.s1, pass.s2, v.p0));
}

}  // namespace

// The timed form: the flight to the site races wait1, the veer races the guard, and the guns run
// beside all the stages.
RProcess* BuildDiveAttackSiteAndVeer(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    const AttackRecord* record = selectedSite(pass);
    if (!record) return nullptr;
    debug_printf("  Loading DiveAttackSiteAndVeer for %s (%7.1f %7.1f %7.1f)\n", pass.ship->name,
                 record->offset.x, record->offset.y, record->offset.z);
    pass.makeVariables();
    const SiteVariables v = siteVariables(pass, record, true);
    // With a draw of 0.5 the flight gets 12.5 seconds before the dive takes over.
    RProcess* approach = new RDisabling(flyToSite(pass, v), new RWaitNSeconds(v.wait1));
    RProcess* diving = new RConcurrent(
        new RUncloakShip(pass.shipVar),
        new REvasiveDive(pass.shipVar, pass.oppVar, v.dive, v.vmax, pass.s1, pass.s2));
    RProcess* veering =
        new RDisabling(veerFromSite(pass, v), new RCantGetAwayFrom(pass.shipVar, pass.oppVar));
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    // Paired: ((approach, dive), (veer, settle)).
    return PlanBuildEnd(new RDisabling(
        new RSequential(approach, diving, veering, settle),
        new RDisabling(pass.steer(), new RDisabling(new RWaitNSeconds(v.wait2),
                                                    new RShootAtEnemies(pass.agentVar)))));
}

// Differs from the first form in three ways: the flight to the site has no wait of its own,
// uncloaking comes before the dive instead of beside it, and the guns belong to the dive stage
// alone.
RProcess* BuildDiveAttackSiteAndVeerB(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    const AttackRecord* record = selectedSite(pass);
    if (!record) return nullptr;
    pass.makeVariables();
    const SiteVariables v = siteVariables(pass, record, false);
    RProcess* diving = new RDisabling(
        new RSequential(
            new RUncloakShip(pass.shipVar),
            new REvasiveDive(pass.shipVar, pass.oppVar, v.dive, v.vmax, pass.s1, pass.s2)),
        new RShootAtEnemies(pass.agentVar));
    // Here the veer is a sequence, not a race with the guard.
    RProcess* veering =
        new RSequential(veerFromSite(pass, v), new RCantGetAwayFrom(pass.shipVar, pass.oppVar));
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    // With no wait on the flight, wait2 is the only time limit in this tree. It covers all the
    // stages and the steering.
    return PlanBuildEnd(new RDisabling(new RSequential(flyToSite(pass, v), diving, veering, settle),
                                       new RDisabling(pass.steer(), new RWaitNSeconds(v.wait2))));
}

// Needs no attack record, since it aims beside the opponent and not at a chosen point on it.
RProcess* BuildDiveToSide(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    debug_printf("  Loading DiveToSide for %s\n", pass.ship->name);
    pass.makeVariables();
    // With radii adding up to 300 the side distance is 800.
    RRSVar* side = DoubleVar(pass.radii() + 500.0);
    RRSVar* c40 = IntVar(40);
    RRSVar* c80 = IntVar(80);
    RRSVar* far = DoubleVar(5000.0);
    RRSVar* wait1 = DoubleVar(AIRandom(0) * 5.0 + 15.0);
    RRSVar* wait2 = DoubleVar(AIRandom(0) * 20.0 + 40.0);
    RProcess* diving = new RDisabling(
        new RConcurrent(new RUncloakShip(pass.shipVar),
                        new RDiveToSide(pass.shipVar, pass.oppVar, side, pass.s1, pass.s2)),
        new RWaitNSeconds(wait1));
    // The escape has no timer of its own; the guard and the 40 to 60 second style limit of wait2,
    // 50 for a draw of 0.5, stand outside it.
    RProcess* escape = new RConcurrent(
        new RCloakShip(pass.shipVar),
        new REvasiveEscape(pass.shipVar, pass.oppVar, c40, c80, far, pass.s1, pass.s2));
    RProcess* settle = new RDisabling(pass.steer(), new RSucceed());
    return PlanBuildEnd(new RDisabling(
        new RDisabling(new RSequential(diving, escape, settle),
                       new RCantGetAwayFrom(pass.shipVar, pass.oppVar)),
        new RDisabling(pass.steer(), new RDisabling(new RWaitNSeconds(wait2),
                                                    new RShootAtEnemies(pass.agentVar)))));
}

// Holds near the site under cloak for a drawn time, then veers away. The guard covers the whole
// sequence, not just the veer.
RProcess* BuildStickToAttackSiteAndVeer(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    Pass pass;
    if (!beginPass(agent, node, pass, false)) return nullptr;
    const AttackRecord* record = selectedSite(pass);
    if (!record) return nullptr;
    debug_printf("  Loading StickToAttackSiteAndVeer for %s\n", pass.ship->name);
    pass.makeVariables();
    RRSVar* veerRadius = DoubleVar(1000.0);
    RRSVar* vmax = DoubleVar(AIMaxSpeedForRadius(pass.ship, 1000.0));
    RRSVar* angle = DoubleVar(kVeerAngle);
    RRSVar* site = PointVar(record->offset);
    RRSVar* p0 = PointVar(Vector3d());
    // Used twice: as the distance to hold at the site and as the distance argument of the veer, so
    // a change here affects both stages.
    RRSVar* stick = DoubleVar(pass.radii() + 1200.0);
    RRSVar* siteSpeed = DoubleVar(2000.0);
    // A draw of 0.5 gives 12 seconds at the site.
    RRSVar* wait1 = DoubleVar(AIRandom(0) * 8.0 + 8.0);
    RRSVar* wait2 = DoubleVar(AIRandom(0) * 20.0 + 40.0);
    RProcess* sticking =
        new RDisabling(new RConcurrent(new RCloakShip(pass.shipVar),
                                       new RStickToAttackSite(pass.shipVar, pass.oppVar, stick,
                                                              siteSpeed, site, pass.s1, pass.s2)),
                       new RWaitNSeconds(wait1));
    RProcess* veering = new RConcurrent(new RCloakShipWhenNotFacing(pass.shipVar, pass.oppVar),
                                        new REvasiveVeer(pass.shipVar, pass.oppVar, veerRadius,
                                                         angle, vmax, stick, pass.s1, pass.s2, p0));
    // Cloaking is started again here because the veer used RCloakShipWhenNotFacing, which depends
    // on the facing. RSucceed still ends the stage.
    RProcess* settle =
        new RDisabling(new RCloakShip(pass.shipVar), new RDisabling(pass.steer(), new RSucceed()));
    return PlanBuildEnd(new RDisabling(
        new RDisabling(new RSequential(sticking, veering, settle),
                       new RCantGetAwayFrom(pass.shipVar, pass.oppVar)),
        new RDisabling(pass.steer(), new RDisabling(new RWaitNSeconds(wait2),
                                                    new RShootAtEnemies(pass.agentVar)))));
}

// Takes its target from the agent's attack object and ignores the node. It makes no random draws,
// so the same ship and object give the same distances each time.
RProcess* BuildAttackObject(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    ShipRecord* ship = shipAgent ? shipAgent->Ship() : nullptr;
    SpaceObject* object = shipAgent ? shipAgent->AttackObject() : nullptr;
    Object3D* body = object ? objmgrGetObject3D(object) : nullptr;
    // A missing agent, ship or object has become null by now, so this one test covers them all. It
    // must stay ahead of the reads of both radii.
    if (!ship || !ship->object || !body) return nullptr;
    RRSVar* shipVar = ShipVar(ship);
    RRSVar* objectVar = ObjectVar(object);
    RRSVar* objectObj = RRSVar::New();
    objectObj->SetPointer(body);
    RRSVar* s1 = PointVar(Vector3d());
    RRSVar* s2 = PointVar(Vector3d());
    RRSVar* mode = IntVar(kPlanSteerMode);
    RRSVar* veerRadius = DoubleVar(2000.0);
    RRSVar* vmax = DoubleVar(AIMaxSpeedForRadius(ship, 2000.0));
    // The object's radius counts two and a half times: a body of radius 100 and a ship of radius
    // 50 give 250 + 50 + 2000 = 2300.
    RRSVar* dive = DoubleVar(static_cast<double>(body->radius) * 2.5 +
                             static_cast<double>(ship->radius) + 2000.0);
    RRSVar* angle = DoubleVar(kVeerAngle);
    RRSVar* p0 = PointVar(Vector3d());
    auto steer = [&] { return new RUpdateShipCoords(shipVar, objectObj, s1, s2, mode); };
    // This local is the three-stage sequence, not the Pass struct. Dive and veer share vmax, dive
    // and the steering points, so the veer starts from the terms the dive used.
    RProcess* pass = new RSequential(
        new RDiveAtObject(shipVar, objectVar, dive, vmax, s1, s2),
        new RVeerAwayFromObject(shipVar, objectVar, veerRadius, angle, vmax, dive, s1, s2, p0),
        new RDisabling(steer(), new RSucceed()));
    return PlanBuildEnd(
        new RDisabling(new RDisabling(pass, steer()), new RShootAtObject(AgentVar(agent))));
}
