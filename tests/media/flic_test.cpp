// The FLC player on the fake clock, over animations made by the FLC writer:
// frames due, the switches, the end, every chunk type from the file and
// from a preload, the growing chunk buffer and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flc/flc_writer.h"
#include "krx/files/db.h"
#include "media/flic.h"
#include "media_fixture.h"

namespace {

using mediatest::MediaTest;

constexpr int kW = 9;  // odd: the delta's last-byte words
constexpr int kH = 6;
constexpr u32 kDelay = 50;

std::vector<u8> picture(int seed) {
    std::vector<u8> p(size_t(kW) * kH);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>((i * 7 + seed * 13) % 251);
    return p;
}

std::vector<u8> palette(int seed) {
    std::vector<u8> p(768);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>(i * 3 + seed);
    return p;
}

int g_ends = 0;
void countEnd() { ++g_ends; }

class FlicTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        ASSERT_EQ(flicInit(), 0);
        g_ends = 0;
    }
    void TearDown() override {
        for (FlicPlayer* p : players_) flicClose(p);
        MediaTest::TearDown();
    }
    FlicPlayer* load(const std::string& name, const std::vector<u8>& bytes) {
        dir.write("anims/" + name, bytes);
        FlicPlayer* p = flicLoad(name.c_str());
        if (p) players_.push_back(p);
        return p;
    }
    // A plain animation of `frames` pictures.
    FlicPlayer* plain(int frames) {
        std::vector<std::vector<u8>> pictures;
        for (int i = 0; i < frames; ++i) pictures.push_back(picture(i));
        flcwriter::Options o;
        o.delayMs = kDelay;
        const auto pal = palette(0);
        return load("plain.flc", flcwriter::fromPictures(pictures, kW, kH, pal.data(), o, nullptr));
    }
    std::vector<u8> image(FlicPlayer* p) {
        const FlicImage* i = flicGetImage(p);
        return std::vector<u8>(i->pixels, i->pixels + size_t(i->width) * size_t(i->height));
    }
    std::vector<FlicPlayer*> players_;
};

TEST_F(FlicTest, FramesFallDueByTheDelay) {
    FlicPlayer* p = plain(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);  // frame 0 at once
    EXPECT_EQ(image(p), picture(0));
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicNotDue);
    dev->clock.advance(kDelay - 1);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicNotDue);
    dev->clock.advance(1);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(p->currentFrame, 2);
    dev->clock.advance(10 * kDelay);  // at most 4 at once
    std::vector<u8> out(size_t(kW + 3) * kH, 0xEE);
    EXPECT_EQ(flicNextFrame(p, out.data(), kW + 3), kFlicOk);
    EXPECT_EQ(p->currentFrame, 6);
    EXPECT_EQ(image(p), picture(5));
    for (int y = 0; y < kH; ++y) {
        EXPECT_EQ(std::memcmp(out.data() + y * (kW + 3), picture(5).data() + y * kW, kW), 0);
        EXPECT_EQ(out[size_t(y * (kW + 3) + kW)], 0xEE);  // the destination's own bytes
    }
    dev->clock.advance(kDelay - 1);  // the remainder was dropped
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicNotDue);
    EXPECT_EQ(flicNextFrame(nullptr, nullptr, 0), kFlicNoPlayer);
    EXPECT_EQ(flicGetImage(nullptr), nullptr);
}

TEST_F(FlicTest, TheSwitchesHoldEveryPlayer) {
    FlicPlayer* p = plain(3);
    flicFirstFrameOnly();
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p), picture(0));
    dev->clock.advance(5 * kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicHeld);
    flicAllFrames();
    flicSetFrozen(1);
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicHeld);
    flicSetFrozen(0);
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p), picture(1));
}

TEST_F(FlicTest, TheEndLoopsOrEnds) {
    FlicPlayer* p = plain(2);
    flicSetEndCallback(p, countEnd);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    dev->clock.advance(2 * kDelay);  // frame 1, then back to frame 0
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(image(p), picture(0));
    flicClearFlags(p, kFlicLoop);
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p), picture(1));
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicEnded);
    EXPECT_EQ(g_ends, 2);
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicEnded);
    EXPECT_EQ(g_ends, 3);
    EXPECT_EQ(image(p), picture(1));  // the last frame stays
}

// Frames of every chunk type; the pictures and palettes they must give.
struct Script {
    std::vector<flcwriter::Frame> frames;
    std::vector<std::vector<u8>> pictures;
    std::vector<std::vector<u8>> palettes;  // 6-bit components as the player keeps them
};

Script everyChunk() {
    Script s;
    auto pal8 = palette(1);
    std::vector<u8> six(768);
    for (size_t i = 0; i < 768; ++i) six[i] = static_cast<u8>(pal8[i] >> 2);
    auto add = [&](std::vector<flcwriter::Chunk> chunks, std::vector<u8> pic) {
        s.frames.push_back({std::move(chunks)});
        s.pictures.push_back(std::move(pic));
        s.palettes.push_back(six);
    };
    // 4 and 15.
    add({flcwriter::colours(4, pal8.data(), 0, 256), flcwriter::byteRun(picture(0).data(), kW, kH)},
        picture(0));
    // 7 with literal and repeated words, a line skip and last bytes.
    std::vector<u8> changed = picture(0);
    for (int x = 0; x < kW; ++x) changed[size_t(2 * kW + x)] = 5;  // a repeated line
    changed[size_t(4 * kW + 1)] = 200;
    changed[size_t(5 * kW + kW - 1)] = 77;  // only the last byte
    add({flcwriter::delta(picture(0).data(), changed.data(), kW, kH)}, changed);
    // 11 over colours 10..19, and 16.
    auto pal2 = palette(9);
    for (int i = 10; i < 20; ++i)
        for (int k = 0; k < 3; ++k)
            six[size_t(i * 3 + k)] = static_cast<u8>(pal2[size_t(i * 3 + k)] >> 2);
    add({flcwriter::colours(11, pal2.data(), 10, 10), flcwriter::copy(picture(3).data(), kW, kH)},
        picture(3));
    // 13, and an unknown chunk skipped.
    add({{99, {1, 2, 3}}, flcwriter::black()}, std::vector<u8>(size_t(kW) * kH, 0));
    // A frame without chunks leaves everything.
    add({}, std::vector<u8>(size_t(kW) * kH, 0));
    return s;
}

// Setting flags adds bits to those the player has: the loop bit set again
// after it was cleared makes the animation loop once more.
TEST_F(FlicTest, SettingFlagsAddsBits) {
    FlicPlayer* p = plain(2);
    flicClearFlags(p, kFlicLoop);
    flicSetFlags(p, 0x80);
    EXPECT_EQ(p->flags & (kFlicLoop | 0x80), 0x80u);
    flicSetFlags(p, kFlicLoop);
    EXPECT_EQ(p->flags & (kFlicLoop | 0x80), kFlicLoop | 0x80u);
    flicSetFlags(nullptr, kFlicLoop);  // no player: nothing happens
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    dev->clock.advance(2 * kDelay);  // frame 1, then back to frame 0
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p), picture(0));
}

TEST_F(FlicTest, EveryChunkTypeFromTheFileAndFromAPreload) {
    const Script s = everyChunk();
    const auto bytes = flcwriter::build(kW, kH, kDelay, s.frames);
    for (bool preloaded : {false, true}) {
        FlicPlayer* p = load("all.flc", bytes);
        ASSERT_NE(p, nullptr);
        if (preloaded) {
            EXPECT_EQ(flicPreloadSmall(p, 10), static_cast<int>(bytes.size()));  // too long
            EXPECT_NE(p->file, nullptr);
            EXPECT_EQ(flicPreloadSmall(p, static_cast<int>(bytes.size())), 0);
            EXPECT_EQ(p->file, nullptr);
        }
        for (int round = 0; round < 2; ++round) {  // and again after the loop
            for (size_t f = 0; f < s.frames.size(); ++f) {
                ASSERT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk) << preloaded << " " << f;
                EXPECT_EQ(image(p), s.pictures[f]) << preloaded << " frame " << f;
                EXPECT_EQ(std::vector<u8>(flicGetPalette(p), flicGetPalette(p) + 768),
                          s.palettes[f])
                    << preloaded << " frame " << f;
                dev->clock.advance(kDelay);
            }
        }
    }
}

TEST_F(FlicTest, AFrameAbove32KGrowsTheSharedBuffer) {
    constexpr int w = 200, h = 200;  // a copy chunk of 40000 bytes
    std::vector<u8> big(size_t(w) * h);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<u8>(i % 241);
    const auto bytes = flcwriter::build(w, h, kDelay, {{{flcwriter::copy(big.data(), w, h)}}});
    EXPECT_EQ(flicChunkBufferSize(), 32768u);
    dir.write("anims/big.flc", bytes);
    FlicPlayer* p = flicLoad("big.flc");
    ASSERT_NE(p, nullptr);
    players_.push_back(p);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(flicChunkBufferSize(), 40006u);
    EXPECT_EQ(image(p), big);
    dev->clock.advance(kDelay);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);  // looped, the same buffer
    EXPECT_EQ(flicChunkBufferSize(), 40006u);
}

TEST_F(FlicTest, DamagedFilesAreRefused) {
    // Loads that fail: the header's fields patched.
    struct LoadCase {
        const char* what;
        size_t offset;
        std::vector<u8> bytes;
    };
    const auto good =
        flcwriter::build(kW, kH, kDelay, {{{flcwriter::byteRun(picture(0).data(), kW, kH)}}});
    const LoadCase loads[] = {
        {"no width", 8, {0, 0}},
        {"no height", 10, {0, 0}},
        {"too wide", 8, {0x88, 0x13}},
        {"the first frame past the end", 80, {0xFF, 0xFF, 0, 0}},
    };
    for (const LoadCase& c : loads) {
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(load("bad.flc", bytes), nullptr) << c.what;
    }
    EXPECT_EQ(load("short.flc", std::vector<u8>(good.begin(), good.begin() + 100)), nullptr);
    EXPECT_EQ(load("missing.flc", {}), nullptr);
    EXPECT_TRUE(logHas("Header read failed, flicLoad()\n"));

    // Frames that fail: frame 0 is good, frame 1 is damaged; the image
    // keeps frame 0.
    auto raw = [](u16 type, std::vector<u8> data) {
        return flcwriter::Chunk{type, std::move(data)};
    };
    auto run = [](std::initializer_list<u8> line) { return std::vector<u8>(line); };
    std::vector<u8> lineRuns;  // 6 good lines, then one run too long
    struct FrameCase {
        const char* what;
        std::vector<flcwriter::Chunk> chunks;
    };
    const FrameCase frames[] = {
        {"a byte run past the width", {raw(15, run({0, 10, 1}))}},
        {"literal bytes past the width",
         {raw(15, run({0, 256 - 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))}},
        {"a byte run past the data", {raw(15, run({0, 4, 1, 0x80}))}},
        {"a delta line past the height", {raw(7, run({1, 0, 0x100 - 9, 0xFF, 0, 0}))}},
        {"a delta packet past the width", {raw(7, run({1, 0, 1, 0, 6, 2, 1, 2, 3, 4}))}},
        {"a delta repeat past the width", {raw(7, run({1, 0, 1, 0, 0, 0xFB, 1, 2}))}},
        {"a delta without its data", {raw(7, run({1, 0, 1, 0, 0, 2, 1}))}},
        {"colours past 256", {raw(4, run({1, 0, 250, 10}))}},
        {"colours without their data", {raw(11, run({1, 0, 0, 2, 1, 2, 3}))}},
        {"a copy shorter than the image", {raw(16, std::vector<u8>(10, 1))}},
    };
    for (const FrameCase& c : frames) {
        const auto bytes = flcwriter::build(
            kW, kH, kDelay, {{{flcwriter::byteRun(picture(0).data(), kW, kH)}}, {c.chunks}});
        FlicPlayer* p = load("damaged.flc", bytes);
        ASSERT_NE(p, nullptr) << c.what;
        ASSERT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk) << c.what;
        dev->clock.advance(kDelay);
        const std::vector<u8> pal(flicGetPalette(p), flicGetPalette(p) + 768);
        EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicReadError) << c.what;
        EXPECT_EQ(image(p), picture(0)) << c.what;
        EXPECT_EQ(std::vector<u8>(flicGetPalette(p), flicGetPalette(p) + 768), pal) << c.what;
    }

    // Sizes: a sub-chunk larger than its frame, one below its header, a
    // frame larger than the file, a frame below its header.
    auto frameBytes = flcwriter::build(
        kW, kH, kDelay,
        {{{flcwriter::byteRun(picture(0).data(), kW, kH)}}, {{flcwriter::black()}}});
    const size_t second = frameBytes[84] | (frameBytes[85] << 8);
    struct SizeCase {
        const char* what;
        size_t offset;
        std::vector<u8> bytes;
    };
    const SizeCase sizes[] = {
        {"a chunk past its frame", second + 16, {0x40, 0, 0, 0}},
        {"a chunk below its header", second + 16, {3, 0, 0, 0}},
        {"a frame past the file", second, {0, 0, 1, 0}},
        {"a frame below its header", second, {8, 0, 0, 0}},
        {"more chunks than the frame holds", second + 6, {2, 0}},
    };
    for (const SizeCase& c : sizes) {
        auto bytes = frameBytes;
        std::memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
        FlicPlayer* p = load("sizes.flc", bytes);
        ASSERT_NE(p, nullptr) << c.what;
        ASSERT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk) << c.what;
        dev->clock.advance(kDelay);
        EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicReadError) << c.what;
        EXPECT_EQ(image(p), picture(0)) << c.what;
    }
    EXPECT_EQ(flicClose(nullptr), kFlicNoPlayer);
}

TEST_F(FlicTest, ADelayOfZeroCountsAsOne) {
    const auto bytes =
        flcwriter::build(kW, kH, 0, {{{flcwriter::black()}}, {{flcwriter::black()}}});
    FlicPlayer* p = load("fast.flc", bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frameDelay, 1u);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicNotDue);
    dev->clock.advance(1);
    EXPECT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
}

// An animation made byte by byte from the published layout, not by our
// writer: a 128-byte header (a prefix chunk before the first frame, found
// through offset 80), colour chunks 4 and 11, a byte run and a
// word-oriented delta with a line skip and a last-byte word.
TEST_F(FlicTest, AHandMadeAnimationDecodesAsTheFormatSays) {
    auto le16 = [](std::vector<u8>& o, u32 v) { o.insert(o.end(), {u8(v), u8(v >> 8)}); };
    auto le32 = [&](std::vector<u8>& o, u32 v) { le16(o, v & 0xFFFF), le16(o, v >> 16); };
    auto chunk = [&](u16 type, const std::vector<u8>& data) {
        std::vector<u8> c;
        le32(c, u32(6 + data.size()));
        le16(c, type);
        c.insert(c.end(), data.begin(), data.end());
        return c;
    };
    auto frame = [&](const std::vector<std::vector<u8>>& chunks) {
        std::vector<u8> body;
        for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
        std::vector<u8> f;
        le32(f, u32(16 + body.size()));
        le16(f, 0xF1FA);
        le16(f, u32(chunks.size()));
        f.insert(f.end(), 8, 0);
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    // Frame 1: colours 1 and 2 (8-bit components), then a 5 x 3 byte run.
    const auto first = frame({
        chunk(4, {1, 0, 1, 2, 252, 8, 4, 0, 255, 128}),
        chunk(15, {0xFF, 5, 7,                   // five 7s
                   0, 0xFB, 1, 2, 3, 4, 5,       // five literal bytes
                   0, 2, 9, 0xFD, 10, 11, 12}),  // two 9s, three literals
    });
    // Frame 2: colour 0 (6-bit components); a delta of two lines: skip one
    // line, the last byte 0x63, one literal word at column 1; then a word
    // 0x11 0x22 repeated twice.
    const auto second = frame({
        chunk(11, {1, 0, 0, 1, 10, 20, 30}),
        chunk(7, {2, 0,  // lines
                  0xFF, 0xFF, 0x63, 0x80, 1, 0, 1, 1, 0xAA, 0xBB, 1, 0, 0, 0xFE, 0x11, 0x22}),
    });
    const std::vector<u8> prefix = {8, 0, 0, 0, 0x00, 0xF1, 0, 0};  // skipped by offset 80
    std::vector<u8> file(128, 0);
    file[4] = 0x12, file[5] = 0xAF;  // FLC magic
    file[6] = 2;                     // frames
    file[8] = 5;                     // width
    file[10] = 3;                    // height
    file[12] = 8;                    // depth
    file[16] = u8(kDelay);           // delay in ms
    const u32 first_at = u32(file.size() + prefix.size());
    const u32 second_at = u32(first_at + first.size());
    for (int i = 0; i < 4; ++i) file[size_t(80 + i)] = u8(first_at >> (8 * i));
    for (int i = 0; i < 4; ++i) file[size_t(84 + i)] = u8(second_at >> (8 * i));
    file.insert(file.end(), prefix.begin(), prefix.end());
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());

    FlicPlayer* p = load("hand.flc", file);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p), (std::vector<u8>{7, 7, 7, 7, 7, 1, 2, 3, 4, 5, 9, 9, 10, 11, 12}));
    const u8* pal = flicGetPalette(p);
    EXPECT_EQ(std::vector<u8>(pal + 3, pal + 9), (std::vector<u8>{63, 2, 1, 0, 63, 32}));
    dev->clock.advance(kDelay);
    ASSERT_EQ(flicNextFrame(p, nullptr, 0), kFlicOk);
    EXPECT_EQ(image(p),
              (std::vector<u8>{7, 7, 7, 7, 7, 1, 0xAA, 0xBB, 4, 0x63, 0x11, 0x22, 0x11, 0x22, 12}));
    EXPECT_EQ(std::vector<u8>(pal, pal + 3), (std::vector<u8>{10, 20, 30}));
}

}  // namespace
