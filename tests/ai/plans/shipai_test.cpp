// A ship's agent in the game: ticked by the ship's update while its AI flag
// 0x1 is set, an exception in one agent's tick dropping only that agent's
// plan, released with its ship (also from inside its own tick), and no
// agent left pointing at a deleted ship or space object.
#include "ai/plans/shipai.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/leaf.h"
#include "ai/flight/tracker.h"
#include "ai/kernel/plan.h"
#include "ai/shipinfo/attackpoint.h"
#include "ship/core/update.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// Every process runs this; it does what the test asks of its ship.
std::function<void(ShipRecord*)> g_action;
int g_runs = 0;

i16 actRoutine(RRSVarList* input, RRSVarList*, RProcess*) {
    ++g_runs;
    if (g_action) g_action(LeafShip(input, 0));
    return kRunning;
}

RProcess* buildActing(RIA* agent, RPlan*) {
    auto* ship = static_cast<ShipRecord*>(const_cast<void*>(agent->GetOwner()));
    return new RProcess("Acting", actRoutine, RRSVarList(ShipVar(ship)), std::nullopt, nullptr);
}

class ShipAITest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
        g_action = nullptr;
        g_runs = 0;
    }
    void TearDown() override {
        g_action = nullptr;
        AITest::TearDown();
    }
    // A ship whose agent runs the acting process, ticked (AI flag 0x1).
    ShipRecord* acting(const char* name) {
        ShipRecord* ship = ships.make(name);
        RShipIA* agent = GetShipAI(ship);
        agent->SetPlan(new RPlan("Act", agent, nullptr, 0, buildActing));
        ship->aiFlags = kShipAITicked;
        return ship;
    }
    static RShipIA* agentOf(ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }
    aitest::AgentShips ships;
};

TEST_F(ShipAITest, TheShipUpdateTicksAnAgentWhileItsFlagIsSet) {
    ShipRecord* plain = ships.make("Plain");
    EXPECT_EQ(TickShipAI(plain), 0);
    EXPECT_EQ(plain->ai, nullptr);  // no agent made
    ShipRecord* ship = acting("Alpha");
    ship->aiFlags = 0;
    EXPECT_EQ(TickShipAI(ship), 0);
    EXPECT_EQ(g_runs, 0);
    ship->aiFlags = kShipAITicked;
    agentOf(ship)->rewardThisTick = 1.0;
    EXPECT_EQ(TickShipAI(ship), 1);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(agentOf(ship)->rewardThisTick, 0.0);
    // The ship's own update ticks it through the AI's hooks.
    updateShip(ship);
    EXPECT_EQ(g_runs, 2);
}

TEST_F(ShipAITest, AnExceptionDropsOnlyItsShipsPlan) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        {"a division by zero", [] { throw DivideByZero{}; },
         "AI for Alpha stopped by DivideByZero: its plan is dropped.\n"},
        {"an index out of range", [] { (void)Vector3d()[3]; },
         "AI for Alpha stopped by IndexRangeError: its plan is dropped.\n"},
        {"another mathematical error", [] { throw MathError{}; },
         "AI for Alpha stopped by MathError: its plan is dropped.\n"},
        {"a write past a variable list",
         [] {
             RRSVarList list;
             list.SetInt(0, 1);
         },
         "AI for Alpha stopped by RRSVarList::IndexOutOfRange: its plan is dropped.\n"},
        {"memory exhausted", [] { throw MemoryExhausted{}; },
         "AI for Alpha stopped by MemoryExhausted: its plan is dropped.\n"},
        {"any other exception", [] { throw std::runtime_error("boom"); },
         "AI for Alpha stopped by boom: its plan is dropped.\n"},
    };
    for (const Case& c : cases) {
        ShipRecord* alpha = acting("Alpha");
        ShipRecord* bravo = acting("Bravo");
        g_action = [&](ShipRecord* ship) {
            if (ship == alpha) c.raise();
        };
        g_runs = 0;
        testsupport::clearDebugLog();
        EXPECT_EQ(TickShipAI(alpha), 1) << c.name;
        EXPECT_EQ(testsupport::debugLog(), c.line) << c.name;
        EXPECT_EQ(agentOf(alpha)->Planner()->CurrentPlan(), nullptr) << c.name;
        EXPECT_EQ(agentOf(alpha)->Reactor()->Length(), 0) << c.name;
        EXPECT_EQ(alpha->aiFlags, kShipAITicked) << c.name;
        // The other ship's agent goes on.
        EXPECT_EQ(TickShipAI(bravo), 1) << c.name;
        EXPECT_EQ(g_runs, 2) << c.name;
        EXPECT_STREQ(agentOf(bravo)->Planner()->CurrentPlan()->Name(), "Act") << c.name;
        // The agent without a plan ticks on quietly.
        testsupport::clearDebugLog();
        EXPECT_EQ(TickShipAI(alpha), 1) << c.name;
        EXPECT_EQ(g_runs, 2) << c.name;
        EXPECT_EQ(testsupport::debugLog(), "") << c.name;
        g_action = nullptr;
        ReleaseShipAI(alpha);
        ReleaseShipAI(bravo);
    }
}

TEST_F(ShipAITest, AShipDeletedDuringItsOwnTickLosesItsAgentAfterTheTick) {
    ShipRecord* ship = acting("Alpha");
    g_action = [](ShipRecord* self) { shipDelete(self); };
    EXPECT_EQ(TickShipAI(ship), 1);
    EXPECT_EQ(ship->ai, nullptr);
    EXPECT_EQ(ship->aiFlags, 0u);
    EXPECT_TRUE(ship->flags & kShipDeleted);
    EXPECT_EQ(RShipIA::Newest(), nullptr);
}

TEST_F(ShipAITest, ReleasingAnAgentUnderBit4PrintsItsPlansUsage) {
    ShipRecord* ship = acting("Alpha");
    agentOf(ship)->mode |= kAIModePrintUsage;
    ReleaseShipAI(ship);
    EXPECT_TRUE(logged("PLAN NODE USAGE:\n"));
    EXPECT_EQ(ship->ai, nullptr);
}

TEST_F(ShipAITest, DeletingAShipOrObjectLeavesNoAgentPointingAtIt) {
    InitAI();
    ShipRecord* alpha = ships.make("Alpha");
    ShipRecord* bravo = ships.make("Bravo", 0, 0, 500);
    ShipRecord* charlie = ships.make("Charlie", 0, 0, 900);
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    AttackRecord points;
    alpha->attackLearning = &points;
    bravo->attackLearning = &points;
    RShipIA* a = GetShipAI(alpha);
    alpha->aiFlags = kShipAITicked | kShipAISteers;  // steered: it stays, waiting
    RShipIA* c = GetShipAI(charlie);
    GetShipAI(bravo)->SetTarget(alpha);
    a->SetTarget(bravo);
    a->SetAvoidShip(bravo);
    a->ignoreCollisions = bravo;
    a->GetTracker(bravo);
    a->GetTracker(charlie);
    a->SetAttackObject(rock);
    c->StoreTarget(rock);
    c->GetTracker(bravo);
    c->SetAvoidShip(alpha);

    shipDelete(bravo);
    shipUpdateAll();  // frees the deleted ship
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) EXPECT_NE(s, bravo);
    EXPECT_FALSE(a->Target());
    EXPECT_STREQ(a->TargetName(), "");
    ASSERT_NE(a->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(a->Planner()->CurrentPlan()->Name(), "WaitAfar Alpha");
    EXPECT_EQ(a->AvoidShip(), nullptr);
    EXPECT_EQ(a->ignoreCollisions, nullptr);
    ASSERT_NE(a->Trackers(), nullptr);
    EXPECT_EQ(a->Trackers()->Tracked(), charlie);
    EXPECT_EQ(a->Trackers()->next, nullptr);
    EXPECT_EQ(c->Trackers(), nullptr);
    EXPECT_EQ(c->AvoidShip(), alpha);  // the others stay
    EXPECT_EQ(RShipIA::Newest(), c);   // Bravo's agent went with it
    EXPECT_EQ(c->Older(), a);
    EXPECT_EQ(a->Older(), nullptr);

    objmgrDelete(rock);
    // Alpha attacked the rock: its agent goes, Charlie only forgets it.
    EXPECT_EQ(alpha->ai, nullptr);
    EXPECT_FALSE(c->Target());
    // What reads the agents now meets no freed record.
    aitest::nextFrame();
    EXPECT_EQ(c->FindNextEnemy(), nullptr);
    alpha->attackLearning = nullptr;
}

}  // namespace
