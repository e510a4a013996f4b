// The line-of-fire test as tables: which ships are tested at all (in front,
// near, or within 30 degrees of the line when farther), a flight too short
// to test, the margins of beams and torpedoes, the number of steps walked
// by the time step, and every ship that never blocks.
#include "ai/combat/lineoffire.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "ai/ai_test_support.h"
#include "ai/flight/armed_ships.h"
#include "ai/plans/shipai.h"
#include "krx/core/textfield.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;

const Vector3d kStart(0, 0, 0);
const Vector3d kAlongZ(0, 0, 1);

class LineOfFireTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 100);
        shooter = ships.armed("Shooter", {0, 0, 0}, {}, {});
        // A beam front and a torpedo both move 100 units a step.
        shooter->primaryVelocity = 100.0f;
        shooter->secondaryVelocity = 100.0f;
        shooter->secondaryAcceleration = 1000.0f;
    }
    // A ship after the shooter in the list (not moved yet this frame).
    ShipRecord* other(Point3D at, float radius) {
        char name[16];
        std::snprintf(name, sizeof name, "Other%d", count++);
        ShipRecord* ship = ships.make(name, at.x, at.y, at.z);
        ship->radius = ship->object->radius = radius;
        return ship;
    }
    ArmedShips ships;
    ShipRecord* shooter = nullptr;
    int count = 0;
};

TEST_F(LineOfFireTest, WhichShipsAreMetAsATable) {
    struct Case {
        const char* name;
        bool torpedo;
        Point3D at;
        float radius;
        double dt;
        double flight;
        int hit;
    };
    const Case cases[] = {
        // Exactly abeam (cosine 0) is tested; a hair behind never.
        {"abeam", false, {30, 0, 0}, 50, 0.1, 2.0, 1},
        {"slightly behind", false, {30, 0, -0.01f}, 50, 0.1, 2.0, 0},
        // 1000 units away any ship in front is tested; beyond, only within
        // cosine 0.866 of the line (this one is at cosine 0.8).
        {"1000 units, 37 degrees off", false, {600, 0, 800}, 600, 0.1, 2.0, 1},
        {"1000.5 units, 37 degrees off", false, {600.3f, 0, 800.4f}, 600, 0.1, 2.0, 0},
        {"1000.5 units, on the line", false, {0, 0, 1000.5f}, 20, 0.1, 2.0, 1},
        // A flight below 0.9 steps tests no step.
        {"flight of 0.85 steps", false, {30, 0, 0}, 50, 0.1, 0.085, 0},
        {"flight of 0.95 steps", false, {30, 0, 0}, 50, 0.1, 0.095, 1},
        // A ship on the very start of the line gives it no direction.
        {"at the start", false, {0, 0, 0}, 50, 0.1, 2.0, 0},
        // A beam passes within 1.1 radii, a torpedo within 1.2.
        {"beam margin", false, {55, 0, 50}, 48, 0.1, 2.0, 0},
        {"torpedo margin", true, {55, 0, 50}, 48, 0.1, 2.0, 1},
        {"torpedo, abeam", true, {30, 0, 0}, 50, 0.1, 2.0, 1},
        {"torpedo, behind", true, {30, 0, -5}, 50, 0.1, 2.0, 0},
        // The walk: max(16, min(32 samples, 1 / dt)) steps.
        {"dt 0.1, step 16", false, {0, 0, 1550}, 1, 0.1, 100.0, 1},
        {"dt 0.1, step 17", false, {0, 0, 1650}, 1, 0.1, 100.0, 0},
        {"dt 0.01, step 32", false, {0, 0, 3150}, 1, 0.01, 100.0, 1},
        {"dt 0.01, step 33", false, {0, 0, 3250}, 1, 0.01, 100.0, 0},
        // A torpedo starts at sample 1 of a ship that has not moved yet, so
        // its walk has one step less.
        {"torpedo, dt 0.1, step 15", true, {0, 0, 1450}, 1, 0.1, 100.0, 1},
        {"torpedo, dt 0.1, step 16", true, {0, 0, 1550}, 1, 0.1, 100.0, 0},
    };
    for (const Case& c : cases) {
        ShipRecord* s = other(c.at, c.radius);
        const int hit = c.torpedo ? TorpedoWouldHitShip(shooter, s, c.dt, c.flight, kStart, kAlongZ)
                                  : BeamWouldHitShip(shooter, s, c.dt, c.flight, kStart, kAlongZ);
        EXPECT_EQ(hit, c.hit) << c.name;
    }
}

TEST_F(LineOfFireTest, AShipThatMovedAlreadyIsMetAtItsPlaceFirst) {
    // Both predicted paths were made off the line; both ships are on it now.
    ShipRecord* early = other({500, 0, 50}, 10);
    ShipRecord* late = other({500, 0, 50}, 10);
    for (ShipRecord* s : {early, late}) {
        GetShipAI(s);
        s->object->position = Point3D{0, 0, 50};
    }
    // Before the shooter in the list: moved this frame, so a beam's first
    // step meets it where it is.
    shipMoveToHead(early);
    EXPECT_EQ(BeamWouldHitShip(shooter, early, 0.1, 2.0, kStart, kAlongZ), 1);
    // After the shooter: only its path counts.
    EXPECT_EQ(BeamWouldHitShip(shooter, late, 0.1, 2.0, kStart, kAlongZ), 0);
    // A torpedo follows the path alone.
    EXPECT_EQ(TorpedoWouldHitShip(shooter, early, 0.1, 2.0, kStart, kAlongZ), 0);
}

TEST_F(LineOfFireTest, ShipsThatNeverBlockAsATable) {
    ShipRecord* target = other({0, 0, 5000}, 50);
    ShipRecord* blocker = other({0, 0, 500}, 50);
    blocker->primaryVelocity = 100.0f;  // when it shoots
    struct Case {
        const char* name;
        void (*change)(ShipRecord* blocker);
        bool blockerIsTarget;
        bool blockerShoots;
        MountFamily family;
        int blocked;
    };
    const Case cases[] = {
        {"a ship in the line", [](ShipRecord*) {}, false, false, MountFamily::Banks, 1},
        {"a ship in the torpedo's line", [](ShipRecord*) {}, false, false, MountFamily::Tubes, 1},
        {"the target", [](ShipRecord*) {}, true, false, MountFamily::Banks, 0},
        {"the shooter", [](ShipRecord*) {}, false, true, MountFamily::Banks, 0},
        {"cloaked", [](ShipRecord* s) { s->flags |= kShipCloaked; }, false, false,
         MountFamily::Banks, 0},
        {"hidden", [](ShipRecord* s) { s->flags |= kShipHidden; }, false, false, MountFamily::Banks,
         0},
        {"out of play", [](ShipRecord* s) { s->flags |= kShipOutOfPlay; }, false, false,
         MountFamily::Banks, 0},
        {"another star system", [](ShipRecord* s) { s->location.system[2] = 4; }, false, false,
         MountFamily::Banks, 0},
        {"the external camera", [](ShipRecord* s) { copyTextField(s->name, "External Camera"); },
         false, false, MountFamily::Banks, 0},
    };
    for (const Case& c : cases) {
        const u32 flags = blocker->flags;
        const GalaxyLocation location = blocker->location;
        c.change(blocker);
        ShipRecord* from = c.blockerShoots ? blocker : shooter;
        const Vector3d start = c.blockerShoots ? Vector3d(0, 0, 300) : kStart;
        EXPECT_EQ(LineOfFireBlocked(from, 0, c.family, c.blockerIsTarget ? blocker : target, 0.1,
                                    2.0, start, kAlongZ),
                  c.blocked)
            << c.name;
        blocker->flags = flags;
        blocker->location = location;
        copyTextField(blocker->name, "Blocker");
    }
}

}  // namespace
