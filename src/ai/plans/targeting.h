// The targeting processes of a computer ship's combat plan: waiting for an
// enemy to come near and choosing whom to fight (FindEnemyTarget),
// watching the target during a fight and replacing or restarting the plan
// when the situation changes (MonitorTarget), and stopping a ship whose
// followed target left its star system (FollowMonitorTarget). None of them
// fails; their decisions reach the planner as messages 7 (install the plan
// carried) and 8 (restart the current plan).
#pragma once

#include "ai/flight/leaf.h"

// Inputs: the ship, the far extent, the near extent (world units); one
// output that is never written. Runs until an enemy at the ship's location
// comes within the near extent on all three axes, then scores every enemy
// within the far extent on any one axis by nearness and bearing (one
// AIRandom draw each), makes the best the agent's target, installs the
// attack root and succeeds.
class FindEnemyTarget : public RLeafProcess<FindEnemyTarget> {
public:
    static constexpr const char* kName = "FindEnemyTarget";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    FindEnemyTarget(RRSVar* ship, RRSVar* far, RRSVar* near, RRSVar* chosen)
        : RLeafProcess(RRSVarList(ship, far, near), RRSVarList(chosen)) {}
};

// Input: the agent. Never ends. Its first step clears the behaviour bits
// of the mode word; then each tick it keeps the beams' disabling mode in
// line with the target's relation, and installs a plan (waiting far away,
// the attack root against a tractor holder) or restarts the current one
// (a disabled or long unseen target, a mandated face-and-shoot).
class MonitorTarget : public RLeafProcess<MonitorTarget> {
public:
    static constexpr const char* kName = "MonitorTarget";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit MonitorTarget(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};

// Input: the agent. Never ends; stops the ship (the "Stop" plan) once its
// target is at another galaxy location.
class FollowMonitorTarget : public RLeafProcess<FollowMonitorTarget> {
public:
    static constexpr const char* kName = "FollowMonitorTarget";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    explicit FollowMonitorTarget(RRSVar* agent) : RLeafProcess(RRSVarList(agent), std::nullopt) {}
};
