// Small behaviour processes of a few special plans: the ramming run of a
// ship that fights the holder of a tractor beam (RDiveToHit), the
// manoeuvre of the tractor fight (RTractorFight1), and the end of the
// plans that stop a ship and then switch its AI off (SucceedWhenStopped,
// TurnShipAIOff). RDiveToHit and RTractorFight1 only write a goal point and
// a goal direction into their outputs; the coordinate update their plan
// runs beside them steers the ship there. The other ship's pose comes from
// the ship agent's tracker of it.
//
// Also the three tests the plan library asks before it forces the
// face-and-shoot plan on a ship.
#pragma once

#include "ai/flight/leaf.h"

// The distance between the two ships' 3D objects.
double ShipDistance(const ShipRecord* a, const ShipRecord* b);
// 1 when the target (as the ship's tracker sees it) closes in on the ship
// and its nose points at the ship within 60 degrees (strictly), else 0.
int TargetClosingHeadOn(ShipRecord* ship, ShipRecord* target);
// 1 when a part of the ship's death condition is nearly gone: a resource at
// 0.1 or less, a sub-resource at 0.15 or less, a system with 90 % of its
// damage points taken.
int ShipNearDeath(const ShipRecord* ship);

// Inputs: ship, target; outputs: goal point, goal direction. Flies at the
// target at top speed and, once close (within 1000 with the target behind
// or a collision push, or within 100 at all), turns away for 2.5 to 5.5
// seconds or until 3000 to 5000 units (plus both radii) lie between them.
// Never ends.
class RDiveToHit : public RLeafProcess<RDiveToHit> {
public:
    static constexpr const char* kName = "RDiveToHit";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RDiveToHit(RRSVar* ship, RRSVar* target, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target), RRSVarList(goalPoint, goalDirection)) {}
    // Starts a dodge now on the host clock: its length drawn (one AIRandom).
    void BeginDodge();

    i32 dodging = 0;
    u32 dodgeBegin = 0;     // host clock, ms
    u32 dodgeDeadline = 0;  // host clock, ms
};

// Inputs: ship, target (the ship held in this ship's own beam when null);
// outputs: goal point, goal direction. Every period chooses from the ready
// weapons' firepower whether to face the target (1), turn the tail to it
// (2) or turn broadside (3); the period is 10 calls plus the whole seconds
// of the turn (at least 2). Succeeds at once without anyone to fight.
class RTractorFight1 : public RLeafProcess<RTractorFight1> {
public:
    static constexpr const char* kName = "RTractorFight1";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RTractorFight1(RRSVar* ship, RRSVar* target, RRSVar* goalPoint, RRSVar* goalDirection)
        : RLeafProcess(RRSVarList(ship, target), RRSVarList(goalPoint, goalDirection)) {}

    i32 facing = 0;
    i32 period = 0;   // calls
    i32 counter = 0;  // calls
};
// The longest period RTractorFight1 waits between choices (calls): a turn
// that never ends is not a count.
constexpr i32 kTractorFightMaxPeriod = 1000000;

// Input: the ship. Succeeds once the ship neither moved nor turned its nose
// in its last update; never on its first run (nor the first after a reset).
class SucceedWhenStopped : public RLeafProcess<SucceedWhenStopped> {
public:
    static constexpr const char* kName = "SucceedWhenStopped";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit SucceedWhenStopped(RRSVar* ship) : RLeafProcess(RRSVarList(ship), std::nullopt) {}
};

// Input: the ship. Clears its AI flags word (the agent neither runs nor
// steers it any more) and succeeds; its motion is left as it is.
class TurnShipAIOff : public RLeafProcess<TurnShipAIOff> {
public:
    static constexpr const char* kName = "TurnShipAIOff";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit TurnShipAIOff(RRSVar* ship) : RLeafProcess(RRSVarList(ship), std::nullopt) {}
};
