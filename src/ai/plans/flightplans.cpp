/*
 * Builds the process trees behind the flight plans. A node made by one of the makers carries its
 * builder as factory; run for an agent, the builder opens a Tree, makes the variables, joins a
 * behaviour with a coordinate update and returns the closed tree. The two processes share the
 * steering points S1 and S2: the behaviour sets them and the update steers by them. A third
 * process often runs beside them and ends the tree on an event, such as a timer, a sighting or a
 * full stop. Sizes and targets are read while building, so a tree reflects the moment its plan
 * started.
 */
#include "ai/plans/flightplans.h"

#include <algorithm>
#include <cstdio>

#include "ai/combat/shooting.h"
#include "ai/flight/coords.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/flight/tracker.h"
#include "ai/manoeuvres/behind.h"
#include "ai/manoeuvres/flagprocs.h"
#include "ai/manoeuvres/follow.h"
#include "ai/manoeuvres/goto.h"
#include "ai/manoeuvres/orbiting.h"
#include "ai/manoeuvres/smallprocs.h"
#include "ai/manoeuvres/stopface.h"
#include "ai/manoeuvres/stopping.h"
#include "ai/manoeuvres/timedhit.h"
#include "ai/manoeuvres/waiting.h"
#include "ai/plans/squadron.h"
#include "ai/plans/targeting.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Handed to RStopSquadron by BuildGoToAvoidingEnemies as the distance to keep from enemies.
constexpr double kAvoidEnemiesClearance = 3000.0;
// The same two flags as kPlanSteerMode in the header. PlanCameraMode drops the avoidance flag for
// one ship; builders that pass this constant directly give that ship avoidance too.
constexpr i32 kSteerAvoiding = kCoordsAvoid | kCoordsLimitTurn;  // mode 3

// What every factory starts from: the agent, its ship and the two
// steering points, with the variable count taken.
struct Tree {
    // These stay null until begin succeeds, so a builder reads them only after begin has returned
    // true.
    RShipIA* agent = nullptr;
    ShipRecord* ship = nullptr;
    RRSVar* s1 = nullptr;
    RRSVar* s2 = nullptr;

    // Fails before PlanBuildBegin is called, so a builder may simply return null when this is
    // false. Once it returns true the build is open, and the builder has to reach finish on every
    // path. Variables for the tree are made after this call, since the variable count is taken
    // here. A null agent, or one that is not an RShipIA, fails the same way as an agent without a
    // ship.
    bool begin(RIA* a, const Vector3d& first = kPlanZero, const Vector3d& second = kPlanUp) {
        agent = dynamic_cast<RShipIA*>(a);
        ship = agent ? agent->Ship() : nullptr;
        if (!ship) return false;
        PlanBuildBegin();
        s1 = PointVar(first);
        s2 = PointVar(second);
        return true;
    }
    // Closes the build that begin opened; the root passed in has to be the complete tree.
    static RProcess* finish(RProcess* root) { return PlanBuildEnd(root); }
    // The behaviour beside the coordinate update steering by S1 and S2.
    RProcess* steer(RProcess* behaviour, RRSVar* shipVar, RRSVar* reference, i32 mode) const {
        // Used by trees that need nothing beside the behaviour and the steering. Builders with a
        // third process nest a second RDisabling by hand instead, with the update and that process
        // inside it.
        return new RDisabling(behaviour,
                              new RUpdateShipCoords(shipVar, reference, s1, s2, IntVar(mode)));
    }
    double topSpeed() const { return AIShipTopSpeed(ship); }
    // The radius of the ship's 3D object, which is a different field from the ship record's own
    // radius. The buzz and orbit plans size themselves by the 3D radius, the follow and face plans
    // by the record's radius, so the two are not interchangeable. The overloads below give 0 for
    // null, which lets the distance formulas run without a target.
    double objectRadius() const { return radiusOf(ship ? ship->object : nullptr); }
    static double radiusOf(const Object3D* object) { return object ? object->radius : 0.0; }
    static double radiusOf(const ShipRecord* s) { return s ? s->radius : 0.0; }
    static Object3D* objectOf(const ShipRecord* s) { return s ? s->object : nullptr; }
    static Object3D* objectOf(const SpaceObject* o) { return o ? o->object : nullptr; }
    // The facing axis of a 3D object's orientation (zero without one).
    static Vector3d axisOf(const Object3D* object) {
        return object ? Matrix3d(object->orientation.m).Column(2) : Vector3d();
    }
};

// The node's own ship when it has one, else the agent's target.
ShipRecord* opponent(const RShipIA* agent, ShipRecord* nodeTarget = nullptr) {
    // May return null when neither ship is set. The builders carry on in that case: the radius
    // counts as 0, the 3D reference is null and the ship variable holds null.
    return nodeTarget ? nodeTarget : agent->TargetShip();
}

// Falls back in two steps: an agent without a ship gives its own name, and a null agent gives an
// empty text. The cast of a null agent yields null, so the first test covers that case as well.
const char* shipName(const RIA* agent) {
    const auto* shipAgent = dynamic_cast<const RShipIA*>(agent);
    return shipAgent && shipAgent->Ship() ? shipAgent->Ship()->name : agent ? agent->Name() : "";
}

// A node without a learning record: null maker and plan number 0.
RPlan* leaf(const char* name, RIA* agent, ProcessFactory factory) {
    return new RPlan(name, agent, nullptr, 0, factory);
}

// "<format> <ship name>".
RPlan* waitPlan(const char* format, RIA* agent, ProcessFactory factory) {
    // A longer name is cut to 63 characters. "WaitClose " takes 10 of them, which leaves 53 for
    // the ship's name.
    char name[64];
    std::snprintf(name, sizeof name, format, shipName(agent));
    return leaf(name, agent, factory);
}

// Stops while looking for an enemy within the extents; the enemy found
// (none until FindEnemyTarget names one) is what the steering keeps clear
// of.
RProcess* buildWait(RIA* a, const WaitExtents& extents) {
    // Brakes with a tenth of the third acceleration component, against half in BuildStop: at 50
    // that is 5 instead of 25. FindEnemyTarget takes the far extent before the near one, the
    // reverse of the order in WaitExtents, so swapping the two would compile without complaint and
    // change the search.
    Tree t;
    if (!t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    // One variable shared by two processes: FindEnemyTarget fills it and the coordinate update
    // reads it. Giving each its own variable would cut the steering off from the enemy found.
    RRSVar* found = Object3DVar(nullptr);
    return Tree::finish(new RDisabling(
        new RSlowToStop(ship, DoubleVar(t.ship->maxAcceleration[2] * 0.1), t.s1, t.s2),
        new RDisabling(
            new RUpdateShipCoords(ship, found, t.s1, t.s2, IntVar(kSteerAvoiding)),
            new FindEnemyTarget(ship, DoubleVar(extents.far), DoubleVar(extents.near), found))));
}

// RFlyToPointBehindObject towards the object at the distance, with the
// speed thresholds of the follow plans.
RProcess* flyBehindObject(const Tree& t, RRSVar* ship, SpaceObject* object, double distance) {
    // The two thresholds are 2% and 4% of the ship's top speed, so a top speed of 500 gives 10 and
    // 20.
    return new RFlyToPointBehindObject(ship, ObjectVar(object), DoubleVar(distance), DoubleVar(0.0),
                                       DoubleVar(t.topSpeed() * 0.02),
                                       DoubleVar(t.topSpeed() * 0.04), t.s1, t.s2);
}

// The processes that stop the plan once the ship has stopped, switching
// its AI off.
RProcess* stopThenAIOff(RRSVar* ship) {
    // The order matters: the AI goes off only after the stop has been seen, since switching it off
    // first would leave nobody to finish the braking. The end of this sequence also ends the tree
    // it runs in.
    return new RSequential(new SucceedWhenStopped(ship), new TurnShipAIOff(ship));
}

}  // namespace

// Makes a new variable on each call. Processes that are to see the same changing reference must be
// given the same variable, as buildWait does.
RRSVar* Object3DVar(Object3D* object) {
    RRSVar* var = RRSVar::New();
    var->SetPointer(object);
    return var;
}

// The name is compared without regard to case. A null ship gets the mode with avoidance.
i32 PlanCameraMode(const ShipRecord* ship) {
    return ship && host::equalNoCase(ship->name, kExternalCameraName) ? kCoordsLimitTurn
                                                                      : kSteerAvoiding;
}

// An explicit 0 is kept as a distance; only a negative value asks for the derived one. With a ship
// radius of 50 and an object radius of 400, -1 becomes 100 + 1000 = 1100. The ship counts by its
// record's radius, the object by its 3D radius.
double FollowObjectDistance(const ShipRecord* ship, const SpaceObject* object, double distance) {
    if (distance >= 0.0) return distance;
    return Tree::radiusOf(ship) * 2.0 + Tree::radiusOf(Tree::objectOf(object)) * 2.5;
}

// Changes both arguments in place, and only together: with a positive distance the caller's offset
// is left alone, otherwise it is overwritten too. Unlike FollowObjectDistance, 0 also asks for the
// derived values. Radii of 40 and 60 give 200, which the floor raises to 500, with an offset of
// 20.
void XFollowDistance(const ShipRecord* ship, const ShipRecord* opp, double& distance,
                     double& offset) {
    if (distance > 0.0) return;
    distance = std::max(500.0, (Tree::radiusOf(ship) + Tree::radiusOf(opp)) * 2.0);
    offset = Tree::radiusOf(ship) * 0.5;
}

// ---- nodes ----------------------------------------------------------------------

BuzzAroundPointPlan::BuzzAroundPointPlan(RIA* agent, const Vector3d& point)
    : RPlan("BuzzAroundPointPlan", agent, nullptr, 0, BuildBuzzAroundPoint), point(point) {}
// Each of these nodes names the builder that casts the node back to this very class to read its
// fields. Pairing a node with another class's builder makes the cast fail, and the plan then gets
// no tree.
BuzzAroundShipPlan::BuzzAroundShipPlan(RIA* agent, ShipRecord* target)
    : RPlan("BuzzAroundShipPlan", agent, nullptr, 0, BuildBuzzAroundShip), target(target) {}
FollowObjectPlan::FollowObjectPlan(RIA* agent, SpaceObject* object, double distance)
    : RPlan("FollowObjectPlan", agent, nullptr, 0, BuildFollowObject),
      object(object),
      distance(distance) {}
// The maker below leaves the distance out, so its default of -1.0 applies and FollowObjectDistance
// derives the value from the two radii.
FlyToObjectThenAIOffPlan::FlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object, double distance)
    : RPlan("FlyToObjectThenAIOffPlan", agent, nullptr, 0, BuildFlyToObjectThenAIOff),
      object(object),
      distance(distance) {}
HitObjectAtSpecifiedTimePlan::HitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object,
                                                           double time)
    : RPlan("HitObjectAtSpecifiedTimePlan", agent, nullptr, 0, BuildHitObjectAtSpecifiedTime),
      object(object),
      time(time) {}
FlyInDirectionPlan::FlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed)
    : RPlan("FlyInDirectionPlan", agent, nullptr, 0, BuildFlyInDirection),
      direction(direction),
      speed(speed) {}
StopAndFacePlan::StopAndFacePlan(RIA* agent, ShipRecord* target)
    : RPlan("StopAndFacePlan", agent, nullptr, 0, BuildStopAndFace), target(target) {}
CoastThenStopPlan::CoastThenStopPlan(RIA* agent, double coast)
    : RPlan("CoastThenStopPlan", agent, nullptr, 0, BuildCoastThenStop), coast(coast) {}
XFollowPlan::XFollowPlan(RIA* agent, double distance, double offset)
    : RPlan("XFollowPlan", agent, nullptr, 0, BuildXFollow), distance(distance), offset(offset) {}

// ---- builders -------------------------------------------------------------------

RPlan* MakeLoiterAroundShipPlan(RIA* agent, LearningMaker maker, int planNumber) {
    return new RPlan("LoiterAroundShip", agent, maker, planNumber, BuildLoiterAroundShip);
}
RPlan* MakeWaitToSeeEnemyPlan(RIA* agent, LearningMaker maker, int planNumber) {
    return new RPlan("WaitToSeeEnemy", agent, maker, planNumber, BuildWaitToSeeEnemy);
}
// The ship's name is put into the plan's name when the node is made, not when the plan starts.
RPlan* MakeWaitMidPlan(RIA* agent) { return waitPlan("WaitMid %s", agent, BuildWaitMid); }
RPlan* MakeWaitAfarPlan(RIA* agent) { return waitPlan("WaitAfar %s", agent, BuildWaitAfar); }
RPlan* MakeWaitClosePlan(RIA* agent) { return waitPlan("WaitClose %s", agent, BuildWaitClose); }
RPlan* MakeStopPlan(RIA* agent) { return leaf("Stop", agent, BuildStop); }
RPlan* MakeStopThenAIOffPlan(RIA* agent) {
    return leaf("StopThenAIOff", agent, BuildStopThenAIOff);
}
RPlan* MakeXStopPlan(RIA* agent) { return leaf("XStop", agent, BuildXStop); }
RPlan* MakeGoToPlan(RIA* agent) { return leaf("GoToPlan", agent, BuildGoTo); }
RPlan* MakeGoToAvoidingEnemiesPlan(RIA* agent) {
    return leaf("GoToPtAvoidingEnemiesPlan", agent, BuildGoToAvoidingEnemies);
}
RPlan* MakeFollowPlan(RIA* agent) { return leaf("Follow", agent, BuildFollow); }
RPlan* MakeFollowAndShootPlan(RIA* agent) {
    return leaf("FollowAndShoot", agent, BuildFollowAndShoot);
}
RPlan* MakeOrbitPlan(RIA* agent) { return leaf("Orbit", agent, BuildOrbit); }
// Two nodes with the same name: the outer one is a sequence without a factory, and the leaf inside
// it carries the builder.
RPlan* MakeFollowPatternPlan(RIA* agent) {
    return new RPlan("FollowPattern", kPlanSequence,
                     {leaf("FollowPattern", agent, BuildFollowPattern)}, agent, nullptr, 0,
                     nullptr);
}
RPlan* MakeOrbitObjectPlan(RIA* agent) { return leaf("OrbitObject", agent, BuildOrbitObject); }
RPlan* MakeWaitInOrbitPlan(RIA* agent) { return leaf("WaitInOrbit", agent, BuildWaitInOrbit); }

RPlan* MakeBuzzAroundPointPlan(RIA* agent, const Vector3d& point) {
    return new BuzzAroundPointPlan(agent, point);
}
RPlan* MakeBuzzAroundShipPlan(RIA* agent, ShipRecord* ship) {
    return new BuzzAroundShipPlan(agent, ship);
}
RPlan* MakeFollowObjectPlan(RIA* agent, SpaceObject* object, double distance) {
    return new FollowObjectPlan(agent, object, distance);
}
RPlan* MakeFlyToObjectThenAIOffPlan(RIA* agent, SpaceObject* object) {
    return new FlyToObjectThenAIOffPlan(agent, object);
}
RPlan* MakeHitObjectAtSpecifiedTimePlan(RIA* agent, SpaceObject* object, double seconds) {
    return new HitObjectAtSpecifiedTimePlan(agent, object, seconds);
}
RPlan* MakeFlyInDirectionPlan(RIA* agent, const Vector3d& direction, double speed) {
    return new FlyInDirectionPlan(agent, direction, speed);
}
RPlan* MakeStopAndFacePlan(RIA* agent, ShipRecord* ship) {
    return new StopAndFacePlan(agent, ship);
}
RPlan* MakeCoastThenStopPlan(RIA* agent, double coast) {
    return new CoastThenStopPlan(agent, coast);
}
RPlan* MakeXFollowPlan(RIA* agent, double distance, double offset) {
    return new XFollowPlan(agent, distance, offset);
}

// ---- factories ------------------------------------------------------------------

RProcess* BuildLoiterAroundShip(RIA* a, RPlan* /*node*/) {
    // Ends by itself: when the wait beside the steering runs out, the whole tree ends with it.
    Tree t;
    if (!t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    // The floor of 4000 holds until the two 3D radii add up to more than about 2667. Radii of 100
    // and 300 give 600 and so 4000; radii of 1000 and 3000 give 6000.
    const double dist =
        std::max(4000.0, (t.objectRadius() + Tree::radiusOf(Tree::objectOf(opp))) * 1.5);
    // Drawn once per tree, so the length of the loiter can differ at each start. A draw of 0.5
    // gives 4.5 seconds.
    const double wait = AIRandom(0) * 5.0 + 2.0;
    RRSVar* ship = ShipVar(t.ship);
    RRSVar* oppVar = ShipVar(opp);
    return Tree::finish(new RSequential(
        new SetLoiteringFlagProcess(AgentVar(t.agent)),
        new RDisabling(new RBuzzAroundShip(ship, oppVar, DoubleVar(dist), t.s1, t.s2),
                       new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(opp)),
                                                            t.s1, t.s2, IntVar(kSteerAvoiding)),
                                      new RWaitNSeconds(DoubleVar(wait))))));
}

// Circles where the opponent was last tracked until RCanSee reports it in sight, which ends the
// tree.
RProcess* BuildWaitToSeeEnemy(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    // Copied from the tracker once, so the circled point does not move while the tree runs.
    // Without an opponent it is the origin.
    const Vector3d lastSeen = opp ? t.agent->GetTracker(opp)->GetPosition() : Vector3d();
    RRSVar* ship = ShipVar(t.ship);
    RRSVar* oppVar = ShipVar(opp);
    return Tree::finish(new RSequential(
        new SetLoiteringFlagProcess(AgentVar(t.agent)),
        new RDisabling(
            new RBuzzAroundPoint(ship, PointVar(lastSeen), DoubleVar(2000.0), t.s1, t.s2),
            new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(opp)), t.s1, t.s2,
                                                 IntVar(kSteerAvoiding)),
                           new RCanSee(ship, oppVar)))));
}

RProcess* BuildBuzzAroundPoint(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<BuzzAroundPointPlan*>(node);
    Tree t;
    // The node is checked before begin, so a node of the wrong class returns with no build left
    // open. The other builders that read node fields keep the same order.
    if (!plan || !t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(
        t.steer(new RBuzzAroundPoint(ship, PointVar(plan->point),
                                     DoubleVar(t.objectRadius() + 2000.0), t.s1, t.s2),
                ship, Object3DVar(nullptr), kSteerAvoiding));
}

RProcess* BuildBuzzAroundShip(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<BuzzAroundShipPlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    // A side effect on the agent: the node's ship becomes its stored target as soon as the plan
    // starts. Unlike BuildLoiterAroundShip, this tree has no timer.
    t.agent->StoreTarget(plan->target);
    const double dist =
        std::max(4000.0, (t.objectRadius() + Tree::radiusOf(Tree::objectOf(plan->target))) * 1.5);
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(
        t.steer(new RBuzzAroundShip(ship, ShipVar(plan->target), DoubleVar(dist), t.s1, t.s2), ship,
                Object3DVar(Tree::objectOf(plan->target)), kSteerAvoiding));
}

RProcess* BuildFollow(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    // Radii of 40 and 60 give 200, raised to 500; radii of 200 and 300 give 1000.
    const double dist = std::max(500.0, (Tree::radiusOf(t.ship) + Tree::radiusOf(opp)) * 2.0);
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(new RDisabling(
        new RFlyToPointBehind(ship, ShipVar(opp), DoubleVar(dist), DoubleVar(Tree::radiusOf(opp)),
                              DoubleVar(t.topSpeed() * 0.02), DoubleVar(t.topSpeed() * 0.04), t.s1,
                              t.s2),
        new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(opp)), t.s1, t.s2,
                                             IntVar(PlanCameraMode(t.ship))),
                       new FollowMonitorTarget(AgentVar(t.agent)))));
}

// Goes to red alert first and only then starts to follow and shoot. The distance has no floor of
// 500 here, so radii of 40 and 60 keep the ship at 200, where BuildFollow would keep it at 500.
RProcess* BuildFollowAndShoot(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    const double dist = (Tree::radiusOf(opp) + Tree::radiusOf(t.ship)) * 2.0;
    RRSVar* agent = AgentVar(t.agent);
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(new RSequential(
        new GoToRedAlertProcess(agent),
        new RDisabling(new RFlyToPointBehind(ship, ShipVar(opp), DoubleVar(dist),
                                             DoubleVar(Tree::radiusOf(opp) * 0.25),
                                             DoubleVar(t.topSpeed() * 0.02),
                                             DoubleVar(t.topSpeed() * 0.04), t.s1, t.s2),
                       new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(opp)),
                                                            t.s1, t.s2, IntVar(kSteerAvoiding)),
                                      new RShootAtEnemies(agent)))));
}

RProcess* BuildFollowPattern(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    // The opponent serves twice: its ship is the frame for the agent's destination, and its 3D
    // object is the reference for the steering.
    ShipRecord* opp = opponent(t.agent);
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(
        t.steer(new RFollowPattern(ship, ShipVar(opp), PointVar(t.agent->destination), t.s1, t.s2),
                ship, Object3DVar(Tree::objectOf(opp)), PlanCameraMode(t.ship)));
}

RProcess* BuildFollowObject(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<FollowObjectPlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    // Derived into a local, so the node keeps its -1.0 and the next start works the distance out
    // again.
    const double distance = FollowObjectDistance(t.ship, plan->object, plan->distance);
    return Tree::finish(t.steer(flyBehindObject(t, ship, plan->object, distance), ship,
                                Object3DVar(Tree::objectOf(plan->object)), PlanCameraMode(t.ship)));
}

RProcess* BuildFlyToObjectThenAIOff(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<FlyToObjectThenAIOffPlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    const double distance = FollowObjectDistance(t.ship, plan->object, plan->distance);
    // Flies like BuildFollowObject, with the stop check running beside the flight. Once the ship
    // has stopped its AI goes off and the tree ends.
    RProcess* root = Tree::finish(new RDisabling(
        flyBehindObject(t, ship, plan->object, distance),
        new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(plan->object)), t.s1,
                                             t.s2, IntVar(PlanCameraMode(t.ship))),
                       stopThenAIOff(ship))));
    debug_printf("  Loading FlyToObjectThenAIOffProcess for ship %s object %s\n", t.ship->name,
                 plan->object ? plan->object->name : "none");
    return root;
}

RProcess* BuildHitObjectAtSpecifiedTime(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<HitObjectAtSpecifiedTimePlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(t.steer(new HitObjectAtSpecifiedTime(ship, ObjectVar(plan->object),
                                                             DoubleVar(plan->time), t.s1, t.s2),
                                ship, Object3DVar(Tree::objectOf(plan->object)),
                                PlanCameraMode(t.ship)));
}

RProcess* BuildGoTo(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(t.steer(new RGoTo(ship, PointVar(t.agent->destination), t.s1, t.s2), ship,
                                Object3DVar(nullptr), PlanCameraMode(t.ship)));
}

RProcess* BuildGoToAvoidingEnemies(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    // The behaviour takes the agent rather than the ship, so the ship variable is made only for
    // the steering. There is no reference object, as the goal is a bare point.
    return Tree::finish(t.steer(new RStopSquadron(AgentVar(t.agent), PointVar(t.agent->destination),
                                                  DoubleVar(kAvoidEnemiesClearance), t.s1, t.s2),
                                ShipVar(t.ship), Object3DVar(nullptr), kSteerAvoiding));
}

RProcess* BuildFlyInDirection(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<FlyInDirectionPlan*>(node);
    Tree t;
    // The one builder that replaces begin's defaults: S2 starts as the zero vector instead of +z,
    // until the behaviour writes a direction.
    if (!plan || !t.begin(a, kPlanZero, kPlanZero)) return nullptr;
    debug_printf("  Loading StickToTargetShip2 for %s\n", t.ship->name);
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(t.steer(
        new RFlyInDirection(ship, PointVar(plan->direction), DoubleVar(plan->speed), t.s1, t.s2),
        ship, Object3DVar(nullptr), kSteerAvoiding));
}

RProcess* BuildOrbit(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    // One and a half times the sum of the 3D radii, with no floor: 100 and 300 give 600.
    const double radius = (t.objectRadius() + Tree::radiusOf(Tree::objectOf(opp))) * 1.5;
    RRSVar* ship = ShipVar(t.ship);
    // The opponent's facing axis as it stands now; a later turn of the opponent does not change
    // it. The same variable fills both axis places of the orbit process.
    RRSVar* axis = PointVar(Tree::axisOf(Tree::objectOf(opp)));
    return Tree::finish(
        t.steer(new RFlyToOrbit(ship, ShipVar(opp), DoubleVar(radius),
                                DoubleVar(t.topSpeed() * 0.2), axis, t.s1, t.s2, axis),
                ship, Object3DVar(Tree::objectOf(opp)), kSteerAvoiding));
}

RProcess* BuildOrbitObject(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    SpaceObject* object = t.agent->AttackObject();
    // Weighs the two radii differently from BuildOrbit and BuildWaitInOrbit: 100 for the ship and
    // 300 for the object give 150 + 750 = 900, where those two would give 600.
    const double radius = t.objectRadius() * 1.5 + Tree::radiusOf(Tree::objectOf(object)) * 2.5;
    RRSVar* ship = ShipVar(t.ship);
    RRSVar* axis = PointVar(Tree::axisOf(Tree::objectOf(object)));
    return Tree::finish(
        t.steer(new RFlyToOrbitObject(ship, ObjectVar(object), DoubleVar(radius),
                                      DoubleVar(t.topSpeed() * 0.2), axis, t.s1, t.s2, axis),
                ship, Object3DVar(Tree::objectOf(object)), kSteerAvoiding));
}

RProcess* BuildWaitInOrbit(RIA* a, RPlan* /*node*/) {
    // Tested before begin, so returning here leaves no build open. An attack object without a 3D
    // object counts as nothing to orbit. An agent without a ship passes this test and is turned
    // away by begin, without the message.
    auto* agent = dynamic_cast<RShipIA*>(a);
    if (agent && agent->Ship() && !Tree::objectOf(agent->AttackObject())) {
        // Nothing to orbit: no plan rather than an orbit about nowhere.
        debug_printf("WaitInOrbit: no object to orbit for %s\n", agent->Ship()->name);
        return nullptr;
    }
    Tree t;
    if (!t.begin(a)) return nullptr;
    SpaceObject* object = t.agent->AttackObject();
    const double radius = (t.objectRadius() + Tree::radiusOf(Tree::objectOf(object))) * 1.5;
    RRSVar* ship = ShipVar(t.ship);
    RRSVar* axis = PointVar(Tree::axisOf(Tree::objectOf(object)));
    // Only FindEnemyTarget uses this variable. The steering keeps the orbited object as its
    // reference, unlike in buildWait, where it takes the enemy found.
    RRSVar* found = Object3DVar(nullptr);
    return Tree::finish(new RDisabling(
        new RFlyToOrbitObject(ship, ObjectVar(object), DoubleVar(radius),
                              DoubleVar(t.topSpeed() * 0.2), axis, t.s1, t.s2, axis),
        new RDisabling(new RUpdateShipCoords(ship, Object3DVar(Tree::objectOf(object)), t.s1, t.s2,
                                             IntVar(kSteerAvoiding)),
                       new FindEnemyTarget(ship, DoubleVar(kWaitClose.far),
                                           DoubleVar(kWaitClose.near), found))));
}

RProcess* BuildStopAndFace(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<StopAndFacePlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    // The node's ship comes first and the agent's target fills in when the node has none. The
    // agent's stored target is not changed, in contrast to BuildBuzzAroundShip.
    ShipRecord* target = opponent(t.agent, plan->target);
    // Uses the radii of the ship records: 40 and 60 give 150.
    const double dist = (Tree::radiusOf(t.ship) + Tree::radiusOf(target)) * 1.5;
    return Tree::finish(
        t.steer(new RStopAndFace(AgentVar(t.agent), ShipVar(target), DoubleVar(dist), t.s1, t.s2),
                ShipVar(t.ship), Object3DVar(Tree::objectOf(target)), kSteerAvoiding));
}

RProcess* BuildStop(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    // Brakes five times as hard as the waits and BuildStopThenAIOff, which take a tenth of the
    // same component.
    return Tree::finish(
        t.steer(new RSlowToStop(ship, DoubleVar(t.ship->maxAcceleration[2] * 0.5), t.s1, t.s2),
                ship, Object3DVar(nullptr), kSteerAvoiding));
}

RProcess* BuildStopThenAIOff(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    // The stop check runs beside the braking, so the AI goes off once the ship is found to have
    // stopped.
    return Tree::finish(new RDisabling(
        new RSlowToStop(ship, DoubleVar(t.ship->maxAcceleration[2] * 0.1), t.s1, t.s2),
        new RDisabling(
            new RUpdateShipCoords(ship, Object3DVar(nullptr), t.s1, t.s2, IntVar(kSteerAvoiding)),
            stopThenAIOff(ship))));
}

RProcess* BuildCoastThenStop(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<CoastThenStopPlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    return Tree::finish(t.steer(new CoastThenStop(ship, DoubleVar(plan->coast), t.s1, t.s2), ship,
                                Object3DVar(nullptr), kSteerAvoiding));
}

RProcess* BuildXFollow(RIA* a, RPlan* node) {
    auto* plan = dynamic_cast<XFollowPlan*>(node);
    Tree t;
    if (!plan || !t.begin(a)) return nullptr;
    ShipRecord* opp = opponent(t.agent);
    // Local copies, because XFollowDistance writes to its arguments. Passing the node's fields
    // would freeze the values derived for the first opponent, and later starts would reuse them
    // for another one.
    double distance = plan->distance, offset = plan->offset;
    XFollowDistance(t.ship, opp, distance, offset);
    RRSVar* ship = ShipVar(t.ship);
    RRSVar* oppVar = ShipVar(opp);
    // The X update takes the opponent's ship variable as reference and no steering mode, so
    // Tree::steer cannot build this pair.
    return Tree::finish(new RDisabling(
        new RFlyToPointBehindX(ship, oppVar, DoubleVar(distance), DoubleVar(offset), t.s1, t.s2),
        new RUpdateShipCoordsX(ship, oppVar, t.s1, t.s2)));
}

RProcess* BuildXStop(RIA* a, RPlan* /*node*/) {
    Tree t;
    if (!t.begin(a)) return nullptr;
    RRSVar* ship = ShipVar(t.ship);
    // The null ship tells the X update that there is no ship to refer to.
    return Tree::finish(new RDisabling(new RStopX(ship, t.s1, t.s2),
                                       new RUpdateShipCoordsX(ship, ShipVar(nullptr), t.s1, t.s2)));
}

// The three waits differ only in their extents. An enemy 7000 away on one axis and closer on the
// others wakes WaitMid, whose near extent is 10000, but is only scored by WaitClose, whose near
// extent is 5000.
RProcess* BuildWaitClose(RIA* agent, RPlan* /*node*/) { return buildWait(agent, kWaitClose); }
RProcess* BuildWaitMid(RIA* agent, RPlan* /*node*/) { return buildWait(agent, kWaitMid); }
RProcess* BuildWaitAfar(RIA* agent, RPlan* /*node*/) { return buildWait(agent, kWaitAfar); }
