// One whole frame tick of the sample scene (the simulation step and the
// drawing of the space frame) with 16 ships in view: under 4 ms, release
// preset, single-threaded; the same with 256 ships; the resident memory of
// the game in flight with 16 ships is printed (goal: under 48 MB).
//
// The game runs as zor does, through its own start-up over a copy of the
// built sample game directory, on the headless back-end. Once the start
// window is up the benchmark enters the sample flight itself (the scene
// camera as the player's ship, the shuttle and the patrol ship ahead of it
// among asteroids, as the sample script "Scene" places them), adds more
// ships in front of the view (the benchmark's argument is the number of
// ships besides the camera) and calls the frame tick directly, the fake
// clock stepping 10 ms per tick. The ticks run with no step recorded, as
// the game runs them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "game/gameloop.h"
#include "game/spaceflight.h"
#include "host/headless/headless.h"
#include "krx/gfx/color.h"
#include "sample_game.h"
#include "ship/bridge/screen.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "space/world/objdef.h"

namespace {

constexpr int kSampleShips = 2;   // the shuttle and the patrol ship of the sample flight
constexpr int kSettleTicks = 20;  // after ships are added: models and textures loaded

struct BenchState {
    bool ran = false;
    bool flew = false;
    double residentMB = 0;
    std::vector<ShipRecord*> extra;  // the ships added in front of the view
};
BenchState g_bench;

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void tick() {
    host::headless::devices().clock.advance(10);
    frameProcess();
}

// Ships of both sample classes in rows of five ahead of the player's view,
// as many as make `ships` with the sample flight's two (taken away from the
// last when there are more), then the ticks that load their models.
void setShips(int ships) {
    const int wanted = std::max(ships - kSampleShips, 0);
    if (static_cast<int>(g_bench.extra.size()) == wanted) return;
    const ShipRecord* player = shipGetPlayer();
    const Object3D* o = player->object;
    const float* m = o->orientation.m;
    for (int i = static_cast<int>(g_bench.extra.size()); i < wanted; ++i) {
        const float forward = 600.0f + 150.0f * static_cast<float>(i / 5);
        const float right = -300.0f + 150.0f * static_cast<float>(i % 5);
        const float up = (i % 2 ? 40.0f : -40.0f);
        const float x = o->position.x + m[2] * forward + m[0] * right + m[1] * up;
        const float y = o->position.y + m[5] * forward + m[3] * right + m[4] * up;
        const float z = o->position.z + m[8] * forward + m[6] * right + m[7] * up;
        g_bench.extra.push_back(shipCreate(i % 2 ? "vesk" : "shtl", x, y, z));
    }
    while (static_cast<int>(g_bench.extra.size()) > wanted) {
        if (ShipRecord* ship = g_bench.extra.back()) shipDelete(ship);
        g_bench.extra.pop_back();
    }
    for (int i = 0; i < kSettleTicks; ++i) tick();
}

void watch(const char* step);

void frameTicks(benchmark::State& state) {
    // The watcher is wanted only until the flight is entered.
    const samplegame::UnwatchedSteps unwatched(watch);
    setShips(static_cast<int>(state.range(0)));
    for (auto _ : state) tick();
    state.counters["resident_MB"] = g_bench.residentMB;
}

// The sample flight: what the sample script "Scene" starts from.
bool enterFlight() {
    using samplegame::placeShip;
    // The bridge's screen takes over the helper's window (the script's
    // would be the menu's).
    if (!samplegame::enterSpace()) return false;
    ShipRecord* camera = placeShip("cam", -45000.0f, 3000.0f, 36000.0f, 0.064327f, 1.831399f);
    if (!camera) return false;
    shipMakePlayer(camera);
    placeShip("shtl", -44887.59f, 2978.958f, 35999.0f, 0.046607f, 2.369262f);
    placeShip("vesk", -44721.83f, 2988.699f, 35879.25f, -0.031582f, -0.733656f);
    const float rocks[][3] = {
        {-44041.54f, 2742.559f, 36158.39f}, {-43788.63f, 2843.027f, 35915.0f},
        {-43535.7f, 2943.494f, 35671.61f},  {-43305.14f, 2684.705f, 35434.2f},
        {-43052.21f, 2785.172f, 35190.8f},  {-42799.3f, 2885.639f, 34947.42f}};
    for (size_t i = 0; i < std::size(rocks); ++i)
        objmgrCreate(i % 2 ? "ast1" : "ast2", rocks[i][0], rocks[i][1], rocks[i][2]);
    shipEnterBridgeScreen(camera, color_table_palette);
    return gameInSpace() && gameSpaceViewCamera() != -1;
}

// Between the main loop's steps, once the game is up: enters the
// flight, measures and ends the game.
void watch(const char* step) {
    if (g_bench.ran || !samplegame::isUp(step)) return;
    g_bench.ran = true;
    g_bench.flew = enterFlight();
    if (g_bench.flew) {
        setShips(16);
        g_bench.residentMB = residentMegabytes();
        benchmark::RegisterBenchmark("BM_FlightFrameTick", frameTicks)
            ->Arg(16)
            ->Arg(256)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        std::printf("Resident memory in flight: %.1f MB (goal: under 48 MB)\n", g_bench.residentMB);
    }
    gameQuit();
}

}  // namespace

int main(int argc, char** argv) {
    return samplegame::benchMain(argc, argv, "zor-bench", watch, g_bench.flew,
                                 "flight_bench: the sample flight did not start");
}
