// The plan library's value functions and learning records. Every plan
// node that takes part in a learned choice gets its learning record from
// one of the makers below, which fix its feature function (reward and harm
// estimated from features of the agent's ship and its opponent, the
// agent's current target), the number of features and the applicability
// test that may exclude or mandate the node before the utility draw. The
// records are RDamageLearningInfo: reward is the harm done to the
// opponent, harm the damage taken while the node runs.
//
// Also the entry functions that choice and sequence nodes run when they
// are entered (they set a field of the agent or start a flag process), and
// the two node classes whose own fields those functions read.
#pragma once

#include "ai/kernel/plan.h"

class RIA;
class RLearningInfo;
class RProcess;
struct ShipRecord;
struct ShipResource;

constexpr int kTargetFeatureCount = 19;
constexpr int kAttackApproachFeatureCount = 23;
// A feature of magnitude above this is reported as it is weighed.
constexpr double kBigFeatureValue = 20.0;

// ---- feature functions ----
// 1.0, touching nothing.
double ConstantFeature(RIA* agent, RPlan* node, int count, const double* weights, double* features);
// The 19 features of the agent's ship and its opponent: the efficiencies of
// the ship's primary and secondary weapons, "Shields", "Impulse" and "Life
// Support" (0..4), the same for the opponent (5..9), the seven target
// evaluators (10..16), ln(1 + s) for the seconds until a beam bank (17)
// and a photon tube (18) is ready. Only the features below `count` are
// stored and weighed; a count below 19 also prints "Wrong # params". 0.0,
// storing nothing, without a ship agent, ship or opponent.
double FncTarget(RIA* agent, RPlan* node, int count, const double* weights, double* features);
// FncTarget's 19 and the four terms (19..22: shields, beams, torpedoes,
// value) of the attack record the node (an AttackApproachPlan) stands for,
// 0 for each without a record. A count other than 23 gives 0.0 and a line.
double AttackApprFnc(RIA* agent, RPlan* node, int count, const double* weights, double* features);

// Feature i: the resource's efficiency clamped to 0..1.5 (a line when above
// 1.5); without a resource the feature is 0 and the sum is unchanged.
void ResourceEfficiencyFeature(const ShipResource* resource, const double* weights,
                               double* features, int i, double& sum);
// Feature i with its value as given (a line when |value| > 20).
void BasicFncAux2(const double* weights, double* features, double value, int i, double& sum);

// ---- applicability: 0 eligible, 1 skip, 2 take at once ----
// The node "Target<system>": 1 when the opponent has no resource and no
// system of that name (underscores read as blanks), 2 when it is the
// agent's preferred part, else 0.
int VMCTarget(RIA* agent, RPlan* node);
int LoiterApplicability(RIA* agent, RPlan* node);
// 1 when no planet, moon or sun lies within 10000 of the ship, else 0.
int PlanetNearApplicability(RIA* agent, RPlan* node);
int EvadeApplicability(RIA* agent, RPlan* node);
int TargetApplicability(RIA* agent, RPlan* node);
// 1 below AI difficulty 2 and for a cloaked ship; 2 for a ship too slow to
// manoeuvre with the opponent closing head on within 5000, or near death
// with the opponent closing head on within 6000 and a forward mount ready;
// else 1 closer than both radii + 1000 or at least both radii + 5000 away,
// 0 between.
int FaceAndShootMandated(RIA* agent, RPlan* node);
// 2 at difficulty 2 when the ship holding the agent's ship in its beam is
// one of the agent's enemies; else 1.
int TractorFightMandated(RIA* agent, RPlan* node);
int WaitToSeeEnemyApplicability(RIA* agent, RPlan* node);

// Tests of other modules: force the answers of the two mandate tests (a
// negative value lets the test decide, as it does after a reset).
void planValueForceMandates(int tractorFight, int faceAndShoot);
void planValueReset();

// The key and directory of the learning file of a ship against an
// opponent: the first four characters of each one's definition name (the
// opponent's left out when there is none) and the ship's class directory.
struct LearningKey {
    char key[9];
    char directory[9];
};
LearningKey MakeLearningKey(const ShipRecord* ship, const ShipRecord* opponent);

// ---- learning-record makers (agent, node, plan number) ----
RLearningInfo* MakeDamageLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeAttackApproachLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeConstantLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeEvadeLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeHideLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeLoiterLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeTargetLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeTargetXLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* FaceAndShootLSFnc(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeTractorFightLearningInfo(RIA* agent, RPlan* node, int planNumber);
RLearningInfo* MakeWaitToSeeEnemyLearningInfo(RIA* agent, RPlan* node, int planNumber);

// The monitor of a node's learning record: an RRewardAndHarmMonitor over
// the agent and the record.
RProcess* MakeRewardAndHarmMonitor(RIA* agent, RPlan* node);

// ---- entry functions ----
RProcess* MakeAttackingFlagProcess(RIA* agent, RPlan* node);
RProcess* MakeFleeingFlagProcess(RIA* agent, RPlan* node);
RProcess* MakeFakingFlagProcess(RIA* agent, RPlan* node);
RProcess* MakeFightingTractoringFlagProcess(RIA* agent, RPlan* node);
// The node's system name becomes the agent's preferred part; nothing to run.
RProcess* SelectPreferredSystem(RIA* agent, RPlan* node);
// The node's attack record becomes the agent's selected one.
RProcess* SelectAttackRecord(RIA* agent, RPlan* node);
// The torpedo attack distance: a draw x 500 + 750, 1250 or 1750.
RProcess* SetPhotonDistance1000(RIA* agent, RPlan* node);
RProcess* SetPhotonDistance1500(RIA* agent, RPlan* node);
RProcess* SetPhotonDistance2000(RIA* agent, RPlan* node);
// The beam attack distance: exactly 1000 ... 3000.
RProcess* SetZeltorDistance1000(RIA* agent, RPlan* node);
RProcess* SetZeltorDistance1500(RIA* agent, RPlan* node);
RProcess* SetZeltorDistance2000(RIA* agent, RPlan* node);
RProcess* SetZeltorDistance2500(RIA* agent, RPlan* node);
RProcess* SetZeltorDistance3000(RIA* agent, RPlan* node);

// ---- the nodes whose fields the entry and value functions read ----
constexpr int kPlanSystemNameSize = 32;  // 31 characters and a terminator

// A sequence node over one child, standing for one part of the opponent:
// named "Target" and the part's name (a leading "TF" dropped, at most 57
// characters of it), keeping the name as given as its system name; its
// record comes from MakeTargetXLearningInfo, its entry is
// SelectPreferredSystem.
class TargetXPlan : public RPlan {
public:
    TargetXPlan(const char* systemName, RIA* agent, RPlan* child, int planNumber);
    char systemName[kPlanSystemNameSize] = {};
};

// A sequence node over one child, standing for one attack record of the
// opponent; its entry is SelectAttackRecord. Made with a learning maker and
// a plan number, or without a record (null maker).
class AttackApproachPlan : public RPlan {
public:
    AttackApproachPlan(const char* name, RIA* agent, RPlan* child, int attackRecordIndex,
                       LearningMaker maker, int planNumber);
    int attackRecordIndex;
};
