// Sounds synthesised from a text description: the sample data's beeps,
// weapon and explosion sounds. The result is 16-bit mono PCM, which the
// command writes as a compressed-audio stream (lossless).
//
// Description, one statement a line ('#' comments):
//   rate HZ                    the sample rate (22050)
//   voice START LENGTH WAVE FREQ AMP [ATTACK RELEASE]
//       a voice mixed in from START for LENGTH seconds; WAVE is sine,
//       square, saw, triangle or noise (a new random level FREQ times a
//       second, smoothly joined); FREQ in Hz and AMP (0-1) may be "A..B",
//       running from A to B over the voice; ATTACK and RELEASE are the
//       fade-in and fade-out in seconds (0.005 and 0.02)
//   seed N                     the noise generator's seed (0-4294967295)
// A pitch factor given to `synthesise` multiplies every frequency.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace synth {

struct Sound {
    int rate = 22050;
    std::vector<i16> samples;
};

bool synthesise(std::string_view description, double pitch, Sound* out, std::string* error);

}  // namespace synth
