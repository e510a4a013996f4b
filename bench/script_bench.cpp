// Speed of the script interpreter: a loop of additions on local variables,
// a recursive Fibonacci and texts built in a loop (bench/script/*.zs,
// assembled with zorasm at build time), measured against the same
// algorithms in Lua 5.4 and Python 3 when they are installed
// (bench/script/*.lua, *.py; each measures its own CPU time); the reference
// mode (one instruction at a time) for comparison; a tight assembled loop;
// the cost of a call from game code.
//
// The goals: the loop and fib each no slower than Lua's (a ratio of at most
// 1) and faster than Python's; the texts at most twice Lua's time at 10,000
// rounds, their time growing close to linearly with the rounds (the
// exponents between the sizes are printed at the end). The comparison
// (ratios printed at the end):
//   bench_script --benchmark_filter='Loop|Fib' --benchmark_repetitions=7
//       --benchmark_enable_random_interleaving=true
//   bench_script --benchmark_filter='Texts' --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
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
// Rounds of the text loop: each size twice the one before.
constexpr int kTextRounds[] = {2500, 5000, 10000, 20000};
void textSizes(benchmark::internal::Benchmark* b) {
    for (int rounds : kTextRounds) b->Arg(rounds);
}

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

// The texts made in one slice, as a call from the game runs: every text
// stays in the heap until the slice ends. Each iteration starts a fresh
// program, so that its heap starts empty (not timed).
void BM_ScriptTexts(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    const ScriptArg arg = ScriptArg::integer(rounds);
    ScriptArg result;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptProgram* p = loadAssembled("texts.int");
        if (!p) {
            state.SkipWithError("no assembled program");
            return;
        }
        interpretRun(p, -1);
        const u32 proc = static_cast<u32>(interpretFindProc(p, "texts"));
        state.ResumeTiming();
        interpretCallProcWithResult(p, proc, &result, &arg, 1);
        state.PauseTiming();
        interpretReset();
        state.ResumeTiming();
    }
    if (result.kind != kArgInt || static_cast<i32>(result.value) != rounds)
        state.SkipWithError("wrong result");
}
BENCHMARK(BM_ScriptTexts)->Apply(textSizes)->Unit(benchmark::kMillisecond);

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
void BM_LuaTexts(benchmark::State& state) {
    external(state, ZOR_LUA, "texts.lua", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_LuaTexts)->Apply(textSizes)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// How the texts' time grows with the rounds: t ~ rounds^e between each
// size and the next, and over the whole range.
void printTextGrowth(const benchcompare::Reporter& reporter) {
    constexpr size_t kSizes = std::size(kTextRounds);
    bool header = false;
    auto print = [&](size_t from, size_t to) {
        const int small = kTextRounds[from], large = kTextRounds[to];
        const double a = reporter.seconds("BM_ScriptTexts/" + std::to_string(small)),
                     b = reporter.seconds("BM_ScriptTexts/" + std::to_string(large));
        if (a <= 0 || b <= 0) return;
        if (!header) std::printf("\n%-34s %12s\n", "texts' growth", "exponent");
        header = true;
        const std::string label =
            "rounds " + std::to_string(small) + " to " + std::to_string(large);
        std::printf("%-34s %12.2f\n", label.c_str(),
                    std::log(b / a) / std::log(double(large) / small));
    };
    for (size_t k = 0; k + 1 < kSizes; ++k) print(k, k + 1);
    print(0, kSizes - 1);
}

}  // namespace

int main(int argc, char** argv) {
    // What a program frees stays with the process for the next iteration,
    // as a game's program keeps its heap from one call to the next.
    // Otherwise the C library gives its larger blocks back to the system
    // and maps fresh pages again, at a point that depends on the sizes run
    // before; on a virtual machine a fresh page can cost more than the
    // interpreter's work in it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchcompare::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print({
        {"loop, Lua 5.4", "BM_ScriptLoop", "BM_LuaLoop/manual_time", false, true},
        {"fib, Lua 5.4", "BM_ScriptFib", "BM_LuaFib/manual_time", false, true},
        {"loop, Python 3", "BM_ScriptLoop", "BM_PythonLoop/manual_time", false, true},
        {"fib, Python 3", "BM_ScriptFib", "BM_PythonFib/manual_time", false, true},
        {"loop, one instruction at a time", "BM_ScriptLoop", "BM_ScriptLoopReferenceMode"},
        {"fib, one instruction at a time", "BM_ScriptFib", "BM_ScriptFibReferenceMode"},
        {"texts 2500, Lua 5.4", "BM_ScriptTexts/2500", "BM_LuaTexts/2500/manual_time", false, true},
        {"texts 10000, Lua 5.4", "BM_ScriptTexts/10000", "BM_LuaTexts/10000/manual_time", false,
         true},
        {"texts 20000, Lua 5.4", "BM_ScriptTexts/20000", "BM_LuaTexts/20000/manual_time", false,
         true},
    });
    printTextGrowth(reporter);
    benchmark::Shutdown();
    return 0;
}
