/*
 * Tests how a plan tree picks and starts its leaves, both by asking a choice node directly and by
 * giving a tree to an agent and ticking it. Leaf factories and processes write to a shared run
 * log, so an expected string such as "+L1 L1 +L2" fixes the order of making and running. Utility
 * and applicability come from global maps keyed by node name, which a test fills before the choice
 * is made. The fixture clears those maps before each test and afterwards checks that no plan node
 * is still alive.
 */
#include "ai/kernel/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "ai/ai_test_support.h"
#include "ai/kernel/agent.h"
#include "ai/kernel/learning.h"
#include "aimath/airandom.h"

namespace {

using aitest::counting;
using aitest::debugLog;
using aitest::runLog;

std::string joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& s : log) text += (text.empty() ? "" : " ") + s;
    return text;
}

// A leaf's process logs "+name" when made and "name" when it runs; it ends
// in its first run.
RProcess* loggedLeafFactory(RIA*, RPlan* node) {
    runLog().push_back(std::string("+") + node->Name());
    return counting(node->Name(), 0);
}

// Per node name: the utility the reward function gives, the applicability
// answer, and how often the utility was computed.
std::map<std::string, double> g_utility;
std::map<std::string, int> g_applicability;
std::map<std::string, int> g_utilityCalls;

double rewardOf(RIA*, RPlan* plan, int, const double*, double*) {
    ++g_utilityCalls[plan->Name()];
    // operator[] adds a missing name with the value 0, so a node the test says nothing about has
    // utility 0 and, in the map below, applicability 0.
    return g_utility[plan->Name()];
}

int applicabilityOf(RIA*, RPlan* plan) { return g_applicability[plan->Name()]; }

// Records made here read the same maps, so nodes are told apart by name alone and the children of
// one choice need different names.
RLearningInfo* makeRecord(RIA* agent, RPlan* node, int planNumber) {
    return new RLearningInfo(agent, node, "test", "dir", planNumber, rewardOf, 1, nullptr, 0,
                             applicabilityOf);
}

// The agent may stay null when the plan is handed over with SetPlan, which still gets the leaf
// started. Nodes whose utility is asked for directly need both the agent and a maker.
RPlan* loggedLeaf(const char* name, RIA* agent = nullptr, LearningMaker maker = nullptr) {
    return new RPlan(name, agent, maker, 1, loggedLeafFactory);
}

class PlanTest : public aitest::AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        g_utility.clear();
        g_applicability.clear();
        g_utilityCalls.clear();
        SetAIDifficulty(1);
        // The third value is the temperature of a choice. Tests that need a fixed winner set it to
        // 0.
        agent.SetWeights(1.0, 0.0, 0.5);
    }
    void TearDown() override {
        // The agent is a fixture member and outlives this call, so its plan has to be dropped by
        // hand before the nodes are counted. Plans on a test's stack are already gone by now.
        agent.SetPlan(nullptr);
        EXPECT_EQ(planLiveCount(), 0);
        AITest::TearDown();
    }
    // One tick after another; returns the log of the ticks.
    std::string ticks(int n) {
        for (int i = 0; i < n; ++i) agent.Tick(0x7FFFFFFF);
        // The log is not cleared first, so the text also holds what SetPlan logged when it started
        // the first leaf, before any tick.
        return joined(runLog());
    }
    RIA agent{"agent"};
};

TEST_F(PlanTest, ChoiceWeightsAsATable) {
    struct Case {
        const char* what;
        int n;
        double u, min, max, t, weight;
    };
    // Between temperatures 0 and 1 the values fit ((1 + (n - 1) * (u - min) / (max - min)) / n)
    // raised to 1 / t - 1. For n = 3 and utility 2 of 1..3 the base is (1 + 2 * 0.5) / 3 = 2/3;
    // the power is 1 at t = 0.5 and 3 at t = 0.25. The worst child thus keeps a base of 1/n
    // instead of 0.
    const Case cases[] = {
        {"t >= 1 is uniform", 3, 1, 1, 3, 1.0, 1.0},
        {"t above 1 too", 3, 1, 1, 3, 7.0, 1.0},
        {"max == min", 3, 2, 2, 2, 0.2, 1.0},
        {"t <= 0: the best", 3, 3, 1, 3, 0.0, 1.0},
        {"t <= 0: ties with the best share", 3, 3, 1, 3, -1.0, 1.0},
        {"t <= 0: any other", 3, 2.9, 1, 3, 0.0, 0.0},
        {"t = 0.5, utility 1 of 1..3", 3, 1, 1, 3, 0.5, 1.0 / 3},
        {"t = 0.5, utility 2 of 1..3", 3, 2, 1, 3, 0.5, 2.0 / 3},
        {"t = 0.5, utility 3 of 1..3", 3, 3, 1, 3, 0.5, 1.0},
        {"two children: the worst weighs half", 2, 0, 0, 1, 0.5, 0.5},
        {"lower temperature sharpens", 3, 2, 1, 3, 0.25, std::pow(2.0 / 3, 3)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RPlan::ChoiceWeight(c.n, c.u, c.min, c.max, c.t), c.weight, 1e-12) << c.what;
}

TEST_F(PlanTest, AChildTakenAtOnceNeedsNoDraw) {
    RPlan choice("choice", kPlanChoice,
                 {loggedLeaf("a", &agent, makeRecord), loggedLeaf("b", &agent, makeRecord),
                  loggedLeaf("c", &agent, makeRecord)},
                 &agent, nullptr, 0, nullptr);
    // Answer 2 takes the child at once, 1 skips it, and 0, which a and c have by default, lets it
    // be weighed against the others.
    g_applicability["b"] = 2;
    EXPECT_STREQ(choice.ChooseChild()->Name(), "b");
    EXPECT_EQ(g_utilityCalls["a"], 1);
    EXPECT_EQ(g_utilityCalls["c"], 0);  // the walk stopped at b
    // No draw was made: the generator still gives its first value.
    EXPECT_DOUBLE_EQ(AIRandom(0), 0.2853808990946861);
}

TEST_F(PlanTest, SkippedChildrenTakeNoPart) {
    RPlan choice("choice", kPlanChoice,
                 {loggedLeaf("a", &agent, makeRecord), loggedLeaf("b", &agent, makeRecord),
                  loggedLeaf("c", &agent, makeRecord)},
                 &agent, nullptr, 0, nullptr);
    // At temperature 0 the best applicable child always wins; the skipped
    // first child's utility would have been the best.
    agent.SetWeights(1.0, 0.0, 0.0);
    g_applicability["a"] = 1;
    g_utility = {{"a", 10.0}, {"b", 1.0}, {"c", 2.0}};
    // Repeated because a choice may draw at random: a single wrong pick in twenty fails the test.
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(choice.ChooseChild()->Name(), "c");
    EXPECT_EQ(g_utilityCalls["a"], 0);
    // The stored utility keeps its starting 0, since the 10.0 in the map is never asked for.
    EXPECT_EQ(choice.firstChild->learning->utility, 0.0);

    // The answer for a is still 1 from above, so now no child is left and the result is null.
    g_applicability["b"] = g_applicability["c"] = 1;
    EXPECT_EQ(choice.ChooseChild(), nullptr);
}

TEST_F(PlanTest, AllChildrenSkippedStopsTheChoice) {
    g_applicability["a"] = g_applicability["b"] = 1;
    agent.SetPlan(
        new RPlan("root", kPlanChoice,
                  {loggedLeaf("a", &agent, makeRecord), loggedLeaf("b", &agent, makeRecord)},
                  nullptr, nullptr, 0, nullptr));
    // No tick is needed: SetPlan itself walks down to the choice, gets a null child and reports
    // it.
    EXPECT_TRUE(logged("Error EPG004a: null current node found at plan node root.\n"));
    EXPECT_EQ(agent.Reactor()->Length(), 0);
}

TEST_F(PlanTest, ChoicesFollowTheirWeights) {
    RPlan choice("choice", kPlanChoice,
                 {loggedLeaf("a", &agent, makeRecord), loggedLeaf("b", &agent, makeRecord),
                  loggedLeaf("c", &agent, makeRecord)},
                 &agent, nullptr, 0, nullptr);
    struct Case {
        const char* what;
        double temperature;
        double ua, ub, uc;
        double pa, pb, pc;
    };
    // The expected shares are the weights divided by their sum. At 0.5 the utilities 1, 2, 3 weigh
    // 1/3, 2/3 and 1, together 2, which gives 1/6, 2/6 and 3/6. In the greedy row the weights are
    // 1, 1 and 0.
    const Case cases[] = {
        {"1, 2, 3 at 0.5", 0.5, 1, 2, 3, 1.0 / 6, 2.0 / 6, 3.0 / 6},
        {"uniform at 1", 1.0, 1, 2, 3, 1.0 / 3, 1.0 / 3, 1.0 / 3},
        {"equal utilities are equal at any temperature", 0.3, 5, 5, 5, 1.0 / 3, 1.0 / 3, 1.0 / 3},
        {"greedy ties share", 0.0, 4, 4, 1, 0.5, 0.5, 0.0},
    };
    // With 12000 draws the standard deviation of a share is at most sqrt(0.25 / 12000), about
    // 0.0046, so the tolerance of 0.015 is more than three of them. Fewer draws would need a wider
    // tolerance.
    const int draws = 12000;
    for (const Case& c : cases) {
        agent.SetWeights(1.0, 0.0, c.temperature);
        g_utility = {{"a", c.ua}, {"b", c.ub}, {"c", c.uc}};
        std::map<std::string, int> seen;
        // All three applicabilities are 0 here, so no child is skipped and ChooseChild has one to
        // return; a null result could not be dereferenced.
        for (int i = 0; i < draws; ++i) ++seen[choice.ChooseChild()->Name()];
        EXPECT_NEAR(seen["a"] / double(draws), c.pa, 0.015) << c.what;
        EXPECT_NEAR(seen["b"] / double(draws), c.pb, 0.015) << c.what;
        EXPECT_NEAR(seen["c"] / double(draws), c.pc, 0.015) << c.what;
    }
}

TEST_F(PlanTest, ARootSequenceStartsItsLeavesInTurnAndAgain) {
    agent.SetPlan(new RPlan("root", kPlanSequence,
                            {loggedLeaf("L1"), loggedLeaf("L2"), loggedLeaf("L3")}, nullptr,
                            nullptr, 0, nullptr));
    // SetPlan makes L1; each tick then runs the current leaf and makes the next one. The third
    // tick ends L3 and wraps round to L1, so four ticks give four runs and five makings.
    EXPECT_EQ(ticks(4), "+L1 L1 +L2 L2 +L3 L3 +L1 L1 +L2");
}

TEST_F(PlanTest, ARepeatedSequenceRunsTwiceBeforeItsParentMovesOn) {
    auto* twice = new RPlan("twice", kPlanSequence, {loggedLeaf("A"), loggedLeaf("B")}, nullptr,
                            nullptr, 0, nullptr);
    twice->repeat = 2;
    agent.SetPlan(
        new RPlan("root", kPlanSequence, {twice, loggedLeaf("C")}, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(ticks(5), "+A A +B B +A A +B B +C C +A");
    // Usage counts fresh entries, not repeats: one at the start and one when the root wraps round
    // for the last "+A". The second pass over A and B adds nothing.
    EXPECT_EQ(twice->usage, 2);
}

TEST_F(PlanTest, AChoiceUnderTheRootChoosesAgainAfterEachLeaf) {
    // Set before SetPlan, because the first choice is already made there. At temperature 0 it
    // falls on b, so the log is predictable.
    agent.SetWeights(1.0, 0.0, 0.0);
    g_utility = {{"a", 1.0}, {"b", 2.0}};
    auto* choice =
        new RPlan("choice", kPlanChoice,
                  {loggedLeaf("a", &agent, makeRecord), loggedLeaf("b", &agent, makeRecord)},
                  nullptr, nullptr, 0, nullptr);
    choice->repeat = 2;
    agent.SetPlan(
        new RPlan("root", kPlanSequence, {choice, loggedLeaf("z")}, nullptr, nullptr, 0, nullptr));
    // Each of the two repeats is a new choice that runs one leaf, not a pass over all children;
    // only then does the root move on to z.
    EXPECT_EQ(ticks(3), "+b b +b b +z z +b");
}

TEST_F(PlanTest, MessagesSixSevenSixInOneTick) {
    agent.SetPlan(loggedLeaf("first"));
    // Drops the "+first" that SetPlan logged, so the one expected below comes from the first
    // new-leaf message.
    runLog().clear();
    auto* second = loggedLeaf("second");
    auto* third = loggedLeaf("third");
    RPlanner& planner = *agent.Planner();
    planner.PostMessage(kPlannerNewLeaf, 0, 0);
    planner.PostMessage(kPlannerSetPlan, 0, 0, second);
    planner.PostMessage(kPlannerNewLeaf, 0, 0);
    planner.PostMessage(kPlannerSetPlan, 0, 0, third);  // behind a 7: deleted
    planner.ProcessMessages();
    // The first message makes the current leaf afresh and the second replaces the plan and starts
    // it. The new-leaf message behind it is dropped too, or "+second" would appear twice.
    EXPECT_EQ(joined(runLog()), "+first +second");
    EXPECT_EQ(planner.CurrentPlan(), second);
    EXPECT_EQ(planner.MessageCount(), 0);
    // The planner owns the plans it is sent: the replaced first and the unused third are both
    // deleted, leaving second.
    EXPECT_EQ(planLiveCount(), 1);
    EXPECT_EQ(agent.Reactor()->Length(), 1);
}

TEST_F(PlanTest, RestartStartsThePlanAfresh) {
    agent.SetPlan(new RPlan("root", kPlanSequence, {loggedLeaf("L1"), loggedLeaf("L2")}, nullptr,
                            nullptr, 0, nullptr));
    ticks(1);
    runLog().clear();
    agent.Planner()->PostMessage(kPlannerRestart, 0, 0);
    agent.Planner()->ProcessMessages();
    // The running L2 is stopped and L1 starts again.
    EXPECT_EQ(joined(runLog()), "+L1");
    // Only the new L1 is in the chain; had the process of L2 stayed, the length would be 2.
    EXPECT_EQ(agent.Reactor()->Length(), 1);
    EXPECT_EQ(ticks(1), "+L1 L1 +L2");
}

TEST_F(PlanTest, ANodeWithoutAnAgentStartsNothing) {
    RPlan* root =
        new RPlan("root", kPlanSequence, {loggedLeaf("orphan")}, nullptr, nullptr, 0, nullptr);
    // The message returns 1 although no leaf starts. Unlike SetPlan in the other tests, this way
    // in leaves the leaf without an agent. The tree still passes to the agent, which deletes it in
    // TearDown.
    EXPECT_EQ(agent.Message("LoadPlan", AIArgument::plan(root)), 1);
    EXPECT_TRUE(logged("No agent for plan node orphan -- nothing started.\n"));
    EXPECT_EQ(agent.Reactor()->Length(), 0);
    EXPECT_EQ(joined(runLog()), "");
}

TEST_F(PlanTest, UsageAndPathsPrint) {
    auto* inner = new RPlan("inner", kPlanSequence, {loggedLeaf("x"), loggedLeaf("y")}, nullptr,
                            nullptr, 0, nullptr);
    agent.SetPlan(
        new RPlan("root", kPlanSequence, {inner, loggedLeaf("z")}, nullptr, nullptr, 0, nullptr));
    ticks(3);
    // Cleared so that the exact comparison below sees nothing but the refusal.
    debugLog().clear();
    PrintNodeUsage(inner);
    EXPECT_EQ(debugLog(), "Can't call PrintNodeUsage using non-root plan graph.\n");
    debugLog().clear();
    PrintNodeUsage(agent.Planner()->CurrentPlan());
    // The root was entered afresh once, the inner sequence twice.
    EXPECT_TRUE(logged("PLAN NODE USAGE:\n 0 root    1\n"));
    // The figure before the percent sign is the node's usage divided by its parent's: 2 / 1 = 2.00
    // for inner and 2 / 2 = 1.00 for x.
    EXPECT_TRUE(logged("   1 inner    2    2.00% parent root\n"));
    EXPECT_TRUE(logged("   1 z    1    1.00% parent root\n"));
    EXPECT_TRUE(logged("     2 x    2    1.00% parent inner\n"));
    debugLog().clear();
    agent.Planner()->CurrentPlan()->Print();
    // After three ticks the walk has come round to x again, so the active path runs from root to x
    // and its process. The text between these fragments is not checked.
    EXPECT_TRUE(logged("Active part of plan\n  plan node "));
    EXPECT_TRUE(logged(" root\n"));
    EXPECT_TRUE(logged(" x | MainProcess "));
    EXPECT_TRUE(logged(" RSequential\n"));
}

TEST_F(PlanTest, UtilityNeedsARecordAndAnAgent) {
    RPlan bare("bare", nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(bare.Utility(), 0.0);
    EXPECT_TRUE(logged("Trying to compute utility of plan bare without LearningInfo!\n"));
    // The record exists this time, made with a null agent, so the missing agent is what stops the
    // computation.
    RPlan lone("lone", nullptr, makeRecord, 0, nullptr);
    EXPECT_EQ(lone.Utility(), 0.0);
    EXPECT_TRUE(logged("No agent associated with plan lone -- cannot compute utility!\n"));
}

}  // namespace

namespace {

// A subtree under two parents outlives the first: it forgets that parent,
// so finding its root never reads the deleted node (asan).
TEST_F(PlanTest, ASharedSubtreeOutlivesItsFirstParent) {
    auto* shared = new RPlan("Shared", nullptr, nullptr, 0, nullptr);
    auto* first = new RPlan("First", kPlanSequence, {shared}, nullptr, nullptr, 0, nullptr);
    auto* second = new RPlan("Second", kPlanSequence, {shared}, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(shared->refs, 2);
    // Each parent adds a reference, but there is one parent pointer, and the parent built last
    // sets it.
    EXPECT_EQ(shared->parent, second);
    shared->parent = first;  // the path through the first parent was active
    delete first;
    // An assertion that stops the test, since the lines below read the node.
    ASSERT_TRUE(planIsLive(shared));
    EXPECT_EQ(shared->refs, 1);
    // The pointer is cleared, not moved to the second parent, although that one still holds its
    // reference. The node therefore counts as its own root until a parent is set again.
    EXPECT_EQ(shared->parent, nullptr);
    EXPECT_EQ(shared->FindRoot(), shared);
    delete second;
    EXPECT_FALSE(planIsLive(shared));
}

}  // namespace
