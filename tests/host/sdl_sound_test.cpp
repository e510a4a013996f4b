// The sdl sound device under SDL's dummy audio driver: its callback runs on
// SDL's audio thread and moves the buffers' cursors. Without an audio
// driver the same mixing runs on at the device's pace.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/clock.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_sound.h"
#include "host/sound.h"

namespace {

using host::SoundResult;

class SdlSoundTest : public testing::Test {
protected:
    void TearDown() override {
        device_.reset();
        host::sdl::uninstall();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    host::sdl::SdlSoundSystem* start(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        EXPECT_TRUE(host::sdl::install());
        auto* system = dynamic_cast<host::sdl::SdlSoundSystem*>(&host::soundSystem());
        EXPECT_NE(system, nullptr);
        EXPECT_EQ(host::soundSystem().open(device_), SoundResult::Ok);
        return system;
    }
    std::unique_ptr<host::SoundBuffer> ramp(u32 bytes) {
        host::SoundBufferDesc d;
        d.flags = host::kSoundBufVolume | host::kSoundBufPan;
        d.bytes = bytes;
        d.format = {2, 16, 22050};
        std::unique_ptr<host::SoundBuffer> b;
        EXPECT_EQ(device_->createBuffer(d, b), SoundResult::Ok);
        host::SoundLock l;
        EXPECT_EQ(b->lock(bytes - 8, bytes, false, l), SoundResult::Ok);
        EXPECT_EQ(l.firstBytes, 8u);
        EXPECT_EQ(l.secondBytes, bytes - 8);
        for (u32 i = 0; i < l.firstBytes; ++i) l.first[i] = static_cast<u8>(i);
        for (u32 i = 0; i < l.secondBytes; ++i) l.second[i] = static_cast<u8>(i);
        EXPECT_EQ(b->unlock(l), SoundResult::Ok);
        return b;
    }
    // The play cursor once it has left 0 (0 if it has not within 5 s);
    // `write` gets the write cursor read with it.
    static u32 movedPlayCursor(host::SoundBuffer& b, u32& write) {
        u32 play = 0;
        const u32 deadline = host::ticks() + 5000;
        do {
            EXPECT_EQ(b.cursors(play, write), SoundResult::Ok);
            if (play != 0) break;
            std::this_thread::yield();
        } while (static_cast<i32>(host::ticks() - deadline) < 0);
        return play;
    }
    // The buffer's status once it has stopped playing (within 5 s).
    static u32 statusWhenStopped(host::SoundBuffer& b) {
        u32 status = host::kSoundStatusPlaying;
        const u32 deadline = host::ticks() + 5000;
        while (status != 0 && static_cast<i32>(host::ticks() - deadline) < 0) {
            EXPECT_EQ(b.status(status), SoundResult::Ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }
    std::unique_ptr<host::SoundDevice> device_;
};

TEST_F(SdlSoundTest, PlaysUnderTheDummyDriver) {
    host::sdl::SdlSoundSystem* system = start("dummy");
    ASSERT_TRUE(system && system->openedAudioDevice());
    ASSERT_EQ(device_->createPrimary(), SoundResult::Ok);
    EXPECT_EQ(device_->setPrimaryFormat({2, 16, 22050}), SoundResult::Ok);
    auto b = ramp(22050 * 4);  // one second
    u32 play = 1, write = 2;
    ASSERT_EQ(b->cursors(play, write), SoundResult::Ok);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);  // equal while stopped
    ASSERT_EQ(b->setVolume(-600), SoundResult::Ok);
    ASSERT_EQ(b->setPan(-10000), SoundResult::Ok);
    ASSERT_EQ(b->play(true), SoundResult::Ok);

    // The audio thread moves the play cursor within a few callbacks.
    play = movedPlayCursor(*b, write);
    EXPECT_NE(play, 0u);
    EXPECT_NE(write, play);  // the write cursor runs ahead while playing
    u32 status = 0;
    ASSERT_EQ(b->status(status), SoundResult::Ok);
    EXPECT_EQ(status, host::kSoundStatusPlaying | host::kSoundStatusLooping);

    ASSERT_EQ(b->stop(), SoundResult::Ok);
    u32 stopped = 0;
    ASSERT_EQ(b->cursors(stopped, write), SoundResult::Ok);
    EXPECT_EQ(write, stopped);
    ASSERT_EQ(b->status(status), SoundResult::Ok);
    EXPECT_EQ(status, 0u);
}

// What a lock that wraps past the end hands out lands where it belongs,
// and a later lock hands back what the buffer holds.
TEST_F(SdlSoundTest, LocksCarryTheBufferBytes) {
    ASSERT_NE(start("dummy"), nullptr);
    const u32 bytes = 64;
    auto b = ramp(bytes);  // bytes - 8 onwards: 0 to 7; from 0: 0, 1, 2, ...
    struct Case {
        u32 offset, length;
    };
    for (const Case c : {Case{0, bytes}, Case{bytes - 8, bytes}, Case{20, 30}, Case{60, 10}}) {
        host::SoundLock l;
        ASSERT_EQ(b->lock(c.offset, c.length, false, l), SoundResult::Ok);
        ASSERT_EQ(l.firstBytes + l.secondBytes, std::min(c.length, bytes));
        for (u32 i = 0; i < l.firstBytes + l.secondBytes; ++i) {
            const u32 at = (c.offset + i) % bytes;
            const u8 want = static_cast<u8>(at >= bytes - 8 ? at - (bytes - 8) : at);
            const u8 got = i < l.firstBytes ? l.first[i] : l.second[i - l.firstBytes];
            EXPECT_EQ(got, want) << "offset " << c.offset << " byte " << i;
        }
        EXPECT_EQ(b->unlock(l), SoundResult::Ok);
    }
}

// Without an audio driver the mixing runs on at the device's pace into
// nothing: a buffer played once plays through and stops.
TEST_F(SdlSoundTest, WithoutAnAudioDriverBuffersPlayOnSilently) {
    host::sdl::SdlSoundSystem* system = start("no-such-driver");
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->openedAudioDevice());
    ASSERT_NE(device_, nullptr);
    auto b = ramp(4410);  // 50 ms
    ASSERT_EQ(b->play(false), SoundResult::Ok);
    EXPECT_EQ(statusWhenStopped(*b), 0u);
}

// A driver that starts but whose device does not open (the disk driver
// writing into a folder that does not exist) leaves the buffers playing
// silently; what the failed open released does not keep the next device
// from opening and playing.
TEST_F(SdlSoundTest, AFailedOpenLeavesTheNextOpenWorking) {
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/zor-audio.raw", 1);
    host::sdl::SdlSoundSystem* system = start("disk");
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->openedAudioDevice());
    {
        auto b = ramp(4410);  // 50 ms
        ASSERT_EQ(b->play(false), SoundResult::Ok);
        EXPECT_EQ(statusWhenStopped(*b), 0u);
    }
    device_.reset();

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(host::soundSystem().open(device_), SoundResult::Ok);
    ASSERT_TRUE(system->openedAudioDevice());
    auto b = ramp(22050 * 4);
    ASSERT_EQ(b->play(true), SoundResult::Ok);
    u32 write = 0;
    EXPECT_NE(movedPlayCursor(*b, write), 0u);
}

// The back-end ended at once after an open, the device still held: SDL's
// audio is neither started nor quit on the opening's thread after SDL has
// been quit, because the opening is waited for first. ALSA without a sound
// card (as on a test machine) takes a tenth of a second and more to fail,
// the case where the game's quit came while the opening was under way.
TEST_F(SdlSoundTest, EndingTheBackEndWaitsForAnOpeningUnderWay) {
    for (int round = 0; round < 10; ++round) {
        ASSERT_NE(start("alsa"), nullptr);
        host::sdl::uninstall();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "round " << round;
        device_.reset();
    }
}

}  // namespace
