// Fleeing: the escape direction weighted by one over each enemy's distance,
// the urgency ramp between 25000 and 30000, the pulls that cancel, the
// ships that never count (the camera, enemies on the ship's own position)
// and those that do (an enemy at another location).
#include "ai/manoeuvres/flee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/manoeuvres/travel_ships.h"

namespace {

using aitest::near;

struct Enemy {
    const char* name;
    Vector3d at;
    bool listed = true;      // in the agent's enemy list
    bool elsewhere = false;  // at another galaxy location
};

class FleeTest : public aitest::TravelTest {};

TEST_F(FleeTest, TheGoalAsATable) {
    const double s = std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<Enemy> enemies;
        Vector3d step;       // goal point less the ship's position (at 5 per step)
        Vector3d direction;  // goal direction
    };
    // The ship sits at (100, 200, 300) with its nose along +x; top speed
    // 100 at 0.05 s gives a full step of 5.
    const Case cases[] = {
        {"no enemy: hold place and heading", {}, {}, {1, 0, 0}},
        {"a ship that is no enemy does not count",
         {{"Bystander", {0, 0, -1000}, false}},
         {},
         {1, 0, 0}},
        {"an enemy on the ship's own position is skipped", {{"Shadow", {}}}, {}, {1, 0, 0}},
        {"near: the full step away", {{"Raider", {0, 0, -1000}}}, {0, 0, 5}, {0, 0, 1}},
        {"at 25000 still the full step", {{"Raider", {0, 0, -25000}}}, {0, 0, 5}, {0, 0, 1}},
        {"at 27500 half the step", {{"Raider", {0, 0, -27500}}}, {0, 0, 2.5}, {0, 0, 1}},
        {"at 30000 no step, still away", {{"Raider", {0, 0, -30000}}}, {}, {0, 0, 1}},
        {"two opposite at equal distance cancel",
         {{"Left", {-1000, 0, 0}}, {"Right", {1000, 0, 0}}},
         {},
         {}},
        {"each pull weighted by 1/distance",
         {{"Near", {-1000, 0, 0}}, {"Far", {0, -2000, 0}}},
         Vector3d(2, 1, 0) * (5 / std::sqrt(5.0)),
         Vector3d(2, 1, 0) * (1 / std::sqrt(5.0))},
        {"the nearest sets the urgency",
         {{"Near", {0, 0, -26000}}, {"Far", {0, -50000, 0}}},
         Vector3d(0, 1.0 / 50000, 1.0 / 26000) *
             (4.0 / Vector3d(0, 1.0 / 50000, 1.0 / 26000).Length()),
         Vector3d(0, 1.0 / 50000, 1.0 / 26000) *
             (1.0 / Vector3d(0, 1.0 / 50000, 1.0 / 26000).Length())},
        {"the camera in any letter case never counts",
         {{"External Camera", {0, 0, -1000}}, {"EXTERNAL CAMERA", {0, 0, 1000}}},
         {},
         {1, 0, 0}},
        {"an enemy at another location counts",
         {{"Distant", {-1000, -1000, 0}, true, true}},
         Vector3d(s, s, 0) * 5,
         {s, s, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetAllModules();
        aitest::setFrameTime(dev, 50);
        const Vector3d at(100, 200, 300);
        ShipRecord* ship = flyer("Runner", at);
        face(ship, {1, 0, 0});
        for (const Enemy& e : c.enemies) {
            ShipRecord* enemy = flyer(e.name, at + e.at);
            if (e.listed) agentOf(ship)->AddEnemyToKill(enemy);
            if (e.elsewhere) enemy->location.system[0] = 9;
        }
        RFleeEnemies flee(ShipVar(ship), PointVar({7, 7, 7}), PointVar({7, 7, 7}));
        EXPECT_EQ(flee.Run(), kRunning);
        EXPECT_TRUE(near(flee.Output()->GetVector3(0) - at, c.step, 1e-6));
        EXPECT_TRUE(near(flee.Output()->GetVector3(1), c.direction, 1e-6));
    }
}

TEST_F(FleeTest, OneSecondAtTopSpeed300StepsThe300) {
    aitest::setFrameTime(dev, 1000);
    ShipRecord* ship = flyer("Runner", {});
    ship->maxVelocity = 300.0f;
    agentOf(ship)->AddEnemyToKill(flyer("Raider", {6000, 0, 8000}));
    RFleeEnemies flee(ShipVar(ship), PointVar({}), PointVar({}));
    flee.Run();
    EXPECT_TRUE(near(flee.Output()->GetVector3(0), Vector3d(-180, 0, -240), 1e-9));
}

TEST_F(FleeTest, ShortOutputListsAreWrittenAsFarAsTheyGo) {
    ShipRecord* ship = flyer("Runner", {});
    agentOf(ship)->AddEnemyToKill(flyer("Raider", {0, 0, 1000}));
    RRSVar* point = PointVar({});
    RProcess flee("RFleeEnemies", &RFleeEnemies::Routine, RRSVarList(ShipVar(ship)),
                  RRSVarList(point), nullptr);
    EXPECT_EQ(flee.Run(), kRunning);
    EXPECT_TRUE(near(point->point, Vector3d(0, 0, -5)));
}

}  // namespace
