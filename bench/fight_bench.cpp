// One simulation step of a fight: 32 ships of the sample catalogue in two
// sides of 16 (shuttles "shtl" against patrol ships "vesk"), every ship's
// agent ordered to attack a ship of the other side, the AI at difficulty 2.
// A step is the game's frame tick with no space view open, so it runs the
// simulation and draws nothing: every ship's AI tick (the whole planner),
// its fire requests and motion, the torpedoes and beams, the hit tests and
// collisions, the damage. Goal: a mean step under 3 ms, release preset,
// single-threaded; the worst step is reported beside it.
//
// The game runs as zor does, through its own start-up over a copy of the
// built sample game directory, on the headless back-end. Once it is up the
// benchmark enters space in the sample system, places the two sides 4000
// units apart facing each other and gives the orders as a script does
// (the "Attack" order word with the enemy's handle). The fight then runs
// for a warm-up while the sides close, and the measured steps follow, the
// fake clock stepping 10 ms a step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "game/gameloop.h"
#include "game/scriptops/intmotion.h"
#include "host/headless/headless.h"
#include "sample_game.h"
#include "script/intship.h"
#include "shell/frameclock.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSideShips = 16;
constexpr u32 kStepMs = 10;
constexpr int kWarmUpSteps = 500;  // 5 s of game time: the sides close and open fire
constexpr int kSteps = 1500;       // 15 s of game time measured
constexpr int kDifficulty = 2;
constexpr const char* kShuttle = "shtl";  // the classes of the two sides
constexpr const char* kPatrol = "vesk";
// The middle of the fight: where the sample flight starts in the system.
constexpr float kCentre[3] = {-45000.0f, 3000.0f, 36000.0f};
constexpr float kSideGap = 4000.0f;
constexpr float kSpacing = 200.0f;
constexpr float kHalfTurn = 3.14159265f;

struct FightBench {
    bool ran = false;
    bool fought = false;
    u32 steps = 0;   // simulated steps of the whole fight
    int orders = 0;  // attack orders given after the first
};
FightBench g_fight;

// The health of the fight: the efficiency of every hull and shield still
// in play, summed (a destroyed ship adds nothing).
double health() {
    double sum = 0.0;
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
        if (ship->flags & kShipDeleted) continue;
        for (const char* name : {"Hull", "Shields"})
            if (const ShipResource* r = shipFindResource(ship, name))
                sum += shipResourceEfficiency(r);
    }
    return sum;
}

template <typename T>
int countOf(T* (*next)(T*)) {
    int n = 0;
    for (T* item = next(nullptr); item; item = next(item)) ++n;
    return n;
}

// The order of a script: "Attack" with the enemy's handle.
bool orderAttack(ShipRecord* ship, ShipRecord* enemy) {
    const u32 actor = interpretGetShipHandle(ship), target = interpretGetShipHandle(enemy);
    return actor && target && !intmotionShipAction(actor, "Attack", target, nullptr);
}

bool inFight(const ShipRecord* ship) {
    return !(ship->flags & kShipTargetLost) &&
           (!std::strcmp(ship->classDir, kShuttle) || !std::strcmp(ship->classDir, kPatrol));
}

float distanceSquared(const ShipRecord* a, const ShipRecord* b) {
    const Point3D& p = a->object->position;
    const Point3D& q = b->object->position;
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// What a mission script does when a ship's enemy is gone: the ship is
// ordered to attack the nearest ship of the other side still in the fight.
// The number of orders given.
int reorder() {
    int orders = 0;
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
        if (!inFight(ship)) continue;
        const ShipRecord* target = GetShipAI(ship)->TargetShip();
        if (target && inFight(target)) continue;
        ShipRecord* nearest = nullptr;
        for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other))
            if (inFight(other) && std::strcmp(other->classDir, ship->classDir) &&
                (!nearest || distanceSquared(ship, other) < distanceSquared(ship, nearest)))
                nearest = other;
        if (nearest && orderAttack(ship, nearest)) ++orders;
    }
    return orders;
}

int fightShips() {
    int n = 0;
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship))
        n += inFight(ship) ? 1 : 0;
    return n;
}

// One side of 16 in a square of four rows, its centre half the gap from
// the middle along z, facing the other side.
bool placeSide(const char* name, float side, std::vector<ShipRecord*>& ships) {
    for (int i = 0; i < kSideShips; ++i) {
        const float x = kCentre[0] + kSpacing * (static_cast<float>(i % 4) - 1.5f);
        const float y = kCentre[1] + kSpacing * (static_cast<float>(i / 4) - 1.5f);
        const float z = kCentre[2] + side * kSideGap / 2;
        ShipRecord* ship = samplegame::placeShip(name, x, y, z, 0.0f, side < 0 ? 0.0f : kHalfTurn);
        if (!ship) return false;
        ships.push_back(ship);
    }
    return true;
}

bool setUpFight() {
    if (!samplegame::enterSpace()) return false;
    std::vector<ShipRecord*> shuttles, patrols;
    if (!placeSide(kShuttle, -1.0f, shuttles) || !placeSide(kPatrol, 1.0f, patrols)) return false;
    SetAIDifficulty(kDifficulty);
    for (int i = 0; i < kSideShips; ++i)
        if (!orderAttack(shuttles[i], patrols[i]) || !orderAttack(patrols[i], shuttles[i]))
            return false;
    return true;
}

// One step: the frame tick after 10 ms on the fake clock (its time), then
// the new orders of ships whose enemy is gone.
double step() {
    host::headless::devices().clock.advance(kStepMs);
    const u32 frames = gameGetFrameCount();
    const Clock::time_point start = Clock::now();
    frameProcess();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (gameGetFrameCount() != frames) ++g_fight.steps;
    g_fight.orders += reorder();
    return seconds;
}

void fightSteps(benchmark::State& state) {
    const double before = health();
    const u32 stepsBefore = g_fight.steps;
    const int ordersBefore = g_fight.orders;
    double worst = 0.0;
    long torpedoes = 0, beams = 0;
    for (auto _ : state) {
        const double seconds = step();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        torpedoes += countOf(shotGetNext);
        beams += countOf(zeltorGetNext);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["simulated"] = static_cast<double>(g_fight.steps - stepsBefore) / n;
    state.counters["ships"] = fightShips();
    state.counters["orders"] = g_fight.orders - ordersBefore;
    state.counters["torpedoes"] = static_cast<double>(torpedoes) / n;
    state.counters["beams"] = static_cast<double>(beams) / n;
    state.counters["damage"] = before - health();  // hull and shield efficiency lost
}

void watch(const char* trace) {
    if (g_fight.ran || !samplegame::isUp(trace)) return;
    g_fight.ran = true;
    if (setUpFight()) {
        const double full = health();
        for (int i = 0; i < kWarmUpSteps; ++i) step();
        std::printf(
            "Warm-up: %d steps, %d ships left, %d torpedoes and %d beams in flight, "
            "damage %.2f, %d new orders\n",
            kWarmUpSteps, fightShips(), countOf(shotGetNext), countOf(zeltorGetNext),
            full - health(), g_fight.orders);
        g_fight.fought = g_fight.steps == static_cast<u32>(kWarmUpSteps);
        if (g_fight.fought) {
            benchmark::RegisterBenchmark("BM_FightStep", fightSteps)
                ->UseManualTime()
                ->Iterations(kSteps)
                ->Unit(benchmark::kMillisecond);
            benchmark::RunSpecifiedBenchmarks();
        }
    }
    gameQuit();
}

}  // namespace

int main(int argc, char** argv) {
    return samplegame::benchMain(argc, argv, "zor-fight", watch, g_fight.fought,
                                 "fight_bench: the fight was not set up or did not step");
}
