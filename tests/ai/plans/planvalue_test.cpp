// The plan value functions: FncTarget feature by feature (efficiencies
// clamped with their line, the aspect and distance features, the readiness
// logarithms in seconds), a short count that stays inside its arrays, no
// opponent; AttackApprFnc's four terms; the applicability tests as tables;
// the makers and the entry functions.
#include "ai/plans/planvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/combat/harm.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "ship/core/condition.h"
#include "ship/core/resource.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;
using combattest::Mount;

// One mount at the ship's own origin, pointing along +z, which is where Beta stands; Alpha
// therefore has exactly one bank, number 0, and no torpedo tube.
const std::vector<Mount> kForwardBank = {{{0, 0, 0}, {0, 0, 1}, kBeamArc}};

// Every test starts from the same pair: Alpha with one forward bank, and unarmed Beta 3000 ahead
// of it as the stored target of Alpha's agent. The value and applicability functions take the
// agent directly, so they are called without running a plan. A null node is passed wherever the
// result depends on the ships alone.
class PlanValueTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        // A fixed frame time makes the time counts repeatable; the cloaking test below relies on
        // them landing on exactly 40 and 50.
        aitest::setFrameTime(dev, 50);
        // Beta first in the ship list, so no tracker extrapolates it.
        beta = ships.armed("Beta", {0, 0, 3000}, {}, {});
        alpha = ships.armed("Alpha", {0, 0, 0}, kForwardBank, {});
        ArmedShips::moving(beta, Vector3d(), 50);
        agent = GetShipAI(alpha);
        // The stored target is the opponent the functions look at. Tests of the case without one
        // store a null ship over it.
        agent->StoreTarget(beta);
    }
    void TearDown() override {
        // The attack records made through `ships` are released first, while the world set up by
        // the base class still stands.
        ships.freeAttackPoints();
        AITest::TearDown();
    }
    ArmedShips ships;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    // Obtained from GetShipAI and not deleted by the fixture.
    RShipIA* agent = nullptr;
};

// The 19 features fall into four groups: 0 to 4 are Alpha's part efficiencies, 5 to 9 the same
// five parts of Beta, 10 to 15 the aspect, and 16 to 18 the logarithms of distance, bank readiness
// and tube readiness. A part the ship doesn't have counts as 0.
TEST_F(PlanValueTest, FncTargetFeatureByFeature) {
    ArmedShips::resource(alpha, "Shields", 2.0f);       // clamped to 1.5, with a line
    ArmedShips::resource(alpha, "Impulse", -0.5f);      // clamped to 0
    ArmedShips::resource(alpha, "Life Support", 0.5f);  // as it is
    // Recharging leaves the bank's efficiency at 1.0 in feature 0; the 2500 ms show only in
    // feature 17.
    ArmedShips::recharging(ArmedShips::bankResource(alpha, 0), 2500.0f);
    ArmedShips::resource(beta, "Shields", 0.25f);
    // The buffer starts at -7, which no feature takes here, so a slot left unwritten would show.
    std::vector<double> weights(19), features(19, -7.0);
    // The weights 1 to 19 all differ, so a value paired with the wrong weight changes the sum.
    // Shields at 1.5 in slot 2 must add 3 * 1.5 = 4.5.
    for (int i = 0; i < 19; ++i) weights[i] = i + 1;
    const double sum = FncTarget(agent, nullptr, 19, weights.data(), features.data());
    const double expected[19] = {
        1.0,
        0.0,
        1.5,
        0.0,
        0.5,  // Alpha: Zeltors, no Photons, Shields, Impulse, Life Support
        0.0,
        0.0,
        0.25,
        0.0,
        0.0,  // Beta: only Shields
        0.0,
        1.0,
        0.0,
        0.0,
        0.0,
        0.0,  // Alpha lies behind Beta
        std::log(3000.0),
        std::log(3.5),  // 2500 ms until the bank is ready: ln(1 + 2.5)
        std::log(2.0),  // no tube: 1000 ms
    };
    // The sum is built again from the expected values: 22 from the efficiencies and the aspect, 17
    // * ln 3000 = 136.11, 18 * ln 3.5 = 22.55 and 19 * ln 2 = 13.17, about 193.83 together.
    double weighed = 0.0;
    for (int i = 0; i < 19; ++i) {
        EXPECT_NEAR(features[i], expected[i], 1e-12) << "feature " << i;
        weighed += weights[i] * expected[i];
    }
    EXPECT_NEAR(sum, weighed, 1e-9);
    EXPECT_TRUE(logged("(2) rsrc Shields rsrc->eff 2.000000 too high!\n"));
    EXPECT_FALSE(logged("Wrong # params"));
    // The largest feature is ln 3000, about 8.01, well under the limit of 20 that the report
    // needs.
    EXPECT_FALSE(logged("Big val"));
    // Without a buffer the same sum.
    EXPECT_NEAR(FncTarget(agent, nullptr, 19, weights.data(), nullptr), sum, 1e-12);
}

// Without an opponent the result is 0 and the buffer isn't even cleared, so a caller must not read
// features after such a call. A null agent gives 0 as well.
TEST_F(PlanValueTest, FncTargetWithoutAnOpponentLeavesTheBufferAlone) {
    agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
    std::vector<double> weights(19, 1.0), features(19, -7.0);
    EXPECT_EQ(FncTarget(agent, nullptr, 19, weights.data(), features.data()), 0.0);
    EXPECT_EQ(features, std::vector<double>(19, -7.0));
    EXPECT_EQ(FncTarget(nullptr, nullptr, 19, weights.data(), features.data()), 0.0);
}

TEST_F(PlanValueTest, AShortCountStoresAndWeighsOnlyItsFeatures) {
    // Arrays of exactly 17: the sanitizer sees any access past them.
    auto weights = std::make_unique<double[]>(17);
    auto features = std::make_unique<double[]>(17);
    // With every weight at 1 the result must equal the plain sum of the stored features.
    for (int i = 0; i < 17; ++i) weights[i] = 1.0;
    const double sum = FncTarget(agent, nullptr, 17, weights.get(), features.get());
    double stored = 0.0;
    for (int i = 0; i < 17; ++i) stored += features[i];
    EXPECT_NEAR(sum, stored, 1e-12);
    // Slot 16, the distance, is the last that fits. The two readiness logarithms, 17 and 18, are
    // left out of both the buffer and the sum.
    EXPECT_NEAR(features[16], std::log(3000.0), 1e-12);
    // The wrong count is only reported and the call still gives a value, whereas AttackApprFnc
    // gives 0 for a wrong count.
    EXPECT_TRUE(logged("Wrong # params for FncTarget (17)\n"));
}

// BasicFncAux2 stores one value at its index and adds it, weighted, to the running sum. The limit
// applies to the magnitude and is exclusive: 20.0 passes in silence, -20.5 is reported.
TEST_F(PlanValueTest, BigValuesAreReportedAboveTwenty) {
    double weights[3] = {1, 1, 1}, features[3] = {};
    double sum = 0.0;
    BasicFncAux2(weights, features, 20.0, 0, sum);
    EXPECT_FALSE(logged("Big val"));
    BasicFncAux2(weights, features, -20.5, 1, sum);
    EXPECT_TRUE(logged("Big val[1]=-20.500000 in BasicFncAux2!\n"));
    // A reported value still counts: 20.0 - 20.5 = -0.5, which a double holds exactly.
    EXPECT_EQ(sum, -0.5);
    // A coincident opponent: ln 0 is reported as feature 16.
    beta->object->position = alpha->object->position;
    std::vector<double> w(19, 0.0), f(19, 0.0);
    FncTarget(agent, nullptr, 19, w.data(), f.data());
    // The logarithm of 0 is kept at the finite -1e30. Minus infinity times a zero weight would be
    // NaN and would spoil the whole sum.
    EXPECT_EQ(f[16], -1e30);
    EXPECT_TRUE(logged("Big val[16]="));
}

// The count of 23 is the 19 features of FncTarget plus four terms, in slots 19 to 22, for the
// attack record that the node's index selects.
TEST_F(PlanValueTest, AttackApproachAddsTheFourTermsOfItsRecord) {
    ArmedShips::resource(beta, "Shields", 0.5f);
    AttackRecord* record = ships.attackPoint(beta);
    record->beamsInArc = {0, 1};
    record->beamsNearArc = {0, 1, 2};
    beta->primaryDamage = 10;
    AttackApproachPlan node("A0", agent, nullptr, 0, nullptr, 100);
    // Only one record exists for Beta, so index 1 points past the end of the list.
    AttackApproachPlan past("A1", agent, nullptr, 1, nullptr, 101);
    std::vector<double> weights(23, 0.0), features(23, -7.0);
    // All other weights are 0, so the result shows slot 20 alone.
    weights[20] = 2.0;
    // With two beams in the arc and three near it the logarithm is ln(1 + 3), about 1.386. Times
    // 10 this makes 13.86, and the weight of 2 brings the result to about 27.73.
    const double beams = std::log(1.0 + 0.5 * 2 * 3) * 10;
    EXPECT_NEAR(AttackApprFnc(agent, &node, 23, weights.data(), features.data()), 2.0 * beams,
                1e-9);
    EXPECT_NEAR(features[20], beams, 1e-12);
    EXPECT_EQ(features[19], 0.0);  // no sub-target names a shield
    // An index past the list: the terms of no record.
    EXPECT_EQ(AttackApprFnc(agent, &past, 23, weights.data(), features.data()), 0.0);
    // The 13.86 of the previous call is overwritten with 0, so a reused buffer doesn't carry terms
    // from one record to another.
    EXPECT_EQ(features[20], 0.0);
    // Any other count: nothing.
    EXPECT_EQ(AttackApprFnc(agent, &node, 19, weights.data(), features.data()), 0.0);
    EXPECT_TRUE(logged("Invalid #parameters for AttackApprFnc 19\n"));
}

// The applicability functions answer 0 for eligible, 1 for excluded and 2 for mandated. Below
// difficulty 2, or with Alpha cloaked, the answer is 1 before either mandate is looked at. After
// that come the mandates for a dying ship and for a slow one, and then the distance band.
TEST_F(PlanValueTest, FaceAndShootMandatedAsATable) {
    struct Case {
        const char* name;
        int difficulty;
        double distance;  // between the centres; both radii are 20
        bool cloaked;
        bool nearDeath;  // Alpha's hull, a death-condition part, at 0.05
        bool ready;      // Alpha's forward bank ready
        bool slow;       // Alpha's impulse gone: top speed 0 below 20
        bool headOn;     // Beta faces Alpha
        int expected;
        const char* line;
    };
    // Both radii together are 40, so the plan is eligible strictly between 1040 and 5040, and both
    // bounds are excluded. A near-death row that misses one of its conditions falls back to this
    // band; at 5500 that gives 1.
    const Case cases[] = {
        {"difficulty 1", 1, 2000, false, false, true, false, true, 1, nullptr},
        {"difficulty 0, near death", 0, 2000, false, true, true, false, true, 1, nullptr},
        {"cloaked", 2, 2000, true, true, true, true, true, 1, nullptr},
        {"between the bounds", 2, 2000, false, false, true, false, true, 0, nullptr},
        {"500 beyond radii + 1000", 2, 1540, false, false, true, false, true, 0, nullptr},
        {"at radii + 1000", 2, 1040, false, false, true, false, true, 1, nullptr},
        {"just inside radii + 5000", 2, 5039, false, false, true, false, true, 0, nullptr},
        {"at radii + 5000", 2, 5040, false, false, true, false, true, 1, nullptr},
        {"near death, head on, ready", 2, 5500, false, true, true, false, true, 2,
         "FaceAndShoot mandated for Alpha since it's near death.\n"},
        {"near death, not facing", 2, 5500, false, true, true, false, false, 1, nullptr},
        {"near death, nothing ready", 2, 5500, false, true, false, false, true, 1, nullptr},
        {"near death, too far", 2, 6000, false, true, true, false, true, 1, nullptr},
        {"too slow, head on", 2, 4000, false, false, false, true, true, 2, nullptr},
        // At 5000 the slow test fails and the distance band decides.
        {"too slow, at 5000", 2, 5000, false, false, false, true, true, 0, nullptr},
    };
    // The flag makes the hull count for Alpha's death, so its health of 0.05 is what brings Alpha
    // near death.
    ShipResource* hull = ArmedShips::resource(alpha, "Hull");
    hull->flags |= kResDeathCondition;
    alpha->maxVelocity = 1000.0f;
    alpha->object->localVelocity = {0, 0, 50};  // closing on Beta
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture starts afresh for each row. Otherwise the line of the mandated row would
        // still be found in the rows after it.
        testsupport::captureDebugOutput();
        SetAIDifficulty(c.difficulty);
        beta->object->position = {0, 0, static_cast<float>(c.distance)};
        // Facing Alpha: turned half round about y.
        beta->object->orientation = c.headOn ? Matrix3{{-1, 0, 0, 0, 1, 0, 0, 0, -1}}
                                             : Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
        ArmedShips::moving(beta, Vector3d(), 50);
        // Beta has just been moved by hand. Dropping its tracker keeps the place it had in the
        // previous row out of this one.
        agent->RemoveTracker(beta);
        alpha->flags = c.cloaked ? alpha->flags | kShipCloaked : alpha->flags & ~kShipCloaked;
        hull->health = c.nearDeath ? 0.05f : 1.0f;
        // The rows share one bank, so the recharging flag of an earlier row is cleared before this
        // row sets its own.
        ArmedShips::bankResource(alpha, 0)->flags &= ~kResRecharging;
        if (!c.ready) ArmedShips::recharging(ArmedShips::bankResource(alpha, 0), 100.0f);
        // A null impulse is the row that isn't slow; a part at efficiency 0 brings the top speed
        // down to 0.
        alpha->impulse = c.slow ? ArmedShips::resource(alpha, "Impulse", 0.0f) : nullptr;
        EXPECT_EQ(FaceAndShootMandated(agent, nullptr), c.expected);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
        }
        // The line belongs to the near-death mandate alone: "too slow, head on" also gives 2 but
        // must not write it.
        EXPECT_EQ(logged("FaceAndShoot mandated"), c.line != nullptr);
    }
}

// The plan is mandated only when an enemy holds Alpha in its tractor beam. In the other rows it is
// excluded, never merely eligible.
TEST_F(PlanValueTest, TractorFightMandatedAsATable) {
    ShipRecord* gamma = ships.make("Gamma", 0, 500, 0);
    struct Case {
        const char* name;
        int difficulty;
        int holder;  // 0 nobody, 1 Beta
        bool holderIsEnemy;
        int expected;
    };
    const Case cases[] = {
        {"difficulty 1", 1, 1, true, 1},
        {"nobody holds the ship", 2, 0, false, 1},
        {"an enemy holds it", 2, 1, true, 2},
        {"a ship that is no enemy holds it", 2, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAIDifficulty(c.difficulty);
        agent->ClearEnemies();
        // Gamma is an enemy in every row, so the list is never empty; what matters is whether the
        // holder itself is on it.
        agent->AddEnemyToKill(gamma);
        // An enemy that is only to be disabled counts as much as one to be killed.
        if (c.holderIsEnemy) agent->AddEnemyToDisable(beta);
        alpha->tractoredBy = c.holder ? beta : nullptr;
        EXPECT_EQ(TractorFightMandated(agent, nullptr), c.expected);
    }
    // With nobody holding Alpha the function's own answer would be 1, so the 2 below can only come
    // from the forced value.
    alpha->tractoredBy = nullptr;
    // The test seam of other modules' tests.
    planValueForceMandates(2, 0);
    EXPECT_EQ(TractorFightMandated(agent, nullptr), 2);
    EXPECT_EQ(FaceAndShootMandated(agent, nullptr), 0);
}

// VMCTarget takes the part's name from the node's own name after "Target", reads underscores as
// blanks, and looks for it among the opponent's resources and systems. A preferred part turns its
// node from eligible to mandated, but only with the mode bit set.
TEST_F(PlanValueTest, VMCTargetAsATable) {
    ArmedShips::resource(beta, "Life Support");
    shipAddSystem(beta, systemCreate("Engineering", 10));
    struct Case {
        const char* node;
        bool hull;  // Beta gains a "Hull" (the first row runs without)
        const char* preferred;
        bool preferredSet;  // mode bit 0x400
        int expected;
    };
    const Case cases[] = {
        {"TargetHull", false, "", false, 1},          // no such part: skip
        {"TargetHull", true, "", false, 0},           // eligible
        {"TargetHull", true, "hull", true, 2},        // the ordered part, case-blind: at once
        {"TargetHull", true, "hull", false, 0},       // the name without the bit
        {"TargetHull", true, "Warp", true, 0},        // another part preferred
        {"TargetLife_Support", false, "", false, 0},  // underscores read as blanks
        {"TargetEngineering", false, "", false, 0},   // a system counts
        {"Target", true, "", false, 1},               // too short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // Once added, the hull stays for the rows after it, so the row without one has to come
        // first.
        if (c.hull && !shipFindResource(beta, "Hull")) ArmedShips::resource(beta, "Hull");
        agent->SetPreferredTarget(c.preferred);
        // The mode is assigned whole, so no bit of an earlier row is left over.
        agent->mode = c.preferredSet ? kAIModePreferredTarget : 0;
        RPlan node(c.node, agent, nullptr, 0, nullptr);
        EXPECT_EQ(VMCTarget(agent, &node), c.expected);
    }
    EXPECT_TRUE(logged("Bad plan name (Target) given to VMCTarget!\n"));
}

// Evading and targeting depend on the ship's parsed conditions; loitering and waiting depend on
// how long the target has been out of sight. All four run against the same two ships, so the order
// of the steps matters.
TEST_F(PlanValueTest, EvadeTargetLoiterAndWaitToSeeAsATable) {
    ShipResource* shields = ArmedShips::resource(alpha, "Shields");
    for (const char* line : {"begin", "Shields < 0.5", "end"})
        ParseAIConditionLine(alpha, line, &alpha->fleeWhen);
    for (const char* line : {"begin", "Shields < 0.75", "end"})
        ParseAIConditionLine(alpha, line, &alpha->attackWhen);
    struct Case {
        const char* name;
        float shields;
        int evade, target;
    };
    // Shields at 0.6 lie under the attack limit of 0.75 but over the flee limit of 0.5; at 0.25
    // they lie under both.
    const Case cases[] = {
        {"neither holds", 1.0f, 0, 0},
        {"attack holds", 0.6f, 0, 2},
        // The evasion is excluded, not mandated, while FleeWhen holds.
        {"both hold", 0.25f, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shields->health = c.shields;
        EXPECT_EQ(EvadeApplicability(agent, nullptr), c.evade);
        EXPECT_EQ(TargetApplicability(agent, nullptr), c.target);
    }
    // The shields are still at 0.25 here, so both answers turning to 0 shows that they came from
    // the conditions.
    FreeShipAIConditions(alpha);
    EXPECT_EQ(EvadeApplicability(agent, nullptr), 0);  // no condition: never excluded
    EXPECT_EQ(TargetApplicability(agent, nullptr), 0);

    // Loitering and waiting to see the enemy.
    EXPECT_EQ(LoiterApplicability(agent, nullptr), 0);
    EXPECT_EQ(WaitToSeeEnemyApplicability(agent, nullptr), 1);  // seen now
    beta->flags |= kShipDisabled;
    EXPECT_EQ(LoiterApplicability(agent, nullptr), 0);  // disabled but not to be disabled
    agent->AddEnemyToDisable(beta);
    EXPECT_EQ(LoiterApplicability(agent, nullptr), 2);
    EXPECT_TRUE(logged("Mandating loitering since Beta disabled\n"));
    beta->flags &= ~kShipDisabled;
    // Cloaking hides Beta, and from here its unseen count can grow. It is no longer disabled, so
    // the mandate above can't answer for loitering.
    beta->flags |= kShipCloaked;
    int firstWait = -1, firstLoiter = -1;
    // The loop ends once both mandates have been seen; the bound of 200 frames stops it if one
    // never comes.
    for (int frame = 1; frame < 200 && (firstWait < 0 || firstLoiter < 0); ++frame) {
        aitest::nextFrame();
        // Read after the frame step and before both calls, so all three look at the same moment.
        const int unseen = agent->TicksUnseen(beta);
        const int wait = WaitToSeeEnemyApplicability(agent, nullptr);
        const int loiter = LoiterApplicability(agent, nullptr);
        // Waiting goes through all three answers: 1 while Beta is seen, 0 for counts from 1 to 39,
        // and 2 from 40 on. Loitering stays at 0 until 50.
        EXPECT_EQ(wait, unseen >= 40 ? 2 : unseen == 0 ? 1 : 0) << frame;
        EXPECT_EQ(loiter, unseen >= 50 ? 2 : 0) << frame;
        if (wait == 2 && firstWait < 0) firstWait = unseen;
        if (loiter == 2 && firstLoiter < 0) firstLoiter = unseen;
    }
    EXPECT_EQ(firstWait, 40);
    EXPECT_EQ(firstLoiter, 50);
    agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
    EXPECT_EQ(LoiterApplicability(agent, nullptr), 0);
    EXPECT_EQ(WaitToSeeEnemyApplicability(agent, nullptr), 0);
}

// Without a body to hide behind the plan is excluded. The range is inclusive: 10000 is near enough
// and 10001 is not.
TEST_F(PlanValueTest, HidingNeedsABodyWithinTenThousand) {
    EXPECT_EQ(PlanetNearApplicability(agent, nullptr), 1);  // nothing at all
    Object3D* o = objectCreate();
    matIdentity(&o->orientation);
    o->position = {0, 10000, 0};
    SpaceObject* moon = objmgrAddExternal(o, kObjMoon);
    EXPECT_EQ(PlanetNearApplicability(agent, nullptr), 0);  // exactly at the range
    o->position = {0, 10001, 0};
    EXPECT_EQ(PlanetNearApplicability(agent, nullptr), 1);
    objmgrDelete(moon);
}

// Each maker is handed to a node's constructor, and the record it leaves in `learning` is
// examined. The function pointers, counts and applicability test are what tell one maker's record
// from another's.
TEST_F(PlanValueTest, MakersGiveTheirFunctionsCountsAndMonitor) {
    struct Case {
        const char* name;
        LearningMaker maker;
        FeatureFunction function;
        int count;
        ApplicabilityFunction applicability;
        bool monitored;
    };
    const Case cases[] = {
        {"damage", MakeDamageLearningInfo, FncTarget, 19, nullptr, true},
        {"attack approach", MakeAttackApproachLearningInfo, AttackApprFnc, 23, nullptr, true},
        {"constant", MakeConstantLearningInfo, ConstantFeature, 0, nullptr, false},
        {"evade", MakeEvadeLearningInfo, FncTarget, 19, EvadeApplicability, true},
        {"hide", MakeHideLearningInfo, FncTarget, 19, PlanetNearApplicability, true},
        {"loiter", MakeLoiterLearningInfo, FncTarget, 19, LoiterApplicability, true},
        {"target", MakeTargetLearningInfo, FncTarget, 19, TargetApplicability, true},
        {"target x", MakeTargetXLearningInfo, FncTarget, 19, VMCTarget, true},
        {"face and shoot", FaceAndShootLSFnc, FncTarget, 19, FaceAndShootMandated, true},
        {"tractor fight", MakeTractorFightLearningInfo, FncTarget, 19, TractorFightMandated, true},
        {"wait to see", MakeWaitToSeeEnemyLearningInfo, FncTarget, 19, WaitToSeeEnemyApplicability,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RPlan node("node", agent, c.maker, 30, nullptr);
        auto* record = dynamic_cast<RDamageLearningInfo*>(node.learning);
        // Stops here if the maker left no record of this type, since the checks below read through
        // the pointer.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->rewardFunction, c.function);
        EXPECT_EQ(record->harmFunction, c.function);
        EXPECT_EQ(record->RewardCount(), c.count);
        EXPECT_EQ(record->HarmCount(), c.count);
        EXPECT_EQ(record->applicability, c.applicability);
        EXPECT_EQ(record->monitorFactory != nullptr, c.monitored);
        EXPECT_EQ(record->ownInitialHarm, 0.0);
    }
    EXPECT_TRUE(logged("FaceAndShootLSFnc called for Alpha\n"));
}

TEST_F(PlanValueTest, EntryFunctionsSetTheAgentsFields) {
    // Flag processes over one agent variable.
    RPlan node("node", agent, nullptr, 0, nullptr);
    agent->mode = kAIModeFleeing;
    std::unique_ptr<RProcess> p(MakeAttackingFlagProcess(agent, &node));
    EXPECT_STREQ(p->Name(), "SetAttackingFlagProcess");
    EXPECT_EQ(p->buildCount, 1);
    p->Run();
    // The mode holds the attacking value alone: the process replaces the fleeing mode set before
    // it ran.
    EXPECT_EQ(agent->mode, kAIModeAttacking);
    p.reset(MakeFightingTractoringFlagProcess(agent, &node));
    EXPECT_STREQ(p->Name(), "SetFightingTractoringFlagProcess");
    EXPECT_TRUE(logged("  loading TractorFightProcess\n"));
    p.reset(MakeFleeingFlagProcess(agent, &node));
    EXPECT_STREQ(p->Name(), "SetFleeingFlagProcess");
    p.reset(MakeFakingFlagProcess(agent, &node));
    EXPECT_STREQ(p->Name(), "SetFakingFlagProcess");
    p.reset();

    // The distances: torpedoes drawn, beams exact.
    aiRandomReset();
    // The draw is noted and the generator reset, so SetPhotonDistance1500 gets the same number. A
    // draw of 0.5 would give 0.5 * 500 + 1250 = 1500, the middle of the spread.
    const double draw = AIRandom(0);
    aiRandomReset();
    // The setters build no process; their whole effect is the distance they leave in the agent.
    EXPECT_EQ(SetPhotonDistance1500(agent, &node), nullptr);
    EXPECT_DOUBLE_EQ(agent->nearDistance, draw * 500 + 1250);
    EXPECT_EQ(SetZeltorDistance2500(agent, &node), nullptr);
    EXPECT_EQ(agent->farDistance, 2500.0);

    // The node's own fields.
    auto* hullNode = new RPlan("Hull leaf", agent, nullptr, 0, nullptr);
    // The child is made with new because it goes with its last parent, here `target`.
    TargetXPlan target("TFHull", agent, hullNode, 29);
    EXPECT_STREQ(target.Name(), "TargetHull");
    EXPECT_STREQ(target.systemName, "TFHull");
    EXPECT_EQ(target.factory, SelectPreferredSystem);
    EXPECT_EQ(SelectPreferredSystem(agent, &target), nullptr);
    // The name is stored with its "TF", although the node's own name has dropped it.
    EXPECT_STREQ(agent->PreferredTarget(), "TFHull");
    AttackRecord* record = ships.attackPoint(beta);
    AttackApproachPlan approach("A0", agent, nullptr, 0, nullptr, 100);
    SelectAttackRecord(agent, &approach);
    EXPECT_EQ(agent->SelectedAttackRecord(), record);
}

}  // namespace
