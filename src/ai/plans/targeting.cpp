/*
 * Decides when a ship's current plan must give way, and tells the planner by message instead of
 * switching plans itself. The routines keep nothing between ticks; what lasts is in the agent's
 * target and mode bits and in the ship records. Choosing an enemy takes two passes over the ships,
 * a nearness gate and then a scoring. Watching one is a chain of checks in order of priority, in
 * which the first that calls for a new plan or a restart ends the tick.
 */
#include "ai/plans/targeting.h"

#include <cmath>
#include <cstring>

#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/rootplan.h"
#include "ai/plans/shipai.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/combat/disable.h"
#include "ship/core/ship.h"

namespace {

bool isCamera(const ShipRecord* ship) { return std::strcmp(ship->name, kExternalCameraName) == 0; }

// A ship the searcher may choose: another ship with a 3D object, neither
// fully cloaked nor hidden, at the searcher's location, not the camera,
// with a relation in the agent's list.
bool isCandidate(const ShipRecord* ship, const ShipRecord* other, const RShipIA* agent) {
    return other != ship && other->object && (other->flags & (kShipCloaked | kShipHidden)) == 0 &&
           SameLocation(ship, other) && !isCamera(other) && agent->FindEnemy(other);
}

bool beamsDisabling(const ShipRecord* ship) { return (ship->primaryFlags & kWeaponDisabling) != 0; }

}  // namespace

i16 FindEnemyTarget::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    ShipRecord* ship = LeafShip(input, 0);
    if (!ship || !ship->object) return kRunning;
    const double far = input->GetDouble(1);
    const double near = input->GetDouble(2);
    const RShipIA* relations = GetShipAI(ship);
    const Vector3d position = AIShipPosition(ship);

    bool anyNear = false;
    // This pass only opens the gate and stops at the first hit, so no random number is drawn while
    // nobody is near. The extent is a box, not a sphere: with near = 1000 an offset of
    // (900,900,900) passes, though it is about 1559 away.
    for (ShipRecord* other = shipGetNext(nullptr); other && !anyNear; other = shipGetNext(other)) {
        if (!isCandidate(ship, other, relations)) continue;
        const Vector3d d = AIShipPosition(other) - position;
        anyNear = std::fabs(d.x) < near && std::fabs(d.y) < near && std::fabs(d.z) < near;
    }
    if (!anyNear) return kRunning;

    const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
    ShipRecord* best = nullptr;
    double bestScore = 0.0;
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other)) {
        if (!isCandidate(ship, other, relations)) continue;
        const Vector3d d = AIShipPosition(other) - position;
        // One axis inside the extent is enough: with far = 5000 an offset of (100,9000,9000) is
        // still scored.
        if (!(std::fabs(d.x) < far || std::fabs(d.y) < far || std::fabs(d.z) < far)) continue;
        const double length = d.Length();
        // An enemy on the ship's own position has no bearing to score.
        if (length <= 0.0) continue;
        const Vector3d u = d * (1.0 / length);
        // The bearing factor runs from 3 straight behind to 5 straight ahead, so distance can
        // outweigh it: for equal draws, an enemy behind at 500 (3/500) beats one ahead at 1000
        // (5/1000). near is the same for all and only scales the scores.
        const double score = (AIRandom(0) + 5.0) * (u.Dot(forward) + 4.0) * near / length;
        if (!best || score > bestScore) {
            best = other;
            bestScore = score;
        }
    }
    if (!best) return kRunning;
    RShipIA* agent = ProcessShipAgent(self);
    if (!agent) return kRunning;
    // The target is set before MakeRootPlan runs, so the builder already finds the new target in
    // the agent.
    agent->SetTarget(best);
    self->SendPlannerMessage(kPlannerSetPlan, 0, 0, MakeRootPlan(agent, nullptr));
    return kSucceeded;
}

i16 MonitorTarget::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    RShipIA* agent = LeafAgent(input, 0);
    if (!agent) return kRunning;
    // The first step only clears the behaviour bits, so that the mode tests below don't act on
    // bits set before this process began.
    if (IsFirstStep(self)) {
        agent->mode &= ~kAIModeBehaviours;
        return kRunning;
    }
    ShipRecord* ship = agent->Ship();
    ShipRecord* target = agent->TargetShip();
    if (!ship || !target) return kRunning;

    const bool toDisable = agent->IsEnemyToDisable(target) != 0;
    // The call is a toggle, so it's made only when the beams and the relation disagree; made on
    // every tick it would flip the mode back and forth.
    if (toDisable != beamsDisabling(ship)) shipToggleDisabling(ship);

    auto install = [&](RPlan* plan) { self->SendPlannerMessage(kPlannerSetPlan, 0, 0, plan); };
    auto restart = [&] { self->SendPlannerMessage(kPlannerRestart, 0, 0); };

    if (!SameLocation(ship, target)) {
        install(MakeWaitAfarPlan(agent));
        return kRunning;
    }

    // A fight against the ship whose beam holds this one: the attack root
    // is built with the holder's name as its chosen name.
    ShipRecord* holder = ship->tractoredBy;
    const char* holderName = holder ? holder->name : nullptr;
    // Already in a tractor fight, a lost hold ends it and a holder other than the target starts a
    // new one. When the holder is the target, the checks below go on.
    if (agent->mode & kAIModeTractorFighting) {
        if (!holder) {
            install(MakeWaitAfarPlan(agent));
            return kRunning;
        }
        if (holder != target) {
            install(MakeRootPlan(agent, holderName));
            return kRunning;
        }
    } else if (TractorFightMandated(agent, nullptr) == 2) {
        install(MakeRootPlan(agent, holderName));
        return kRunning;
    }

    const bool cloaked = (target->flags & kShipCloaked) != 0;
    const bool disabledPrey = (target->flags & kShipDisabled) && toDisable;
    const int unseen = cloaked ? agent->TicksUnseen(target) : 0;
    // Only a cloaked target can be lost. This test must come before the one for 50 ticks, which
    // 501 would also meet: 60 unseen ticks restart the plan, 501 replace it.
    const bool lost = cloaked && unseen > 500;

    // Disabled prey is left only when another enemy is found; otherwise the plan stays, and may be
    // restarted below.
    if ((disabledPrey && agent->FindNextEnemy()) || lost) {
        install(MakeWaitAfarPlan(agent));
        return kRunning;
    }
    // A loitering ship is spared the restarts below, but not the new plans above.
    if (agent->mode & kAIModeLoitering) return kRunning;
    if (disabledPrey && (agent->mode & (kAIModeAttacking | kAIModeFaking))) {
        restart();
        return kRunning;
    }
    if (cloaked && unseen > 50) {
        restart();
        return kRunning;
    }
    // Without the test of the face-and-shoot bit, the plan would restart on every tick for as long
    // as the mandate held.
    if ((agent->mode & (kAIModeTractorFighting | kAIModeFaceAndShoot)) == 0 &&
        FaceAndShootMandated(agent, nullptr) == 2)
        restart();
    return kRunning;
}

i16 FollowMonitorTarget::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    RShipIA* agent = LeafAgent(input, 0);
    if (!agent || !agent->Ship() || !agent->TargetShip()) return kRunning;
    if (!SameLocation(agent->Ship(), agent->TargetShip())) {
        debug_printf("FollowMonitorTarget triggered - stopping.\n");
        // Nothing records that the message was sent, so it goes out on each step that finds the
        // two apart.
        self->SendPlannerMessage(kPlannerSetPlan, 0, 0, MakeStopPlan(agent));
    }
    return kRunning;
}
