// One AI step of 32 computer ships in combat: every ship's agent ticked
// (TickShipAI: a goal-setter chasing an enemy beside the coordinate update
// with collision avoidance and the turn limit) and moved
// (UpdateShipAIMotion), the fire routine asked for each ship's current
// target, guided torpedoes launched and every torpedo in flight moved. Ships of the class "box"
// (tools/ship/box_class.h) in two lines of 16 facing each other 3000
// apart, steps of 20 ms on the fake clock. Goal: under 2 ms a step,
// release preset, single-threaded.
//
// The combat leaf processes: one tick of MonitorTarget and RShootAtEnemies
// for 32 ships of the class "box" (tools/ship/box_class.h) among 32 enemy
// box ships, all in one cluster within 8000 units; every ship counts all 32
// enemies as enemies to kill and has one of them as its target. The fire
// requests and planner messages are cleared after each tick, as the ships'
// update and the planner do. AI step 0.02 s.
// Goal: a tick of the 32 ships under 1 ms. Release preset,
// single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ship_world.h"

#include "ai/combat/fire.h"
#include "ai/combat/shooting.h"
#include "ai/flight/coords.h"
#include "ai/flight/motion.h"
#include "ai/flight/shipagent.h"
#include "ai/hooks.h"
#include "ai/kernel/agent.h"
#include "ai/plans/shipai.h"
#include "ai/plans/targeting.h"
#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "krx/core/textfield.h"
#include "shell/frameclock.h"
#include "ship/box_class.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"

namespace {

constexpr int kShips = 32;
constexpr u32 kStepMs = 20;

// Chases the ship of input 1: the goal point on it, the nose towards it.
class RBenchChase : public RLeafProcess<RBenchChase> {
public:
    static constexpr const char* kName = "RBenchChase";
    static i16 Routine(RRSVarList* input, RRSVarList* output, RProcess*) {
        ShipRecord* ship = LeafShip(input, 0);
        ShipRecord* quarry = LeafShip(input, 1);
        if (!ship || !quarry) return kFailed;
        const Point3D& q = quarry->object->position;
        const Point3D& p = ship->object->position;
        const Vector3d there(q.x, q.y, q.z);
        Vector3d nose = there - Vector3d(p.x, p.y, p.z);
        nose.Normalize();
        output->SetPoint(0, there);
        output->SetPoint(1, nose);
        return kRunning;
    }
    RBenchChase(RRSVar* ship, RRSVar* quarry, RRSVar* point, RRSVar* direction)
        : RLeafProcess(RRSVarList(ship, quarry), RRSVarList(point, direction)) {}
};

void BM_CombatStep(benchmark::State& state) {
    ShipBenchWorld world("aicombat", shipwriter::boxClassDescription());
    aiInstallHooks();
    InitAI();
    ShipBenchWorld::startClock();

    std::vector<ShipRecord*> ships;
    for (int i = 0; i < kShips; ++i) {
        const float x = static_cast<float>((i % 16) * 150 - 1125);
        const float z = i < 16 ? 0.0f : 3000.0f;
        ShipRecord* ship = shipCreate("box", x, static_cast<float>((i % 3) * 40), z);
        ship->aiFlags = kShipAITicked | kShipAISteers;
        ship->maxVelocity = 120.0f;
        ship->secondaryVelocity = 300.0f;
        ship->secondaryAcceleration = 100.0f;
        ship->secondaryLifetime = 6000;
        ship->secondaryFlags |= 0x1;  // tracking torpedoes
        for (int k = 0; k < 3; ++k) {
            ship->maxAcceleration[k] = 30.0f;
            ship->maxAngularVelocity[k] = 0.8f;
            ship->maxAngularAcceleration[k] = 1.5f;
        }
        ships.push_back(ship);
    }
    for (int i = 0; i < kShips; ++i) {
        ShipRecord* ship = ships[i];
        ShipRecord* enemy = ships[(i + 16) % kShips];
        RShipIA* agent = GetShipAI(ship);
        agent->SetTarget(enemy);
        RRSVar* point = PointVar({});
        RRSVar* nose = PointVar({0, 0, 1});
        auto* chase = new RBenchChase(ShipVar(ship), ShipVar(enemy), point, nose);
        auto* update = new RUpdateShipCoords(ShipVar(ship), IntVar(0), point, nose,
                                             IntVar(kCoordsAvoid | kCoordsLimitTurn));
        agent->Reactor()->AddProcesses(new RDisabling(chase, update));
    }

    int step = 0;
    for (auto _ : state) {
        ShipBenchWorld::nextStep(kStepMs);
        for (ShipRecord* ship : ships) {
            TickShipAI(ship);
            UpdateShipAIMotion(ship);
            if (step % 25 == 0) FireAtCurrentTarget(ship, nullptr, kFirePrimary | kFireSecondary);
            if (step % 50 == 0 && ship->tubes) {
                const Point3D ahead{0.0f, 0.0f, 1.0f};
                shotFire(ship, 0, &ahead);
            }
        }
        shotUpdateAll();
        ++step;
    }
    int torpedoes = 0;
    for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s)) ++torpedoes;
    state.counters["torpedoes"] = torpedoes;
    ShutdownAI();
}
BENCHMARK(BM_CombatStep)->Unit(benchmark::kMicrosecond);

void clearRequests(ShipRecord* ship) {
    for (int i = 0; i < ship->beamCount; ++i)
        ship->beamMounts[i].flags &= ~(kMountFireAlongAim | kMountFireAtPoint);
    for (int i = 0; i < ship->tubeCount; ++i)
        ship->tubes[i].flags &= ~(kMountFireAlongAim | kMountFireAtPoint);
    ship->flags &= ~(kShipFirePrimary | kShipFireSecondary);
}

ShipRecord* named(const char* stem, int k, float x, float y, float z) {
    ShipRecord* ship = shipCreate("box", x, y, z);
    if (!ship) return nullptr;
    char name[kShipNameSize];
    std::snprintf(name, sizeof name, "%s%d", stem, k);
    copyTextField(ship->name, name);
    return ship;
}

void BM_MonitorAndShootAmongEnemies(benchmark::State& state) {
    ShipBenchWorld world("combatleaf", shipwriter::boxClassDescription());
    aiInstallHooks();
    ShipBenchWorld::startClock();
    ShipBenchWorld::nextStep(kStepMs);

    std::vector<ShipRecord*> hunters, enemies;
    for (int k = 0; k < kShips; ++k) {
        // Hunters on a ring of 1500, enemies on a ring of 3500 around them.
        const float a = 6.2831853f * static_cast<float>(k) / kShips;
        hunters.push_back(named("Hunter", k, 1500.0f * std::sin(a), 0.0f, 1500.0f * std::cos(a)));
        enemies.push_back(named("Enemy", k, 3500.0f * std::sin(a), 200.0f, 3500.0f * std::cos(a)));
        if (!hunters.back() || !enemies.back()) {
            state.SkipWithError("the box ships could not be made");
            return;
        }
    }
    std::vector<std::unique_ptr<RProcess>> processes;
    std::vector<RShipIA*> agents;
    for (int k = 0; k < kShips; ++k) {
        RShipIA* agent = GetShipAI(hunters[k]);
        for (ShipRecord* e : enemies) agent->AddEnemyToKill(e);
        agent->SetTarget(enemies[k]);
        agent->mode = kAIModeAttacking;
        auto* monitor = new MonitorTarget(AgentVar(agent));
        auto* shoot = new RShootAtEnemies(AgentVar(agent));
        monitor->SetReactor(agent->Reactor());
        shoot->SetReactor(agent->Reactor());
        monitor->Run();  // the first tick only clears the behaviour bits
        agent->mode = kAIModeAttacking;
        processes.emplace_back(monitor);
        processes.emplace_back(shoot);
        agents.push_back(agent);
    }
    int requests = 0;
    for (auto _ : state) {
        for (std::unique_ptr<RProcess>& p : processes) p->Run();
        state.PauseTiming();
        requests = 0;
        for (ShipRecord* ship : hunters) {
            for (int i = 0; i < ship->beamCount; ++i)
                requests += (ship->beamMounts[i].flags & kMountFireAtPoint) ? 1 : 0;
            for (int i = 0; i < ship->tubeCount; ++i)
                requests += (ship->tubes[i].flags & kMountFireAtPoint) ? 1 : 0;
            clearRequests(ship);
        }
        for (RShipIA* agent : agents) agent->Planner()->FreeMessages();
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    processes.clear();
}
BENCHMARK(BM_MonitorAndShootAmongEnemies)->Unit(benchmark::kMicrosecond);

}  // namespace
