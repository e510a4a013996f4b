// The walks of the motion operations over a busy sky: IterateOver(1) over
// 200 ships, calling an empty procedure for each, must take under 2 ms;
// InRangeOf over 200 ships and 500 space objects (nothing in range, so
// everything is measured) under 50 us. Each is run as the script runs it,
// from a procedure that game code calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "asm/script_asm.h"
#include "engine3d/object.h"
#include "game/scriptops/intextra.h"
#include "game/scriptops/intmotion.h"
#include "host/headless/headless.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kShips = 200;
constexpr int kObjects = 500;

const char* const kProgram = R"(
.proc visit(h)
.end
.proc walk()
    push 1
    push visit
    IterateOver
.end
.proc near(h)
    get h
    push 63
    push 10
    InRangeOf
    ret
.end
.main
.end
)";

// 200 ships and 500 planets, moons, asteroids and suns, 100 apart, with
// the walk program loaded and run to its end.
struct Sky {
    ScriptProgram* program = nullptr;
    u32 firstShip = 0;
    Sky() {
        host::headless::install();
        interpretReset();
        interpretInit();
        intmotionRegisterOperations();
        intextraInstallRecordHooks();
        for (int i = 0; i < kShips; ++i) {
            ShipRecord* ship = shipAlloc();
            std::snprintf(ship->name, sizeof ship->name, "Ship %d", i);
            ship->object = objectCreate();
            ship->object->position = Point3D{100.0f * static_cast<float>(i), 0.0f, 0.0f};
        }
        for (int i = 0; i < kObjects; ++i) {
            SpaceObject* o = objmgrAddExternal(objectCreate(), kObjPlanet + i % 4);
            o->object->position = Point3D{100.0f * static_cast<float>(i), 500.0f, 0.0f};
        }
        firstShip = interpretFindShipHandle(shipGetNext(nullptr));
        scriptasm::AsmResult r = scriptasm::assemble(kProgram, "bench");
        if (!r.ok) {
            for (auto& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
            std::abort();
        }
        program = interpretLoadProgramImage("bench.int", std::move(r.image));
        interpretAddProgram(program);
        interpretRun(program, -1);
    }
    ~Sky() {
        interpretReset();
        objmgrReset();
        shipReset();
        intshipModuleReset();
    }
    u32 proc(const char* name) const { return static_cast<u32>(interpretFindProc(program, name)); }
};

void BM_IterateOverShips(benchmark::State& state) {
    Sky sky;
    const u32 walk = sky.proc("walk");
    for (auto _ : state) interpretCallProc(sky.program, walk, nullptr, 0);
    state.counters["ships"] = kShips;
}
BENCHMARK(BM_IterateOverShips)->Unit(benchmark::kMicrosecond);

void BM_InRangeOfEverything(benchmark::State& state) {
    Sky sky;
    const u32 near = sky.proc("near");
    const ScriptArg from = ScriptArg::integer(static_cast<i32>(sky.firstShip));
    ScriptArg result;
    for (auto _ : state) {
        interpretCallProcWithResult(sky.program, near, &result, &from, 1);
        benchmark::DoNotOptimize(result.value);
    }
    if (result.value != 0) state.SkipWithError("something was in range");
}
BENCHMARK(BM_InRangeOfEverything)->Unit(benchmark::kMicrosecond);

}  // namespace
