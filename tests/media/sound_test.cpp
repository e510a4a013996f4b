// The sound layer on the null device: volumes, pans and error codes,
// playing, pausing and ending, and streams fed by soundUpdate as the fake
// clock moves the cursors.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/files.h"
#include "krx/core/debug.h"
#include "media/sound.h"
#include "media_fixture.h"

namespace {

using mediatest::MediaTest;
using mediatest::memoryFiles;

// 8-bit mono at 8000 Hz: 8 bytes a millisecond. Slots of 160 bytes (20 ms).
constexpr int kSoundRate = 8000;
// SetUp asks for four slots, so a full ring is 640 bytes or 80 ms. The service times and byte
// counts in the stream tests follow from these figures.
constexpr int kSlot = 160;

// The values run from 1 to 251 and then start again, so a data byte is never 0 and can't be
// mistaken for the silence checked as 0. The period of 251 shares no factor with a slot's 160
// bytes, so a slot that is repeated or skipped shows up as a mismatch.
std::vector<u8> ramp(size_t n) {
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(1 + i % 251);
    return v;
}

// Both callbacks write here through their data pointer. Reasons are kept in order of arrival, so a
// test can check the sequence as well as the number of calls.
struct Ends {
    std::vector<int> reasons;
    int deletes = 0;
};

void recordEnd(void* data, int reason) { static_cast<Ends*>(data)->reasons.push_back(reason); }
void recordDelete(void* data) { ++static_cast<Ends*>(data)->deletes; }

// Fixture for a sound layer that reads from memory files and plays on the null device. Tests
// register a file and a record with make, load and play it, move the fake clock with one of the
// service helpers, then compare what the device captured with the source bytes.
class SoundTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        mediatest::useMemoryFiles();
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an
        // initialised layer for granted.
        ASSERT_EQ(soundInit(4, kSlot, kSoundRate), 0);
    }
    // Finds the null device's own object for a sound by comparing pointers, which gives access to
    // captured data and lock counts without a cast. A sound that has no buffer yet gives nullptr.
    host::NullSoundBuffer* view(SoundRecord* s) {
        for (host::NullSoundBuffer* b : dev->sound.buffers())
            if (b == s->buffer.get()) return b;
        return nullptr;
    }
    // A sound over a memory file, with the end and delete callbacks noted.
    SoundRecord* make(const std::string& name, const std::vector<u8>& data, u32 type, u32 mode = 0,
                      bool unknownLength = false) {
        // The file is only registered here; the test still has to pass the same name to soundLoad.
        // Using a name again replaces its earlier contents.
        memoryFiles()[name] = {data, unknownLength};
        SoundRecord* s = soundAllocate(type, mode);
        EXPECT_NE(s, nullptr);
        soundSetCallback(s, recordEnd, &ends);
        soundSetDeleteCallback(s, recordDelete, &ends);
        return s;
    }
    // Moves the clock to each time (ms from now) and services the sounds.
    void serviceAt(std::initializer_list<u32> times) {
        // Times count from the call, not from the start of the test, and must not decrease, since
        // t - at is unsigned. After serviceAt({10, 20}), a further serviceAt({10}) services at 30
        // ms.
        u32 at = 0;
        for (u32 t : times) {
            dev->clock.advance(t - at);
            at = t;
            soundUpdate();
        }
    }
    // The last service falls on until only when it is a multiple of step: (10, 40) services four
    // times, while (10, 45) would also stop at 40.
    void serviceEvery(u32 step, u32 until) {
        for (u32 t = step; t <= until; t += step) {
            dev->clock.advance(step);
            soundUpdate();
        }
    }
    Ends ends;
};

TEST(SoundVolume, DecibelsAsATable) {
    const std::pair<int, int> cases[] = {
        {32767, 0},  {16384, -999}, {16383, -1000}, {8191, -2000}, {1000, -5034}, {100, -8356},
        {32, -9999}, {31, -10000},  {0, -10000},    {-5, 0},       {40000, 0}};
    for (auto [volume, db] : cases) EXPECT_EQ(soundVolumeToDecibels(volume), db) << volume;
}

TEST_F(SoundTest, PansAsATable) {
    SoundRecord* s = make("a", ramp(100), 0, kSoundModePan);
    ASSERT_EQ(soundLoad(s, "a"), 0);
    // The values fit pan * 20000 / 65535 - 10000 in whole numbers: 32767 gives 9999 - 10000 = -1
    // and 32768 gives 10000 - 10000 = 0. The centre is therefore 32768, and both ends reach the
    // device's full range.
    const std::pair<int, int> cases[] = {{0, -10000}, {32767, -1}, {32768, 0}, {65535, 10000}};
    for (auto [pan, device] : cases) {
        EXPECT_EQ(soundPan(s, pan), 0);
        EXPECT_EQ(view(s)->pan(), device) << pan;
    }
}

TEST_F(SoundTest, ErrorCodesAsATable) {
    SoundRecord* s = make("a", ramp(100), 0);
    ASSERT_EQ(soundLoad(s, "a"), 0);
    struct Case {
        const char* what;
        int (*call)(SoundRecord*);
        int code;
    };
    // The rows run in order on one sound and each depends on the state left by those before it:
    // "pause again" gives 28 only because the row above it paused the sound. Moving or inserting a
    // row changes the codes expected after it.
    const Case cases[] = {
        {"stop while stopped", soundStop, 27},
        {"pause while stopped", soundPause, 27},
        {"resume while not paused", soundResume, 29},
        {"continue while stopped", soundContinue, 27},
        {"play", soundPlay, 0},
        {"resume while playing", soundResume, 29},
        {"pause", soundPause, 0},
        {"pause again", soundPause, 28},
        {"resume", soundResume, 0},
        {"a null sound", [](SoundRecord*) { return soundPlay(nullptr); }, 22},
    };
    // The returned code is also what soundLastError reports afterwards, and a successful call sets
    // it back to 0.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(s), c.code) << c.what;
        EXPECT_EQ(soundLastError(), c.code) << c.what;
    }
    // A record without a loaded file is refused with the same code as a null sound. soundIsPlaying
    // can only answer 0 here, so its error has to be read from soundLastError.
    SoundRecord* unloaded = soundAllocate(0, 0);
    EXPECT_EQ(soundPlay(unloaded), 22);
    EXPECT_EQ(soundIsPlaying(unloaded), 0);
    EXPECT_EQ(soundLastError(), 22);
    // -1 asks for the text of the last error, here the 22 left by soundIsPlaying. The successful
    // soundVolume below clears it, and the same call then gives "No error".
    EXPECT_STREQ(soundErrorString(-1), "sound.c: no sound");
    EXPECT_EQ(soundVolume(s, 100), 0);
    EXPECT_STREQ(soundErrorString(-1), "sound.c: No error");
    EXPECT_STREQ(soundErrorString(99), "sound.c: unknown error");
    EXPECT_STREQ(soundErrorString(25), "sound.c: file not found");

    // Closing deletes the records, so s and unloaded must not be used from here on. The null query
    // gives 21 rather than 22, so the check for an initialised layer comes before the check of the
    // sound.
    soundClose();
    EXPECT_EQ(soundAllocate(0, 0), nullptr);
    EXPECT_EQ(soundLastError(), 21);
    EXPECT_EQ(soundIsDone(nullptr), 0);
    EXPECT_EQ(soundLastError(), 21);
}

TEST_F(SoundTest, MasterVolumeScalesEverySound) {
    SoundRecord* a = make("a", ramp(100), 0);
    SoundRecord* b = make("b", ramp(100), 0);
    ASSERT_EQ(soundLoad(a, "a"), 0);
    ASSERT_EQ(soundLoad(b, "b"), 0);
    ASSERT_EQ(soundVolume(a, 16384), 0);
    EXPECT_EQ(view(a)->volume(), -999);
    // Too large a master volume is refused and the old one stays in force, unlike the conversion
    // to decibels, which takes 40000 as full volume.
    EXPECT_EQ(soundSetMasterVolume(40000), 32);
    EXPECT_EQ(view(a)->volume(), -999);  // unchanged
    EXPECT_EQ(soundSetMasterVolume(16384), 0);
    // The volumes are combined before the conversion: 16384 * 16384 / 32767 is 8192, which
    // converts to -1999. Adding two converted values of -999 would give -1998.
    EXPECT_EQ(view(a)->volume(), -1999);
    EXPECT_EQ(soundSetMasterVolume(0), 0);
    EXPECT_EQ(view(a)->volume(), -10000);
    EXPECT_EQ(view(b)->volume(), -10000);
}

TEST_F(SoundTest, AVolumeSetBeforeTheLoadIsAppliedAtPlay) {
    SoundRecord* s = make("a", ramp(100), 0);
    EXPECT_EQ(soundVolume(s, 8191), 0);  // no buffer yet
    ASSERT_EQ(soundLoad(s, "a"), 0);
    // Loading creates the buffer at full volume and leaves the stored 8191 unapplied; it is
    // soundPlay that hands it to the device.
    EXPECT_EQ(view(s)->volume(), 0);
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_EQ(view(s)->volume(), -2000);
}

TEST_F(SoundTest, AWholeSoundEndsAndPlayRewindsIt) {
    const auto data = ramp(400);  // 50 ms
    SoundRecord* s = make("a", data, 0);
    ASSERT_EQ(soundLoad(s, "a"), 0);
    EXPECT_TRUE(soundTestType(s, kSoundTypeWhole));
    EXPECT_EQ(mediatest::memoryOpens(), 0);  // a whole sound's file is closed
    ASSERT_EQ(soundPlay(s), 0);
    // At 40 ms 320 of the 400 bytes have been played. The next two services, at 50 and 60 ms, take
    // the clock past the end, and the callback must come once only.
    serviceEvery(10, 40);
    EXPECT_TRUE(soundIsPlaying(s));
    serviceEvery(10, 20);
    EXPECT_FALSE(soundIsPlaying(s));
    EXPECT_TRUE(soundIsDone(s));
    EXPECT_EQ(ends.reasons, std::vector<int>{1});
    EXPECT_EQ(view(s)->captured(), data);

    // Play rewinds a done sound.
    ASSERT_EQ(soundSetCallback(s, recordEnd, &ends), 0);
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_FALSE(soundIsDone(s));
    serviceEvery(10, 60);
    std::vector<u8> twice = data;
    twice.insert(twice.end(), data.begin(), data.end());
    // The capture keeps growing over both runs, so the data must appear twice with nothing
    // between.
    EXPECT_EQ(view(s)->captured(), twice);
    EXPECT_EQ(ends.reasons, (std::vector<int>{1, 1}));
}

TEST_F(SoundTest, ResumeContinuesAtThePausedByte) {
    const auto data = ramp(800);
    SoundRecord* s = make("a", data, 0);
    ASSERT_EQ(soundLoad(s, "a"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    dev->clock.advance(30);
    ASSERT_EQ(soundPause(s), 0);
    EXPECT_TRUE(soundIsPaused(s));
    EXPECT_FALSE(soundIsPlaying(s));
    // 30 ms at 8 bytes a millisecond is byte 240.
    EXPECT_EQ(s->pausePosition, 240u);
    dev->clock.advance(500);
    // A paused sound counts as not playing for soundContinue, so only soundResume can restart it.
    EXPECT_EQ(soundContinue(s), 27);
    ASSERT_EQ(soundResume(s), 0);
    // The remaining 560 bytes take exactly 70 ms. The capture equals the data only if the pause
    // neither lost nor repeated a byte, and no soundUpdate is needed because a whole sound is
    // already in its buffer.
    dev->clock.advance(70);
    EXPECT_EQ(view(s)->captured(), data);
}

TEST_F(SoundTest, PauseAllReportsEverySoundItCouldNotPause) {
    SoundRecord* a = make("a", ramp(800), 0);
    SoundRecord* b = make("b", ramp(800), 0);
    ASSERT_EQ(soundLoad(a, "a"), 0);
    ASSERT_EQ(soundLoad(b, "b"), 0);
    ASSERT_EQ(soundPlay(a), 0);
    // The result is 0 even though b could not be paused; the refusal is only written to the debug
    // log.
    EXPECT_EQ(soundPauseAll(), 0);
    EXPECT_TRUE(soundIsPaused(a));
    EXPECT_EQ(mediatest::debugLog(), "soundPauseAll: sound.c: not playing\n");  // b
    // Resuming restarts only what was paused, so b, which was not played, stays stopped.
    EXPECT_EQ(soundResumeAll(), 0);
    EXPECT_TRUE(soundIsPlaying(a));
    EXPECT_FALSE(soundIsPlaying(b));
}

TEST_F(SoundTest, LoopSettersAsATable) {
    SoundRecord* s = make("a", ramp(100), 0, kSoundMode16Bit);
    struct Case {
        const char* what;
        int (*set)(SoundRecord*);
        bool loop;
        int count;
        u32 start;
        int end;
    };
    // Loop points are passed as a start and a length in frames and stored in bytes. With 16-bit
    // mono, start 10 and length 5 become 10 * 2 = 20 and (10 + 5) * 2 = 30. A length of -1 leaves
    // the end at -1, the end of the file. All rows share one record, so points set by one row last
    // until another replaces them.
    const Case cases[] = {
        {"0xFFFF is endless", [](SoundRecord* r) { return soundSetLooping(r, 0xFFFF); }, true, -1,
         0, -1},
        {"a count", [](SoundRecord* r) { return soundSetLooping(r, 3); }, true, 3, 0, -1},
        {"0 ends it", [](SoundRecord* r) { return soundSetLooping(r, 0); }, false, 0, 0, -1},
        {"points in frames", [](SoundRecord* r) { return soundSetLoop(r, 2, 10, 5); }, true, 2, 20,
         30},
        {"to the end", [](SoundRecord* r) { return soundSetLoop(r, -1, 29765, -1); }, true, -1,
         59530, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(s), 0) << c.what;
        EXPECT_EQ((s->mode & kSoundModeLoop) != 0, c.loop) << c.what;
        EXPECT_EQ(s->loopCount, c.count) << c.what;
        EXPECT_EQ(s->loopStart, c.start) << c.what;
        EXPECT_EQ(s->loopEnd, c.end) << c.what;
    }
    SoundRecord* forever = soundAllocate(kSoundTypeLoopForever, 0);
    EXPECT_EQ(forever->loopCount, -1);
    EXPECT_TRUE(forever->mode & kSoundModeLoop);
    // Ring geometry below 1 is ignored.
    EXPECT_EQ(soundSetReadBuffers(s, 0, 0), 0);
    EXPECT_EQ(s->slotCount, 4);
    EXPECT_EQ(s->slotSize, kSlot);
    // The two values are taken separately: the count of 2 is accepted while the size of -1 leaves
    // the old 160 in place, and the call still returns 0.
    EXPECT_EQ(soundSetReadBuffers(s, 2, -1), 0);
    EXPECT_EQ(s->slotCount, 2);
    EXPECT_EQ(s->slotSize, kSlot);
}

TEST_F(SoundTest, AllocationBuildsTheBufferDescription) {
    struct Case {
        u32 mode;
        u32 flags;
        u16 bits;
    };
    // Pan adds 0x40 to the base flags, frequency 0x20 and 3D 0x10. A sound with both 3D and pan
    // gets no pan flag on its buffer, yet its mode keeps the pan bit, as the check of s->mode
    // below shows.
    const Case cases[] = {
        {0, 0x10080, 8},
        {kSoundModePan | kSoundMode16Bit, 0x100C0, 16},
        {kSoundMode3D | kSoundModePan, 0x10090, 8},
        {kSoundModeFrequency, 0x100A0, 8},
    };
    for (const Case& c : cases) {
        SoundRecord* s = soundAllocate(0, c.mode);
        EXPECT_EQ(s->desc.flags, c.flags) << c.mode;
        EXPECT_EQ(s->desc.format.bits, c.bits) << c.mode;
        EXPECT_EQ(s->desc.format.rate, u32(kSoundRate));
        EXPECT_EQ(s->mode, c.mode | kSoundModeVolume);
        EXPECT_EQ(s->file, -1);
        EXPECT_EQ(s->refillLimit, 4u * kSlot);
    }
    SoundRecord* stereo = soundAllocate(0, kSoundMode16Bit);
    soundSetChannels(stereo, 2);  // only 3 means stereo
    EXPECT_EQ(stereo->desc.format.channels, 1);
    soundSetChannels(stereo, kSoundStereo);
    EXPECT_EQ(stereo->desc.format.blockAlign(), 4u);
}

TEST_F(SoundTest, LoadsThroughTheNameHookAndTheDefaultFiles) {
    // Starting the layer again drops the memory files set up by the fixture, so this test reads
    // real files from the temporary game directory.
    soundReset();
    ASSERT_EQ(soundInit(4, kSlot, kSoundRate), 0);
    dir.write("sfx/beep.raw", std::string("\x10\x20\x30", 3));
    // The hook's result differs from the file on disk in case and separator, so the load also
    // relies on the file layer to match names. Names the hook doesn't know pass through unchanged.
    soundSetNameFunc(
        [](const char* name) { return std::string(name) == "beep" ? "SFX\\BEEP.RAW" : name; });
    SoundRecord* s = soundAllocate(0, 0);
    ASSERT_EQ(soundLoad(s, "beep"), 0);
    EXPECT_EQ(s->fileLength, 3u);
    EXPECT_EQ(s->file, -1);
    EXPECT_EQ(view(s)->data(), (std::vector<u8>{0x10, 0x20, 0x30}));
    SoundRecord* missing = soundAllocate(0, 0);
    // A failed load leaves the record allocated but without a buffer, so the caller still has to
    // delete it.
    EXPECT_EQ(soundLoad(missing, "nothing.raw"), 25);
    EXPECT_EQ(missing->buffer, nullptr);
    EXPECT_EQ(soundDelete(missing), 0);
}

TEST_F(SoundTest, StartUpDeletesTheTraceFileAndSetsThePrimaryFormat) {
    soundReset();
    dir.write("SOUND3D.TXT", "old");
    ASSERT_EQ(soundInit(8, 16384, 22050), 0);
    EXPECT_FALSE(host::fileExists("sound3d.txt"));
    EXPECT_TRUE(dev->sound.hasPrimary());
    EXPECT_EQ(dev->sound.primaryFormat().channels, 2);
    EXPECT_EQ(dev->sound.primaryFormat().bits, 16);
    EXPECT_EQ(dev->sound.primaryFormat().rate, 22050u);

    soundReset();
    dev->sound.failAt(host::NullSoundOp::SetPrimaryFormat, host::SoundResult::BadFormat);
    EXPECT_EQ(soundInit(8, 16384, 22050), 0);  // goes on with the device's format
    EXPECT_TRUE(logHas("SetFormat:DSERR_BADFORMAT\n"));

    soundReset();
    dev->sound.failAt(host::NullSoundOp::Open, host::SoundResult::Failed);
    EXPECT_EQ(soundInit(8, 16384, 22050), 8);
    // This attempt gets past Open, so the failure set above no longer applies. No soundReset is
    // needed in between, because a failed start leaves the layer uninitialised.
    dev->sound.failAt(host::NullSoundOp::CooperativeLevel, host::SoundResult::Failed);
    EXPECT_EQ(soundInit(8, 16384, 22050), 32);
    EXPECT_FALSE(soundIsInitialised());
}

TEST_F(SoundTest, APrimaryBufferThatCannotBeMadeEndsTheProgram) {
    soundReset();
    dev->sound.failAt(host::NullSoundOp::CreatePrimary, host::SoundResult::InvalidParam);
    // The block runs in a child process, and the pattern is matched against that child's standard
    // error. Debug output is therefore sent there first, or the message could not be found.
    EXPECT_EXIT(
        {
            debug_set_output([](const char* text) { return std::fputs(text, stderr); });
            soundInit(8, 16384, 22050);
        },
        testing::ExitedWithCode(1), "CreateSoundBuffer:DSERR_INVALIDPARAM");
}

// ---- Streams ----

TEST_F(SoundTest, AStreamPlaysItsFileByteForByteThenSilenceAndEnds) {
    // Serviced every 10 ms, and at times that make a refill wrap round the
    // ring's end (both locked regions written).
    const std::vector<std::vector<u32>> schedules = {
        {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150},
        {30, 60, 110, 150, 190, 230},
    };
    for (const auto& times : schedules) {
        // Both schedules run within one test, so the notes of the first have to be cleared before
        // the second.
        ends = Ends{};
        const auto data = ramp(1000);
        SoundRecord* s = make("music", data, kSoundTypeStreamed);
        ASSERT_EQ(soundLoad(s, "music"), 0);
        // A stream longer than its ring needs a looping device buffer even when the sound itself
        // does not loop. The second flag marks that case; a loop asked for by the caller leaves it
        // unset.
        EXPECT_EQ(s->mode & (kSoundModeLoop | kSoundModeRingLoop),
                  kSoundModeLoop | kSoundModeRingLoop);
        EXPECT_EQ(s->buffer->size(), 4u * kSlot);
        ASSERT_EQ(soundPlay(s), 0);
        host::NullSoundBuffer* b = view(s);
        u32 at = 0;
        for (u32 t : times) {
            // The longest step is 50 ms or 400 bytes, less than the 640-byte ring, so each service
            // comes before the cursor can reach slots that still hold old data.
            dev->clock.advance(t - at);
            at = t;
            soundUpdate();
            if (!ends.reasons.empty()) break;
        }
        EXPECT_EQ(ends.reasons, std::vector<int>{1});
        EXPECT_TRUE(soundIsDone(s));
        const auto& got = b->captured();
        // The capture may run past the file's 1000 bytes, because the ring plays on in silence
        // until a service notices the end.
        ASSERT_GE(got.size(), data.size());
        EXPECT_EQ(std::vector<u8>(got.begin(), got.begin() + 1000), data);
        for (size_t i = 1000; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
        EXPECT_EQ(mediatest::memoryOpens(), 1);  // a stream keeps its file
        soundDelete(s);
        EXPECT_EQ(mediatest::memoryOpens(), 0);
    }
}

TEST_F(SoundTest, AShortStreamIsPaddedEndsAndDeletesItselfAtTheNextService) {
    const auto data = ramp(300);  // shorter than the ring: two slots
    SoundRecord* s = make("short", data, kSoundTypeStreamed | kSoundTypeAutoDelete);
    ASSERT_EQ(soundLoad(s, "short"), 0);
    // 300 bytes round up to two slots, so the buffer is 320 bytes and its last 20 are padding.
    EXPECT_EQ(s->buffer->size(), 2u * kSlot);
    EXPECT_EQ(std::vector<u8>(view(s)->data().begin() + 300, view(s)->data().end()),
              std::vector<u8>(20, 0));
    ASSERT_EQ(soundPlay(s), 0);
    serviceAt({10, 20, 30, 40});  // 320 bytes played: the end is seen
    // The service that sees the end only marks it, so s is still valid here. The callbacks and the
    // deletion come at the next service, after which s must not be touched.
    EXPECT_TRUE(s->mode & kSoundModeEnded);
    EXPECT_TRUE(ends.reasons.empty());
    EXPECT_EQ(ends.deletes, 0);
    dev->clock.advance(10);
    soundUpdate();
    EXPECT_EQ(ends.reasons, std::vector<int>{1});
    EXPECT_EQ(ends.deletes, 1);
    EXPECT_EQ(soundFirst(), nullptr);
}

TEST_F(SoundTest, AnEndlessLoopCallsBackAtEveryReturn) {
    const auto data = ramp(1000);
    SoundRecord* s = make("loop", data, kSoundTypeStreamed);
    ASSERT_EQ(soundSetLooping(s, 0xFFFF), 0);
    ASSERT_EQ(soundLoad(s, "loop"), 0);
    EXPECT_FALSE(s->mode & kSoundModeRingLoop);
    ASSERT_EQ(soundPlay(s), 0);
    serviceEvery(10, 290);  // 2320 bytes played, 2880 read: two returns
    // The callback comes when the read returns to the start, ahead of the sound being heard. The
    // load reads 640 bytes and 14 refilled slots add 2240, which makes 2880; a third return would
    // need more than 3000.
    EXPECT_EQ(ends.reasons, (std::vector<int>{1024, 1024}));
    const auto& got = view(s)->captured();
    ASSERT_EQ(got.size(), 2320u);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], data[i % 1000]) << i;
    EXPECT_TRUE(soundIsPlaying(s));
    soundDelete(s);
    // Deleting a sound that is still playing reports its end with reason 1 as well as calling the
    // delete callback.
    EXPECT_EQ(ends.reasons, (std::vector<int>{1024, 1024, 1}));
    EXPECT_EQ(ends.deletes, 1);
}

TEST_F(SoundTest, ASpentLoopCountPlaysOutThenSilenceAndKeepsPlaying) {
    const auto data = ramp(1000);
    SoundRecord* s = make("loop", data, kSoundTypeStreamed);
    ASSERT_EQ(soundSetLooping(s, 1), 0);
    ASSERT_EQ(soundLoad(s, "loop"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    serviceEvery(10, 400);
    // A count of 1 means one return, so the file is heard twice: 2000 bytes of data, then 1200 of
    // silence within the 400 ms. Reason 1 is absent because the buffer goes on playing.
    EXPECT_EQ(ends.reasons, std::vector<int>{1024});
    EXPECT_EQ(s->loopCount, 0);
    EXPECT_FALSE(s->mode & kSoundModeLoop);
    EXPECT_TRUE(soundIsPlaying(s));
    const auto& got = view(s)->captured();
    ASSERT_EQ(got.size(), 3200u);
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(got[i], data[i % 1000]) << i;
    for (size_t i = 2000; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

TEST_F(SoundTest, ALoopShorterThanASlotRepeatsWithinTheSlot) {
    SoundRecord* s = make("loop", ramp(1000), kSoundTypeStreamed, kSoundMode16Bit);
    // 16-bit mono: frames of 2 bytes; loop frames 100..149 (bytes 200..299).
    ASSERT_EQ(soundSetLoop(s, -1, 100, 50), 0);
    ASSERT_EQ(soundLoad(s, "loop"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    // 16-bit samples take 16 bytes a millisecond, so the cursor is at byte 400, in slot 2, and the
    // two slots behind it are free to refill.
    serviceAt({25});  // slots 0 and 1 refilled; the file is at 640, past the loop end
    const auto& ring = view(s)->data();
    const auto data = ramp(1000);
    // The read stops at the loop end at once; the slots are the loop, again
    // and again, each return called back.
    for (int i = 0; i < 2 * kSlot; ++i) ASSERT_EQ(ring[size_t(i)], data[200 + i % 100]) << i;
    // Refilling 320 bytes from a loop of 100 takes four returns: one at once, since the read
    // position is already past the loop end, and one after each of 100, 200 and 300 bytes. The
    // last 20 bytes begin a further pass.
    EXPECT_EQ(ends.reasons, (std::vector<int>{1024, 1024, 1024, 1024}));
}

TEST_F(SoundTest, AStreamOfUnknownLengthEndsTwoServicesAfterItsReadRunsDry) {
    SoundRecord* s =
        make("voice", ramp(700), kSoundTypeStreamed | kSoundTypeUnknownLength, 0, true);
    ASSERT_EQ(soundLoad(s, "voice"), 0);  // 640 bytes now
    ASSERT_EQ(soundPlay(s), 0);
    serviceAt({10, 20});  // slot 0 refilled: 60 bytes, then dry
    // The end moves one stage with each service: exhausted at 20 ms, ended at 30 and the callback
    // at 40.
    EXPECT_TRUE(s->mode & kSoundModeExhausted);
    EXPECT_FALSE(s->mode & kSoundModeEnded);
    serviceAt({10});
    EXPECT_TRUE(s->mode & kSoundModeEnded);
    EXPECT_TRUE(ends.reasons.empty());
    serviceAt({10});
    EXPECT_EQ(ends.reasons, std::vector<int>{1});
    EXPECT_TRUE(soundIsDone(s));
}

TEST_F(SoundTest, AServiceInTheSameSlotWritesNothing) {
    SoundRecord* s = make("music", ramp(2000), kSoundTypeStreamed);
    ASSERT_EQ(soundLoad(s, "music"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    host::NullSoundBuffer* b = view(s);
    // Loading has already filled the ring, so the count is taken now and only locks made by the
    // services are compared.
    const int locks = b->locks();
    serviceAt({5, 10, 15});  // still in slot 0
    EXPECT_EQ(b->locks(), locks);
    // This is 25 ms after the last service, so 40 ms into the sound with the cursor at byte 320.
    // Two slots have been passed, and a single lock covers the refill.
    serviceAt({25});
    EXPECT_EQ(b->locks(), locks + 1);
}

TEST_F(SoundTest, ARewindWhilePlayingWritesTheRingFromItsStart) {
    const auto data = ramp(2000);
    SoundRecord* s = make("music", data, kSoundTypeStreamed);
    ASSERT_EQ(soundLoad(s, "music"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    serviceEvery(10, 50);
    ASSERT_EQ(soundRewind(s), 0);
    // After 50 ms the first two slots held bytes 640 to 959 of the file. The rewind has to replace
    // them, so the whole ring must again equal the first 640 bytes.
    const auto& ring = view(s)->data();
    EXPECT_EQ(std::vector<u8>(ring.begin(), ring.end()),
              std::vector<u8>(data.begin(), data.begin() + 640));
    const size_t before = view(s)->captured().size();
    // 100 ms plays 800 bytes, more than the ring holds, so the check also covers refills made
    // after the rewind and not just the rewritten ring.
    serviceEvery(10, 100);
    const auto& got = view(s)->captured();
    for (size_t i = before; i < got.size(); ++i) ASSERT_EQ(got[i], data[i - before]) << i;
}

// The ring and the slot buffer are made by the first load: a new geometry
// after it is refused, and the stream plays on in the old one.
TEST_F(SoundTest, ALoadedSoundKeepsItsRing) {
    const auto data = ramp(2000);
    SoundRecord* s = make("music", data, kSoundTypeStreamed);
    ASSERT_EQ(soundLoad(s, "music"), 0);
    // The refused slot size is four times the old one; the 1600 bytes played below go two and a
    // half times round the old ring and would show any mix of the two geometries.
    EXPECT_EQ(soundSetReadBuffers(s, 2, 4 * kSlot), kSoundErrNotSupported);
    EXPECT_TRUE(logHas("soundSetReadBuffers: sound already loaded, ring kept at 4 x 160\n"));
    EXPECT_EQ(s->slotCount, 4);
    EXPECT_EQ(s->slotSize, kSlot);
    ASSERT_EQ(soundRewind(s), 0);
    ASSERT_EQ(soundPlay(s), 0);
    serviceEvery(10, 200);
    const auto& got = view(s)->captured();
    ASSERT_GE(got.size(), 1600u);
    for (size_t i = 0; i < 1600; ++i) ASSERT_EQ(got[i], data[i]) << i;
}

// ---- Callbacks that delete ----

struct Pair {
    SoundRecord* other = nullptr;
    int calls = 0;
};

TEST_F(SoundTest, AnEndCallbackMayDeleteTheNextSoundOfTheWalk) {
    // New records go to the front of the list and the walk starts there, so this one has to be
    // allocated first to come right after the sound whose callback deletes it.
    SoundRecord* older = make("b", ramp(800), 0);
    static Pair pair;
    pair = Pair{older, 0};
    SoundRecord* newer = soundAllocate(0, 0);
    memoryFiles()["a"] = {ramp(80), false};
    ASSERT_EQ(soundLoad(newer, "a"), 0);
    ASSERT_EQ(soundLoad(older, "b"), 0);
    soundSetCallback(
        newer,
        [](void* data, int) {
            auto* p = static_cast<Pair*>(data);
            ++p->calls;
            soundDelete(p->other);
        },
        &pair);
    ASSERT_EQ(soundPlay(newer), 0);
    ASSERT_EQ(soundPlay(older), 0);
    // The 80 bytes of the newer sound last 10 ms, so this service sees its end. The walk must then
    // go on without the successor that the callback has just removed.
    serviceAt({20});  // the newer one has ended; it deletes the older one
    EXPECT_EQ(pair.calls, 1);
    EXPECT_EQ(ends.reasons, std::vector<int>{1});  // the older one's end, at its deletion
    EXPECT_EQ(ends.deletes, 1);
    EXPECT_EQ(soundFirst(), newer);
    EXPECT_EQ(newer->next, nullptr);
    // Another walk after the deletion shows that the list is still usable.
    soundUpdate();
}

TEST_F(SoundTest, ALoopCallbackMayDeleteItsOwnStream) {
    SoundRecord* s = make("loop", ramp(700), kSoundTypeStreamed);
    ASSERT_EQ(soundSetLooping(s, 0xFFFF), 0);
    ASSERT_EQ(soundLoad(s, "loop"), 0);
    // A lambda without captures can still reach a static, which lets it be passed as a plain
    // function pointer.
    static SoundRecord* self;
    self = s;
    soundSetCallback(
        s,
        [](void*, int reason) {
            // Deleting a playing sound calls its end callback again with another reason. Without
            // this test of the reason, the callback would delete the record a second time.
            if (reason == kSoundLoopReason) soundDelete(self);
        },
        nullptr);
    soundSetDeleteCallback(s, recordDelete, &ends);
    ASSERT_EQ(soundPlay(s), 0);
    // The load leaves 60 of the 700 bytes unread, so the refill at 20 ms returns to the start and
    // the stream is deleted in the middle of its own service. The later services find an empty
    // list.
    serviceEvery(10, 60);
    EXPECT_EQ(ends.deletes, 1);
    EXPECT_EQ(soundFirst(), nullptr);
}

TEST_F(SoundTest, ClosingDeletesEverySoundNewestFirst) {
    static std::vector<int> order;
    order.clear();
    for (int i = 0; i < 3; ++i) {
        SoundRecord* s = soundAllocate(0, 0);
        // The data pointer carries the loop index itself and is not dereferenced; it is turned
        // back into a number when the callback notes the order.
        soundSetDeleteCallback(
            s,
            [](void* data) { order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data))); },
            reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    soundClose();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    EXPECT_FALSE(dev->sound.hasPrimary());
    EXPECT_EQ(soundFirst(), nullptr);
}

// The default file hooks open a sound's name beneath the game directory as
// the file layer does: through links that stay inside, never through one
// that leads out, also behind a directory that may be passed but not read
// (a super-user's override of that is put aside for the test's thread).
class SoundDefaultFiles : public MediaTest {
protected:
    void TearDown() override {
        // The override and the directory's mode are restored before the base class tears down, so
        // that the directory can be read and emptied. This also happens when a test stops early at
        // a failed assertion.
        setDirectoryOverride(true);
        ::chmod(dir.file("locked").c_str(), 0755);
        MediaTest::TearDown();
    }
    // Lowers or raises two capabilities in the calling thread's effective set only. They stay in
    // the permitted set, so they can be raised again later. Raising is masked by that set, so an
    // ordinary user gains nothing. If the capabilities can't be read, nothing is changed.
    static void setDirectoryOverride(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface uses two 32-bit words for each set; both capabilities have
        // numbers below 32, so only the first word is edited.
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        const u32 bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective =
            on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
        ::syscall(SYS_capset, &header, data);
    }
    testsupport::TempDir outside;
};

TEST_F(SoundDefaultFiles, NamesLeadingOutOfTheGameDirectoryAreNotOpened) {
    outside.write("secret.raw", "secret");
    dir.write("inside.raw", "inside");
    dir.mkdir("locked");
    ASSERT_EQ(::symlink("inside.raw", dir.file("inlink.raw").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret.raw").c_str(), dir.file("out.raw").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), dir.file("locked/out").c_str()), 0);
    // Mode 0311 lets the owner pass through the directory and write in it but not list it, so an
    // open beneath it can't rely on reading the directory.
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0311), 0);
    // Switched off only once the files are in place. A super-user would otherwise read the locked
    // directory regardless of its mode, and that case would go untested.
    setDirectoryOverride(false);
    const SoundFileIO& io = soundGetDefaultFileIO();
    const int in = io.open("INLINK.RAW", 0);
    ASSERT_GE(in, 0);
    // The two bytes beyond the six that are read stay zero and end the string for the comparison.
    char text[8] = {};
    EXPECT_EQ(io.read(in, text, 6), 6);
    EXPECT_STREQ(text, "inside");
    io.close(in);
    // The first name is itself a link to a file outside; the second passes through a linked
    // directory inside the unreadable one.
    for (const char* name : {"out.raw", "locked\\out\\secret.raw"}) {
        SCOPED_TRACE(name);
        const int fd = io.open(name, 0);
        EXPECT_EQ(fd, -1);
        // Reached only when the expectation above has failed, so that the descriptor is not left
        // open.
        if (fd >= 0) io.close(fd);
    }
}

}  // namespace
