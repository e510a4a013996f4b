// Speed of the script-handle table: in a table of 1,000 ships, finding a
// ship's handle from its record (a walk of the table, measured for the
// last entry, the worst case) must stay under 2 us, and finding the record
// from a handle under 50 ns.
#include <benchmark/benchmark.h>

#include <vector>

#include "script/intship.h"

namespace {

constexpr int kEntries = 1000;

struct Table {
    std::vector<int> records = std::vector<int>(kEntries);
    Table() {
        intshipModuleReset();
        for (int& r : records) interpretNewHandle(&r, kKindShip);
    }
    ~Table() { intshipModuleReset(); }
    ShipRecord* ship(int i) { return reinterpret_cast<ShipRecord*>(&records[i]); }
};

void BM_RecordToHandle(benchmark::State& state) {
    Table table;
    ShipRecord* last = table.ship(kEntries - 1);
    for (auto _ : state) benchmark::DoNotOptimize(interpretFindShipHandle(last));
}
BENCHMARK(BM_RecordToHandle);

void BM_HandleToRecord(benchmark::State& state) {
    Table table;
    u32 position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(interpretGetShip(kTagShip | (position + 1)));
        position = position + 1 == kEntries ? 0 : position + 1;
    }
}
BENCHMARK(BM_HandleToRecord);

}  // namespace
