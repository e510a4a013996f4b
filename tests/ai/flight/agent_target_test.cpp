// A ship agent against ships of a real class: its weapon lists follow the
// class's mounts through the model's parts, and a target without attack
// points gets those of its definition when the agent targets it.
#include <gtest/gtest.h>

#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/box_class.h"

namespace {

using combattest::BoxShipTest;

class AgentTargetTest : public BoxShipTest {};

TEST_F(AgentTargetTest, WeaponListsFollowTheClassesMounts) {
    ShipRecord* ship = makeBox();
    ASSERT_NE(ship, nullptr);
    RShipIA* agent = GetShipAI(ship);
    // Bank 1 points aft; tube 1 points sideways, so forward.
    EXPECT_EQ(agent->ForwardBanks(), (std::vector<int>{0}));
    EXPECT_EQ(agent->AftBanks(), (std::vector<int>{1}));
    EXPECT_EQ(agent->ForwardTubes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(agent->AftTubes(), (std::vector<int>{}));
}

TEST_F(AgentTargetTest, ATargetWithoutAttackPointsGetsThoseOfItsDefinition) {
    ShipRecord* hunter = makeBox();
    ShipRecord* prey = makeBox(0, 0, 3000);
    ASSERT_NE(prey, nullptr);
    auto* points = static_cast<AttackRecord*>(prey->attackLearning);
    ASSERT_NE(points, nullptr);
    prey->attackLearning = nullptr;
    RShipIA* agent = GetShipAI(hunter);
    agent->SetTarget(prey);
    // The definition's file is loaded already: its first point again.
    EXPECT_EQ(prey->attackLearning, points);
    EXPECT_EQ(agent->GetAttackSubRecord(0), points);
    EXPECT_NE(agent->GetAttackSubRecord(13), nullptr);
    EXPECT_EQ(agent->GetAttackSubRecord(14), nullptr);
    ASSERT_NE(hunter->target, nullptr);
    EXPECT_EQ(hunter->target->pointer, prey);
}

}  // namespace
