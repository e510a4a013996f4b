// Benchmarks measured against another program's in the same run: a console
// reporter that also keeps each benchmark's CPU time per iteration (the
// median when runs are repeated) and prints, at the end, the ratio of each
// pair it was given. Repeat and interleave the runs to even out a busy
// machine: --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchcompare {

struct Pair {
    std::string label;
    std::string ours;  // benchmark names as run (family/arguments)
    std::string reference;
    // How the ratio reads: "faster" prints reference time / our time (how
    // many times as fast we are), "time" prints our time / reference time.
    bool faster = true;
    // The reference reports its own time (a program measuring itself, set
    // with manual time): its real time is what counts, not this process's
    // CPU time.
    bool referenceManual = false;
};

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !median) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            seconds_[r.run_name.str()] = r.GetAdjustedCPUTime() / unit;
            real_[r.run_name.str()] = r.GetAdjustedRealTime() / unit;
        }
    }

    // Seconds per iteration of a benchmark that ran (CPU or real time), or 0.
    double seconds(const std::string& name, bool real = false) const {
        const auto& table = real ? real_ : seconds_;
        auto it = table.find(name);
        return it == table.end() ? 0.0 : it->second;
    }

    void print(const std::vector<Pair>& pairs) const {
        bool header = false;
        for (const Pair& p : pairs) {
            const double ours = seconds(p.ours),
                         reference = seconds(p.reference, p.referenceManual);
            if (ours <= 0 || reference <= 0) continue;
            if (!header)
                std::printf("\n%-34s %12s %12s %9s\n", "comparison", "ours", "reference", "ratio");
            header = true;
            std::printf("%-34s %12.6f %12.6f %9.2f %s\n", p.label.c_str(), ours, reference,
                        p.faster ? reference / ours : ours / reference,
                        p.faster ? "times as fast" : "times the time");
        }
    }

private:
    std::map<std::string, double> seconds_, real_;
};

// Runs the benchmarks named on the command line and prints the pairs.
inline int run(int argc, char** argv, const std::vector<Pair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print(pairs);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchcompare
