// A small combat run twice on the fake clock: a pursuer chasing an evader
// and firing guided torpedoes at it, the evader flying its course with avoidance
// on, a third ship cloaking and uncloaking across their way. Both runs
// from a clean start must give the same poses, the same shots and the same
// next random draw.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/coords.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/math/airandom.h"
#include "ai/planner/shipai.h"
#include "ship/weapons/shot.h"

namespace {

using aitest::AITest;

Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

// Chases the ship of input 1: the goal point on it, the nose towards it.
class RChase : public RLeafProcess<RChase> {
public:
    static constexpr const char* kName = "RChase";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess* self);
    RChase(RRSVar* ship, RRSVar* quarry, RRSVar* point, RRSVar* direction)
        : RLeafProcess(RRSVarList(ship, quarry), RRSVarList(point, direction)) {}
};

i16 RChase::Routine(RRSVarList* input, RRSVarList* output, RProcess*) {
    ShipRecord* ship = LeafShip(input, 0);
    ShipRecord* quarry = LeafShip(input, 1);
    if (!ship || !quarry) return kFailed;
    const Vector3d there = widen(quarry->object->position);
    Vector3d nose = there - widen(ship->object->position);
    nose.Normalize();
    output->SetPoint(0, there);
    output->SetPoint(1, nose);
    return kRunning;
}

class ReplayTest : public AITest {
protected:
    ShipRecord* flyer(const char* name, const Vector3d& at, float top) {
        ShipRecord* ship = ships.make(name, static_cast<float>(at.x), static_cast<float>(at.y),
                                      static_cast<float>(at.z));
        GetShipAI(ship);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        ship->radius = 30.0f;
        ship->maxVelocity = top;
        for (int i = 0; i < 3; ++i) {
            ship->maxAcceleration[i] = 30.0f;
            ship->maxAngularVelocity[i] = 0.8f;
            ship->maxAngularAcceleration[i] = 1.5f;
        }
        return ship;
    }

    void fly(ShipRecord* ship, RProcess* setter, RRSVar* point, RRSVar* direction) {
        auto* update = new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, direction,
                                             IntVar(kCoordsAvoid | kCoordsLimitTurn));
        static_cast<RShipIA*>(ship->ai)->Reactor()->AddProcesses(new RDisabling(setter, update));
    }

    // 60 s in steps of 50 ms; everything that must come out the same.
    std::vector<double> run() {
        aitest::setFrameTime(dev, 50);
        ShipRecord* pursuer = flyer("Pursuer", {0, 0, 0}, 140.0f);
        ShipRecord* evader = flyer("Evader", {200, 0, 1500}, 100.0f);
        ShipRecord* shade = flyer("Shade", {-1500, 0, 1000}, 80.0f);
        aitest::AgentShips::arm(pursuer, {}, {{0, 0, 1}});
        pursuer->secondaryVelocity = 250.0f;
        pursuer->secondaryAcceleration = 100.0f;
        pursuer->secondaryLifetime = 8000;
        // Tracking torpedoes, guided at the current target.
        pursuer->secondaryFlags |= 0x1;
        static_cast<RShipIA*>(pursuer->ai)->SetTarget(evader);

        RRSVar* chasePoint = PointVar({});
        RRSVar* chaseNose = PointVar({0, 0, 1});
        fly(pursuer, new RChase(ShipVar(pursuer), ShipVar(evader), chasePoint, chaseNose),
            chasePoint, chaseNose);
        // The evader and the shade head for fixed points (the shade across
        // the others' way).
        const struct {
            ShipRecord* ship;
            Vector3d goal;
        } courses[] = {{evader, {-800, 300, 6000}}, {shade, {2500, 0, 2500}}};
        for (const auto& c : courses) {
            Vector3d nose = c.goal - widen(c.ship->object->position);
            nose.Normalize();
            auto* update =
                new RUpdateShipCoords(ShipVar(c.ship), IntVar(0), PointVar(c.goal), PointVar(nose),
                                      IntVar(kCoordsAvoid | kCoordsLimitTurn));
            static_cast<RShipIA*>(c.ship->ai)->Reactor()->AddProcesses(update);
        }

        ShipRecord* all[] = {pursuer, evader, shade};
        int shots = 0, guided = 0;
        for (int step = 0; step < 1200; ++step) {
            if (step % 100 == 50) shade->flags ^= kShipCloaked;
            if (step % 40 == 0) {
                const Matrix3d m(pursuer->object->orientation.m);
                const Vector3d f = m.Column(2);
                const Point3D aim{static_cast<float>(f.x), static_cast<float>(f.y),
                                  static_cast<float>(f.z)};
                shotFire(pursuer, 0, &aim);
                ++shots;
                if (ShotRecord* fired = shotFirstPending(); fired && fired->agent) ++guided;
            }
            for (ShipRecord* ship : all) {
                static_cast<RShipIA*>(ship->ai)->Reactor()->Step();
                UpdateShipAIMotion(ship);
            }
            shotUpdateAll();
            aitest::nextFrame();
        }

        std::vector<double> out;
        for (ShipRecord* ship : all) {
            for (int i = 0; i < 9; ++i) out.push_back(ship->object->orientation.m[i]);
            const Vector3d p = widen(ship->object->position);
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s)) {
            const Vector3d p = widen(s->position);
            out.insert(out.end(), {p.x, p.y, p.z, s->speed});
        }
        out.push_back(shots);
        out.push_back(guided);
        out.push_back(AIRandom(0));
        return out;
    }

    aitest::AgentShips ships;
};

TEST_F(ReplayTest, TwoRunsFromACleanStartAreTheSame) {
    const std::vector<double> first = run();
    testsupport::resetAllModules();
    const std::vector<double> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "value " << i;
    // The evader went its way and the pursuer followed; its torpedoes were
    // guided.
    EXPECT_GT(first[9 + 12 + 2], 3000.0);
    EXPECT_GT(first[first.size() - 2], 0.0);
}

}  // namespace
