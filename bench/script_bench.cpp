// Speed of the script interpreter: instructions per second of a tight
// assembled loop, and the cost of a call from game code into a script.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "asm/script_asm.h"
#include "host/headless/headless.h"
#include "script/intrpret.h"

namespace {

ScriptProgram* loadProgram(const char* source) {
    host::headless::install();
    interpretReset();
    interpretInit();
    scriptasm::AsmResult r = scriptasm::assemble(source, "bench");
    if (!r.ok) {
        for (auto& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
        std::abort();
    }
    ScriptProgram* p = interpretLoadProgramImage("bench.int", std::move(r.image));
    interpretAddProgram(p);
    return p;
}

// Eight instructions a round: fetch, add and store a global, jump back.
void BM_TightLoop(benchmark::State& state) {
    ScriptProgram* p = loadProgram(R"(
.global i
.main
loop:
    get i
    push 1
    add
    set i
    goto loop
.end
)");
    constexpr int kSlice = 1000;
    for (auto _ : state) interpretRun(p, kSlice);
    state.SetItemsProcessed(state.iterations() * kSlice);
    interpretReset();
}
BENCHMARK(BM_TightLoop);

// A procedure of one argument returning a value, called for its result.
void BM_GameCallWithResult(benchmark::State& state) {
    ScriptProgram* p = loadProgram(R"(
.proc add1(x)
    get x
    push 1
    add
    ret
.end
.main
.end
)");
    interpretRun(p, -1);
    const u32 proc = static_cast<u32>(interpretFindProc(p, "add1"));
    ScriptArg arg = ScriptArg::integer(41);
    ScriptArg result;
    for (auto _ : state) {
        interpretCallProcWithResult(p, proc, &result, &arg, 1);
        benchmark::DoNotOptimize(result.value);
    }
    interpretReset();
}
BENCHMARK(BM_GameCallWithResult);

// An empty procedure: the fixed cost of entering and leaving.
void BM_GameCallEmpty(benchmark::State& state) {
    ScriptProgram* p = loadProgram(".proc nothing()\n.end\n.main\n.end\n");
    interpretRun(p, -1);
    const u32 proc = static_cast<u32>(interpretFindProc(p, "nothing"));
    for (auto _ : state) interpretCallProc(p, proc, nullptr, 0);
    interpretReset();
}
BENCHMARK(BM_GameCallEmpty);

}  // namespace
