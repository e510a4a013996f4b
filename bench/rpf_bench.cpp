// Decoding one 640 x 480 frame of the RPF block-code form, with every code
// mixed over its blocks: under 1 ms in 8 bits, under 2 ms in 16 bits.
#include <benchmark/benchmark.h>

#include <vector>

#include "media/rpfdecode.h"
#include "rpf/rpf_writer.h"

namespace {

constexpr int kWidthBlocks = 80;
constexpr int kHeightBlocks = 60;

// `count` colours of `c` bytes; with `selector` the first asks for the
// second sub-form (the larger byte, or bit 15 of a word).
std::vector<u8> colours(int c, int count, u8 seed, bool selector) {
    std::vector<u8> out;
    for (int i = 0; i < count; ++i) {
        const u8 v = static_cast<u8>(selector && i == 0 ? 0xF0 : (seed & 7) + i * 17);  // rising
        out.push_back(v);
        if (c == 2) out.push_back(static_cast<u8>(selector && i == 0 ? 0x80 : 0x10));
    }
    return out;
}

std::vector<u8> operator+(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<u8> patterns(int n, int seed) {
    std::vector<u8> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<u8>(seed * 31 + i * 13));
    return out;
}

// Every code in turn, motion copies only where their source lies inside.
// (In 16 bits code 15 has no meaning: a fill stands in.)
rpfwriter::Block mixed(int index, int col, bool hi) {
    const int c = hi ? 2 : 1;
    const u8 seed = static_cast<u8>(index * 7);
    // A 16-bit main stream is at most 64 KB (its end is a 16-bit offset):
    // there a third of the blocks are cheap copies.
    const int k = index % (hi ? 24 : 16);
    if (k >= 16) return k % 2 ? rpfwriter::Block{1, {}, 0} : rpfwriter::Block{4, {0x88}, 0};
    switch (k) {
        case 0:
            return {0, {}, 0};
        case 1:
            return {1, {}, 0};
        case 2:
            return col + 1 < kWidthBlocks ? rpfwriter::Block{2, {0}, 0}
                                          : rpfwriter::Block{1, {}, 0};
        case 3:
            return col > 0 ? rpfwriter::Block{3, {0}, 0} : rpfwriter::Block{1, {}, 0};
        case 4:
            return {4, {0x88}, 0};
        case 5:
            return {5, {0, 0}, 0};
        case 6:
            return {7, colours(c, 2, seed, false) + patterns(8, index), 0};
        case 7:
            return {7, colours(c, 2, seed, true) + patterns(2, index), 0};
        case 8: {
            std::vector<u8> ops;
            for (int q = 0; q < 4; ++q)
                ops = ops + colours(c, 2, static_cast<u8>(seed + q), false) + patterns(2, q);
            return {8, ops, 0};
        }
        case 9:
            return {9, colours(c, 4, seed, false) + patterns(16, index), 0};
        case 10: {
            std::vector<u8> ops;
            for (int q = 0; q < 4; ++q)
                ops = ops + colours(c, 4, static_cast<u8>(seed + q), false) + patterns(4, q);
            return {10, ops, 0};
        }
        case 11:
            return {11, patterns(64 * c, index), 0};
        case 12:
            return {12, patterns(16 * c, index), 0};
        case 13:
            return {13, patterns(4 * c, index), 0};
        case 14:
            return {14, patterns(c, index), 0};
        default:
            return hi ? rpfwriter::Block{14, {1, 2}, 0}
                      : rpfwriter::Block{15, patterns(2, index), 0};
    }
}

void decodeFrame(benchmark::State& state, bool hi) {
    std::vector<rpfwriter::Block> blocks;
    for (int row = 0; row < kHeightBlocks; ++row)
        for (int col = 0; col < kWidthBlocks; ++col)
            blocks.push_back(mixed(row * 7 + col, col, hi));
    const rpfwriter::BlockFrame f = rpfwriter::blockCodes(blocks, hi);
    const int pitch = kWidthBlocks * 8 * (hi ? 2 : 1);
    std::vector<u8> current(size_t(pitch) * kHeightBlocks * 8, 0x11),
        previous(current.size(), 0x22);
    RpfFrameBuffers frame;
    frame.current = current.data();
    frame.previous = previous.data();
    frame.pitch = pitch;
    frame.widthBlocks = kWidthBlocks;
    frame.heightBlocks = kHeightBlocks;
    frame.hiColour = hi;
    const RpfRect rect{0, 0, kWidthBlocks, kHeightBlocks};
    for (auto _ : state) {
        const int r = rpfDecodeBlockCode(frame, rect, {f.map.data(), f.map.size()},
                                         {f.data.data(), f.data.size()}, nullptr);
        if (r != 0) state.SkipWithError("the frame did not decode");
        benchmark::DoNotOptimize(current.data());
    }
}

void BM_DecodeBlockCodeFrame8(benchmark::State& state) { decodeFrame(state, false); }
void BM_DecodeBlockCodeFrame16(benchmark::State& state) { decodeFrame(state, true); }
BENCHMARK(BM_DecodeBlockCodeFrame8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlockCodeFrame16)->Unit(benchmark::kMicrosecond);

}  // namespace
