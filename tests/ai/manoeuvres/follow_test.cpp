// Following a leader: the approach chosen for each situation, the path that
// stays continuous between its legs and never crosses the pattern sphere,
// the heading blend near the point, and a leader that is no ship.
#include "ai/manoeuvres/follow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/manoeuvres/travel_ships.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "space/world/objmgr.h"

namespace {

using aitest::near;

class FollowTest : public aitest::TravelTest {
protected:
    void SetUp() override {
        TravelTest::SetUp();
        ship = flyer("Wingman", {});
    }
    FollowStep step(const Vector3d& at, const Vector3d& offset) {
        return FollowPatternStep(ship, at, {}, Matrix3d().SetIdentity(), offset, 0.05);
    }

    ShipRecord* ship = nullptr;
};

TEST_F(FollowTest, TheApproachAsATable) {
    const double c = std::cos(2.0 * std::acos(-1.0) / 3.0),
                 s = std::sin(2.0 * std::acos(-1.0) / 3.0);
    struct Case {
        const char* name;
        Vector3d at;      // the follower; the leader at the origin facing +z
        Vector3d offset;  // the pattern point
        FollowApproach approach;
    };
    const Case cases[] = {
        // Behind, the point ahead, outside the pattern sphere: around it.
        {"behind, point ahead, far", {0, 0, -300}, {0, 0, 100}, FollowApproach::Tangent},
        // Behind within the pattern radius: the inner circle.
        {"behind, point ahead, close", {0, 0, -50}, {0, 0, 100}, FollowApproach::InnerCircle},
        // Beyond the point as the leader sees it: straight in.
        {"beyond the point", {30, 0, 300}, {0, 0, 100}, FollowApproach::Direct},
        // Level with the point: straight in.
        {"level with the point", {200, 0, 100}, {0, 0, 100}, FollowApproach::Direct},
        // Inside the sphere over the leader-to-point diameter: straight in.
        {"between leader and point", {10, 0, 50}, {0, 0, 100}, FollowApproach::Direct},
        {"on the point", {0, 0, 100}, {0, 0, 100}, FollowApproach::Direct},
        // On the pattern sphere on the far side: inner circle, empty first arc.
        {"dL = r", Vector3d(s, 0, c) * 100, {0, 0, 100}, FollowApproach::InnerCircle},
        {"zero offset", {0, 0, -500}, {}, FollowApproach::Direct},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const FollowStep f = step(k.at, k.offset);
        EXPECT_EQ(f.approach, k.approach);
    }
}

TEST_F(FollowTest, EdgeGoals) {
    // On the point: no move, the leader's heading.
    FollowStep f = step({0, 0, 100}, {0, 0, 100});
    EXPECT_TRUE(near(f.goalPoint, Vector3d(0, 0, 100)));
    EXPECT_TRUE(near(f.goalDirection, Vector3d(0, 0, 1)));
    // dL = r on the far side: the goal point already on the pattern sphere.
    const double c = std::cos(2.0 * std::acos(-1.0) / 3.0),
                 s = std::sin(2.0 * std::acos(-1.0) / 3.0);
    f = step(Vector3d(s, 0, c) * 100, {0, 0, 100});
    EXPECT_NEAR(f.goalPoint.Length(), 100.0, 1e-9);
    EXPECT_GT(f.goalPoint.z, 100 * c) << "moving round towards the point";
    // Zero offset: straight at the leader, one top-speed step.
    f = step({0, 0, -1000}, {});
    EXPECT_TRUE(near(f.goalPoint, Vector3d(0, 0, -995), 1e-9));
    EXPECT_TRUE(near(f.goalDirection, Vector3d(0, 0, 1)));
}

TEST_F(FollowTest, TheHeadingIsAThirdTurnedAtATenthOfTheRadius) {
    // Radius 20: 2 units beside the point, path direction (-1, 0, 0), the
    // leader's nose (0, 0, 1); a third of the right angle from the nose.
    const FollowStep f = step({2, 0, 100}, {0, 0, 100});
    EXPECT_EQ(f.approach, FollowApproach::Direct);
    EXPECT_TRUE(near(f.goalDirection, Vector3d(-0.5, 0, std::sqrt(0.75)), 1e-9));
    // At 0.05 R the nose, at 0.2 R the path.
    EXPECT_TRUE(near(step({0.99, 0, 100}, {0, 0, 100}).goalDirection, Vector3d(0, 0, 1)));
    EXPECT_TRUE(near(step({4, 0, 100}, {0, 0, 100}).goalDirection, Vector3d(-1, 0, 0), 1e-9));
}

TEST_F(FollowTest, ThePathIsContinuousAndNeverCrossesTheLeader) {
    // The follower put on its goal point each step: a leg change that
    // jumped would show as a step longer than the top speed allows. On the
    // pattern sphere itself the tangent and the inner-circle approach both
    // run along the great circle, so either may follow the first.
    struct Case {
        const char* name;
        Vector3d from;
        FollowApproach first;
    };
    const Case cases[] = {
        {"from far behind", {0, 30, -400}, FollowApproach::Tangent},
        {"from close behind", {0, 10, -60}, FollowApproach::InnerCircle},
        {"from the side inside", {70, 0, 0}, FollowApproach::InnerCircle},
    };
    const Vector3d offset(0, 0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3d at = c.from;
        EXPECT_EQ(step(at, offset).approach, c.first);
        double longest = 0.0, closest = 1e9;
        for (int i = 0; i < 2000; ++i) {
            const FollowStep f = step(at, offset);
            longest = std::max(longest, (f.goalPoint - at).Length());
            if (f.approach != FollowApproach::Direct)
                closest = std::min(closest, f.goalPoint.Length());
            at = f.goalPoint;
        }
        EXPECT_LE(longest, 100 * 0.05 + 1e-6);
        EXPECT_GE(closest, std::min(100.0, c.from.Length()) - 1e-6) << "inside the pattern sphere";
        EXPECT_LT((at - offset).Length(), 0.5) << "not at the point";
    }
}

TEST_F(FollowTest, TheProcessFollowsAShipThroughItsTrackerAndFailsOnAnObject) {
    ShipRecord* leader = flyer("Leader", {0, 0, 1000});
    face(leader, {1, 0, 0});
    RFollowPattern follow(ShipVar(ship), ShipVar(leader), PointVar({0, 0, -100}), PointVar({}),
                          PointVar({}));
    EXPECT_EQ(follow.Run(), kRunning);
    // The point 100 behind the leader in its frame: (-100, 0, 1000).
    const FollowStep f = FollowPatternStep(
        ship, {}, {0, 0, 1000}, Matrix3d(leader->object->orientation.m), {0, 0, -100}, 0.05);
    EXPECT_TRUE(near(follow.Output()->GetVector3(0), f.goalPoint, 1e-6));
    EXPECT_TRUE(near(follow.Output()->GetVector3(1), f.goalDirection, 1e-6));

    SpaceObject* rock = objmgrAddExternal(objectCreate(), kObjPlanet);
    RFollowPattern object(ShipVar(ship), ObjectVar(rock), PointVar({0, 0, -100}), PointVar({}),
                          PointVar({}));
    EXPECT_EQ(object.Run(), kFailed);
    EXPECT_TRUE(logged("RFollowPattern: the leader is not a ship\n"));
}

}  // namespace
