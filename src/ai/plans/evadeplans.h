// The evasion plans: spiralling away from the opponent, an evasive run,
// hiding behind the nearest planet, fleeing every enemy and fleeing one
// space object. The first three are what the attack root chooses among
// when it evades; the others are installed by orders. Each node's factory
// builds the process tree afresh when the node starts (the builders'
// pieces: ai/plans/shootplans.h).
#pragma once

#include "ai/kernel/plan.h"

struct ShipRecord;
struct SpaceObject;

// Hiding behind the closest planet, moon or sun within 20000 from the
// opponent (the node's target, else the agent's): the order's node with a
// target and no learning record, the attack root's node without a target.
class HideBehindPlanetPlan : public RPlan {
public:
    HideBehindPlanetPlan(RIA* agent, ShipRecord* target);
    HideBehindPlanetPlan(RIA* agent, LearningMaker maker, int planNumber);
    ShipRecord* target;
};

// Keeping the flee distance from a space object.
class FleeObjectPlan : public RPlan {
public:
    FleeObjectPlan(RIA* agent, SpaceObject* object, double distance);
    SpaceObject* object;
    double distance;
};

RProcess* BuildSpiralAway(RIA* agent, RPlan* node);
RProcess* BuildEvasiveRun(RIA* agent, RPlan* node);
// Makes the opponent the agent's target and an enemy to kill and puts the
// ship at red alert before it builds the tree. Without a body within range
// the tree fails on its first step.
RProcess* BuildHideBehindPlanet(RIA* agent, RPlan* node);
RProcess* BuildFlee(RIA* agent, RPlan* node);
RProcess* BuildFleeObject(RIA* agent, RPlan* node);

// What the orders install (owned by whoever installs them).
RPlan* MakeHideBehindPlanetPlan(RIA* agent, ShipRecord* target);
RPlan* MakeFleeObjectPlan(RIA* agent, SpaceObject* object, double distance);
// The plain leaf "Flee".
RPlan* MakeFleePlan(RIA* agent);
