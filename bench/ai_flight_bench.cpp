// One AI step of 64 computer ships flying the manoeuvre leaves: each ship
// runs one of them (flying behind a ship or an asteroid, fleeing the
// asteroid, orbiting a ship or the asteroid, buzzing a ship or a point,
// spiralling away, the flyby approach, slowing to a stop, turning to a
// ship) beside the coordinate update, as the plans pair them, and every
// ship is then moved by the motion model. The other ship of each leaf is
// the next one in the list. A leaf that ends (the flyby reaching its run)
// is built again. Ships of the class "box" (tools/ship/box_class.h) in a
// grid 400 apart, steps of 20 ms on the fake clock.
// Goal: one step of the 64 ships under 1 ms, release preset,
// single-threaded.
#include <benchmark/benchmark.h>

#include <vector>

#include "ship_world.h"

#include "ai/flight/coords.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/hooks.h"
#include "ai/kernel/agent.h"
#include "ai/manoeuvres/behind.h"
#include "ai/manoeuvres/flyby.h"
#include "ai/manoeuvres/orbiting.h"
#include "ai/manoeuvres/spiral.h"
#include "ai/manoeuvres/stopping.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "shell/frameclock.h"
#include "ship/box_class.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kShips = 64;
constexpr int kLeafKinds = 11;
constexpr u32 kStepMs = 20;

// The leaf of kind `kind` for the ship, its goal pair shared with the
// coordinate update beside it.
RProcess* manoeuvre(int kind, ShipRecord* ship, ShipRecord* other, SpaceObject* rock) {
    RRSVar* point = PointVar(
        Vector3d(ship->object->position.x, ship->object->position.y, ship->object->position.z));
    RRSVar* nose = PointVar({0, 0, 1});
    RProcess* leaf = nullptr;
    switch (kind) {
        case 0:
            leaf = new RFlyToPointBehind(ShipVar(ship), ShipVar(other), DoubleVar(300),
                                         DoubleVar(200), DoubleVar(20), DoubleVar(80), point, nose);
            break;
        case 1:
            leaf = new RFlyToPointBehindObject(ShipVar(ship), ObjectVar(rock), DoubleVar(600),
                                               DoubleVar(0), DoubleVar(20), DoubleVar(80), point,
                                               nose);
            break;
        case 2:
            leaf = new RFleeObject(ShipVar(ship), ObjectVar(rock), DoubleVar(1500), point, nose);
            break;
        case 3: {
            RRSVar* plane = PointVar({0, 1, 0});
            leaf = new RFlyToOrbit(ShipVar(ship), ShipVar(other), DoubleVar(500), DoubleVar(60),
                                   plane, point, nose, plane);
            break;
        }
        case 4: {
            RRSVar* plane = PointVar({0, 1, 0});
            leaf = new RFlyToOrbitObject(ShipVar(ship), ObjectVar(rock), DoubleVar(1200),
                                         DoubleVar(60), plane, point, nose, plane);
            break;
        }
        case 5:
            leaf = new RBuzzAroundShip(ShipVar(ship), ShipVar(other), DoubleVar(400), point, nose);
            break;
        case 6:
            leaf = new RBuzzAroundPoint(ShipVar(ship), PointVar({0, 500, 0}), DoubleVar(800), point,
                                        nose);
            break;
        case 7:
            leaf = new RFlySpiralFrom(ShipVar(ship), ShipVar(other), PointVar({1, 0, 0}),
                                      DoubleVar(0.4), DoubleVar(0.6), DoubleVar(2000), point, nose);
            break;
        case 8:
            leaf = new RPrepareFlybyApproachC(ShipVar(ship), ShipVar(other), PointVar({0, 0, 1}),
                                              point, nose, DoubleVar(0));
            break;
        case 9:
            leaf = new RSlowToStop(ShipVar(ship), DoubleVar(30), point, nose);
            break;
        default:
            leaf = new RTurnToShip(ShipVar(ship), ShipVar(other), point, nose);
            break;
    }
    auto* update = new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, nose,
                                         IntVar(kCoordsAvoid | kCoordsLimitTurn));
    return new RDisabling(leaf, update);
}

void BM_ManoeuvreStep(benchmark::State& state) {
    ShipBenchWorld world("aiflight", shipwriter::boxClassDescription());
    aiInstallHooks();
    InitAI();
    ShipBenchWorld::startClock();

    Object3D* body = objectCreate();
    body->radius = 300.0f;
    body->position = {0.0f, -2000.0f, 1500.0f};
    SpaceObject* rock = objmgrAddExternal(body, kObjAsteroid);

    std::vector<ShipRecord*> ships;
    for (int i = 0; i < kShips; ++i) {
        const float x = static_cast<float>((i % 8) * 400 - 1400);
        const float z = static_cast<float>((i / 8) * 400);
        ShipRecord* ship = shipCreate("box", x, static_cast<float>((i % 3) * 50), z);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        ship->maxVelocity = 120.0f;
        for (int k = 0; k < 3; ++k) {
            ship->maxAcceleration[k] = 30.0f;
            ship->maxAngularVelocity[k] = 0.8f;
            ship->maxAngularAcceleration[k] = 1.5f;
        }
        ships.push_back(ship);
    }
    auto install = [&](int i) {
        GetShipAI(ships[i])->Reactor()->AddProcesses(
            manoeuvre(i % kLeafKinds, ships[i], ships[(i + 1) % kShips], rock));
    };
    for (int i = 0; i < kShips; ++i) install(i);

    int rebuilt = 0;
    for (auto _ : state) {
        ShipBenchWorld::nextStep(kStepMs);
        for (ShipRecord* ship : ships) {
            TickShipAI(ship);
            UpdateShipAIMotion(ship);
        }
        for (int i = 0; i < kShips; ++i) {
            if (GetShipAI(ships[i])->Reactor()->First()) continue;
            install(i);
            ++rebuilt;
        }
    }
    state.counters["rebuilt"] = rebuilt;
    ShutdownAI();
}
BENCHMARK(BM_ManoeuvreStep)->Unit(benchmark::kMicrosecond);

}  // namespace
