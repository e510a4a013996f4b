// The attack-manoeuvre plans: the leaves the attack hierarchy chooses
// among when it fights a ship (sticking to the opponent, diving past it and
// veering away, diving to an attack site, diving to its side) and the pass
// at a space object. Each leaf's factory builds one pass as a process
// tree: the manoeuvre process writes the two steering points and
// RUpdateShipCoords, over the same two variables, steers; the guns fire on
// their own and the ship cloaks and decloaks around the pass. The root is
// an RDisabling whose first child holds the manoeuvre and its guards, so
// the pass ends as soon as the manoeuvre does.
//
// Every factory takes (agent, node) and returns a new tree, or none when
// the tree cannot be made: no ship agent or ship, no opponent (its radius
// and pose are read), and for the attack-site passes no selected attack
// record. The opponent is the node's own target when it has one, else the
// agent's current target. Factories that draw from AIRandom do so in a
// fixed order, a discarded draw included.
#pragma once

#include "ai/kernel/plan.h"

class RIA;
class RProcess;
struct ShipRecord;

constexpr const char* kStickToTargetShipName = "StickToTargetShipPlan";

// A leaf that keeps station on a ship while the guns fire. Made with a
// target (the order "stickto"), it follows that ship even after the
// agent's target changes; made with a learning maker (the attack
// hierarchy), it follows the agent's current target.
class StickToTargetShipPlan : public RPlan {
public:
    StickToTargetShipPlan(RIA* agent, ShipRecord* target);
    StickToTargetShipPlan(RIA* agent, LearningMaker maker, int planNumber);
    ShipRecord* target = nullptr;
};

// A dive straight at the opponent to both radii plus the dive distance,
// then a veer away. The record comes from MakeDamageLearningInfo.
class DiveNowPlan : public RPlan {
public:
    DiveNowPlan(const char* name, double diveDistance, RIA* agent, int planNumber);
    double diveDistance;
};

// A fly-by approach to the selected attack point turned with the
// opponent, then the dive and the veer.
class DiveAndVeerPlan : public RPlan {
public:
    DiveAndVeerPlan(const char* name, double diveDistance, RIA* agent, int planNumber);
    double diveDistance;
};

// The order "stickto": a StickToTargetShipPlan with its own target.
RPlan* MakeStickToTargetShipPlan(RIA* agent, ShipRecord* target);

// The factories.
RProcess* BuildStickToTargetShip(RIA* agent, RPlan* node);
RProcess* BuildStickToTargetShip2(RIA* agent, RPlan* node);
RProcess* BuildDiveNow(RIA* agent, RPlan* node);
RProcess* BuildDiveAndVeer(RIA* agent, RPlan* node);
RProcess* BuildDiveAttackSiteAndVeer(RIA* agent, RPlan* node);
RProcess* BuildDiveAttackSiteAndVeerB(RIA* agent, RPlan* node);
RProcess* BuildDiveToSide(RIA* agent, RPlan* node);
RProcess* BuildStickToAttackSiteAndVeer(RIA* agent, RPlan* node);
// The pass at the agent's attack object (a space object, not a ship).
RProcess* BuildAttackObject(RIA* agent, RPlan* node);
