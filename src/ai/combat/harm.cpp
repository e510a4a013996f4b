/*
 * Scores ship damage and feeds it to the learning records. The current and the full score find
 * each part and its weight through the same helpers, so the two stay comparable.
 * RDamageLearningInfo scores both ships when monitoring starts and again when it stops, and adds
 * the differences to the running totals.
 */
#include "ai/combat/harm.h"

#include <cstddef>

#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/shipinfo/subtarget.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// A ship with any of these is as harmed as it can be: dying, broken up,
// disabled, its overlay pushed.
constexpr u32 kShipFinished = 0x4481;

constexpr int kNamedParts = 13;

// The resource of each weighted entry 1..13, in that order.
const ShipResource* partOf(const ShipRecord* ship, int entry) {
    static const char* const kNames[kNamedParts] = {
        "Shields", nullptr,        nullptr, "Warp",  "Impulse", "Hull",        "Sensors",
        "Comm",    "Life Support", "Cloak", "Probe", "Tractor", "Transporter",
    };
    // Entries 2 and 3 take their names from the ship, hence the two nulls in the table; the others
    // index it from zero, so entry 4 reads kNames[3], Warp.
    const char* name = entry == 2   ? ship->secondaryName
                       : entry == 3 ? ship->primaryName
                                    : kNames[entry - 1];
    return shipFindResource(ship, name);
}

double weight(const HarmWeights& weights, int entry) {
    const auto i = static_cast<size_t>(entry);
    // An entry past the end of the list weighs nothing: Engineering, entry 18, counts only with at
    // least 19 weights.
    return i < weights.weights.size() ? weights.weights[i] : 0.0;
}

// The Engineering system when its damage capacity is positive.
const ShipSystem* engineering(const ShipRecord* ship) {
    const ShipSystem* system = shipFindSystem(ship, "Engineering");
    // The positive capacity is what lets ShipHarm divide by it.
    return system && system->capacity > 0 ? system : nullptr;
}

}  // namespace

double ShipHarm(const ShipRecord* ship, const HarmWeights& weights) {
    if (!ship) return 0.0;
    if (ship->flags & kShipFinished) return ShipFullHarm(ship, weights);
    double sum = 0.0;
    // Efficiency 0.25 under weight 4 adds 3, and Engineering with 30 damage of 120 under weight 2
    // adds 0.5.
    for (int entry = 1; entry <= kNamedParts; ++entry)
        if (const ShipResource* r = partOf(ship, entry))
            sum += (1.0 - static_cast<double>(shipResourceEfficiency(r))) * weight(weights, entry);
    if (const ShipSystem* e = engineering(ship))
        sum += static_cast<double>(e->damage) / static_cast<double>(e->capacity) *
               weight(weights, kHarmEntryEngineering);
    return sum;
}

double ShipFullHarm(const ShipRecord* ship, const HarmWeights& weights) {
    if (!ship) return 0.0;
    double sum = 0.0;
    for (int entry = 1; entry <= kNamedParts; ++entry)
        if (partOf(ship, entry)) sum += weight(weights, entry);
    if (engineering(ship)) sum += weight(weights, kHarmEntryEngineering);
    return sum;
}

void RDamageLearningInfo::StartMonitor() {
    RLearningInfo::StartMonitor();
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    if (!shipAgent || !shipAgent->Ship() || !shipAgent->TargetShip()) return;
    const ::HarmWeights& w = shipAgent->Weights();
    measuredTarget = shipAgent->TargetShip();
    targetInitialHarm = ShipHarm(shipAgent->TargetShip(), w);
    ownInitialHarm = ShipHarm(shipAgent->Ship(), w);
}

void RDamageLearningInfo::StopMonitor() {
    RLearningInfo::StopMonitor();
    auto* shipAgent = dynamic_cast<RShipIA*>(agent);
    if (!shipAgent || !shipAgent->Ship() || !shipAgent->TargetShip()) return;
    if (shipAgent->TargetShip() != measuredTarget) return;
    const ::HarmWeights& w = shipAgent->Weights();
    observedReward += ShipHarm(shipAgent->TargetShip(), w) - targetInitialHarm;
    // A ship repaired in the meantime adds a negative amount: own harm going from 2 to 1.5 gives
    // -0.5.
    observedHarm += ShipHarm(shipAgent->Ship(), w) - ownInitialHarm;
}

i16 RRewardAndHarmMonitor::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    // Neither cast is checked at run time, so the order of the inputs must match the
    // constructor's; a missing one only skips the addition.
    auto* agent = static_cast<RIA*>(input ? input->GetPointer(0) : nullptr);
    auto* record = static_cast<RLearningInfo*>(input ? input->GetPointer(1) : nullptr);
    if (agent && record) record->observedReward += agent->rewardThisTick;
    return kRunning;
}
