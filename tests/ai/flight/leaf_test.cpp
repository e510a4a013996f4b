// The shape of a leaf process: a new one waits (status 4) without a
// reactor, its routine sees its first step and its own fields, pointers are
// read only from pointer variables, and a process without a reactor
// reaches no agent.
#include "ai/flight/leaf.h"

#include <gtest/gtest.h>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// What the last run of a counting leaf saw.
struct Seen {
    ShipRecord* ship = nullptr;
    RShipIA* agent = nullptr;
    int steps = 0;
    int firstSteps = 0;
};
Seen g_seen;

// Counts its steps in a field of its own and ends after three.
class RCountSteps : public RLeafProcess<RCountSteps> {
public:
    static constexpr const char* kName = "RCountSteps";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RCountSteps(RRSVar* ship, RRSVar* count) : RLeafProcess(RRSVarList(ship), RRSVarList(count)) {}
    int steps = 0;
};

i16 RCountSteps::Routine(RRSVarList* input, RRSVarList* output, RProcess* self) {
    RCountSteps* me = Fields(self);
    if (!me) return kFailed;
    if (IsFirstStep(self)) ++g_seen.firstSteps;
    g_seen.steps = ++me->steps;
    g_seen.ship = LeafShip(input, 0);
    g_seen.agent = ProcessShipAgent(self);
    output->SetInt(0, me->steps);
    return me->steps >= 3 ? kSucceeded : kRunning;
}

class LeafTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        g_seen = Seen{};
    }
    aitest::AgentShips ships;
};

TEST_F(LeafTest, ANewLeafWaitsWithoutAReactor) {
    ShipRecord* ship = ships.make("Alpha");
    auto* leaf = new RCountSteps(ShipVar(ship), IntVar(0));
    EXPECT_EQ(leaf->Status(), kIdle);
    EXPECT_EQ(leaf->Reactor(), nullptr);
    EXPECT_STREQ(leaf->Name(), "RCountSteps");
    EXPECT_EQ(leaf->steps, 0);
    // Without a reactor the routine reaches no agent, and says so.
    EXPECT_EQ(leaf->Run(), kRunning);
    EXPECT_EQ(g_seen.ship, ship);
    EXPECT_EQ(g_seen.agent, nullptr);
    EXPECT_EQ(testsupport::debugLog(), "No reactor for process in routine RProcess::GetIA!\n");
    EXPECT_EQ(g_seen.firstSteps, 1);
    leaf->Run();
    EXPECT_EQ(g_seen.firstSteps, 1);
    EXPECT_EQ(leaf->Output()->GetInt(0), 2);
    // A reset makes the next run a first step again.
    EXPECT_EQ(leaf->Reset(), kIdle);
    leaf->Run();
    EXPECT_EQ(g_seen.firstSteps, 2);
    // A clone is a plain process: its routine finds no fields and fails.
    RProcess* clone = leaf->Clone();
    EXPECT_EQ(clone->Run(), kFailed);
    delete clone;
    delete leaf;
}

TEST_F(LeafTest, InAShipsReactorTheRoutineReachesItsAgent) {
    ShipRecord* ship = ships.make("Alpha");
    RShipIA* agent = GetShipAI(ship);
    agent->Reactor()->AddProcesses(new RCountSteps(ShipVar(ship), IntVar(0)));
    for (int step = 1; step <= 3; ++step) {
        agent->Reactor()->Step();
        EXPECT_EQ(g_seen.steps, step);
        EXPECT_EQ(g_seen.agent, agent);
    }
    EXPECT_EQ(agent->Reactor()->Length(), 0);  // it succeeded and went
    EXPECT_EQ(testsupport::debugLog(), "");
}

TEST_F(LeafTest, PointersAreReadOnlyFromPointerVariables) {
    ShipRecord* ship = ships.make("Alpha");
    RShipIA* agent = GetShipAI(ship);
    RIA plain("Plain");
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    RRSVarList list(IntVar(5), DoubleVar(2.5), ShipVar(ship), ObjectVar(rock), AgentVar(agent),
                    AgentVar(&plain), PointVar(Vector3d(1, 2, 3)));
    struct Case {
        const char* name;
        const void* found;
        const void* expected;
    };
    const Case cases[] = {
        {"a ship", LeafShip(&list, 2), ship},
        {"an object", LeafObject(&list, 3), rock},
        {"a ship's agent", LeafAgent(&list, 4), agent},
        // The agent of no ship is no ship agent.
        {"another agent", LeafAgent(&list, 5), nullptr},
        // Integers, doubles and points hold no pointer.
        {"an integer", LeafShip(&list, 0), nullptr},
        {"a double", LeafObject(&list, 1), nullptr},
        {"a point", LeafAgent(&list, 6), nullptr},
        {"before the list", LeafShip(&list, -1), nullptr},
        {"past the list", LeafShip(&list, 7), nullptr},
        {"no list", LeafShip(nullptr, 0), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.name;
    EXPECT_EQ(list.GetVector3(6), Vector3d(1, 2, 3));
}

}  // namespace
