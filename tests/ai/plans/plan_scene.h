// The scene the plan-tree tests build their trees in: Alpha with its agent,
// Beta 3000 ahead, an asteroid "Rock", all labelled for TreeText; tree()
// writes out what a plan node's factory builds and frees both.
#pragma once

#include <memory>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/plan_tree.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace aitest {

class PlanScene : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        alpha = ships.make("Alpha");
        beta = ships.make("Beta", 0, 0, 3000);
        addShips();
        agent = GetShipAI(alpha);
        rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
        objmgrSetName(rock, "Rock");
        text.label(agent, "agent");
        text.label(static_cast<RIA*>(agent), "agent");
        text.label(alpha, "Alpha");
        text.label(beta, "Beta");
        text.label(alpha->object, "AlphaObj");
        text.label(beta->object, "BetaObj");
        text.label(rock, "Rock");
        text.label(objmgrGetObject3D(rock), "RockObj");
    }
    // Further ships of a test, made before Alpha's agent.
    virtual void addShips() {}

    std::string tree(RPlan* node) {
        std::unique_ptr<RPlan> owned(node);
        std::unique_ptr<RProcess> root(node->factory(agent, node));
        return text(root.get());
    }

    AgentShips ships;
    TreeText text;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    RShipIA* agent = nullptr;
    SpaceObject* rock = nullptr;
};

}  // namespace aitest
