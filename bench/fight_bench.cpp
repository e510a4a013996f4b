// One simulation step of a fight: ships of the sample catalogue in two
// equal sides (shuttles "shtl" against patrol ships "vesk"), every ship's
// agent ordered to attack a ship of the other side, the AI at difficulty 2.
// A step is the game's frame tick with no space view open, so it runs the
// simulation and draws nothing: every ship's AI tick (the whole planner),
// its fire requests and motion, the torpedoes and beams, the hit tests and
// collisions, the damage. `BM_FightStep/<ships>` runs fights of 8 to 256
// ships. Goals: a mean step of 32 ships under 3 ms and of 256 ships under
// 8 ms, release preset, single-threaded; the worst step is reported beside
// the mean.
//
// The game runs as zor does, through its own start-up over a copy of the
// built sample game directory, on the headless back-end. Once it is up the
// benchmark enters space in the sample system; each run of the benchmark
// removes the ships of the fight before, places the two sides 4000 units
// apart facing each other and gives the orders as a script does (the
// "Attack" order word with the enemy's handle). The fight then runs for a
// warm-up while the sides close, and the measured steps follow, the fake
// clock stepping 10 ms a step.
//
// The option "--drawn", before Google Benchmark's own, opens the space view
// on a camera ship beside the fight and draws it every step
// (`BM_FightStepDrawn/<ships>`; `draw_ms` is the drawing's share of a step,
// from the frame's first drawing step to the end of the tick).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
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
#include "krx/gfx/color.h"
#include "sample_game.h"
#include "script/intship.h"
#include "shell/frameclock.h"
#include "ship/bridge/screen.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"

namespace {

constexpr int kLeastShips = 8, kMostShips = 256;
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
// Steps at most to let the shots of a fight before run out.
constexpr int kClearingSteps = 3000;
// The camera of the drawn fight: beside the middle on +x, looking along -x.
constexpr float kCameraDistance = 3000.0f;
constexpr const char* kFirstDrawingStep = "hwpolyBeginFrame()";

struct FightBench {
    bool drawn = false;
    bool ran = false;
    bool fought = false;
    u32 steps = 0;         // simulated steps of the whole fight
    int orders = 0;        // attack orders given after the first
    double drawStart = 0;  // the current step's first drawing step
    bool drawing = false;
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

bool ofFight(const ShipRecord* ship) {
    return !(ship->flags & kShipDeleted) &&
           (!std::strcmp(ship->classDir, kShuttle) || !std::strcmp(ship->classDir, kPatrol));
}

bool inFight(const ShipRecord* ship) { return !(ship->flags & kShipTargetLost) && ofFight(ship); }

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

// One side in a square of rows of `columns` ships, its centre half the gap
// from the middle along z, facing the other side.
bool placeSide(const char* name, float side, int count, std::vector<ShipRecord*>& ships) {
    int columns = 1;
    while (columns * columns < count) ++columns;
    const float middle = static_cast<float>(columns - 1) / 2;
    for (int i = 0; i < count; ++i) {
        const float x = kCentre[0] + kSpacing * (static_cast<float>(i % columns) - middle);
        const float y = kCentre[1] + kSpacing * (static_cast<float>(i / columns) - middle);
        const float z = kCentre[2] + side * kSideGap / 2;
        ShipRecord* ship = samplegame::placeShip(name, x, y, z, 0.0f, side < 0 ? 0.0f : kHalfTurn);
        if (!ship) return false;
        ships.push_back(ship);
    }
    return true;
}

// The ships of the fight before removed and their shots run out.
void clearFight() {
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship))
        if (ofFight(ship)) shipDelete(ship);
    for (int i = 0; i < kClearingSteps && (shotGetNext(nullptr) || zeltorGetNext(nullptr)); ++i) {
        host::headless::devices().clock.advance(kStepMs);
        frameProcess();
    }
}

bool setUpFight(int ships) {
    clearFight();
    const int side = ships / 2;
    std::vector<ShipRecord*> shuttles, patrols;
    if (!placeSide(kShuttle, -1.0f, side, shuttles) || !placeSide(kPatrol, 1.0f, side, patrols))
        return false;
    SetAIDifficulty(kDifficulty);
    for (int i = 0; i < side; ++i)
        if (!orderAttack(shuttles[i], patrols[i]) || !orderAttack(patrols[i], shuttles[i]))
            return false;
    return true;
}

// The space view on a camera ship that takes no part in the fight.
bool openView() {
    ShipRecord* camera = samplegame::placeShip("cam", kCentre[0] + kCameraDistance, kCentre[1],
                                               kCentre[2], 0.0f, -kHalfTurn / 2);
    if (!camera) return false;
    shipMakePlayer(camera);
    shipEnterBridgeScreen(camera, color_table_palette);
    return gameSpaceViewCamera() != -1;
}

// The processor time of this thread: a step's time whatever else the
// machine runs.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct StepTime {
    double seconds;  // the whole frame tick
    double drawing;  // its drawing
};

// One step: the frame tick after 10 ms on the fake clock (its time), then
// the new orders of ships whose enemy is gone.
StepTime step() {
    host::headless::devices().clock.advance(kStepMs);
    const u32 frames = gameGetFrameCount();
    g_fight.drawing = false;
    const double start = threadSeconds();
    frameProcess();
    const double end = threadSeconds();
    if (gameGetFrameCount() != frames) ++g_fight.steps;
    g_fight.orders += reorder();
    return {end - start, g_fight.drawing ? end - g_fight.drawStart : 0.0};
}

void watch(const char* trace);

// A fight of state.range(0) ships set up and warmed up, then its steps.
void fightSteps(benchmark::State& state) {
    // The undrawn fight runs with no step recorded: the watcher is wanted
    // only for the drawing's time.
    const samplegame::UnwatchedSteps unwatched(watch, !g_fight.drawn);
    const int ships = static_cast<int>(state.range(0));
    if (!setUpFight(ships)) {
        state.SkipWithError("the fight could not be set up");
        return;
    }
    const double full = health();
    const u32 warmStart = g_fight.steps;
    for (int i = 0; i < kWarmUpSteps; ++i) step();
    std::printf(
        "Warm-up of %d ships: %d steps, %d ships left, %d torpedoes and %d beams in flight, "
        "damage %.2f\n",
        ships, kWarmUpSteps, fightShips(), countOf(shotGetNext), countOf(zeltorGetNext),
        full - health());
    if (g_fight.steps - warmStart != static_cast<u32>(kWarmUpSteps)) {
        state.SkipWithError("the fight did not step");
        return;
    }
    g_fight.fought = true;
    const double before = health();
    const u32 stepsBefore = g_fight.steps;
    const int ordersBefore = g_fight.orders;
    double worst = 0.0, drawing = 0.0;
    long torpedoes = 0, beams = 0;
    for (auto _ : state) {
        const StepTime t = step();
        state.SetIterationTime(t.seconds);
        worst = std::max(worst, t.seconds);
        drawing += t.drawing;
        torpedoes += countOf(shotGetNext);
        beams += countOf(zeltorGetNext);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["worst_ms"] = worst * 1000.0;
    if (g_fight.drawn) state.counters["draw_ms"] = drawing * 1000.0 / n;
    state.counters["simulated"] = static_cast<double>(g_fight.steps - stepsBefore) / n;
    state.counters["ships"] = fightShips();
    state.counters["orders"] = g_fight.orders - ordersBefore;
    state.counters["torpedoes"] = static_cast<double>(torpedoes) / n;
    state.counters["beams"] = static_cast<double>(beams) / n;
    state.counters["damage"] = before - health();  // hull and shield efficiency lost
}

void watch(const char* trace) {
    if (g_fight.ran && !g_fight.drawing && !std::strcmp(trace, kFirstDrawingStep)) {
        g_fight.drawing = true;
        g_fight.drawStart = threadSeconds();
    }
    if (g_fight.ran || !samplegame::isUp(trace)) return;
    g_fight.ran = true;
    if (samplegame::enterSpace() && (!g_fight.drawn || openView())) {
        benchmark::RegisterBenchmark(g_fight.drawn ? "BM_FightStepDrawn" : "BM_FightStep",
                                     fightSteps)
            ->RangeMultiplier(2)
            ->Range(kLeastShips, kMostShips)
            ->UseManualTime()
            ->Iterations(kSteps)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    gameQuit();
}

}  // namespace

int main(int argc, char** argv) {
    // This program's own option, taken out before Google Benchmark reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--drawn"))
            g_fight.drawn = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return samplegame::benchMain(argc, argv, "zor-fight", watch, g_fight.fought,
                                 "fight_bench: the fight was not set up or did not step");
}
