/*
 * Turns shooting and close-combat orders into plan nodes, and those nodes into process trees. A
 * Make function creates a node that holds its target and a pointer to its builder; when the
 * builder runs it digs the target back out of the node, falls back on the agent's current target
 * if there is none, and nests processes over one shared set of variables. Steering passes through
 * two shared points: a manoeuvre process and the coordinate update are handed the same S1 and S2.
 * Variables and processes are created between PlanBuildBegin and PlanBuildEnd, so a new builder
 * must keep that bracket. Some builders also change the ship or agent at once, while others leave
 * the red alert and the enemy marking to processes inside the tree.
 */
#include "ai/plans/shootplans.h"

#include "ai/combat/shooting.h"
#include "ai/flight/coords.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/behind.h"
#include "ai/manoeuvres/flagprocs.h"
#include "ai/manoeuvres/smallprocs.h"
#include "ai/manoeuvres/stopface.h"
#include "ai/manoeuvres/stopping.h"
#include "ai/manoeuvres/timedhit.h"
#include "ai/manoeuvres/waiting.h"
#include "ai/plans/attackplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/targeting.h"
#include "aimath/airandom.h"
#include "krx/core/debug.h"
#include "ship/control/alert.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Tries the plan classes that carry a target ship one by one, since they share no base member for
// it. A null node or a node of another class gives null, because dynamic_cast fails quietly. A new
// plan class with a target must be added here, or its target is ignored and the builders use the
// agent's target instead.
ShipRecord* ownTarget(RPlan* node) {
    if (auto* p = dynamic_cast<ShootZeltor1xPlan*>(node)) return p->target;
    if (auto* p = dynamic_cast<ShootPhoton1xPlan*>(node)) return p->target;
    if (auto* p = dynamic_cast<SpinAndShootPlan*>(node)) return p->target;
    if (auto* p = dynamic_cast<RamAttackPlan*>(node)) return p->target;
    if (auto* p = dynamic_cast<FaceAndShootPlan*>(node)) return p->target;
    if (auto* p = dynamic_cast<TractorFight1Plan*>(node)) return p->target;
    if (auto* p = dynamic_cast<TractorFight2Plan*>(node)) return p->target;
    if (auto* p = dynamic_cast<DumbAttackPlan*>(node)) return p->target;
    return nullptr;
}

// The counterpart of ownTarget for plans aimed at a space object; the two object plans appear here
// and not there, so an object never passes for an opponent ship.
SpaceObject* ownObject(RPlan* node) {
    if (auto* p = dynamic_cast<ShootZeltor1xAtObjectPlan*>(node)) return p->object;
    if (auto* p = dynamic_cast<ShootPhoton1xAtObjectPlan*>(node)) return p->object;
    return nullptr;
}

// Target and enemy to kill for a one-shot plan's opponent.
void markOpponent(RShipIA* agent, ShipRecord* opp) {
    // Without an own target nothing is marked, so the target the agent already has stays in place
    // for PlanOpponent to find.
    if (!agent || !opp) return;
    agent->SetTarget(opp);
    agent->AddEnemyToKill(opp);
}

void redAlert(ShipRecord* ship) {
    if (ship) shipSetAlert(ship, kShipRedAlert);
}

// A missing ship counts as radius 0, so the distance sums built from it stay defined and fall back
// to their fixed part.
double radiusOf(const ShipRecord* ship) { return ship ? ship->radius : 0.0; }

// GoToRedAlertProcess, then MakeEnemyProcess, then the rest.
RProcess* redAlertThenEnemy(PlanVars& v, RProcess* rest) {
    // The caller builds the rest from the same PlanVars before this runs, so the agent and
    // opponent variables here are the ones the rest already holds. The nesting makes the order
    // alert, then enemy, then fight.
    return new RSequential(new GoToRedAlertProcess(v.agentVar()),
                           new RSequential(new MakeEnemyProcess(v.agentVar(), v.oppVar()), rest));
}

// The face-and-shoot stand-off: (ship radius + opponent radius) x 1.5 + 1000.
double faceDistance(PlanVars& v) { return (radiusOf(v.ship) + radiusOf(v.opp)) * 1.5 + 1000.0; }

// The opponent of the ram and tractor fights: the node's target, else the
// agent's, which should be the ship holding this one in its beam.
ShipRecord* tractoringOpponent(RIA* agent, RPlan* node, const char* process) {
    ShipRecord* target = ownTarget(node);
    if (target) return target;
    ShipRecord* ship = PlanShip(agent);
    ShipRecord* opp = PlanOpponent(agent, nullptr);
    // The mismatch is only reported: the agent's target is returned even when it is not the ship
    // holding the beam. If there is no target and nothing holds the ship, the two nulls match and
    // no warning is printed.
    if (!ship || opp != ship->tractoredBy)
        debug_printf("Warning - TargetShip differs from tractoring ship in %s process for %s!\n",
                     process, PlanShipName(ship));
    return opp;
}

// Shared tree of the ram and the tractor fight. Close must be constructible from the ship, the
// opponent, S1 and S2, in that order. The loading text is used as a printf format and must contain
// exactly two %s, for the ship's name and the opponent's.
template <class Close>
RProcess* buildCloseFight(RIA* agent, RPlan* node, const char* process, const char* loading) {
    PlanBuildBegin();
    ShipRecord* opp = tractoringOpponent(agent, node, process);
    PlanVars v(agent, opp);
    debug_printf(loading, PlanShipName(v.ship), PlanShipName(opp));
    RProcess* root = redAlertThenEnemy(
        v, new RDisabling(new Close(v.shipVar(), v.oppVar(), v.s1(), v.s2()),
                          new RDisabling(v.steer(), new RShootAtEnemies(v.agentVar()))));
    return PlanBuildEnd(root);
}

// Shot must be constructible from the agent and object variables. PlanVars is not used because its
// opponent is a ship; the variables are made once by hand and handed to both the turn and the
// coordinate update, which must receive the same s1 and s2. No enemy is marked, as the aim is not
// a ship.
template <class Shot>
RProcess* buildShotAtObject(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    SpaceObject* object = ownObject(node);
    ShipRecord* ship = PlanShip(agent);
    RRSVar* agentVar = AgentVar(agent);
    RRSVar* shipVar = ShipVar(ship);
    RRSVar* objectVar = ObjectVar(object);
    // A node without an object still gets a variable, one holding a null 3D object.
    RRSVar* objectObj = Object3DVar(object ? objmgrGetObject3D(object) : nullptr);
    RRSVar* s1 = PointVar(kPlanZero);
    RRSVar* s2 = PointVar(kPlanUp);
    RProcess* root = new RSequential(
        new GoToRedAlertProcess(agentVar),
        new RDisabling(new RTurnToObject(shipVar, objectVar, s1, s2),
                       new RDisabling(new RUpdateShipCoords(shipVar, objectObj, s1, s2,
                                                            IntVar(kPlanSteerMode)),
                                      new Shot(agentVar, objectVar))));
    return PlanBuildEnd(root);
}

// A leaf of one process over the agent.
template <class Process>
RProcess* buildAgentLeaf(RIA* agent) {
    PlanBuildBegin();
    return PlanBuildEnd(new Process(AgentVar(agent)));
}

}  // namespace

// ---- shared pieces ----------------------------------------------------------

RShipIA* PlanShipAgent(RIA* agent) { return dynamic_cast<RShipIA*>(agent); }

ShipRecord* PlanShip(RIA* agent) {
    RShipIA* shipAgent = PlanShipAgent(agent);
    return shipAgent ? shipAgent->Ship() : nullptr;
}

ShipRecord* PlanOpponent(RIA* agent, ShipRecord* own) {
    if (own) return own;
    RShipIA* shipAgent = PlanShipAgent(agent);
    return shipAgent ? shipAgent->TargetShip() : nullptr;
}

Object3D* PlanShipObject(const ShipRecord* ship) { return ship ? ship->object : nullptr; }

// Children keep the order in which they are adopted. The child's own nextSibling is not cleared,
// so it must arrive without siblings, and it must not already belong to another node, since its
// parent is overwritten.
void PlanAdoptChild(RPlan* node, RPlan* child) {
    if (!node || !child) return;
    // The walk follows the links themselves rather than the nodes, so an empty list needs no
    // special case: the first child is written straight into firstChild.
    RPlan** tail = &node->firstChild;
    while (*tail) tail = &(*tail)->nextSibling;
    *tail = child;
    // The reference counted here is the one the parent's list holds.
    ++child->refs;
    child->parent = node;
}

const char* PlanShipName(const ShipRecord* ship) { return ship ? ship->name : "(none)"; }

// Ship and opponent are looked up once, here; a later change of the agent's target does not alter
// them. The initialisers use the agent parameter because agent_ is declared after ship and opp and
// is not yet set when they are computed.
PlanVars::PlanVars(RIA* agent, ShipRecord* own, const Vector3d& s2Start)
    : shipAgent(PlanShipAgent(agent)),
      ship(PlanShip(agent)),
      opp(PlanOpponent(agent, own)),
      agent_(agent),
      s2Start_(s2Start) {}

// C++ leaves the order in which constructor arguments are evaluated open. Whichever argument asks
// first makes the variable and the later ones get the same pointer, so the sharing does not depend
// on that order.
RRSVar* PlanVars::agentVar() {
    return once(agentVar_, [&] { return AgentVar(agent_); });
}
RRSVar* PlanVars::shipVar() {
    return once(shipVar_, [&] { return ShipVar(ship); });
}
// With no opponent the variable is still made, holding a null ship.
RRSVar* PlanVars::oppVar() {
    return once(oppVar_, [&] { return ShipVar(opp); });
}
RRSVar* PlanVars::oppObj() {
    return once(oppObj_, [&] { return Object3DVar(PlanShipObject(opp)); });
}
RRSVar* PlanVars::s1() {
    return once(s1_, [] { return PointVar(kPlanZero); });
}
RRSVar* PlanVars::s2() {
    return once(s2_, [&] { return PointVar(s2Start_); });
}
RRSVar* PlanVars::mode() {
    return once(mode_, [] { return IntVar(kPlanSteerMode); });
}
// Makes a new process at each call, but over the same variables. The manoeuvre beside it must take
// s1 and s2 from the same PlanVars, otherwise its goal never reaches the coordinate update.
RProcess* PlanVars::steer() {
    return new RUpdateShipCoords(shipVar(), oppObj(), s1(), s2(), mode());
}

// ---- nodes ------------------------------------------------------------------

ShootZeltor1xPlan::ShootZeltor1xPlan(RIA* agent, ShipRecord* target_)
    : RPlan("ShootZeltor1xPlan", agent, nullptr, 0, BuildShootZeltor1x), target(target_) {}
ShootPhoton1xPlan::ShootPhoton1xPlan(RIA* agent, ShipRecord* target_)
    : RPlan("ShootPhoton1xPlan", agent, nullptr, 0, BuildShootPhoton1x), target(target_) {}
SpinAndShootPlan::SpinAndShootPlan(RIA* agent, ShipRecord* target_)
    : RPlan("SpinAndShootPlan", agent, nullptr, 0, BuildSpinAndShoot), target(target_) {}
RamAttackPlan::RamAttackPlan(RIA* agent, ShipRecord* target_)
    : RPlan("RamAttackPlan", agent, nullptr, 0, BuildRamAttack), target(target_) {}

ShootZeltor1xAtObjectPlan::ShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object_)
    : RPlan("ShootZeltor1xAtObjectPlan", agent, nullptr, 0, BuildShootZeltor1xAtObject),
      object(object_) {}
ShootPhoton1xAtObjectPlan::ShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object_)
    : RPlan("ShootPhoton1xAtObjectPlan", agent, nullptr, 0, BuildShootPhoton1xAtObject),
      object(object_) {}

// The order's form: no learning maker, an own target, and the builder that reads modeFlag.
FaceAndShootPlan::FaceAndShootPlan(RIA* agent, i32 modeFlag_, ShipRecord* target_)
    : RPlan("FaceAndShootPlan", agent, nullptr, 0, BuildFaceAndShoot),
      target(target_),
      modeFlag(modeFlag_) {}
// The learned form has no target, so its builder takes the opponent from the agent.
FaceAndShootPlan::FaceAndShootPlan(RIA* agent, LearningMaker maker, int planNumber, i32 modeFlag_)
    : RPlan("FaceAndShootPlan", agent, maker, planNumber, BuildFaceAndShoot2),
      target(nullptr),
      modeFlag(modeFlag_) {}

TractorFight1Plan::TractorFight1Plan(RIA* agent, ShipRecord* target_)
    : RPlan("TractorFight1Plan", agent, nullptr, 0, BuildTractorFight1), target(target_) {}
TractorFight1Plan::TractorFight1Plan(RIA* agent, LearningMaker maker, int planNumber)
    : RPlan("TractorFight1Plan", agent, maker, planNumber, BuildTractorFight1), target(nullptr) {}
// Shares its builder with TractorFight1Plan and differs from it in the node name; the null target
// makes tractoringOpponent ask the agent.
TractorFight2Plan::TractorFight2Plan(RIA* agent, LearningMaker maker, int planNumber)
    : RPlan("TractorFight2Plan", agent, maker, planNumber, BuildTractorFight1) {}

// Starts as a sequence with an empty child list; MakeDumbAttackPlan adopts the children
// afterwards.
DumbAttackPlan::DumbAttackPlan(RIA* agent, ShipRecord* target_)
    : RPlan("DumbAttackPlan", kPlanSequence, {}, agent, nullptr, 0, BeginDumbAttack),
      target(target_) {}

// ---- factories --------------------------------------------------------------

RProcess* BuildShootZeltor1x(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    ShipRecord* opp = ownTarget(node);
    // Target, enemy and alert are set while the tree is being built, before any of its processes
    // exist. If the node has no target this does nothing, and PlanVars below picks up the agent's
    // current one.
    markOpponent(PlanShipAgent(agent), opp);
    redAlert(PlanShip(agent));
    debug_printf("  Loading ShootZeltor1xProcess\n");
    PlanVars v(agent, opp);
    RProcess* root = new RDisabling(new RTurnToShip(v.shipVar(), v.oppVar(), v.s1(), v.s2()),
                                    new RDisabling(v.steer(), new RShootZeltor1x(v.agentVar())));
    return PlanBuildEnd(root);
}

RProcess* BuildShootPhoton1x(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    ShipRecord* opp = ownTarget(node);
    markOpponent(PlanShipAgent(agent), opp);
    debug_printf("  Loading ShootPhoton1xProcess\n");
    PlanVars v(agent, opp);
    // Unlike the Zeltor builder, the alert is the first step of the tree rather than a direct
    // call, so the turn and the shot come after it in the sequence.
    RProcess* root = new RSequential(
        new GoToRedAlertProcess(v.agentVar()),
        new RDisabling(new RTurnToShip(v.shipVar(), v.oppVar(), v.s1(), v.s2()),
                       new RDisabling(v.steer(), new RShootPhoton1x(v.agentVar()))));
    return PlanBuildEnd(root);
}

RProcess* BuildShootZeltor1xAtObject(RIA* agent, RPlan* node) {
    return buildShotAtObject<RShootZeltor1xAtObject>(agent, node);
}

RProcess* BuildShootPhoton1xAtObject(RIA* agent, RPlan* node) {
    return buildShotAtObject<RShootPhoton1xAtObject>(agent, node);
}

RProcess* BuildBlindlyShoot(RIA* agent, RPlan* /*node*/) {
    return buildAgentLeaf<RBlindlyShoot>(agent);
}

RProcess* BuildTailGunner(RIA* agent, RPlan* /*node*/) {
    return buildAgentLeaf<RTailGunner>(agent);
}

RProcess* BuildJustShoot(RIA* agent, RPlan* /*node*/) {
    // The tree is a single process with no room for an alert step, so the alert is raised
    // directly.
    redAlert(PlanShip(agent));
    return buildAgentLeaf<RShootAtEnemies>(agent);
}

RProcess* BuildFaceAndShoot(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    const auto* plan = dynamic_cast<FaceAndShootPlan*>(node);
    RShipIA* shipAgent = PlanShipAgent(agent);
    // A node of another class gives flag 0, which matches neither order flag and ends in the error
    // message below.
    const i32 flag = plan ? plan->modeFlag : 0;
    // Only the two known flags may reach the agent's mode word. An unknown one is reported and
    // leaves the word alone, but the tree is still built.
    if (flag == kFaceAndShootFacing || flag == kFaceAndShootAttacking)
        ReplaceBehaviourFlag(shipAgent, static_cast<u32>(flag));
    else
        debug_printf("Error in FaceAndShootProcess - unknown plan flag passed.\n");
    PlanVars v(agent, ownTarget(node));
    // Radii of 200 and 300 give (200 + 300) x 1.5 + 1000 = 1750. The value is fixed at build time.
    RRSVar* dist = DoubleVar(faceDistance(v));
    debug_printf("  Loading FaceAndShootProcess\n");
    RProcess* root = redAlertThenEnemy(
        v, new RDisabling(new RStopAndFace(v.agentVar(), v.oppVar(), dist, v.s1(), v.s2()),
                          new RDisabling(v.steer(), new RShootAtEnemies(v.agentVar()))));
    return PlanBuildEnd(root);
}

RProcess* BuildFaceAndShoot2(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    debug_printf("  Loading FaceAndShootProcess2\n");
    PlanVars v(agent, ownTarget(node));
    RRSVar* dist = DoubleVar(faceDistance(v));
    // Drawn once per build, so a rebuilt tree gets a new wait. A draw of 0.5 gives 0.5 x 4 + 3 = 5
    // seconds.
    RRSVar* wait = DoubleVar(AIRandom(0) * 4.0 + 3.0);
    RProcess* fight = new RDisabling(
        new RStopAndFace(v.agentVar(), v.oppVar(), dist, v.s1(), v.s2()),
        new RDisabling(v.steer(),
                       new RDisabling(new RShootAtEnemies(v.agentVar()), new RWaitNSeconds(wait))));
    // The flag is raised by a process in the tree, after the alert and the enemy marking and
    // before the fight, where BuildFaceAndShoot sets it during the build.
    RProcess* root = redAlertThenEnemy(
        v, new RSequential(new SetFacingAndShootingFlagProcess(v.agentVar()), fight));
    return PlanBuildEnd(root);
}

RProcess* BuildSpinAndShoot(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    debug_printf("  Loading SpinAndShootProcess\n");
    PlanVars v(agent, ownTarget(node));
    // RSpinAt is given no steering points, so this tree has no coordinate update beside it.
    RProcess* root = redAlertThenEnemy(v, new RDisabling(new RSpinAt(v.agentVar(), v.oppVar()),
                                                         new RShootAtEnemies(v.agentVar())));
    return PlanBuildEnd(root);
}

RProcess* BuildRamAttack(RIA* agent, RPlan* node) {
    return buildCloseFight<RDiveToHit>(
        agent, node, "RamAttackProcess",
        "  Loading RamAttackProcess (%s fights tractoring ship %s)\n");
}

RProcess* BuildTractorFight1(RIA* agent, RPlan* node) {
    RProcess* root = buildCloseFight<RTractorFight1>(
        agent, node, "TractorFight1",
        "  Loading TractorFight1Process (%s fights tractoring ship %s)\n");
    // The difficulty is only printed; it plays no part in choosing the tree here.
    debug_printf("AI difficulty %d\n", GetAIDifficulty());
    return root;
}

// Two stages in sequence: approach from behind and tractor the opponent, then slow to a stop. The
// opponent always comes from the agent, and neither an alert nor an enemy mark is set.
RProcess* BuildTractor(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    PlanVars v(agent, nullptr);
    debug_printf("  Loading TractorProcess for %s\n", PlanShipName(v.ship));
    // Radii of 200 and 300 give a distance of 1500 behind the opponent.
    RRSVar* behind = DoubleVar(radiusOf(v.ship) + radiusOf(v.opp) + 1000.0);
    RRSVar* zero = DoubleVar(0.0);
    const double oppTop = v.opp ? AIShipTopSpeed(v.opp) : 0.0;
    // The two speeds scale with the opponent: a top speed of 4000 gives 200 here and 400 below.
    // Without an opponent both are 0.
    RRSVar* speed1 = DoubleVar(oppTop * 0.05);
    RRSVar* speed2 = DoubleVar(oppTop * 0.1);
    // One variable serves both the range check and the tractor process, so the distance that lets
    // the sequence go on is the one the beam is given.
    RRSVar* range = DoubleVar(2000.0);
    // A third of the ship's own limit on that axis: 30 gives 10.
    RRSVar* brake = DoubleVar(v.ship ? v.ship->maxAcceleration[2] * (1.0 / 3.0) : 0.0);
    RProcess* approach =
        new RDisabling(new RDisabling(new RFlyToPointBehind(v.shipVar(), v.oppVar(), behind, zero,
                                                            speed1, speed2, v.s1(), v.s2()),
                                      v.steer()),
                       new RSequential(new RWithinRange(v.shipVar(), v.oppVar(), range),
                                       new RTractorShip(v.shipVar(), v.oppVar(), range)));
    // Calls steer() again because this stage needs a coordinate update of its own; it works on the
    // same S1 and S2 as the approach.
    RProcess* stop = new RDisabling(new RSlowToStop(v.shipVar(), brake, v.s1(), v.s2()), v.steer());
    return PlanBuildEnd(new RSequential(approach, stop));
}

RProcess* BeginDumbAttack(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    RShipIA* shipAgent = PlanShipAgent(agent);
    redAlert(PlanShip(agent));
    if (shipAgent) {
        // Or-ing the bit in keeps the other mode bits. An agent that flies no ship skips this
        // block and just gets the monitor.
        shipAgent->mode |= kAIModeAttackOrder;
        markOpponent(shipAgent, ownTarget(node));
    }
    return PlanBuildEnd(new MonitorTarget(AgentVar(agent)));
}

// ---- what the orders install ------------------------------------------------

RPlan* MakeShootZeltor1xPlan(RIA* agent, ShipRecord* target) {
    return new ShootZeltor1xPlan(agent, target);
}
RPlan* MakeShootPhoton1xPlan(RIA* agent, ShipRecord* target) {
    return new ShootPhoton1xPlan(agent, target);
}
RPlan* MakeShootZeltor1xAtObjectPlan(RIA* agent, SpaceObject* object) {
    return new ShootZeltor1xAtObjectPlan(agent, object);
}
RPlan* MakeShootPhoton1xAtObjectPlan(RIA* agent, SpaceObject* object) {
    return new ShootPhoton1xAtObjectPlan(agent, object);
}
RPlan* MakeFaceAndShootPlan(RIA* agent, int mode, ShipRecord* target) {
    return new FaceAndShootPlan(agent, mode, target);
}
RPlan* MakeSpinAndShootPlan(RIA* agent, ShipRecord* target) {
    return new SpinAndShootPlan(agent, target);
}
RPlan* MakeRamAttackPlan(RIA* agent, ShipRecord* target) {
    return new RamAttackPlan(agent, target);
}
RPlan* MakeTractorFight1Plan(RIA* agent, ShipRecord* target) {
    return new TractorFight1Plan(agent, target);
}

// Neither child is given the target; it reaches the agent through BeginDumbAttack when the plan
// starts. The order of the two adoptions puts loitering before the attack.
RPlan* MakeDumbAttackPlan(RIA* agent, ShipRecord* target) {
    auto* plan = new DumbAttackPlan(agent, target);
    PlanAdoptChild(plan, MakeLoiterAroundShipPlan(agent));
    RPlan* pass =
        new RPlan("DiveAttackSiteAndVeerB", agent, nullptr, 0, BuildDiveAttackSiteAndVeerB);
    // The dive is handed to the approach plan instead of being adopted here, so the sequence keeps
    // two children.
    PlanAdoptChild(plan, new AttackApproachPlan("A4", agent, pass, 4, nullptr, 0));
    return plan;
}

RPlan* MakeBlindlyShootPlan(RIA* agent) {
    return new RPlan("BlindlyShootPlan", agent, nullptr, 0, BuildBlindlyShoot);
}
RPlan* MakeTailGunnerPlan(RIA* agent) {
    return new RPlan("TailGunnerPlan", agent, nullptr, 0, BuildTailGunner);
}
// A plain RPlan has no target member, which is why BuildTractor asks the agent.
RPlan* MakeTractorPlan(RIA* agent) { return new RPlan("Tractor", agent, nullptr, 0, BuildTractor); }
RPlan* MakeJustShootPlan(RIA* agent) {
    return new RPlan("JustShoot", agent, MakeConstantLearningInfo, 0, BuildJustShoot);
}
