// The evasion plans: the trees their factories build, hiding with no body
// near, the camera's steering mode and the spiral from the very spot of
// the opponent.
#include "ai/plans/evadeplans.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/plan_scene.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

class EvadePlansTest : public aitest::PlanScene {};

// The drawn wait of a tree, replaced by "WAIT" once checked for its range.
void checkWait(std::string& text, const char* variable, double low, double high) {
    const size_t at = text.find(variable);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t from = at + std::strlen(variable), to = text.find(')', from);
    const double wait = std::stod(text.substr(from, to - from));
    EXPECT_GE(wait, low);
    EXPECT_LT(wait, high);
    text.replace(from, to - from, "WAIT");
}

TEST_F(EvadePlansTest, TreesMatchTheirReferences) {
    agent->SetTarget(beta);
    struct Case {
        const char* what;
        RPlan* plan;
        const char* wait;  // the wait variable's number
        double low, high;  // its range
        const char* tree;
    };
    const Case cases[] = {
        // The axis is square to the line from Beta (on +z) to Alpha.
        {"SpiralAway", new RPlan("SpiralAway", agent, nullptr, 31, BuildSpiralAway),
         "RWaitNSeconds(#11:", 5.0, 7.0,
         "RDisabling\n"
         "  RConcurrent\n"
         "    RCloakShip(#1:Alpha)\n"
         "    RFlySpiralFrom(#1, #2:Beta, #3:(1 0 0), #4:0.448799, #5:0.349066, #6:1000) -> "
         "(#7:(0 0 0), #8:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #9:BetaObj, #7, #8, #10:3)\n"
         "    RDisabling\n"
         "      RWaitNSeconds(#11:WAIT)\n"
         "      RShootAtEnemies(#12:agent)\n"},
        // Both steering points start at zero here.
        {"EvasiveRun", new RPlan("EvasiveRun", agent, nullptr, 32, BuildEvasiveRun),
         "RWaitNSeconds(#10:", 40.0, 60.0,
         "RDisabling\n"
         "  RDisabling\n"
         "    RSequential\n"
         "      RConcurrent\n"
         "        RCloakShip(#1:Alpha)\n"
         "        REvasiveEscape(#1, #2:Beta, #3:40, #4:80, #5:5000) -> (#6:(0 0 0), #7:(0 0 0))\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#1, #8:BetaObj, #6, #7, #9:3)\n"
         "        RSucceed\n"
         "    RCantGetAwayFrom(#1, #2)\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #8, #6, #7, #9)\n"
         "    RDisabling\n"
         "      RWaitNSeconds(#10:WAIT)\n"
         "      RShootAtEnemies(#11:agent)\n"},
        // The body found is handed to the hiding process; without one the
        // else branch cruises one step and fails.
        {"HideBehindPlanet", MakeHideBehindPlanetPlan(agent, beta), "RWaitNSeconds(#10:", 12.0,
         20.0,
         "RDisabling\n"
         "  RShootAtEnemies(#1:agent)\n"
         "  RIfThenElse\n"
         "    RFindClosestNearbyPlanet(#2:Alpha, #3:20000) -> (#4:none)\n"
         "    RDisabling\n"
         "      RHideFromShipBehindObject(#2, #5:Beta, #4) -> (#6:(0 0 0), #7:(0 0 1))\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#2, #8:BetaObj, #6, #7, #9:3)\n"
         "        RWaitNSeconds(#10:WAIT)\n"
         "    RDisabling\n"
         "      RCruise(#2) -> (#6, #7)\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#2, #8, #6, #7, #9)\n"
         "        RFail\n"},
        {"flee", MakeFleePlan(agent), nullptr, 0.0, 0.0,
         "RDisabling\n"
         "  RFleeEnemies(#1:Alpha) -> (#2:(0 0 0), #3:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #4:none, #2, #3, #5:3)\n"},
        {"FleeObject", MakeFleeObjectPlan(agent, rock, 700.0), nullptr, 0.0, 0.0,
         "RDisabling\n"
         "  RFleeObject(#1:Alpha, #2:Rock, #3:700) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #6:RockObj, #4, #5, #7:3)\n"
         "    FollowMonitorTarget(#8:agent)\n"},
    };
    for (const Case& c : cases) {
        std::string got = tree(c.plan);
        if (c.wait) checkWait(got, c.wait, c.low, c.high);
        EXPECT_EQ(got, c.tree) << c.what;
    }
    EXPECT_TRUE(logged("  Loading FleeObject for Rock\n"));
}

TEST_F(EvadePlansTest, HidingSetsTargetEnemyAndAlertThenFailsWithoutABody) {
    ShipRecord* gamma = ships.make("Gamma", 0, 3000, 0);
    agent->SetTarget(gamma);
    RPlan* plan = MakeHideBehindPlanetPlan(agent, beta);
    std::unique_ptr<RProcess> root(plan->factory(agent, plan));
    delete plan;
    EXPECT_EQ(agent->TargetShip(), beta);
    EXPECT_NE(agent->FindEnemy(beta), nullptr);
    EXPECT_TRUE(alpha->flags & kShipRedAlert);
    // The rock (no planet) is no hiding place: the first step fails.
    root->SetReactor(agent->Reactor());
    EXPECT_EQ(root->Run(), kFailed);
}

TEST_F(EvadePlansTest, CameraSteersInModeTwo) {
    ShipRecord* camera = ships.make("external camera", 0, 500, 0);
    RShipIA* cameraAgent = GetShipAI(camera);
    for (RPlan* plan : {MakeFleePlan(cameraAgent), MakeFleeObjectPlan(cameraAgent, rock, 10.0)}) {
        std::unique_ptr<RPlan> owned(plan);
        std::unique_ptr<RProcess> root(plan->factory(cameraAgent, plan));
        const std::string got = text(root.get());
        EXPECT_NE(got.find(":2)\n"), std::string::npos) << got;
        EXPECT_EQ(got.find(":3)\n"), std::string::npos) << got;
    }
}

TEST_F(EvadePlansTest, SpiralFromTheOpponentsVerySpot) {
    beta->object->position = alpha->object->position;
    agent->SetTarget(beta);
    const std::string got = tree(new RPlan("SpiralAway", agent, nullptr, 31, BuildSpiralAway));
    // A zero direction stays zero; its perpendicular is the first axis.
    EXPECT_NE(got.find("#3:(1 0 0)"), std::string::npos) << got;
}

}  // namespace
