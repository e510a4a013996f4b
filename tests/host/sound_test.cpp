// The null sound device (cursors on the fake clock, captured bytes, locks,
// faults) and the software mixer that the sdl device uses.
#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless.h"
#include "host/null_sound.h"
#include "host/sound.h"
#include "host/sound_mixer.h"

namespace {

using host::SoundResult;

// Runs each test on freshly installed headless devices with one open sound device. Time passes
// through dev_->clock, so cursor positions can be checked to the exact byte.
class NullSoundTest : public testing::Test {
protected:
    void SetUp() override {
        dev_ = &host::headless::install();
        ASSERT_EQ(host::soundSystem().open(device_), SoundResult::Ok);
    }
    void TearDown() override {
        // The device goes first because it was opened from the sound system that uninstall takes
        // down.
        device_.reset();
        host::headless::uninstall();
    }
    // A buffer of `bytes` at 8000 Hz (16000 bytes a second in 16-bit mono).
    std::unique_ptr<host::SoundBuffer> make(u32 bytes, u16 channels = 1, u16 bits = 16,
                                            u32 flags = host::kSoundBufVolume) {
        host::SoundBufferDesc d;
        d.flags = flags;
        d.bytes = bytes;
        d.format = {channels, bits, 8000};
        std::unique_ptr<host::SoundBuffer> b;
        EXPECT_EQ(device_->createBuffer(d, b), SoundResult::Ok);
        return b;
    }
    // Fills the buffer with 0, 1, 2, ...
    static void fill(host::SoundBuffer& b) {
        // Locking the whole buffer from offset 0 cannot wrap, so the second part is empty and
        // filling the first is enough. Values repeat after 256 bytes: byte 300 holds 44.
        host::SoundLock l;
        ASSERT_EQ(b.lock(0, b.size(), false, l), SoundResult::Ok);
        for (u32 i = 0; i < l.firstBytes; ++i) l.first[i] = static_cast<u8>(i);
        ASSERT_EQ(b.unlock(l), SoundResult::Ok);
    }
    std::pair<u32, u32> cursors(host::SoundBuffer& b) {
        u32 p = 0, w = 0;
        EXPECT_EQ(b.cursors(p, w), SoundResult::Ok);
        return {p, w};
    }
    // Borrowed from the headless install; it must not be used after uninstall.
    host::headless::Devices* dev_ = nullptr;
    std::unique_ptr<host::SoundDevice> device_;
};

TEST_F(NullSoundTest, CursorsMoveWithTheFakeClockAndTheBufferKeepsWhatItPlayed) {
    auto b = make(400);
    fill(*b);
    auto* view = dev_->sound.lastBuffer();
    EXPECT_EQ(cursors(*b), std::make_pair(0u, 0u));  // equal while stopped
    dev_->clock.advance(5);
    EXPECT_EQ(cursors(*b), std::make_pair(0u, 0u));

    ASSERT_EQ(b->play(true), SoundResult::Ok);
    dev_->clock.advance(10);  // 160 bytes
    auto [play, write] = cursors(*b);
    EXPECT_EQ(play, 160u);
    EXPECT_EQ(write, 320u);   // 10 ms ahead
    dev_->clock.advance(20);  // 320 more: round the end of the ring
    EXPECT_EQ(cursors(*b).first, 80u);
    const auto& got = view->captured();
    ASSERT_EQ(got.size(), 480u);
    // The capture runs on over the end of the ring, so captured byte i came from buffer offset i %
    // 400. Byte 410, for example, is the buffer's byte 10.
    for (u32 i = 0; i < 480; ++i) ASSERT_EQ(got[i], static_cast<u8>(i % 400)) << i;

    ASSERT_EQ(b->stop(), SoundResult::Ok);
    // Time that passes after the stop neither moves the cursors nor adds to what was played: 160 +
    // 320 stays 480.
    dev_->clock.advance(100);
    EXPECT_EQ(cursors(*b), std::make_pair(80u, 80u));
    EXPECT_EQ(view->playedBytes(), 480u);
}

// Playing starts at 240, so 400 - 240 = 160 bytes are left when 800 fall due. The buffer plays
// just those, clears its status and puts both cursors back to 0.
TEST_F(NullSoundTest, ABufferThatDoesNotLoopStopsAtItsEnd) {
    auto b = make(400);
    fill(*b);
    ASSERT_EQ(b->setPosition(240), SoundResult::Ok);
    ASSERT_EQ(b->play(false), SoundResult::Ok);
    u32 status = 0;
    ASSERT_EQ(b->status(status), SoundResult::Ok);
    EXPECT_EQ(status, host::kSoundStatusPlaying);
    dev_->clock.advance(50);  // 800 bytes due, 160 left
    ASSERT_EQ(b->status(status), SoundResult::Ok);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(cursors(*b), std::make_pair(0u, 0u));
    EXPECT_EQ(dev_->sound.lastBuffer()->captured().size(), 160u);
}

TEST_F(NullSoundTest, FrequencyChangesTheSpeed) {
    auto b = make(1600, 1, 16, host::kSoundBufFrequency);
    ASSERT_EQ(b->setFrequency(16000), SoundResult::Ok);
    ASSERT_EQ(b->play(true), SoundResult::Ok);
    dev_->clock.advance(10);
    // At 16000 Hz, 10 ms are 160 samples of 2 bytes, which is twice what the buffer's own 8000 Hz
    // would give.
    EXPECT_EQ(cursors(*b).first, 320u);
    EXPECT_EQ(b->setFrequency(50), SoundResult::InvalidParam);
    EXPECT_EQ(b->setPan(0), SoundResult::Unsupported);  // no pan control asked
}

TEST_F(NullSoundTest, LocksAsATable) {
    auto b = make(400);
    struct Case {
        const char* what;
        u32 offset, bytes;
        SoundResult result;
        u32 first, second;
    };
    // A lock past the end comes in two parts. For 200 bytes at 300, 100 reach the end and 100
    // follow from offset 0. A request for 1000 at 100 is first cut to the buffer's 400, giving 300
    // and 100. An offset equal to the size is already refused, and a refused lock reports no bytes
    // in either part.
    const Case cases[] = {
        {"inside", 100, 50, SoundResult::Ok, 50, 0},
        {"wrapping", 300, 200, SoundResult::Ok, 100, 100},
        {"longer than the buffer: cut to it", 100, 1000, SoundResult::Ok, 300, 100},
        {"nothing", 0, 0, SoundResult::InvalidParam, 0, 0},
        {"past the end", 400, 10, SoundResult::InvalidParam, 0, 0},
    };
    for (const Case& c : cases) {
        host::SoundLock l;
        EXPECT_EQ(b->lock(c.offset, c.bytes, false, l), c.result) << c.what;
        EXPECT_EQ(l.firstBytes, c.first) << c.what;
        EXPECT_EQ(l.secondBytes, c.second) << c.what;
        if (c.result == SoundResult::Ok) {
            // One lock at a time: a second is refused, even for a range that does not overlap,
            // until the first is unlocked.
            host::SoundLock again;
            EXPECT_EQ(b->lock(0, 10, false, again), SoundResult::InvalidCall) << c.what;
            EXPECT_EQ(b->unlock(l), SoundResult::Ok);
        }
    }
    // From the write cursor of a playing buffer.
    ASSERT_EQ(b->play(true), SoundResult::Ok);
    dev_->clock.advance(5);
    host::SoundLock l;
    // With the flag true the lock starts at the write cursor and the offset given is ignored.
    // After 5 ms the play cursor is at 80 and the write cursor 10 ms (160 bytes) ahead, hence 240.
    ASSERT_EQ(b->lock(0, 100, true, l), SoundResult::Ok);
    EXPECT_EQ(l.first, dev_->sound.lastBuffer()->data().data() + 240);
    EXPECT_EQ(b->unlock(l), SoundResult::Ok);
    // A lost buffer refuses locks until it is restored.
    dev_->sound.lastBuffer()->lose();
    EXPECT_EQ(b->lock(0, 10, false, l), SoundResult::BufferLost);
    EXPECT_EQ(b->restore(), SoundResult::Ok);
    EXPECT_EQ(b->lock(0, 10, false, l), SoundResult::Ok);
}

TEST_F(NullSoundTest, RefusesEmptyBuffersAndBadFormatsAndFollowsPlannedFaults) {
    host::SoundBufferDesc d;
    d.bytes = 0;
    std::unique_ptr<host::SoundBuffer> b;
    EXPECT_EQ(device_->createBuffer(d, b), SoundResult::InvalidParam);
    d.bytes = 10;
    // The size is valid by now, so the 12 bits are what gets refused. After both refusals the
    // pointer is still null.
    d.format.bits = 12;
    EXPECT_EQ(device_->createBuffer(d, b), SoundResult::BadFormat);
    EXPECT_EQ(b, nullptr);

    // The last argument is the number of calls let through first: with 1, the first play works,
    // the second fails and the third works again, so a planned fault is spent once it has struck.
    dev_->sound.failAt(host::NullSoundOp::Play, SoundResult::Failed, 1);
    auto ok = make(100);
    EXPECT_EQ(ok->play(false), SoundResult::Ok);
    EXPECT_EQ(ok->play(false), SoundResult::Failed);
    EXPECT_EQ(ok->play(false), SoundResult::Ok);
    EXPECT_FALSE(device_->hasListener());
    EXPECT_EQ(ok->buffer3D(), nullptr);
}

// The gain is 10 to the power of value / 2000, so -2000 gives 0.1 and -602 about a half. At -10000
// the formula would still give 0.00001, but the result must be exactly 0: full silence.
TEST(SoundGain, HundredthsOfADecibel) {
    EXPECT_DOUBLE_EQ(host::soundGain(0), 1.0);
    EXPECT_NEAR(host::soundGain(-2000), 0.1, 1e-12);
    EXPECT_NEAR(host::soundGain(-602), 0.5, 1e-3);
    EXPECT_EQ(host::soundGain(-10000), 0.0);
}

// ---- The mixer ----

std::vector<u8> pcm16(std::initializer_list<int> samples) {
    // Writes each sample as two bytes, low byte first. For example, -200 is 0xFF38 and becomes
    // 0x38, 0xFF.
    std::vector<u8> out;
    for (int s : samples) {
        out.push_back(static_cast<u8>(s & 0xFF));
        out.push_back(static_cast<u8>((s >> 8) & 0xFF));
    }
    return out;
}

// The source points into the caller's vector, which has to outlive it; a temporary would leave it
// dangling. The gains keep their defaults, which pass samples through unchanged, as the expected
// values of the format table show.
host::MixSource source(const std::vector<u8>& data, u16 channels, u16 bits, u32 rate) {
    host::MixSource s;
    s.data = data.data();
    s.bytes = static_cast<u32>(data.size());
    s.format = {channels, bits, rate};
    s.rate = rate;
    s.playing = true;
    return s;
}

TEST(SoundMixer, MixesFormatsAsATable) {
    const auto mono = pcm16({100, -200, 300, -400});
    const auto stereo = pcm16({100, -100, 200, -200});
    const std::vector<u8> eight = {0x80, 0xFF, 0x00, 0x90};
    struct Case {
        const char* what;
        host::MixSource s;
        std::vector<i32> expected;  // left, right of 4 frames
        bool playingAfter;
    };
    // Four frames are mixed at 100 Hz. The stereo source holds just two frames, so the rest stays
    // 0 and it stops. The 8-bit samples become (byte - 128) * 256, so 0x90 gives 16 * 256. At 50
    // Hz each step is half a sample: between 100 and -200 lies -50, and after four frames two
    // samples are still to come, so it goes on playing.
    Case cases[] = {
        {"mono 16-bit to both sides",
         source(mono, 1, 16, 100),
         {100, 100, -200, -200, 300, 300, -400, -400},
         false},
        {"stereo 16-bit", source(stereo, 2, 16, 100), {100, -100, 200, -200, 0, 0, 0, 0}, false},
        {"8-bit is unsigned",
         source(eight, 1, 8, 100),
         {0, 0, 127 * 256, 127 * 256, -128 * 256, -128 * 256, 16 * 256, 16 * 256},
         false},
        {"half the rate interpolates",
         source(mono, 1, 16, 50),
         {100, 100, -50, -50, -200, -200, 50, 50},
         true},
    };
    cases[1].s.looping = false;
    for (Case& c : cases) {
        std::vector<i32> accum(8, 0);
        host::mixSource(c.s, accum.data(), 4, 100);
        EXPECT_EQ(accum, c.expected) << c.what;
        EXPECT_EQ(c.s.playing, c.playingAfter) << c.what;
    }
}

TEST(SoundMixer, LoopsGainsAndClamps) {
    const auto mono = pcm16({1000, 2000});
    host::MixSource s = source(mono, 1, 16, 100);
    s.looping = true;
    host::mixGains(0, 10000, s.gainLeft, s.gainRight);  // right only
    EXPECT_EQ(s.gainLeft, 0);
    EXPECT_EQ(s.gainRight, host::kMixUnityGain);
    std::vector<i32> accum(10, 0);
    host::mixSource(s, accum.data(), 5, 100);
    // Five frames from two samples: the source starts over after each second one and is still
    // playing at the end.
    EXPECT_EQ(accum, (std::vector<i32>{0, 1000, 0, 2000, 0, 1000, 0, 2000, 0, 1000}));
    EXPECT_TRUE(s.playing);

    host::mixGains(-2000, 0, s.gainLeft, s.gainRight);  // a tenth
    // A tenth of unity gain is not a whole number, and the mixer rounds it to 3277.
    EXPECT_EQ(s.gainLeft, 3277);
    const std::vector<i32> loud = {40000, -40000, 5};
    std::vector<i16> out(3);
    host::mixClamp(loud.data(), out.data(), 3);
    // Sums beyond the 16-bit range are cut to its limits, where a plain cast would wrap 40000
    // round to -25536.
    EXPECT_EQ(out, (std::vector<i16>{32767, -32768, 5}));
}

}  // namespace
