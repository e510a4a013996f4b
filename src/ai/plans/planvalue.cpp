/*
 * Turns the tactical situation into numbers that plan nodes are chosen by, and into answers that
 * rule a node out or force it. Each maker goes through makeRecord, which joins a feature function,
 * its feature count and an applicability test into one learning record keyed by the two ships. A
 * feature function reads the agent's ship and current target, fills an optional feature array and
 * returns the weighted sum. Entry functions work the other way: they write the chosen distance,
 * part or attack record into the agent, or build a flag process. The only state kept here is
 * g_planValue, which can override two of the tests.
 */
#include "ai/plans/planvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/combat/evaluators.h"
#include "ai/combat/harm.h"
#include "ai/flight/leaf.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/kernel/learning.h"
#include "ai/manoeuvres/cruise.h"
#include "ai/manoeuvres/flagprocs.h"
#include "ai/manoeuvres/smallprocs.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/readiness.h"
#include "aimath/airandom.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "ship/core/condition.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

constexpr double kMaxEfficiencyFeature = 1.5;
// Only a threshold for the debug line in AttackApprFnc; a term above it is still weighed at its
// full value.
constexpr double kHighTerm = 1000.0;
// Must stay the length of the "Target" that TargetXPlan puts before the part name, since VMCTarget
// skips this many characters to find the part.
constexpr int kTargetNamePrefix = 6;  // "Target"
// With the six letters of "Target" this limits a node name to 63 characters, 64 with its
// terminator.
constexpr int kTargetXNameMax = 57;
constexpr double kPlanetNearRange = 10000.0;

// Forced answers for TractorFightMandated and FaceAndShootMandated, shared by every agent. -1
// means the test decides; 0 is a real answer (eligible), so it cannot serve as the unset value.
struct PlanValueState {
    int forcedTractorFight = -1;
    int forcedFaceAndShoot = -1;
};
PlanValueState g_planValue;

// The cast gives null for a null agent and for one that is not a ship agent. shipOf and opponentOf
// pass that on as a null ship, so callers need only one test for "no agent" and "no ship".
RShipIA* shipAgent(RIA* agent) { return dynamic_cast<RShipIA*>(agent); }
ShipRecord* shipOf(RIA* agent) {
    RShipIA* a = shipAgent(agent);
    return a ? a->Ship() : nullptr;
}
ShipRecord* opponentOf(RIA* agent) {
    RShipIA* a = shipAgent(agent);
    return a ? a->TargetShip() : nullptr;
}

// The names the plan values ask the flight and combat libraries' queries
// by; each query keeps its own name there.
double AIShipDistance(const ShipRecord* ship, const ShipRecord* other) {
    return ShipDistance(ship, other);
}
int AIShipNearDeath(const ShipRecord* ship) { return ShipNearDeath(ship); }
// Despite its name this asks whether the opponent is closing head on; no aim or weapon state is
// passed in.
int FaceAndShootAimTest(ShipRecord* ship, ShipRecord* opponent) {
    return TargetClosingHeadOn(ship, opponent);
}
// Like AnyTubeReady, this counts forward mounts only, so a ready mount facing elsewhere does not
// help to mandate FaceAndShoot.
int AnyBeamBankReady(const ShipRecord* ship) { return AnyForwardZeltorBankReady(ship); }
int AnyTubeReady(const ShipRecord* ship) { return AnyForwardPhotonTubeReady(ship); }
int CanSeeShip(RShipIA* agent, ShipRecord* ship) { return agent->IsVisible(ship); }
const AttackRecord* AttackRecordAt(const RShipIA* agent, int index) {
    return agent->GetAttackSubRecord(index);
}
double AttackRecordShieldTerm(const AttackRecord* record, const ShipRecord* opponent) {
    return record->ShieldStrength(opponent);
}
double AttackRecordZeltorTerm(const AttackRecord* record, const ShipRecord* opponent) {
    return record->BeamThreat(opponent);
}
double AttackRecordPhotonTerm(const AttackRecord* record, const ShipRecord* opponent) {
    return record->TorpedoThreat(opponent);
}
double AttackRecordTargetTerm(const AttackRecord* record, const ShipRecord* opponent,
                              const char* preferred, const HarmWeights& weights) {
    return record->Value(opponent, preferred, weights);
}

// The seconds until a mount of a family is ready, on a log scale.
double readinessFeature(int msLeft) { return std::log(1.0 + msLeft / 1000.0); }

// The ship's five resource features from index `first` on.
void shipFeatures(const ShipRecord* ship, const double* weights, double* features, int count,
                  int first, double& sum) {
    // The order is the feature layout that the weights are indexed by, so reordering the names
    // would pair weights already learned with other resources. The weapon names come from the ship
    // itself, because they differ between ships.
    const char* names[] = {ship->primaryName, ship->secondaryName, "Shields", "Impulse",
                           "Life Support"};
    // The second bound cuts the block at the caller's array: with first 5 and count 7 only the two
    // weapons are written, at 5 and 6.
    for (int k = 0; k < 5 && first + k < count; ++k)
        ResourceEfficiencyFeature(shipFindResource(ship, names[k]), weights, features, first + k,
                                  sum);
}

// The key is taken from the ship and target the agent has at this moment; a later change of target
// does not change the key computed here.
RLearningInfo* makeRecord(RIA* agent, RPlan* node, int planNumber, FeatureFunction function,
                          int count, ApplicabilityFunction applicability, bool monitored) {
    const LearningKey key = MakeLearningKey(shipOf(agent), opponentOf(agent));
    // Function and count are passed twice, once for the reward estimate and once for the harm
    // estimate, so both see the same features. A null applicability means the node has no test of
    // its own.
    auto* record = new RDamageLearningInfo(agent, node, key.key, key.directory, planNumber,
                                           function, count, function, count, applicability);
    // The factory is only stored here. It reads node->learning when it is called, by which time
    // the node must hold its record.
    if (monitored) record->monitorFactory = MakeRewardAndHarmMonitor;
    return record;
}

// Process must be constructible from an agent variable alone. The variable and the process are
// both created between PlanBuildBegin and PlanBuildEnd, so keep the allocation inside that
// bracket.
template <class Process>
RProcess* flagProcess(RIA* agent) {
    PlanBuildBegin();
    RProcess* process = new Process(AgentVar(agent));
    return PlanBuildEnd(process);
}

// The base lies 250 below the distance in the caller's name, so a draw of 0.5 lands on it: 0.5 *
// 500 + 750 = 1000. Null is returned because setting the field is the whole effect and no process
// has to run.
RProcess* setPhotonDistance(RIA* agent, double base) {
    if (RShipIA* a = shipAgent(agent)) a->nearDistance = AIRandom(0) * 500.0 + base;
    return nullptr;
}

// Unlike the photon distance this has no random part, so the same node gives the same farDistance
// each time it is entered.
RProcess* setZeltorDistance(RIA* agent, double distance) {
    if (RShipIA* a = shipAgent(agent)) a->farDistance = distance;
    return nullptr;
}

}  // namespace

// ---- feature functions -----------------------------------------------------

double ConstantFeature(RIA*, RPlan*, int, const double*, double*) { return 1.0; }

void ResourceEfficiencyFeature(const ShipResource* resource, const double* weights,
                               double* features, int i, double& sum) {
    // The features array may be null when only the sum is wanted. When it is there, a missing
    // resource still writes 0, so the slot does not keep a value from an earlier evaluation.
    if (!resource) {
        if (features) features[i] = 0.0;
        return;
    }
    const double efficiency = shipResourceEfficiency(resource);
    const double value = std::clamp(efficiency, 0.0, kMaxEfficiencyFeature);
    sum += weights[i] * value;
    if (features) features[i] = value;
    // The test uses the raw efficiency, since the clamped value could never exceed the limit. An
    // efficiency of 1.8 is printed as 1.8 but stored and weighed as 1.5.
    if (efficiency > kMaxEfficiencyFeature)
        debug_printf("(%d) rsrc %s rsrc->eff %f too high!\n", i, resource->name, efficiency);
}

void BasicFncAux2(const double* weights, double* features, double value, int i, double& sum) {
    // This only reports. A value of 35 is printed and then stored and weighed as 35, not cut to
    // the limit as an efficiency would be.
    if (std::fabs(value) > kBigFeatureValue)
        debug_printf("Big val[%d]=%f in BasicFncAux2!\n", i, value);
    sum += weights[i] * value;
    if (features) features[i] = value;
}

double FncTarget(RIA* agent, RPlan*, int count, const double* weights, double* features) {
    RShipIA* a = shipAgent(agent);
    ShipRecord* ship = a ? a->Ship() : nullptr;
    ShipRecord* opponent = a ? a->TargetShip() : nullptr;
    // Returns before anything is written, so the caller's feature array keeps its old contents in
    // this case.
    if (!ship || !opponent) return 0.0;
    // Only the features the caller has room for: a short count stores and
    // weighs the first ones, never past its arrays.
    const int n = std::min(count, kTargetFeatureCount);
    double sum = 0.0;
    shipFeatures(ship, weights, features, n, 0, sum);
    shipFeatures(opponent, weights, features, n, 5, sum);
    // Evaluator k owns feature 10 + k. They take the agent rather than the two ships, and their
    // values are not clamped.
    for (int k = 0; k < kTargetEvaluatorCount && 10 + k < n; ++k)
        BasicFncAux2(weights, features, kTargetEvaluators[k](a), 10 + k, sum);
    // Slots 17 and 18 are tested one by one, so a count of 18 still gets the beam feature without
    // touching the tube's slot.
    if (n > 17)
        BasicFncAux2(weights, features, readinessFeature(ZeltorRechargeLeft(ship)), 17, sum);
    if (n > 18)
        BasicFncAux2(weights, features, readinessFeature(PhotonRechargeLeft(ship)), 18, sum);
    if (count < kTargetFeatureCount) debug_printf("Wrong # params for FncTarget (%d)\n", count);
    return sum;
}

double AttackApprFnc(RIA* agent, RPlan* node, int count, const double* weights, double* features) {
    // The count must match exactly because the last loop reads weights[19] to weights[22] without
    // a bound of its own.
    if (count != kAttackApproachFeatureCount) {
        debug_printf("Invalid #parameters for AttackApprFnc %d\n", count);
        return 0.0;
    }
    // FncTarget is given 23 but stops at its own 19 features, which leaves slots 19 to 22 free for
    // the record's terms.
    const double base = FncTarget(agent, node, count, weights, features);
    RShipIA* a = shipAgent(agent);
    ShipRecord* opponent = a ? a->TargetShip() : nullptr;
    const auto* approach = dynamic_cast<const AttackApproachPlan*>(node);
    // A node of another class has no attack record index, so it is scored on the 19 general
    // features with four zero terms.
    const AttackRecord* record =
        a && approach ? AttackRecordAt(a, approach->attackRecordIndex) : nullptr;
    double terms[4] = {0.0, 0.0, 0.0, 0.0};
    if (record && opponent) {
        static const char* const kLines[4] = {
            "shields high (%f) on %s\n", "zeltors high (%f) on %s\n", "photons high (%f) on %s\n",
            "targets high (%f) on %s\n"};
        terms[0] = AttackRecordShieldTerm(record, opponent);
        terms[1] = AttackRecordZeltorTerm(record, opponent);
        terms[2] = AttackRecordPhotonTerm(record, opponent);
        terms[3] = AttackRecordTargetTerm(record, opponent, a->PreferredTarget(), a->Weights());
        for (int k = 0; k < 4; ++k)
            if (terms[k] > kHighTerm) debug_printf(kLines[k], terms[k], opponent->name);
    }
    double sum = base;
    // Runs without a record too, so that slots 19 to 22 are overwritten with 0. With no opponent,
    // FncTarget has left slots 0 to 18 untouched and these four are the only ones written.
    for (int k = 0; k < 4; ++k) {
        const int i = kTargetFeatureCount + k;
        sum += weights[i] * terms[k];
        if (features) features[i] = terms[k];
    }
    return sum;
}

// ---- applicability ---------------------------------------------------------

int VMCTarget(RIA* agent, RPlan* node) {
    const char* name = node ? node->Name() : "";
    // At least one character must follow the prefix. The bare name "Target", which TargetXPlan
    // produces from a null or empty part name, is reported here and skipped.
    if (std::strlen(name) < kTargetNamePrefix + 1) {
        debug_printf("Bad plan name (%s) given to VMCTarget!\n", name);
        return 1;
    }
    char copy[kPlanSystemNameSize];
    // Works on a copy because UnderscoreToBlank edits in place and the node must keep its name.
    // "TargetLife_Support" becomes "TargetLife Support", and the part looked up is "Life Support".
    copyTextField(copy, name);
    UnderscoreToBlank(copy);
    const char* system = copy + kTargetNamePrefix;
    const ShipRecord* opponent = opponentOf(agent);
    if (!shipFindResource(opponent, system) && !shipFindSystem(opponent, system)) return 1;
    RShipIA* a = shipAgent(agent);
    // A preferred name counts only while the mode bit is set. BeginRoot sets both when the plan
    // was made for a chosen system; SelectPreferredSystem changes the name but not the bit.
    if ((a->mode & kAIModePreferredTarget) && host::equalNoCase(a->PreferredTarget(), system))
        return 2;
    return 0;
}

// Loitering is never skipped: the answer is 0 or 2. It is mandated when the target is out of sight
// for 50 ticks or more, or when it is disabled and the agent was only meant to disable it.
int LoiterApplicability(RIA* agent, RPlan*) {
    RShipIA* a = shipAgent(agent);
    ShipRecord* opponent = a ? a->TargetShip() : nullptr;
    if (!opponent) return 0;
    const int unseen = a->TicksUnseen(opponent);
    // A negative count is treated like a long absence and mandates loitering too. At 49 ticks the
    // disabled test below still decides; at 50 it is no longer reached.
    if (unseen < 0 || unseen >= 50) return 2;
    if (!(opponent->flags & kShipDisabled)) return 0;
    if (a->IsEnemyToDisable(opponent)) {
        debug_printf("Mandating loitering since %s disabled\n", opponent->name);
        return 2;
    }
    return 0;
}

int PlanetNearApplicability(RIA* agent, RPlan*) {
    // The query needs somewhere to put the distance; only whether a body was found matters here.
    double distance = 0.0;
    return FindClosestNearbyPlanet(shipOf(agent), kPlanetNearRange, distance) ? 0 : 1;
}

int EvadeApplicability(RIA* agent, RPlan*) {
    ShipRecord* ship = shipOf(agent);
    return ship && AIConditionHolds(ship->fleeWhen) ? 1 : 0;
}

// While the ship's attack condition holds, the node is mandated. Otherwise, and without a ship, it
// stays eligible and competes on utility.
int TargetApplicability(RIA* agent, RPlan*) {
    ShipRecord* ship = shipOf(agent);
    return ship && AIConditionHolds(ship->attackWhen) ? 2 : 0;
}

// The order of the tests matters. The two mandates come before the range limits, so a crippled
// ship with its opponent closing head on must face and shoot even at a distance that would
// otherwise be too close.
int FaceAndShootMandated(RIA* agent, RPlan*) {
    // Comes before the difficulty and ship checks, so a forced answer holds even for an agent
    // without a ship or target.
    if (g_planValue.forcedFaceAndShoot >= 0) return g_planValue.forcedFaceAndShoot;
    if (GetAIDifficulty() < 2) return 1;
    ShipRecord* ship = shipOf(agent);
    ShipRecord* opponent = opponentOf(agent);
    if (!ship || !opponent || (ship->flags & kShipCloaked)) return 1;
    const double top = AIShipTopSpeed(ship);
    // Too slow means a present top speed below a tenth of maxVelocity, with that limit capped at
    // 20. A maxVelocity of 150 gives 15, so a top speed of 12 qualifies; a maxVelocity of 300
    // gives 20, not 30.
    const double slow = std::min(20.0, 0.1 * static_cast<double>(ship->maxVelocity));
    const double d = AIShipDistance(ship, opponent);
    if (slow > top && d < 5000.0 && FaceAndShootAimTest(ship, opponent)) return 2;
    if (d < 6000.0 && AIShipNearDeath(ship) && FaceAndShootAimTest(ship, opponent) &&
        (AnyBeamBankReady(ship) || AnyTubeReady(ship))) {
        debug_printf("FaceAndShoot mandated for %s since it's near death.\n", ship->name);
        return 2;
    }
    // Large ships push both limits outwards. With radii adding up to 300 the node is eligible only
    // between 1300 and 5300, both ends excluded.
    const double radii = static_cast<double>(opponent->radius) + static_cast<double>(ship->radius);
    if (d <= radii + 1000.0) return 1;  // too close
    if (d >= radii + 5000.0) return 1;  // too far
    return 0;
}

// Unless forced, the answer is 1 or 2 and never 0, so this fight does not compete on utility: it
// is either required or left out.
int TractorFightMandated(RIA* agent, RPlan*) {
    if (g_planValue.forcedTractorFight >= 0) return g_planValue.forcedTractorFight;
    if (GetAIDifficulty() < 2) return 1;
    RShipIA* a = shipAgent(agent);
    const ShipRecord* ship = a ? a->Ship() : nullptr;
    if (!ship || !ship->tractoredBy) return 1;
    return a->FindEnemy(ship->tractoredBy) ? 2 : 1;
}

int WaitToSeeEnemyApplicability(RIA* agent, RPlan*) {
    RShipIA* a = shipAgent(agent);
    ShipRecord* opponent = a ? a->TargetShip() : nullptr;
    if (!opponent) return 0;
    // A cloaked target unseen for 40 ticks or more mandates waiting, and this is tested before
    // visibility. Otherwise a visible target makes waiting pointless, and one merely out of sight
    // leaves it eligible.
    if ((opponent->flags & kShipCloaked) && a->TicksUnseen(opponent) >= 40) return 2;
    return CanSeeShip(a, opponent) ? 1 : 0;
}

// Both values are replaced at once; pass -1 for the one that should go on deciding for itself. A
// value of 0 or more is returned by the test unchanged, so it should be 0, 1 or 2.
void planValueForceMandates(int tractorFight, int faceAndShoot) {
    g_planValue.forcedTractorFight = tractorFight;
    g_planValue.forcedFaceAndShoot = faceAndShoot;
}

// The empty braces apply the member initialisers, so both fields go back to -1 and not to 0.
void planValueReset() { g_planValue = {}; }

// ---- makers ----------------------------------------------------------------

LearningKey MakeLearningKey(const ShipRecord* ship, const ShipRecord* opponent) {
    LearningKey out{};
    // Four characters and a terminator each, so the joined key is at most eight characters and
    // fits key[9]. Names "abcdef" and "xyz" give "abcdxyz".
    char own[5] = {}, other[5] = {};
    if (ship) copyTextField(own, ship->defName);
    if (opponent) copyTextField(other, opponent->defName);
    std::snprintf(out.key, sizeof out.key, "%s%s", own, other);
    if (ship) copyTextField(out.directory, ship->classDir);
    return out;
}

RLearningInfo* MakeDamageLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, nullptr, true);
}
// Function and count belong together: AttackApprFnc answers 0.0 for any count but this one.
RLearningInfo* MakeAttackApproachLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, AttackApprFnc, kAttackApproachFeatureCount, nullptr,
                      true);
}
// With no features there are no weights to learn, and no monitor is attached to measure a run.
RLearningInfo* MakeConstantLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, ConstantFeature, 0, nullptr, false);
}
RLearningInfo* MakeEvadeLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, EvadeApplicability,
                      true);
}
RLearningInfo* MakeHideLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount,
                      PlanetNearApplicability, true);
}
RLearningInfo* MakeLoiterLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, LoiterApplicability,
                      true);
}
RLearningInfo* MakeTargetLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, TargetApplicability,
                      true);
}
// VMCTarget reads the part from the node's name, so this maker suits only nodes named as
// TargetXPlan names them.
RLearningInfo* MakeTargetXLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, VMCTarget, true);
}
RLearningInfo* FaceAndShootLSFnc(RIA* agent, RPlan* node, int planNumber) {
    const ShipRecord* ship = shipOf(agent);
    debug_printf("FaceAndShootLSFnc called for %s\n", ship ? ship->name : "");
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, FaceAndShootMandated,
                      true);
}
RLearningInfo* MakeTractorFightLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount, TractorFightMandated,
                      true);
}
RLearningInfo* MakeWaitToSeeEnemyLearningInfo(RIA* agent, RPlan* node, int planNumber) {
    return makeRecord(agent, node, planNumber, FncTarget, kTargetFeatureCount,
                      WaitToSeeEnemyApplicability, true);
}

RProcess* MakeRewardAndHarmMonitor(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    RRSVar* record = RRSVar::New();
    // The monitor gets the record through a variable, which holds a null pointer when there is no
    // node.
    record->SetPointer(node ? node->learning : nullptr);
    RProcess* process = new RRewardAndHarmMonitor(AgentVar(agent), record);
    return PlanBuildEnd(process);
}

// ---- entry functions -------------------------------------------------------

RProcess* MakeAttackingFlagProcess(RIA* agent, RPlan*) {
    return flagProcess<SetAttackingFlagProcess>(agent);
}
RProcess* MakeFleeingFlagProcess(RIA* agent, RPlan*) {
    return flagProcess<SetFleeingFlagProcess>(agent);
}
RProcess* MakeFakingFlagProcess(RIA* agent, RPlan*) {
    return flagProcess<SetFakingFlagProcess>(agent);
}
RProcess* MakeFightingTractoringFlagProcess(RIA* agent, RPlan*) {
    debug_printf("  loading TractorFightProcess\n");
    return flagProcess<SetFightingTractoringFlagProcess>(agent);
}

// Passes on the name as given, so a part given as "TFHull" becomes the preferred part with its
// "TF". A node of another class leaves the agent's choice unchanged.
RProcess* SelectPreferredSystem(RIA* agent, RPlan* node) {
    RShipIA* a = shipAgent(agent);
    const auto* target = dynamic_cast<const TargetXPlan*>(node);
    if (a && target) a->SetPreferredTarget(target->systemName);
    return nullptr;
}

// Uses the same index that AttackApprFnc scored, so the record selected for the attack is the one
// the node was valued by.
RProcess* SelectAttackRecord(RIA* agent, RPlan* node) {
    RShipIA* a = shipAgent(agent);
    const auto* approach = dynamic_cast<const AttackApproachPlan*>(node);
    if (a && approach) a->SelectAttackSubRecord(approach->attackRecordIndex);
    return nullptr;
}

RProcess* SetPhotonDistance1000(RIA* agent, RPlan*) { return setPhotonDistance(agent, 750.0); }
RProcess* SetPhotonDistance1500(RIA* agent, RPlan*) { return setPhotonDistance(agent, 1250.0); }
RProcess* SetPhotonDistance2000(RIA* agent, RPlan*) { return setPhotonDistance(agent, 1750.0); }
RProcess* SetZeltorDistance1000(RIA* agent, RPlan*) { return setZeltorDistance(agent, 1000.0); }
RProcess* SetZeltorDistance1500(RIA* agent, RPlan*) { return setZeltorDistance(agent, 1500.0); }
RProcess* SetZeltorDistance2000(RIA* agent, RPlan*) { return setZeltorDistance(agent, 2000.0); }
RProcess* SetZeltorDistance2500(RIA* agent, RPlan*) { return setZeltorDistance(agent, 2500.0); }
RProcess* SetZeltorDistance3000(RIA* agent, RPlan*) { return setZeltorDistance(agent, 3000.0); }

// ---- nodes -----------------------------------------------------------------

TargetXPlan::TargetXPlan(const char* name, RIA* agent_, RPlan* child, int planNumber)
    : RPlan("TargetX", kPlanSequence, {child}, agent_, MakeTargetXLearningInfo, planNumber,
            SelectPreferredSystem) {
    const std::string given = name ? name : "";
    std::string part = given.rfind("TF", 0) == 0 ? given.substr(2) : given;
    SetName(("Target" + part.substr(0, kTargetXNameMax)).c_str());
    copyTextField(systemName, given);
}

AttackApproachPlan::AttackApproachPlan(const char* name, RIA* agent_, RPlan* child,
                                       int attackRecordIndex_, LearningMaker maker, int planNumber)
    : RPlan(name, kPlanSequence, {child}, agent_, maker, planNumber, SelectAttackRecord),
      attackRecordIndex(attackRecordIndex_) {}
