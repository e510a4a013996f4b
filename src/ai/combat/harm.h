// Reward and harm in combat: one number for how badly a ship is damaged
// (ShipHarm, each part weighted by the agent's harm weights), the learning
// record of a combat plan node whose observed reward is the harm its agent
// did to its target and whose observed harm is the harm its own ship took
// while the node ran (RDamageLearningInfo), and the process that adds the
// rewards the agent is given by order meanwhile (RRewardAndHarmMonitor).
#pragma once

#include "ai/flight/leaf.h"
#include "ai/kernel/learning.h"

class HarmWeights;
struct ShipRecord;

// The harm-weight entries ShipHarm reads besides the thirteen resources.
constexpr int kHarmEntryEngineering = 18;

// The sum over the ship's resources "Shields", its secondary and primary
// weapons, "Warp", "Impulse", "Hull", "Sensors", "Comm", "Life Support",
// "Cloak", "Probe", "Tractor" and "Transporter" (by name without regard to
// case; the ones the ship has) of (1 - efficiency) x weight, plus the
// Engineering system's damage fraction x weight 18. A dying, disabled or
// otherwise finished ship (flags 0x4481) has its full harm. 0 for null.
double ShipHarm(const ShipRecord* ship, const HarmWeights& weights);
// The same with every present part at efficiency 0 and Engineering fully
// damaged.
double ShipFullHarm(const ShipRecord* ship, const HarmWeights& weights);

// The learning record of a combat node. Opening measures the target's and
// the own ship's harm; closing adds their growth to the observed reward
// and harm. The record keeps the target it measured: a closing that finds
// another target, or none, adds nothing (one ship's harm is never taken
// from another's). An opening without a target keeps the previous
// measurement (0 at first).
class RDamageLearningInfo : public RLearningInfo {
public:
    using RLearningInfo::RLearningInfo;
    void StartMonitor() override;
    void StopMonitor() override;

    double ownInitialHarm = 0.0;
    double targetInitialHarm = 0.0;
    // The target measured at the last opening that had one (compared only,
    // never read through).
    const ShipRecord* measuredTarget = nullptr;
};

// Input 0: the agent (RIA); input 1: the node's learning record. Each step
// adds the agent's reward of this tick to the record's observed reward;
// runs until the reactor removes it.
class RRewardAndHarmMonitor : public RLeafProcess<RRewardAndHarmMonitor> {
public:
    static constexpr const char* kName = "RRewardAndHarmMonitor";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RRewardAndHarmMonitor(RRSVar* agent, RRSVar* record)
        : RLeafProcess(RRSVarList(agent, record), std::nullopt) {}
};
