// One pass of a bridge station's loop in flight, with 16 ships about: the
// input poll, the frame tick inside it (simulation and AI of every ship)
// and the station's redraw. Goal: under 4 ms, release preset, one thread.
//
// The game runs as zor does, over a copy of the built sample game on the
// headless back-end. Once it is up the benchmark puts the player in a ship
// of the sample class "orvs" with 15 more ships ahead, enters the
// engineering station by its real entry and lets its loop run: a
// background process of the poll steps the fake clock 10 ms a pass and
// times each pass from one poll to the next. After the passes the station
// is left with Escape and the times are reported through manual timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "game/gameloop.h"
#include "host/headless/headless.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "sample_game.h"
#include "shell/frameclock.h"
#include "ship/bridge/screen.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/stations.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShips = 16;
constexpr int kSettlePasses = 20;
constexpr int kPasses = 400;

struct StationBench {
    bool entered = false;
    bool ran = false;
    int passes = 0;
    Clock::time_point last;
    std::vector<double> seconds;  // one pass each
};
StationBench g_run;

// The poll's background process: one call a pass.
void onPass() {
    host::headless::Devices& dev = host::headless::devices();
    const Clock::time_point now = Clock::now();
    if (g_run.passes > kSettlePasses && g_run.passes <= kSettlePasses + kPasses)
        g_run.seconds.push_back(std::chrono::duration<double>(now - g_run.last).count());
    g_run.last = now;
    ++g_run.passes;
    dev.clock.advance(10);
    if (g_run.passes == kSettlePasses + kPasses + 1) {
        dev.input.press(dev.clock.now(), 0x01);
        dev.input.release(dev.clock.now() + 20, 0x01);
    }
}

// The player's ship of the sample class and more in rows ahead of it, 16
// ships in all.
ShipRecord* enterFlight() {
    if (!samplegame::enterSpace()) return nullptr;
    ShipRecord* player = shipCreate("orvs", -45000.0f, 3000.0f, 36000.0f);
    if (!player) return nullptr;
    shipMakePlayer(player);
    for (int i = 1; shipCount() < kShips && i < 4 * kShips; ++i)
        shipCreate(i % 2 ? "vesk" : "shtl", -45000.0f + 150.0f * static_cast<float>(i % 5 - 2),
                   3000.0f + (i % 2 ? 40.0f : -40.0f),
                   36600.0f + 150.0f * static_cast<float>(i / 5));
    shipEnterBridgeScreen(player, color_table_palette);
    return player;
}

void stationPasses(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(g_run.seconds[i++ % g_run.seconds.size()]);
}

void watch(const char* step) {
    if (g_run.entered || !samplegame::isUp(step)) return;
    g_run.entered = true;
    if (ShipRecord* player = enterFlight()) {
        if (ShipSystem* engineering = shipFindSystem(player, "Engineering")) {
            g_run.last = Clock::now();
            const u32 frames = gameGetFrameCount();
            const int ships = shipCount();
            input_add_background(onPass);
            doEng(player, engineering);
            input_remove_background(onPass);
            g_run.ran = g_run.seconds.size() == static_cast<size_t>(kPasses);
            std::printf("%d ships, %u frame ticks in %d passes of the station\n", ships,
                        gameGetFrameCount() - frames, g_run.passes);
        }
    }
    if (g_run.ran) {
        benchmark::RegisterBenchmark("BM_EngineeringStationPass", stationPasses)
            ->UseManualTime()
            ->Iterations(kPasses)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    gameQuit();
}

}  // namespace

int main(int argc, char** argv) {
    return samplegame::benchMain(argc, argv, "zor-station", watch, g_run.ran,
                                 "station_bench: the engineering station did not run its passes");
}
