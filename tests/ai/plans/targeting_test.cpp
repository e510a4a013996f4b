// The targeting processes on a ship's own planner, read from the messages
// they post: MonitorTarget's situations in its rule order (first tick,
// another location, tractor holders, a disabled target, a cloaked one
// unseen, loitering, the mandates), FindEnemyTarget's two passes and its
// scoring, FollowMonitorTarget's stop.
#include "ai/plans/targeting.h"
#include "ai/plans/plan_args.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shipai.h"
#include "aimath/airandom.h"
#include "ship/combat/disable.h"

namespace {

using aitest::AITest;

// What the planner holds: "" for nothing, "8" for a restart, "7 <plan>"
// with the arguments its builder recorded.
std::string posted(const RIA* agent) {
    const RPlanner* planner = agent->Planner();
    std::string text;
    for (int i = 0; i < planner->MessageCount(); ++i) {
        const PlannerMessage& m = planner->Message(i);
        if (!text.empty()) text += ", ";
        text += std::to_string(m.type);
        if (!m.plan) continue;
        text += std::string(" ") + m.plan->Name();
        const std::string arguments = aitest::planArguments(m.plan);
        if (!arguments.empty()) text += "(" + arguments + ")";
    }
    return text;
}

class TargetingTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        alpha = ships.make("Alpha");
        beta = ships.make("Beta", 0, 0, 3000);
        gamma = ships.make("Gamma", 0, 3000, 0);
        agent = GetShipAI(alpha);
    }
    // A process on the agent's reactor, run once (and a first time before,
    // unless `first`).
    template <class P>
    P* running(P* process, bool first = false) {
        process->SetReactor(agent->Reactor());
        if (!first) {
            process->Run();
            agent->Planner()->FreeMessages();
        }
        owned.emplace_back(process);
        return process;
    }

    aitest::AgentShips ships;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    ShipRecord* gamma = nullptr;
    RShipIA* agent = nullptr;
    std::vector<std::unique_ptr<RProcess>> owned;
};

TEST_F(TargetingTest, MonitorTargetBySituationAsATable) {
    struct Case {
        const char* name;
        u32 mode;
        bool disable;      // Beta is to be disabled, and disabled
        bool otherEnemy;   // Gamma is an enemy too
        int holder;        // 0 none, 1 Beta, 2 Gamma holds Alpha in its beam
        int tractorFight;  // TractorFightMandated's answer
        int faceAndShoot;  // FaceAndShootMandated's answer
        bool elsewhere;    // Beta at another galaxy location
        const char* expected;
    };
    const Case cases[] = {
        {"a plain fight", kAIModeAttacking, false, false, 0, 1, 1, false, ""},
        {"the target at another location", kAIModeAttacking, false, false, 0, 1, 1, true,
         "7 WaitAfar Alpha"},
        // Fighting the holder of the beam: no holder any more, another holder.
        {"tractor fight, no holder", kAIModeTractorFighting, false, false, 0, 1, 1, false,
         "7 WaitAfar Alpha"},
        // The root is built with the holder's name as its chosen name.
        {"tractor fight, another holder", kAIModeTractorFighting, false, false, 2, 1, 1, false,
         "7 PRoot(Gamma)"},
        {"tractor fight, the target holds", kAIModeTractorFighting, false, false, 1, 1, 1, false,
         ""},
        {"tractor fight mandated", kAIModeAttacking, false, false, 2, 2, 1, false,
         "7 PRoot(Gamma)"},
        {"tractor fight mandated, no holder", kAIModeAttacking, false, false, 0, 2, 1, false,
         "7 PRoot(none)"},
        // A disabled target to disable: another enemy takes over, else the
        // attack restarts.
        {"disabled, another enemy", kAIModeAttacking, true, true, 0, 1, 1, false,
         "7 WaitAfar Alpha"},
        {"disabled, attacking", kAIModeAttacking, true, false, 0, 1, 1, false, "8"},
        {"disabled, faking", kAIModeFaking, true, false, 0, 1, 1, false, "8"},
        {"disabled, fleeing", kAIModeFleeing, true, false, 0, 1, 1, false, ""},
        {"disabled, loitering", kAIModeLoitering, true, false, 0, 1, 1, false, ""},
        {"face and shoot mandated", kAIModeAttacking, false, false, 0, 1, 2, false, "8"},
        {"face and shoot already", kAIModeFaceAndShoot, false, false, 0, 1, 2, false, ""},
        {"face and shoot while loitering", kAIModeLoitering, false, false, 0, 1, 2, false, ""},
    };
    MonitorTarget* monitor = running(new MonitorTarget(AgentVar(agent)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent->ClearEnemies();
        agent->Planner()->FreeMessages();
        agent->StoreTarget(beta);
        agent->mode = c.mode;
        if (c.disable)
            agent->AddEnemyToDisable(beta);
        else
            agent->AddEnemyToKill(beta);
        beta->flags = c.disable ? kShipDisabled : 0;
        if (c.otherEnemy) agent->AddEnemyToKill(gamma);
        alpha->tractoredBy = c.holder == 1 ? beta : c.holder == 2 ? gamma : nullptr;
        planValueForceMandates(c.tractorFight, c.faceAndShoot);
        beta->location = alpha->location;
        if (c.elsewhere) beta->location.system[0] += 1;
        EXPECT_EQ(monitor->Run(), kRunning);
        EXPECT_EQ(posted(agent), c.expected);
        // The beams disable exactly when the target is to be disabled.
        EXPECT_EQ((alpha->primaryFlags & kWeaponDisabling) != 0, c.disable);
    }
}

TEST_F(TargetingTest, MonitorTargetsFirstTickClearsTheBehaviourBitsAndSendsNothing) {
    agent->StoreTarget(beta);
    agent->AddEnemyToKill(beta);
    agent->mode = kAIModeAttacking | kAIModeAttackOrder | kAIModeStayCloaked;
    planValueForceMandates(2, 2);
    MonitorTarget* monitor = running(new MonitorTarget(AgentVar(agent)), true);
    EXPECT_EQ(monitor->Run(), kRunning);
    EXPECT_EQ(agent->mode, kAIModeAttackOrder | kAIModeStayCloaked);
    EXPECT_EQ(posted(agent), "");
    // A reset makes the next tick a first one again.
    monitor->Reset();
    agent->mode |= kAIModeFleeing;
    monitor->Run();
    EXPECT_EQ(agent->mode, kAIModeAttackOrder | kAIModeStayCloaked);
    EXPECT_EQ(posted(agent), "");
}

TEST_F(TargetingTest, ACloakedTargetUnseenFor51TicksRestartsThePlanEachTick) {
    agent->StoreTarget(beta);
    agent->AddEnemyToKill(beta);
    agent->AddEnemyToKill(gamma);
    agent->mode = kAIModeAttacking;
    MonitorTarget* monitor = running(new MonitorTarget(AgentVar(agent)));
    beta->flags |= kShipCloaked;
    int restarts = 0;
    for (int frame = 0; frame < 120; ++frame) {
        aitest::nextFrame();
        agent->Planner()->FreeMessages();
        monitor->Run();
        // The same frame's count: the tracker updates once a frame.
        const int unseen = agent->TicksUnseen(beta);
        EXPECT_EQ(posted(agent), unseen > 50 ? "8" : "") << "frame " << frame;
        if (unseen > 50) ++restarts;
    }
    EXPECT_GT(restarts, 10);
    // Seen again: nothing more.
    beta->flags &= ~kShipCloaked;
    aitest::nextFrame();
    agent->Planner()->FreeMessages();
    monitor->Run();
    EXPECT_EQ(posted(agent), "");
}

TEST_F(TargetingTest, MonitorTargetWithoutATargetDoesNothing) {
    MonitorTarget* monitor = running(new MonitorTarget(AgentVar(agent)));
    planValueForceMandates(2, 2);
    EXPECT_EQ(monitor->Run(), kRunning);
    EXPECT_EQ(posted(agent), "");
}

TEST_F(TargetingTest, FollowMonitorTargetStopsWhenTheTargetLeavesTheSystem) {
    agent->StoreTarget(beta);
    FollowMonitorTarget* follow = running(new FollowMonitorTarget(AgentVar(agent)));
    follow->Run();
    EXPECT_EQ(posted(agent), "");
    beta->location.sector[0] = 1;
    EXPECT_EQ(follow->Run(), kRunning);
    EXPECT_EQ(posted(agent), "7 Stop");
    EXPECT_TRUE(logged("FollowMonitorTarget triggered - stopping.\n"));
}

class FindEnemyTest : public TargetingTest {
protected:
    FindEnemyTarget* finder(double far, double near) {
        return running(
            new FindEnemyTarget(ShipVar(alpha), DoubleVar(far), DoubleVar(near), IntVar(0)), true);
    }
    static void place(ShipRecord* ship, float x, float y, float z) {
        ship->object->position = {x, y, z};
    }
};

TEST_F(FindEnemyTest, AnEnemyNearOnOneAxisOnlyKeepsItRunning) {
    place(beta, 6000, 0, 0);
    place(gamma, 0, 0, 0);
    agent->AddEnemyToKill(beta);
    FindEnemyTarget* find = finder(10000, 5000);
    EXPECT_EQ(find->Run(), kRunning);
    EXPECT_EQ(agent->TargetShip(), nullptr);
    EXPECT_EQ(posted(agent), "");
}

TEST_F(FindEnemyTest, OneComponentWithinTheFarExtentIsEnoughToBeScored) {
    // Gamma within 5000 on all three axes wakes the search and wins; each
    // scored candidate takes one draw, which the next draw shows.
    struct Case {
        const char* name;
        Point3D beta;
        int draws;  // by the search
    };
    const Case cases[] = {
        {"one component within the far extent", {20000, 100, 20000}, 2},
        {"none within it", {20000, 20000, 20000}, 1},
    };
    place(gamma, 4000, 4000, 4000);
    agent->AddEnemyToKill(beta);
    agent->AddEnemyToKill(gamma);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place(beta, c.beta.x, c.beta.y, c.beta.z);
        agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
        agent->Planner()->FreeMessages();
        AIRandom(-5);
        ASSERT_EQ(finder(10000, 5000)->Run(), kSucceeded);
        EXPECT_EQ(agent->TargetShip(), gamma);
        EXPECT_EQ(posted(agent), "7 PRoot(none)");
        const double next = AIRandom(0);
        AIRandom(-5);
        for (int i = 0; i < c.draws; ++i) AIRandom(0);
        EXPECT_EQ(next, AIRandom(0));
    }
}

TEST_F(FindEnemyTest, AheadBeatsBehindUnderEverySeed) {
    place(beta, 0, 0, -3000);  // behind
    place(gamma, 0, 0, 3000);  // ahead
    agent->AddEnemyToKill(beta);
    agent->AddEnemyToKill(gamma);
    for (int seed = 1; seed <= 20; ++seed) {
        AIRandom(-seed);
        agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
        agent->Planner()->FreeMessages();
        ASSERT_EQ(finder(10000, 5000)->Run(), kSucceeded);
        EXPECT_EQ(agent->TargetShip(), gamma) << "seed " << seed;
    }
}

TEST_F(FindEnemyTest, CloakedEnemiesAreNoCandidatesAndACoincidentOneIsNotScored) {
    place(beta, 0, 0, 1000);
    place(gamma, 0, 0, 0);  // on Alpha's own position
    beta->flags |= kShipCloaked;
    agent->AddEnemyToKill(beta);
    agent->AddEnemyToKill(gamma);
    // Gamma wakes the search but has no bearing; Beta is cloaked.
    EXPECT_EQ(finder(10000, 5000)->Run(), kRunning);
    EXPECT_EQ(agent->TargetShip(), nullptr);
    beta->flags &= ~kShipCloaked;
    EXPECT_EQ(finder(10000, 5000)->Run(), kSucceeded);
    EXPECT_EQ(agent->TargetShip(), beta);
}

}  // namespace
