/*
 * Drives an agent through its word messages, its planner queue and its tick, and follows ownership
 * by the live counts of plans and processes. The plans are built of leaves whose factory makes a
 * counting process named after the node, so the run log shows what ran. A plan that is set, queued
 * or loaded belongs to the agent from then on. The fixture therefore empties the agent after each
 * test and expects no live plan to remain.
 */
#include "ai/kernel/agent.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/ai_test_support.h"

namespace {

RProcess* leafFactory(RIA*, RPlan* node) { return aitest::counting(node->Name(), -1); }

RPlan* leaf(const char* name) { return new RPlan(name, nullptr, nullptr, 0, leafFactory); }

// An agent that records the orders it is given.
class RecordingAgent : public RIA {
public:
    using RIA::RIA;
    // The result 7 is neither the 0 nor the 1 that the planner words return, so a test can tell
    // that the answer came from here. Each order adds its word, a slash, the argument kind and a
    // space.
    int HandleOrder(const char* word, const AIArgument& argument) override {
        orders += std::string(word) + "/" + std::to_string(argument.Kind()) + " ";
        return 7;
    }
    std::string orders;
};

class AgentTest : public aitest::AITest {
protected:
    // The agent is a member and is destroyed only after TearDown, so its plan and queued messages
    // must be freed by hand before the live count is checked.
    void TearDown() override {
        agent.SetPlan(nullptr);
        agent.Planner()->FreeMessages();
        EXPECT_EQ(planLiveCount(), 0);
        AITest::TearDown();
    }
    RecordingAgent agent{"agent"};
};

TEST_F(AgentTest, TheQueueHolds64Messages) {
    // The remainder keeps the types within 0 to 4, which are accepted, so the later refusal can
    // only come from the full queue.
    for (int i = 0; i < kPlannerQueueSize; ++i)
        EXPECT_EQ(agent.Planner()->PostMessage(i % 5, i, 0), 1);
    EXPECT_EQ(agent.Planner()->PostMessage(0, 0, 0), 0);
    EXPECT_TRUE(logged("Planner message buffer overflow!\n"));
    // A refused plan is deleted, not leaked.
    EXPECT_EQ(agent.Planner()->PostMessage(kPlannerSetPlan, 0, 0, leaf("refused")), 0);
    EXPECT_EQ(planLiveCount(), 0);
    agent.Tick(0);
    EXPECT_EQ(agent.Planner()->MessageCount(), 0);
}

TEST_F(AgentTest, UnknownMessageTypesAreRefused) {
    // One type lies below the valid range and two above it; the loop posts them without a plan,
    // the case with a plan follows.
    for (int type : {-1, 9, 100}) EXPECT_EQ(agent.Planner()->PostMessage(type, 0, 0), 0) << type;
    EXPECT_TRUE(logged("Message to planner not recognized!\n"));
    EXPECT_EQ(agent.Planner()->PostMessage(kPlannerSetPlan, 0, 0, leaf("bad type")), 1);
    EXPECT_EQ(agent.Planner()->PostMessage(12, 0, 0, leaf("bad type")), 0);
    EXPECT_EQ(planLiveCount(), 1);  // the queued one waits; the refused one went
}

TEST_F(AgentTest, LoadPlanTakesOnlyAFreePlanNode) {
    int number = 5;
    RPlan* child = leaf("child");
    // The parent lives on the stack and deletes its child when the test body ends. A refused
    // LoadPlan must therefore leave the child alone, unlike a refused post, which deletes its
    // plan.
    RPlan parent("parent", kPlanSequence, {child}, nullptr, nullptr, 0, nullptr);
    struct Case {
        const char* what;
        AIArgument argument;
    };
    // The address of an int stands in for the pointers. The plan argument made from it has the
    // right kind but is no plan node, so the kind alone cannot be enough to accept it.
    const Case refused[] = {
        {"none", AIArgument()},
        {"a text", AIArgument::text("PRoot")},
        {"a ship", AIArgument::ship(reinterpret_cast<ShipRecord*>(&number))},
        {"an object", AIArgument::object(reinterpret_cast<SpaceObject*>(&number))},
        {"an integer", AIArgument::integer(&number)},
        {"a plan pointer to something else", AIArgument::plan(reinterpret_cast<RPlan*>(&number))},
        {"a child of another node", AIArgument::plan(child)},
    };
    for (const Case& c : refused) {
        aitest::debugLog().clear();
        EXPECT_EQ(agent.Message("LoadPlan", c.argument), 0) << c.what;
        EXPECT_TRUE(logged("LoadPlan refused")) << c.what;
        EXPECT_EQ(agent.Planner()->CurrentPlan(), nullptr) << c.what;
    }
    RPlan* loaded = leaf("loaded");
    // The word is matched without regard to case, as here in small letters.
    EXPECT_EQ(agent.Message("loadplan", AIArgument::plan(loaded)), 1);
    EXPECT_EQ(agent.Planner()->CurrentPlan(), loaded);
    EXPECT_EQ(loaded->agent, nullptr);  // no agent binding
    // Loading the current plan again keeps it.
    EXPECT_EQ(agent.Message("LoadPlan", AIArgument::plan(loaded)), 1);
    EXPECT_EQ(agent.Planner()->CurrentPlan(), loaded);
    // Another agent cannot take it.
    RIA other("other");
    // The plan is still the first agent's current one, so the refusal keeps it from having two
    // owners.
    EXPECT_EQ(other.Message("LoadPlan", AIArgument::plan(loaded)), 0);
}

TEST_F(AgentTest, ClearLeavesNoPlanAndNoProcesses) {
    agent.SetPlan(
        new RPlan("root", kPlanSequence, {leaf("a"), leaf("b")}, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(agent.Planner()->CurrentPlan()->firstChild->agent, &agent);  // bound
    // A sequence starts with its first child alone, so only the process of a is running.
    EXPECT_EQ(agent.Reactor()->Length(), 1);
    EXPECT_EQ(agent.Message("CLEAR", AIArgument()), 1);
    EXPECT_EQ(agent.Planner()->CurrentPlan(), nullptr);
    EXPECT_EQ(agent.Reactor()->Length(), 0);
    EXPECT_EQ(planLiveCount(), 0);
    EXPECT_EQ(processLiveCount(), 0);
}

TEST_F(AgentTest, OtherWordsGoToTheAgentsOrders) {
    const double point[3] = {1, 2, 3};
    EXPECT_EQ(agent.Message("goto", AIArgument::point(point)), 7);
    EXPECT_EQ(agent.Message("caOff", AIArgument()), 7);
    // The point argument has kind 2 and the empty one kind 0, and the words arrive with their case
    // unchanged.
    EXPECT_EQ(agent.orders, "goto/2 caOff/0 ");
    RIA base("base");
    EXPECT_EQ(base.Message("Attack", AIArgument()), 0);
    EXPECT_STREQ(static_cast<const char*>(base.GetOwner()), "base");
}

TEST_F(AgentTest, ArgumentsGiveOnlyWhatTheyHold) {
    const char* text = "text";
    const AIArgument a = AIArgument::text(text);
    EXPECT_EQ(a.Kind(), 6);
    EXPECT_EQ(a.Text(), text);
    EXPECT_EQ(a.Plan(), nullptr);
    EXPECT_EQ(a.Ship(), nullptr);
    EXPECT_EQ(a.Doubles(), nullptr);
}

TEST_F(AgentTest, WeightsAndNamesAreClamped) {
    // The weights are held to 0 through 1, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
    agent.SetWeights(1.5, -0.2, 0.5);
    EXPECT_EQ(agent.rewardWeight, 1.0);
    EXPECT_EQ(agent.harmWeight, 0.0);
    EXPECT_EQ(agent.temperature, 0.5);
    // The name has 40 characters and is cut to 31.
    RIA named("0123456789012345678901234567890123456789");
    EXPECT_STREQ(named.Name(), "0123456789012345678901234567890");
    RIA fresh("fresh");
    EXPECT_EQ(fresh.rewardWeight, 0.5);
    EXPECT_EQ(fresh.harmWeight, 0.5);
    EXPECT_EQ(fresh.temperature, 0.5);
}

TEST_F(AgentTest, TheTickRunsProcessesThenMessagesThenClearsTheReward) {
    agent.SetPlan(leaf("a"));
    agent.rewardThisTick = 3.0;
    // The restart is only queued here and takes effect within the tick.
    agent.SendPlannerMessage(kPlannerRestart, 0, 0);
    aitest::runLog().clear();
    EXPECT_EQ(agent.Tick(0x7FFFFFFF), 0);
    // The old leaf ran before the restart replaced it.
    EXPECT_EQ(aitest::runLog(), std::vector<std::string>{"a"});
    // The one process left is the restarted leaf, which has not run yet: the log holds a single a.
    EXPECT_EQ(agent.Reactor()->Length(), 1);
    EXPECT_EQ(agent.rewardThisTick, 0.0);
}

TEST_F(AgentTest, AnAgentDeletesItsPlanAndProcesses) {
    {
        RIA doomed("doomed");
        doomed.SetPlan(new RPlan("root", kPlanSequence, {leaf("a")}, nullptr, nullptr, 0, nullptr));
        doomed.SendPlannerMessage(kPlannerSetPlan, 0, 0, leaf("waiting"));
        // The three are the root, its leaf and the plan still waiting in the queue. The destructor
        // must free the queued one too.
        EXPECT_EQ(planLiveCount(), 3);
    }
    EXPECT_EQ(planLiveCount(), 0);
    EXPECT_EQ(processLiveCount(), 0);
}

}  // namespace
