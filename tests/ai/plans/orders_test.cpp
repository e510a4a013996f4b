// The order words of a ship's agent, the follow-pattern places, the order
// methods' plans, flags and lines, and the AI's glue around them: orders
// to ships without agents, the camera orders, the ship-delete handler and
// the shutdown's leak report.
#include "ai/plans/orderwords.h"
#include "ai/plans/plan_args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/learning.h"
#include "ai/plans/plan_args.h"
#include "ai/plans/shipai.h"
#include "ship/core/condition.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// Sends order words and direct order calls to the agents of two ships and checks what each leaves
// behind: the answer, the installed plan with its arguments, the ship's AI flags, the agent's mode
// and the printed line. An order normally travels from SendShipAIMessage, which makes an agent if
// the ship needs one, to the agent's own Message and then to the plan it installs. Most tests read
// the state straight after the order without ticking. Later tests delete ships through their
// callbacks and shut the AI down, to see that no agent keeps a pointer to a ship that went.
class OrdersTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
        alpha = ships.make("Alpha");
        beta = ships.make("Beta", 0, 0, 500);
        // An asteroid with a name, for the words that take a space object and for those that must
        // refuse one.
        rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
        objmgrSetName(rock, "Rock");
    }
    // Null when the ship has no agent, so callers that go through the result need one made first,
    // by GetShipAI or by sending a word that creates it.
    static RShipIA* agentOf(const ShipRecord* ship) { return static_cast<RShipIA*>(ship->ai); }
    // The agent's plan, "name(arguments)"; "none" without one, "-" without
    // an agent.
    static std::string planOf(const ShipRecord* ship) {
        const RShipIA* agent = agentOf(ship);
        if (!agent) return "-";
        const RPlan* plan = agent->Planner()->CurrentPlan();
        return plan ? std::string(plan->Name()) + "(" + aitest::planArguments(plan) + ")" : "none";
    }
    aitest::AgentShips ships;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    SpaceObject* rock = nullptr;
};

TEST_F(OrdersTest, WordsArgumentsAndWhatTheyInstall) {
    // Both ends of the tractor link are set by hand, since letting go has to clear the pulling
    // ship's pointer and the pulled ship's as well.
    alpha->tractorTarget = beta;  // for "Tractor" with "off"
    beta->tractoredBy = alpha;
    const AIArgument none;
    const float floats[3] = {1, 2, 3};
    const double doubles[3] = {1, 2, 3};
    struct Case {
        const char* what;
        const char* before;  // an order sent first with Beta, or null
        const char* word;
        AIArgument argument;
        int result;
        const char* plan;
        // The ship's own flags: 3 after orders that steer it, 1 after \"ShootAt\", which fires but
        // leaves the course alone, and 0 when the AI is off or nothing was accepted.
        u32 aiFlags;
        u32 mode;          // the agent's mode word after it
        const char* line;  // the order's line, "" for none at all
    };
    // The answer does not tell whether something happened: \"Off\" and \"Tractor\" with \"OFF\"
    // act and answer 0, while \"AvoidShip\" answers 1 without a plan. The argument's type and kind
    // both count. Ship words want a ship of kind 0, whereas an object passes as kind 0 or 1. A
    // point has to come in the precision its word expects: doubles for \"goto\", floats for
    // \"BuzzAroundPoint\".
    const Case cases[] = {
        {"the word in any case", nullptr, "aTTaCk", AIArgument::ship(beta), 1, "PRoot(none)", 3,
         kAIModeAttackOrder, "Alpha ordered to attack Beta\n"},
        // The root's entry makes the part the preferred one.
        {"a system to attack", nullptr, "attackeng", AIArgument::ship(beta), 1,
         "PRoot(Engineering)", 3, kAIModeAttackOrder | kAIModePreferredTarget,
         "Alpha ordered to attack engineering on Beta\n"},
        {"its own ship: printed, refused", nullptr, "Attack", AIArgument::ship(alpha), 0, "none", 0,
         0, "Alpha ordered to attack Alpha\n"},
        {"a ship of kind 1: refused silently", nullptr, "Attack", AIArgument::ship(beta, 1), 0,
         "none", 0, 0, ""},
        {"a space object for a ship word", nullptr, "Attack", AIArgument::object(rock, 0), 0,
         "none", 0, 0, ""},
        {"an object sent as kind 0 (scripts)", nullptr, "AttackObject", AIArgument::object(rock, 0),
         1, "PRoot(AttackObjectPlan)", 3, 0, "Alpha ordered to attack Rock \n"},
        {"an object of kind 1", "Attack", "AttackObject", AIArgument::object(rock, 1), 1,
         "PRoot(AttackObjectPlan)", 3, 0, "Alpha ordered to attack Rock \n"},
        {"a ship is never read as an object", nullptr, "AttackObject", AIArgument::ship(beta), 0,
         "none", 0, 0, ""},
        {"waiting without an enemy", nullptr, "Wait", none, 1, "WaitClose Alpha()", 3,
         kAIModeAttackOrder, "Alpha ordered to wait to attack\n"},
        {"waiting for Beta", nullptr, "WaitAfar", AIArgument::ship(beta), 1, "WaitAfar Alpha()", 3,
         kAIModeAttackOrder, "Alpha now considers Beta to be an enemy\n"},
        {"firing leaves the course to the ship", nullptr, "ShootAt", AIArgument::ship(beta), 1,
         "JustShoot()", 1, 0, "Alpha ordered to shoot at Beta\n"},
        {"Off keeps the plan", "Attack", "Off", none, 0, "PRoot(none)", 0, kAIModeAttackOrder,
         "AI for Alpha turned off. 0\n"},
        {"On takes it up again", "Off", "On", none, 0, "none", 3, 0, ""},
        {"a point of three doubles", nullptr, "goto", AIArgument::point(nullptr), 0, "none", 0, 0,
         ""},
        {"a point of three floats", nullptr, "BuzzAroundPoint", AIArgument::pointf(floats), 1,
         "BuzzAroundPointPlan(1 2 3)", 3, 0,
         "Alpha ordered to buzz around point (     1.0      2.0      3.0)\n"},
        {"three doubles where floats are wanted", nullptr, "BuzzAroundPoint",
         AIArgument::point(doubles), 0, "none", 0, 0, ""},
        {"Tractor OFF lets go", nullptr, "Tractor", AIArgument::text("OFF"), 0, "none", 0, 0, ""},
        {"Tractor on does nothing", nullptr, "Tractor", AIArgument::text("on"), 0, "none", 0, 0,
         ""},
        {"Tractor with a ship", nullptr, "tractor", AIArgument::ship(beta), 1, "Tractor()", 3, 0,
         "Alpha ordered to tractor Beta\n"},
        {"currentplan without a plan", nullptr, "currentplan", none, 0, "none", 0, 0, ""},
        {"a standing order", nullptr, "caOff", none, 1, "none", 0, kAIModeNoAvoidance,
         "Alpha's collision avoidance turned off\n"},
        {"the three avoid words answer 1", nullptr, "AvoidShip", AIArgument::ship(beta), 1, "none",
         0, 0, ""},
        {"WaitInOrbit without its object", nullptr, "WaitInOrbit", AIArgument::object(nullptr), 0,
         "none", 0, 0, ""},
        {"an unknown word", nullptr, "patrol", AIArgument::text("route 1"), 0, "none", 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a new agent with no plan and mode 0. The AI flags sit on the ship
        // and not on the agent, yet refused cases that follow accepted ones expect 0, so the flags
        // have to be back at 0 by then too.
        ReleaseShipAI(alpha);
        RShipIA* agent = GetShipAI(alpha);
        // Sent straight to the agent and always with Beta, which \"Off\" does not need. The log is
        // cleared afterwards so that this order's line cannot pass for the tested one.
        if (c.before) agent->Message(c.before, AIArgument::ship(beta));
        testsupport::debugLog().clear();
        EXPECT_EQ(SendShipAIMessage(alpha, c.word, c.argument), c.result) << c.what;
        EXPECT_EQ(planOf(alpha), c.plan) << c.what;
        EXPECT_EQ(alpha->aiFlags, c.aiFlags) << c.what;
        EXPECT_EQ(agent->mode, c.mode) << c.what;
        // A given line only has to occur in the log. With no line given, a word that answers 0
        // must leave the log empty; \"AvoidShip\", which has no line but answers 1, is not checked
        // for output.
        if (*c.line) {
            EXPECT_TRUE(logged(c.line)) << c.what << ": " << testsupport::debugLog();
        } else if (c.result == 0) {
            EXPECT_EQ(testsupport::debugLog(), "") << c.what;
        }
    }
    EXPECT_EQ(alpha->tractorTarget, nullptr) << "\"Tractor\" \"OFF\"";
    EXPECT_EQ(beta->tractoredBy, nullptr);
}

// Every order against a ship refuses the agent's own ship: 0, no plan, no
// flags, no mode; the order's line (where it has one) is printed first.
TEST_F(OrdersTest, EveryShipOrderRefusesItsOwnShip) {
    struct Case {
        const char* word;
        const char* line;  // "" for none at all
    };
    // Two words, \"camerafollow\" and \"HideBehindPlanet\", refuse without printing. The whole log
    // is compared here, so a second line after the order's own would fail the case.
    const Case cases[] = {
        {"Attack", "Alpha ordered to attack Alpha\n"},
        {"AttackEng", "Alpha ordered to attack engineering on Alpha\n"},
        {"AttackImpulse", "Alpha ordered to attack impulse on Alpha\n"},
        {"AttackWarp", "Alpha ordered to attack warp cells on Alpha\n"},
        {"BuzzAroundShip", "Alpha ordered to buzz around Alpha\n"},
        {"camerafollow", ""},
        {"dumbattack", "Alpha ordered to (dumb) attack Alpha\n"},
        {"FaceAndShoot", "Alpha ordered to face and shoot Alpha\n"},
        {"Follow", "Alpha ordered to follow Alpha\n"},
        {"FollowAndShoot", "Alpha ordered to follow and shoot Alpha\n"},
        {"fpbr", "Alpha ordered to follow Alpha at location br\n"},
        {"HideBehindPlanet", ""},
        {"OrbitShip", "Alpha ordered to orbit Alpha\n"},
        {"RamAttack", "Alpha ordered to RamAttack Alpha\n"},
        {"ShootAt", "Alpha ordered to shoot at Alpha\n"},
        {"shootzeltor1xat", "Alpha ordered to shoot zeltor 1 time at Alpha\n"},
        {"shootphoton1xat", "Alpha ordered to shoot photon 1 time at Alpha\n"},
        {"SpinAndShoot", "Alpha ordered to spin and shoot Alpha\n"},
        {"stickto", "Alpha ordered to stick to Alpha\n"},
        {"StopAndFace", "Alpha ordered to stop and face Alpha\n"},
        {"Tractor", "Alpha ordered to tractor Alpha\n"},
        {"TractorFight1", "Alpha ordered to tractor fight1 Alpha\n"},
        {"XFollow", "Alpha ordered to xfollow Alpha\n"},
        {"XSamePlace", "Alpha ordered to be at same place as Alpha\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ReleaseShipAI(alpha);
        RShipIA* agent = GetShipAI(alpha);
        testsupport::debugLog().clear();
        EXPECT_EQ(SendShipAIMessage(alpha, c.word, AIArgument::ship(alpha)), 0);
        // For \"fpbr\" this is the check that counts, since the follow-pattern words answer 0 even
        // when they are accepted.
        EXPECT_EQ(planOf(alpha), "none");
        EXPECT_EQ(alpha->aiFlags, 0u);
        EXPECT_EQ(agent->mode, 0u);
        if (*c.line)
            EXPECT_EQ(testsupport::debugLog(), c.line);
        else
            EXPECT_EQ(testsupport::debugLog(), "");
    }
    // The camera told to follow itself at an offset: its line, then 0.
    ShipRecord* camera = ships.make("External Camera", 7, 7, 7);
    testsupport::debugLog().clear();
    // The camera is looked up by its name, so the ship made above is both the one ordered and the
    // target.
    MakeCameraFollow2(camera, 1.0, 2.0, 3.0);
    EXPECT_EQ(planOf(camera), "none");
    EXPECT_EQ(camera->aiFlags, 0u);
    EXPECT_EQ(testsupport::debugLog(),
              "External Camera ordered to CameraFollow2 External Camera @ "
              "(    1.0     2.0     3.0)\n");
    // MakeCameraFollow2 passes no answer on, so the order is called directly to see its 0.
    EXPECT_EQ(agentOf(camera)->OrderCameraFollow2(camera, 1.0, 2.0, 3.0), 0);
}

TEST_F(OrdersTest, AShipWithoutAnAgentIgnoresSixWords) {
    // These words only make sense for an agent that already exists, so they must not create one as
    // a side effect.
    for (const char* word : {"+", "-", "learn", "on", "off", "save"}) {
        EXPECT_EQ(SendShipAIMessage(alpha, word, AIArgument()), 0) << word;
        EXPECT_EQ(alpha->ai, nullptr) << word;
    }
    EXPECT_EQ(SendShipAIMessage(nullptr, "Attack", AIArgument::ship(beta)), 0);
    // Compared with case: "Learn" makes the agent, which has no target.
    const i32 on = 1;
    // The agent is new and has no target, so there is no pair to learn about. The word still
    // answers 1, although the log says it was ignored.
    EXPECT_EQ(SendShipAIMessage(alpha, "Learn", AIArgument::integer(&on)), 1);
    ASSERT_NE(alpha->ai, nullptr);
    EXPECT_TRUE(logged("Learn command for Alpha ignored (no target ship).\n"));
    // With its target the pair's learning file learns and is saved.
    copyTextField(alpha->defName, "Falcon");
    copyTextField(alpha->classDir, "falcons");
    copyTextField(beta->defName, "Hawk");
    // Learning belongs to a pair of ships, so the target has to be set before the word is sent
    // again.
    agentOf(alpha)->SetTarget(beta);
    EXPECT_EQ(SendShipAIMessage(alpha, "learn", AIArgument::integer(&on)), 1);
    EXPECT_TRUE(logged("AI for Alpha will learn (and be saved).\n"));
    // The file is named after the first four letters of both definition names, Falcon and Hawk
    // giving FalcHawk, and its directory is the class directory of the ship that learns.
    LearningFile* file = FindLearningFile("FalcHawk", "falcons");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->directory, "falcons");
    // \"learn\" with 1 turns on learning and saving together. \"Save\" with 0 then takes away
    // saving alone, and learning stays on. The mask keeps other flags of the file out of the
    // comparison.
    EXPECT_EQ(file->flags & (kLearnFlagLearn | kLearnFlagSave), kLearnFlagLearn | kLearnFlagSave);
    const i32 off = 0;
    EXPECT_EQ(SendShipAIMessage(alpha, "Save", AIArgument::integer(&off)), 1);
    EXPECT_EQ(file->flags & (kLearnFlagLearn | kLearnFlagSave), kLearnFlagLearn);
    EXPECT_TRUE(logged("AI for Alpha will NOT be saved.\n"));
}

TEST_F(OrdersTest, FollowPatternPlacesAtRadiusTen) {
    alpha->radius = 10.0f;
    beta->radius = 10.0f;  // d = 40
    struct Case {
        const char* word;
        double x, y, z;
    };
    // After \"fp\" come t or b for plus or minus d in y, then l or r for minus or plus d in x,
    // then f or a for plus or minus 2d in z. With d = 40, \"fptlf\" gives x = -0.7 * 40 = -28, y =
    // 28 and z = 80, while \"fptla\" keeps the full 40 in x and y.
    const Case cases[] = {
        {"fptl", -40, 40, 0},
        {"fpt", 0, 40, 0},
        {"fptr", 40, 40, 0},
        {"fpl", -40, 0, 0},
        {"fpr", 40, 0, 0},
        {"fpbl", -40, -40, 0},
        {"fpb", 0, -40, 0},
        {"fpbr", 40, -40, 0},
        // In front the diagonal corners are drawn in to 0.7 d.
        {"FPTLF", -28, 28, 80},
        {"fptf", 0, 40, 80},
        {"fptrf", 28, 28, 80},
        {"fplf", -40, 0, 80},
        {"fprf", 40, 0, 80},
        {"fpblf", -28, -28, 80},
        {"fpbf", 0, -40, 80},
        {"fpbrf", 28, -28, 80},
        // Aft they are not.
        {"fptla", -40, 40, -80},
        {"fpta", 0, 40, -80},
        {"fptra", 40, 40, -80},
        {"fpla", -40, 0, -80},
        {"fpra", 40, 0, -80},
        {"fpbla", -40, -40, -80},
        {"fpba", 0, -40, -80},
        {"fpbra", 40, -40, -80},
    };
    for (const Case& c : cases) {
        ReleaseShipAI(alpha);
        // Taken, yet the word answers 0.
        EXPECT_EQ(SendShipAIMessage(alpha, c.word, AIArgument::ship(beta)), 0) << c.word;
        // Read only after the message, because the release above left the ship without an agent
        // and the message makes the new one.
        const RShipIA* agent = agentOf(alpha);
        EXPECT_EQ(planOf(alpha), "FollowPattern()") << c.word;
        EXPECT_EQ(agent->TargetShip(), beta) << c.word;
        // The offset is kept in the agent's destination, the same field that \"goto\" fills with a
        // point.
        EXPECT_NEAR(agent->destination.x, c.x, 1e-9) << c.word;
        EXPECT_NEAR(agent->destination.y, c.y, 1e-9) << c.word;
        EXPECT_NEAR(agent->destination.z, c.z, 1e-9) << c.word;
        EXPECT_EQ(alpha->aiFlags, 3u) << c.word;
    }
    // Two ships of radius 50: d = 200.
    alpha->radius = beta->radius = 50.0f;
    // Called directly, the method answers 1 for an accepted place, which the message does not pass
    // on. With d = 200 the corner is 0.7 * 200 = 140 and the forward distance 2 * 200 = 400.
    EXPECT_EQ(agentOf(alpha)->FollowPatternWord("fpbrf", AIArgument::ship(beta)), 1);
    EXPECT_NEAR(agentOf(alpha)->destination.x, 140.0, 1e-9);
    EXPECT_NEAR(agentOf(alpha)->destination.y, -140.0, 1e-9);
    EXPECT_NEAR(agentOf(alpha)->destination.z, 400.0, 1e-9);
    EXPECT_TRUE(logged("Alpha ordered to follow Beta at location brf\n"));

    struct Refusal {
        const char* what;
        const char* word;
        AIArgument argument;
    };
    const Refusal refusals[] = {
        {"a direction outside the table", "fpx", AIArgument::ship(beta)},
        {"a space object", "fptl", AIArgument::object(rock)},
        {"its own ship", "fptl", AIArgument::ship(alpha)},
    };
    for (const Refusal& r : refusals) {
        ReleaseShipAI(alpha);
        // The message answers 0 for a good pattern word as well, so the direct call after it is
        // what proves the refusal. The message has to come first, since it makes the agent that
        // the next line uses.
        EXPECT_EQ(SendShipAIMessage(alpha, r.word, r.argument), 0) << r.what;
        EXPECT_EQ(agentOf(alpha)->FollowPatternWord(r.word, r.argument), 0) << r.what;
        EXPECT_EQ(planOf(alpha), "none") << r.what;
    }
    Vector3d offset;
    // Nothing may follow the closing f or a, and an f alone names no place around the ship.
    EXPECT_FALSE(FollowPatternOffset("tlfa", 10.0, offset));
    EXPECT_FALSE(FollowPatternOffset("f", 10.0, offset));
}

TEST_F(OrdersTest, ADeletedShipLeavesNoAgentPointingAtIt) {
    ShipRecord* steering = ships.make("Steering");
    ShipRecord* shooter = ships.make("Shooter");
    ShipRecord* facing = ships.make("Facing");
    ShipRecord* avoiding = ships.make("Avoiding");
    SendShipAIMessage(steering, "Follow", AIArgument::ship(beta));
    // With flags of 1 the AI does not steer this ship, so when the target goes there is no course
    // to replace with waiting, and the whole agent is dropped.
    SendShipAIMessage(shooter, "ShootAt", AIArgument::ship(beta));  // AI flags 1
    ParseAIConditionLine(shooter, "begin", &shooter->fleeWhen);
    ParseAIConditionLine(shooter, "Shields < 1", &shooter->fleeWhen);
    ParseAIConditionLine(shooter, "end", &shooter->fleeWhen);
    ASSERT_NE(shooter->fleeWhen, nullptr);
    // "StopAndFace" stores no target: the ship it was ordered against
    // counts as one.
    SendShipAIMessage(facing, "StopAndFace", AIArgument::ship(beta));
    // Makes sure the deletion cannot find Beta through the target here and has to recognise the
    // order itself.
    ASSERT_EQ(agentOf(facing)->TargetShip(), nullptr);
    SendShipAIMessage(avoiding, "AvoidShip", AIArgument::ship(beta));
    SendShipAIMessage(avoiding, "caOffFor", AIArgument::ship(beta));
    // This agent has no plan but refers to Beta in three places: the ship to avoid, the ignored
    // collisions and a tracker. Each has to be cleared while the agent itself stays.
    agentOf(avoiding)->GetTracker(beta);
    GetShipAI(beta);

    // Runs the delete handlers only. Beta's record still exists afterwards, so its fields can be
    // read.
    shipCallDeleteCallbacks(beta);
    EXPECT_EQ(beta->ai, nullptr);
    EXPECT_EQ(planOf(steering), "WaitAfar Steering()");
    EXPECT_EQ(agentOf(steering)->TargetShip(), nullptr);
    EXPECT_EQ(shooter->ai, nullptr) << "a ship the AI does not steer loses its agent";
    EXPECT_NE(shooter->fleeWhen, nullptr) << "and keeps its conditions";
    EXPECT_EQ(planOf(facing), "WaitAfar Facing()");
    EXPECT_EQ(planOf(avoiding), "none");
    EXPECT_EQ(agentOf(avoiding)->AvoidShip(), nullptr);
    EXPECT_EQ(agentOf(avoiding)->ignoreCollisions, nullptr);
    EXPECT_EQ(agentOf(avoiding)->Trackers(), nullptr);
    // An order that was not against the deleted ship stays.
    SendShipAIMessage(facing, "StopAndFace", AIArgument::ship(steering));
    // Alpha is not part of Facing's order, which is now against Steering, so the handler must
    // leave that plan alone.
    shipCallDeleteCallbacks(alpha);
    EXPECT_EQ(planOf(facing), "StopAndFacePlan(Steering)");
    // The conditions belong to the ship and outlived its agent, so the test has to free them
    // itself.
    FreeShipAIConditions(shooter);
}

TEST_F(OrdersTest, GoFlyAndTheCamera) {
    // Without the camera each order says so and does nothing.
    const double offset[3] = {0.0, 0.0, -100.0};
    MakeCameraFollow(beta, 300.0, 0.5);
    MakeCameraFollow2(beta, 1.0, 2.0, 3.0);
    MakeCameraGoTo(beta, offset);
    EXPECT_TRUE(logged("Camera not found in MakeCameraFollow!\n"));
    EXPECT_TRUE(logged("Camera not found in MakeCameraFollow2!\n"));
    EXPECT_TRUE(logged("Camera not found in MakeCameraGoTo!\n"));

    ShipRecord* camera = ships.make("External Camera", 7, 7, 7);
    MakeCameraFollow(beta, 300.0, 0.5);
    EXPECT_EQ(planOf(camera), "CameraFollowPlan(Beta 300 0.5)");
    EXPECT_EQ(camera->aiFlags, 3u);
    MakeCameraFollow2(beta, 1.0, 2.0, 3.0);
    EXPECT_EQ(planOf(camera), "CameraFollowPlan2(Beta 1 2 3)");
    EXPECT_TRUE(
        logged("External Camera ordered to CameraFollow2 Beta @ (    1.0     2.0     3.0)\n"));
    // The word carries only a ship, so the two numbers that MakeCameraFollow takes as arguments
    // come out as 500 and 0.785398.
    EXPECT_EQ(SendShipAIMessage(camera, "camerafollow", AIArgument::ship(beta)), 1);
    EXPECT_EQ(planOf(camera), "CameraFollowPlan(Beta 500 0.785398)");
    // Beta turned a quarter about y: its forward axis is the world's x, so
    // 100 behind it is (-100, 0, 500); the camera looks along +x at Beta.
    beta->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    // The offset is in Beta's own axes: -100 along its forward axis (1, 0, 0), added to its place
    // (0, 0, 500). The camera is moved at once, without a tick.
    MakeCameraGoTo(beta, offset);
    EXPECT_NEAR(camera->object->position.x, -100.0f, 1e-4f);
    EXPECT_NEAR(camera->object->position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(camera->object->position.z, 500.0f, 1e-4f);
    const Matrix3d m(camera->object->orientation.m);
    EXPECT_NEAR(m.Column(2).x, 1.0, 1e-5);

    // Go-to: the point field and "GoToPlan"; the goto word with doubles.
    const float point[3] = {1.0f, 2.0f, 3.0f};
    MakeShipGoTo(alpha, point);
    EXPECT_EQ(planOf(alpha), "GoToPlan()");
    EXPECT_EQ(alpha->aiFlags, 3u);
    EXPECT_TRUE(logged("Alpha ordered to goto (       1.0        2.0        3.0)\n"));
    const double far[3] = {10.0, 20.0, 30.0};
    EXPECT_EQ(SendShipAIMessage(alpha, "goto", AIArgument::point(far)), 1);
    EXPECT_EQ(agentOf(alpha)->destination.z, 30.0);
    // Flying in a direction: normalised; zero is the ship's forward axis.
    const float direction[3] = {0.0f, 3.0f, 4.0f};
    // (0, 3, 4) has length 5, so the plan gets (0, 0.6, 0.8); the speed of 50 is passed on
    // unchanged.
    MakeShipFlyInDirection(alpha, direction, 50.0f);
    EXPECT_EQ(planOf(alpha), "FlyInDirectionPlan(0 0.6 0.8 50)");
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // The expected (1, 0, 0) comes from the quarter turn given to Beta above; without that turn
    // its forward axis would be another one.
    MakeShipFlyInDirection(beta, zero, 5.0f);
    EXPECT_EQ(planOf(beta), "FlyInDirectionPlan(1 0 0 5)");
}

TEST_F(OrdersTest, ShutdownReportsNoLeaksOnceTheShipsAreGone) {
    InitAI();
    SendShipAIMessage(alpha, "Attack", AIArgument::ship(beta));
    SendShipAIMessage(beta, "FollowObject", AIArgument::object(rock));
    // The ticks start the plans' processes. Without them the agents would hold little to leak and
    // the check at the end would prove less.
    TickShipAI(alpha);
    TickShipAI(beta);
    // Both plans are real: each ship's agent runs processes of its plan.
    EXPECT_NE(agentOf(alpha)->Reactor()->First(), nullptr) << "the attack root's processes";
    EXPECT_NE(agentOf(beta)->Reactor()->First(), nullptr) << "the follow plan's processes";
    // Both agents have to go before the shutdown, since the report is about what is still there at
    // that moment.
    shipCallDeleteCallbacks(alpha);
    shipCallDeleteCallbacks(beta);
    testsupport::debugLog().clear();
    ShutdownAI();
    // Any line containing \"left\" counts as a leak report, so the log is cleared just before the
    // shutdown to keep earlier output out of the search.
    EXPECT_FALSE(logged("left")) << testsupport::debugLog();
}

}  // namespace
