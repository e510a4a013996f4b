// Fire control by fire mask and target state, read from the fire requests
// the mounts received: aimed fire at ships (by a sub-target's attack entry
// or the nearest attack point) and space objects, straight fire when no
// aimed shot can be made (no target, a cloaked one, beyond the range band,
// a target without attack points), nothing while no mount is ready or the
// weapon refuses; targeting mode's converged shot, its torpedo flight time
// and the edge of the arc; the straight fire of one mount by mask.
#include "ai/combat/fire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/combat/aim.h"
#include "ai/combat/mountchoice.h"
#include "ai/flight/armed_ships.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/box_class.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/subtarget.h"
#include "atk/atk_writer.h"
#include "krx/core/textfield.h"
#include "ship/bridge/target.h"
#include "ship/combat/disable.h"
#include "space/world/objmgr.h"

namespace {

using combattest::ArmedShips;
using combattest::BoxShipTest;
using combattest::Mount;
using combattest::Request;

// A use callback that turns the request down: a result other than zero is a refusal. Set on a
// weapon it silences the whole family, set on a mount's resource that one mount.
int refuse(ShipResource* /*resource*/) { return 1; }

// The fire masks of the cases.
constexpr int kBoth = kFirePrimary | kFireSecondary;
// Facing bits only. Without a weapon bit beside them no shot is expected, which the one-mount
// table relies on.
constexpr int kEitherFacing = kFireForward | kFireAft;

// Takes its argument by value, so the caller's vector keeps its length.
Vector3d unit(Vector3d v) {
    v.Normalize();
    return v;
}

// Mounts 0 face forward, mounts 1 aft.
const std::vector<Mount> kBanks = {{{0, 0, 0}, {0, 0, 1}, kBeamArc},
                                   {{0, 0, 0}, {0, 0, -1}, kBeamArc}};
// Both families share one layout, index 0 ahead and 1 astern at the ship's centre, so the mount
// number in an expectation also tells the direction of a straight shot, and an aimed direction can
// be measured from the ship's own position.
const std::vector<Mount> kTubes = {{{0, 0, 0}, {0, 0, 1}, kTorpedoArc},
                                   {{0, 0, 0}, {0, 0, -1}, kTorpedoArc}};

// Ships are armed by hand, fire control is called once, and the requests left on the mounts are
// read back. Each test therefore checks what was asked of a mount, not what a beam or torpedo did
// afterwards.
class FireTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        aitest::setFrameTime(dev, 20);
    }
    // The attack points go first, while the ship module the base class started is still up.
    void TearDown() override {
        ships.freeAttackPoints();
        BoxShipTest::TearDown();
    }
    // A target ship with a "Hull" (its last resource) with a polygon 100 to
    // its right, and an attack point (no entries unless asked) that aims at
    // its centre.
    ShipRecord* target(const char* name, const Vector3d& at, bool withEntry = false) {
        // No banks and no tubes: a target never fires back, and its resources can be indexed
        // without mounts among them.
        ShipRecord* t = ships.armed(name, ArmedShips::point(at), {}, {});
        const int hull = ships.target(t, "Hull", {{100, 0, 0}});
        // An index of -1 leaves the attack point without entries, so aim falls on the centre; with
        // the hull's index the entry leads to the polygon 100 to the side.
        ships.attackPoint(t, withEntry ? hull : -1);
        return t;
    }
    ShipRecord* shooter(const char* name, const Vector3d& at) {
        return ships.armed(name, ArmedShips::point(at), kBanks, kTubes);
    }

    ArmedShips ships;
};

// What a request must look like. A straight beam is marked as fired along its mount. A straight
// torpedo carries a point request in the mount's own direction with the full lifetime. An aimed
// shot of either family carries a direction to the aim point.
enum class Shot { None, Straight, Aimed };

// Expected result for one weapon family. Since the request count is checked as well, naming a
// mount also says that the other mount of the family stayed silent.
struct Expect {
    int mount;  // -1: no request of the family at all
    Shot shot;
};

TEST_F(FireTest, FireByMaskAndTargetStateAsATable) {
    // A target without attack points: its definition's file holds none.
    atktool::File empty;
    // An encoded but empty file. The ship without attack points is pointed at it through its class
    // directory and definition name.
    dir.write("ships/box/none.atk", atktool::encode(empty));

    // How the target is set up: Fallback is passed as an argument and never made the current
    // target, Bare has the empty attack point file, and Subtarget adds a chosen resource to an
    // ordinary ship target.
    enum class Kind { None, Ship, Cloaked, Fallback, Object, Bare, Subtarget };
    struct Case {
        const char* name;
        int mask;
        Kind kind;
        Vector3d at;  // the target, from the shooter
        Expect beam, tube;
        // A plain function pointer, so the lambdas in the table may not capture anything; they
        // work on the shooter they are given.
        void (*prepare)(ShipRecord* shooter);
    };
    auto nothing = [](ShipRecord*) {};
    // About 11.3 degrees off the nose (200 across in 1000), so an aimed shot and a straight one
    // differ by far more than the tolerances below.
    const Vector3d near(200, 0, 1000);  // off the mounts' axis, in every arc
    // The same bearing as the near target, only farther out, so the range alone decides between
    // aimed and straight fire in these cases.
    const Vector3d band3 = unit(near) * 7040.0;
    const Vector3d band4 = unit(near) * 9040.0;
    const Case cases[] = {
        {"no target, beams",
         kFirePrimary | kFireForward,
         Kind::None,
         {},
         {0, Shot::Straight},
         {-1, Shot::None},
         nothing},
        {"no target, torpedoes aft",
         kFireSecondary | kFireAft,
         Kind::None,
         {},
         {-1, Shot::None},
         {1, Shot::Straight},
         nothing},
        {"a ship in band 1",
         kBoth | kFireForward,
         Kind::Ship,
         near,
         {0, Shot::Aimed},
         {0, Shot::Aimed},
         nothing},
        {"a ship behind, aft mounts",
         kFirePrimary | kFireAft,
         Kind::Ship,
         {-100, 0, -900},
         {1, Shot::Aimed},
         {-1, Shot::None},
         nothing},
        {"the fallback ship",
         kFirePrimary | kFireForward,
         Kind::Fallback,
         near,
         {0, Shot::Aimed},
         {-1, Shot::None},
         nothing},
        {"an attack entry on the sub-target",
         kFirePrimary | kFireForward,
         Kind::Subtarget,
         near,
         {0, Shot::Aimed},
         {-1, Shot::None},
         nothing},
        {"a cloaked ship",
         kBoth | kFireForward,
         Kind::Cloaked,
         near,
         {0, Shot::Straight},
         {0, Shot::Straight},
         nothing},
        // Beams are aimed up to band 3, torpedoes up to band 2.
        {"band 3",
         kBoth | kFireForward,
         Kind::Ship,
         band3,
         {0, Shot::Aimed},
         {0, Shot::Straight},
         nothing},
        {"band 4",
         kBoth | kFireForward,
         Kind::Ship,
         band4,
         {0, Shot::Straight},
         {0, Shot::Straight},
         nothing},
        {"no attack points",
         kBoth | kFireForward,
         Kind::Bare,
         near,
         {0, Shot::Straight},
         {0, Shot::Straight},
         nothing},
        {"an object in the arcs",
         kBoth | kFireForward,
         Kind::Object,
         near,
         {0, Shot::Aimed},
         {0, Shot::Aimed},
         nothing},
        {"an object outside every arc",
         kBoth | kFireForward,
         Kind::Object,
         {1000, 0, 0},
         {0, Shot::Straight},
         {0, Shot::Straight},
         nothing},
        {"an object, every tube recharging",
         kBoth | kFireForward,
         Kind::Object,
         near,
         {0, Shot::Aimed},
         {-1, Shot::None},
         [](ShipRecord* s) {
             // Both tubes, not only the forward one the mask asks for, so no tube at all is ready
             // while the beams still fire aimed.
             for (int i = 0; i < 2; ++i)
                 ArmedShips::recharging(ArmedShips::tubeResource(s, i), 400);
         }},
        {"every bank recharging",
         kFirePrimary | kFireForward,
         Kind::Ship,
         near,
         {-1, Shot::None},
         {-1, Shot::None},
         [](ShipRecord* s) {
             // With neither bank ready no beam request may appear, neither aimed nor straight
             // along the mount.
             for (int i = 0; i < 2; ++i)
                 ArmedShips::recharging(ArmedShips::bankResource(s, i), 400);
         }},
        {"the beam weapon refuses",
         kBoth | kFireForward,
         Kind::Ship,
         near,
         {-1, Shot::None},
         {0, Shot::Aimed},
         [](ShipRecord* s) { s->primaryWeapon->use = refuse; }},
    };
    // Numbers the cases, for the spacing and for the ship names. It is read for the origin before
    // the shooter's name advances it, so the first case has its shooter S0 at x = 0 and its target
    // T1.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case far from the others, so that none stands in another's
        // line of fire.
        const Vector3d origin(100000.0 * n, 0, 0);
        char name[16];
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* s = shooter(name, origin);
        // Runs before any target exists, so a preparation may touch only the shooter.
        c.prepare(s);
        ShipRecord* fallback = nullptr;
        // The target's position unless the sub-target case below moves it. For the near placement
        // that is (200, 0, 1000) from the shooter.
        Vector3d aimedAt = origin + c.at;
        std::snprintf(name, sizeof name, "T%d", n);
        switch (c.kind) {
            case Kind::None:
                break;
            case Kind::Ship:
            case Kind::Cloaked:
                shipSetCurrentTarget(s, target(name, origin + c.at), kTargetShip);
                // Assigned, not added: being cloaked becomes the ship's only flag, so it cannot
                // count as visible at the same time.
                if (c.kind == Kind::Cloaked)
                    static_cast<ShipRecord*>(s->target->pointer)->flags = kShipCloaked;
                break;
            case Kind::Fallback:
                // The shooter's own target stays unset, so an aimed shot here can only come from
                // the fallback argument.
                fallback = target(name, origin + c.at);
                break;
            case Kind::Subtarget: {
                ShipRecord* t = target(name, origin + c.at, true);
                shipSetCurrentTarget(s, t, kTargetShip);
                // The hull is the last resource the target helper adds, hence the last index.
                shipSetSubtarget(s, t->resources[t->resourceCount - 1], kSubtargetTypeResource);
                // The entry leads to the hull polygon, 100 along x from the centre. From the
                // shooter that is (300, 0, 1000), 16.7 degrees off the nose instead of 11.3, so
                // aiming at the centre would fail the check.
                aimedAt = origin + c.at + Vector3d(100, 0, 0);
                break;
            }
            case Kind::Bare: {
                // Built without the target helper, which would have given it an attack point.
                ShipRecord* t = ships.armed(name, ArmedShips::point(origin + c.at), {}, {});
                copyTextField(t->classDir, "box");
                copyTextField(t->defName, "none");
                shipSetCurrentTarget(s, t, kTargetShip);
                break;
            }
            case Kind::Object: {
                SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
                // An object has no attack points here; the shot is expected to go at its position.
                objmgrGetObject3D(rock)->position = ArmedShips::point(origin + c.at);
                shipSetCurrentTarget(s, rock, kTargetObject);
                break;
            }
        }
        FireAtCurrentTarget(s, fallback, c.mask);

        // Both families are checked in each case, so a mask that names one weapon also proves that
        // the other stayed silent.
        for (const MountFamily family : {MountFamily::Banks, MountFamily::Tubes}) {
            const bool tube = family == MountFamily::Tubes;
            SCOPED_TRACE(tube ? "torpedoes" : "beams");
            const Expect& e = tube ? c.tube : c.beam;
            // Exactly one request or none: even with both mounts of a family ready, a single call
            // fires one.
            EXPECT_EQ(ArmedShips::requests(s, family), e.mount < 0 ? 0 : 1);
            if (e.mount < 0) continue;
            const Request r = ArmedShips::request(s, e.mount, family);
            // The axis of the expected mount, following the layout of the banks and tubes: 0
            // ahead, 1 astern.
            const Vector3d own = e.mount == 0 ? Vector3d(0, 0, 1) : Vector3d(0, 0, -1);
            if (e.shot == Shot::Straight && !tube) {
                // A straight beam needs no direction of its own; the request only says to follow
                // the mount.
                EXPECT_TRUE(r.along);
                EXPECT_FALSE(r.atPoint);
            } else if (e.shot == Shot::Straight) {
                ASSERT_TRUE(r.atPoint);
                EXPECT_NEAR((r.direction - own).Length(), 0.0, 1e-5);
                // With nothing to hit at a known range, the torpedo is given its whole lifetime.
                EXPECT_EQ(r.flightMs, s->secondaryLifetime);
            } else {
                ASSERT_TRUE(r.atPoint);
                // Still targets: straight at the aim point.
                EXPECT_NEAR((r.direction - unit(aimedAt - origin)).Length(), 0.0, 1e-4);
                if (tube) {
                    // An aimed torpedo's flight time comes from the lead to the target, which for
                    // the near placement is shorter than the lifetime.
                    EXPECT_LT(r.flightMs, s->secondaryLifetime);
                }
            }
        }
    }
}

// The banks stand apart here, so a converged shot can be told from one fired parallel to the nose.
TEST_F(FireTest, TargetingModeFiresOneConvergedShotFromTheSoonestForwardMount) {
    // Two forward banks 50 to either side; bank 0 recharging.
    const std::vector<Mount> banks = {{{-50, 0, 0}, {0, 0, 1}, kBeamArc},
                                      {{50, 0, 0}, {0, 0, 1}, kBeamArc}};
    ShipRecord* s = ships.armed("Converger", {0, 0, 0}, banks, {});
    shipSetBeamTargeting(s, 1);
    // Leaves bank 1 as the soonest to be ready, so the shot must come from the right-hand bank and
    // not from the lowest index.
    ArmedShips::recharging(ArmedShips::bankResource(s, 0), 300);
    FireAtCurrentTarget(s, nullptr, kFirePrimary | kFireForward);
    ASSERT_EQ(ArmedShips::requests(s, MountFamily::Banks), 1);
    const Request r = ArmedShips::request(s, 1, MountFamily::Banks);
    ASSERT_TRUE(r.atPoint);
    // No target: the range is 7000, so the shot converges on the forward
    // line 7000 from the mount.
    const Vector3d expected =
        unit(Vector3d(0, 0, std::sqrt(7000.0 * 7000.0 - 50.0 * 50.0)) - Vector3d(50, 0, 0));
    EXPECT_NEAR((r.direction - expected).Length(), 0.0, 1e-5);
    EXPECT_FLOAT_EQ(r.speed, s->primaryVelocity);

    // With no forward bank ready now, nothing.
    ArmedShips::clearRequests(s);
    // The bank that fired is now recharging, and the other one is charged but switched off. Being
    // charged is not enough to be chosen.
    ArmedShips::recharging(ArmedShips::bankResource(s, 1), 300);
    s->beamMounts[0].flags = 0;
    ArmedShips::bankResource(s, 0)->rechargeRemaining = 0.0f;  // ready but...
    ArmedShips::bankResource(s, 0)->flags &= ~kResOn;          // ...switched off
    FireAtCurrentTarget(s, nullptr, kFirePrimary | kFireForward);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 0);
}

TEST_F(FireTest, ConvergedTorpedoesFlyForTheLeadsSteps) {
    // 25 steps of 0.05 s to a target 4000 ahead.
    aitest::setFrameTime(dev, 50);
    ShipRecord* s = ships.armed("Launcher", {0, 0, 0}, {}, {{{0, 0, 0}, {0, 0, 1}, kTorpedoArc}});
    s->secondaryVelocity = 13200.0f;  // launched at 3300 a second
    // Constant speed keeps the sum simple: 4000 / 3300 is 1.212 s, or 24.2 steps of 0.05 s,
    // rounded up to 25.
    s->secondaryAcceleration = 0.0f;
    ShipRecord* t = target("Far", Vector3d(0, 0, 4000));
    shipSetCurrentTarget(s, t, kTargetShip);
    shipSetTorpedoTargeting(s, 1);
    float point[3];
    double reach = 0.0;
    int steps = 0;
    // Asked for on its own first, so a wrong step count shows up here and not as a wrong flight
    // time below.
    ASSERT_EQ(ComputeLeadPoint(s, MountFamily::Tubes, point, reach, steps), 1);
    ASSERT_EQ(steps, 25);
    FireAtCurrentTarget(s, nullptr, kFireSecondary | kFireForward);
    ASSERT_EQ(ArmedShips::requests(s, MountFamily::Tubes), 1);
    const Request r = ArmedShips::request(s, 0, MountFamily::Tubes);
    // The lead's 25 steps of 50 ms each, not the 1212 ms of the exact flight.
    EXPECT_EQ(r.flightMs, 1250);
    EXPECT_NEAR((r.direction - Vector3d(0, 0, 1)).Length(), 0.0, 1e-5);
}

TEST_F(FireTest, AConvergencePointOutsideTheArcGivesItsEdge) {
    // A bank 5000 to the side: the forward line at range 7000 lies 45.6
    // degrees off its direction, beyond its 30 degree arc.
    ShipRecord* s = ships.armed("Wide", {0, 0, 0}, {{{5000, 0, 0}, {0, 0, 1}, kBeamArc}}, {});
    shipSetBeamTargeting(s, 1);
    FireAtCurrentTarget(s, nullptr, kFirePrimary | kFireForward);
    const Request r = ArmedShips::request(s, 0, MountFamily::Banks);
    ASSERT_TRUE(r.atPoint);
    const double arc = static_cast<double>(kBeamArc);
    // The direction is turned back to the rim of the arc on the side of the convergence point,
    // towards -x. At 30 degrees that is about (-0.5, 0, 0.87). The shot is still made, only not at
    // the point.
    EXPECT_NEAR((r.direction - Vector3d(-std::sin(arc), 0, std::cos(arc))).Length(), 0.0, 1e-5);
}

// No ship here has a target: the straight fire functions are called directly, and the mask and the
// mounts' own answers decide.
TEST_F(FireTest, StraightFireOfOneMountByMaskAsATable) {
    struct Case {
        const char* name;
        MountFamily family;
        int mask;
        bool firstRefuses;
        int mount;  // the one that fires, -1 none
    };
    // A mount fires only if the mask has its family's weapon bit and its facing bit and its
    // resource accepts. When bank 0 refuses, the next accepting bank that the mask allows takes
    // over; with forward fire alone there is none.
    const Case cases[] = {
        // Forward and aft: the lowest-numbered accepting mount, never two.
        {"beams, either facing", MountFamily::Banks, kFirePrimary | kEitherFacing, false, 0},
        {"beams, either facing, bank 0 refusing", MountFamily::Banks, kFirePrimary | kEitherFacing,
         true, 1},
        {"beams aft only", MountFamily::Banks, kFirePrimary | kFireAft, false, 1},
        {"beams ahead, bank 0 refusing", MountFamily::Banks, kFirePrimary | kFireForward, true, -1},
        // No weapon bit: nothing.
        {"no beams asked", MountFamily::Banks, kEitherFacing, false, -1},
        {"torpedoes, either facing", MountFamily::Tubes, kFireSecondary | kEitherFacing, false, 0},
        {"torpedoes, either facing, tube 0 refusing", MountFamily::Tubes,
         kFireSecondary | kEitherFacing, true, 1},
        {"no torpedoes asked", MountFamily::Tubes, kFirePrimary | kEitherFacing, false, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const bool tubes = c.family == MountFamily::Tubes;
        char name[16];
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* s = shooter(name, Vector3d(0, 0, 0));
        // Only mount 0 refuses, unlike the refusing weapon in the large table, so the other mount
        // remains free to fire.
        if (c.firstRefuses)
            (tubes ? ArmedShips::tubeResource(s, 0) : ArmedShips::bankResource(s, 0))->use = refuse;
        if (tubes)
            FireSecondaryAtTarget(s, c.mask);
        else
            FirePrimaryAtTarget(s, c.mask);
        EXPECT_EQ(ArmedShips::requests(s, c.family), c.mount < 0 ? 0 : 1) << c.name;
        if (c.mount < 0) continue;
        const Request r = ArmedShips::request(s, c.mount, c.family);
        // The families report straight fire differently: a tube gives a direction, a bank the
        // along mark.
        EXPECT_TRUE(tubes ? r.atPoint : r.along) << c.name;
    }
    // A tube without a resource, or refusing, fires nothing.
    ShipRecord* s = shooter("Tubes", Vector3d(0, 0, 0));
    // The shooter has tubes 0 and 1 only, so index 2 has no resource; the call returns 0 and does
    // not fail.
    EXPECT_EQ(FireTubeAlongMount(s, 2), 0);
    ArmedShips::tubeResource(s, 1)->use = refuse;
    EXPECT_EQ(FireTubeAlongMount(s, 1), 0);
    EXPECT_EQ(FireTubeAlongMount(s, 0), 1);
    // Fired without a target, so it flies for its full lifetime.
    EXPECT_EQ(ArmedShips::request(s, 0, MountFamily::Tubes).flightMs, s->secondaryLifetime);
}

// The whole path on a real class: the mount choice picks a bank and an attack entry, the entry
// gives the aim point, and the request must follow the line from that bank to that point.
TEST_F(FireTest, ABoxShipFiresAtABoxShipsSubtarget) {
    // Real attack points, analysed from the class's model.
    ShipRecord* s = makeBox(0, 0, 0);
    ShipRecord* t = makeBox(0, 0, 1500);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    // Sensors on, so that the aim is not jittered.
    s->sensors = resourceCreate("Sensors", 0, 1.0f, 0, 0, nullptr, nullptr);
    // Both bits are set by hand, as a newly created resource is not relied on to be working.
    s->sensors->flags |= kResEnabled | kResOn;
    shipAddResource(s, s->sensors);
    shipSetCurrentTarget(s, t, kTargetShip);
    ShipResource* hullBody = nullptr;
    // Looks through the sub-resources of each top-level resource, as the hull body is not in the
    // ship's own list. The search ends after the resource in which it is found.
    for (int i = 0; i < t->resourceCount && !hullBody; ++i)
        for (int j = 0; j < t->resources[i]->subCount; ++j)
            if (std::string(t->resources[i]->subResources[j]->name) == "Hull Body")
                hullBody = t->resources[i]->subResources[j];
    ASSERT_NE(hullBody, nullptr);
    shipSetSubtarget(s, hullBody, kSubtargetTypeResource);
    const Subtarget* photonEntry = nullptr;
    const Subtarget* beamEntry = nullptr;
    int photonIndex = -1, beamIndex = -1;
    // Asked before firing and with the same ships and mask, so that the bank and the entry found
    // here are the ones the fire call is expected to use.
    ASSERT_EQ(ChooseFireMounts(s, t, nullptr, kFirePrimary | kFireForward, photonEntry, beamEntry,
                               photonIndex, beamIndex),
              1);
    ASSERT_NE(beamEntry, nullptr);
    Vector3d point;
    ASSERT_EQ(SubtargetAimPoint(*beamEntry, t, point), 1);
    FireAtCurrentTarget(s, nullptr, kFirePrimary | kFireForward);
    const Request r = ArmedShips::request(s, beamIndex, MountFamily::Banks);
    ASSERT_TRUE(r.atPoint);
    Vector3d start, direction;
    // The banks of this class do not sit at the ship's centre, so the expected direction must
    // start from the bank's own place in the world.
    ASSERT_EQ(ZeltorBankWorldPose(s, beamIndex, start, direction), 1);
    EXPECT_NEAR((r.direction - unit(point - start)).Length(), 0.0, 1e-4);
}

}  // namespace
