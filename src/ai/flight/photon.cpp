/*
 * Flies torpedoes one AI time step at a time. A shot given an agent at launch is steered by the
 * process in that agent's reactor, and the others take the straight flight. Agents form a doubly
 * linked list headed by g_photons, and a shot and its agent point at each other, so the destructor
 * undoes both links. Both kinds of flight finish with the shot's position, velocity, speed,
 * direction and step length brought up to date together.
 */
#include "ai/flight/photon.h"

#include <algorithm>

#include "ai/flight/leaf.h"
#include "ai/flight/timestep.h"
#include "ai/kernel/procvar.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"

namespace {

struct PhotonAgents {
    RPhotonIA* newest = nullptr;
    int serial = 0;  // the next agent's
};

PhotonAgents g_photons;

constexpr const char* kAgentName = "photon";

// The speed after one tick's acceleration, never above the top speed.
float rampedSpeed(const ShotRecord* shot, double dt) {
    // With speed 10, acceleration 4 and dt 0.5 this gives 12; a top speed of 11 cuts it to 11. A
    // shot already above its top speed drops to it at once.
    const double speed =
        static_cast<double>(shot->speed) + static_cast<double>(shot->acceleration) * dt;
    return static_cast<float>(std::min(speed, static_cast<double>(shot->maxSpeed)));
}

// Uses the velocity as it stands, so callers store the new one first. The old and new positions
// then span this tick's flight.
void advance(ShotRecord* shot, double dt) {
    shot->previousPosition = shot->position;
    const Vector3d position = Widen(shot->position) + Widen(shot->velocity) * dt;
    shot->position = Narrow(position);
}

}  // namespace

// ---- the agent ------------------------------------------------------------------

RPhotonIA::RPhotonIA(ShotRecord* shot, ShipRecord* target)
    : RIA(kAgentName), serial_(g_photons.serial++), shot_(shot), target_(target) {
    older_ = g_photons.newest;
    if (older_) older_->newer_ = this;
    g_photons.newest = this;
}

RPhotonIA::~RPhotonIA() {
    // A detached shot is not read, and a shot that now holds another agent keeps it.
    if (shot_ && shot_->agent == this) shot_->agent = nullptr;
    // Only the head has no newer neighbour, so in that case the list's head moves on to the older
    // agent.
    if (newer_)
        newer_->older_ = older_;
    else
        g_photons.newest = older_;
    if (older_) older_->newer_ = newer_;
}

int RPhotonIA::HandleOrder(const char* /*word*/, const AIArgument& /*argument*/) { return 0; }

RPhotonIA* RPhotonIA::Newest() { return g_photons.newest; }

// ---- the guidance ---------------------------------------------------------------

RGuidePhoton::RGuidePhoton(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}

i16 RGuidePhoton::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    auto* agent =
        dynamic_cast<RPhotonIA*>(static_cast<RIA*>(input ? input->GetPointer(0) : nullptr));
    ShotRecord* shot = agent ? agent->Shot() : nullptr;
    // Without a shot the process stays alive and does nothing.
    if (!shot) return kRunning;
    const AttackRecord* record = PhotonNearestAttackRecord(agent);
    // A target without attack points gives nothing to steer for.
    if (!record) {
        MoveTorpedoStraight(shot);
        return kRunning;
    }
    Vector3d desired = record->WorldAimPoint(agent->Target()) - Widen(shot->position);
    // SteerTorpedo takes a dot product with this as a cosine, so it must have unit length.
    desired.Normalize();
    SteerTorpedo(shot, desired);
    return kRunning;
}

const AttackRecord* PhotonNearestAttackRecord(const RPhotonIA* agent) {
    if (!agent || !agent->Shot()) return nullptr;
    return NearestAttackRecordTo(Widen(agent->Shot()->position), agent->Target());
}

void StartGuidedPhoton(ShotRecord* shot, ShipRecord* target, int tube) {
    if (!shot || !target || !shot->owner) return;
    ShipRecord* firing = shot->owner;
    const Vector3d aim = AttackAimPoint(firing, target);
    double cosine = 0.0;
    // Tested before anything is allocated, so a shot out of arc leaves no agent behind. The cosine
    // is not used here.
    if (!TubeBearsOnPoint(firing, aim, tube, cosine)) return;
    auto* agent = new RPhotonIA(shot, target);
    shot->agent = agent;
    PlanBuildBegin();
    agent->Reactor()->AddProcesses(PlanBuildEnd(new RGuidePhoton(AgentVar(agent))));
}

int TickGuidedPhoton(ShotRecord* shot) {
    if (!shot) return 0;
    // The cast relies on the field holding nothing but photon agents.
    auto* agent = static_cast<RPhotonIA*>(shot->agent);
    const ShipRecord* target = agent ? agent->Target() : nullptr;
    // While its target is fully cloaked a guided torpedo flies straight on
    // and keeps its agent for when the target is seen again.
    if (target && !(target->cloak && (target->flags & kShipCloaked)))
        agent->Tick(0);
    else
        MoveTorpedoStraight(shot);
    return 1;
}

void DeleteGuidedPhotonAI(ShotRecord* shot) {
    if (shot && shot->agent) delete static_cast<RPhotonIA*>(shot->agent);
}

void DeleteAllPhotonAIs() {
    while (RPhotonIA* agent = g_photons.newest) delete agent;
}

void DeletePhotonAIsOfShip(const ShipRecord* ship) {
    if (!ship) return;
    RPhotonIA* next = nullptr;
    for (RPhotonIA* agent = g_photons.newest; agent; agent = next) {
        // Read before the delete, which frees the link.
        next = agent->Older();
        if (agent->Target() == ship) delete agent;
    }
}

void photonAgentsReset() {
    while (RPhotonIA* agent = g_photons.newest) {
        agent->DetachShot();
        delete agent;
    }
    g_photons = PhotonAgents{};
}

// ---- the flight -----------------------------------------------------------------

void MoveTorpedoStraight(ShotRecord* shot) {
    if (!shot) return;
    const double dt = GetAITimeStep();
    const float speed = rampedSpeed(shot, dt);
    // The gain goes along the heading, not along the motion, so a sideways drift survives. From
    // speed 10 to 12 it adds 2 along the aim; at top speed it adds nothing.
    const Vector3d gain = Widen(shot->aimDirection) * static_cast<double>(speed - shot->speed);
    Vector3d velocity = Widen(shot->velocity) + gain;
    shot->velocity = Narrow(velocity);
    shot->speed = speed;
    advance(shot, dt);
    // Normalize returns the old length and leaves a unit vector, so the velocity had to be stored
    // before this.
    const double length = velocity.Normalize();
    shot->direction = Narrow(velocity);
    shot->stepLength = static_cast<float>(length * dt);
}

void SteerTorpedo(ShotRecord* shot, const Vector3d& desired) {
    if (!shot) return;
    const double dt = GetAITimeStep();
    const Vector3d moving = Widen(shot->direction);
    Vector3d axis = Vector3d::Cross(moving, desired);
    axis.Normalize();
    double turn = SafeAcos(desired.Dot(moving));
    const double largest = static_cast<double>(shot->angularVelocity);
    // With a largest turn of 0.1, a last turn of 0.02 and a change of 0.03, a wanted 0.5 becomes
    // 0.1 and then 0.05. In the other direction, a last turn of 0.1 with 0.01 wanted still turns
    // 0.07.
    if (largest < turn) turn = largest;
    // The turn rate has inertia: it grows towards the turn wanted, and when
    // less is wanted it only slows down, turning past the direction.
    double rate = Widen(shot->guidanceVector).Length();
    const double change = static_cast<double>(shot->angularAcceleration) * dt;
    if (rate <= turn) {
        rate += change;
        if (rate < turn) turn = rate;
    } else {
        rate -= change;
        if (rate > turn) turn = rate;
    }
    // The length stored here is read back as the rate on the next tick.
    shot->guidanceVector = Narrow(axis * turn);
    const Vector3d heading = RotateAboutAxis(Widen(shot->aimDirection), axis, turn);
    shot->aimDirection = Narrow(heading);
    shot->direction = shot->aimDirection;
    shot->speed = rampedSpeed(shot, dt);
    const double speed = static_cast<double>(shot->speed);
    shot->velocity = Narrow(heading * speed);
    shot->stepLength = static_cast<float>(speed * dt);
    advance(shot, dt);
}
