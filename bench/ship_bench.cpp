// The ship model: one update step of 100 ships of a small class (none
// dying; each flown by the AI's motion model towards its commands, its
// shield kept on it and its predicted path refreshed; no plans ticked) must
// take under 1 ms; a second ship of a class whose scenes are loaded must be
// created (and freed) in under 2 ms. Release preset, single-threaded.
#include <benchmark/benchmark.h>

#include "ship_world.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/plans/shipai.h"
#include "engine3d/lw.h"
#include "game/hooks.h"
#include "host/headless/headless.h"
#include "krx/files/db.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"

namespace {

constexpr int kShips = 100;

std::string sceneText() {
    std::string text = "frames 0 7\nfps 10\nobject hull.lwo\n";
    for (int f = 0; f <= 7; ++f) text += "key " + std::to_string(f) + " 0 0 0 0 0 0\n";
    text += "object turret.lwo\nparent 1\n";
    for (int f = 0; f <= 7; ++f)
        text += "key " + std::to_string(f) + " 0 5 0 " + std::to_string(10 * f) + " 0 0\n";
    return text;
}

// A class like the tests' "tst": two ranges of a hull and a turret, three
// clips, damage areas and a shield.
std::string classText() {
    std::string text =
        "class bch\nship bch\nName: Bench\n"
        "Generator: Main:300:16:0\n"
        "Resource: Hull:actLife:useLife:default:default:1000:0:on\n"
        "Resource: Impulse:actImpulse:useImpulse:default:default:1000:100:on\n"
        "Resource: Zeltors:actZeltors:useZeltors:default:default:1000:100:on\n"
        "Resource: Photons:actPhotons:usePhotons:default:default:1000:100:on\n"
        "Resource: Life Support:actLife:useLife:default:default:1000:10:on\n"
        "Primary: 100:Impulse\nPrimary: 100:Zeltors\nPrimary: 50:Photons\nPrimary: 10:Life "
        "Support\n"
        "Animation: default:bch_main\nAnimation: red:bch_red\nAnimation: green:-bch_red\n"
        "Range: high:0\nRange: low:5000\nDeathCondition: (Hull)\nend\n"
        "dmg bch\narea Hull\narea Zeltors\npart 0 1 1 1 1\npart 1 2 2 2\nend\n";
    for (const char* range : {"high", "low"}) {
        const std::string r = range;
        text += "model " + r + "/obj/hull.lwo\nship 40 2 2\nend\n";
        text += "model " + r + "/obj/turret.lwo\nbox Turret 0 0 0 4 4 4\nend\n";
        text += "scene " + r + "/bch_main.lws\n" + sceneText() + "end\n";
        text += "scene " + r + "/bch_red.lws\n" + sceneText() + "end\n";
    }
    text += "shield\nshield 30 10 30 8 4\nend\n";
    return text;
}

void BM_UpdateHundredShips(benchmark::State& state) {
    // Every layer's hooks, as in the game: the AI moves every ship.
    installLayerHooks();
    ShipBenchWorld world("ships", classText());
    // Steps of 10 ms.
    gameClearLastSimulatedTick();
    frameClockStart();
    for (int i = 0; i < kShips; ++i) {
        ShipRecord* ship = shipCreate("bch", static_cast<float>(i) * 100.0f, 0.0f, 0.0f);
        // Driven by its agent: cruising at 50 on a slow turn.
        GetShipAI(ship);
        ship->aiFlags = kShipAISteers;
        ship->maxVelocity = 100.0f;
        for (int axis = 0; axis < 3; ++axis) {
            ship->maxAcceleration[axis] = 20.0f;
            ship->maxAngularVelocity[axis] = 0.5f;
            ship->maxAngularAcceleration[axis] = 1.0f;
        }
        ship->velocity[2] = 50.0f;
        ship->angularVelocity[1] = 0.1f;
    }
    for (auto _ : state) shipUpdateAll();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kShips);
}
BENCHMARK(BM_UpdateHundredShips)->Unit(benchmark::kMicrosecond);

void BM_CreateSecondShipOfALoadedClass(benchmark::State& state) {
    ShipBenchWorld world("ships", classText());
    shipCreate("bch", 0.0f, 0.0f, 0.0f);  // loads the class's scenes
    for (auto _ : state) shipFree(shipCreate("bch", 10.0f, 0.0f, 0.0f));
}
BENCHMARK(BM_CreateSecondShipOfALoadedClass)->Unit(benchmark::kMicrosecond);

}  // namespace
