// The shooting and close-combat plans: the trees their factories build,
// the face-and-shoot order flags, when the single shots put the ship at red
// alert, the opponent of the tractor fights and the dumb attack's sequence.
#include "ai/plans/shootplans.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Builds each plan's process tree on a small fixed scene and compares it, or its effect on the
// agent, with what is expected. PlanScene supplies alpha, beta, the rock, the agent and the tree
// printer; this fixture adds a third ship and fixes the radii. Most cases only build a tree and
// run none of its processes, so a changed flag, target or mode comes from making the plan or
// building its tree.
class ShootPlansTest : public aitest::PlanScene {
protected:
    // Alpha and beta are used here without being made, so they must exist before this hook is
    // called.
    void addShips() override {
        gamma = ships.make("Gamma", 0, 3000, 0);
        // The two radii feed the distances printed in the trees: (30 + 50) x 1.5 + 1000 = 1120 for
        // the face-and-shoot stand-off, and 30 + 50 + 1000 = 1080 for the tractor approach.
        // Changing either one means changing those texts.
        alpha->radius = 30.0f;
        beta->radius = 50.0f;
        // The printed trees name ships and their 3D objects by label. Ship and object get separate
        // labels because the steering processes take the 3D object while the turning processes
        // take the ship.
        text.label(gamma, "Gamma");
        text.label(gamma->object, "GammaObj");
    }
    // Null until addShips runs. Only the tractor fight test uses it, as the ship holding alpha.
    ShipRecord* gamma = nullptr;
};

// Compares whole trees as text, so a changed process, nesting, argument or sharing of a variable
// shows up as a difference.
TEST_F(ShootPlansTest, TreesMatchTheirReferences) {
    agent->SetTarget(beta);
    struct Case {
        const char* what;
        RPlan* plan;
        // A variable is written as number and value where it first appears, and by number alone
        // afterwards. In the first tree, #3 and #4 come out of RTurnToShip and go into
        // RUpdateShipCoords, which proves that both use the same variables and not equal copies.
        const char* tree;
    };
    // Every plan is made here, before any tree is built. The two made without an opponent, the
    // root's FaceAndShoot and Tractor, print Beta, the agent's target.
    const Case cases[] = {
        // One beam shot: turn, steer and shoot share the two steering points.
        {"shootzeltor1xat", MakeShootZeltor1xPlan(agent, beta),
         "RDisabling\n"
         "  RTurnToShip(#1:Alpha, #2:Beta) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #5:BetaObj, #3, #4, #6:3)\n"
         "    RShootZeltor1x(#7:agent)\n"},
        // The torpedo shot goes to red alert as its tree starts.
        {"shootphoton1xat", MakeShootPhoton1xPlan(agent, beta),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RDisabling\n"
         "    RTurnToShip(#2:Alpha, #3:Beta) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "    RDisabling\n"
         "      RUpdateShipCoords(#2, #6:BetaObj, #4, #5, #7:3)\n"
         "      RShootPhoton1x(#1)\n"},
        // The object shots steer by the object's own 3D object.
        {"shootzeltor1xatobject", MakeShootZeltor1xAtObjectPlan(agent, rock),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RDisabling\n"
         "    RTurnToObject(#2:Alpha, #3:Rock) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "    RDisabling\n"
         "      RUpdateShipCoords(#2, #6:RockObj, #4, #5, #7:3)\n"
         "      RShootZeltor1xAtObject(#1, #3)\n"},
        {"shootphoton1xatobject", MakeShootPhoton1xAtObjectPlan(agent, rock),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RDisabling\n"
         "    RTurnToObject(#2:Alpha, #3:Rock) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "    RDisabling\n"
         "      RUpdateShipCoords(#2, #6:RockObj, #4, #5, #7:3)\n"
         "      RShootPhoton1xAtObject(#1, #3)\n"},
        // The plain leaves are one process each.
        {"blindlyshoot", MakeBlindlyShootPlan(agent), "RBlindlyShoot(#1:agent)\n"},
        {"ShootAt", MakeJustShootPlan(agent), "RShootAtEnemies(#1:agent)\n"},
        {"tailgunner", MakeTailGunnerPlan(agent), "RTailGunner(#1:agent)\n"},
        // Stand-off (30 + 50) x 1.5 + 1000.
        {"FaceAndShoot", MakeFaceAndShootPlan(agent, 8, beta),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RSequential\n"
         "    MakeEnemyProcess(#1, #2:Beta)\n"
         "    RDisabling\n"
         "      RStopAndFace(#1, #2, #3:1120) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#6:Alpha, #7:BetaObj, #4, #5, #8:3)\n"
         "        RShootAtEnemies(#1)\n"},
        // The learned node: no target of its own (the agent's), the flag
        // process and a wait of 3 to 7 seconds.
        {"FaceAndShoot of the root", new FaceAndShootPlan(agent, nullptr, 22, 256),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RSequential\n"
         "    MakeEnemyProcess(#1, #2:Beta)\n"
         "    RSequential\n"
         "      SetFacingAndShootingFlagProcess(#1)\n"
         "      RDisabling\n"
         "        RStopAndFace(#1, #2, #3:1120) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "        RDisabling\n"
         "          RUpdateShipCoords(#6:Alpha, #7:BetaObj, #4, #5, #8:3)\n"
         "          RDisabling\n"
         "            RShootAtEnemies(#1)\n"
         "            RWaitNSeconds(#9:WAIT)\n"},
        // As built: spinning disables the shooting.
        {"SpinAndShoot", MakeSpinAndShootPlan(agent, beta),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RSequential\n"
         "    MakeEnemyProcess(#1, #2:Beta)\n"
         "    RDisabling\n"
         "      RSpinAt(#1, #2)\n"
         "      RShootAtEnemies(#1)\n"},
        {"RamAttack", MakeRamAttackPlan(agent, beta),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RSequential\n"
         "    MakeEnemyProcess(#1, #2:Beta)\n"
         "    RDisabling\n"
         "      RDiveToHit(#3:Alpha, #2) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#3, #6:BetaObj, #4, #5, #7:3)\n"
         "        RShootAtEnemies(#1)\n"},
        {"TractorFight1", MakeTractorFight1Plan(agent, beta),
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RSequential\n"
         "    MakeEnemyProcess(#1, #2:Beta)\n"
         "    RDisabling\n"
         "      RTractorFight1(#3:Alpha, #2) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "      RDisabling\n"
         "        RUpdateShipCoords(#3, #6:BetaObj, #4, #5, #7:3)\n"
         "        RShootAtEnemies(#1)\n"},
        // Behind by 30 + 50 + 1000, the speeds 0.05 and 0.1 of the
        // opponent's top speed (120), the brake a third of the forward
        // acceleration; one mode variable for both steerings.
        {"Tractor", MakeTractorPlan(agent),
         "RSequential\n"
         "  RDisabling\n"
         "    RDisabling\n"
         "      RFlyToPointBehind(#1:Alpha, #2:Beta, #3:1080, #4:0, #5:6, #6:12) -> (#7:(0 0 0), "
         "#8:(0 0 1))\n"
         "      RUpdateShipCoords(#1, #9:BetaObj, #7, #8, #10:3)\n"
         "    RSequential\n"
         "      RWithinRange(#1, #2, #11:2000)\n"
         "      RTractorShip(#1, #2, #11)\n"
         "  RDisabling\n"
         "    RSlowToStop(#1, #12:20) -> (#7, #8)\n"
         "    RUpdateShipCoords(#1, #9, #7, #8, #10)\n"},
    };
    // This gives the tractor tree its brake: 60 / 3 = 20, printed as #12:20. The plans already
    // exist at this point, so the value has to be set before the loop builds the trees.
    alpha->maxAcceleration[2] = 60.0f;
    for (const Case& c : cases) {
        std::string got = tree(c.plan);
        // The drawn wait is checked for its range, not its value.
        const size_t at = got.find("RWaitNSeconds(#9:");
        // Only the root's FaceAndShoot tree contains this text; the others are compared untouched.
        if (at != std::string::npos) {
            // The searched text is 17 characters long, so this is the first character of the
            // number, which runs up to the closing bracket. For "#9:4.5)" the part cut out is
            // "4.5".
            const size_t from = at + 17, to = got.find(')', from);
            const double wait = std::stod(got.substr(from, to - from));
            EXPECT_GE(wait, 3.0);
            EXPECT_LT(wait, 7.0);
            // With the number masked, the rest of this tree can still be compared exactly.
            got.replace(from, to - from, "WAIT");
        }
        EXPECT_EQ(got, c.tree) << c.what;
    }
}

// The order flag swaps one behaviour bit for another and keeps the unrelated mode bits.
TEST_F(ShootPlansTest, FaceAndShootOrderFlagSetsTheBehaviourBit) {
    struct Case {
        i32 flag;
        u32 before;
        u32 after;
        bool message;
    };
    // The extra bits 0x2 and 0x400 show that only the behaviour part is replaced. The last flag,
    // 0x108, is 256 + 8: it contains both known values yet counts as unknown, so the flag is
    // matched as a whole value and not bit by bit.
    const Case cases[] = {
        {256, kAIModeAttacking | 0x2, kAIModeFaceAndShoot | 0x2, false},  // facing and shooting
        {8, kAIModeFleeing | 0x400, kAIModeAttacking | 0x400, false},     // attacking
        {7, kAIModeFleeing | 0x2, kAIModeFleeing | 0x2, true},            // unknown: unchanged
        {0x108, kAIModeLoitering, kAIModeLoitering, true},                // both bits is no flag
    };
    for (const Case& c : cases) {
        // Without this, the message logged for flag 7 would still be there to satisfy the row for
        // 0x108.
        testsupport::debugLog().clear();
        agent->mode = c.before;
        // The returned text is not needed; the call is made for its effect on the agent's mode.
        tree(MakeFaceAndShootPlan(agent, c.flag, beta));
        EXPECT_EQ(agent->mode, c.after) << c.flag;
        EXPECT_EQ(logged("Error in FaceAndShootProcess - unknown plan flag passed.\n"), c.message)
            << c.flag;
    }
    // The root's node never reads its flag: its tree raises the bit when it
    // runs.
    agent->mode = kAIModeFleeing;
    // Flag 8 turned fleeing into attacking in the table above, so a mode that stays at fleeing
    // shows that this node ignored it.
    tree(new FaceAndShootPlan(agent, nullptr, 22, 8));
    EXPECT_EQ(agent->mode, kAIModeFleeing);
}

// Separates what building a tree does from what running it does: both shots set the target while
// building, but the torpedo's red alert waits for its first process.
TEST_F(ShootPlansTest, BeamShotAlertsWhenBuiltTorpedoShotWhenItStarts) {
    RPlan* beam = MakeShootZeltor1xPlan(agent, beta);
    // The factory is called directly, so the tree can be kept and inspected; the unique_ptr owns
    // it, while the plan is deleted by hand.
    std::unique_ptr<RProcess> beamTree(beam->factory(agent, beam));
    delete beam;
    EXPECT_TRUE(alpha->flags & kShipRedAlert);
    EXPECT_EQ(agent->TargetShip(), beta);
    EXPECT_NE(agent->FindEnemy(beta), nullptr);

    // A fresh ship is needed, because alpha is already at red alert from the beam shot and could
    // not show that the torpedo's tree leaves the flag alone.
    ShipRecord* delta = ships.make("Delta", 0, 0, -3000);
    RShipIA* second = GetShipAI(delta);
    RPlan* torpedo = MakeShootPhoton1xPlan(second, beta);
    std::unique_ptr<RProcess> torpedoTree(torpedo->factory(second, torpedo));
    delete torpedo;
    EXPECT_FALSE(delta->flags & kShipRedAlert);
    EXPECT_EQ(second->TargetShip(), beta);
    // Its first process goes to red alert.
    RProcess* first = static_cast<RComposite*>(torpedoTree.get())->ChildA();
    // The process is run by hand here, so the test itself has to give it the agent's reactor
    // first.
    first->SetReactor(second->Reactor());
    EXPECT_EQ(first->Run(), kSucceeded);
    EXPECT_TRUE(delta->flags & kShipRedAlert);
}

TEST_F(ShootPlansTest, MissingOpponentIsPrintedAsNone) {
    // No target and no holder: no warning, and the line names none.
    tree(MakeRamAttackPlan(agent, nullptr));
    // Target and holder are both absent, which counts as no difference between them.
    EXPECT_FALSE(logged("Warning"));
    EXPECT_TRUE(logged("  Loading RamAttackProcess (Alpha fights tractoring ship (none))\n"));
    tree(MakeTractorFight1Plan(agent, nullptr));
    EXPECT_TRUE(logged("  Loading TractorFight1Process (Alpha fights tractoring ship (none))\n"));
    EXPECT_TRUE(logged("AI difficulty 0\n"));
}

TEST_F(ShootPlansTest, TractorFightWithoutTargetFightsTheAgentTarget) {
    // The holder and the agent's target are deliberately different ships, so the tree shows which
    // of the two is chosen as opponent.
    alpha->tractoredBy = gamma;
    agent->SetTarget(beta);
    // Not the holder: a warning, and the fight is with the agent's target.
    const std::string fight = tree(new TractorFight2Plan(agent, nullptr, 26));
    EXPECT_NE(fight.find("MakeEnemyProcess(#1, #2:Beta)"), std::string::npos) << fight;
    EXPECT_TRUE(
        logged("Warning - TargetShip differs from tractoring ship in TractorFight1 process "
               "for Alpha!\n"));
    // The holder itself: no warning.
    testsupport::debugLog().clear();
    // Now target and holder are the same ship, the case in which the warning must stay away. The
    // log was cleared just before, or the first half's warning would still be found.
    agent->SetTarget(gamma);
    const std::string holder = tree(new TractorFight1Plan(agent, nullptr, 25));
    EXPECT_NE(holder.find("MakeEnemyProcess(#1, #2:Gamma)"), std::string::npos) << holder;
    EXPECT_FALSE(logged("Warning"));
    EXPECT_TRUE(logged("  Loading TractorFight1Process (Alpha fights tractoring ship Gamma)\n"));
}

// Checks the plan nodes first and then the process that the top node's factory returns.
TEST_F(ShootPlansTest, DumbAttackLoitersThenMakesOnePass) {
    std::unique_ptr<RPlan> plan(MakeDumbAttackPlan(agent, beta));
    ASSERT_EQ(plan->type, kPlanSequence);
    RPlan* loiter = plan->firstChild;
    ASSERT_NE(loiter, nullptr);
    EXPECT_STREQ(loiter->Name(), "LoiterAroundShip");
    EXPECT_EQ(loiter->parent, plan.get());
    EXPECT_EQ(loiter->refs, 1);
    // Children of a sequence are chained through nextSibling in the order they are carried out, so
    // the loiter comes first and the pass second. The null link after the pass proves there is
    // just one.
    RPlan* pass = loiter->nextSibling;
    ASSERT_NE(pass, nullptr);
    EXPECT_STREQ(pass->Name(), "A4");
    EXPECT_EQ(pass->nextSibling, nullptr);
    ASSERT_NE(pass->firstChild, nullptr);
    EXPECT_STREQ(pass->firstChild->Name(), "DiveAttackSiteAndVeerB");

    // The plan stays owned by its unique_ptr while the factory works on it, and the entry process
    // has an owner of its own.
    std::unique_ptr<RProcess> entry(plan->factory(agent, plan.get()));
    EXPECT_EQ(text(entry.get()), "MonitorTarget(#1:agent)\n");
    // The entry process has not been run, so the alert, the attack order bit, the target and the
    // enemy record are all in place once it is built.
    EXPECT_TRUE(alpha->flags & kShipRedAlert);
    EXPECT_TRUE(agent->mode & kAIModeAttackOrder);
    EXPECT_EQ(agent->TargetShip(), beta);
    EXPECT_NE(agent->FindEnemy(beta), nullptr);
}

}  // namespace
