// Harm and reward in combat: ShipHarm over the named parts as a table
// (efficiency, the weapons by their names, case, the "Tractor" entry,
// Engineering's damage fraction, a dying or disabled ship at full harm);
// the learning record's opening and closing (a lost or changed target adds
// nothing); the monitor adding the rewards given by order; a node whose
// monitor watched a scripted hit learning by the rule.
#include "ai/combat/harm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/subtarget.h"
#include "ship/core/resource.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;

class HarmTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
    }
    // Weights 0 but for the given entries.
    static HarmWeights weights(std::initializer_list<std::pair<int, double>> entries) {
        HarmWeights w;
        w.weights.assign(kTargetIdCount, 0.0);
        for (const auto& [entry, value] : entries) w.weights[static_cast<size_t>(entry)] = value;
        return w;
    }
    static void engineering(ShipRecord* ship, i32 capacity, i32 damage) {
        ShipSystem* s = systemCreate("Engineering", capacity);
        s->damage = damage;
        shipAddSystem(ship, s);
    }
    ArmedShips ships;
};

TEST_F(HarmTest, ShipHarmAsATable) {
    struct Part {
        const char* name;
        float efficiency;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        i32 engCapacity, engDamage;  // no Engineering for capacity -1
        u32 flags;
        double expected;
    };
    // Weights: shields 1, secondary 3, primary 5, hull 2, tractor 7,
    // Engineering 11.
    const HarmWeights w = weights({{1, 1}, {2, 3}, {3, 5}, {6, 2}, {12, 7}, {18, 11}});
    const Case cases[] = {
        {"no parts at all", {}, -1, 0, 0, 0.0},
        {"an intact ship", {{"Hull", 1}, {"Shields", 1}}, 10, 0, 0, 0.0},
        // (1 - 0.25) x 2.
        {"hull at 0.25", {{"Hull", 0.25f}}, -1, 0, 0, 1.5},
        {"names without regard to case", {{"hULL", 0.25f}, {"shields", 0.5f}}, -1, 0, 0, 2.0},
        // The weapons by the ship's weapon names (Zeltors primary).
        {"the weapons", {{"Zeltors", 0.0f}, {"Photons", 0.5f}}, -1, 0, 0, 5 + 1.5},
        {"a tractor beam is not the Tractor entry", {{"Tractor Beam", 0.0f}}, -1, 0, 0, 0.0},
        {"the Tractor entry", {{"Tractor", 0.0f}}, -1, 0, 0, 7.0},
        {"Engineering's damage fraction", {}, 8, 2, 0, 11 * 0.25},
        {"Engineering without damage points", {}, 0, 5, 0, 0.0},
        // Dying or disabled: every present part at full weight.
        {"dying", {{"Hull", 1}, {"Shields", 1}}, 10, 0, kShipDying, 2 + 1 + 11},
        {"disabled", {{"Hull", 0.5f}}, -1, 0, kShipDisabled, 2.0},
        {"broken up", {{"Hull", 1}}, -1, 0, kShipBrokenUp, 2.0},
    };
    EXPECT_EQ(ShipHarm(nullptr, w), 0.0);
    EXPECT_EQ(ShipFullHarm(nullptr, w), 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* ship = ships.make(c.name);
        for (const Part& p : c.parts) ArmedShips::resource(ship, p.name, p.efficiency);
        if (c.engCapacity >= 0) engineering(ship, c.engCapacity, c.engDamage);
        ship->flags |= c.flags;
        EXPECT_DOUBLE_EQ(ShipHarm(ship, w), c.expected);
    }
}

TEST_F(HarmTest, FullHarmIsTheHarmOfEveryPartGone) {
    const HarmWeights w = weights({{1, 1}, {5, 2}, {9, 4}, {13, 8}, {18, 16}});
    ShipRecord* ship = ships.make("Ship");
    for (const char* name : {"Shields", "Impulse", "Life Support", "Transporter"})
        ArmedShips::resource(ship, name, 0.0f);
    engineering(ship, 5, 5);
    EXPECT_DOUBLE_EQ(ShipHarm(ship, w), 31.0);
    EXPECT_DOUBLE_EQ(ShipFullHarm(ship, w), 31.0);
}

class MonitorTest : public HarmTest {
protected:
    void SetUp() override {
        HarmTest::SetUp();
        alpha = ships.make("Alpha");
        beta = ships.make("Beta", 0, 0, 3000);
        gamma = ships.make("Gamma", 0, 3000, 0);
        for (ShipRecord* s : {alpha, beta, gamma}) {
            hull[s] = ArmedShips::resource(s, "Hull");
        }
        agent = GetShipAI(alpha);
        agent->Weights().weights.assign(kTargetIdCount, 0.0);
        agent->Weights().weights[6] = 2.0;  // the hull
        agent->StoreTarget(beta);
    }
    RDamageLearningInfo* record() {
        records.push_back(std::make_unique<RDamageLearningInfo>(
            agent, nullptr, "AlphBeta", "", 40, FncTarget, 19, FncTarget, 19, nullptr));
        return records.back().get();
    }
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    ShipRecord* gamma = nullptr;
    std::map<ShipRecord*, ShipResource*> hull;
    RShipIA* agent = nullptr;
    std::vector<std::unique_ptr<RDamageLearningInfo>> records;
};

TEST_F(MonitorTest, OpeningAndClosingMeasureBothShipsAsATable) {
    struct Case {
        const char* name;
        int closeTarget;  // the target at the closing: 0 none, 1 Beta, 2 Gamma
        double expectedReward, expectedHarm;
    };
    const Case cases[] = {
        // Beta's hull 1 -> 0.5 and Alpha's 1 -> 0.75, weight 2.
        {"the same target", 1, 1.0, 0.5},
        // Another target's harm is never set against Beta's: nothing.
        {"a changed target", 2, 0.0, 0.0},
        {"no target", 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& [ship, r] : hull) r->health = 1.0f;
        agent->StoreTarget(beta);
        RDamageLearningInfo* r = record();
        r->StartMonitor();
        EXPECT_TRUE(r->flags & kMonitorRunning);
        EXPECT_EQ(r->observedReward, 0.0);
        hull[beta]->health = 0.5f;
        hull[alpha]->health = 0.75f;
        hull[gamma]->health = 0.0f;  // a ship that was not measured
        agent->StoreTarget(c.closeTarget == 1 ? beta : c.closeTarget == 2 ? gamma : nullptr);
        r->StopMonitor();
        EXPECT_FALSE(r->flags & kMonitorRunning);
        EXPECT_DOUBLE_EQ(r->observedReward, c.expectedReward);
        EXPECT_DOUBLE_EQ(r->observedHarm, c.expectedHarm);
    }
}

TEST_F(MonitorTest, AnOpeningWithoutATargetKeepsThePreviousMeasurement) {
    RDamageLearningInfo* r = record();
    hull[beta]->health = 0.5f;
    r->StartMonitor();  // Beta measured at 1.0
    r->StopMonitor();
    EXPECT_DOUBLE_EQ(r->targetInitialHarm, 1.0);
    agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
    r->StartMonitor();  // nothing measured
    agent->StoreTarget(beta);
    hull[beta]->health = 0.25f;
    r->StopMonitor();
    EXPECT_DOUBLE_EQ(r->observedReward, 0.5);  // 1.5 - 1.0
}

TEST_F(MonitorTest, TwoRewardOrdersBeforeATickAddTwo) {
    // The monitor reads the record through the node that owns it.
    RPlan node("node", agent, MakeDamageLearningInfo, 40, nullptr);
    RLearningInfo* r = node.learning;
    r->StartMonitor();
    ASSERT_TRUE(r->monitor);
    EXPECT_STREQ(r->monitor.process->Name(), "RRewardAndHarmMonitor");
    agent->HandleOrder("+", AIArgument());
    agent->HandleOrder("+", AIArgument());
    agent->Tick(0);
    EXPECT_DOUBLE_EQ(r->observedReward, 2.0);
    agent->Tick(0);  // the reward was cleared at the end of the tick
    EXPECT_DOUBLE_EQ(r->observedReward, 2.0);
    agent->HandleOrder("-", AIArgument());
    agent->Tick(0);
    EXPECT_DOUBLE_EQ(r->observedReward, 1.0);
    EXPECT_EQ(r->monitor.process->Status(), kRunning);
    r->StopMonitorProcess();
}

RProcess* harmTestLeaf(RIA*, RPlan*) { return aitest::counting("leaf", 0); }

TEST_F(MonitorTest, ANodeWhoseMonitorWatchedAHitLearnsByTheRule) {
    SetAIDifficulty(2);
    auto* node = new RPlan("Dive", agent, MakeDamageLearningInfo, 40, harmTestLeaf);
    RLearningInfo& r = *node->learning;
    r.file->SetLearn(true);
    // The features the choice will weigh: the situation does not change
    // until the closing.
    std::vector<double> zero(19, 0.0), features(19, 0.0);
    FncTarget(agent, node, 19, zero.data(), features.data());
    agent->SetPlan(new RPlan("root", kPlanChoice, {node}, nullptr, nullptr, 0, nullptr));
    ASSERT_TRUE(r.flags & kMonitorRunning);
    hull[beta]->health = 0.25f;  // the hit: 0.75 x 2
    agent->HandleOrder("+", AIArgument());
    agent->Tick(0);  // the monitor adds 1, the leaf ends, the node learns
    // The error is the observation (the weights were 0, so was the
    // estimate); the step alpha x error along the normalised features.
    const double observed = 1.0 + 1.5;
    double length = 0.0;
    for (double f : features) length += f * f;
    length = std::sqrt(length);
    ASSERT_GT(length, 0.0);
    for (int i = 0; i < 19; ++i)
        EXPECT_NEAR(r.RewardWeights()[i], kLearningAlpha * observed * features[i] / length, 1e-12)
            << i;
    for (int i = 0; i < 19; ++i) EXPECT_EQ(r.HarmWeights()[i], 0.0) << i;
    agent->SetPlan(nullptr);
}

}  // namespace
