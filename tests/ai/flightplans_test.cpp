// The plans' process trees against text references (names, values, the
// variables the processes share, the steering modes), and the orders that
// install them.
#include "ai/planner/flightplans.h"

#include <gtest/gtest.h>

#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plan_tree.h"
#include "ai/planner/shipai.h"
#include "ai/planner/warpplans.h"

namespace {

using aitest::AITest;

// These two are told apart by address: SetUp labels each address, so the tree text prints turn and
// warp where a process holds the function.
int turnDone(ShipRecord*) { return 1; }
void warpDone(ShipRecord*) {}

class PlanTreeTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Runner", 1, 2, 3);
        agent = GetShipAI(ship);
        text.label(agent, "agent");
        text.label(ship, "ship");
        text.label(reinterpret_cast<const void*>(&turnDone), "turn");
        text.label(reinterpret_cast<const void*>(&warpDone), "warp");
    }
    // The tree the plan's factory builds, as text; the build count checked
    // against the variables made.
    std::string tree(RPlan* plan) {
        // The factory is called directly and the plan is never given to a planner, so this helper
        // owns both objects and deletes the process tree before its plan.
        RProcess* root = plan->factory(agent, plan);
        EXPECT_NE(root, nullptr);
        const std::string t = text(root);
        // A variable is printed with a colon where it first appears (#1:agent) and as a bare #1
        // afterwards, so the colons count distinct variables: 13 for WarpOut. A label containing a
        // colon would spoil the count.
        EXPECT_EQ(root->buildCount, static_cast<i32>(countVars(t)));
        delete root;
        delete plan;
        return t;
    }
    static size_t countVars(const std::string& t) {
        size_t n = 0;
        for (size_t at = t.find(':'); at != std::string::npos; at = t.find(':', at + 1)) ++n;
        return n;
    }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    RShipIA* agent = nullptr;
    aitest::TreeText text;
};

TEST_F(PlanTreeTest, GoToAvoidingEnemies) {
    agent->destination = Vector3d(100, 200, 300);
    // The bare #4 and #5 show that the coordinates update reads the very variables the stop
    // process writes.
    EXPECT_EQ(tree(MakeGoToAvoidingEnemiesPlan(agent)),
              "RDisabling\n"
              "  RStopSquadron(#1:agent, #2:(100 200 300), #3:3000) -> (#4:(0 0 0), #5:(0 0 1))\n"
              "  RUpdateShipCoords(#6:ship, #7:none, #4, #5, #8:3)\n");
}

TEST_F(PlanTreeTest, WarpOut) {
    // Both phases share #1 and #5 to #9, so the warp goes on steering through the variables the
    // turn used.
    EXPECT_EQ(tree(new WarpOutPlan(agent, turnDone, 200, 2.25, 4000, 500000, 3, warpDone)),
              "RConditional\n"
              "  RDisabling\n"
              "    RTurnToClearDirection(#1:agent, #2:200, #3:2.25, #4:turn) -> (#5:(0 0 0), "
              "#6:(0 0 1))\n"
              "    RUpdateShipCoords(#7:ship, #8:none, #5, #6, #9:2)\n"
              "  RDisabling\n"
              "    RWarpOut(#1, #10:4000, #11:500000, #12:3, #13:warp) -> (#5, #6)\n"
              "    RUpdateShipCoords(#7, #8, #5, #6, #9)\n");
    EXPECT_TRUE(logged("  Loading WarpOutProcess for Runner\n"));
}

TEST_F(PlanTreeTest, APlanOfAnAgentWithoutShipBuildsNothing) {
    // A plain RIA has no ship. The factory answers null and leaves the plan with the caller, who
    // still has to delete it.
    RIA plain("plain");
    RPlan* plan = MakeGoToAvoidingEnemiesPlan(&plain);
    EXPECT_EQ(plan->factory(&plain, plan), nullptr);
    delete plan;
}

TEST_F(PlanTreeTest, TheGoAroundOrderInstallsThePlan) {
    const double point[3] = {0, 0, 5000};
    // The order copies the point into the agent's destination as well as installing the plan.
    EXPECT_EQ(agent->OrderGoAroundEnemiesTo(point), 1);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "GoToPtAvoidingEnemiesPlan");
    EXPECT_EQ(agent->destination, Vector3d(0, 0, 5000));
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers);
}

}  // namespace
