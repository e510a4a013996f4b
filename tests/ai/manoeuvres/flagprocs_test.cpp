// The one-step flag processes: each replaces the behaviour bits of the
// agent's mode word and keeps all others; red alert with its line (also
// when already at red alert); making an enemy clears a disable mark.
#include "ai/manoeuvres/flagprocs.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "ship/core/ship.h"

namespace {

using aitest::AITest;

// Gives each test one ship, Alpha, and its agent. The processes get the agent alone, or the agent
// and a target ship, and the tests read the result back from the agent's mode word and enemy list,
// the ship's flags and the debug log.
class FlagProcsTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        ship = ships.make("Alpha");
        agent = GetShipAI(ship);
    }
    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    RShipIA* agent = nullptr;
};

TEST_F(FlagProcsTest, EachFlagReplacesTheBehaviourBitsOnly) {
    struct Case {
        const char* name;
        std::unique_ptr<RProcess> process;
        // Written as a number, so a flag constant whose value changes makes the test fail.
        u32 bit;
    };
    Case cases[] = {
        {"attacking", std::make_unique<SetAttackingFlagProcess>(AgentVar(agent)), 0x8},
        {"fleeing", std::make_unique<SetFleeingFlagProcess>(AgentVar(agent)), 0x10},
        {"faking", std::make_unique<SetFakingFlagProcess>(AgentVar(agent)), 0x20},
        {"loitering", std::make_unique<SetLoiteringFlagProcess>(AgentVar(agent)), 0x40},
        {"tractoring", std::make_unique<SetFightingTractoringFlagProcess>(AgentVar(agent)), 0x80},
        {"facing", std::make_unique<SetFacingAndShootingFlagProcess>(AgentVar(agent)), 0x100},
    };
    // The attack order, the cloak wish and collision avoidance off stay.
    const u32 others = kAIModeAttackOrder | kAIModeCloakWanted | kAIModeNoAvoidance;
    // Taken by reference because a Case owns its process through a unique_ptr and cannot be
    // copied.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass with a behaviour bit already set: a process that only ORed in its own
        // bit would leave fleeing beside it, and attacking would end as others | fleeing | 0x8.
        agent->mode = others | kAIModeFleeing;
        EXPECT_EQ(c.process->Run(), kSucceeded);
        EXPECT_EQ(agent->mode, others | c.bit);
    }
    // Compared once after all six runs and against the whole log, so the other five processes must
    // write nothing.
    EXPECT_EQ(testsupport::debugLog(), "FightingTractoring flag set\n");
}

TEST_F(FlagProcsTest, RedAlertSaysSoEachTime) {
    GoToRedAlertProcess alert(AgentVar(agent));
    EXPECT_EQ(alert.Run(), kSucceeded);
    EXPECT_EQ(ship->flags & kShipAlertMask, kShipRedAlert);
    alert.Run();
    EXPECT_EQ(ship->flags & kShipAlertMask, kShipRedAlert);
    EXPECT_EQ(testsupport::debugLog(), "Alpha put at red alert\nAlpha put at red alert\n");
}

TEST_F(FlagProcsTest, MakeEnemyTargetsTheShipAndClearsItsDisableMark) {
    ShipRecord* other = ships.make("Beta", 0, 0, 1000);
    // Marked first, so that the zero read after the run shows a mark cleared and not one never
    // set.
    agent->AddEnemyToDisable(other);
    MakeEnemyProcess enemy(AgentVar(agent), ShipVar(other));
    EXPECT_EQ(enemy.Run(), kSucceeded);
    EXPECT_EQ(agent->TargetShip(), other);
    ASSERT_NE(agent->FindEnemy(other), nullptr);
    EXPECT_EQ(agent->IsEnemyToDisable(other), 0);
    EXPECT_TRUE(logged("Beta made an enemy of Alpha\n"));
}

}  // namespace
