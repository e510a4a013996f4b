/*
 * Checks point particles and the streaks that emit them, on a fixed step of 10 ms so that counts
 * and ages can be worked out by hand. Updating adds growth to a point's intensity, ages it, and
 * lets a streak emit whenever its accumulator holds a whole point. Objects that carry points or
 * streaks must be released through pointmgrReleaseObject before they are freed.
 */
#include "space/effects/pointmgr.h"

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "shell/frameclock.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class PointmgrTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        gameClearLastSimulatedTick();  // 10 ms steps
    }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) pointmgrUpdateAll();
    }
};

TEST_F(PointmgrTest, IntensityIsClampedAndGrowthStops) {
    const Point3D at = {0, 0, 0}, still = {0, 0, 0};
    PointParticle* bright = pointmgrAddPoint(nullptr, nullptr, &at, &still, 5, 2.5f, 0.0f, 10000);
    EXPECT_EQ(bright->intensity, kPointIntensityMax);
    PointParticle* rising = pointmgrAddPoint(nullptr, nullptr, &at, &still, 5, 1.9f, 20.0f, 10000);
    PointParticle* falling =
        pointmgrAddPoint(nullptr, nullptr, &at, &still, 5, 0.1f, -20.0f, 10000);
    // One step adds 20 * 0.01 = 0.2, so 1.9 would reach 2.1 and 0.1 would fall to -0.1. Both are
    // held at the limit, and the growth is set to zero there.
    ticks(1);
    EXPECT_EQ(rising->intensity, kPointIntensityMax);
    EXPECT_EQ(rising->growth, 0.0f);
    EXPECT_EQ(falling->intensity, 0.0f);
    EXPECT_EQ(falling->growth, 0.0f);
}

TEST_F(PointmgrTest, ABreakUpStreakEmitsTenASecondWithTheAccumulator) {
    Object3D* ship = objectCreate();
    const Point3D at = {0, 0, 0}, velocity = {0, 0, 5};
    const u8 colours[2] = {3, 4};
    StreakEmitter* s = pointmgrAddStreak(ship, ship, &at, &velocity, 10.0f, 0.5235988f, 2.0f,
                                         -0.375f, 4000, colours, 2);
    EXPECT_EQ(s->flags, 0u) << "a new streak emits";
    // At 10 points a second each tick adds 0.1 to the accumulator.
    ticks(9);  // 90 ms: 0.9 points
    EXPECT_EQ(pointmgrPointCount(), 0);
    ticks(1);  // 100 ms: the first point
    EXPECT_EQ(pointmgrPointCount(), 1);
    ticks(90);  // 1 s
    EXPECT_EQ(pointmgrPointCount(), 10);
    PointParticle* oldest = pointmgrFirstPoint();
    while (oldest->next) oldest = oldest->next;
    EXPECT_EQ(oldest->attachedObject, nullptr) << "emitted in world space";
    // The oldest point was emitted at 0.1 s and is now 0.9 s old, so it has lost 0.375 * 0.9 =
    // 0.3375.
    EXPECT_NEAR(oldest->intensity, kPointIntensityMax - 0.375f * 0.9f, 1e-3);
    // Hidden, it emits nothing; shown, it goes on.
    pointmgrSetHidden(ship, 1);
    ticks(100);
    EXPECT_EQ(pointmgrPointCount(), 10);
    pointmgrSetHidden(ship, 0);
    ticks(200);
    // Two seconds add 20 points to the 10; the hidden second is not made up for.
    EXPECT_EQ(pointmgrPointCount(), 30);
    ticks(120);  // past 4 s of age the first points die
    // 12 more points would make 42, but those of the first second are now over 4 s old and gone.
    EXPECT_LT(pointmgrPointCount(), 42);
    // The ship goes: the points go on, the streak is freed.
    pointmgrReleaseObject(ship);
    const int alive = pointmgrPointCount();
    EXPECT_EQ(pointmgrFirstStreak(), nullptr);
    // With the streak gone nothing is added, and the next points are still about a second from
    // their end, so the count must hold.
    ticks(1);
    EXPECT_EQ(pointmgrPointCount(), alive);
    objectFree(ship);
}

TEST_F(PointmgrTest, AttachedPointsFinishInWorldSpace) {
    Object3D* ship = objectCreate();
    objectSetPosition(ship, 50, 0, 0);
    const Point3D at = {1, 0, 0}, still = {0, 0, 0};
    PointParticle* p = pointmgrAddPoint(ship, ship, &at, &still, 1, 1.0f, 0.0f, 1000);
    EXPECT_FLOAT_EQ(pointmgrWorldPosition(p).x, 51.0f);
    // Releasing turns the offset 1 into the world position 50 + 1 = 51, so the point no longer
    // depends on the ship.
    pointmgrReleaseObject(ship);
    EXPECT_EQ(p->rootObject, nullptr);
    EXPECT_FLOAT_EQ(p->position.x, 51.0f);
    objectFree(ship);
}

TEST_F(PointmgrTest, AZeroDirectionLogsForEveryPointAndEmitsNone) {
    const Point3D at = {0, 0, 0}, zero = {0, 0, 0};
    const u8 colour = 1;
    // 100 points a second over 10 ms makes exactly one point due.
    pointmgrAddStreak(nullptr, nullptr, &at, &zero, 100.0f, 0.5f, 1.0f, 0.0f, 1000, &colour, 1);
    ticks(1);  // one point due
    EXPECT_EQ(pointmgrPointCount(), 0);
    EXPECT_TRUE(logHas("Couldn't find normal, direction a singularity\n"));
}

}  // namespace
