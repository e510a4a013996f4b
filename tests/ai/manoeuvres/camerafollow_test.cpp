// The camera follow processes: the chase path each camera position takes
// (straight, tangent, sphere, half circle, circle through three points,
// the camera on the segment, distance 0), the fixed offset's three exact
// steps and its caps, and the limits of the camera's speed and turn rate
// over its last steps.
#include "ai/manoeuvres/camerafollow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "ship/core/ship.h"

namespace {

using aitest::AITest;

// The radius of the circle through three points.
double circumradius(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    const double area = Vector3d::Cross(b - a, c - a).Length() / 2.0;
    return (b - c).Length() * (a - c).Length() * (a - b).Length() / (4.0 * area);
}

// How far c lies off the line through a and b, as a share of |c - a|.
double offLine(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    Vector3d line = b - a;
    line.Normalize();
    return Vector3d::Cross(line, c - a).Length() / (c - a).Length();
}

class CameraFollowTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);  // dt 0.05
        leader = ships.make("Leader");
        camera = ships.make("external camera");
        // Top speed 1000, half the forward acceleration 200, turn rates 1.
        camera->maxVelocity = 1000.0f;
        camera->maxAcceleration[2] = 400.0f;
        for (float& w : camera->maxAngularVelocity) w = 1.0f;
        GetShipAI(camera);
    }

    void placeCamera(const Vector3d& at) {
        shipSetPosition(camera, float(at.x), float(at.y), float(at.z));
    }

    // One step of RCameraFollow from the camera's position.
    void follow(double distance, double angle, Vector3d& point, Vector3d& direction) {
        RCameraFollow p(ShipVar(camera), ShipVar(leader), DoubleVar(distance), DoubleVar(angle),
                        PointVar({}), PointVar({0, 0, 1}));
        EXPECT_EQ(p.Run(), kRunning);
        point = p.Output()->GetVector3(0);
        direction = p.Output()->GetVector3(1);
    }

    aitest::AgentShips ships;
    ShipRecord* leader = nullptr;
    ShipRecord* camera = nullptr;
};

TEST(Max3Test, TheLargestAndTheFirstOfEqualOnes) {
    EXPECT_EQ(Max3(1, 3, 2), 3);
    EXPECT_EQ(Max3(-1, -3, -2), -1);
    EXPECT_EQ(Max3(2, 2, 2), 2);
    // +0 and -0 compare equal: the first is kept.
    EXPECT_FALSE(std::signbit(Max3(0.0, -0.0, -0.0)));
    EXPECT_TRUE(std::signbit(Max3(-0.0, 0.0, -1.0)));
}

// The leader at the origin faces +z: its tail is -z. d 1000, pi/4 off the
// tail on the camera's side (x > 0): the spot G = (707.1, 0, -707.1).
TEST_F(CameraFollowTest, ThePathEachCameraPositionTakes) {
    enum class Path { Straight, Tangent, Sphere, HalfCircle, ThreePoints };
    struct Case {
        const char* name;
        Vector3d camera;
        double distance, angle;
        Path path;
    };
    const double quarter = std::numbers::pi / 4.0;
    const Case cases[] = {
        {"behind within the angle: straight", {100, 0, -5000}, 1000, quarter, Path::Straight},
        {"beyond the spot's plane: straight", {6000, 0, -4000}, 1000, quarter, Path::Straight},
        {"far in front: the tangent", {500, 0, 5000}, 1000, quarter, Path::Tangent},
        {"on the sphere in front: along it", {600, 0, 800}, 1000, quarter, Path::Sphere},
        {"close beside: the half circle", {300, 0, 300}, 1000, quarter, Path::HalfCircle},
        {"between the leader and the spot: the circle through both",
         {300, 0, -200},
         1000,
         quarter,
         Path::ThreePoints},
        // The circle through three points on one line has no centre.
        {"on the segment to the spot: straight",
         {400, 0, 0},
         1000,
         std::numbers::pi / 2.0,
         Path::Straight},
        {"distance 0: straight at the leader", {300, 0, 5000}, 0, quarter, Path::Straight},
    };
    for (const Case& c : cases) {
        placeCamera(c.camera);
        Vector3d point, direction;
        follow(c.distance, c.angle, point, direction);
        ASSERT_TRUE(std::isfinite(point.Length() + direction.Length())) << c.name;
        const Vector3d spot = c.distance == 0.0
                                  ? Vector3d()
                                  : Vector3d(std::sin(c.angle), 0, -std::cos(c.angle)) * c.distance;
        const double moved = (point - c.camera).Length();
        EXPECT_GT(moved, 1.0) << c.name;
        EXPECT_LT(moved, 1000.0 * 0.05 + 1e-6) << c.name << ": never above the top speed";
        Vector3d look = -point;
        look.Normalize();
        EXPECT_NEAR((direction - look).Length(), 0.0, 1e-9) << c.name;
        EXPECT_NEAR(point.y, 0.0, 1e-9) << c.name << ": in the plane of the tail and the camera";
        switch (c.path) {
            case Path::Straight:
                EXPECT_LT(offLine(c.camera, spot, point), 1e-9) << c.name;
                EXPECT_LT((point - spot).Length(), (c.camera - spot).Length()) << c.name;
                break;
            case Path::Tangent:
                // The line from the camera touches the sphere of radius d.
                EXPECT_NEAR(Vector3d::Cross(point - c.camera, c.camera).Length() / moved,
                            c.distance, 1e-6)
                    << c.name;
                break;
            case Path::Sphere:
                EXPECT_NEAR(point.Length(), c.distance, 1e-6) << c.name;
                EXPECT_LT(point.z, c.camera.z) << c.name << ": round towards the tail";
                break;
            case Path::HalfCircle:
                EXPECT_NEAR(circumradius({}, c.camera, point), c.distance / 2.0, 1e-3) << c.name;
                EXPECT_GT(point.Length(), c.camera.Length()) << c.name << ": outwards";
                break;
            case Path::ThreePoints:
                EXPECT_NEAR(circumradius({}, c.camera, point), circumradius({}, c.camera, spot),
                            1e-3)
                    << c.name;
                EXPECT_LT((point - spot).Length(), (c.camera - spot).Length()) << c.name;
                break;
        }
    }
}

TEST_F(CameraFollowTest, DistanceZeroEndsOnTheLeader) {
    placeCamera({0, 0.1f, 0});  // reached within the step
    Vector3d point, direction;
    follow(0.0, 1.0, point, direction);
    EXPECT_NEAR(point.Length(), 0.0, 1e-9);
    EXPECT_TRUE(std::isfinite(direction.Length()));
}

TEST_F(CameraFollowTest, TheOffsetExactlyForThreeStepsThenLimited) {
    leader->maxVelocity = 100.0f;
    leader->maxAcceleration[2] = 1000.0f;  // 1200 x 0.05 = 60 a step
    placeCamera({0, 0, -20000});           // at rest
    RCameraFollow2 p(ShipVar(camera), ShipVar(leader), DoubleVar(0), DoubleVar(100),
                     DoubleVar(-500), PointVar({}), PointVar({0, 0, 1}));
    const Vector3d spot(0, 100, -500);
    Vector3d look = -spot;
    look.Normalize();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.Run(), kRunning);
        EXPECT_EQ(p.Output()->GetVector3(0), spot) << "exact step " << i;
        EXPECT_NEAR((p.Output()->GetVector3(1) - look).Length(), 0.0, 1e-12);
    }
    // The camera was not moved: from rest it closes by one step's
    // acceleration, 60 x 0.05.
    EXPECT_EQ(p.Run(), kRunning);
    const Vector3d from(0, 0, -20000);
    Vector3d way = spot - from;
    way.Normalize();
    EXPECT_NEAR((p.Output()->GetVector3(0) - (from + way * 3.0)).Length(), 0.0, 1e-6);
    EXPECT_EQ(p.openingSteps, 3u);
}

TEST_F(CameraFollowTest, TheSpeedCapAsATable) {
    struct Case {
        const char* name;
        float leaderTop;
        double speed;     // the camera's speed over its last two steps
        double expected;  // its speed this step
    };
    // The leader's forward acceleration 1000: 1200 x 0.05 = 60 a step.
    const Case cases[] = {
        {"from rest: one step's acceleration", 100, 0, 60},
        {"a slow leader still allows 800", 100, 790, 800},
        {"a fast leader: 1.2 times its top speed", 1000, 1190, 1200},
        {"above the cap: down by one step's change", 100, 2000, 1940},
    };
    for (const Case& c : cases) {
        leader->maxVelocity = c.leaderTop;
        leader->maxAcceleration[2] = 1000.0f;
        // Flying straight at the spot far ahead along +z.
        const Vector3d at(0, 0, -100000);
        const double step = c.speed * 0.05;
        placeCamera(at);
        camera->historyPosition[1].z = float(at.z - step);
        camera->historyPosition[0].z = float(at.z - 2 * step);
        RCameraFollow2 p(ShipVar(camera), ShipVar(leader), DoubleVar(0), DoubleVar(0), DoubleVar(0),
                         PointVar({}), PointVar({0, 0, 1}));
        p.openingSteps = 3;
        p.Run();
        EXPECT_NEAR((p.Output()->GetVector3(0) - at).Length(), c.expected * 0.05, 1e-2) << c.name;
        EXPECT_NEAR(p.Output()->GetVector3(0).x, 0.0, 1e-9) << c.name;
    }
}

TEST_F(CameraFollowTest, TheTurnRateAsATable) {
    struct Case {
        const char* name;
        double previousRate;  // about +y over the last steps, radians per second
        double wantedAngle;   // of the desired point off the last step's line
        double turned;        // the angle turned this step
    };
    // Turn cap 1.1: rates up to 1.65; acceleration 2, 0.1 a step; dt 0.05.
    const Case cases[] = {
        {"straight on", 0, 0, 0},
        {"a turn from straight flight: one step's change", 0, HALF_PI, 0.1 * 0.05},
        {"a turn kept up", 1.0, HALF_PI, 1.1 * 0.05},
        {"at the cap it stays", 1.65, HALF_PI, 1.65 * 0.05},
        {"far above the cap: down by one step's change", 3.0, 0, 2.9 * 0.05},
        {"the other way far above the cap", -3.0, 0, 2.9 * 0.05},
    };
    for (const Case& c : cases) {
        // Two steps of 0.05 s and 40 units, turned by the previous rate.
        const Vector3d h2(0, 0, -80);
        const Vector3d m0(0, 0, 1);
        const Vector3d m = RotateAboutAxis(m0, {0, 1, 0}, c.previousRate * 0.05);
        const Vector3d h1 = h2 + m0 * 40.0;
        const Vector3d x = h1 + m * 40.0;
        placeCamera(x);
        camera->historyPosition[0] = {float(h2.x), float(h2.y), float(h2.z)};
        camera->historyPosition[1] = {float(h1.x), float(h1.y), float(h1.z)};
        // The last step's line as the camera's floats hold it.
        Vector3d m1 = Widen(camera->object->position) - Widen(camera->historyPosition[1]);
        m1.Normalize();
        const Vector3d wanted = RotateAboutAxis(m1, {0, 1, 0}, c.wantedAngle);
        Vector3d position, direction;
        LimitCameraMotion(camera, 800, 60, 1.1, 2.0, 0.05,
                          Widen(camera->object->position) + wanted * 1000.0, {0, 0, 1}, position,
                          direction);
        Vector3d motion = position - Widen(camera->object->position);
        motion.Normalize();
        EXPECT_NEAR(SafeAcos(motion.Dot(m1)), c.turned, 1e-5) << c.name;
        EXPECT_EQ(direction, Vector3d(0, 0, 1)) << c.name;
    }
}

}  // namespace
