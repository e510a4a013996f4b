// LZSS decoding and archive member reads, in bytes per second; opens of
// loose files in the game directory, in opens per second.
//
// The decoder against the classic one (bench/reference/lzss_classic.c, built
// at -O2) on a 50 MB stream of mixed text and binary: at least 700 MB/s and
// twice the classic decoder's speed; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "comparison.h"
#include "host/headless/headless.h"
#include "krx/files/db.h"
#include "krx/files/lzss.h"
#include "pack/archive_writer.h"
#include "pack/lzss_encoder.h"
#include "reference/lzss_classic.h"

namespace {

// Decoded size of each 1 MiB sample; the archive reads below count this many bytes per pass
// whatever the member's packed size.
constexpr size_t kMemberSize = 1 << 20;

// Game-like data: text lines with numbers, runs and some noise.
std::vector<u8> sampleData(size_t n) {
    std::vector<u8> out;
    // A fixed seed gives the same bytes on every call, so runs can be compared.
    u32 x = 12345;
    while (out.size() < n) {
        // The u32 product wraps, which the generator relies on. The low bits of such a generator
        // repeat after short periods, so r is taken from bits 16 to 30.
        x = x * 1103515245u + 12345u;
        u32 r = (x >> 16) & 0x7FFF;
        std::string line = "object " + std::to_string(r % 97) + " at " + std::to_string(r) + "\r\n";
        out.insert(out.end(), line.begin(), line.end());
        // The run length may be 0, which adds nothing. For r = 35 the run is three bytes of value
        // 35, and the next test then adds one byte 35 >> 4 = 2.
        if (r % 7 == 0) out.insert(out.end(), r % 32, static_cast<u8>(r));
        if (r % 5 == 0) out.push_back(static_cast<u8>(r >> 4));
    }
    // The last line or run usually overshoots, so the tail is cut to give exactly n bytes.
    out.resize(n);
    return out;
}

void BM_LzssDecodeMemory(benchmark::State& state) {
    std::vector<u8> data = sampleData(kMemberSize);
    // Packing happens before the timed loop, so only decoding is measured.
    std::vector<u8> packed = pack::lzssEncode(data);
    std::vector<u8> out(data.size());
    for (auto _ : state) {
        size_t n = lzssDecodeMemory(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    // Speed is counted in decoded bytes, not packed ones, so a better packing ratio does not read
    // as a slower decoder.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzssDecodeMemory);

// 50 MB alternating, in blocks of 2 to 6 KB, between the kinds of data an
// archive of the game holds: text (lines of words and numbers), 8-bit
// pictures (rows of 320 pixels with runs and shapes, each row like the one
// above), 16-bit sound (a mix of tones with noise) and tables (records of
// 24 bytes whose fields change slowly).
const std::vector<u8>& mixedData() {
    // Built on the first call and kept, so the 50 MB benchmarks decode and check against the same
    // bytes.
    static const std::vector<u8> data = [] {
        constexpr size_t kSize = 50u << 20;
        std::vector<u8> out;
        // The slack covers the last block: at most 6143 bytes plus 319 of an unfinished picture
        // row, so the vector does not reallocate while it fills.
        out.reserve(kSize + 8192);
        const std::vector<u8> text = sampleData(1 << 20);
        u32 x = 777;
        auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
        size_t textAt = 0;
        u32 picture = 0, sound = 0, record = 0;
        while (out.size() < kSize) {
            const size_t chunk = 2048 + (next() & 4095);
            const size_t end = out.size() + chunk;
            // Ten equal cases set the mix by number of blocks: four parts text, three pictures,
            // two sound and one tables.
            switch (next() % 10) {
                case 0:
                case 1:
                case 2:
                case 3:  // text
                    // textAt lives outside the block loop, so each text block goes on where the
                    // one before stopped and wraps after 1 MiB. The picture, sound and record
                    // counters carry on in the same way.
                    for (; out.size() < end; ++textAt) out.push_back(text[textAt % text.size()]);
                    break;
                case 4:
                case 5:
                case 6: {  // picture rows
                    std::vector<u8> row(320);
                    for (; out.size() < end; ++picture) {
                        for (int i = 0; i < 320; ++i) {
                            // Columns 40 pixels wide form shapes that shift every 24 rows. In row
                            // 0 the shapes cover pixels 0-39, 120-159 and 240-279; in row 24 they
                            // cover 80-119 and 200-239. Shape pixels hold 200 to 207, the others a
                            // slow ramp.
                            const int shape = ((i / 40 + picture / 24) % 3 == 0) ? 200 : 0;
                            row[i] =
                                static_cast<u8>(shape ? shape + (picture & 7) : (i + picture) / 5);
                        }
                        // About one row in four gets a stray pixel. Every pixel is computed again
                        // for the next row, so the noise does not carry down.
                        if (next() % 4 == 0) row[next() % 320] = static_cast<u8>(next());
                        // Rows go in whole, so a block may run past its end by up to 319 bytes.
                        out.insert(out.end(), row.begin(), row.end());
                    }
                    break;
                }
                case 7:
                case 8:  // 16-bit sound
                    for (; out.size() < end; ++sound) {
                        // The two tones and the noise stay within about 4532 either way, so a
                        // sample fits in 16 bits; it is stored low byte first.
                        const int v = static_cast<int>(3000 * std::sin(sound * 0.05) +
                                                       1500 * std::sin(sound * 0.31)) +
                                      static_cast<int>(next() % 64) - 32;
                        out.push_back(static_cast<u8>(v)), out.push_back(static_cast<u8>(v >> 8));
                    }
                    break;
                default:  // table records
                    for (; out.size() < end; ++record) {
                        // The fields change at different rates: record 32 gives 32, 2, 1004, a
                        // random 0 to 3, the constant and 96.
                        const u32 fields[6] = {record,     record / 16, 1000 + record % 7,
                                               next() % 4, 0x3F800000u, record * 3};
                        const u8* b = reinterpret_cast<const u8*>(fields);
                        out.insert(out.end(), b, b + sizeof fields);
                    }
                    break;
            }
        }
        // Cuts the overshoot of the last block to exactly 50 MiB.
        out.resize(kSize);
        return out;
    }();
    return data;
}

const std::vector<u8>& mixedPacked() {
    // Packed once, so both decoders read the same stream and their times can be divided.
    static const std::vector<u8> packed = pack::lzssEncode(mixedData());
    return packed;
}

void BM_LzssDecode50MB(benchmark::State& state) {
    const std::vector<u8>& packed = mixedPacked();
    std::vector<u8> out(mixedData().size());
    for (auto _ : state) {
        const size_t n = lzssDecodeMemory(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the decoded bytes as read, so the writes to the buffer count as
        // needed in each iteration.
        benchmark::ClobberMemory();
    }
    // Compared after the loop, so the check costs no measured time; it sees what the last
    // iteration left in the buffer.
    if (out != mixedData()) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_LzssDecode50MB)->Unit(benchmark::kMillisecond);

void BM_LzssClassicDecode50MB(benchmark::State& state) {
    const std::vector<u8>& packed = mixedPacked();
    std::vector<u8> out(mixedData().size());
    for (auto _ : state) {
        // Same input, output size and loop as BM_LzssDecode50MB; keep the two alike, or the
        // printed ratio stops comparing the decoders alone.
        const size_t n = lzssClassicDecode(packed.data(), packed.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    if (out != mixedData()) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_LzssClassicDecode50MB)->Unit(benchmark::kMillisecond);

void BM_LzssDecodeStream(benchmark::State& state) {
    std::vector<u8> data = sampleData(kMemberSize);
    std::vector<u8> packed = pack::lzssEncode(data);
    std::FILE* f = std::tmpfile();
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::vector<u8> out(data.size());
    for (auto _ : state) {
        // Each pass starts again at the first packed byte. The seek also meets the C rule that a
        // stream must be repositioned between writing and reading.
        std::fseek(f, 0, SEEK_SET);
        size_t n = lzss_decode(f, out.data(), out.size(), static_cast<u32>(packed.size()));
        benchmark::DoNotOptimize(n);
    }
    std::fclose(f);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzssDecodeStream);

// An archive with one member of each kind in a temporary game directory.
class ArchiveFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        host::headless::install();
        // The process id keeps two runs at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("zor-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::vector<u8> data = sampleData(kMemberSize);
        std::string error;
        std::vector<u8> bytes =
            pack::buildArchive({{"compressed.bin", data, pack::MemberKind::Compressed},
                                {"stored.bin", data, pack::MemberKind::Stored},
                                {"blocks.bin", data, pack::MemberKind::Blocks}},
                               &error);
        // The stream is a temporary, destroyed at the end of this statement, so the archive is
        // flushed and closed before the database opens it.
        std::ofstream((dir / "data.dat").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Must come before the open below, which names the archive without a directory.
        host::process().setCurrentDirectory(dir.string());
        dbReset();
        db_open_database("data.dat", nullptr, nullptr);
    }
    void TearDown(const benchmark::State&) override {
        // The database is reset before the directory holding its archive is removed.
        dbReset();
        std::filesystem::remove_all(dir);
    }
    void readMember(benchmark::State& state, const char* name, size_t chunk) {
        std::vector<u8> buf(chunk);
        for (auto _ : state) {
            DbFile* f = db_fopen(name, "rb");
            if (!f) {
                state.SkipWithError("member did not open");
                break;
            }
            // With an item size of 1 the result counts bytes, so a short last read still counts
            // and only 0 ends the loop. Full 4096-byte reads take 256 calls, then one more to see
            // the end.
            while (db_fread(buf.data(), 1, buf.size(), f) > 0) {
            }
            db_fclose(f);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                static_cast<int64_t>(kMemberSize));
    }
    std::filesystem::path dir;
};

BENCHMARK_F(ArchiveFixture, ReadCompressedMember)(benchmark::State& state) {
    readMember(state, "compressed.bin", 4096);
}
BENCHMARK_F(ArchiveFixture, ReadStoredMember)(benchmark::State& state) {
    readMember(state, "stored.bin", 4096);
}
BENCHMARK_F(ArchiveFixture, ReadBlockMember)(benchmark::State& state) {
    readMember(state, "blocks.bin", 4096);
}
BENCHMARK_F(ArchiveFixture, ReadBlockMemberByteByByte)(benchmark::State& state) {
    for (auto _ : state) {
        DbFile* f = db_fopen("blocks.bin", "rb");
        long sum = 0;
        // c is an int so that byte 255 stays distinct from the negative value that ends the loop.
        for (int c; (c = db_fgetc(f)) >= 0;) sum += c;
        benchmark::DoNotOptimize(sum);
        db_fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kMemberSize));
}

// 10,000 loose files three directories deep ("d0/e0/f0/file0.dat" ...),
// each opened and closed through the file database once per iteration: the
// cost of mapping and confining a game path.
class LooseFileFixture : public benchmark::Fixture {
public:
    static constexpr int kFanOut = 10;       // directories per level
    static constexpr int kFilesPerDir = 10;  // 10 x 10 x 10 x 10 files
    void SetUp(const benchmark::State&) override {
        host::headless::install();
        dir = std::filesystem::temp_directory_path() /
              ("zor-bench-loose-" + std::to_string(::getpid()));
        // SetUp can run more than once on the same fixture object; without this the list would
        // hold each name again.
        names.clear();
        for (int a = 0; a < kFanOut; ++a)
            for (int b = 0; b < kFanOut; ++b)
                for (int c = 0; c < kFanOut; ++c) {
                    std::string sub = "d";
                    sub += std::to_string(a) + "/e" + std::to_string(b) + "/f" + std::to_string(c);
                    std::filesystem::create_directories(dir / sub);
                    for (int i = 0; i < kFilesPerDir; ++i) {
                        const std::string file = sub + "/file" + std::to_string(i) + ".dat";
                        std::ofstream(dir / file) << "x";
                        std::string game = file;
                        // The files are created with forward slashes but opened with backslashes,
                        // as "d0\e0\f0\file0.dat", so each open includes the mapping of the path.
                        for (char& ch : game)
                            if (ch == '/') ch = '\\';
                        names.push_back(game);
                    }
                }
        host::process().setCurrentDirectory(dir.string());
        dbReset();
        // No archive is named, so the names must be found as loose files.
        db_open_database(nullptr, nullptr, "");
    }
    void TearDown(const benchmark::State&) override {
        dbReset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::vector<std::string> names;
};

BENCHMARK_DEFINE_F(LooseFileFixture, OpenLooseFilesThreeDeep)(benchmark::State& state) {
    for (auto _ : state) {
        // One iteration opens all 10,000 files, so the reported time is for the whole set: 100 ms
        // would mean 10 microseconds per file.
        for (const std::string& name : names) {
            DbFile* f = db_fopen(name.c_str(), "rb");
            if (!f) {
                state.SkipWithError("a loose file did not open");
                return;
            }
            db_fclose(f);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(names.size()));
}
BENCHMARK_REGISTER_F(LooseFileFixture, OpenLooseFilesThreeDeep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered benchmarks exactly. The ratio is classic time over ours:
    // 0.15 s against 0.06 s prints 2.50 times as fast. If a filter leaves either one out, its time
    // is 0 and no ratio is printed.
    return benchcompare::run(
        argc, argv,
        {{"LZSS 50 MB, classic decoder", "BM_LzssDecode50MB", "BM_LzssClassicDecode50MB"}});
}
