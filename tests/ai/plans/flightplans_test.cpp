// The plans' process trees against text references (names, values, the
// variables the processes share, the steering modes), the distances the
// follow plans take, and the plans flown: waits that end when an enemy
// comes near, the camera on the ship it follows, the orders that install
// them.
#include "ai/plans/flightplans.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/cameraplans.h"
#include "ai/plans/plan_tree.h"
#include "ai/plans/shipai.h"
#include "ai/plans/warpplans.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// Both callbacks are handed to the warp plans only so that their addresses appear in the trees.
// Those trees are built and printed but not run, so neither body is executed here.
int turnDone(ShipRecord*) { return 1; }
void warpDone(ShipRecord*) {}

// The scene behind every test here: Runner with its agent, Prey ahead of it on +z and an asteroid.
// A test sets the target, attack object or destination it needs before it calls a factory, because
// the factories read them from the agent while they build. What SetUp leaves unset is used as
// well: with no target or attack object stored, the tests of the empty cases need no preparation.
class PlanTreeTest : public AITest {
public:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Runner", 1, 2, 3);
        agent = GetShipAI(ship);
        // A pointer differs from run to run, so each one that can appear in a tree gets a fixed
        // word in its place. The agent and its ship are labelled apart because some processes take
        // the one and some the other.
        text.label(agent, "agent");
        text.label(ship, "ship");
        // Labels are keyed by const void pointers. An object's address converts to that by itself,
        // a function's address needs the cast.
        text.label(reinterpret_cast<const void*>(&turnDone), "turn");
        text.label(reinterpret_cast<const void*>(&warpDone), "warp");
        // The record's radius and the 3D object's radius are separate fields and are given
        // different values on purpose of telling them apart: FollowAndShoot's distance 2 x (20 +
        // 40) = 120 comes from the record radii, the buzzing radius 30 + 2000 = 2030 from the 3D
        // one. Changing any of these numbers changes the expected trees.
        ship->radius = 20.0f;
        ship->object->radius = 30.0f;
        ship->maxVelocity = 100.0f;
        // Index 2 is the forward axis. The stopping plans take a share of this value: Stop half of
        // it, 10, and StopThenAIOff a tenth, 2.
        ship->maxAcceleration[2] = 20.0f;
        prey = ships.make("Prey", 0, 0, 1000);
        prey->radius = 40.0f;
        prey->object->radius = 50.0f;
        rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
        objmgrSetName(rock, "Rock");
        rock->object->radius = 100.0f;
        text.label(prey, "prey");
        text.label(prey->object, "preyObj");
        text.label(rock, "rock");
        text.label(rock->object, "rockObj");
    }
    // The tree the plan's factory builds, as text; the build count checked
    // against the variables made.
    std::string tree(RPlan* plan) {
        // The plan passes itself to its own factory, which reads the plan's parameters from that
        // node. Only plans that do build a tree may come through here, since the root is read
        // straight away; tests of plans that build nothing call the factory themselves.
        RProcess* root = plan->factory(agent, plan);
        EXPECT_NE(root, nullptr);
        const std::string t = text(root);
        // The root's build count must equal the number of distinct variables, not the number of
        // uses: a variable shared by two processes counts once.
        EXPECT_EQ(root->buildCount, static_cast<i32>(countVars(t)));
        delete root;
        // The helper uses up the plan it is given, so a caller that wants the plan's name has to
        // read it beforehand.
        delete plan;
        return t;
    }
    // A variable is written with a colon and its value where it first appears and as a bare number
    // afterwards, so the colons count the variables. "RFoo(#1:ship) -> (#2:none)" followed by
    // "RBar(#1, #2)" gives 2. A label or value containing a colon would spoil the count.
    static size_t countVars(const std::string& t) {
        size_t n = 0;
        for (size_t at = t.find(':'); at != std::string::npos; at = t.find(':', at + 1)) ++n;
        return n;
    }

    // The members are public because the table's lambdas reach them through a PlanTreeTest
    // reference, which protected access would not allow from a test's derived class.
    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    RShipIA* agent = nullptr;
    ShipRecord* prey = nullptr;
    SpaceObject* rock = nullptr;
    // The labels last for the whole test, while the variable numbers begin again at #1 with each
    // tree printed.
    aitest::TreeText text;
};

// The variables after the arrow are what a process writes. #4 and #5 come back in
// RUpdateShipCoords, which proves that the steering reads the very variables the flying process
// fills. The object is none because the goal is a bare point.
TEST_F(PlanTreeTest, GoToAvoidingEnemies) {
    agent->destination = Vector3d(100, 200, 300);
    EXPECT_EQ(tree(MakeGoToAvoidingEnemiesPlan(agent)),
              "RDisabling\n"
              "  RStopSquadron(#1:agent, #2:(100 200 300), #3:3000) -> (#4:(0 0 0), #5:(0 0 1))\n"
              "  RUpdateShipCoords(#6:ship, #7:none, #4, #5, #8:3)\n");
}

// The turning branch and the warping branch share their agent, both steering points and the
// steering's ship, object and mode. The second branch therefore adds only #10 to #13, and the
// build count is 13 although the variables are used far more often.
TEST_F(PlanTreeTest, WarpOut) {
    EXPECT_EQ(tree(new WarpOutPlan(agent, turnDone, 200, 2.25, 4000, 500000, 3, warpDone)),
              "RConditional\n"
              "  RDisabling\n"
              "    RTurnToClearDirection(#1:agent, #2:200, #3:2.25, #4:turn) -> (#5:(0 0 0), "
              "#6:(0 0 1))\n"
              "    RUpdateShipCoords(#7:ship, #8:none, #5, #6, #9:2)\n"
              "  RDisabling\n"
              "    RWarpOut(#1, #10:4000, #11:500000, #12:3, #13:warp) -> (#5, #6)\n"
              "    RUpdateShipCoords(#7, #8, #5, #6, #9)\n");
    // Building the tree is enough to log this line; nothing has been run.
    EXPECT_TRUE(logged("  Loading WarpOutProcess for Runner\n"));
}

TEST_F(PlanTreeTest, APlanOfAnAgentWithoutShipBuildsNothing) {
    RIA plain("plain");
    RPlan* plan = MakeGoToAvoidingEnemiesPlan(&plain);
    // The factory has to answer null for an agent that has no ship to steer, so code that calls a
    // factory must be ready for a null root.
    EXPECT_EQ(plan->factory(&plain, plan), nullptr);
    delete plan;
}

TEST_F(PlanTreeTest, TheGoAroundOrderInstallsThePlan) {
    const double point[3] = {0, 0, 5000};
    // The plan carries no point of its own. The order stores the point as the agent's destination,
    // and the factory picks it up from there, as the GoToAvoidingEnemies tree shows in its #2.
    EXPECT_EQ(agent->OrderGoAroundEnemiesTo(point), 1);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "GoToPtAvoidingEnemiesPlan");
    EXPECT_EQ(agent->destination, Vector3d(0, 0, 5000));
    // Compared for equality rather than by mask, so a further flag left set would fail as well.
    EXPECT_EQ(ship->aiFlags, kShipAITicked | kShipAISteers);
}

// Each factory's tree for a ship of radius 20 (3D radius 30, top speed 100,
// forward acceleration 20) whose target is Prey (radius 40, 3D radius 50,
// 1000 ahead) and whose attack object is Rock (3D radius 100).
TEST_F(PlanTreeTest, EveryFactorysTree) {
    // Factories that are given only the agent find their goal in one of these three: Follow and
    // Orbit in the target, OrbitObject and WaitInOrbit in the attack object, GoToPlan in the
    // destination. Having all three set at once also shows that each picks the right one.
    agent->StoreTarget(prey);
    agent->SetAttackObject(rock);
    agent->destination = Vector3d(7, 8, 9);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get the fixture as an
        // argument.
        RPlan* (*make)(PlanTreeTest& t);
        const char* tree;
    };
    // The small radii let the lower limits win where a plan has one: twice both radii is only 120,
    // so XFollowPlan gets 500. Where there is none the sum shows through, as in FollowAndShoot
    // with 120 behind and 40 / 4 = 10 aside, or StopAndFacePlan with 1.5 x (20 + 40) = 90.
    const Case cases[] = {
        {"WaitToSeeEnemy",  // the last place the tracker saw the target
         [](PlanTreeTest& t) -> RPlan* { return MakeWaitToSeeEnemyPlan(t.agent); },
         "RSequential\n"
         "  SetLoiteringFlagProcess(#1:agent)\n"
         "  RDisabling\n"
         "    RBuzzAroundPoint(#2:ship, #3:(0 0 1000), #4:2000) -> (#5:(0 0 0), #6:(0 0 1))\n"
         "    RDisabling\n"
         "      RUpdateShipCoords(#2, #7:preyObj, #5, #6, #8:3)\n"
         "      RCanSee(#2, #9:prey)\n"},
        {"BuzzAroundPointPlan",  // radius: the 3D radius + 2000
         [](PlanTreeTest& t) -> RPlan* {
             return MakeBuzzAroundPointPlan(t.agent, {1, 2, 3});
         },
         "RDisabling\n"
         "  RBuzzAroundPoint(#1:ship, #2:(1 2 3), #3:2030) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #6:none, #4, #5, #7:3)\n"},
        {"BuzzAroundShipPlan",  // at least 4000
         [](PlanTreeTest& t) -> RPlan* { return MakeBuzzAroundShipPlan(t.agent, t.prey); },
         "RDisabling\n"
         "  RBuzzAroundShip(#1:ship, #2:prey, #3:4000) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #6:preyObj, #4, #5, #7:3)\n"},
        {"Follow",  // at least 500 behind, the target's radius aside
         [](PlanTreeTest& t) -> RPlan* { return MakeFollowPlan(t.agent); },
         "RDisabling\n"
         "  RFlyToPointBehind(#1:ship, #2:prey, #3:500, #4:40, #5:2, #6:4) -> (#7:(0 0 0), #8:(0 0 "
         "1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #9:preyObj, #7, #8, #10:3)\n"
         "    FollowMonitorTarget(#11:agent)\n"},
        {"FollowAndShoot",  // twice both radii behind, a quarter radius aside
         [](PlanTreeTest& t) -> RPlan* { return MakeFollowAndShootPlan(t.agent); },
         "RSequential\n"
         "  GoToRedAlertProcess(#1:agent)\n"
         "  RDisabling\n"
         "    RFlyToPointBehind(#2:ship, #3:prey, #4:120, #5:10, #6:2, #7:4) -> (#8:(0 0 0), #9:(0 "
         "0 1))\n"
         "    RDisabling\n"
         "      RUpdateShipCoords(#2, #10:preyObj, #8, #9, #11:3)\n"
         "      RShootAtEnemies(#1)\n"},
        {"FollowObjectPlan",  // -1: the radius default 20 x 2 + 100 x 2.5
         [](PlanTreeTest& t) -> RPlan* { return MakeFollowObjectPlan(t.agent, t.rock, -1); },
         "RDisabling\n"
         "  RFlyToPointBehindObject(#1:ship, #2:rock, #3:290, #4:0, #5:2, #6:4) -> (#7:(0 0 0), "
         "#8:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #9:rockObj, #7, #8, #10:3)\n"},
        {"FlyToObjectThenAIOffPlan",  // the same default; stopped, the AI goes off
         [](PlanTreeTest& t) -> RPlan* { return MakeFlyToObjectThenAIOffPlan(t.agent, t.rock); },
         "RDisabling\n"
         "  RFlyToPointBehindObject(#1:ship, #2:rock, #3:290, #4:0, #5:2, #6:4) -> (#7:(0 0 0), "
         "#8:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #9:rockObj, #7, #8, #10:3)\n"
         "    RSequential\n"
         "      SucceedWhenStopped(#1)\n"
         "      TurnShipAIOff(#1)\n"},
        {"HitObjectAtSpecifiedTimePlan",  // the node's time
         [](PlanTreeTest& t) -> RPlan* {
             // The 12 exists nowhere but in the plan node, so finding it as #3 proves that the
             // factory reads it from there.
             return MakeHitObjectAtSpecifiedTimePlan(t.agent, t.rock, 12);
         },
         "RDisabling\n"
         "  HitObjectAtSpecifiedTime(#1:ship, #2:rock, #3:12) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #6:rockObj, #4, #5, #7:3)\n"},
        {"GoToPlan",  // the agent's point
         [](PlanTreeTest& t) -> RPlan* { return MakeGoToPlan(t.agent); },
         "RDisabling\n"
         "  RGoTo(#1:ship, #2:(7 8 9)) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"},
        {"FlyInDirectionPlan",  // both steering points start at zero
         [](PlanTreeTest& t) -> RPlan* {
             return MakeFlyInDirectionPlan(t.agent, {0, 1, 0}, 50);
         },
         "RDisabling\n"
         "  RFlyInDirection(#1:ship, #2:(0 1 0), #3:50) -> (#4:(0 0 0), #5:(0 0 0))\n"
         "  RUpdateShipCoords(#1, #6:none, #4, #5, #7:3)\n"},
        {"Orbit",  // the axis variable both read and written
         [](PlanTreeTest& t) -> RPlan* { return MakeOrbitPlan(t.agent); },
         "RDisabling\n"
         "  RFlyToOrbit(#1:ship, #2:prey, #3:120, #4:20, #5:(0 0 1)) -> (#6:(0 0 0), #7:(0 0 1), "
         "#5)\n"
         "  RUpdateShipCoords(#1, #8:preyObj, #6, #7, #9:3)\n"},
        {"OrbitObject",  // about the attack object
         [](PlanTreeTest& t) -> RPlan* { return MakeOrbitObjectPlan(t.agent); },
         "RDisabling\n"
         "  RFlyToOrbitObject(#1:ship, #2:rock, #3:295, #4:20, #5:(0 0 1)) -> (#6:(0 0 0), #7:(0 0 "
         "1), #5)\n"
         "  RUpdateShipCoords(#1, #8:rockObj, #6, #7, #9:3)\n"},
        {"WaitInOrbit",  // looking for enemies within 5000-10000
         [](PlanTreeTest& t) -> RPlan* { return MakeWaitInOrbitPlan(t.agent); },
         "RDisabling\n"
         "  RFlyToOrbitObject(#1:ship, #2:rock, #3:195, #4:20, #5:(0 0 1)) -> (#6:(0 0 0), #7:(0 0 "
         "1), #5)\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #8:rockObj, #6, #7, #9:3)\n"
         "    FindEnemyTarget(#1, #10:10000, #11:5000) -> (#12:none)\n"},
        {"StopAndFacePlan",  // the node's ship, 1.5 x both radii
         [](PlanTreeTest& t) -> RPlan* { return MakeStopAndFacePlan(t.agent, t.prey); },
         "RDisabling\n"
         "  RStopAndFace(#1:agent, #2:prey, #3:90) -> (#4:(0 0 0), #5:(0 0 1))\n"
         "  RUpdateShipCoords(#6:ship, #7:preyObj, #4, #5, #8:3)\n"},
        {"Stop",  // half the forward acceleration
         [](PlanTreeTest& t) -> RPlan* { return MakeStopPlan(t.agent); },
         "RDisabling\n"
         "  RSlowToStop(#1:ship, #2:10) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"},
        {"StopThenAIOff",  // a tenth of it; stopped, the AI goes off
         [](PlanTreeTest& t) -> RPlan* { return MakeStopThenAIOffPlan(t.agent); },
         "RDisabling\n"
         "  RSlowToStop(#1:ship, #2:2) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"
         "    RSequential\n"
         "      SucceedWhenStopped(#1)\n"
         "      TurnShipAIOff(#1)\n"},
        {"CoastThenStopPlan",  // the coast time
         [](PlanTreeTest& t) -> RPlan* { return MakeCoastThenStopPlan(t.agent, 3); },
         "RDisabling\n"
         "  CoastThenStop(#1:ship, #2:3) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"},
        {"XFollowPlan",  // placed behind the target
         [](PlanTreeTest& t) -> RPlan* { return MakeXFollowPlan(t.agent, 0, 0); },
         "RDisabling\n"
         "  RFlyToPointBehindX(#1:ship, #2:prey, #3:500, #4:10) -> (#5:(0 0 0), #6:(0 0 1))\n"
         "  RUpdateShipCoordsX(#1, #2, #5, #6)\n"},
        {"XStop",  // placed where it is
         [](PlanTreeTest& t) -> RPlan* { return MakeXStopPlan(t.agent); },
         "RDisabling\n"
         "  RStopX(#1:ship) -> (#2:(0 0 0), #3:(0 0 1))\n"
         "  RUpdateShipCoordsX(#1, #4:none, #2, #3)\n"},
        {"WaitClose Runner",  // the found enemy is the steering's object
         [](PlanTreeTest& t) -> RPlan* { return MakeWaitClosePlan(t.agent); },
         "RDisabling\n"
         "  RSlowToStop(#1:ship, #2:2) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"
         "    FindEnemyTarget(#1, #7:10000, #8:5000) -> (#5)\n"},
        {"WaitMid Runner",  // WaitMid Runner
         [](PlanTreeTest& t) -> RPlan* { return MakeWaitMidPlan(t.agent); },
         "RDisabling\n"
         "  RSlowToStop(#1:ship, #2:2) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"
         "    FindEnemyTarget(#1, #7:50000, #8:10000) -> (#5)\n"},
        {"WaitAfar Runner",  // WaitAfar Runner
         [](PlanTreeTest& t) -> RPlan* { return MakeWaitAfarPlan(t.agent); },
         "RDisabling\n"
         "  RSlowToStop(#1:ship, #2:2) -> (#3:(0 0 0), #4:(0 0 1))\n"
         "  RDisabling\n"
         "    RUpdateShipCoords(#1, #5:none, #3, #4, #6:3)\n"
         "    FindEnemyTarget(#1, #7:1e+06, #8:50000) -> (#5)\n"},
        {"CameraFollowPlan",  // placed towards the followed ship record
         [](PlanTreeTest& t) -> RPlan* { return MakeCameraFollowPlan(t.agent, t.prey, 500, 0.5); },
         "RDisabling\n"
         "  RCameraFollow(#1:ship, #2:prey, #3:500, #4:0.5) -> (#5:(0 0 0), #6:(0 0 1))\n"
         "  RUpdateShipCoordsX(#1, #2, #5, #6)\n"},
        {"CameraFollowPlan2",  // CameraFollowPlan2
         [](PlanTreeTest& t) -> RPlan* { return MakeCameraFollowPlan2(t.agent, t.prey, 1, 2, 3); },
         "RDisabling\n"
         "  RCameraFollow2(#1:ship, #2:prey, #3:1, #4:2, #5:3) -> (#6:(0 0 0), #7:(0 0 1))\n"
         "  RUpdateShipCoordsX(#1, #2, #6, #7)\n"},
        {"WarpInPlan",  // turn-limited steering (mode 2)
         [](PlanTreeTest& t) -> RPlan* {
             // The constructor takes the point first, while the process lists it fourth, after the
             // two distances. The values all differ, so a mix-up in handing them over would show
             // in the tree.
             return new WarpInPlan(t.agent, {4, 5, 6}, 20000, 600000, warpDone);
         },
         "RDisabling\n"
         "  RWarpIn2(#1:agent, #2:20000, #3:600000, #4:(4 5 6), #5:warp) -> (#6:(0 0 0), #7:(0 0 "
         "1))\n"
         "  RUpdateShipCoords(#8:ship, #9:none, #6, #7, #10:2)\n"},
    };
    for (const Case& c : cases) {
        RPlan* plan = c.make(*this);
        // Must stay ahead of the tree call, which deletes the plan.
        EXPECT_STREQ(plan->Name(), c.name);
        EXPECT_EQ(tree(plan), c.tree) << c.name;
    }
}

TEST_F(PlanTreeTest, LoiterWaitsARandomTwoToSevenSeconds) {
    agent->StoreTarget(prey);
    // A negative argument restarts the random sequence. The first number drawn after it is the one
    // the factory will get, provided it draws nothing else before the wait.
    AIRandom(-5);
    const double draw = AIRandom(0);
    // Restarted once more, because the draw above has already moved the sequence on.
    AIRandom(-5);
    char wait[32];
    // The tree prints numbers in the %g form, six significant digits, so the expected wait has to
    // be rounded the same way. A draw of 0.5 gives 0.5 x 5 + 2 = 4.5.
    std::snprintf(wait, sizeof wait, "%g", draw * 5 + 2);
    EXPECT_EQ(
        tree(MakeLoiterAroundShipPlan(agent)),
        std::string("RSequential\n"
                    "  SetLoiteringFlagProcess(#1:agent)\n"
                    "  RDisabling\n"
                    "    RBuzzAroundShip(#2:ship, #3:prey, #4:4000) -> (#5:(0 0 0), #6:(0 0 1))\n"
                    "    RDisabling\n"
                    "      RUpdateShipCoords(#2, #7:preyObj, #5, #6, #8:3)\n"
                    "      RWaitNSeconds(#9:") +
            wait + ")\n");
}

// The sequence node has no factory, so the tree helper cannot take it. The test checks the node's
// fields and then builds from its single child.
TEST_F(PlanTreeTest, FollowPatternIsASequenceOverItsLeaf) {
    agent->StoreTarget(prey);
    agent->destination = Vector3d(7, 8, 9);
    RPlan* plan = MakeFollowPatternPlan(agent);
    EXPECT_EQ(plan->type, kPlanSequence);
    EXPECT_EQ(plan->repeat, 1);
    EXPECT_EQ(plan->factory, nullptr);
    ASSERT_NE(plan->firstChild, nullptr);
    EXPECT_EQ(plan->firstChild->nextSibling, nullptr);
    EXPECT_STREQ(plan->firstChild->Name(), "FollowPattern");
    // The leaf is both the source of the factory and its argument; the sequence above it holds no
    // parameters for the process.
    RProcess* root = plan->firstChild->factory(agent, plan->firstChild);
    EXPECT_EQ(text(root),
              "RDisabling\n"
              "  RFollowPattern(#1:ship, #2:prey, #3:(7 8 9)) -> (#4:(0 0 0), #5:(0 0 1))\n"
              "  RUpdateShipCoords(#1, #6:preyObj, #4, #5, #7:3)\n");
    delete root;
    delete plan;
}

// The external camera steers without avoidance (mode 2) where a plan says
// so; every other ship with it.
TEST_F(PlanTreeTest, TheCameraSteersWithMode2) {
    // Nothing but the name marks this ship as the camera. Apart from the ship and the point, its
    // tree differs from the GoToPlan row only in the last value, 2 in place of 3.
    ShipRecord* camera = ships.make("External Camera");
    RShipIA* cameraAgent = GetShipAI(camera);
    text.label(cameraAgent, "agent");
    text.label(camera, "camera");
    cameraAgent->destination = Vector3d(1, 1, 1);
    RPlan* plan = MakeGoToPlan(cameraAgent);
    RProcess* root = plan->factory(cameraAgent, plan);
    EXPECT_EQ(text(root),
              "RDisabling\n"
              "  RGoTo(#1:camera, #2:(1 1 1)) -> (#3:(0 0 0), #4:(0 0 1))\n"
              "  RUpdateShipCoords(#1, #5:none, #3, #4, #6:2)\n");
    delete root;
    delete plan;
}

// The two functions mark "use the default" differently. For FollowObjectDistance it is -1, and 0
// is a real distance that must survive. For XFollowDistance a distance of 0 asks for the default.
TEST_F(PlanTreeTest, FollowDistancesAsATable) {
    struct Case {
        const char* what;
        double given;
        double expected;
    };
    // Ship radius 20, Rock's 3D radius 100.
    const Case follow[] = {
        {"-1: the radius default", -1.0, 20 * 2 + 100 * 2.5},
        {"0.0 kept (crashing into the object)", 0.0, 0.0},
        {"1.0 kept", 1.0, 1.0},
    };
    for (const Case& c : follow)
        EXPECT_EQ(FollowObjectDistance(ship, rock, c.given), c.expected) << c.what;

    // With radius 100, 2 x (100 + 100) = 400 is raised to 500; with 300, 2 x 600 = 1200 stands.
    // The default also replaces the offset, even a given 7, by half the radius, 150. Both ships
    // share one radius here, so whose radius counts for the offset shows only in the XFollowPlan
    // row: 10, half of Runner's 20.
    struct XCase {
        const char* what;
        float radius;  // of both ships
        double distance, offset;
        double expectedDistance, expectedOffset;
    };
    const XCase xfollow[] = {
        {"0 with radius 100: 500, not 400", 100.0f, 0.0, 0.0, 500.0, 50.0},
        {"0 with radius 300: both radii twice", 300.0f, 0.0, 7.0, 1200.0, 150.0},
        {"given: kept", 100.0f, 700.0, 30.0, 700.0, 30.0},
    };
    for (const XCase& c : xfollow) {
        ship->radius = prey->radius = c.radius;
        // XFollowDistance changes both values in place, so it works on copies and the table's
        // constants stay as they are.
        double distance = c.distance, offset = c.offset;
        XFollowDistance(ship, prey, distance, offset);
        EXPECT_EQ(distance, c.expectedDistance) << c.what;
        EXPECT_EQ(offset, c.expectedOffset) << c.what;
    }
}

// No opponent is not an error for this plan: it still builds its tree, with the zero point and an
// empty ship. WaitInOrbit, in the next test, refuses to build without its object.
TEST_F(PlanTreeTest, WaitToSeeEnemyWithoutAnOpponentBuzzesRoundTheOrigin) {
    const std::string t = tree(MakeWaitToSeeEnemyPlan(agent));
    EXPECT_NE(t.find("RBuzzAroundPoint(#2:ship, #3:(0 0 0), #4:2000)"), std::string::npos) << t;
    EXPECT_NE(t.find("RCanSee(#2, #9:none)"), std::string::npos) << t;
}

TEST_F(PlanTreeTest, WaitInOrbitWithoutAnObjectBuildsNothing) {
    RPlan* plan = MakeWaitInOrbitPlan(agent);
    EXPECT_EQ(plan->factory(agent, plan), nullptr);
    EXPECT_TRUE(logged("WaitInOrbit: no object to orbit for Runner\n"));
    delete plan;
    // Installed, it runs nothing and harms nothing.
    agent->InstallPlan(MakeWaitInOrbitPlan(agent), nullptr, kShipAITicked | kShipAISteers);
    // The tick must still report 1 when the installed plan has given the reactor no process to
    // run.
    EXPECT_EQ(TickShipAI(ship), 1);
    EXPECT_EQ(agent->Reactor()->First(), nullptr);
}

TEST_F(PlanTreeTest, WaitCloseEndsWhenAnEnemyComesNear) {
    // Prey is entered as an enemy but not stored as the target, so the target found at the end can
    // only have been set by the wait's own search.
    agent->AddEnemyToKill(prey);
    agent->InstallPlan(MakeWaitClosePlan(agent), nullptr, kShipAITicked | kShipAISteers);
    // Installing builds the process tree at once, before the first tick.
    ASSERT_NE(agent->Reactor()->First(), nullptr);
    // Prey at 1000, within 5000 on every axis: the attack root replaces
    // the wait on that tick.
    EXPECT_EQ(TickShipAI(ship), 1);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "PRoot");
    EXPECT_EQ(agent->TargetShip(), prey);
}

TEST_F(PlanTreeTest, WaitCloseWaitsWhileNoEnemyIsNear) {
    // 20000 is beyond both ranges WaitClose searches with, 5000 and 10000.
    prey->object->position = {0.0f, 0.0f, 20000.0f};
    agent->AddEnemyToKill(prey);
    agent->InstallPlan(MakeWaitClosePlan(agent), nullptr, kShipAITicked | kShipAISteers);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(TickShipAI(ship), 1);
        aitest::nextFrame();
    }
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "WaitClose Runner");
    // The search must not leave an enemy out of range behind as the target.
    EXPECT_EQ(agent->TargetShip(), nullptr);
}

TEST_F(PlanTreeTest, TheCameraFollowsTheShipRecord) {
    ShipRecord* camera = ships.make("External Camera", 50, 50, 50);
    // The call names no camera, so the camera's ship has to exist before it. The offset of -100 on
    // z means behind Prey, which faces along +z.
    MakeCameraFollow2(prey, 0.0, 0.0, -100.0);
    RShipIA* cameraAgent = static_cast<RShipIA*>(camera->ai);
    ASSERT_NE(cameraAgent, nullptr);
    EXPECT_EQ(cameraAgent->TargetShip(), prey);
    EXPECT_EQ(TickShipAI(camera), 1);
    // The first steps put it exactly 100 behind Prey, looking at it.
    EXPECT_NEAR(camera->object->position.x, 0.0f, 1e-3f);
    // Prey's z of 1000 plus the offset of -100 gives 900. The camera started at 50, 50, 50, so a
    // single tick covers the whole way.
    EXPECT_NEAR(camera->object->position.z, 900.0f, 1e-3f);
    // Column 2 is the direction the camera faces. It has length one, so a z of 1 leaves nothing
    // for x and y, and the camera looks straight along +z at Prey.
    EXPECT_NEAR(Matrix3d(camera->object->orientation.m).Column(2).z, 1.0, 1e-5);
    // Prey moves: the camera goes along.
    prey->object->position.x = 40.0f;
    aitest::nextFrame();
    EXPECT_EQ(TickShipAI(camera), 1);
    // The sideways offset is 0, so the camera takes over Prey's new x in full within one tick,
    // with no lag behind it.
    EXPECT_NEAR(camera->object->position.x, 40.0f, 1e-3f);
}

}  // namespace
