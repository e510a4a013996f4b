// The agents of space objects: the orbit process placing and spinning a
// body once per game date, a moon ticked before its planet circling the
// planet's place of the same date, the orbit made with its defaults, the
// orbit order, and no agent left behind when a body, its centre or
// everything goes.
#include "ai/plans/objagent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/plans/shipai.h"
#include "aimath/orbit.h"
#include "engine3d/object.h"
#include "ship/core/condition.h"
#include "space/world/gameclock.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;

// Puts bodies into the object manager, gives each an agent through GetObjectAI or MakeObjectOrbit,
// sets the game date and ticks the agent, then reads position and orientation back from the body.
// The date is shared by all agents, and an agent acts on it once, so a test must change the date
// or use a new agent before another tick can have an effect. Expected places are written out by
// hand or come from OrbitPositionAtTime. The last test also ties ship agents to a planet and
// deletes it, to see which agents go and which stay.
class ObjectAgentTest : public AITest {
protected:
    // The identity orientation matters: the case with spin 0 expects the matrix exactly as it was
    // set here. The name reappears in the agent's name and in its log lines.
    SpaceObject* body(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
        Object3D* o = objectCreate();
        matIdentity(&o->orientation);
        o->position = {x, y, z};
        SpaceObject* object = objmgrAddExternal(o, kObjPlanet);
        objmgrSetName(object, name);
        return object;
    }
    static Vector3d place(const SpaceObject* o) {
        return Vector3d(o->object->position.x, o->object->position.y, o->object->position.z);
    }
    aitest::AgentShips ships;
};

// A circle in the x-z plane: apoapsis along x, plane direction z.
RObjectIA* circle(SpaceObject* object, SpaceObject* centre, double a, double b, double period,
                  double spin) {
    // The plan goes in after the numbers. The directions and the spin axis are not set here, so
    // the places expected below rest on the ones a new agent starts with.
    RObjectIA* agent = GetObjectAI(object);
    agent->centre = centre;
    agent->a = a;
    agent->b = b;
    agent->period = period;
    agent->spinPeriod = spin;
    agent->SetPlan(MakeObjectOrbitObjectPlan(agent));
    return agent;
}

TEST_F(ObjectAgentTest, TheOrbitPlacesAndSpinsTheBodyOncePerDate) {
    struct Case {
        double a, b, period, spin;
        bool withCentre;
        i32 date;
        Vector3d expected;  // offset from the centre (1000, 0, 0)
        // When false, `expected` is not used and the body must still stand at its starting place
        // (7, 8, 9).
        bool moved;
        double turn;  // expected spin angle about y, radians
        const char* why;
    };
    const double kQuarter = std::numbers::pi / 2.0;
    // The centre sits at a focus and `a` is half the long axis. For a = 10000 and b = 8000 the
    // focus lies sqrt(10000² - 8000²) = 6000 from the middle, so the periapsis is 10000 - 6000 =
    // 4000 away, opposite the apoapsis: (-4000, 0, 0). The turn is date / spin: 1250 / 100 is 12.5
    // turns, which leaves half a turn, or two quarters.
    const Case cases[] = {
        {5000,
         5000,
         1000,
         100,
         true,
         250,
         {0, 0, 5000},
         true,
         kQuarter * 10.0,
         "a quarter of a circle on, spin of 100 at 250: two and a half turns"},
        {5000,
         5000,
         1000,
         100,
         true,
         1250,
         {0, 0, 5000},
         true,
         kQuarter * 2.0,
         "one period later the same place"},
        {10000,
         8000,
         10000,
         0,
         true,
         5000,
         {-4000, 0, 0},
         true,
         0.0,
         "half a period of an ellipse: the periapsis; spin 0 leaves the turn"},
        {5000, 5000, 0, 100, true, 25, {}, false, kQuarter, "no period: keeps its place"},
        {5000, 5000, -1, 100, true, 25, {}, false, kQuarter, "negative period too"},
        {4000,
         5000,
         1000,
         100,
         true,
         25,
         {},
         false,
         kQuarter,
         "a < b (a damaged file) keeps its place"},
        {5000, 5000, 1000, 100, false, 25, {}, false, kQuarter, "no centre: only spins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // New bodies for each case, because the last four share date 25 and an agent that had
        // already ticked at that date would do nothing.
        SpaceObject* sun = body("Sun", 1000.0f, 0.0f, 0.0f);
        SpaceObject* planet = body("Planet", 7.0f, 8.0f, 9.0f);
        circle(planet, c.withCentre ? sun : nullptr, c.a, c.b, c.period, c.spin);
        spaceSetChrondel(c.date);
        ASSERT_EQ(TickObjectAI(planet), 1);
        const Vector3d expected =
            c.moved ? Vector3d(1000.0, 0.0, 0.0) + c.expected : Vector3d(7.0, 8.0, 9.0);
        EXPECT_NEAR((place(planet) - expected).Length(), 0.0, 0.01);
        const float* m = planet->object->orientation.m;
        if (c.spin == 0.0) {
            EXPECT_EQ(m[0], 1.0f);
            EXPECT_EQ(m[2], 0.0f);
        } else {
            // The axes are the matrix columns, so m[0] and m[2] are the x parts of the first and
            // third axes. A turn about y leaves the second axis alone, hence m[4] = 1.
            EXPECT_NEAR(m[0], std::cos(c.turn), 1e-5);
            EXPECT_NEAR(m[2], std::sin(c.turn), 1e-5);
            EXPECT_NEAR(m[4], 1.0f, 1e-6);
        }
        // The same date again moves nothing, even a body moved by hand.
        planet->object->position = {1.0f, 2.0f, 3.0f};
        TickObjectAI(planet);
        EXPECT_EQ(place(planet), Vector3d(1.0, 2.0, 3.0));
        objmgrDelete(planet);
        objmgrDelete(sun);
    }
    EXPECT_TRUE(logged("RObjectOrbit: no orbit for Planet (a 4000 < b 5000)\n"));
}

TEST_F(ObjectAgentTest, TheSpinAxisCarriesTheBodysSecondAxis) {
    SpaceObject* planet = body("Planet");
    // Without a centre and with period 0 only the spin works, and at date 0 its angle is zero, so
    // just the choice of axis shows. The identity has m[1] = 0, so the test also needs a first
    // tick at date 0 to count as a new date.
    RObjectIA* agent = circle(planet, nullptr, 1, 1, 0, 100);
    agent->spinAxis = Vector3d(1.0, 0.0, 0.0);
    spaceSetChrondel(0);
    TickObjectAI(planet);
    const float* m = planet->object->orientation.m;
    // Column 1 (the second axis) along x.
    EXPECT_NEAR(m[1], 1.0f, 1e-6);
    EXPECT_NEAR(m[4], 0.0f, 1e-6);
    EXPECT_NEAR(m[7], 0.0f, 1e-6);
}

TEST_F(ObjectAgentTest, MakeObjectOrbitTakesItsDefaults) {
    SpaceObject* sun = body("Sun");
    SpaceObject* planet = body("Planet");
    const Point3D zero{0.0f, 0.0f, 0.0f};
    const Point3D reference{0.0f, 0.0f, 2.0f};
    // The zero apoapsis direction, a = 0, b = -1, period 0, the zero spin axis and spin -5 each
    // have to be replaced by a default. The reference of length 2 reads back as a direction of
    // length 1.
    MakeObjectOrbit(planet, sun, &zero, &reference, 0.0f, -1.0f, 99.0f, 0.0f, &zero, -5.0f);
    auto* agent = static_cast<RObjectIA*>(planet->agent);
    ASSERT_NE(agent, nullptr);
    EXPECT_STREQ(agent->Name(), "Planet");
    EXPECT_EQ(agent->centre, sun);
    EXPECT_EQ(agent->GetApoapsisDirection(), Vector3d(1.0, 0.0, 0.0));
    EXPECT_EQ(agent->GetPlaneDirection(), Vector3d(0.0, 0.0, 1.0));
    EXPECT_EQ(agent->GetSpinAxis(), Vector3d(0.0, 1.0, 0.0));
    EXPECT_EQ(agent->a, 10000.0);
    EXPECT_EQ(agent->b, 8000.0);
    EXPECT_EQ(agent->period, 10000.0);
    EXPECT_EQ(agent->spinPeriod, 10000.0);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "ObjectOrbitObject");
    // The same agent the second time, at the head of the list.
    MakeObjectOrbit(planet, sun, &zero, &reference, 3.0f, 2.0f, 0.0f, 5.0f, &zero, 7.0f);
    EXPECT_EQ(planet->agent, agent);
    EXPECT_EQ(RObjectIA::Newest(), agent);
    // Values above zero are taken as given, so 3 and 7 replace the 10000 that the first call left.
    EXPECT_EQ(agent->a, 3.0);
    EXPECT_EQ(agent->spinPeriod, 7.0);
}

TEST_F(ObjectAgentTest, TheBodyFollowsTheOrbitFunctionDateByDate) {
    SpaceObject* sun = body("Sun", 100.0f, -50.0f, 20.0f);
    SpaceObject* planet = body("Planet");
    const Point3D axis{0.0f, 0.0f, 1.0f};
    const Point3D reference{1.0f, 0.0f, 0.0f};
    MakeObjectOrbit(planet, sun, &axis, &reference, 9000.0f, 6000.0f, 0.0f, 3000.0f, &axis, 0.0f);
    // These three repeat the sun's place, the axis and the reference passed above and must change
    // with them.
    const float centre[3] = {100.0f, -50.0f, 20.0f};
    const float u[3] = {0.0f, 0.0f, 1.0f};
    const float v[3] = {1.0f, 0.0f, 0.0f};
    // The period is 3000: 1500 is half of it, 2999 the last date before it closes, and 86400000 is
    // 28800 whole periods, so the body is back where it was at date 0.
    for (i32 date : {0, 1, 700, 1500, 2999, 86400000}) {
        spaceSetChrondel(date);
        TickObjectAI(planet);
        float out[3];
        OrbitPositionAtTime(centre, u, v, 9000.0, 6000.0, 0.0, 3000.0, date, out);
        EXPECT_NEAR(planet->object->position.x, out[0], 0.01) << date;
        EXPECT_NEAR(planet->object->position.y, out[1], 0.01) << date;
        EXPECT_NEAR(planet->object->position.z, out[2], 0.01) << date;
    }
}

TEST_F(ObjectAgentTest, AMoonTickedFirstCirclesItsPlanetsPlaceOfTheSameDate) {
    SpaceObject* sun = body("Sun");
    SpaceObject* planet = body("Planet");
    SpaceObject* moon = body("Moon");
    const Point3D axis{1.0f, 0.0f, 0.0f};
    const Point3D reference{0.0f, 0.0f, 1.0f};
    // At date 25000 the planet has done a quarter, (0, 0, 40000), and the moon 6.25 rounds, also a
    // quarter, so the moon belongs at (0, 0, 41000).
    MakeObjectOrbit(planet, sun, &axis, &reference, 40000, 40000, 0, 100000, &axis, 0);
    MakeObjectOrbit(moon, planet, &axis, &reference, 1000, 1000, 0, 4000, &axis, 0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float u[3] = {1.0f, 0.0f, 0.0f};
    const float v[3] = {0.0f, 0.0f, 1.0f};
    // Jumps of the date, the moon ticked before its planet each time.
    for (i32 date : {0, 25000, 25001, 70000}) {
        spaceSetChrondel(date);
        // This one tick has to bring the planet to the date as well, which is why the planet is
        // checked before its own tick. Circling the planet's old place would leave the moon a
        // whole jump behind.
        TickObjectAI(moon);
        float planetAt[3], moonAt[3];
        OrbitPositionAtTime(centre, u, v, 40000.0, 40000.0, 0.0, 100000.0, date, planetAt);
        OrbitPositionAtTime(planetAt, u, v, 1000.0, 1000.0, 0.0, 4000.0, date, moonAt);
        EXPECT_NEAR(planet->object->position.x, planetAt[0], 0.01) << date;
        EXPECT_NEAR(planet->object->position.z, planetAt[2], 0.01) << date;
        EXPECT_NEAR(moon->object->position.x, moonAt[0], 0.01) << date;
        EXPECT_NEAR(moon->object->position.z, moonAt[2], 0.01) << date;
        // The planet's own tick at the same date changes nothing.
        const Point3D before = planet->object->position;
        TickObjectAI(planet);
        EXPECT_EQ(planet->object->position.x, before.x);
        EXPECT_EQ(planet->object->position.z, before.z);
    }
    // Two bodies orbiting each other (a damaged file) end their chain.
    SpaceObject* a = body("A");
    SpaceObject* b = body("B");
    MakeObjectOrbit(a, b, &axis, &reference, 500, 500, 0, 100, &axis, 0);
    MakeObjectOrbit(b, a, &axis, &reference, 500, 500, 0, 100, &axis, 0);
    // A new date, so the ticks cannot end early on an unchanged one and have to follow the ring of
    // centres. Only their return is checked, not where the bodies end up.
    spaceSetChrondel(70010);
    EXPECT_EQ(TickObjectAI(a), 1);
    EXPECT_EQ(TickObjectAI(b), 1);
}

TEST_F(ObjectAgentTest, TheOrbitOrder) {
    SpaceObject* sun = body("Sun");
    SpaceObject* planet = body("Planet");
    RObjectIA* agent = GetObjectAI(planet);
    // The log line shows that the word was recognised in lower case and printed before the
    // refusal, so the 0 comes from the target and not from the spelling.
    EXPECT_EQ(agent->Message("oorbit", AIArgument::object(planet)), 0) << "its own body";
    EXPECT_TRUE(logged("Planet ordered to orbit Planet\n"));
    EXPECT_EQ(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_EQ(agent->Message("Orbit", AIArgument::object(sun)), 0) << "not its word";
    EXPECT_EQ(agent->Message("OOrbit", AIArgument::text("Sun")), 0) << "not an object";
    EXPECT_EQ(agent->Message("OOrbit", AIArgument::object(sun)), 1);
    EXPECT_TRUE(logged("Planet ordered to orbit Sun\n"));
    EXPECT_EQ(agent->centre, sun);
    ASSERT_NE(agent->Planner()->CurrentPlan(), nullptr);
    EXPECT_STREQ(agent->Planner()->CurrentPlan()->Name(), "ObjectOrbitObject");
}

TEST_F(ObjectAgentTest, DeletingABodyLeavesNoAgentBehind) {
    InitAI();
    SpaceObject* planet = body("Planet");
    SpaceObject* moon1 = body("Moon1");
    SpaceObject* moon2 = body("Moon2");
    SpaceObject* rock = body("Rock");
    const Point3D axis{1.0f, 0.0f, 0.0f};
    const Point3D reference{0.0f, 0.0f, 1.0f};
    MakeObjectOrbit(planet, nullptr, &axis, &reference, 0, 0, 0, 0, &axis, 0);
    MakeObjectOrbit(moon1, planet, &axis, &reference, 500, 500, 0, 100, &axis, 0);
    MakeObjectOrbit(moon2, planet, &axis, &reference, 900, 900, 0, 100, &axis, 0);
    // The rock hangs on a moon and not on the planet, which shows how far the deletion reaches:
    // agents centred on the deleted body go, those one step further out stay.
    MakeObjectOrbit(rock, moon2, &axis, &reference, 50, 50, 0, 100, &axis, 0);
    spaceSetChrondel(10);
    for (SpaceObject* o : {planet, moon1, moon2, rock}) TickObjectAI(o);

    ShipRecord* raider = ships.make("Raider");
    ShipRecord* other = ships.make("Other");
    ParseAIConditionLine(raider, "begin", &raider->fleeWhen);
    ParseAIConditionLine(raider, "Shields < 1", &raider->fleeWhen);
    ParseAIConditionLine(raider, "end", &raider->fleeWhen);
    ParseAIConditionLine(raider, "begin", &raider->attackWhen);
    ParseAIConditionLine(raider, "Shields > 0", &raider->attackWhen);
    ParseAIConditionLine(raider, "end", &raider->attackWhen);
    ASSERT_NE(raider->fleeWhen, nullptr);
    ASSERT_NE(raider->attackWhen, nullptr);
    // Two ties of different strength: attacking the planet as an object costs the raider its agent
    // when the planet goes, while a stored target is merely cleared.
    GetShipAI(raider)->SetAttackObject(planet);
    GetShipAI(other)->StoreTarget(planet);

    const Vector3d moonAt = place(moon1);
    objmgrDelete(planet);
    EXPECT_EQ(moon1->agent, nullptr);
    EXPECT_EQ(moon2->agent, nullptr);
    ASSERT_NE(rock->agent, nullptr) << "the moon's own satellite keeps its agent";
    EXPECT_EQ(RObjectIA::Newest(), rock->agent);
    // The rock's agent was the newest before the deletion too, so it is the missing older one that
    // shows the planet's and both moons' agents have left the list.
    EXPECT_EQ(RObjectIA::Newest()->Older(), nullptr);
    // Half a period of 100 after date 10: a moon that still had its agent would now be 1000 units
    // away, across its circle of radius 500.
    spaceSetChrondel(60);
    EXPECT_EQ(TickObjectAI(moon1), 0);
    EXPECT_EQ(place(moon1), moonAt) << "stays put";

    EXPECT_EQ(raider->ai, nullptr) << "the attacking ship's agent went";
    EXPECT_NE(raider->fleeWhen, nullptr) << "its conditions stay";
    EXPECT_NE(raider->attackWhen, nullptr);
    RShipIA* fresh = GetShipAI(raider);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->AttackObject(), nullptr);
    ASSERT_NE(other->ai, nullptr) << "a ship only targeting it forgets it";
    EXPECT_FALSE(static_cast<RShipIA*>(other->ai)->Target());

    // The rock and both moons still exist here, so the shutdown must also clear the bodies'
    // pointers to the agents it frees.
    ShutdownAI();
    EXPECT_EQ(RObjectIA::Newest(), nullptr);
    EXPECT_EQ(rock->agent, nullptr);
}

}  // namespace
