// The game's sound start-up: the rate from "zor.cfg", the layers started
// and stopped with the game's paths and allocator, start-up errors, and the
// audio files' extension fallback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/null_sound.h"
#include "krx/core/alloc.h"
#include "media/audio.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/soundstart.h"
#include "shell/config.h"
#include "shell/game_fixture.h"

namespace {

using SoundStart = gametest::GameDir;

// A sound's open hook that keeps the name it was given.
std::string g_opened;
int recordOpen(const char* name, int) {
    g_opened = name;
    return -1;
}

TEST_F(SoundStart, ReadsTheRateStrictlyAndStartsTheLayers) {
    dir.write("zor.cfg", "rate = 8000\n;rate=11025\nRATE=abc\nRate=44100\n");
    int rate = 5;
    EXPECT_EQ(readSoundRate("zor.cfg", &rate), -1);
    EXPECT_EQ(rate, 44100);  // only keys that touch '=' count; comments too

    gameSoundOn();
    ASSERT_TRUE(soundIsInitialised());
    EXPECT_TRUE(logHas("Rate read: 44100\n"));
    EXPECT_TRUE(dev->sound.hasPrimary());
    EXPECT_EQ(dev->sound.primaryFormat().rate, 44100u);

    // Sounds come from the tracked allocator; the names they load are
    // resolved as game paths.
    const i64 tracked = trackedGetTotal();
    SoundRecord* sound = soundAllocate(kSoundTypeWhole, 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(trackedGetTotal(), tracked);
    soundSetFileIO(sound, recordOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    soundLoad(sound, "music.mjl");
    EXPECT_EQ(g_opened, "music\\music.txt");
    soundDelete(sound);

    // The audio module is the sound layer's file I/O, and its name hook is
    // the extension fallback (a ".scm" that exists only as ".srw" opens).
    EXPECT_EQ(soundGetDefaultFileIO().open, AudioOpen);
    dir.write("Sounds/HUM.SRW", "abcd");
    const int hum = AudioOpen("sounds\\hum.scm", 0x8000);
    ASSERT_GT(hum, 0);
    EXPECT_EQ(AudioFileLength(hum), 4);

    // The music opened and read its list from the resolved path; the movie
    // sound plays through the new device.
    EXPECT_TRUE(logHas("Couldn't find music list music\\music.txt\n"));
    EXPECT_EQ(musicStart(0), 2);  // started, but no songs
    EXPECT_TRUE(movieView().soundEnabled);

    gameSoundOff();
    EXPECT_FALSE(soundIsInitialised());
    EXPECT_FALSE(dev->sound.hasPrimary());
    EXPECT_EQ(audioEntry(hum), nullptr);
    EXPECT_EQ(musicStart(0), 1);  // closed
    EXPECT_FALSE(movieView().soundEnabled);

    // Without a rate line the default rate; without the music bit no music;
    // disabled, only the audio file module starts.
    dir.write("zor.cfg", "rate = 8000\n");
    optionsClearFlag(kOptMusic);
    startSound(1);
    startMusic();
    EXPECT_EQ(dev->sound.primaryFormat().rate, u32(kDefaultSoundRate));
    EXPECT_EQ(musicStart(0), 1);
    gameSoundOff();
    soundReset();
    startSound(0);
    EXPECT_FALSE(soundIsInitialised());
    EXPECT_EQ(soundGetDefaultFileIO().open, AudioOpen);
}

TEST(SoundStartErrors, EachResultHasItsMessage) {
    struct Row {
        int result;
        const char* message;
    };
    for (const Row& r :
         {Row{1, "driver not loaded\n"}, Row{6, "Invalid sound driver id\n"},
          Row{7, "No driver found\n"}, Row{16, "Invalid sound port\n"}, Row{17, "Invalid IRQ\n"},
          Row{18, "Invalid DMA\n"}, Row{20, "No device detected\n"}, Row{2, "Unknown error 2\n"},
          Row{8, "Unknown error 8\n"}})
        EXPECT_EQ(soundStartErrorText(r.result), r.message) << r.result;
}

TEST_F(SoundStart, SoundLayerErrorsEndTheProgram) {
    // The sound layer's own results: no device found (8), and a device that
    // refuses its cooperative level (32).
    struct Row {
        host::NullSoundOp op;
        const char* message;
    };
    for (const Row& r : {Row{host::NullSoundOp::Open, "Unknown error 8\n"},
                         Row{host::NullSoundOp::CooperativeLevel, "Unknown error 32\n"}}) {
        dev->sound.clearFaults();
        dev->sound.failAt(r.op, host::SoundResult::Unsupported);
        EXPECT_EXIT(
            {
                ::dup2(2, 1);  // the message goes to standard output
                startSound(1);
            },
            testing::ExitedWithCode(1), r.message);
    }
}

TEST_F(SoundStart, ExtensionFallbackSwapsToTheKindThatExists) {
    dir.write("Sounds/LASER.OZX", "x");
    dir.write("Sounds/STEREO/Hum.SRW", "x");
    struct Row {
        const char* in;
        int result;
        const char* out;
    };
    const Row rows[] = {
        {"sounds\\laser.raw", 1, "sounds\\laser.ozx"},  // exists only compressed
        {"sounds\\laser.ozx", 1, "sounds\\laser.ozx"},  // exists
        {"sounds\\stereo\\hum.scm", 0, "sounds\\stereo\\hum.srw"},
        {"sounds\\stereo\\hum.srw", 0, "sounds\\stereo\\hum.srw"},
        {"sounds\\gone.srw", 1, "sounds\\gone.scm"},
        {"sounds\\gone.wav", 0, "sounds\\gone.wav"},
        {"noextension", 0, "noextension"},
    };
    for (const Row& r : rows) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", r.in);
        EXPECT_EQ(soundExtensionFallback(name), r.result) << r.in;
        EXPECT_STREQ(name, r.out);
    }
}

}  // namespace
