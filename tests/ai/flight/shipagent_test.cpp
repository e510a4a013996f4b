// The ship agent: construction and the agent list, the predicted path
// against hand integration, targets and attack points, enemy relations
// and the search for the next enemy, trackers, visibility and the mode
// word.
#include "ai/flight/shipagent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/tracker.h"
#include "ai/hooks.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/subtarget.h"
#include "krx/core/textfield.h"
#include "ship/bridge/target.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

class ShipAgentTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);  // an AI step of 0.1 s
    }
    // The plans the agent posted to its planner, by name, oldest first.
    static std::vector<std::string> posted(const RShipIA* agent) {
        std::vector<std::string> names;
        const RPlanner* planner = agent->Planner();
        for (int i = 0; i < planner->MessageCount(); ++i) {
            const PlannerMessage& m = planner->Message(i);
            names.push_back(std::to_string(m.type) + ":" + (m.plan ? m.plan->Name() : "-"));
        }
        return names;
    }
    aitest::AgentShips ships;
};

Matrix3 quarterTurnAboutY() { return Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}}; }

void expectNear(const Vector3d& a, const Vector3d& b, const std::string& what) {
    EXPECT_NEAR((a - b).Length(), 0.0, 1e-9)
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y
        << ", " << b.z << ")";
}

TEST_F(ShipAgentTest, ConstructionFillsThePathAndJoinsTheList) {
    ShipRecord* alpha = ships.make("Alpha", 1, 2, 3);
    alpha->object->orientation = quarterTurnAboutY();
    alpha->personality[0] = 0.9f;
    alpha->personality[1] = 1.5f;   // clamped to 1
    alpha->personality[2] = -0.2f;  // clamped to 0
    // Banks: ahead, astern, sideways (counts as forward); tubes: astern,
    // up and ahead.
    aitest::AgentShips::arm(alpha, {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}}, {{0, 0, -1}, {0, 1, 1}});
    alpha->aiFlags = 3;
    RShipIA* agent = GetShipAI(alpha);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(alpha->ai, agent);
    EXPECT_EQ(alpha->aiFlags, 0u);
    EXPECT_EQ(GetShipAI(alpha), agent);
    EXPECT_STREQ(agent->Name(), "Alpha");
    EXPECT_EQ(agent->GetOwner(), alpha);
    EXPECT_DOUBLE_EQ(agent->rewardWeight, 0.9f);
    EXPECT_EQ(agent->harmWeight, 1.0);
    EXPECT_EQ(agent->temperature, 0.0);
    EXPECT_EQ(agent->ForwardBanks(), (std::vector<int>{0, 2}));
    EXPECT_EQ(agent->AftBanks(), (std::vector<int>{1}));
    EXPECT_EQ(agent->ForwardTubes(), (std::vector<int>{1}));
    EXPECT_EQ(agent->AftTubes(), (std::vector<int>{0}));
    const Vector3d *positions, *forwards;
    const double* lengths;
    int count = 0;
    GetShipAISamplePoints(alpha, positions, forwards, lengths, count);
    ASSERT_EQ(count, kPathSampleCount);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(positions[i], Vector3d(1, 2, 3)) << i;
        EXPECT_EQ(forwards[i], Vector3d(1, 0, 0)) << i;
        EXPECT_EQ(lengths[i], 0.0) << i;
    }
    EXPECT_EQ(agent->avoidDistance, 10000.0);
    EXPECT_EQ(agent->nearDistance, 10000.0);
    EXPECT_EQ(agent->farDistance, 10000.0);

    // Newest first.
    ShipRecord* bravo = ships.make("Bravo");
    RShipIA* second = GetShipAI(bravo);
    EXPECT_EQ(RShipIA::Newest(), second);
    EXPECT_EQ(second->Older(), agent);
    EXPECT_EQ(agent->Newer(), second);
    bravo->aiFlags = 3;
    ReleaseShipAI(bravo);
    EXPECT_EQ(bravo->ai, nullptr);
    EXPECT_EQ(bravo->aiFlags, 0u);
    EXPECT_EQ(RShipIA::Newest(), agent);
    EXPECT_EQ(agent->Newer(), nullptr);
}

// The path of 32 steps of 0.1 s integrated by hand for each case.
TEST_F(ShipAgentTest, PredictedPathAgainstHandIntegration) {
    constexpr double dt = 0.1;
    struct Case {
        const char* name;
        Point3D velocity, acceleration;
        float rates[3];  // angular velocity about x, y, z
        float top;
        bool disabled, warping;
        // Position, forward axis and length after sample i (0-based).
        std::function<Vector3d(int)> position, forward;
        std::function<double(int)> length;
    };
    const auto ahead = [](int) { return Vector3d(0, 0, 1); };
    const Case cases[] = {
        // 10 + 100 dt reaches the top speed of 20 at the first step; the
        // sideways 30 is limited to 20 at once: 2 a step on each axis.
        {"accelerating, limited by the top speed",
         {30, 0, 10},
         {0, 0, 100},
         {0, 0, 0},
         20,
         false,
         false,
         [](int i) { return Vector3d(2.0 * (i + 1), 0, 2.0 * (i + 1)); },
         ahead,
         [](int i) { return std::sqrt(8.0) * (i + 1); }},
        // Turning 0.5 rad/s about y: the turn comes before each move, so
        // step k moves 1 along the nose turned by 0.05 (k + 1).
        {"turning",
         {0, 0, 10},
         {0, 0, 0},
         {0, 0.5f, 0},
         20,
         false,
         false,
         [](int i) {
             Vector3d p;
             for (int k = 0; k <= i; ++k)
                 p = p + Vector3d(std::sin(0.05 * (k + 1)), 0, std::cos(0.05 * (k + 1)));
             return p;
         },
         [](int i) { return Vector3d(std::sin(0.05 * (i + 1)), 0, std::cos(0.05 * (i + 1))); },
         [](int i) { return 1.0 * (i + 1); }},
        // A roll turns the ship about its nose, after the move.
        {"rolling",
         {0, 0, 10},
         {0, 0, 0},
         {0, 0, 1.0f},
         20,
         false,
         false,
         [](int i) { return Vector3d(0, 0, 1.0 * (i + 1)); },
         ahead,
         [](int i) { return 1.0 * (i + 1); }},
        // Disabled: it moves before it turns, its velocity neither grows
        // nor is limited.
        {"disabled",
         {0, 0, 30},
         {0, 0, 50},
         {0, 0.5f, 0},
         20,
         true,
         false,
         [](int i) {
             Vector3d p;
             for (int k = 0; k <= i; ++k)
                 p = p + Vector3d(3 * std::sin(0.05 * k), 0, 3 * std::cos(0.05 * k));
             return p;
         },
         [](int i) { return Vector3d(std::sin(0.05 * (i + 1)), 0, std::cos(0.05 * (i + 1))); },
         [](int i) { return 3.0 * (i + 1); }},
        // Under the warp manoeuvre only the forward velocity stays, growing
        // by 40 a step past the top speed.
        {"warping",
         {5, 5, 10},
         {0, 0, 400},
         {0, 0, 0},
         20,
         false,
         true,
         [](int i) {
             double z = 0;
             for (int k = 1; k <= i + 1; ++k) z += (10 + 40.0 * k) * dt;
             return Vector3d(0, 0, z);
         },
         ahead,
         [](int i) {
             double z = 0;
             for (int k = 1; k <= i + 1; ++k) z += (10 + 40.0 * k) * dt;
             return z;
         }},
    };
    for (const Case& c : cases) {
        ShipRecord* ship = ships.make(c.name);
        ship->object->localVelocity = c.velocity;
        ship->object->acceleration = c.acceleration;
        for (int axis = 0; axis < 3; ++axis) ship->rotationState[axis] = c.rates[axis];
        ship->maxVelocity = c.top;
        if (c.disabled) ship->flags |= kShipDisabled;
        RShipIA* agent = GetShipAI(ship);
        if (c.warping) agent->mode |= kAIModeWarpDrive;
        UpdateShipPredictedPath(ship);
        const Vector3d *positions, *forwards;
        const double* lengths;
        int count = 0;
        agent->GetSamplePoints(positions, forwards, lengths, count);
        ASSERT_EQ(count, 32);
        for (int i = 0; i < count; ++i) {
            const std::string what = std::string(c.name) + " sample " + std::to_string(i);
            expectNear(positions[i], c.position(i), what + " position");
            expectNear(forwards[i], c.forward(i), what + " forward");
            EXPECT_NEAR(lengths[i], c.length(i), 1e-9) << what;
        }
    }
}

// What an agent's path is: its tables and boxes, as bytes.
std::vector<unsigned char> pathBytes(const RShipIA* agent) {
    const Vector3d *positions, *forwards;
    const double* lengths;
    int count = 0;
    agent->GetSamplePoints(positions, forwards, lengths, count);
    std::vector<unsigned char> bytes;
    const auto add = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(positions, sizeof(Vector3d) * static_cast<size_t>(count));
    add(forwards, sizeof(Vector3d) * static_cast<size_t>(count));
    add(lengths, sizeof(double) * static_cast<size_t>(count));
    add(&agent->PathLow(), sizeof(Vector3d));
    add(&agent->PathHigh(), sizeof(Vector3d));
    for (int k = 0; k < RShipIA::kPathPieces; ++k) {
        add(&agent->PathPieceLow(k), sizeof(Vector3d));
        add(&agent->PathPieceHigh(k), sizeof(Vector3d));
    }
    return bytes;
}

// An agent asked for its path again after one of the path's inputs changed
// (or none did) holds, to the bit, the path a new agent makes from the same
// state.
TEST_F(ShipAgentTest, APathAskedAgainIsThePathMadeAfresh) {
    struct Change {
        const char* name;
        std::function<void(ShipRecord*, RShipIA*)> apply;
    };
    const Change changes[] = {
        {"nothing", [](ShipRecord*, RShipIA*) {}},
        {"position", [](ShipRecord* s, RShipIA*) { s->object->position.x += 0.5f; }},
        {"velocity", [](ShipRecord* s, RShipIA*) { s->object->localVelocity.y = 2.0f; }},
        {"acceleration", [](ShipRecord* s, RShipIA*) { s->object->acceleration.x = -4.0f; }},
        {"orientation",
         [](ShipRecord* s, RShipIA*) { s->object->orientation = quarterTurnAboutY(); }},
        {"pitch rate", [](ShipRecord* s, RShipIA*) { s->rotationState[0] = -0.4f; }},
        {"yaw rate", [](ShipRecord* s, RShipIA*) { s->rotationState[1] = 0.7f; }},
        {"roll rate", [](ShipRecord* s, RShipIA*) { s->rotationState[2] = 0.0f; }},
        {"top speed", [](ShipRecord* s, RShipIA*) { s->maxVelocity = 6.0f; }},
        {"disabled", [](ShipRecord* s, RShipIA*) { s->flags |= kShipDisabled; }},
        {"warping", [](ShipRecord*, RShipIA* a) { a->mode |= kAIModeWarpDrive; }},
        {"time step", [this](ShipRecord*, RShipIA*) { aitest::setFrameTime(dev, 40); }},
    };
    for (const Change& change : changes) {
        aitest::setFrameTime(dev, 100);
        ShipRecord* ship = ships.make(change.name, 10, -20, 30);
        ship->object->localVelocity = {3, 0, 12};
        ship->object->acceleration = {0, 1, 5};
        ship->rotationState[0] = 0.1f;
        ship->rotationState[1] = 0.2f;
        ship->rotationState[2] = 0.3f;
        ship->maxVelocity = 10.0f;
        RShipIA* agent = GetShipAI(ship);
        UpdateShipPredictedPath(ship);
        const std::vector<unsigned char> first = pathBytes(agent);
        UpdateShipPredictedPath(ship);
        EXPECT_EQ(pathBytes(agent), first) << change.name;
        change.apply(ship, agent);
        UpdateShipPredictedPath(ship);
        const std::vector<unsigned char> kept = pathBytes(agent);
        if (std::strcmp(change.name, "nothing") != 0) {
            EXPECT_NE(kept, first) << change.name << ": the change should move the path";
        }
        const u32 mode = agent->mode;
        ReleaseShipAI(ship);
        RShipIA* fresh = GetShipAI(ship);
        fresh->mode = mode;
        UpdateShipPredictedPath(ship);
        EXPECT_EQ(kept, pathBytes(fresh)) << change.name;
    }
}

TEST_F(ShipAgentTest, SettingATargetThatHoldsItsPointsDoesNotSetItAgain) {
    ShipRecord* alpha = ships.make("Alpha");
    ShipRecord* bravo = ships.make("Bravo");
    ShipRecord* charlie = ships.make("Charlie");
    AttackRecord points[3];
    points[0].next = &points[1];
    points[1].next = &points[2];
    bravo->attackLearning = &points[0];
    RShipIA* agent = GetShipAI(alpha);
    agent->SetTarget(bravo);
    EXPECT_EQ(agent->TargetShip(), bravo);
    EXPECT_STREQ(agent->TargetName(), "Bravo");
    ASSERT_NE(alpha->target, nullptr);
    EXPECT_EQ(alpha->target->type, kTargetShip);
    EXPECT_EQ(alpha->target->pointer, bravo);
    EXPECT_EQ(bravo->attackLearning, &points[0]);

    // The ship looks elsewhere; the same target again changes nothing.
    shipSetCurrentTarget(alpha, charlie, kTargetShip);
    agent->SetTarget(bravo);
    EXPECT_EQ(alpha->target->pointer, charlie);

    // The attack points by index.
    struct Case {
        int n;
        const AttackRecord* record;
    };
    const Case cases[] = {{-1, nullptr}, {0, &points[0]}, {2, &points[2]}, {3, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(agent->GetAttackSubRecord(c.n), c.record) << c.n;
    EXPECT_EQ(agent->SelectAttackSubRecord(1), &points[1]);
    EXPECT_EQ(agent->SelectedAttackRecord(), &points[1]);

    // Null clears the agent's target, not the ship's.
    agent->SetTarget(static_cast<ShipRecord*>(nullptr));
    EXPECT_FALSE(agent->Target());
    EXPECT_STREQ(agent->TargetName(), "");
    EXPECT_EQ(alpha->target->pointer, charlie);
    EXPECT_EQ(agent->GetAttackSubRecord(0), nullptr);
    bravo->attackLearning = nullptr;
}

TEST_F(ShipAgentTest, ASpaceObjectTargetIsTheShipsTargetWithoutAttackPoints) {
    ShipRecord* alpha = ships.make("Alpha");
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    objmgrSetName(rock, "Rock");
    RShipIA* agent = GetShipAI(alpha);
    agent->SetTarget(rock);
    EXPECT_EQ(agent->Target().Object(), rock);
    EXPECT_EQ(agent->TargetShip(), nullptr);
    EXPECT_STREQ(agent->TargetName(), "Rock");
    ASSERT_NE(alpha->target, nullptr);
    EXPECT_EQ(alpha->target->type, kTargetObject);
    EXPECT_EQ(alpha->target->pointer, rock);
    EXPECT_EQ(agent->GetAttackSubRecord(0), nullptr);
}

TEST_F(ShipAgentTest, NamesAreCutToTheirFields) {
    ShipRecord* alpha = ships.make("Alpha");
    RShipIA* agent = GetShipAI(alpha);
    agent->SetPreferredTarget("Engineering Section");
    EXPECT_STREQ(agent->PreferredTarget(), "Engineering Sec");  // 15 characters
    EXPECT_TRUE(logged("Setting preferred target to Engineering Sec\n"));
    ShipRecord* longName = ships.make("A name of thirty-one characters");
    agent->SetAvoidShip(longName);
    EXPECT_EQ(agent->AvoidShip(), longName);
    EXPECT_STREQ(agent->AvoidShipName(), "A name of thirty-one characters");
    agent->SetAvoidShip(nullptr);
    EXPECT_STREQ(agent->AvoidShipName(), "");
}

TEST_F(ShipAgentTest, EnemyRelationsAsATable) {
    ShipRecord* alpha = ships.make("Alpha");
    ShipRecord* bravo = ships.make("Bravo");
    ShipRecord* charlie = ships.make("Charlie");
    ShipRecord* delta = ships.make("Delta");
    ShipRecord* lowerBravo = ships.make("bravo");
    RShipIA* agent = GetShipAI(alpha);
    struct Step {
        const char* name;
        std::function<void()> act;
        int relations;
        int bravoDisable;  // -1: no relation for Bravo
        std::vector<std::string> posted;
        const char* line;  // printed by the step, or null
    };
    const Step steps[] = {
        {"disable Bravo", [&] { agent->AddEnemyToDisable(bravo); }, 1, 1, {}, nullptr},
        // A kill over a disable turns the node; no second node.
        {"kill Bravo", [&] { agent->AddEnemyToKill(bravo); }, 1, 0, {}, nullptr},
        {"disable Bravo again", [&] { agent->AddEnemyToDisable(bravo); }, 1, 1, {}, nullptr},
        {"kill Charlie", [&] { agent->AddEnemyToKill(charlie); }, 2, 1, {}, nullptr},
        // Removing a ship that is no enemy prints and changes nothing.
        {"remove Delta",
         [&] { agent->RemoveEnemy(delta); },
         2,
         1,
         {},
         "Delta not an enemy of Alpha\n"},
        // Under an attack order, a ship that is not the target goes quietly.
        {"remove Charlie under attack",
         [&] {
             agent->mode |= kAIModeAttackOrder;
             agent->StoreTarget(bravo);
             agent->RemoveEnemy(charlie);
         },
         1,
         1,
         {},
         "Charlie not an enemy of Alpha\n"},
        // The target under an attack order: the agent waits.
        {"remove the target under attack",
         [&] { agent->RemoveEnemy(bravo); },
         0,
         -1,
         {"7:WaitMid Alpha"},
         "Bravo not an enemy of Alpha\n"},
        {"clear without an attack order",
         [&] {
             agent->Planner()->FreeMessages();
             agent->AddEnemyToKill(bravo);
             agent->mode &= ~kAIModeAttackOrder;
             agent->ClearEnemies();
         },
         0,
         -1,
         {},
         nullptr},
        {"clear under an attack order",
         [&] {
             agent->AddEnemyToKill(bravo);
             agent->mode |= kAIModeAttackOrder;
             agent->ClearEnemies();
         },
         0,
         -1,
         {"7:WaitMid Alpha"},
         nullptr},
    };
    for (const Step& s : steps) {
        testsupport::clearDebugLog();
        s.act();
        int relations = 0;
        for (const EnemyRelation* r = agent->Enemies(); r; r = r->next) ++relations;
        EXPECT_EQ(relations, s.relations) << s.name;
        const EnemyRelation* b = agent->FindEnemy(bravo);
        EXPECT_EQ(b ? static_cast<int>(b->flags & kEnemyDisable) : -1, s.bravoDisable) << s.name;
        EXPECT_EQ(agent->IsEnemyToDisable(bravo), s.bravoDisable == 1 ? 1 : 0) << s.name;
        EXPECT_EQ(posted(agent), s.posted) << s.name;
        EXPECT_EQ(testsupport::debugLog(), s.line ? s.line : "") << s.name;
        // Names compare with case.
        EXPECT_EQ(agent->FindEnemy(lowerBravo), nullptr) << s.name;
    }
}

// The agent reaches its order words and the plan an ended attack order
// falls back to only through the hooks the plans install: without them it
// takes no word and posts nothing.
TEST_F(ShipAgentTest, OrdersAndTheAttackFallbackGoThroughThePlansHooks) {
    ShipRecord* alpha = ships.make("Alpha");
    ShipRecord* bravo = ships.make("Bravo");
    RShipIA* agent = GetShipAI(alpha);
    struct Case {
        const char* name;
        bool installed;
        int taken;
        ShipRecord* avoided;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"the flight folder alone", false, 0, nullptr, {}},
        {"with the plans' hooks", true, 1, bravo, {"7:WaitMid Alpha"}},
    };
    for (const Case& c : cases) {
        if (c.installed)
            aiInstallHooks();
        else
            shipAgentSetHooks(nullptr);
        agent->Planner()->FreeMessages();
        agent->SetAvoidShip(nullptr);
        EXPECT_EQ(agent->HandleOrder("AvoidShip", AIArgument::ship(bravo)), c.taken) << c.name;
        EXPECT_EQ(agent->AvoidShip(), c.avoided) << c.name;
        agent->AddEnemyToKill(bravo);
        agent->StoreTarget(bravo);
        agent->mode |= kAIModeAttackOrder;
        agent->RemoveEnemy(bravo);
        EXPECT_EQ(posted(agent), c.posted) << c.name;
    }
}

// A relation is found by the name's bytes up to its terminator (at most
// 32), whatever the bytes after it: names of every length from 0 to 32,
// the rest of the field filled at random, give the key of the same name in
// a cleared field; and a relation is found for the same name only.
TEST_F(ShipAgentTest, EnemyNameKeysCountTheComparedBytesOnly) {
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int length = 0; length <= kAITargetNameSize; ++length) {
        for (int round = 0; round < 20; ++round) {
            char name[kAITargetNameSize] = {};
            char filled[kAITargetNameSize];
            for (int i = 0; i < kAITargetNameSize; ++i) filled[i] = static_cast<char>(byte(random));
            for (int i = 0; i < length; ++i) name[i] = filled[i];
            if (length < kAITargetNameSize) filled[length] = '\0';
            EXPECT_EQ(EnemyNameKey(name), EnemyNameKey(filled)) << "length " << length;
        }
    }
    ShipRecord* alpha = ships.make("Alpha");
    RShipIA* agent = GetShipAI(alpha);
    // The 32nd byte, the relation's terminator, tells these apart: a
    // relation keeps 31 characters.
    ShipRecord* longest = ships.make("");
    ShipRecord* full = ships.make("");
    ShipRecord* other = ships.make("");
    std::memset(longest->name, 'x', sizeof longest->name);
    longest->name[kAITargetNameSize - 1] = '\0';
    std::memset(full->name, 'x', sizeof full->name);
    std::memset(other->name, 'x', sizeof other->name);
    other->name[kAITargetNameSize - 1] = 'y';
    agent->AddEnemyToKill(longest);
    EXPECT_NE(agent->FindEnemy(longest), nullptr);
    EXPECT_EQ(agent->FindEnemy(full), nullptr);
    EXPECT_EQ(agent->FindEnemy(other), nullptr);
    // A name of 8 characters and one of 7 with the same first 7.
    ShipRecord* eight = ships.make("Kestrel8");
    ShipRecord* seven = ships.make("Kestrel");
    agent->AddEnemyToKill(eight);
    EXPECT_NE(agent->FindEnemy(eight), nullptr);
    EXPECT_EQ(agent->FindEnemy(seven), nullptr);
}

TEST_F(ShipAgentTest, FindNextEnemyFiltersAsATable) {
    struct Case {
        const char* name;
        std::function<void(RShipIA*, ShipRecord*)> make;  // shapes the candidate
        bool found;
    };
    const Case cases[] = {
        {"an enemy to kill", [](RShipIA* a, ShipRecord* s) { a->AddEnemyToKill(s); }, true},
        {"the target",
         [](RShipIA* a, ShipRecord* s) {
             a->AddEnemyToKill(s);
             a->StoreTarget(s);
         },
         false},
        {"the external camera",
         [](RShipIA* a, ShipRecord* s) {
             copyTextField(s->name, "External CAMERA");
             a->AddEnemyToKill(s);
         },
         false},
        {"another location",
         [](RShipIA* a, ShipRecord* s) {
             s->location.system[2] = 1;
             a->AddEnemyToKill(s);
         },
         false},
        {"cloaked",
         [](RShipIA* a, ShipRecord* s) {
             s->flags |= kShipCloaked;
             a->AddEnemyToKill(s);
         },
         false},
        {"hidden",
         [](RShipIA* a, ShipRecord* s) {
             s->flags |= kShipHidden;
             a->AddEnemyToKill(s);
         },
         false},
        {"no relation", [](RShipIA*, ShipRecord*) {}, false},
        {"to disable, already disabled",
         [](RShipIA* a, ShipRecord* s) {
             s->flags |= kShipDisabled;
             a->AddEnemyToDisable(s);
         },
         false},
        {"to disable, not yet disabled", [](RShipIA* a, ShipRecord* s) { a->AddEnemyToDisable(s); },
         true},
        {"to kill, disabled",
         [](RShipIA* a, ShipRecord* s) {
             s->flags |= kShipDisabled;
             a->AddEnemyToKill(s);
         },
         true},
        // The agent's own ship, first in the list, is passed over.
        {"its own ship", [](RShipIA* a, ShipRecord*) { a->AddEnemyToKill(a->Ship()); }, false},
    };
    for (const Case& c : cases) {
        shipReset();
        ShipRecord* own = ships.make("Alpha");
        ShipRecord* candidate = ships.make("Candidate");
        ShipRecord* last = ships.make("Last");
        RShipIA agent(own);
        c.make(&agent, candidate);
        agent.AddEnemyToKill(last);
        EXPECT_EQ(agent.FindNextEnemy(), c.found ? candidate : last) << c.name;
        agent.RemoveEnemy(last);
        if (!c.found) {
            EXPECT_EQ(agent.FindNextEnemy(), nullptr) << c.name;
        }
        agent.DetachShip();
    }
}

TEST_F(ShipAgentTest, OneTrackerPerShip) {
    ShipRecord* alpha = ships.make("Alpha");
    ShipRecord* bravo = ships.make("Bravo", 0, 0, 100);
    ShipRecord* charlie = ships.make("Charlie", 0, 0, 200);
    RShipIA* agent = GetShipAI(alpha);
    RTargetTracker* b = agent->GetTracker(bravo);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(agent->GetTracker(bravo), b);
    EXPECT_EQ(b->Observer(), alpha);
    EXPECT_EQ(b->Tracked(), bravo);
    RTargetTracker* c = agent->GetTracker(charlie);
    EXPECT_EQ(agent->Trackers(), c);  // newest first
    EXPECT_EQ(c->next, b);
    agent->RemoveTracker(nullptr);
    agent->RemoveTracker(bravo);
    EXPECT_EQ(agent->Trackers(), c);
    EXPECT_EQ(c->next, nullptr);
    agent->RemoveTracker(bravo);  // none left: nothing happens
    EXPECT_EQ(agent->Trackers(), c);
    RTargetTracker* again = agent->GetTracker(bravo);  // a new one, first
    EXPECT_EQ(agent->Trackers(), again);
    EXPECT_EQ(again->Tracked(), bravo);
    EXPECT_EQ(again->next, c);
    EXPECT_EQ(agent->GetTracker(charlie), c);
}

TEST_F(ShipAgentTest, VisibilityAsATable) {
    struct Case {
        const char* name;
        bool target;            // the agent targets a ship elsewhere
        bool subjectIsTarget;   // the subject is that target
        u32 flags;              // of the subject
        bool subjectElsewhere;  // the subject is where the target is
        int ticksUnseen, visible;
    };
    const Case cases[] = {
        // Without a target the subject is compared with the agent's own
        // ship.
        {"no target, here", false, false, 0, false, 0, 1},
        {"no target, elsewhere", false, false, 0, true, -1, 0},
        {"no target, cloaked", false, false, kShipCloaked, false, -1, 0},
        {"no target, hidden", false, false, kShipHidden, false, -1, 0},
        // With one, the subject is compared with the target.
        {"target elsewhere, subject here", true, false, 0, false, -1, 0},
        {"target elsewhere, subject there too", true, false, 0, true, 0, 1},
        // The target itself is asked of its tracker.
        {"the target, seen", true, true, 0, true, 0, 1},
        {"the target, cloaked and lost", true, true, kShipCloaked, true, 1, 0},
    };
    for (const Case& c : cases) {
        ShipRecord* own = ships.make("Alpha");
        ShipRecord* target = ships.make("Target");
        target->location.sector[0] = 3;
        ShipRecord* subject = c.subjectIsTarget ? target : ships.make("Subject");
        if (c.subjectElsewhere) subject->location.sector[0] = 3;
        subject->flags |= c.flags;
        RShipIA* agent = GetShipAI(own);
        if (c.target) agent->StoreTarget(target);
        if (c.subjectIsTarget) agent->GetTracker(target);
        aitest::nextFrame();
        EXPECT_EQ(agent->TicksUnseen(subject), c.ticksUnseen) << c.name;
        EXPECT_EQ(agent->IsVisible(subject), c.visible) << c.name;
        EXPECT_EQ(agent->TicksUnseen(nullptr), -1) << c.name;
        EXPECT_EQ(agent->IsVisible(nullptr), 0) << c.name;
    }
}

TEST_F(ShipAgentTest, RaisingAModeBitClearsTheBitsItExcludes) {
    ShipRecord* alpha = ships.make("Alpha");
    RShipIA* agent = GetShipAI(alpha);
    struct Case {
        u32 before, raised, after;
    };
    const Case cases[] = {
        // One behaviour flag at a time; other bits stay.
        {kAIModeAttacking | kAIModeAttackOrder, kAIModeFleeing,
         kAIModeFleeing | kAIModeAttackOrder},
        {kAIModeBehaviours, kAIModeFaceAndShoot, kAIModeFaceAndShoot},
        {kAIModeStayUncloaked, kAIModeStayCloaked, kAIModeStayCloaked},
        {kAIModeStayCloaked, kAIModeStayUncloaked, kAIModeStayUncloaked},
        {kAIModeUncloakWanted | kAIModeImmovable, kAIModeCloakWanted,
         kAIModeCloakWanted | kAIModeImmovable},
        {kAIModeCloakWanted, kAIModeUncloakWanted, kAIModeUncloakWanted},
        {kAIModeLoitering, kAIModeNoAvoidance, kAIModeLoitering | kAIModeNoAvoidance},
    };
    for (const Case& c : cases) {
        agent->mode = c.before;
        agent->RaiseMode(c.raised);
        EXPECT_EQ(agent->mode, c.after) << std::hex << c.raised;
    }
}

}  // namespace
