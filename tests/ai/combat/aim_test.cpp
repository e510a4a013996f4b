// The lead against ships and objects as invariants: beams and torpedoes
// (flown by the torpedo flight itself) meet the aim point of still and
// steadily moving targets; the horizon and a zero aim vector; the order of
// the first step; the refusals (cloak states, a lead outside the arc); the
// accuracy and its jitter; the lead point and the bridge display's lock
// test; the torpedo refinement between two steps.
#include "ai/combat/aim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "ai/ai_test_support.h"
#include "ai/combat/fire.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/photon.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/subtarget.h"
#include "aimath/airandom.h"
#include "aimath/geometry.h"
#include "ship/bridge/target.h"
#include "ship/control/control.h"
#include "ship/weapons/shot.h"
#include "space/world/objmgr.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;
using combattest::Mount;
using combattest::Request;

constexpr u32 kStepMs = 20;
constexpr double kDt = 0.02;
const Mount kAheadBank{{0, 0, 0}, {0, 0, 1}, kBeamArc};
const Mount kAheadTube{{0, 0, 0}, {0, 0, 1}, kTorpedoArc};

Vector3d at(const ShipRecord* ship) {
    const Point3D& p = ship->object->position;
    return Vector3d(p.x, p.y, p.z);
}

class AimTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, kStepMs);
    }
    ShipRecord* gunner(const char* name, Point3D position = {0, 0, 0}) {
        return ships.armed(name, position, {kAheadBank}, {kAheadTube});
    }
    ShipRecord* plain(const char* name, Point3D position) {
        ShipRecord* ship = ships.make(name, position.x, position.y, position.z);
        ship->radius = ship->object->radius = 20.0f;
        return ship;
    }
    ArmedShips ships;
};

// The smallest distance from the point to the segment a-b.
double missOf(const Vector3d& point, const Vector3d& a, const Vector3d& b) {
    return DistanceToSegment(a, b, point);
}

TEST_F(AimTest, BeamsAndTorpedoesMeetTheAimPoint) {
    struct Case {
        const char* name;
        MountFamily family;
        Vector3d target;          // its position, the aim point
        Vector3d targetVelocity;  // steady, world units per second
        Vector3d ownVelocity;
        double miss;  // the largest miss allowed
    };
    const Case cases[] = {
        // The front of a beam overshoots by less than its step.
        {"beam, still target", MountFamily::Banks, {300, 50, 1500}, {}, {}, 400.0 * kDt},
        {"beam, moving target",
         MountFamily::Banks,
         {-200, 100, 1200},
         {-60, 20, 40},
         {},
         480.0 * kDt},
        // A torpedo's launch direction is refined between the two steps
        // around the meeting: it passes through a still aim point.
        {"torpedo, still target", MountFamily::Tubes, {150, -80, 900}, {}, {}, 0.05},
        {"torpedo, shooter moving", MountFamily::Tubes, {150, -80, 900}, {}, {10, 0, 40}, 0.05},
        // A moving aim point is met where it is at the meeting step.
        {"torpedo, moving target", MountFamily::Tubes, {-100, 0, 700}, {-30, 10, 0}, {}, 0.05},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        std::snprintf(name, sizeof name, "T%d", n);
        // The target moves first in the frame: the tracker sees it where it
        // is, and the lead moves it from the second step on.
        ShipRecord* target = plain(name, ArmedShips::point(c.target));
        ArmedShips::moving(target, c.targetVelocity, kStepMs);
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* shooter = gunner(name);
        ArmedShips::moving(shooter, c.ownVelocity, kStepMs);
        ASSERT_EQ(AimAndFireAtShip(shooter, 0, target, c.target, c.family, LineOfFire::Unchecked),
                  1);
        const Request r = ArmedShips::request(shooter, 0, c.family);
        ASSERT_TRUE(r.atPoint);
        Vector3d start, aim;
        ASSERT_EQ(c.family == MountFamily::Tubes ? PhotonTubeWorldPose(shooter, 0, start, aim)
                                                 : ZeltorBankWorldPose(shooter, 0, start, aim),
                  1);
        auto aimAt = [&](int step) { return c.target + c.targetVelocity * ((step - 1) * kDt); };
        double best = std::numeric_limits<double>::max();
        if (c.family == MountFamily::Banks) {
            EXPECT_FLOAT_EQ(r.speed, shooter->primaryVelocity);
            // The front leaves at the end of the first step.
            for (int k = 2; k < 1000; ++k) {
                const Vector3d front = start + r.direction * (400.0 * k * kDt);
                best = std::min(best, (front - aimAt(k)).Length());
            }
        } else {
            // The torpedo as it is launched and flown.
            ShotRecord shot{};
            shot.position = ArmedShips::point(start);
            shot.aimDirection = ArmedShips::point(r.direction);
            shot.speed = 50.0f;
            shot.maxSpeed = 200.0f;
            shot.acceleration = 60.0f;
            shot.velocity = ArmedShips::point(r.direction * 50.0 + c.ownVelocity);
            int meeting = 0;
            for (int tick = 1; tick < 1000; ++tick) {
                MoveTorpedoStraight(&shot);
                const Vector3d from(shot.previousPosition.x, shot.previousPosition.y,
                                    shot.previousPosition.z);
                const Vector3d to(shot.position.x, shot.position.y, shot.position.z);
                const double miss = missOf(aimAt(tick + 1), from, to);
                if (miss < best) {
                    best = miss;
                    meeting = tick;
                }
            }
            // The flight time is the time of the step that ends the meeting.
            EXPECT_EQ(r.flightMs, static_cast<i32>((meeting + 1) * kStepMs));
        }
        EXPECT_LE(best, c.miss);
        if (c.targetVelocity.Length() > 0.0) {
            // Fired straight at where the target is, the shot would miss.
            Vector3d straight = c.target - start;
            straight.Normalize();
            EXPECT_GT(std::acos(std::min(1.0, straight.Dot(r.direction))), 0.02);
        }
    }
}

TEST_F(AimTest, WithoutARecordedStepTheShotGoesStraight) {
    struct Case {
        const char* name;
        MountFamily family;
        u32 stepMs;
        bool aimAtMount;  // the aim point is the mount itself
    };
    const Case cases[] = {
        // With a step of 64 s the lead does not run at all.
        {"beam, step of 64 s", MountFamily::Banks, 64000, false},
        {"torpedo, step of 64 s", MountFamily::Tubes, 64000, false},
        // A zero aim vector gives no direction: the mount's own.
        {"beam, aim point on the mount", MountFamily::Banks, kStepMs, true},
        {"torpedo, aim point on the mount", MountFamily::Tubes, kStepMs, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aitest::setFrameTime(dev, c.stepMs);
        char name[16];
        std::snprintf(name, sizeof name, "T%d", n);
        ShipRecord* target = plain(name, {1200, 0, 1800});
        // A still target keeps an aim point on the mount there.
        ArmedShips::moving(target, c.aimAtMount ? Vector3d() : Vector3d(80, 0, 0), c.stepMs);
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* shooter = gunner(name);
        // Turned, so that the mount's direction is not the aim's.
        shooter->object->orientation = Matrix3{{0.8f, 0, 0.6f, 0, 1, 0, -0.6f, 0, 0.8f}};
        Vector3d start, mountDirection;
        ASSERT_EQ(ZeltorBankWorldPose(shooter, 0, start, mountDirection), 1);
        const Vector3d aim = c.aimAtMount ? start : at(target);
        ASSERT_EQ(AimAndFireAtShip(shooter, 0, target, aim, c.family, LineOfFire::Unchecked), 1);
        Vector3d expected = c.aimAtMount ? mountDirection : aim - start;
        expected.Normalize();
        const Request r = ArmedShips::request(shooter, 0, c.family);
        EXPECT_NEAR((r.direction - expected).Length(), 0.0, 1e-5);
    }
}

TEST_F(AimTest, TheTargetMovesInTheFirstStepOnlyWhenItHasNotMovedYet) {
    struct Case {
        const char* name;
        bool shooterFirst;
        double stepsMoved;  // the target's steps of motion in the lead point
    };
    const Case cases[] = {
        // Not moved yet: the tracker carries it one step ahead, and the lead
        // moves it in both of its steps.
        {"the shooter moves first", true, 3.0},
        // Moved already: seen where it is, moved in the second step only.
        {"the target moves first", false, 1.0},
    };
    const Vector3d velocity(100, 0, 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char shooterName[16], targetName[16];
        std::snprintf(shooterName, sizeof shooterName, "S%d", n);
        std::snprintf(targetName, sizeof targetName, "T%d", n++);
        ShipRecord* shooter = c.shooterFirst ? gunner(shooterName) : nullptr;
        ShipRecord* target = plain(targetName, {0, 0, 1000});
        if (!shooter) shooter = gunner(shooterName);
        ArmedShips::moving(target, velocity, kStepMs);
        // So fast a beam that it passes the target in its first flight step.
        shooter->primaryVelocity = 1.0e6f;
        shipSetCurrentTarget(shooter, target, kTargetShip);
        float point[3];
        double reach = 0.0;
        int steps = -1;
        ASSERT_EQ(ComputeLeadPoint(shooter, MountFamily::Banks, point, reach, steps), 1);
        EXPECT_NEAR(point[0], velocity.x * kDt * c.stepsMoved, 1e-3);
        EXPECT_NEAR(point[2], 1000.0, 1e-3);
        EXPECT_EQ(steps, 1);
        EXPECT_NEAR(reach, 1.0e6 * 2 * kDt, 1e-6);
    }
}

TEST_F(AimTest, CloakStatesAndALeadOutsideTheArcRefuse) {
    // A target just inside the bank's 30 degree arc, crossing outwards.
    const double off = 28.0 * 3.14159265358979 / 180.0;
    const Vector3d edge(1000.0 * std::tan(off), 0, 1000.0);
    struct Case {
        const char* name;
        u32 flags;  // the shooter's cloak state
        Vector3d targetVelocity;
        int fired;
    };
    const Case cases[] = {
        {"fully uncloaked, still target", kShipVisible, {}, 1},
        {"cloaking", kShipCloaking, {}, 0},
        {"cloaked", kShipCloaked, {}, 0},
        {"decloaking", kShipDecloaking, {}, 0},
        // Chosen on the unled point, which the arc holds; the lead leaves it.
        {"lead outside the arc", kShipVisible, {300, 0, 0}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        std::snprintf(name, sizeof name, "T%d", n);
        ShipRecord* target = plain(name, ArmedShips::point(edge));
        ArmedShips::moving(target, c.targetVelocity, kStepMs);
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* shooter = gunner(name);
        shooter->flags = (shooter->flags & ~kShipVisible) | c.flags;
        double cosine = 0.0;
        ASSERT_EQ(BankBearsOnPoint(shooter, edge, 0, cosine), 1);
        EXPECT_EQ(
            AimAndFireAtShip(shooter, 0, target, edge, MountFamily::Banks, LineOfFire::Unchecked),
            c.fired);
        EXPECT_EQ(ArmedShips::requests(shooter, MountFamily::Banks), c.fired);
    }
    // Against a space object the cloak refuses the same way.
    ShipRecord* shooter = gunner("Cloaked");
    shooter->flags = (shooter->flags & ~kShipVisible) | kShipCloaked;
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    objmgrGetObject3D(rock)->position = Point3D{0, 0, 800};
    EXPECT_EQ(AimAndFireAtObject(shooter, 0, rock, MountFamily::Banks, LineOfFire::Unchecked), 0);
    shooter->flags = kShipVisible;
    EXPECT_EQ(AimAndFireAtObject(shooter, 0, rock, MountFamily::Banks, LineOfFire::Unchecked), 1);
}

TEST_F(AimTest, AccuracyComesFromTheSensors) {
    ShipRecord* ship = gunner("Eyes");
    ShipResource* sensors = ship->sensors;
    struct Case {
        const char* name;
        u32 flags;
        float health;
        int blocked;
        double accuracy;
    };
    const Case cases[] = {
        {"on and whole", kResEnabled | kResOn, 1.0f, 0, 1.0},
        {"half damaged", kResEnabled | kResOn, 0.5f, 0, 0.5},
        {"shields blocked: halved", kResEnabled | kResOn, 1.0f, 1, 0.5},
        {"off", kResEnabled, 1.0f, 0, 0.0},
        {"not enabled", kResOn, 1.0f, 0, 0.0},
        {"destroyed to 0", kResEnabled | kResOn, 0.0f, 0, 0.0},
    };
    for (const Case& c : cases) {
        sensors->flags = c.flags;
        sensors->health = c.health;
        shipBlockShieldsAll(c.blocked);
        EXPECT_DOUBLE_EQ(AimAccuracy(ship), c.accuracy) << c.name;
    }
    shipBlockShieldsAll(0);
    ship->sensors = nullptr;
    EXPECT_EQ(AimAccuracy(ship), 0.0) << "no Sensors";
}

TEST_F(AimTest, SensorsOffGiveNoiseOfHalfWidthFivePercent) {
    ShipRecord* target = plain("Target", {200, 100, 1500});
    ShipRecord* shooter = gunner("Shooter");
    ASSERT_EQ(
        AimAndFireAtShip(shooter, 0, target, at(target), MountFamily::Banks, LineOfFire::Unchecked),
        1);
    const Vector3d clean = ArmedShips::request(shooter, 0, MountFamily::Banks).direction;

    shooter->sensors->flags &= ~kResOn;
    aiRandomReset();
    double r[3];
    for (double& draw : r) draw = AIRandom(0);
    aiRandomReset();
    ASSERT_EQ(
        AimAndFireAtShip(shooter, 0, target, at(target), MountFamily::Banks, LineOfFire::Unchecked),
        1);
    const Vector3d noisy = ArmedShips::request(shooter, 0, MountFamily::Banks).direction;
    // x, then y, then z, each moved by 0.05 - 0.1 r.
    Vector3d expected(clean.x + 0.05 - 0.1 * r[0], clean.y + 0.05 - 0.1 * r[1],
                      clean.z + 0.05 - 0.1 * r[2]);
    expected.Normalize();
    EXPECT_NEAR((noisy - expected).Length(), 0.0, 1e-5);
    EXPECT_GT((noisy - clean).Length(), 1e-4);
}

TEST_F(AimTest, TheLeadPointAndTheLockTest) {
    ShipRecord* ship = gunner("Lead", {100, 0, 0});
    // Turned a quarter about y: forward is +x.
    ship->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    float point[3];
    double reach = 0.0;
    int steps = -1;
    // No target: 7000 ahead.
    ASSERT_EQ(ComputeLeadPoint(ship, MountFamily::Banks, point, reach, steps), 1);
    EXPECT_NEAR(point[0], 7100.0f, 1e-3f);
    EXPECT_NEAR(point[1], 0.0f, 1e-3f);
    EXPECT_NEAR(point[2], 0.0f, 1e-3f);
    EXPECT_EQ(reach, 7000.0);
    EXPECT_EQ(steps, 0);

    // A space object: its position and distance.
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    objmgrGetObject3D(rock)->position = Point3D{400, 0, 400};
    shipSetCurrentTarget(ship, rock, kTargetObject);
    ASSERT_EQ(ComputeLeadPoint(ship, MountFamily::Tubes, point, reach, steps), 1);
    EXPECT_EQ(point[0], 400.0f);
    EXPECT_EQ(point[2], 400.0f);
    EXPECT_DOUBLE_EQ(reach, 500.0);
    EXPECT_EQ(steps, 0);

    // A moving ship: the lock test is the lead point of each weapon.
    ShipRecord* target = plain("Mover", {2000, 0, 300});
    ArmedShips::moving(target, Vector3d(0, 0, 60), kStepMs);
    shipSetCurrentTarget(ship, target, kTargetShip);
    // Weapon 0 is the beam banks', weapon 1 the tubes'.
    for (const auto& [weapon, family] :
         {std::pair{0, MountFamily::Banks}, std::pair{1, MountFamily::Tubes}}) {
        float lead[3];
        Point3D lock{};
        ASSERT_EQ(LeadPoint(ship, family, lead), 1) << weapon;
        ASSERT_NE(shipWeaponLockPoint(ship, weapon, &lock), 0) << weapon;
        EXPECT_EQ(lock.x, lead[0]) << weapon;
        EXPECT_EQ(lock.y, lead[1]) << weapon;
        EXPECT_EQ(lock.z, lead[2]) << weapon;
        EXPECT_GT(lead[2], 300.0f) << "led ahead of the target, weapon " << weapon;
    }
    float beam[3], torpedo[3];
    LeadPoint(ship, MountFamily::Banks, beam);
    LeadPoint(ship, MountFamily::Tubes, torpedo);
    EXPECT_GT(torpedo[2], beam[2]) << "the slower torpedo is led farther";

    // Without a forward mount of the family there is no lead point.
    ShipRecord* aftOnly = ships.armed("Aft", {0, 0, 0}, {{{0, 0, 0}, {0, 0, -1}, kBeamArc}}, {});
    EXPECT_EQ(ComputeLeadPoint(aftOnly, MountFamily::Banks, point, reach, steps), 0);
    EXPECT_EQ(ComputeLeadPoint(aftOnly, MountFamily::Tubes, point, reach, steps), 0);
    Point3D lock{};
    EXPECT_EQ(shipWeaponLockPoint(aftOnly, 0, &lock), 0);
}

TEST_F(AimTest, TheShootingEntriesAsATable) {
    // A target 1000 ahead with a part 150 to its right; a space object
    // ahead and to the right, out of the target's way; the shooter with a bank and a tube forward,
    // and an aft bank and tube (index 1).
    ShipRecord* target = plain("Target", {0, 0, 1000});
    const int part = ships.target(target, "Sensors", {{150, 0, 0}});
    Subtarget sensors;
    sensors.kind = kSubtargetResource;
    sensors.partIndex = part;
    sensors.areaIndex = 0;
    sensors.polygon = 0;
    Subtarget nowhere = sensors;
    nowhere.areaIndex = 2;  // no such area: no aim point
    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjAsteroid);
    objmgrGetObject3D(rock)->position = Point3D{250, 0, 800};
    const Mount aftBank{{0, 0, 0}, {0, 0, -1}, kBeamArc};
    const Mount aftTube{{0, 0, 0}, {0, 0, -1}, kTorpedoArc};
    enum Entry { AtSubtarget, AtObject, AtShipPoint };
    struct Case {
        const char* name;
        Entry entry;
        MountFamily family;
        const Subtarget* subtarget;
        int mount;  // for the ship point: given, or -1
        int mask;
        int fired;
        Vector3d aimedAt;
    };
    const Case cases[] = {
        {"zeltor at a sub-target",
         AtSubtarget,
         MountFamily::Banks,
         &sensors,
         -1,
         kFireForward,
         1,
         {150, 0, 1000}},
        {"photon at a sub-target",
         AtSubtarget,
         MountFamily::Tubes,
         &sensors,
         -1,
         kFireForward,
         1,
         {150, 0, 1000}},
        {"a sub-target without a point",
         AtSubtarget,
         MountFamily::Banks,
         &nowhere,
         -1,
         kFireForward,
         0,
         {}},
        {"only aft mounts asked", AtSubtarget, MountFamily::Banks, &sensors, -1, kFireAft, 0, {}},
        {"zeltor at an object",
         AtObject,
         MountFamily::Banks,
         nullptr,
         -1,
         kFireForward,
         1,
         {250, 0, 800}},
        {"photon at an object",
         AtObject,
         MountFamily::Tubes,
         nullptr,
         -1,
         kFireForward,
         1,
         {250, 0, 800}},
        {"a ship point, mount chosen",
         AtShipPoint,
         MountFamily::Banks,
         nullptr,
         -1,
         kFireForward | kFireAft,
         1,
         {-100, 0, 1000}},
        {"a ship point, bank given",
         AtShipPoint,
         MountFamily::Banks,
         nullptr,
         0,
         kFireForward,
         1,
         {-100, 0, 1000}},
        // A given mount must match the mask and bear on the point.
        {"a given bank outside the mask",
         AtShipPoint,
         MountFamily::Banks,
         nullptr,
         0,
         kFireAft,
         0,
         {}},
        {"a given bank not bearing", AtShipPoint, MountFamily::Banks, nullptr, 1, kFireAft, 0, {}},
        {"a given tube",
         AtShipPoint,
         MountFamily::Tubes,
         nullptr,
         0,
         kFireForward,
         1,
         {-100, 0, 1000}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[16];
        std::snprintf(name, sizeof name, "S%d", n++);
        ShipRecord* s = ships.armed(name, {0, 0, 0}, {kAheadBank, aftBank}, {kAheadTube, aftTube});
        int fired = 0;
        switch (c.entry) {
            case AtSubtarget:
                fired = c.family == MountFamily::Tubes
                            ? ShootPhotonAtSubtarget(s, target, *c.subtarget, c.mask)
                            : ShootZeltorAtSubtarget(s, target, *c.subtarget, c.mask);
                break;
            case AtObject:
                fired = c.family == MountFamily::Tubes ? ShootPhotonAtObject(s, rock, c.mask)
                                                       : ShootZeltorAtObject(s, rock, c.mask);
                break;
            case AtShipPoint:
                fired = c.family == MountFamily::Tubes
                            ? ShootPhotonAtShipPoint(s, c.mount, target, Vector3d(-100, 0, 0),
                                                     LineOfFire::Unchecked, c.mask)
                            : ShootZeltorAtShipPoint(s, c.mount, target, Vector3d(-100, 0, 0),
                                                     LineOfFire::Unchecked, c.mask);
                break;
        }
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(ArmedShips::requests(s, c.family), c.fired);
        if (!c.fired) continue;
        Vector3d expected = c.aimedAt;
        expected.Normalize();
        EXPECT_NEAR((ArmedShips::request(s, 0, c.family).direction - expected).Length(), 0.0, 1e-4);
        if (c.entry == AtObject) {
            char line[64];
            std::snprintf(line, sizeof line, "Trying to shoot %s 0 on %s\n",
                          c.family == MountFamily::Tubes ? "photon" : "zeltor", name);
            EXPECT_TRUE(logged(line));
        }
    }
}

TEST_F(AimTest, TheTorpedoRefinementBetweenTwoSteps) {
    struct Case {
        const char* name;
        Vector3d aim, p1, p0;
        double r1, r0;
        int found;
    };
    const Case cases[] = {
        {"still launch point", {30, 40, 500}, {0, 0, 0}, {0, 0, 0}, 510.0, 490.0, 1},
        {"moving launch point", {300, -50, 800}, {10, 0, 5}, {0, 0, 0}, 860.0, 840.0, 1},
        // The aim point on the line of the launch motion: no turn off v.
        {"aim on the launch line", {0, 0, 900}, {0, 0, 10}, {0, 0, 0}, 895.0, 880.0, 1},
        // The front cannot reach sideways that far: no direction.
        {"no solution", {1000, 0, 0}, {0, 0, 100}, {0, 0, 0}, 10.0, 5.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3d d(1, 1, 1);
        ASSERT_EQ(RefinePhotonLead(c.aim, c.p1, c.p0, c.r1, c.r0, d), c.found);
        if (!c.found) {
            EXPECT_EQ(d, Vector3d());
            continue;
        }
        EXPECT_NEAR(d.Length(), 1.0, 1e-12);
        // The aim point lies on the front between the steps: on the line
        // through p0 + r0 d and p1 + r1 d, between them.
        const Vector3d y = c.p0 + d * c.r0;
        const Vector3d x = c.p1 + d * c.r1;
        EXPECT_NEAR(DistanceToSegment(y, x, c.aim), 0.0, 1e-6);
        EXPECT_NEAR(PhotonLeadBetweenSteps(c.aim, c.p1, c.p0, c.r1, c.r0, d), 1.0, 1e-9);
    }
}

}  // namespace
