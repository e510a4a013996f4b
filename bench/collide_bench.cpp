// The collision pass over 100 ships of a small class in one star system
// (the weapon hit tests with nothing flying, 4950 pairs, no player) must
// take under 1 ms. Release preset, single-threaded.
#include <benchmark/benchmark.h>

#include "ship_world.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine3d/lw.h"
#include "game/gameloop.h"
#include "host/headless/headless.h"
#include "krx/files/db.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/combat/collide.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"

namespace {

constexpr int kRows = 10;
constexpr float kSpacing = 60.0f;  // the ships' spheres (radius 21) keep apart

// A long box of one area, one clip.
std::string classText() {
    return "class blk\nship blk\nName: Block\n"
           "Generator: Main:300:16:0\n"
           "Resource: Hull Body:actLife:useLife:default:default:1000:0:on\n"
           "Animation: default:blk_main\nRange: high:0\nend\n"
           "dmg blk\narea Hull Body\npart 0 1 1 1 1 1 1\nend\n"
           "model high/obj/block.lwo\nbox Hull 0 0 0 10 10 40\nend\n"
           "scene high/blk_main.lws\nframes 0 0\nobject block.lwo\nkey 0 0 0 0 0 0 0\nend\n";
}

void BM_CollisionPassHundredShips(benchmark::State& state) {
    ShipBenchWorld world("collide", classText());
    for (int i = 0; i < kRows * kRows; ++i)
        shipCreate("blk", static_cast<float>(i % kRows) * kSpacing,
                   static_cast<float>(i / kRows) * kSpacing, 0.0f);
    for (auto _ : state) checkCollisions();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kRows);
}
BENCHMARK(BM_CollisionPassHundredShips)->Unit(benchmark::kMicrosecond);

// The same ships packed so that every neighbour's sphere overlaps (boxes
// side by side, 15 apart): the box edges are tested too.
void BM_CollisionPassHundredShipsPacked(benchmark::State& state) {
    ShipBenchWorld world("collide", classText());
    for (int i = 0; i < kRows * kRows; ++i)
        shipCreate("blk", static_cast<float>(i % kRows) * 15.0f,
                   static_cast<float>(i / kRows) * 15.0f, 0.0f);
    for (auto _ : state) checkCollisions();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kRows);
}
BENCHMARK(BM_CollisionPassHundredShipsPacked)->Unit(benchmark::kMicrosecond);

}  // namespace
