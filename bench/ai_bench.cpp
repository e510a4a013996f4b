// The AI kernel's tick: 64 agents, each running a choice of four leaves
// whose process trees hold ten processes; and the variables of one leaf
// built and dropped over a warm pool. Lists keep their elements inline and
// points live in their variables, so the only heap allocation a leaf's
// variables can make is a new cell: the benchmark counts those.
// Goal: one tick of the 64 agents under 100 us on one thread; no heap
// allocation for the variables once the pool is warm.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/kernel/agent.h"
#include "ai/kernel/aikernel.h"
#include "ai/kernel/learning.h"
#include "ai/kernel/plan.h"
#include "ai/kernel/procvar.h"
#include "aimath/airandom.h"

namespace {

constexpr int kAgents = 64;
constexpr int kLeafTicks = 8;  // a leaf's tree ends after this many ticks

// A steering-like routine: reads its point and gain, writes a result.
i16 steer(RRSVarList* in, RRSVarList* out, RProcess*) {
    const Vector3d p = in->GetVector3(0);
    const double gain = in->GetDouble(1);
    out->SetDouble(0, p.Dot(p) * gain);
    return kRunning;
}

// Counts down its first input; ends with success at zero.
i16 countdown(RRSVarList* in, RRSVarList*, RProcess*) {
    const i32 left = in->GetInt(0);
    if (left <= 0) return kSucceeded;
    in->SetInt(0, left - 1);
    return kRunning;
}

RRSVar* var(double value) {
    RRSVar* v = RRSVar::New();
    v->SetDouble(value);
    return v;
}

RRSVar* point() {
    RRSVar* v = RRSVar::New();
    v->SetPoint(Vector3d(1, 2, 3));
    return v;
}

RProcess* steerProcess(RRSVar* shared) {
    return new RProcess("steer", steer, RRSVarList(point(), var(0.5)), RRSVarList(shared), nullptr);
}

// Ten processes: a disabling pair of the countdown and a tree of seven
// steering leaves under composites.
RProcess* leafTree(RIA*, RPlan*) {
    RRSVar* shared = var(0.0);
    RRSVar* counter = RRSVar::New();
    counter->SetInt(kLeafTicks);
    RProcess* clock =
        new RProcess("countdown", countdown, RRSVarList(counter), std::nullopt, nullptr);
    RProcess* work = new RConcurrent(
        new RConcurrent(steerProcess(shared), steerProcess(shared), steerProcess(shared)),
        new RSequential(steerProcess(shared), steerProcess(shared), steerProcess(shared)));
    return new RDisabling(clock, work);
}

double reward(RIA*, RPlan*, int count, const double* weights, double* features) {
    double estimate = 0.0;
    for (int i = 0; i < count; ++i) {
        const double f = 0.25 * (i + 1);
        estimate += weights[i] * f;
        if (features) features[i] = f;
    }
    return estimate;
}

RLearningInfo* record(RIA* agent, RPlan* node, int planNumber) {
    return new RLearningInfo(agent, node, "benchkey", "bench", planNumber, reward, 4, reward, 2,
                             nullptr);
}

RPlan* choicePlan() {
    auto leaf = [](const char* name, int number) {
        return new RPlan(name, nullptr, record, number, leafTree);
    };
    return new RPlan("root", kPlanChoice, {leaf("a", 1), leaf("b", 2), leaf("c", 3), leaf("d", 4)},
                     nullptr, nullptr, 0, nullptr);
}

void BM_TickOf64Agents(benchmark::State& state) {
    aiKernelReset();
    aiKernelInit();
    SetAIDifficulty(1);
    std::vector<std::unique_ptr<RIA>> agents;
    for (int i = 0; i < kAgents; ++i) {
        agents.push_back(std::make_unique<RIA>("agent"));
        agents.back()->SetPlan(choicePlan());
    }
    for (auto _ : state)
        for (auto& agent : agents) agent->Tick(0x7FFFFFFF);
    state.counters["agents"] = kAgents;
    agents.clear();
    aiKernelReset();
}
BENCHMARK(BM_TickOf64Agents)->Unit(benchmark::kMicrosecond);

void BM_LeafVariablesOverAWarmPool(benchmark::State& state) {
    aiKernelReset();
    aiKernelInit();
    // Warm the pool: 64 cells taken at once, then given back.
    std::vector<RRSVar*> cells;
    for (int i = 0; i < 64; ++i) cells.push_back(RRSVar::New());
    for (RRSVar* cell : cells) RRSVar::Release(cell);
    const int cellsBefore = procvarCellCount();
    for (auto _ : state) {
        {
            // The variables and lists of a ten-process leaf.
            RRSVar* shared = var(0.0);
            RRSVarList lists[] = {
                RRSVarList(point(), var(0.5)), RRSVarList(shared),
                RRSVarList(point(), var(1.0)), RRSVarList(shared),
                RRSVarList(point(), var(1.5)), RRSVarList(shared),
                RRSVarList(var(8.0)),
            };
            benchmark::DoNotOptimize(lists);
        }
    }
    state.counters["new cells"] = procvarCellCount() - cellsBefore;
    aiKernelReset();
}
BENCHMARK(BM_LeafVariablesOverAWarmPool);

}  // namespace
