// The attack root: its graph of nodes against a text reference, the chosen
// part kept to 15 characters, the root's entry, the attack-object root, and
// the shared subtrees living as long as their last parent.
#include "ai/planner/rootplan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plan_tree.h"
#include "ai/planner/evadeplans.h"
#include "ai/planner/learning.h"
#include "ai/planner/shipai.h"
#include "ai/planner/shootplans.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// The graph as text: one line per node, "name kind [xN] #number entry
// refs=R", children indented below; a node met again shows "name ^".
class GraphText {
public:
    // Entries are keyed by address, since a plan node holds only a function pointer. A factory
    // missing from this table still prints, but as "?", so the reference text shows that a node
    // has an entry without pinning which one. Add a factory here to have its name checked.
    GraphText() {
        factories_[reinterpret_cast<const void*>(BeginRoot)] = "BeginRoot";
        factories_[reinterpret_cast<const void*>(BuildFaceAndShoot2)] = "BuildFaceAndShoot2";
        factories_[reinterpret_cast<const void*>(BuildTractorFight1)] = "BuildTractorFight1";
        factories_[reinterpret_cast<const void*>(BuildSpiralAway)] = "BuildSpiralAway";
        factories_[reinterpret_cast<const void*>(BuildEvasiveRun)] = "BuildEvasiveRun";
        factories_[reinterpret_cast<const void*>(BuildHideBehindPlanet)] = "BuildHideBehindPlanet";
        factories_[reinterpret_cast<const void*>(MakeGoToRedAlertProcess)] =
            "MakeGoToRedAlertProcess";
    }
    // Text and seen set are emptied on each call, so one object can print several graphs.
    // Addresses left over from a freed graph could match new nodes and print them as already met.
    // The factory table stays.
    std::string operator()(const RPlan* root) {
        text_.clear();
        seen_.clear();
        walk(root, 0);
        return text_;
    }

private:
    // Depth first, parent before children, two spaces per level: WhichFake at depth 3 starts after
    // six spaces. The name is written before the seen check, so that a repeated node still shows
    // which one it is.
    void walk(const RPlan* node, int depth) {
        text_ += std::string(2 * depth, ' ') + node->Name();
        // The insert fails when the address is already in the set. The node is marked before its
        // children are visited, so a shared subtree is spelled out under the first parent that
        // reaches it and is cut to one line under the others.
        if (!seen_.insert(node).second) {
            text_ += " ^\n";
            return;
        }
        // Indexed by the node's type, so the order must follow the type's values: 0 is a choice, 1
        // a sequence, 2 a leaf. A new kind of node needs a word here before it can be printed.
        static const char* const kKinds[] = {"choice", "sequence", "leaf"};
        text_ += std::string(" ") + kKinds[node->type];
        // A repeat of 1 is left out: Do1x prints no count, while Do2x prints "x2".
        if (node->repeat != 1) text_ += " x" + std::to_string(node->repeat);
        // A dash stands for a node without a learning record, such as the root or WhichFake, so
        // that a missing number can't be mistaken for some plan number.
        text_ += node->learning ? " #" + std::to_string(node->learning->planNumber) : " -";
        // Three outcomes: nothing for a node without a factory, the name for a known one, "?" for
        // one outside the table. A node that gains or loses its entry therefore changes the text
        // even when the factory is not listed.
        if (node->factory) {
            auto f = factories_.find(reinterpret_cast<const void*>(node->factory));
            text_ += " " + (f != factories_.end() ? f->second : std::string("?"));
        }
        // This is the node's stored count, not the number of parents met so far. WhichFake shows 3
        // under Do1x, before the walk has reached Do2x and Do3x.
        text_ += " refs=" + std::to_string(node->refs) + "\n";
        // The sibling link sits in the child itself, so a node shared by several parents has the
        // same next sibling under each of them. In the reference below each shared node is an only
        // child, which keeps the parents' lists apart.
        for (const RPlan* child = node->firstChild; child; child = child->nextSibling)
            walk(child, depth + 1);
    }
    std::map<const void*, std::string> factories_;
    std::set<const RPlan*> seen_;
    std::string text_;
};

// Each test starts with Alpha's agent already aimed at Beta, before any root plan is made.
// GoogleTest builds a fresh fixture per test, so flags and modes changed in one test don't reach
// the next.
class RootPlanTest : public aitest::AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        alpha = ships.make("Alpha");
        beta = ships.make("Beta", 0, 0, 3000);
        agent = GetShipAI(alpha);
        agent->SetTarget(beta);
    }
    aitest::AgentShips ships;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    RShipIA* agent = nullptr;
};

// Names, kinds, repeats, plan numbers (22, 25 and 26 each on two nodes),
// entries and factories, and the references of the shared subtrees.
TEST_F(RootPlanTest, GraphMatchesItsReference) {
    // Only the difference is compared, so plans that already live at this point don't disturb the
    // count.
    const int before = planLiveCount();
    std::unique_ptr<RPlan> root(MakeRootPlan(agent, nullptr));
    // Shared nodes count once: the root 1, LoiterAroundShip 1, Fake 7, TractorFightTarget 8,
    // FaceAndShootPlan 1, Target 79, Evade 4 and WaitToSeeEnemy 1 make 102. Without sharing,
    // Strafe alone would be needed 9 * 3 * 14 * 5 * 3 = 5670 times, once for each way down from
    // Target.
    EXPECT_EQ(planLiveCount() - before, 102);
    GraphText graph;
    // The order of children is part of the match. A shared node's count equals its parents:
    // SlugOrStrafe has 9 for the nine sequences under Target, ZeltorDa 14 for A0 to A13, PhotonDa
    // 5 and Strafe 3 for their distances. The root has 0 because the unique_ptr owns it without
    // counting. FaceAndShootPlan appears twice in full, as two separate nodes with one parent
    // each.
    EXPECT_EQ(graph(root.get()),
              "PRoot choice - BeginRoot refs=0\n"
              "  LoiterAroundShip leaf #21 ? refs=1\n"
              "  Fake choice #5 refs=1\n"
              "    Do1x sequence #6 refs=1\n"
              "      WhichFake choice - refs=3\n"
              "        DiveNow2500 leaf #15 ? refs=1\n"
              "        DiveNow2000 leaf #16 ? refs=1\n"
              "    Do2x sequence x2 #7 refs=1\n"
              "      WhichFake ^\n"
              "    Do3x sequence x3 #8 refs=1\n"
              "      WhichFake ^\n"
              "  TractorFightTarget choice #25 refs=1\n"
              "    TargetPhotons sequence #27 refs=1\n"
              "      TractorFight choice - refs=4\n"
              "        TractorFight1Plan leaf #25 BuildTractorFight1 refs=1\n"
              "        TractorFight2Plan leaf #26 BuildTractorFight1 refs=1\n"
              "    TargetZeltors sequence #26 refs=1\n"
              "      TractorFight ^\n"
              "    TargetTractor sequence #28 refs=1\n"
              "      TractorFight ^\n"
              "    TargetHull sequence #29 refs=1\n"
              "      TractorFight ^\n"
              "  FaceAndShootPlan leaf #22 BuildFaceAndShoot2 refs=1\n"
              "  Target choice #50 refs=1\n"
              "    TargetPhotons sequence #57 refs=1\n"
              "      SlugOrStrafe choice - refs=9\n"
              "        RepeatStrafe choice #70 refs=1\n"
              "          Do1x sequence #71 refs=1\n"
              "            PStrafeAp choice - refs=3\n"
              "              A0 sequence #100 refs=1\n"
              "                ZeltorDa choice - refs=14\n"
              "                  D1000 sequence #140 refs=1\n"
              "                    PhotonDa choice - refs=5\n"
              "                      D1000 sequence #150 refs=1\n"
              "                        Strafe choice - refs=3\n"
              "                          DiveToSide leaf #190 ? refs=1\n"
              "                          DiveAndVeer1500 leaf #191 ? refs=1\n"
              "                          DiveAndVeer2000 leaf #192 ? refs=1\n"
              "                          DiveAndVeer2500 leaf #193 ? refs=1\n"
              "                          DiveAttackSiteAndVeer leaf #194 ? refs=1\n"
              "                      D1500 sequence #151 refs=1\n"
              "                        Strafe ^\n"
              "                      D2000 sequence #152 refs=1\n"
              "                        Strafe ^\n"
              "                  D1500 sequence #141 refs=1\n"
              "                    PhotonDa ^\n"
              "                  D2000 sequence #142 refs=1\n"
              "                    PhotonDa ^\n"
              "                  D2500 sequence #143 refs=1\n"
              "                    PhotonDa ^\n"
              "                  D3000 sequence #144 refs=1\n"
              "                    PhotonDa ^\n"
              "              A1 sequence #101 refs=1\n"
              "                ZeltorDa ^\n"
              "              A2 sequence #102 refs=1\n"
              "                ZeltorDa ^\n"
              "              A3 sequence #103 refs=1\n"
              "                ZeltorDa ^\n"
              "              A4 sequence #104 refs=1\n"
              "                ZeltorDa ^\n"
              "              A5 sequence #105 refs=1\n"
              "                ZeltorDa ^\n"
              "              A6 sequence #106 refs=1\n"
              "                ZeltorDa ^\n"
              "              A7 sequence #107 refs=1\n"
              "                ZeltorDa ^\n"
              "              A8 sequence #108 refs=1\n"
              "                ZeltorDa ^\n"
              "              A9 sequence #109 refs=1\n"
              "                ZeltorDa ^\n"
              "              A10 sequence #110 refs=1\n"
              "                ZeltorDa ^\n"
              "              A11 sequence #111 refs=1\n"
              "                ZeltorDa ^\n"
              "              A12 sequence #112 refs=1\n"
              "                ZeltorDa ^\n"
              "              A13 sequence #113 refs=1\n"
              "                ZeltorDa ^\n"
              "          Do2x sequence x2 #72 refs=1\n"
              "            PStrafeAp ^\n"
              "          Do3x sequence x3 #73 refs=1\n"
              "            PStrafeAp ^\n"
              "        RepeatSlug choice #60 refs=1\n"
              "          Do1x sequence #61 refs=1\n"
              "            PSlugAp choice - refs=3\n"
              "              A0 sequence #80 refs=1\n"
              "                ZeltorDb choice - refs=14\n"
              "                  D1000 sequence #120 refs=1\n"
              "                    PhotonDb choice - refs=5\n"
              "                      D1000 sequence #130 refs=1\n"
              "                        Slug choice - refs=3\n"
              "                          StickToTargetShipPlan leaf #170 ? refs=1\n"
              "                          StickToAttackSiteAndVeer leaf #171 ? refs=1\n"
              "                      D1500 sequence #131 refs=1\n"
              "                        Slug ^\n"
              "                      D2000 sequence #132 refs=1\n"
              "                        Slug ^\n"
              "                  D1500 sequence #121 refs=1\n"
              "                    PhotonDb ^\n"
              "                  D2000 sequence #122 refs=1\n"
              "                    PhotonDb ^\n"
              "                  D2500 sequence #123 refs=1\n"
              "                    PhotonDb ^\n"
              "                  D3000 sequence #124 refs=1\n"
              "                    PhotonDb ^\n"
              "              A1 sequence #81 refs=1\n"
              "                ZeltorDb ^\n"
              "              A2 sequence #82 refs=1\n"
              "                ZeltorDb ^\n"
              "              A3 sequence #83 refs=1\n"
              "                ZeltorDb ^\n"
              "              A4 sequence #84 refs=1\n"
              "                ZeltorDb ^\n"
              "              A5 sequence #85 refs=1\n"
              "                ZeltorDb ^\n"
              "              A6 sequence #86 refs=1\n"
              "                ZeltorDb ^\n"
              "              A7 sequence #87 refs=1\n"
              "                ZeltorDb ^\n"
              "              A8 sequence #88 refs=1\n"
              "                ZeltorDb ^\n"
              "              A9 sequence #89 refs=1\n"
              "                ZeltorDb ^\n"
              "              A10 sequence #90 refs=1\n"
              "                ZeltorDb ^\n"
              "              A11 sequence #91 refs=1\n"
              "                ZeltorDb ^\n"
              "              A12 sequence #92 refs=1\n"
              "                ZeltorDb ^\n"
              "              A13 sequence #93 refs=1\n"
              "                ZeltorDb ^\n"
              "          Do2x sequence x2 #62 refs=1\n"
              "            PSlugAp ^\n"
              "          Do3x sequence x3 #63 refs=1\n"
              "            PSlugAp ^\n"
              "        FaceAndShootPlan leaf #22 BuildFaceAndShoot2 refs=1\n"
              "    TargetZeltors sequence #58 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetWarp sequence #52 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetImpulse sequence #53 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetSensors sequence #54 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetEngineering sequence #55 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetTractor sequence #56 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetHull sequence #51 refs=1\n"
              "      SlugOrStrafe ^\n"
              "    TargetCloak sequence #59 refs=1\n"
              "      SlugOrStrafe ^\n"
              "  Evade choice #30 refs=1\n"
              "    SpiralAway leaf #31 BuildSpiralAway refs=1\n"
              "    EvasiveRun leaf #32 BuildEvasiveRun refs=1\n"
              "    HideBehindPlanetPlan leaf #33 BuildHideBehindPlanet refs=1\n"
              "  WaitToSeeEnemy leaf #20 ? refs=1\n");
    // The root was made with a null part, and the answer must be an empty string: EXPECT_STREQ
    // tells a null pointer from "". The cast is unchecked and relies on MakeRootPlan returning a
    // RootPlan.
    EXPECT_STREQ(static_cast<RootPlan*>(root.get())->GetChosenTarget(), "");
    // Freed by hand, because the end of the scope would come only after the count is compared.
    root.reset();
    // The whole graph goes with the root, each shared node with its last
    // parent.
    EXPECT_EQ(planLiveCount(), before);
}

// The limit counts characters without the terminator: "Engineering" has 11 and stays whole, while
// the longer name loses its "1234". A null part and an empty one must end up the same.
TEST_F(RootPlanTest, ChosenPartIsCutToFifteenCharacters) {
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"Engineering", "Engineering"},              // as given
        {"EngineeringRoom1234", "EngineeringRoom"},  // 15 of 19
        {"", ""},                                    // none
        {nullptr, ""},                               // none
    };
    for (const Case& c : cases) {
        std::unique_ptr<RPlan> root(MakeRootPlan(agent, c.given));
        EXPECT_STREQ(static_cast<RootPlan*>(root.get())->GetChosenTarget(), c.kept) << c.kept;
    }
}

// Calls the root's factory directly, once without and once with a chosen part, and checks both the
// process it returns and what has changed on the agent and the ship.
TEST_F(RootPlanTest, EntryAlertsDropsTheObjectAndPrefersTheChosenPart) {
    aitest::TreeText text;
    text.label(agent, "agent");
    // The agent is labelled under its base type too, because a base pointer may hold a different
    // address than the RShipIA pointer, and a process may keep either.
    text.label(static_cast<RIA*>(agent), "agent");
    struct Case {
        const char* chosen;
        bool preferred;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"Engineering", true}}) {
        // Both passes share one agent and one ship, so log, mode and alert flag are reset first.
        // Otherwise the red alert raised in the first pass would satisfy the second pass's check
        // by itself.
        testsupport::debugLog().clear();
        agent->mode = 0;
        alpha->flags &= ~kShipRedAlert;
        // The rock lives on the stack for one pass only, so the agent must have let go of it
        // before the pass ends. The check for a null attack object below covers that.
        SpaceObject rock{};
        agent->SetAttackObject(&rock);
        std::unique_ptr<RPlan> root(MakeRootPlan(agent, c.chosen));
        // Declared after the root, so it is destroyed first and the process doesn't outlive the
        // plan node it was made from.
        std::unique_ptr<RProcess> entry(root->factory(agent, root.get()));
        EXPECT_EQ(text(entry.get()),
                  "RDisabling\n"
                  "  MonitorTarget(#1:agent)\n"
                  "  MonitorCloaking(#1)\n");
        // The test never steps the process: the alert, the dropped object and the preferred part
        // must already be in place once the entry has been made.
        EXPECT_TRUE(alpha->flags & kShipRedAlert);
        EXPECT_EQ(agent->AttackObject(), nullptr);
        // The masked bit is turned into a bool before the comparison, since the flag's own value
        // need not be 1. Comparing with the case's value checks both directions: set with a chosen
        // part, clear without one. The log line is checked the same way.
        EXPECT_EQ((agent->mode & kAIModePreferredTarget) != 0, c.preferred);
        EXPECT_EQ(logged("node->GetChosenTarget() Engineering\n"), c.preferred);
        if (c.preferred) {
            EXPECT_STREQ(agent->PreferredTarget(), "Engineering");
        }
    }
}

// This root is a sequence with an entry of its own and a single leaf. Only the root's factory is
// called here, so the expected process is the alert alone; the leaf's entry appears just as "?" in
// the graph.
TEST_F(RootPlanTest, AttackObjectRootGoesToRedAlertFirst) {
    std::unique_ptr<RPlan> root(MakeAttackObjectPlan(agent));
    GraphText graph;
    EXPECT_EQ(graph(root.get()),
              "PRoot sequence - MakeGoToRedAlertProcess refs=0\n"
              "  AttackObjectPlan leaf - ? refs=1\n");
    aitest::TreeText text;
    // The base pointer's label is enough for this text, whose only reference to the agent prints
    // as "#1:agent".
    text.label(static_cast<RIA*>(agent), "agent");
    std::unique_ptr<RProcess> entry(root->factory(agent, root.get()));
    EXPECT_EQ(text(entry.get()), "GoToRedAlertProcess(#1:agent)\n");
}

}  // namespace
