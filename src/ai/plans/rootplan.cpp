/*
 * Builds the plan graph a fighting ship chooses from, and the process that starts with it.
 * MakeRootPlan assembles it from the leaves upwards, because a node needs its children when it is
 * made, and many parents share one child, so a change below shows on every path above. Choosing
 * downwards fixes one thing per level: the part to hit, the style and number of passes, the attack
 * record, the beam distance, the photon distance and the manoeuvre. BeginRoot prepares the agent
 * on entry and hands over the chosen system, if there is one. MakeAttackObjectPlan is the small
 * separate plan for attacking an object.
 */
#include "ai/plans/rootplan.h"

#include <cstdio>

#include "ai/combat/cloaking.h"
#include "ai/flight/leaf.h"
#include "ai/flight/shipagent.h"
#include "ai/manoeuvres/flagprocs.h"
#include "ai/plans/attackplans.h"
#include "ai/plans/evadeplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shootplans.h"
#include "ai/plans/targeting.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "ship/control/alert.h"
#include "ship/core/ship.h"

namespace {

// Parallel to the labels and plan numbers in passChain: entry i must set the distance that label i
// names. The same holds for kSetPhotonDistance.
const ProcessFactory kSetZeltorDistance[5] = {SetZeltorDistance1000, SetZeltorDistance1500,
                                              SetZeltorDistance2000, SetZeltorDistance2500,
                                              SetZeltorDistance3000};
const ProcessFactory kSetPhotonDistance[3] = {SetPhotonDistance1000, SetPhotonDistance1500,
                                              SetPhotonDistance2000};

// ---- the tree ----

RPlan* sequence(const char* name, i32 repeat, RPlan* child, RIA* agent, LearningMaker maker,
                int number, ProcessFactory entry = nullptr) {
    auto* node = new RPlan(name, kPlanSequence, {child}, agent, maker, number, entry);
    // Repeating is a field of the node and not a constructor argument, so it has to be set before
    // the node is handed out.
    node->repeat = repeat;
    return node;
}

// A choice built without agent and learning record: it gets the agent
// when the plan is installed.
RPlan* openChoice(const char* name, std::initializer_list<RPlan*> children) {
    // The zero number goes with the null maker: without a learning record there is nothing to file
    // under a number.
    return new RPlan(name, kPlanChoice, children, nullptr, nullptr, 0, nullptr);
}

// "Do1x", "Do2x", "Do3x" over the child, numbers from `first`.
RPlan* repeats(const char* name, RPlan* child, RIA* agent, int first) {
    // The choice itself takes the number before `first`. With first 71, "RepeatStrafe" is 70 and
    // its three children are 71, 72 and 73, so four numbers in a row must be free.
    RPlan* once = sequence("Do1x", 1, child, agent, MakeDamageLearningInfo, first);
    RPlan* twice = sequence("Do2x", 2, child, agent, MakeDamageLearningInfo, first + 1);
    RPlan* thrice = sequence("Do3x", 3, child, agent, MakeDamageLearningInfo, first + 2);
    return new RPlan(name, kPlanChoice, {once, twice, thrice}, agent, MakeDamageLearningInfo,
                     first - 1, nullptr);
}

// Photon distances over the manoeuvre choice, beam distances over that,
// the fourteen attack approaches over that: one pass chain.
RPlan* passChain(RIA* agent, RPlan* manoeuvres, const char* photonName, int photonFirst,
                 const char* zeltorName, int zeltorFirst, const char* approachName,
                 int approachFirst) {
    static const char* const kPhoton[3] = {"D1000", "D1500", "D2000"};
    static const char* const kZeltor[5] = {"D1000", "D1500", "D2000", "D2500", "D3000"};
    // All three nodes hold the same manoeuvres pointer and differ only in label, number and the
    // distance set on entry. The beam and approach levels share their child in the same way, so a
    // chain adds 25 nodes instead of a full copy per path.
    RPlan* photon[3];
    for (int i = 0; i < 3; ++i)
        photon[i] = sequence(kPhoton[i], 1, manoeuvres, agent, MakeDamageLearningInfo,
                             photonFirst + i, kSetPhotonDistance[i]);
    RPlan* photonChoice = openChoice(photonName, {photon[0], photon[1], photon[2]});
    RPlan* zeltor[5];
    for (int i = 0; i < 5; ++i)
        zeltor[i] = sequence(kZeltor[i], 1, photonChoice, agent, MakeDamageLearningInfo,
                             zeltorFirst + i, kSetZeltorDistance[i]);
    RPlan* zeltorChoice =
        openChoice(zeltorName, {zeltor[0], zeltor[1], zeltor[2], zeltor[3], zeltor[4]});
    RPlan* approach[14];
    for (int i = 0; i < 14; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%d", i);
        // The loop index is the attack record index as well as the offset of the plan number, so
        // A3 of the strafing chain stands for record 3 and has number 103.
        approach[i] = new AttackApproachPlan(name, agent, zeltorChoice, i,
                                             MakeAttackApproachLearningInfo, approachFirst + i);
    }
    RPlan* approaches = openChoice(approachName, {});
    // Children are adopted in index order, so A0 to A13 keep their places in the choice.
    for (RPlan* node : approach) PlanAdoptChild(approaches, node);
    return approaches;
}

RPlan* makeTarget(RIA* agent) {
    // Five manoeuvres at the bottom of the strafing chain. Under 14 approaches, 5 beam and 3
    // photon distances that makes 14 * 5 * 3 * 5 = 1050 different passes, before the choice of
    // one, two or three repeats.
    RPlan* strafe = openChoice(
        "Strafe", {new RPlan("DiveToSide", agent, MakeDamageLearningInfo, 190, BuildDiveToSide),
                   new DiveAndVeerPlan("DiveAndVeer1500", 1500.0, agent, 191),
                   new DiveAndVeerPlan("DiveAndVeer2000", 2000.0, agent, 192),
                   new DiveAndVeerPlan("DiveAndVeer2500", 2500.0, agent, 193),
                   new RPlan("DiveAttackSiteAndVeer", agent, MakeDamageLearningInfo, 194,
                             BuildDiveAttackSiteAndVeer)});
    // The number blocks must not run into each other: approaches take 100 to 113, beam distances
    // 140 to 144, photon distances 150 to 152 and the manoeuvres start at 190. The slug chain uses
    // 80 to 93, 120 to 124, 130 to 132, 170 and 171.
    RPlan* repeatStrafe = repeats(
        "RepeatStrafe",
        passChain(agent, strafe, "PhotonDa", 150, "ZeltorDa", 140, "PStrafeAp", 100), agent, 71);
    RPlan* slug =
        openChoice("Slug", {new StickToTargetShipPlan(agent, MakeDamageLearningInfo, 170),
                            new RPlan("StickToAttackSiteAndVeer", agent, MakeDamageLearningInfo,
                                      171, BuildStickToAttackSiteAndVeer)});
    RPlan* repeatSlug =
        repeats("RepeatSlug",
                passChain(agent, slug, "PhotonDb", 130, "ZeltorDb", 120, "PSlugAp", 80), agent, 61);
    // The attacking form of this plan, used once a part has been chosen. MakeRootPlan makes a
    // second one in the facing form, which stands directly under the root.
    RPlan* face = new FaceAndShootPlan(agent, FaceAndShootLSFnc, 22, kFaceAndShootAttacking);
    RPlan* slugOrStrafe = openChoice("SlugOrStrafe", {repeatStrafe, repeatSlug, face});
    struct System {
        const char* name;
        int number;
    };
    // The names must match resource or system names of the opponent, or VMCTarget skips the node.
    // The list order is the order of the children; the plan numbers 51 to 59 are given separately
    // and do not follow it.
    static constexpr System kSystems[] = {
        {"Photons", 57},     {"Zeltors", 58}, {"Warp", 52}, {"Impulse", 53}, {"Sensors", 54},
        {"Engineering", 55}, {"Tractor", 56}, {"Hull", 51}, {"Cloak", 59},
    };
    RPlan* systems[9];
    // All nine nodes share one slugOrStrafe, so the part aimed at changes while the whole attack
    // below stays the same.
    for (int i = 0; i < 9; ++i)
        systems[i] = new TargetXPlan(kSystems[i].name, agent, slugOrStrafe, kSystems[i].number);
    // Being entered starts the attacking flag process. The maker's test mandates this node while
    // the ship's attack condition holds.
    auto* target = new RPlan("Target", kPlanChoice, {}, agent, MakeTargetLearningInfo, 50,
                             MakeAttackingFlagProcess);
    for (RPlan* node : systems) PlanAdoptChild(target, node);
    return target;
}

RPlan* makeTractorFightTarget(RIA* agent) {
    // The inner choice has no maker. Whether to fight the tractor at all is decided by the record
    // of TractorFightTarget above it, before a part is chosen.
    RPlan* fight = new RPlan("TractorFight", kPlanChoice,
                             {new TractorFight1Plan(agent, MakeDamageLearningInfo, 25),
                              new TractorFight2Plan(agent, MakeDamageLearningInfo, 26)},
                             agent, nullptr, 0, nullptr);
    return new RPlan("TractorFightTarget", kPlanChoice,
                     {new TargetXPlan("TFPhotons", agent, fight, 27),
                      new TargetXPlan("TFZeltors", agent, fight, 26),
                      new TargetXPlan("TFTractor", agent, fight, 28),
                      new TargetXPlan("TFHull", agent, fight, 29)},
                     agent, MakeTractorFightLearningInfo, 25, MakeFightingTractoringFlagProcess);
}

}  // namespace

// The root has no learning record; BeginRoot is its entry function, so the set-up is done whenever
// the root is entered.
RootPlan::RootPlan(RIA* agent, std::initializer_list<RPlan*> children)
    : RPlan("PRoot", kPlanChoice, children, agent, nullptr, 0, BeginRoot) {}

// The seven branches are ruled out or forced by their own tests. Below difficulty 2, for example,
// the tractor fight and the facing plan both answer 1, which leaves loiter, fake, target, evade
// and wait, unless a forced answer says otherwise.
RPlan* MakeRootPlan(RIA* agent, const char* chosenSystem) {
    RPlan* face = new FaceAndShootPlan(agent, FaceAndShootLSFnc, 22, kFaceAndShootFacing);
    RPlan* target = makeTarget(agent);
    RPlan* evade =
        new RPlan("Evade", kPlanChoice,
                  {new RPlan("SpiralAway", agent, MakeDamageLearningInfo, 31, BuildSpiralAway),
                   new RPlan("EvasiveRun", agent, MakeDamageLearningInfo, 32, BuildEvasiveRun),
                   new HideBehindPlanetPlan(agent, MakeHideLearningInfo, 33)},
                  agent, MakeEvadeLearningInfo, 30, MakeFleeingFlagProcess);
    RPlan* whichFake = openChoice("WhichFake", {new DiveNowPlan("DiveNow2500", 2500.0, agent, 15),
                                                new DiveNowPlan("DiveNow2000", 2000.0, agent, 16)});
    // Has the shape that repeats() builds, but is written out because this choice needs an entry
    // function and repeats() passes none. Numbers run from 5 for the choice to 8 for "Do3x".
    RPlan* fake = new RPlan("Fake", kPlanChoice,
                            {sequence("Do1x", 1, whichFake, agent, MakeDamageLearningInfo, 6),
                             sequence("Do2x", 2, whichFake, agent, MakeDamageLearningInfo, 7),
                             sequence("Do3x", 3, whichFake, agent, MakeDamageLearningInfo, 8)},
                            agent, MakeDamageLearningInfo, 5, MakeFakingFlagProcess);
    RPlan* wait =
        new RPlan("WaitToSeeEnemy", agent, MakeWaitToSeeEnemyLearningInfo, 20, BuildWaitToSeeEnemy);
    RPlan* loiter =
        new RPlan("LoiterAroundShip", agent, MakeLoiterLearningInfo, 21, BuildLoiterAroundShip);
    RPlan* tractor = makeTractorFightTarget(agent);
    auto* root = new RootPlan(agent, {loiter, fake, tractor, face, target, evade, wait});
    // A null name leaves chosenTarget as it was constructed. BeginRoot looks only at its first
    // character, so an empty name counts as no choice.
    if (chosenSystem) copyTextField(root->chosenTarget, chosenSystem);
    return root;
}

RProcess* BeginRoot(RIA* agent, RPlan* node) {
    PlanBuildBegin();
    // The ship and the agent are tested separately, so each step is done as far as its own object
    // is there, and the monitors are built either way.
    RShipIA* shipAgent = PlanShipAgent(agent);
    if (ShipRecord* ship = PlanShip(agent)) shipSetAlert(ship, kShipRedAlert);
    // Drops any object the agent was attacking before, so that this plan starts on its ship target
    // alone.
    if (shipAgent) shipAgent->SetAttackObject(nullptr);
    RRSVar* agentVar = AgentVar(agent);
    // Both monitors watch the same agent variable and are joined under one RDisabling, which is
    // the single process returned for the root.
    RProcess* root = new RDisabling(new MonitorTarget(agentVar), new MonitorCloaking(agentVar));
    const auto* plan = dynamic_cast<const RootPlan*>(node);
    if (plan && plan->chosenTarget[0]) {
        if (shipAgent) {
            // The bit and the name are needed together for VMCTarget to answer 2. With "Warp"
            // chosen, the node "TargetWarp" is then mandated if the opponent has that part.
            // Without a chosen system both are left as they were.
            shipAgent->mode |= kAIModePreferredTarget;
            shipAgent->SetPreferredTarget(plan->chosenTarget);
        }
        debug_printf("node->GetChosenTarget() %s\n", plan->chosenTarget);
    }
    return PlanBuildEnd(root);
}

// BeginRoot would not do as the entry here, because it clears the attack object. The plan has no
// learning records, and its root has a single child, so nothing is drawn.
RPlan* MakeAttackObjectPlan(RIA* agent) {
    return new RPlan("PRoot", kPlanSequence,
                     {new RPlan("AttackObjectPlan", agent, nullptr, 0, BuildAttackObject)}, agent,
                     nullptr, 0, MakeGoToRedAlertProcess);
}

RProcess* MakeGoToRedAlertProcess(RIA* agent, RPlan* /*node*/) {
    PlanBuildBegin();
    // The alert is raised by a process once it runs, whereas BeginRoot sets it directly while
    // building.
    return PlanBuildEnd(new GoToRedAlertProcess(AgentVar(agent)));
}
