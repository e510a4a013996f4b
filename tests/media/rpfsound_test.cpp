// The movie sound on the null device: the buffer, the compressed form,
// blocks across the buffer's end, the block ring, silence, and the
// synchronisation's decisions with cursors set by the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/null_sound.h"
#include "media/rpfsound.h"
#include "media_fixture.h"

namespace {

using mediatest::MediaTest;

class RpfSoundTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_EQ(host::soundSystem().open(device), host::SoundResult::Ok);
        rpfSoundSetDevice(device.get());
    }
    void TearDown() override {
        rpfSoundReset();
        device.reset();
        MediaTest::TearDown();
    }
    host::NullSoundBuffer* buffer() { return dev->sound.lastBuffer(); }
    std::vector<u8> bytes(size_t from, size_t n) {
        const auto& d = buffer()->data();
        return std::vector<u8>(d.begin() + long(from), d.begin() + long(from + n));
    }
    std::unique_ptr<host::SoundDevice> device;
};

TEST_F(RpfSoundTest, TheDeltaTable) {
    const std::pair<int, u16> cases[] = {{0, 0},       {43, 43},    {44, 47}, {126, 60055},
                                         {127, 65535}, {128, 1},    {129, 1}, {130, 5481},
                                         {212, 65489}, {255, 65535}};
    for (auto [index, value] : cases)
        EXPECT_EQ(rpfSoundDelta(static_cast<u8>(index)), value) << index;
}

TEST_F(RpfSoundTest, ACompressedMonoBlock) {
    ASSERT_EQ(rpfSoundInit(kRpfSound16Bit | kRpfSoundCompressed, 22050, 1000), 0);
    EXPECT_EQ(rpfSoundView().size, 1500u);
    EXPECT_EQ(buffer()->volume(), 0);
    EXPECT_EQ(buffer()->pan(), 0);
    const std::vector<u8> data = {0, 0, 1, 127, 128};  // 0, then +1, -1, +1
    rpfSoundData(data.data(), u32(data.size()), 8);
    EXPECT_EQ(bytes(0, 8), (std::vector<u8>{0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(rpfSoundView().writeCursor, 8u);
    EXPECT_EQ(rpfSoundView().writeIndex, 1);
}

TEST_F(RpfSoundTest, AStereoBlockWrapsAfterFourBytes) {
    ASSERT_EQ(rpfSoundInit(kRpfSoundStereo | kRpfSound16Bit | kRpfSoundCompressed, 22050, 1000), 0);
    rpfSoundData(nullptr, 0, 1496);
    ASSERT_EQ(rpfSoundView().writeCursor, 1496u);
    // The initial pair (0x0100, 0x0200) at the end, the running samples on
    // at the start without a second initial pair.
    const std::vector<u8> data = {0x00, 0x01, 0x00, 0x02, 1, 2, 3, 4};
    rpfSoundData(data.data(), u32(data.size()), 12);
    EXPECT_EQ(bytes(1496, 4), (std::vector<u8>{0x00, 0x01, 0x00, 0x02}));
    EXPECT_EQ(bytes(0, 8), (std::vector<u8>{0x01, 0x01, 0x02, 0x02, 0x04, 0x01, 0x06, 0x02}));
    EXPECT_EQ(rpfSoundView().writeCursor, 8u);
    EXPECT_EQ(rpfSoundView().ring[1], 1496u);
}

TEST_F(RpfSoundTest, BlocksAsATable) {
    struct Case {
        const char* what;
        u32 flags;
        std::vector<u8> data;  // empty: silence
        u32 length;
        std::vector<u8> expected;
    };
    const Case cases[] = {
        {"8-bit silence", 0, {}, 4, {0x80, 0x80, 0x80, 0x80}},
        {"16-bit silence", kRpfSound16Bit, {}, 4, {0, 0, 0, 0}},
        {"a length beyond the payload: the rest silence",
         0,
         {1, 2, 3},
         6,
         {1, 2, 3, 0x80, 0x80, 0x80}},
        {"compressed 8-bit data is taken as plain", kRpfSoundCompressed, {5, 6}, 2, {5, 6}},
        {"compressed 16-bit data that runs out: silence",
         kRpfSound16Bit | kRpfSoundCompressed,
         {1, 0, 1},
         6,
         {1, 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(rpfSoundInit(c.flags, 11025, 1000), 0) << c.what;
        rpfSoundData(c.data.empty() ? nullptr : c.data.data(), u32(c.data.size()), c.length);
        EXPECT_EQ(bytes(0, c.length), c.expected) << c.what;
    }
}

TEST_F(RpfSoundTest, TheRingHoldsFiftyNineBlocksAndLongBlocksAreDropped) {
    ASSERT_EQ(rpfSoundInit(0, 11025, 1000), 0);
    for (int i = 0; i < 60; ++i) rpfSoundData(nullptr, 0, 4);
    EXPECT_EQ(rpfSoundView().writeIndex, 59);
    EXPECT_EQ(rpfSoundView().writeCursor, 236u);
    rpfSoundReset();
    rpfSoundSetDevice(device.get());
    ASSERT_EQ(rpfSoundInit(0, 11025, 1000), 0);
    rpfSoundData(nullptr, 0, 2000);
    EXPECT_EQ(rpfSoundView().writeIndex, 0);
    EXPECT_EQ(rpfSoundView().lastBlock, 2000u);
    // An empty buffer is refused.
    EXPECT_EQ(rpfSoundInit(0, 11025, 0), -4);
    EXPECT_EQ(rpfSoundInit(0, 11025, 1), -4);
    EXPECT_EQ(rpfSoundView().buffer, nullptr);
}

TEST_F(RpfSoundTest, WithoutADeviceEverythingIsDropped) {
    rpfSoundSetDevice(nullptr);
    EXPECT_EQ(rpfSoundInit(kRpfSound16Bit, 22050, 1000), 0);
    rpfSoundData(nullptr, 0, 100);
    EXPECT_EQ(rpfSoundView().buffer, nullptr);
    EXPECT_EQ(rpfSoundStart(), RpfTimerRestart::None);
}

TEST_F(RpfSoundTest, TheSynchronisationStartsStopsAndWaits) {
    // 8-bit mono at 22050 Hz, a buffer of 1500 bytes; blocks of 100 bytes.
    ASSERT_EQ(rpfSoundInit(0, 22050, 1000), 0);
    rpfSoundData(nullptr, 0, 100);
    rpfSoundData(nullptr, 0, 100);
    host::NullSoundBuffer* b = buffer();
    // Stopped, the block due queued at the play cursor: start there.
    EXPECT_EQ(rpfSoundStart(), RpfTimerRestart::OnePeriod);
    EXPECT_TRUE(b->playing());
    EXPECT_EQ(rpfSoundView().readIndex, 1);
    // Playing, the block due (100..200) behind the look-back: stop.
    b->forceCursors(std::make_pair(150u, 150u));
    EXPECT_EQ(rpfSoundStart(), RpfTimerRestart::None);
    EXPECT_FALSE(b->playing());
    EXPECT_EQ(rpfSoundView().readIndex, 2);

    // Playing with blocks queued after the due one: keep it playing.
    rpfSoundData(nullptr, 0, 100);
    rpfSoundData(nullptr, 0, 100);
    b->forceCursors(std::nullopt);
    ASSERT_EQ(b->setPosition(0), host::SoundResult::Ok);
    ASSERT_EQ(b->play(true), host::SoundResult::Ok);
    b->forceCursors(std::make_pair(220u, 220u));
    EXPECT_EQ(rpfSoundStart(), RpfTimerRestart::None);
    EXPECT_TRUE(b->playing());

    // The sound runs behind (its watch point still queued) and the cursor
    // stands still: the wait ends after a buffer's length of time.
    rpfSoundData(nullptr, 0, 100);
    b->forceCursors(std::make_pair(150u, 150u));
    const u32 before = dev->clock.now();
    EXPECT_EQ(rpfSoundStart(), RpfTimerRestart::OneAndAQuarter);
    const u32 waited = dev->clock.now() - before;
    EXPECT_GE(waited, 68u);  // 1500 bytes at 22050 a second
    EXPECT_LE(waited, 72u);
    EXPECT_TRUE(b->playing());
}

}  // namespace
