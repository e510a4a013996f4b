// The flight of every torpedo, and the guided photon torpedo. A ship whose
// torpedoes are tracking (its definition's "SecondaryTracking yes") gives
// each torpedo a small agent of its own (RPhotonIA, named "photon") whose
// reactor runs one process, RGuidePhoton, that steers the torpedo towards
// the attack point of its target nearest to it every tick. Every other
// torpedo, and a guided one while its target is fully cloaked or has no
// attack points, flies straight on with its speed ramp.
//
// The torpedo module calls StartGuidedPhoton when it launches a tracking
// torpedo, TickGuidedPhoton for every live torpedo each tick and
// DeleteGuidedPhotonAI when a torpedo ends (through ShipAiHooks). The AI's
// delete handler calls DeletePhotonAIsOfShip when a ship goes (its
// torpedoes fly on unguided), its shutdown DeleteAllPhotonAIs.
//
// The torpedo record's fields as the flight uses them: `guidanceVector` is
// the last turn (a rotation vector whose length is the turn of the last
// tick), `aimDirection` the heading (unit), `direction` the direction of
// motion, `angularVelocity` the largest turn per tick (radians) and
// `angularAcceleration` the turn acceleration (radians per second, per
// tick). Times are AI time steps (GetAITimeStep).
#pragma once

#include "ai/flight/leaf.h"
#include "ai/kernel/agent.h"
#include "aimath/vector3d.h"

struct AttackRecord;
struct ShipRecord;
struct ShotRecord;

// A torpedo's guidance agent: in the list of every photon agent, newest
// first; the torpedo holds it in its `agent` field, which the destructor
// clears.
class RPhotonIA : public RIA {
public:
    // A new agent at the head of the list, with the next serial number.
    RPhotonIA(ShotRecord* shot, ShipRecord* target);
    ~RPhotonIA() override;

    // A torpedo takes no orders.
    int HandleOrder(const char* word, const AIArgument& argument) override;

    static RPhotonIA* Newest();
    RPhotonIA* Older() const { return older_; }
    RPhotonIA* Newer() const { return newer_; }
    int Serial() const { return serial_; }
    ShotRecord* Shot() const { return shot_; }
    ShipRecord* Target() const { return target_; }
    // Forgets the torpedo without touching it (its record is gone).
    void DetachShot() { shot_ = nullptr; }

private:
    RPhotonIA* newer_ = nullptr;
    RPhotonIA* older_ = nullptr;
    int serial_;
    ShotRecord* shot_;
    ShipRecord* target_;
};

// The guidance process: input 0 is the photon agent. Steers every tick and
// never ends.
class RGuidePhoton : public RLeafProcess<RGuidePhoton> {
public:
    static constexpr const char* kName = "RGuidePhoton";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit RGuidePhoton(RRSVar* agent);
};

// Gives the torpedo its agent when the target's attack point nearest the
// firing ship lies strictly inside the tube's arc; otherwise (no target,
// no firing ship, out of arc) the torpedo stays unguided.
void StartGuidedPhoton(ShotRecord* shot, ShipRecord* target, int tube);
// One tick of the torpedo: steered by its agent, or straight on while it
// has none or its target is fully cloaked (the agent stays). 1, or 0 for
// no torpedo.
int TickGuidedPhoton(ShotRecord* shot);
// Deletes the torpedo's agent when it has one.
void DeleteGuidedPhotonAI(ShotRecord* shot);
void DeleteAllPhotonAIs();
// Deletes every agent guiding towards the ship.
void DeletePhotonAIsOfShip(const ShipRecord* ship);

// One tick along the heading, the speed growing by the acceleration up to
// the top speed (never beyond it).
void MoveTorpedoStraight(ShotRecord* shot);
// One tick turned towards the unit direction `desired`, at most the largest
// turn; the turn rate itself changes by at most the turn acceleration per
// tick, so a torpedo speeds its turn up and overshoots when it must slow
// down. The heading is then the direction of motion.
void SteerTorpedo(ShotRecord* shot, const Vector3d& desired);
// The attack point of the agent's target nearest to the torpedo, or null.
const AttackRecord* PhotonNearestAttackRecord(const RPhotonIA* agent);

// Frees every photon agent without touching the torpedoes, which may be
// gone (tests).
void photonAgentsReset();
