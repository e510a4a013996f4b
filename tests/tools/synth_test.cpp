// The sound synthesiser: voices land where and as long as described, at
// their pitch, within their envelopes; the noise repeats; bad descriptions
// name their line.
#include "synth/synth.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counts sign changes between neighbours in [from, to). Zero counts as positive, so a stretch of
// silence adds none. A sine crosses twice a cycle, so the expected count is twice the frequency
// times the seconds.
int zeroCrossings(const std::vector<i16>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

TEST(Synth, AVoiceHasItsPlaceLengthPitchAndEnvelope) {
    synth::Sound s;
    std::string error;
    ASSERT_TRUE(synth::synthesise("rate 8000\nvoice 0.5 1 sine 100 0.5 0 0\n", 1.0, &s, &error))
        << error;
    EXPECT_EQ(s.rate, 8000);
    // (0.5 + 1) * 8000 = 12000 samples. The first 4000 come before the voice, so 3999 is the last
    // silent one.
    ASSERT_EQ(s.samples.size(), 12000u) << "starts at 0.5 s and lasts 1 s";
    EXPECT_EQ(s.samples[3999], 0) << "silence before the voice";
    EXPECT_NEAR(zeroCrossings(s.samples, 4000, 12000), 200, 2) << "100 Hz for a second";
    int peak = 0;
    for (i16 v : s.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_NEAR(peak, 16384, 50) << "amplitude 0.5";

    ASSERT_TRUE(synth::synthesise("rate 8000\nvoice 0 1 sine 100 0.5 0 0\n", 2.0, &s, &error));
    EXPECT_NEAR(zeroCrossings(s.samples, 0, s.samples.size()), 400, 2)
        << "the pitch factor doubles it";

    // Attack 0.5 s and release 0.25 s are 4000 and 2000 samples: sample 40 is 1% into the fade in,
    // 4400 lies on the plateau from 4000 to 6000, and 7990 is 10 samples before the end.
    ASSERT_TRUE(synth::synthesise("rate 8000\nvoice 0 1 square 50 1 0.5 0.25\n", 1.0, &s, &error));
    EXPECT_LT(std::abs(static_cast<int>(s.samples[40])), 1000) << "still fading in";
    EXPECT_GT(std::abs(static_cast<int>(s.samples[4400])), 20000) << "full between the fades";
    EXPECT_LT(std::abs(static_cast<int>(s.samples[7990])), 1000) << "faded out at the end";
}

TEST(Synth, VoicesMixAndClipAndNoiseRepeats) {
    synth::Sound a, b;
    std::string error;
    const char* text = "voice 0 0.2 noise 3000 0.9\nvoice 0 0.2 square 200 0.9\n";
    ASSERT_TRUE(synth::synthesise(text, 1.0, &a, &error)) << error;
    ASSERT_TRUE(synth::synthesise(text, 1.0, &b, &error));
    EXPECT_EQ(a.samples, b.samples);
    // Where both voices have the same sign their sum can reach 1.8 of full scale, which has to
    // stop at the 16-bit limits.
    int clipped = 0;
    for (i16 v : a.samples) clipped += v == 32767 || v == -32768;
    EXPECT_GT(clipped, 0) << "two loud voices clip instead of wrapping";
}

TEST(Synth, BadDescriptionsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Comment lines count towards the line number, as the "# c" case shows. The empty text has no
    // line to name.
    const Case cases[] = {
        {"", "no voices"},
        {"rate 100\n", "line 1: rate HZ (4000-48000)"},
        {"# c\nvoice 0 1 buzz 100 1\n", "line 2: unknown wave buzz"},
        {"voice 0 0 sine 100 1\n", "line 1: bad start or length"},
        {"voice 29 2 sine 100 1\n", "line 1: bad start or length"},
        {"voice 0 1 sine x..3 1\n", "line 1: bad frequency or amplitude"},
        {"voice 0 1 sine 100\n", "line 1: voice START LENGTH WAVE FREQ AMP [ATTACK RELEASE]"},
        {"tone 0 1\n", "line 1: unknown statement tone"},
    };
    for (const Case& c : cases) {
        synth::Sound s;
        std::string error;
        EXPECT_FALSE(synth::synthesise(c.text, 1.0, &s, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
