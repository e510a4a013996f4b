// The reference library over an index of 5,000 topics (names of 10 to 30
// characters in mixed case, written in no order) in the game directory
// of the headless process. Goal, one thread, release preset: creating the
// library, reading the whole index and listing its topics sorted without
// regard to case under 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/headless/headless.h"
#include "krx/files/db.h"
#include "station/library.h"

namespace {

constexpr int kTopics = 5000;

struct GameDir {
    std::filesystem::path dir;

    GameDir() {
        host::headless::Devices& devices = host::headless::install();
        dir = std::filesystem::temp_directory_path() / "zor-library-bench";
        std::filesystem::create_directories(dir / "library");
        devices.process.setCurrentDirectory(dir.string());
        if (db_open_database(nullptr, nullptr, "") < 0) std::abort();
        std::ofstream index((dir / "library" / "indexe.dbi").string(), std::ios::binary);
        // A generator of our own, so that the index is the same every run.
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int i = 0; i < kTopics; ++i) {
            std::string topic;
            const unsigned length = 10 + next() % 21;
            for (unsigned k = 0; k < length; ++k) {
                const char letter = static_cast<char>('a' + next() % 26);
                topic += next() % 4 == 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
            }
            index << topic << ":topic" << i << ".dbx\n";
        }
    }
    ~GameDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

GameDir& gameDir() {
    static GameDir g;
    return g;
}

void BM_LoadAndList(benchmark::State& state) {
    gameDir();
    int count = 0;
    for (auto _ : state) {
        libraryFreeAll();
        libraryCreate("VestraneLib");
        librarySetDatabaseLocation("VestraneLib", nullptr);
        const char* const* topics = libraryListTopics("VestraneLib", &count);
        benchmark::DoNotOptimize(topics);
    }
    libraryFreeAll();
    if (count != kTopics) state.SkipWithError("not every topic was listed");
    state.counters["topics"] = count;
}
BENCHMARK(BM_LoadAndList)->Unit(benchmark::kMillisecond);

}  // namespace
