// Speed of the script interpreter: a loop of additions on local variables
// and a recursive Fibonacci (bench/script/*.zs, assembled with zorasm at
// build time), measured against the same algorithms in Lua 5.4 and Python 3
// when they are installed (bench/script/*.lua, *.py; each measures its own
// CPU time); the reference mode (one instruction at a time) for
// comparison; a tight assembled loop; the cost of a call from game code.
//
// The goal: the loop and fib each no slower than Lua's (a ratio of at most
// 1) and faster than Python's. The comparison (ratios printed at the end):
//   bench_script --benchmark_filter='Loop|Fib' --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "asm/script_asm.h"
#include "comparison.h"
#include "host/headless/headless.h"
#include "script/intrpret.h"

namespace {

constexpr int kLoopRounds = 10000000;
constexpr int kFibOf = 25;

void startInterpreter() {
    host::headless::install();
    interpretReset();
    interpretInit();
}

ScriptProgram* loadSource(const char* source) {
    startInterpreter();
    scriptasm::AsmResult r = scriptasm::assemble(source, "bench");
    if (!r.ok) {
        for (auto& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
        std::abort();
    }
    ScriptProgram* p = interpretLoadProgramImage("bench.int", std::move(r.image));
    interpretAddProgram(p);
    return p;
}

// A program that zorasm assembled when the benchmarks were built.
ScriptProgram* loadAssembled(const char* file) {
    startInterpreter();
    std::ifstream in(std::string(ZOR_BENCH_SCRIPTS) + "/" + file, std::ios::binary);
    std::vector<u8> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.empty()) return nullptr;
    ScriptProgram* p = interpretLoadProgramImage(file, std::move(image));
    if (p) interpretAddProgram(p);
    return p;
}

// Calls a procedure of one integer argument for its result, as the game does.
void callForResult(benchmark::State& state, const char* file, const char* procedure, int argument,
                   i32 expected, InterpretMode mode) {
    ScriptProgram* p = loadAssembled(file);
    if (!p) {
        state.SkipWithError("no assembled program");
        return;
    }
    interpretSetMode(mode);
    interpretRun(p, -1);  // the body: nothing but the globals
    const u32 proc = static_cast<u32>(interpretFindProc(p, procedure));
    const ScriptArg arg = ScriptArg::integer(argument);
    ScriptArg result;
    for (auto _ : state) {
        interpretCallProcWithResult(p, proc, &result, &arg, 1);
        benchmark::DoNotOptimize(result.value);
    }
    if (result.kind != kArgInt || static_cast<i32>(result.value) != expected)
        state.SkipWithError("wrong result");
    interpretReset();
}

void BM_ScriptLoop(benchmark::State& state) {
    callForResult(state, "loop.int", "loop", kLoopRounds, 3 * kLoopRounds,
                  InterpretMode::Translated);
}
BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);

void BM_ScriptFib(benchmark::State& state) {
    callForResult(state, "fib.int", "fib", kFibOf, 75025, InterpretMode::Translated);
}
BENCHMARK(BM_ScriptFib)->Unit(benchmark::kMillisecond);

void BM_ScriptLoopReferenceMode(benchmark::State& state) {
    callForResult(state, "loop.int", "loop", kLoopRounds, 3 * kLoopRounds,
                  InterpretMode::Reference);
}
BENCHMARK(BM_ScriptLoopReferenceMode)->Unit(benchmark::kMillisecond);

void BM_ScriptFibReferenceMode(benchmark::State& state) {
    callForResult(state, "fib.int", "fib", kFibOf, 75025, InterpretMode::Reference);
}
BENCHMARK(BM_ScriptFibReferenceMode)->Unit(benchmark::kMillisecond);

// Another interpreter running the same algorithm: it prints the CPU seconds
// its own run took, which is the iteration's time.
void external(benchmark::State& state, const char* interpreter, const char* script, int argument) {
    if (!*interpreter) {
        state.SkipWithError("not installed");
        return;
    }
    const std::string command = std::string(interpreter) + " " + ZOR_BENCH_SOURCES + "/script/" +
                                script + " " + std::to_string(argument);
    for (auto _ : state) {
        std::FILE* out = popen(command.c_str(), "r");
        double seconds = -1;
        if (out) {
            if (std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
            pclose(out);
        }
        if (seconds < 0) {
            state.SkipWithError("it did not run");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_LuaLoop(benchmark::State& state) { external(state, ZOR_LUA, "loop.lua", kLoopRounds); }
BENCHMARK(BM_LuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_LuaFib(benchmark::State& state) { external(state, ZOR_LUA, "fib.lua", kFibOf); }
BENCHMARK(BM_LuaFib)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PythonLoop(benchmark::State& state) { external(state, ZOR_PYTHON, "loop.py", kLoopRounds); }
BENCHMARK(BM_PythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PythonFib(benchmark::State& state) { external(state, ZOR_PYTHON, "fib.py", kFibOf); }
BENCHMARK(BM_PythonFib)->UseManualTime()->Unit(benchmark::kMillisecond);

// Eight instructions a round: fetch, add and store a global, jump back.
void BM_TightLoop(benchmark::State& state) {
    ScriptProgram* p = loadSource(R"(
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
    ScriptProgram* p = loadSource(R"(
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
    ScriptProgram* p = loadSource(".proc nothing()\n.end\n.main\n.end\n");
    interpretRun(p, -1);
    const u32 proc = static_cast<u32>(interpretFindProc(p, "nothing"));
    for (auto _ : state) interpretCallProc(p, proc, nullptr, 0);
    interpretReset();
}
BENCHMARK(BM_GameCallEmpty);

}  // namespace

int main(int argc, char** argv) {
    return benchcompare::run(
        argc, argv,
        {
            {"loop, Lua 5.4", "BM_ScriptLoop", "BM_LuaLoop/manual_time", false, true},
            {"fib, Lua 5.4", "BM_ScriptFib", "BM_LuaFib/manual_time", false, true},
            {"loop, Python 3", "BM_ScriptLoop", "BM_PythonLoop/manual_time", false, true},
            {"fib, Python 3", "BM_ScriptFib", "BM_PythonFib/manual_time", false, true},
            {"loop, one instruction at a time", "BM_ScriptLoop", "BM_ScriptLoopReferenceMode"},
            {"fib, one instruction at a time", "BM_ScriptFib", "BM_ScriptFibReferenceMode"},
        });
}
