// Mount arcs and mount choice on ships built in code: forward and aft,
// masks, world poses along a part chain, the nearest ready mount for a
// point, the strict bearing test, the soonest forward mount.
#include "ai/shipinfo/mounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ai/ai_test_support.h"
#include "built_ship.h"

namespace {

using aitest::AITest;
using combattest::BuiltShip;

constexpr Point3D kAtOrigin{0, 0, 0};
constexpr Point3D kAhead{0, 0, 1};
constexpr Point3D kBehind{0, 0, -1};
constexpr Point3D kSideways{1, 0, 0};

class MountsTest : public AITest {};

TEST_F(MountsTest, FacingAndMasksAsATable) {
    BuiltShip built;
    const int ahead = built.addBank(kAtOrigin, kAhead);
    const int behind = built.addBank(kAtOrigin, kBehind);
    const int sideways = built.addBank(kAtOrigin, kSideways);
    // Slightly behind the side plane.
    const int justAft = built.addBank(kAtOrigin, Point3D{1, 0, -0.001f});
    const ShipRecord* s = &built.ship;
    struct Case {
        const char* name;
        int bank;
        int forward, aft, mask4, mask8, mask12;
    };
    const Case cases[] = {
        {"ahead", ahead, 1, 0, 1, 0, 1},
        {"behind", behind, 0, 1, 0, 1, 1},
        // Exactly sideways is forward, never aft, and never matches mask 8.
        {"sideways", sideways, 1, 0, 1, 0, 1},
        {"just aft of the side plane", justAft, 0, 1, 0, 1, 1},
        // Indexes outside the array are neither.
        {"index -1", -1, 0, 0, 0, 0, 0},
        {"index past the end", 4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsForwardZeltorBank(s, c.bank), c.forward) << c.name;
        EXPECT_EQ(IsAftZeltorBank(s, c.bank), c.aft) << c.name;
        EXPECT_EQ(ZeltorBankMatches(s, c.bank, kFireForward), c.mask4) << c.name;
        EXPECT_EQ(ZeltorBankMatches(s, c.bank, kFireAft), c.mask8) << c.name;
        EXPECT_EQ(ZeltorBankMatches(s, c.bank, kFireForward | kFireAft), c.mask12) << c.name;
        // Bits other than 4 and 8 count for nothing.
        EXPECT_EQ(ZeltorBankMatches(s, c.bank, kFirePrimary | kFireSecondary), 0) << c.name;
    }
}

TEST_F(MountsTest, AShipWithoutTubesHasNoForwardOrAftTube) {
    BuiltShip built;
    built.armTubes();
    EXPECT_EQ(IsForwardPhotonTube(&built.ship, 0), 0);
    EXPECT_EQ(IsAftPhotonTube(&built.ship, 0), 0);
    int index = 5;
    EXPECT_EQ(SoonestForwardPhotonTube(&built.ship, index), 0);
    EXPECT_EQ(index, -1);
}

TEST_F(MountsTest, WorldPoseAppliesTheShipOnceAlongTheChain) {
    // The ship at (100, 0, 0), turned a quarter about y; a part 10 ahead of
    // the ship's origin holds a mount 1 to its right, pointing ahead. In the
    // ship's frame the mount is at (1, 0, 10): in the world at (110, 0, -1),
    // pointing along +x.
    BuiltShip built;
    built.object.position = {100, 0, 0};
    built.object.orientation = combattest::quarterTurnAboutY();
    Matrix3 identity;
    matIdentity(&identity);
    Object3D* loose = built.addPart({0, 0, 10}, identity, nullptr);
    Object3D* underShip = built.addPart({0, 0, 10}, identity, &built.object);
    built.addBank({1, 0, 0}, kAhead, kBeamArc, loose);
    built.addBank({1, 0, 0}, kAhead, kBeamArc, underShip);
    built.addTube({1, 0, 0}, kAhead, kTorpedoArc, underShip);
    struct Case {
        const char* name;
        int bank;
    };
    // A chain that ends at the ship's own object is not moved by the ship
    // twice.
    const Case cases[] = {{"chain without the ship", 0}, {"chain ending at the ship", 1}};
    for (const Case& c : cases) {
        Vector3d position, direction;
        ASSERT_EQ(ZeltorBankWorldPose(&built.ship, c.bank, position, direction), 1) << c.name;
        EXPECT_EQ(position, Vector3d(110, 0, -1)) << c.name;
        EXPECT_EQ(direction, Vector3d(1, 0, 0)) << c.name;
    }
    // The torpedo launch point: the same place as floats.
    Point3D launch{};
    ASSERT_EQ(PhotonTubeWorldPoint(&built.ship, 0, &launch), 1);
    EXPECT_EQ(launch.x, 110.0f);
    EXPECT_EQ(launch.y, 0.0f);
    EXPECT_EQ(launch.z, -1.0f);
    // In the ship's frame the direction is the part's (forward).
    Vector3d inShip;
    MountDirectionInShip(Vector3d(0, 0, 3), underShip, &built.ship, inShip);
    EXPECT_EQ(inShip, Vector3d(0, 0, 1));
}

TEST_F(MountsTest, APivotIsTakenOffBeforeTheTurn) {
    BuiltShip built;
    built.object.position = {0, 5, 0};
    built.object.pivot = {0, 0, 2};
    built.object.orientation = combattest::quarterTurnAboutY();
    Vector3d world;
    // (0, 0, 3) less the pivot is (0, 0, 1), turned to (1, 0, 0), moved up 5.
    ObjectPointToWorld(Vector3d(0, 0, 3), nullptr, &built.ship, world);
    EXPECT_EQ(world, Vector3d(1, 5, 0));
}

TEST_F(MountsTest, ABadIndexLeavesTheOutputsUntouched) {
    BuiltShip built;
    built.armBeams();
    built.armTubes();
    built.addBank(kAtOrigin, kAhead);
    built.addTube(kAtOrigin, kAhead);
    const Vector3d marker(7, 8, 9);
    for (int index : {-1, 1, 200}) {
        Vector3d position = marker, direction = marker;
        EXPECT_EQ(ZeltorBankWorldPose(&built.ship, index, position, direction), 0) << index;
        EXPECT_EQ(PhotonTubeWorldPose(&built.ship, index, position, direction), 0) << index;
        EXPECT_EQ(position, marker) << index;
        EXPECT_EQ(direction, marker) << index;
        Point3D launch{7, 8, 9};
        EXPECT_EQ(PhotonTubeWorldPoint(&built.ship, index, &launch), 0) << index;
        EXPECT_EQ(launch.x, 7.0f) << index;
        double cosine = 0.25;
        EXPECT_EQ(BankBearsOnPoint(&built.ship, Vector3d(0, 0, 10), index, cosine), 0) << index;
        EXPECT_EQ(TubeBearsOnPoint(&built.ship, Vector3d(0, 0, 10), index, cosine), 0) << index;
        EXPECT_EQ(cosine, 0.25) << index;
    }
}

TEST_F(MountsTest, BearingIsStrictAsATable) {
    BuiltShip built;
    built.armBeams();
    // A bank of no width and one of 30 degrees either side.
    const int narrow = built.addBank(kAtOrigin, kAhead, 0.0f);
    const int wide = built.addBank(kAtOrigin, kAhead, kBeamArc);
    struct Case {
        const char* name;
        int bank;
        Vector3d point;
        int bears;
        double cosine;
    };
    const double tan20 = std::tan(20.0 * M_PI / 180.0);
    const double tan40 = std::tan(40.0 * M_PI / 180.0);
    const Case cases[] = {
        // The point dead ahead lies on the edge of an arc of no width.
        {"on the edge", narrow, Vector3d(0, 0, 10), 0, 1.0},
        {"20 degrees off, 30 allowed", wide, Vector3d(10 * tan20, 0, 10), 1,
         std::cos(20.0 * M_PI / 180.0)},
        {"40 degrees off", wide, Vector3d(0, 10 * tan40, 10), 0, std::cos(40.0 * M_PI / 180.0)},
        {"behind", wide, Vector3d(0, 0, -10), 0, -1.0},
    };
    for (const Case& c : cases) {
        double cosine = 5.0;
        EXPECT_EQ(BankBearsOnPoint(&built.ship, c.point, c.bank, cosine), c.bears) << c.name;
        EXPECT_NEAR(cosine, c.cosine, 1e-12) << c.name;
    }
    // The mount choice takes an angle up to the arc itself: the point on
    // the narrow bank's edge is within its arc.
    int index = -2;
    Vector3d direction;
    built.ship.beamCount = 1;
    EXPECT_EQ(
        FindZeltorBankForPoint(&built.ship, index, Vector3d(0, 0, 10), direction, kFireForward),
        narrow);
}

TEST_F(MountsTest, MountForAPointAsATable) {
    struct Case {
        const char* name;
        bool armed;      // the primary weapon resource is bound
        bool firstBusy;  // bank 0 is recharging
        float firstZ;    // where bank 0 sits along z (bank 1 sits at z 0)
        int mask;
        int index;
    };
    // Both banks point ahead at x = 1 and x = -1; the point is (0, 0, 50).
    const Case cases[] = {
        // Same distance: the lower index.
        {"equal distances", true, false, 0.0f, kFireForward, 0},
        // Bank 0 nearer.
        {"nearer first", true, false, 10.0f, kFireForward, 0},
        // Bank 0 farther: bank 1.
        {"nearer second", true, false, -10.0f, kFireForward, 1},
        // A ready bank beats a nearer, lower-index one that recharges.
        {"ready beats recharging", true, true, 10.0f, kFireForward, 1},
        // No primary weapon resource: none, whatever the banks.
        {"no weapon resource", false, false, 0.0f, kFireForward, -1},
        // Both forward: the aft mask finds none.
        {"aft mask", true, false, 0.0f, kFireAft, -1},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        built.addBank({1, 0, c.firstZ}, kAhead);
        built.addBank({-1, 0, 0}, kAhead);
        if (c.armed) {
            built.armBeams(2);
            if (c.firstBusy) {
                built.bank(0)->flags |= kResRecharging;
                built.bank(0)->rechargeRemaining = 100.0f;
            }
        }
        int index = -2;
        Vector3d direction(7, 7, 7);
        EXPECT_EQ(FindZeltorBankForPoint(&built.ship, index, Vector3d(0, 0, 50), direction, c.mask),
                  c.index)
            << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        if (c.index < 0) {
            EXPECT_EQ(direction, Vector3d(7, 7, 7)) << c.name;
            continue;
        }
        // The unit direction from the chosen bank to the point.
        const double x = c.index == 0 ? 1.0 : -1.0;
        const double z = c.index == 0 ? c.firstZ : 0.0;
        Vector3d expected(-x, 0, 50 - z);
        expected.Normalize();
        EXPECT_NEAR((direction - expected).Length(), 0.0, 1e-12) << c.name;
    }
}

TEST_F(MountsTest, APointOutsideEveryArcFindsNoTube) {
    BuiltShip built;
    built.armTubes();
    built.addTube(kAtOrigin, kAhead);
    int index = 0;
    Vector3d direction;
    EXPECT_EQ(FindPhotonTubeForPoint(&built.ship, index, Vector3d(50, 0, 10), direction,
                                     kFireForward | kFireAft),
              -1);
    EXPECT_EQ(
        FindPhotonTubeForPoint(&built.ship, index, Vector3d(0, 1, 50), direction, kFireForward), 0);
}

TEST_F(MountsTest, SoonestForwardMountAsATable) {
    struct Case {
        const char* name;
        float left[3];  // recharge left of banks 0..2; -1: off
        int result, index;
    };
    // Banks 0 and 1 face forward, bank 2 aft.
    const Case cases[] = {
        // A ready bank wins though a lower index recharges.
        {"ready after recharging", {300, 0, 0}, 1, 1},
        {"first ready", {0, 0, 0}, 1, 0},
        // None ready: the one that ends first.
        {"shorter wait", {300, 200, 0}, 0, 1},
        // Equal times: the lower index.
        {"equal waits", {200, 200, 0}, 0, 0},
        // The aft bank is ready but does not count.
        {"only aft ready", {-1, 500, 0}, 0, 1},
        {"forward banks off", {-1, -1, 0}, 0, -1},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        built.armBeams(3);
        built.addBank(kAtOrigin, kAhead);
        built.addBank(kAtOrigin, kAhead);
        built.addBank(kAtOrigin, kBehind);
        for (int i = 0; i < 3; ++i) {
            ShipResource* r = built.bank(i);
            if (c.left[i] < 0) {
                r->flags &= ~kResOn;
            } else if (c.left[i] > 0) {
                r->flags |= kResRecharging;
                r->rechargeRemaining = c.left[i];
            }
        }
        int index = -2;
        EXPECT_EQ(SoonestForwardZeltorBank(&built.ship, index), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST_F(MountsTest, WithinArcIncludesItsLimit) {
    const Vector3d ahead(0, 0, 1);
    EXPECT_EQ(WithinArc(ahead, ahead, 0.0), 1);
    EXPECT_EQ(WithinArc(ahead, Vector3d(1, 0, 0), HALF_PI), 1);
    EXPECT_EQ(WithinArc(ahead, Vector3d(1, 0, 0), 1.5), 0);
    // A dot product past 1 from rounding is clamped, not NaN.
    EXPECT_EQ(WithinArc(ahead, Vector3d(0, 0, 1.0000001), 0.0), 1);
}

TEST_F(MountsTest, TheMissBoundLeavesOutOnlyPointsTheArcDoesNotHold) {
    // Mounts placed at random (near the origin and far out), facing any
    // way with directions of unit size and not, arcs from none to past a
    // right angle; points on the arc's edge to a few units in the last
    // place either side, well inside and outside it, on the mount itself,
    // and not finite. Wherever the bound leaves a point out, the bearing
    // test must not hold it.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto anyVector = [&](double size) {
        return Vector3d(unit(random) * size, unit(random) * size, unit(random) * size);
    };
    const double arcs[] = {0.0, 1e-6, 0.1, 0.5236, 0.7854, 1.2, 1.5707, 1.5708, 2.0, 3.1};
    const double places[] = {0.0, 1.0, 1e3, 1e6};
    const double lengths[] = {1e-3, 1.0, 900.0, 8000.0, 1e7};
    const double inf = std::numeric_limits<double>::infinity();
    int leftOut = 0, bearing = 0;
    for (int round = 0; round < 4000; ++round) {
        MountAim aim;
        aim.position = anyVector(places[round % 4]);
        Vector3d facing = anyVector(1.0);
        facing.Normalize();
        aim.direction = round % 5 == 0 ? facing * (0.5 + unit(random) * 0.4) : facing;
        const double arc = arcs[round % 10];
        aim.arcCosine = std::cos(arc);
        const AimMissBound bound = MakeAimMissBound(aim);
        const Vector3d side = Vector3d::AnyPerpendicular(facing);
        const double length = lengths[(round / 10) % 5];
        std::vector<Vector3d> points;
        for (int step = -4; step <= 4; ++step) {
            const double angle = std::nextafter(arc, step < 0 ? 0.0 : 4.0) +
                                 step * arc * std::numeric_limits<double>::epsilon();
            points.push_back(aim.position +
                             (facing * std::cos(angle) + side * std::sin(angle)) * length);
        }
        points.push_back(aim.position + anyVector(length));
        points.push_back(aim.position - facing * length);
        points.push_back(aim.position + facing * length);
        points.push_back(aim.position);
        points.push_back(Vector3d(inf, 0, 0));
        points.push_back(Vector3d(std::nan(""), 1, 1));
        for (const Vector3d& point : points) {
            double cosine = 0.0;
            const int bears = AimBearsOnPoint(aim, point, cosine);
            bearing += bears;
            if (!AimSurelyMisses(bound, point)) continue;
            ++leftOut;
            ASSERT_EQ(bears, 0) << "round " << round << " arc " << arc << " cosine " << cosine
                                << " against " << aim.arcCosine;
        }
    }
    // The bound does leave points out, and some points are held.
    EXPECT_GT(leftOut, 15000);
    EXPECT_GT(bearing, 5000);
    // An arc of a right angle or more, and a direction not finite, leave
    // nothing out.
    MountAim wide{Vector3d(0, 0, 0), Vector3d(0, 0, 1), std::cos(2.0)};
    EXPECT_FALSE(AimSurelyMisses(MakeAimMissBound(wide), Vector3d(0, 0, -5)));
    MountAim broken{Vector3d(0, 0, 0), Vector3d(0, 0, inf), 0.5};
    EXPECT_FALSE(AimSurelyMisses(MakeAimMissBound(broken), Vector3d(0, 0, -5)));
}

}  // namespace
