// The attack root: its graph of nodes against a text reference, the chosen
// part kept to 15 characters, the root's entry, the attack-object root, and
// the shared subtrees living as long as their last parent.
#include "ai/plans/rootplan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/learning.h"
#include "ai/plans/attackplans.h"
#include "ai/plans/evadeplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/plan_tree.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shipai.h"
#include "ai/plans/shootplans.h"
#include "aimath/airandom.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// The graph as text: one line per node, "name kind [xN] #number
// reward/applicability entry [fields] refs=R", children indented below; a
// node met again shows "name ^".
class GraphText {
public:
    // Functions can't print their own names, so each one expected in the graph is entered here by
    // address. One that is missing shows as "?" and makes the comparison fail.
    GraphText() {
        // Entries and factories, and the feature and applicability functions
        // that tell the learning-record makers apart.
        label(BeginRoot, "BeginRoot");
        label(BuildFaceAndShoot2, "BuildFaceAndShoot2");
        label(BuildTractorFight1, "BuildTractorFight1");
        label(BuildSpiralAway, "BuildSpiralAway");
        label(BuildEvasiveRun, "BuildEvasiveRun");
        label(BuildHideBehindPlanet, "BuildHideBehindPlanet");
        label(MakeGoToRedAlertProcess, "MakeGoToRedAlertProcess");
        label(BuildLoiterAroundShip, "BuildLoiterAroundShip");
        label(BuildWaitToSeeEnemy, "BuildWaitToSeeEnemy");
        label(BuildDiveNow, "BuildDiveNow");
        label(BuildDiveAndVeer, "BuildDiveAndVeer");
        label(BuildDiveToSide, "BuildDiveToSide");
        label(BuildDiveAttackSiteAndVeer, "BuildDiveAttackSiteAndVeer");
        label(BuildStickToTargetShip, "BuildStickToTargetShip");
        label(BuildStickToAttackSiteAndVeer, "BuildStickToAttackSiteAndVeer");
        label(BuildAttackObject, "BuildAttackObject");
        label(MakeFakingFlagProcess, "MakeFakingFlagProcess");
        label(MakeFightingTractoringFlagProcess, "MakeFightingTractoringFlagProcess");
        label(MakeAttackingFlagProcess, "MakeAttackingFlagProcess");
        label(MakeFleeingFlagProcess, "MakeFleeingFlagProcess");
        label(SelectPreferredSystem, "SelectPreferredSystem");
        label(SelectAttackRecord, "SelectAttackRecord");
        label(SetZeltorDistance1000, "SetZeltorDistance1000");
        label(SetZeltorDistance1500, "SetZeltorDistance1500");
        label(SetZeltorDistance2000, "SetZeltorDistance2000");
        label(SetZeltorDistance2500, "SetZeltorDistance2500");
        label(SetZeltorDistance3000, "SetZeltorDistance3000");
        label(SetPhotonDistance1000, "SetPhotonDistance1000");
        label(SetPhotonDistance1500, "SetPhotonDistance1500");
        label(SetPhotonDistance2000, "SetPhotonDistance2000");
        label(VMCTarget, "VMCTarget");
        label(LoiterApplicability, "LoiterApplicability");
        label(EvadeApplicability, "EvadeApplicability");
        label(TargetApplicability, "TargetApplicability");
        label(FaceAndShootMandated, "FaceAndShootMandated");
        label(TractorFightMandated, "TractorFightMandated");
        label(WaitToSeeEnemyApplicability, "WaitToSeeEnemyApplicability");
        label(PlanetNearApplicability, "PlanetNearApplicability");
        label(ConstantFeature, "ConstantFeature");
        label(FncTarget, "FncTarget");
        label(AttackApprFnc, "AttackApprFnc");
    }
    // A template, because entries, feature functions and applicability tests have different
    // signatures. The address becomes an untyped key, and a second label for the same address
    // replaces the first.
    template <class F>
    void label(F* f, const char* name) {
        names_[reinterpret_cast<const void*>(f)] = name;
    }
    // Text and visited nodes start empty on each call while the labels stay, so one object can
    // write several graphs.
    std::string operator()(const RPlan* root) {
        text_.clear();
        seen_.clear();
        walk(root, 0);
        return text_;
    }

private:
    // Goes depth first, a node before its children and the children in sibling order, so the
    // reference fixes the order of the nodes as well as their fields.
    void walk(const RPlan* node, int depth) {
        text_ += std::string(2 * depth, ' ') + node->Name();
        // The insertion fails for a node already written, which then gets only its name and "^".
        // Without this, shared subtrees would be written again under each parent and the text
        // would grow to many thousands of lines.
        if (!seen_.insert(node).second) {
            text_ += " ^\n";
            return;
        }
        // Indexed by the node's type, so the order must match the values of the plan kinds: choice
        // 0, sequence 1, leaf 2.
        static const char* const kKinds[] = {"choice", "sequence", "leaf"};
        text_ += std::string(" ") + kKinds[node->type];
        if (node->repeat != 1) text_ += " x" + std::to_string(node->repeat);
        // Nodes without a learning record, such as the root and the shared choices, show "-" in
        // place of a number and have no functions to list.
        text_ += node->learning ? " #" + std::to_string(node->learning->planNumber) : " -";
        // Shows the reward function only; the harm function is compared in the tests of the
        // makers.
        if (const RLearningInfo* l = node->learning)
            text_ += " " + name(reinterpret_cast<const void*>(l->rewardFunction)) + "/" +
                     name(reinterpret_cast<const void*>(l->applicability));
        if (node->factory) text_ += " " + name(reinterpret_cast<const void*>(node->factory));
        // These casts don't exclude one another: each adds the field of its node type, and a plain
        // node passes through them all without adding text.
        if (const auto* x = dynamic_cast<const TargetXPlan*>(node))
            text_ += std::string(" system=") + x->systemName;
        if (const auto* a = dynamic_cast<const AttackApproachPlan*>(node))
            text_ += " record=" + std::to_string(a->attackRecordIndex);
        if (const auto* d = dynamic_cast<const DiveNowPlan*>(node))
            text_ += " dive=" + std::to_string(static_cast<int>(d->diveDistance));
        if (const auto* d = dynamic_cast<const DiveAndVeerPlan*>(node))
            text_ += " dive=" + std::to_string(static_cast<int>(d->diveDistance));
        if (const auto* f = dynamic_cast<const FaceAndShootPlan*>(node))
            text_ += " flag=" + std::to_string(f->modeFlag);
        // The count is the number of parents holding the node: 0 for the root, 1 for an ordinary
        // child, 14 for "ZeltorDa" under A0 to A13.
        text_ += " refs=" + std::to_string(node->refs) + "\n";
        // A node has one sibling link of its own, however many parents it has. The shared nodes in
        // this graph are therefore each the only child of their parents.
        for (const RPlan* child = node->firstChild; child; child = child->nextSibling)
            walk(child, depth + 1);
    }
    std::string name(const void* f) const {
        // A null function is a legitimate value and reads "-", while "?" means an address that was
        // never labelled.
        if (!f) return "-";
        auto it = names_.find(f);
        return it != names_.end() ? it->second : "?";
    }
    std::map<const void*, std::string> names_;
    // Holds addresses, not names: the graph has several different nodes called "D1000", "Do1x" or
    // "TargetPhotons", and each must be written in full once.
    std::set<const RPlan*> seen_;
    std::string text_;
};

// Two ships are enough for these tests: Alpha, whose agent owns the plans, and Beta 3000 ahead as
// its target. Building the graph needs the agent; choosing within it also looks at Beta's parts.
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
// the makers (told apart by their feature and applicability functions),
// entries and factories, the nodes' own fields ("TF" kept in the system
// name, dropped from the node name) and the references of the shared
// subtrees.
TEST_F(RootPlanTest, GraphMatchesItsReference) {
    // The live count is taken before the root is built, so nodes held elsewhere don't disturb the
    // two comparisons with it.
    const int before = planLiveCount();
    std::unique_ptr<RPlan> root(MakeRootPlan(agent, nullptr));
    // Each shared node counts once. Written out as a tree, a single "SlugOrStrafe" would already
    // have 3 * 14 * 5 * 3 * 5 = 3150 ways down to a strafing leaf, yet the whole graph has 102
    // nodes.
    EXPECT_EQ(planLiveCount() - before, 102);
    GraphText graph;
    // The shared parts show in the reference counts: "SlugOrStrafe" hangs under nine target nodes,
    // "TractorFight" under four, and "PStrafeAp" and "PSlugAp" under three repeats each. When a
    // subtree is added or moved, its refs, the "^" lines and the total of 102 change together.
    EXPECT_EQ(
        graph(root.get()),
        "PRoot choice - BeginRoot refs=0\n"
        "  LoiterAroundShip leaf #21 FncTarget/LoiterApplicability BuildLoiterAroundShip refs=1\n"
        "  Fake choice #5 FncTarget/- MakeFakingFlagProcess refs=1\n"
        "    Do1x sequence #6 FncTarget/- refs=1\n"
        "      WhichFake choice - refs=3\n"
        "        DiveNow2500 leaf #15 FncTarget/- BuildDiveNow dive=2500 refs=1\n"
        "        DiveNow2000 leaf #16 FncTarget/- BuildDiveNow dive=2000 refs=1\n"
        "    Do2x sequence x2 #7 FncTarget/- refs=1\n"
        "      WhichFake ^\n"
        "    Do3x sequence x3 #8 FncTarget/- refs=1\n"
        "      WhichFake ^\n"
        "  TractorFightTarget choice #25 FncTarget/TractorFightMandated "
        "MakeFightingTractoringFlagProcess refs=1\n"
        "    TargetPhotons sequence #27 FncTarget/VMCTarget SelectPreferredSystem system=TFPhotons "
        "refs=1\n"
        "      TractorFight choice - refs=4\n"
        "        TractorFight1Plan leaf #25 FncTarget/- BuildTractorFight1 refs=1\n"
        "        TractorFight2Plan leaf #26 FncTarget/- BuildTractorFight1 refs=1\n"
        "    TargetZeltors sequence #26 FncTarget/VMCTarget SelectPreferredSystem system=TFZeltors "
        "refs=1\n"
        "      TractorFight ^\n"
        "    TargetTractor sequence #28 FncTarget/VMCTarget SelectPreferredSystem system=TFTractor "
        "refs=1\n"
        "      TractorFight ^\n"
        "    TargetHull sequence #29 FncTarget/VMCTarget SelectPreferredSystem system=TFHull "
        "refs=1\n"
        "      TractorFight ^\n"
        "  FaceAndShootPlan leaf #22 FncTarget/FaceAndShootMandated BuildFaceAndShoot2 flag=256 "
        "refs=1\n"
        "  Target choice #50 FncTarget/TargetApplicability MakeAttackingFlagProcess refs=1\n"
        "    TargetPhotons sequence #57 FncTarget/VMCTarget SelectPreferredSystem system=Photons "
        "refs=1\n"
        "      SlugOrStrafe choice - refs=9\n"
        "        RepeatStrafe choice #70 FncTarget/- refs=1\n"
        "          Do1x sequence #71 FncTarget/- refs=1\n"
        "            PStrafeAp choice - refs=3\n"
        "              A0 sequence #100 AttackApprFnc/- SelectAttackRecord record=0 refs=1\n"
        "                ZeltorDa choice - refs=14\n"
        "                  D1000 sequence #140 FncTarget/- SetZeltorDistance1000 refs=1\n"
        "                    PhotonDa choice - refs=5\n"
        "                      D1000 sequence #150 FncTarget/- SetPhotonDistance1000 refs=1\n"
        "                        Strafe choice - refs=3\n"
        "                          DiveToSide leaf #190 FncTarget/- BuildDiveToSide refs=1\n"
        "                          DiveAndVeer1500 leaf #191 FncTarget/- BuildDiveAndVeer "
        "dive=1500 refs=1\n"
        "                          DiveAndVeer2000 leaf #192 FncTarget/- BuildDiveAndVeer "
        "dive=2000 refs=1\n"
        "                          DiveAndVeer2500 leaf #193 FncTarget/- BuildDiveAndVeer "
        "dive=2500 refs=1\n"
        "                          DiveAttackSiteAndVeer leaf #194 FncTarget/- "
        "BuildDiveAttackSiteAndVeer refs=1\n"
        "                      D1500 sequence #151 FncTarget/- SetPhotonDistance1500 refs=1\n"
        "                        Strafe ^\n"
        "                      D2000 sequence #152 FncTarget/- SetPhotonDistance2000 refs=1\n"
        "                        Strafe ^\n"
        "                  D1500 sequence #141 FncTarget/- SetZeltorDistance1500 refs=1\n"
        "                    PhotonDa ^\n"
        "                  D2000 sequence #142 FncTarget/- SetZeltorDistance2000 refs=1\n"
        "                    PhotonDa ^\n"
        "                  D2500 sequence #143 FncTarget/- SetZeltorDistance2500 refs=1\n"
        "                    PhotonDa ^\n"
        "                  D3000 sequence #144 FncTarget/- SetZeltorDistance3000 refs=1\n"
        "                    PhotonDa ^\n"
        "              A1 sequence #101 AttackApprFnc/- SelectAttackRecord record=1 refs=1\n"
        "                ZeltorDa ^\n"
        "              A2 sequence #102 AttackApprFnc/- SelectAttackRecord record=2 refs=1\n"
        "                ZeltorDa ^\n"
        "              A3 sequence #103 AttackApprFnc/- SelectAttackRecord record=3 refs=1\n"
        "                ZeltorDa ^\n"
        "              A4 sequence #104 AttackApprFnc/- SelectAttackRecord record=4 refs=1\n"
        "                ZeltorDa ^\n"
        "              A5 sequence #105 AttackApprFnc/- SelectAttackRecord record=5 refs=1\n"
        "                ZeltorDa ^\n"
        "              A6 sequence #106 AttackApprFnc/- SelectAttackRecord record=6 refs=1\n"
        "                ZeltorDa ^\n"
        "              A7 sequence #107 AttackApprFnc/- SelectAttackRecord record=7 refs=1\n"
        "                ZeltorDa ^\n"
        "              A8 sequence #108 AttackApprFnc/- SelectAttackRecord record=8 refs=1\n"
        "                ZeltorDa ^\n"
        "              A9 sequence #109 AttackApprFnc/- SelectAttackRecord record=9 refs=1\n"
        "                ZeltorDa ^\n"
        "              A10 sequence #110 AttackApprFnc/- SelectAttackRecord record=10 refs=1\n"
        "                ZeltorDa ^\n"
        "              A11 sequence #111 AttackApprFnc/- SelectAttackRecord record=11 refs=1\n"
        "                ZeltorDa ^\n"
        "              A12 sequence #112 AttackApprFnc/- SelectAttackRecord record=12 refs=1\n"
        "                ZeltorDa ^\n"
        "              A13 sequence #113 AttackApprFnc/- SelectAttackRecord record=13 refs=1\n"
        "                ZeltorDa ^\n"
        "          Do2x sequence x2 #72 FncTarget/- refs=1\n"
        "            PStrafeAp ^\n"
        "          Do3x sequence x3 #73 FncTarget/- refs=1\n"
        "            PStrafeAp ^\n"
        "        RepeatSlug choice #60 FncTarget/- refs=1\n"
        "          Do1x sequence #61 FncTarget/- refs=1\n"
        "            PSlugAp choice - refs=3\n"
        "              A0 sequence #80 AttackApprFnc/- SelectAttackRecord record=0 refs=1\n"
        "                ZeltorDb choice - refs=14\n"
        "                  D1000 sequence #120 FncTarget/- SetZeltorDistance1000 refs=1\n"
        "                    PhotonDb choice - refs=5\n"
        "                      D1000 sequence #130 FncTarget/- SetPhotonDistance1000 refs=1\n"
        "                        Slug choice - refs=3\n"
        "                          StickToTargetShipPlan leaf #170 FncTarget/- "
        "BuildStickToTargetShip refs=1\n"
        "                          StickToAttackSiteAndVeer leaf #171 FncTarget/- "
        "BuildStickToAttackSiteAndVeer refs=1\n"
        "                      D1500 sequence #131 FncTarget/- SetPhotonDistance1500 refs=1\n"
        "                        Slug ^\n"
        "                      D2000 sequence #132 FncTarget/- SetPhotonDistance2000 refs=1\n"
        "                        Slug ^\n"
        "                  D1500 sequence #121 FncTarget/- SetZeltorDistance1500 refs=1\n"
        "                    PhotonDb ^\n"
        "                  D2000 sequence #122 FncTarget/- SetZeltorDistance2000 refs=1\n"
        "                    PhotonDb ^\n"
        "                  D2500 sequence #123 FncTarget/- SetZeltorDistance2500 refs=1\n"
        "                    PhotonDb ^\n"
        "                  D3000 sequence #124 FncTarget/- SetZeltorDistance3000 refs=1\n"
        "                    PhotonDb ^\n"
        "              A1 sequence #81 AttackApprFnc/- SelectAttackRecord record=1 refs=1\n"
        "                ZeltorDb ^\n"
        "              A2 sequence #82 AttackApprFnc/- SelectAttackRecord record=2 refs=1\n"
        "                ZeltorDb ^\n"
        "              A3 sequence #83 AttackApprFnc/- SelectAttackRecord record=3 refs=1\n"
        "                ZeltorDb ^\n"
        "              A4 sequence #84 AttackApprFnc/- SelectAttackRecord record=4 refs=1\n"
        "                ZeltorDb ^\n"
        "              A5 sequence #85 AttackApprFnc/- SelectAttackRecord record=5 refs=1\n"
        "                ZeltorDb ^\n"
        "              A6 sequence #86 AttackApprFnc/- SelectAttackRecord record=6 refs=1\n"
        "                ZeltorDb ^\n"
        "              A7 sequence #87 AttackApprFnc/- SelectAttackRecord record=7 refs=1\n"
        "                ZeltorDb ^\n"
        "              A8 sequence #88 AttackApprFnc/- SelectAttackRecord record=8 refs=1\n"
        "                ZeltorDb ^\n"
        "              A9 sequence #89 AttackApprFnc/- SelectAttackRecord record=9 refs=1\n"
        "                ZeltorDb ^\n"
        "              A10 sequence #90 AttackApprFnc/- SelectAttackRecord record=10 refs=1\n"
        "                ZeltorDb ^\n"
        "              A11 sequence #91 AttackApprFnc/- SelectAttackRecord record=11 refs=1\n"
        "                ZeltorDb ^\n"
        "              A12 sequence #92 AttackApprFnc/- SelectAttackRecord record=12 refs=1\n"
        "                ZeltorDb ^\n"
        "              A13 sequence #93 AttackApprFnc/- SelectAttackRecord record=13 refs=1\n"
        "                ZeltorDb ^\n"
        "          Do2x sequence x2 #62 FncTarget/- refs=1\n"
        "            PSlugAp ^\n"
        "          Do3x sequence x3 #63 FncTarget/- refs=1\n"
        "            PSlugAp ^\n"
        "        FaceAndShootPlan leaf #22 FncTarget/FaceAndShootMandated BuildFaceAndShoot2 "
        "flag=8 refs=1\n"
        "    TargetZeltors sequence #58 FncTarget/VMCTarget SelectPreferredSystem system=Zeltors "
        "refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetWarp sequence #52 FncTarget/VMCTarget SelectPreferredSystem system=Warp refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetImpulse sequence #53 FncTarget/VMCTarget SelectPreferredSystem system=Impulse "
        "refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetSensors sequence #54 FncTarget/VMCTarget SelectPreferredSystem system=Sensors "
        "refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetEngineering sequence #55 FncTarget/VMCTarget SelectPreferredSystem "
        "system=Engineering refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetTractor sequence #56 FncTarget/VMCTarget SelectPreferredSystem system=Tractor "
        "refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetHull sequence #51 FncTarget/VMCTarget SelectPreferredSystem system=Hull refs=1\n"
        "      SlugOrStrafe ^\n"
        "    TargetCloak sequence #59 FncTarget/VMCTarget SelectPreferredSystem system=Cloak "
        "refs=1\n"
        "      SlugOrStrafe ^\n"
        "  Evade choice #30 FncTarget/EvadeApplicability MakeFleeingFlagProcess refs=1\n"
        "    SpiralAway leaf #31 FncTarget/- BuildSpiralAway refs=1\n"
        "    EvasiveRun leaf #32 FncTarget/- BuildEvasiveRun refs=1\n"
        "    HideBehindPlanetPlan leaf #33 FncTarget/PlanetNearApplicability BuildHideBehindPlanet "
        "refs=1\n"
        "  WaitToSeeEnemy leaf #20 FncTarget/WaitToSeeEnemyApplicability BuildWaitToSeeEnemy "
        "refs=1\n");
    // Built with a null part, the root holds an empty string, not a null pointer.
    EXPECT_STREQ(static_cast<RootPlan*>(root.get())->GetChosenTarget(), "");
    root.reset();
    // The whole graph goes with the root, each shared node with its last
    // parent.
    EXPECT_EQ(planLiveCount(), before);
}

// The root keeps its own shortened copy of the name, and both a null and an empty name end up as
// "". A part whose name is longer than 15 characters can therefore no longer be matched by its
// full name.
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
        // MakeRootPlan hands back the base type, and the chosen part can only be read through
        // RootPlan.
        EXPECT_STREQ(static_cast<RootPlan*>(root.get())->GetChosenTarget(), c.kept) << c.kept;
    }
}

TEST_F(RootPlanTest, EntryAlertsDropsTheObjectAndPrefersTheChosenPart) {
    // The root's factory is BeginRoot. The test calls it once without and once with a chosen part
    // and then looks at two things: the process tree it returns, and what it has changed in the
    // ship and the agent.
    aitest::TreeText text;
    text.label(agent, "agent");
    // The same agent seen as its base class may have another address, and the labels are looked up
    // by plain address, so both are entered.
    text.label(static_cast<RIA*>(agent), "agent");
    struct Case {
        const char* chosen;
        bool preferred;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"Engineering", true}}) {
        // Both rounds use the same log, ship and agent. Log, mode and red alert are put back so
        // that each round shows only its own effects.
        testsupport::debugLog().clear();
        agent->mode = 0;
        alpha->flags &= ~kShipRedAlert;
        // A local object is enough, since only its address is handed over. It is declared before
        // the root and the entry process and so outlives both.
        SpaceObject rock{};
        agent->SetAttackObject(&rock);
        std::unique_ptr<RPlan> root(MakeRootPlan(agent, c.chosen));
        // The process is built but never run. The red alert, the dropped object and the preferred
        // part below are thus the work of the factory call itself.
        std::unique_ptr<RProcess> entry(root->factory(agent, root.get()));
        // Both monitors show "#1", so they read one and the same agent variable instead of each
        // having a copy.
        EXPECT_EQ(text(entry.get()),
                  "RDisabling\n"
                  "  MonitorTarget(#1:agent)\n"
                  "  MonitorCloaking(#1)\n");
        EXPECT_TRUE(alpha->flags & kShipRedAlert);
        EXPECT_EQ(agent->AttackObject(), nullptr);
        // The bit must follow the chosen part in both directions: VMCTarget ignores a preferred
        // name without it, and a bit set for no part would leave a mandate without a name.
        EXPECT_EQ((agent->mode & kAIModePreferredTarget) != 0, c.preferred);
        EXPECT_EQ(logged("node->GetChosenTarget() Engineering\n"), c.preferred);
        if (c.preferred) {
            // Checked only in the round with a part; nothing is asserted about the name in the
            // other.
            EXPECT_STREQ(agent->PreferredTarget(), "Engineering");
        }
    }
}

TEST_F(RootPlanTest, AttackObjectRootGoesToRedAlertFirst) {
    // This root is a sequence of a single leaf with no learning records, so there is nothing to
    // choose: the alert comes with the root's entry and the attack follows.
    std::unique_ptr<RPlan> root(MakeAttackObjectPlan(agent));
    GraphText graph;
    EXPECT_EQ(graph(root.get()),
              "PRoot sequence - MakeGoToRedAlertProcess refs=0\n"
              "  AttackObjectPlan leaf - BuildAttackObject refs=1\n");
    aitest::TreeText text;
    // One label is enough here, as the process holds the agent as its base class.
    text.label(static_cast<RIA*>(agent), "agent");
    std::unique_ptr<RProcess> entry(root->factory(agent, root.get()));
    // The tree is a single process. Only its shape is compared; it isn't run, and the ship's alert
    // flag isn't looked at.
    EXPECT_EQ(text(entry.get()), "GoToRedAlertProcess(#1:agent)\n");
}

// The child of the node named so, or null.
RPlan* childNamed(RPlan* node, const char* name) {
    // A null node counts as one without children, so lookups can be chained and a missing name
    // comes out as null at the end. The first match in sibling order wins.
    for (RPlan* child = node ? node->firstChild : nullptr; child; child = child->nextSibling)
        if (std::strcmp(child->Name(), name) == 0) return child;
    return nullptr;
}

// The preferred part travels from MakeRootPlan through the root's entry into the agent, where
// VMCTarget finds it and answers 2 for "TargetEngineering". ChooseChild must then take that node
// whatever the random numbers are.
TEST_F(RootPlanTest, ChosenEngineeringIsTakenAtOnce) {
    shipAddSystem(beta, systemCreate("Engineering", 10));
    // A second part makes "TargetSensors" eligible too, so Engineering can't win merely by being
    // the only one left.
    shipAddSystem(beta, systemCreate("Sensors", 10));
    std::unique_ptr<RPlan> root(MakeRootPlan(agent, "Engineering"));
    root->SetAgent(agent);
    // The entry has to be built before the choice: it is what stores the preferred name and sets
    // the mode bit. Without it, "TargetEngineering" would be one eligible node among others.
    std::unique_ptr<RProcess> entry(root->factory(agent, root.get()));
    RPlan* target = childNamed(root.get(), "Target");
    ASSERT_NE(target, nullptr);
    // Every draw alike: the chosen part wins without one.
    for (int seed = 1; seed <= 5; ++seed) {
        // Each round starts the generator from another seed, so a choice that depended on a draw
        // would be likely to differ in one of the five.
        AIRandom(-seed);
        RPlan* chosen = target->ChooseChild();
        ASSERT_NE(chosen, nullptr);
        EXPECT_STREQ(chosen->Name(), "TargetEngineering");
        // Stops the monitor of the chosen node before the next round chooses again.
        chosen->StopMonitorProcess();
    }
}

// A leaf factory that notes the attack distances the agent holds when the
// leaf starts; its tree runs until it is removed.
struct DistancesSeen {
    // Counts the leaves started since the last reset; the two distances are those of the latest
    // start.
    int starts = 0;
    double beam = 0.0, torpedo = 0.0;
};
// Kept global because a factory is a plain function pointer and can't carry a test's own state.
// Each test resets it before it starts a plan.
DistancesSeen g_seen;
// Never finishes by itself, so a leaf ends only when the test says so through SubPlan::ended().
i16 runOn(RRSVarList*, RRSVarList*, RProcess*) { return kRunning; }
// Takes the place of a leaf's real factory. It reads the distances while the leaf is being built,
// so they are the values set by the nodes entered before it, and the process it returns has no
// variables and no work to do.
RProcess* spyLeaf(RIA* agent, RPlan* node) {
    // The factory signature has the base class; in these tests the agent is always Alpha's ship
    // agent, so the cast down holds.
    auto* shipAgent = static_cast<RShipIA*>(agent);
    ++g_seen.starts;
    g_seen.beam = shipAgent->farDistance;
    g_seen.torpedo = shipAgent->nearDistance;
    return new RProcess(node->Name(), runOn, std::nullopt, std::nullopt, nullptr);
}

// Steps a sequence over `node` as the agent's plan, the node keeping its
// place in the graph (a node shared this way must be its parent's last
// child: the sibling link is the node's own); each `ended` lets the running
// leaf end.
class SubPlan {
public:
    SubPlan(RShipIA* agent, RPlan* node) : agent_(agent) {
        // The node gets "Test" as an additional parent and stays in its graph, so releasing this
        // plan doesn't free it. Setting the plan also starts the first leaf: the tests see one
        // start as soon as the constructor returns.
        agent_->SetPlan(new RPlan("Test", kPlanSequence, {node}, agent, nullptr, 0, nullptr));
    }
    // Must run while the root still exists, because the plan reaches into the root's nodes. The
    // tests therefore declare the SubPlan after the root.
    ~SubPlan() { agent_->Planner()->ReleasePlan(); }
    void ended() {
        // The message only asks for a new leaf; ProcessMessages acts on it at once, so the next
        // leaf has started when ended() returns.
        agent_->SendPlannerMessage(kPlannerNewLeaf, 0, 0);
        agent_->Planner()->ProcessMessages();
    }

private:
    RShipIA* agent_;
};

TEST_F(RootPlanTest, ThreeFakeDivesInARow) {
    // "Do3x" is a sequence with one child and a repeat of 3. The test counts leaf starts and node
    // entries to show that the repeat runs the child three times within one entry, with a new
    // choice between the dives each time.
    std::unique_ptr<RPlan> root(MakeRootPlan(agent, nullptr));
    root->SetAgent(agent);
    RPlan* fake = childNamed(root.get(), "Fake");
    // "Do3x" is the last child of "Fake", as SubPlan requires; "Do1x" would bring its siblings
    // along through its link.
    RPlan* thrice = childNamed(fake, "Do3x");
    RPlan* which = thrice->firstChild;
    // "WhichFake" is shared by all three repeats, so this changes the dives for each of them. Both
    // are replaced because either may be drawn.
    for (RPlan* dive = which->firstChild; dive; dive = dive->nextSibling) dive->factory = spyLeaf;
    g_seen = {};
    {
        // The inner scope releases the plan before the root goes.
        SubPlan plan(agent, thrice);
        EXPECT_EQ(g_seen.starts, 1);
        // Usage counts how often a node was entered, not how many leaves ran below it.
        EXPECT_EQ(thrice->usage, 1);
        plan.ended();
        plan.ended();
        // Three dives, each drawn afresh, in the one pass through "Do3x".
        EXPECT_EQ(g_seen.starts, 3);
        EXPECT_EQ(thrice->usage, 1);
        // Usage of the choice rises with every repeat, which shows that it was asked anew each
        // time and didn't keep its first dive.
        EXPECT_EQ(which->usage, 3);
        // This end completes the third repeat and so the whole sequence. "Test" begins again from
        // the top, which gives the fourth start and the second entry into "Do3x".
        plan.ended();
        EXPECT_EQ(g_seen.starts, 4);
        EXPECT_EQ(thrice->usage, 2);  // entered afresh only now
    }
}

TEST_F(RootPlanTest, BothAttackDistancesAreSetBeforeTheManoeuvreStarts) {
    std::unique_ptr<RPlan> root(MakeRootPlan(agent, nullptr));
    root->SetAgent(agent);
    // The beam distances of the strafe chain, over the torpedo distances,
    // over the manoeuvres.
    RPlan* node = root.get();
    // Each step looks only among the children of the one before, so the repeated names are no
    // problem: this "Do1x" is the one under "RepeatStrafe", not the one under "Fake". A wrong name
    // anywhere leaves null for the check below.
    for (const char* name : {"Target", "TargetPhotons", "SlugOrStrafe", "RepeatStrafe", "Do1x",
                             "PStrafeAp", "A0", "ZeltorDa"})
        node = childNamed(node, name);
    ASSERT_NE(node, nullptr);
    // The four steps are the first beam distance "D1000", "PhotonDa", the first torpedo distance
    // "D1000" and "Strafe". Any other way down ends at the same node, since "PhotonDa" and
    // "Strafe" are shared.
    RPlan* strafe = node->firstChild->firstChild->firstChild->firstChild;
    ASSERT_STREQ(strafe->Name(), "Strafe");
    // With all five leaves replaced, the spy is reached whichever distances and manoeuvre are
    // drawn.
    for (RPlan* leaf = strafe->firstChild; leaf; leaf = leaf->nextSibling) leaf->factory = spyLeaf;
    // Both distances and the manoeuvre are drawn again in each pass, so several passes cover
    // different ways down.
    for (int pass = 0; pass < 6; ++pass) {
        // Neither setter gives -1, so a distance that wasn't set in this pass fails the checks.
        // This must come before the SubPlan, whose constructor already starts the leaf.
        agent->farDistance = agent->nearDistance = -1.0;
        g_seen = {};
        SubPlan plan(agent, node);
        // Stops the pass if no leaf has started, as the recorded distances would then mean
        // nothing.
        ASSERT_EQ(g_seen.starts, 1);
        // "D2500" sets 2500 and so on.
        ASSERT_NE(node->currentChild, nullptr);
        // The name without its "D" is the distance: "D2500" + 1 reads as 2500. The comparison is
        // exact because beam distances are set without a random part.
        EXPECT_EQ(g_seen.beam, std::atof(node->currentChild->Name() + 1));
        // Torpedo distances are spread 250 to either side of 1000, 1500 or 2000, so the lowest
        // possible is 1000 - 250 = 750 and all stay under 2000 + 250 = 2250. The node drawn isn't
        // checked, only this total range.
        EXPECT_GE(g_seen.torpedo, 750.0);
        EXPECT_LT(g_seen.torpedo, 2250.0);
    }
}

}  // namespace
