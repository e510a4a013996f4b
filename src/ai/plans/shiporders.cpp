// The order methods of a ship's agent: each prints its line, sets the
// agent's targets, enemies or mode bits, installs its plan from the plan
// library and sets the ship's AI flags. (Declared with the agent,
// ai/flight/shipagent.h.)
#include "ai/flight/shipagent.h"

#include <numbers>
#include "ai/kernel/learning.h"
#include "ai/plans/attackplans.h"
#include "ai/plans/cameraplans.h"
#include "ai/plans/evadeplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/orderwords.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/rootplan.h"
#include "ai/plans/shipai.h"
#include "ai/plans/shootplans.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/control/cloak.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// InstallPlan writes one of these as the whole flags word, so an order with kFlagsFire also takes
// the steering flag from a ship that had it.
constexpr u32 kFlagsSteer = kShipAITicked | kShipAISteers;  // ticked and steering
constexpr u32 kFlagsFire = kShipAITicked;                   // ticked, the ship keeps its own course
constexpr double kCameraFollowDistance = 500.0;
constexpr double kCoastSeconds = 3.0;
constexpr int kFaceAndShootMode = 256;

// Most orders print before they check their argument, so the names go through these helpers: a
// null pointer for %s is undefined behaviour in the printf family.
const char* nameOf(const ShipRecord* ship) { return ship ? ship->name : "(null)"; }
const char* nameOf(const SpaceObject* object) { return object ? object->name : "(null)"; }

}  // namespace

// ---- installing -------------------------------------------------------------

int RShipIA::InstallPlan(RPlan* plan, ShipRecord* against, u32 aiFlags) {
    if (shipAIAgentTicking(this)) {
        // Its processes are running: the planner takes the plan after them.
        SendPlannerMessage(kPlannerSetPlan, 0, 0, plan);
    } else {
        SetPlan(plan);
    }
    // Recorded at once, although a queued plan becomes current only later. OrderedAgainst allows
    // for the gap by comparing the two plans.
    orderedShip_ = against;
    orderedPlan_ = plan;
    // The flags are replaced, not merged, and take effect immediately even when the plan is still
    // queued.
    if (ship_) ship_->aiFlags = aiFlags;
    // The result is 1 on both paths, so a 0 from an order method comes from that method's own
    // refusal.
    return 1;
}

// The recorded ship counts only while the plan it came with is the current one. Once another plan
// has replaced it, or dropPlan has set none, the answer is null, so a stale order does not make
// the agent react to that ship's deletion.
ShipRecord* RShipIA::OrderedAgainst() const {
    const RPlan* current = Planner() ? Planner()->CurrentPlan() : nullptr;
    return current && current == orderedPlan_ ? orderedShip_ : nullptr;
}

// ---- rewards and learning ---------------------------------------------------

int RShipIA::Reward(double reward) {
    // Rewards within one tick add up: 1.0 followed by -0.25 leaves 0.75. A reward of zero changes
    // nothing and prints nothing.
    rewardThisTick += reward;
    if (reward > 0.0) debug_printf("AI for %s rewarded.\n", nameOf(ship_));
    if (reward < 0.0) debug_printf("AI for %s spanked.\n", nameOf(ship_));
    return 1;
}

int RShipIA::SetLearn(int on) {
    ShipRecord* target = TargetShip();
    // The learning file is found by a key made from both ships, so without a target there is
    // nothing to switch. The order still counts as handled and returns 1.
    if (!target) {
        debug_printf("Learn command for %s ignored (no target ship).\n", nameOf(ship_));
        return 1;
    }
    LearningKey key = MakeLearningKey(ship_, target);
    if (LearningFile* file = FindLearningFile(key.key, key.directory)) {
        // Learning and saving are switched together here; SetSave can then change the saving
        // alone, for instance to learn without keeping the result.
        file->SetLearn(on != 0);
        file->SetSave(on != 0);
    }
    debug_printf(on ? "AI for %s will learn (and be saved).\n" : "AI for %s will NOT learn.\n",
                 nameOf(ship_));
    return 1;
}

int RShipIA::SetSave(int on) {
    // Unlike SetLearn, this goes on without a target and hands the null to the key maker. The
    // learn switch of the file is left as it was.
    LearningKey key = MakeLearningKey(ship_, TargetShip());
    if (LearningFile* file = FindLearningFile(key.key, key.directory)) file->SetSave(on != 0);
    debug_printf(on ? "AI for %s will be saved.\n" : "AI for %s will NOT be saved.\n",
                 nameOf(ship_));
    return 1;
}

// ---- attacks ----------------------------------------------------------------

int RShipIA::OrderAttack(ShipRecord* ship) {
    // No system is named, so the root plan gets no chosen part.
    return orderAttack(ship, "%s ordered to attack %s\n", nullptr);
}

int RShipIA::OrderAttackEng(ShipRecord* ship) {
    // The root plan keeps at most 15 characters of the part's name; "Engineering" has 11, so it
    // arrives whole. A longer name added for a new order would be cut.
    return orderAttack(ship, "%s ordered to attack engineering on %s\n", "Engineering");
}

int RShipIA::OrderAttackImpulse(ShipRecord* ship) {
    return orderAttack(ship, "%s ordered to attack impulse on %s\n", "Impulse");
}

int RShipIA::OrderAttackWarp(ShipRecord* ship) {
    return orderAttack(ship, "%s ordered to attack warp cells on %s\n", "Warp");
}

// The four attack orders differ in their line and the system they aim at.
int RShipIA::orderAttack(ShipRecord* ship, const char* line, const char* system) {
    // The line is used as the format, so each caller's text must hold exactly two %s, first this
    // ship and then the target.
    debug_printf(line, nameOf(ship_), nameOf(ship));
    // A ship told to attack itself is refused before anything changes, so its mode, target and
    // running plan stay as they were. The orders below that name a ship use the same test, mostly
    // after their line is printed.
    if (ship == ship_) return 0;
    mode |= kAIModeAttackOrder;
    SetTarget(ship);
    AddEnemyToKill(ship);
    // Handing over the ship as the one ordered against lets OnShipDeletedAI react to its deletion
    // even if the agent has turned to another target meanwhile, as long as this plan is current.
    return InstallPlan(MakeRootPlan(this, system), ship, kFlagsSteer);
}

int RShipIA::OrderAttackObject(SpaceObject* object) {
    debug_printf("%s ordered to attack %s \n", nameOf(ship_), nameOf(object));
    // This bit belongs to attacks on ships, so an order against a space object clears it.
    mode &= ~kAIModeAttackOrder;
    // The plan is built without the object and depends on the agent for it.
    // ReleaseShipAgentsOfObject also finds this agent through the same field when the object is
    // removed.
    SetAttackObject(object);
    return InstallPlan(MakeAttackObjectPlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderDumbAttack(ShipRecord* ship) {
    debug_printf("%s ordered to (dumb) attack %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    // The ship goes into the plan itself; the agent's target, enemies and mode stay untouched. The
    // record made by InstallPlan is what this method leaves in the agent to tie it to the ship.
    return InstallPlan(MakeDumbAttackPlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderStickTo(ShipRecord* ship) {
    debug_printf("%s ordered to stick to %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    // Target and enemy are set as for an attack, but the attack-order bit keeps whatever value it
    // had.
    SetTarget(ship);
    AddEnemyToKill(ship);
    return InstallPlan(MakeStickToTargetShipPlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderRamAttack(ShipRecord* ship) {
    debug_printf("%s ordered to RamAttack %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeRamAttackPlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderTractorFight1(ShipRecord* ship) {
    debug_printf("%s ordered to tractor fight1 %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeTractorFight1Plan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderFaceAndShoot(ShipRecord* ship) {
    debug_printf("%s ordered to face and shoot %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeFaceAndShootPlan(this, kFaceAndShootMode, ship), ship, kFlagsSteer);
}

int RShipIA::OrderSpinAndShoot(ShipRecord* ship) {
    debug_printf("%s ordered to spin and shoot %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeSpinAndShootPlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderStopAndFace(ShipRecord* ship) {
    debug_printf("%s ordered to stop and face %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeStopAndFacePlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderHideBehindPlanet(ShipRecord* ship) {
    // Null is refused here, and before the line is printed, so a refused order leaves no trace in
    // the log.
    if (!ship || ship == ship_) return 0;
    debug_printf("%s ordered to hide from %s behind nearest planet\n", nameOf(ship_), nameOf(ship));
    return InstallPlan(MakeHideBehindPlanetPlan(this, ship), ship, kFlagsSteer);
}

// ---- shooting ---------------------------------------------------------------

int RShipIA::OrderBlindlyShoot() {
    // The flags drop steering, so the ship holds its own course while it fires. The result of
    // InstallPlan can be ignored because it is 1 in either case.
    InstallPlan(MakeBlindlyShootPlan(this), nullptr, kFlagsFire);
    debug_printf("%s ordered to blindly shoot\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderShootAt(ShipRecord* ship) {
    debug_printf("%s ordered to shoot at %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    // The shooting plan takes no ship, so the target must be set in the agent; the single-shot
    // orders below pass the ship to their plan and leave the agent's target alone.
    SetTarget(ship);
    AddEnemyToKill(ship);
    return InstallPlan(MakeJustShootPlan(this), ship, kFlagsFire);
}

int RShipIA::OrderShootZeltor1xAt(ShipRecord* ship) {
    debug_printf("%s ordered to shoot zeltor 1 time at %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeShootZeltor1xPlan(this, ship), ship, kFlagsFire);
}

int RShipIA::OrderShootPhoton1xAt(ShipRecord* ship) {
    debug_printf("%s ordered to shoot photon 1 time at %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    return InstallPlan(MakeShootPhoton1xPlan(this, ship), ship, kFlagsFire);
}

int RShipIA::OrderShootZeltor1xAtObject(SpaceObject* object) {
    debug_printf("%s ordered to shoot zeltor 1 time at %s\n", nameOf(ship_), nameOf(object));
    // Checked after the line, so a refused order is still logged, with "(null)" as the object's
    // name.
    if (!object) return 0;
    return InstallPlan(MakeShootZeltor1xAtObjectPlan(this, object), nullptr, kFlagsFire);
}

int RShipIA::OrderShootPhoton1xAtObject(SpaceObject* object) {
    debug_printf("%s ordered to shoot photon 1 time at %s\n", nameOf(ship_), nameOf(object));
    if (!object) return 0;
    return InstallPlan(MakeShootPhoton1xAtObjectPlan(this, object), nullptr, kFlagsFire);
}

int RShipIA::OrderTailGunner() {
    debug_printf("%s ordered to do tailgunning\n", nameOf(ship_));
    return InstallPlan(MakeTailGunnerPlan(this), nullptr, kFlagsFire);
}

// ---- enemies and targets ----------------------------------------------------

int RShipIA::OrderEnemyToKill(ShipRecord* ship) {
    // This and the next three orders edit the agent's enemies only; the current plan and the AI
    // flags go on unchanged.
    AddEnemyToKill(ship);
    debug_printf("%s now considers %s to be an enemy\n", nameOf(ship_), nameOf(ship));
    return 1;
}

int RShipIA::OrderEnemyToDisable(ShipRecord* ship) {
    AddEnemyToDisable(ship);
    debug_printf("%s now wants to disable %s \n", nameOf(ship_), nameOf(ship));
    return 1;
}

int RShipIA::OrderNotEnemy(ShipRecord* ship) {
    RemoveEnemy(ship);
    debug_printf("%s removing %s from list of enemies\n", nameOf(ship_), nameOf(ship));
    return 1;
}

int RShipIA::OrderClearEnemies() {
    ClearEnemies();
    debug_printf("%s clearing list of enemies\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderXTargetOff() {
    // Only the mode bit changes, so the order can be given in the middle of a plan without
    // restarting it.
    mode &= ~kAIModeExclusiveTarget;
    debug_printf("Exclusive target mode for %s turned OFF\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderXTargetOn() {
    mode |= kAIModeExclusiveTarget;
    debug_printf("Exclusive target mode for %s turned ON\n", nameOf(ship_));
    return 1;
}

// ---- waiting ----------------------------------------------------------------

int RShipIA::OrderWait(ShipRecord* ship) {
    return orderWait(ship, "%s ordered to wait to attack %s\n", "%s ordered to wait to attack\n",
                     false);
}

int RShipIA::OrderWaitAfar(ShipRecord* ship) {
    return orderWait(ship, "%s ordered to wait to attack %s (from afar)\n",
                     "%s ordered to wait to attack (from afar)\n", true);
}

// Shared by both wait orders. The first format must hold two %s and the second one, since without
// a ship only this ship's name is printed. Unlike the attack orders, naming the ship itself is
// accepted: it waits, with no enemy added.
int RShipIA::orderWait(ShipRecord* ship, const char* withShip, const char* withoutShip, bool afar) {
    if (ship) {
        debug_printf(withShip, nameOf(ship_), nameOf(ship));
        // Goes through the order method rather than AddEnemyToKill, so a second line about the new
        // enemy follows in the log.
        if (ship != ship_) OrderEnemyToKill(ship);
    } else {
        debug_printf(withoutShip, nameOf(ship_));
    }
    // The ship itself is not recorded as the one ordered against; that place is for another ship
    // whose deletion should end the wait's link to it.
    InstallPlan(afar ? MakeWaitAfarPlan(this) : MakeWaitClosePlan(this),
                ship != ship_ ? ship : nullptr, kFlagsSteer);
    mode |= kAIModeAttackOrder;
    return 1;
}

// ---- following and flying ---------------------------------------------------

int RShipIA::OrderFollow(ShipRecord* ship) {
    debug_printf("%s ordered to follow %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    mode &= ~kAIModeAttackOrder;
    // The follow plan is given no ship and relies on the agent, so the stored target has to be set
    // here. The same holds for the xfollow, orbit and tractor orders.
    StoreTarget(ship);
    return InstallPlan(MakeFollowPlan(this), ship, kFlagsSteer);
}

int RShipIA::OrderFollowAndShoot(ShipRecord* ship) {
    debug_printf("%s ordered to follow and shoot %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    // The opposite of OrderFollow, which clears this bit. The ship is also made the target and an
    // enemy here, because this plan has to shoot as well as follow.
    mode |= kAIModeAttackOrder;
    StoreTarget(ship);
    SetTarget(ship);
    AddEnemyToKill(ship);
    return InstallPlan(MakeFollowAndShootPlan(this), ship, kFlagsSteer);
}

int RShipIA::OrderXFollow(ShipRecord* ship, double distance, double offset) {
    // Only when both values are exactly zero is the first text chosen: 0 and 0.5 already give the
    // "xfollow" line. Both texts take the same two names, so the arguments fit either one.
    debug_printf(distance == 0.0 && offset == 0.0 ? "%s ordered to be at same place as %s\n"
                                                  : "%s ordered to xfollow %s\n",
                 nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    mode &= ~kAIModeAttackOrder;
    StoreTarget(ship);
    return InstallPlan(MakeXFollowPlan(this, distance, offset), ship, kFlagsSteer);
}

int RShipIA::OrderOrbitShip(ShipRecord* ship) {
    debug_printf("%s ordered to orbit %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    mode &= ~kAIModeAttackOrder;
    StoreTarget(ship);
    return InstallPlan(MakeOrbitPlan(this), ship, kFlagsSteer);
}

int RShipIA::OrderBuzzAroundShip(ShipRecord* ship) {
    debug_printf("%s ordered to buzz around %s\n", nameOf(ship_), nameOf(ship));
    // Null is refused along with the ship itself, after the line; the mode bit is then still
    // unchanged.
    if (!ship || ship == ship_) return 0;
    mode &= ~kAIModeAttackOrder;
    return InstallPlan(MakeBuzzAroundShipPlan(this, ship), ship, kFlagsSteer);
}

int RShipIA::OrderBuzzAroundPoint(const Vector3d& point) {
    debug_printf("%s ordered to buzz around point (%8.1f %8.1f %8.1f)\n", nameOf(ship_), point.x,
                 point.y, point.z);
    mode &= ~kAIModeAttackOrder;
    // There is no ship to record for a point, so the deletion of a ship cannot end this plan
    // through OrderedAgainst.
    return InstallPlan(MakeBuzzAroundPointPlan(this, point), nullptr, kFlagsSteer);
}

int RShipIA::OrderTractor(ShipRecord* ship) {
    debug_printf("%s ordered to tractor %s\n", nameOf(ship_), nameOf(ship));
    if (ship == ship_) return 0;
    mode &= ~kAIModeAttackOrder;
    StoreTarget(ship);
    return InstallPlan(MakeTractorPlan(this), ship, kFlagsSteer);
}

int RShipIA::OrderCameraFollow(ShipRecord* ship) {
    // This order prints nothing. The angle passed below is a quarter of pi, that is 45 degrees in
    // radians.
    if (ship == ship_) return 0;
    return InstallPlan(
        MakeCameraFollowPlan(this, ship, kCameraFollowDistance, std::numbers::pi / 4.0), ship,
        kFlagsSteer);
}

int RShipIA::OrderCameraFollow2(ShipRecord* ship, double x, double y, double z) {
    // The line comes after the install; a refusal still prints it.
    const bool own = ship == ship_;
    if (!own) InstallPlan(MakeCameraFollowPlan2(this, ship, x, y, z), ship, kFlagsSteer);
    debug_printf("%s ordered to CameraFollow2 %s @ (%7.1f %7.1f %7.1f)\n", nameOf(ship_),
                 nameOf(ship), x, y, z);
    return own ? 0 : 1;
}

int RShipIA::OrderFollowPattern(ShipRecord* leader, const char* direction) {
    debug_printf("%s ordered to follow %s at location %s\n", nameOf(ship_), nameOf(leader),
                 direction ? direction : "");
    if (!leader || leader == ship_) return 0;
    // Twice the sum of the two radii, so the spacing grows with the ships: radii of 40 and 60 give
    // 200. An agent without a ship counts as radius 0.
    const double d = (static_cast<double>(ship_ ? ship_->radius : 0.0f) + leader->radius) * 2.0;
    Vector3d offset;
    // When no offset comes back for the direction, the order ends before the stored target,
    // destination or plan changes.
    if (!FollowPatternOffset(direction, d, offset)) return 0;
    StoreTarget(leader);
    // Here the field holds an offset for the formation, not a place in space as after OrderGoTo.
    // The two uses share it, so the later order overwrites the earlier value.
    destination = offset;
    return InstallPlan(MakeFollowPatternPlan(this), leader, kFlagsSteer);
}

int RShipIA::OrderGoTo(const double point[3]) {
    const float p[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]),
                        static_cast<float>(point[2])};
    // The point passes through float, so large coordinates are rounded: 16777217 becomes 16777216.
    // MakeShipGoTo sets the destination, installs the plan and prints the line.
    MakeShipGoTo(ship_, p);
    return 1;
}

int RShipIA::OrderGoAroundEnemiesTo(const double point[3]) {
    // Written directly as doubles, without the rounding of OrderGoTo, and before the plan, which
    // receives no point itself.
    destination = Vector3d(point[0], point[1], point[2]);
    InstallPlan(MakeGoToAvoidingEnemiesPlan(this), nullptr, kFlagsSteer);
    debug_printf("%s ordered to goto (%10.1f %10.1f %10.1f) while avoiding enemies\n",
                 nameOf(ship_), point[0], point[1], point[2]);
    return 1;
}

// The direction is used as given. MakeShipFlyInDirection normalizes it before calling; a direct
// caller has to see to the length itself.
int RShipIA::OrderFlyInDirection(const Vector3d& direction, double speed) {
    debug_printf("%s ordered to fly in direction (%7.3f %7.3f %7.3f) at speed %7.1f\n",
                 nameOf(ship_), direction.x, direction.y, direction.z, speed);
    mode &= ~kAIModeAttackOrder;
    return InstallPlan(MakeFlyInDirectionPlan(this, direction, speed), nullptr, kFlagsSteer);
}

int RShipIA::OrderCoastThenStop() {
    debug_printf("%s ordered to coast and then stop\n", nameOf(ship_));
    mode &= ~kAIModeAttackOrder;
    return InstallPlan(MakeCoastThenStopPlan(this, kCoastSeconds), nullptr, kFlagsSteer);
}

int RShipIA::OrderFlee() {
    debug_printf("%s ordered to flee\n", nameOf(ship_));
    // The attack-order bit is left alone here, unlike in the stop orders, so it survives the
    // flight.
    return InstallPlan(MakeFleePlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderStop() {
    debug_printf("%s ordered to stop\n", nameOf(ship_));
    mode &= ~kAIModeAttackOrder;
    // The cast gives the null pointer the type of a ship, so that the call means a ship target and
    // not some other kind of pointer.
    StoreTarget(static_cast<ShipRecord*>(nullptr));
    return InstallPlan(MakeStopPlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderStopThenOff() {
    debug_printf("%s ordered to stop then turn AI off\n", nameOf(ship_));
    mode &= ~kAIModeAttackOrder;
    StoreTarget(static_cast<ShipRecord*>(nullptr));
    // The steering flags are still set, because the ship must go on being ticked to carry out the
    // stop; turning the AI off is left to the plan.
    return InstallPlan(MakeStopThenAIOffPlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderXStop() {
    debug_printf("%s ordered to immediate stop\n", nameOf(ship_));
    mode &= ~kAIModeAttackOrder;
    // In contrast to OrderStop, the stored target is kept.
    return InstallPlan(MakeXStopPlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderWarp() {
    debug_printf("AI for %s ordered to warp out\n", nameOf(ship_));
    return 1;
}

// ---- space objects ----------------------------------------------------------

int RShipIA::OrderCrashIntoObject(SpaceObject* object) {
    debug_printf("%s ordered to crash into %s \n", nameOf(ship_), nameOf(object));
    mode &= ~kAIModeAttackOrder;
    SetAttackObject(object);
    // The same plan maker serves OrderFollowObject; only the last argument separates the two
    // orders, 0.0 here and -1.0 there.
    return InstallPlan(MakeFollowObjectPlan(this, object, 0.0), nullptr, kFlagsSteer);
}

int RShipIA::OrderFollowObject(SpaceObject* object) {
    debug_printf("%s ordered to follow %s \n", nameOf(ship_), nameOf(object));
    mode &= ~kAIModeAttackOrder;
    // The object goes both into the agent and into the plan. The agent's copy is the one the
    // object-delete handler looks at, so it must name the same object as the plan.
    SetAttackObject(object);
    return InstallPlan(MakeFollowObjectPlan(this, object, -1.0), nullptr, kFlagsSteer);
}

int RShipIA::OrderFleeObject(SpaceObject* object, double distance) {
    debug_printf("%s ordered to flee %s \n", nameOf(ship_), nameOf(object));
    mode &= ~kAIModeAttackOrder;
    SetAttackObject(object);
    return InstallPlan(MakeFleeObjectPlan(this, object, distance), nullptr, kFlagsSteer);
}

int RShipIA::OrderFlyToObjectThenAIOff(SpaceObject* object) {
    debug_printf("%s ordered to fly to %s then turn AI off\n", nameOf(ship_), nameOf(object));
    mode &= ~kAIModeAttackOrder;
    SetAttackObject(object);
    return InstallPlan(MakeFlyToObjectThenAIOffPlan(this, object), nullptr, kFlagsSteer);
}

int RShipIA::OrderHitObject(SpaceObject* object, double seconds) {
    debug_printf("%s ordered to hit %s in %f sec\n", nameOf(ship_), nameOf(object), seconds);
    mode &= ~kAIModeAttackOrder;
    SetAttackObject(object);
    return InstallPlan(MakeHitObjectAtSpecifiedTimePlan(this, object, seconds), nullptr,
                       kFlagsSteer);
}

int RShipIA::OrderOrbit(SpaceObject* object) {
    mode &= ~kAIModeAttackOrder;
    // The orbit plan is made without an object, so it has to be set first. This order prints no
    // line.
    SetAttackObject(object);
    return InstallPlan(MakeOrbitObjectPlan(this), nullptr, kFlagsSteer);
}

int RShipIA::OrderWaitInOrbit(SpaceObject* object) {
    // The handler refuses the order without its object.
    if (!object) return 0;
    // The position is needed for the log line only. An object without a 3D body is printed at the
    // origin, and the order goes ahead all the same.
    const Point3D at = object->object ? object->object->position : Point3D{};
    debug_printf("%s ordered to wait in orbit around %s @(%10.2e %10.2e %10.2e)\n", nameOf(ship_),
                 nameOf(object), static_cast<double>(at.x), static_cast<double>(at.y),
                 static_cast<double>(at.z));
    mode &= ~kAIModeAttackOrder;
    SetAttackObject(object);
    return InstallPlan(MakeWaitInOrbitPlan(this), nullptr, kFlagsSteer);
}

// ---- standing orders --------------------------------------------------------

int RShipIA::OrderCollisionAvoidanceOff() {
    mode |= kAIModeNoAvoidance;
    debug_printf("%s's collision avoidance turned off\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderCollisionAvoidanceOn() {
    // Not the mirror of the off order, which sets just one bit: turning avoidance on also clears
    // the shot bit. After "shot avoidance off" and then "avoidance on", both kinds are active
    // again.
    mode &= ~(kAIModeNoAvoidance | kAIModeNoShotAvoidance);
    debug_printf("%s's collision avoidance turned on\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderShotCollisionAvoidanceOff() {
    mode |= kAIModeNoShotAvoidance;
    debug_printf("%s's shot collision avoidance turned off\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderShotCollisionAvoidanceOn() {
    // Clears its own bit only, so if general avoidance was turned off, that setting remains.
    mode &= ~kAIModeNoShotAvoidance;
    debug_printf("%s's shot collision avoidance turned on\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderIgnoreCollisionsWith(ShipRecord* ship) {
    // One ship at a time: a new order replaces the last, and null has the same effect as
    // OrderClearIgnoreCollisions. OnShipDeletedAI has the agent drop the pointer when that ship is
    // deleted.
    ignoreCollisions = ship;
    debug_printf("%s ignoring collisions with %s\n", nameOf(ship_), nameOf(ship));
    return 1;
}

int RShipIA::OrderClearIgnoreCollisions() {
    ignoreCollisions = nullptr;
    debug_printf("%s clearing '''ignore collisions''' ship\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderImmovable() {
    // A standing bit beside the plan: the plan stays installed and the AI flags do not change.
    mode |= kAIModeImmovable;
    debug_printf("%s made immovable\n", nameOf(ship_));
    return 1;
}

int RShipIA::OrderMovable() {
    mode &= ~kAIModeImmovable;
    return 1;
}

int RShipIA::OrderCloakAtWill() {
    // With both bits clear, the choice is left to the AI. A ship without a cloak keeps its mode
    // word unchanged, and the order still returns 1.
    if (shipHasCloak(ship_)) mode &= ~(kAIModeStayCloaked | kAIModeStayUncloaked);
    return 1;
}

int RShipIA::OrderStayCloaked() {
    debug_printf("%s ordered to stay cloaked\n", nameOf(ship_));
    if (shipHasCloak(ship_)) {
        // Sets one bit and clears the other in a single step, so that a ship is not told to stay
        // cloaked and uncloaked at once. Code that changes either bit should keep them exclusive.
        mode = (mode | kAIModeStayCloaked) & ~kAIModeStayUncloaked;
        // The bit alone is a standing wish; this call asks for the cloak now, without waiting for
        // the next tick.
        shipCloak(ship_);
    }
    return 1;
}

int RShipIA::OrderStayUncloaked() {
    debug_printf("%s ordered to stay uncloaked\n", nameOf(ship_));
    if (shipHasCloak(ship_)) {
        // The mirror of OrderStayCloaked: from stay-cloaked, this leaves just the uncloaked bit
        // set, and the other mode bits pass through unchanged.
        mode = (mode | kAIModeStayUncloaked) & ~kAIModeStayCloaked;
        shipDecloak(ship_);
    }
    return 1;
}
