// Attack points of the class "box" (tools/ship/box_class.h): the analysis
// of the fourteen standard points on a ship of the class (reported: it
// runs once per definition, when the file is built), and the reading of
// the class's attack-point file, which every first ship of a definition
// does: goal under 0.2 ms. Release preset, single-threaded.
#include <benchmark/benchmark.h>

#include "ship_world.h"

#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/attackpoint.h"
#include "ship/box_class.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"

namespace {

constexpr double kDirections[kStandardAttackPoints][3] = {
    {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},   {0, -1, 0}, {0, 0, 1},   {0, 0, -1},  {1, 1, 1},
    {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1},
};

void BM_AnalyseFourteenPoints(benchmark::State& state) {
    ShipBenchWorld world("atk", shipwriter::boxClassDescription());
    ShipRecord* ship = shipCreate("box", 0.0f, 0.0f, 0.0f);
    int subtargets = 0;
    for (auto _ : state) {
        subtargets = 0;
        for (const auto& d : kDirections) {
            const AttackRecord record(ship, Vector3d(d[0], d[1], d[2]), kAttackDistance);
            for (const Subtarget* s = record.subtargets; s; s = s->next) ++subtargets;
        }
        benchmark::DoNotOptimize(subtargets);
    }
    state.counters["subtargets"] = subtargets;
}
BENCHMARK(BM_AnalyseFourteenPoints)->Unit(benchmark::kMicrosecond);

void BM_ReadAttackFile(benchmark::State& state) {
    ShipBenchWorld world("atk", shipwriter::boxClassDescription());
    ShipRecord* ship = shipCreate("box", 0.0f, 0.0f, 0.0f);
    LoadAttackRecord(ship);  // builds and writes the file
    AttackFile file;
    file.path = FirstAttackFile()->path;
    int read = 0;
    for (auto _ : state) {
        read = ReadAttackFile(&file);
        FreeAttackRecords(file.records);
        file.records = nullptr;
    }
    if (read != 1) state.SkipWithError("the attack-point file did not read whole");
    ship->attackLearning = nullptr;
    SaveAllAttackFiles();
}
BENCHMARK(BM_ReadAttackFile)->Unit(benchmark::kMicrosecond);

}  // namespace
