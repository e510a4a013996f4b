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

#include "ai/combat/shooting.h"
#include "ai/combat/targeting.h"
#include "ai/flight/shipagent.h"
#include "ai/hooks.h"
#include "ai/planner/agent.h"
#include "ai/planner/shipai.h"
#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "krx/core/textfield.h"
#include "shell/frameclock.h"
#include "ship/box_class.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"

namespace {

constexpr int kShips = 32;
constexpr u32 kStepMs = 20;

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
    host::headless::Devices& dev = host::headless::devices();
    dev.clock.set(100000);
    frameClockStart();
    frameClockEndStep();
    dev.clock.set(100000 + kStepMs);
    frameClockStart();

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
