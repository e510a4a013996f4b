// The software mixer behind the sdl sound device: resamples PCM buffers of
// any supported format to the output rate (linear interpolation), applies
// volume and pan, and adds them into 32-bit stereo accumulators that are
// then clamped to signed 16-bit samples.
#pragma once

#include <cstddef>

#include "host/sound.h"

namespace host {

// Unity gain of MixSource::gainLeft/gainRight.
constexpr i32 kMixUnityGain = 32768;

struct MixSource {
    const u8* data = nullptr;
    u32 bytes = 0;  // whole frames of `format`
    WaveFormat format;
    u32 rate = 0;      // playback rate in Hz (the format's rate, or a set frequency)
    u64 position = 0;  // frames, 32.32 fixed point
    bool looping = false;
    bool playing = false;          // cleared when a source that does not loop reaches its end
    i32 gainLeft = kMixUnityGain;  // 0..kMixUnityGain
    i32 gainRight = kMixUnityGain;
};

// Gains of a volume and a pan (hundredths of a decibel, see host/sound.h).
void mixGains(i32 volume, i32 pan, i32& left, i32& right);

// Adds `frames` stereo frames of the source at `outRate` into `accum`
// (2 x frames values, left first) and advances its position.
void mixSource(MixSource& source, i32* accum, u32 frames, u32 outRate);

// Clamps accumulated values to signed 16-bit samples.
void mixClamp(const i32* accum, i16* out, size_t samples);

}  // namespace host
