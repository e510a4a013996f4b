#include "host/sound_mixer.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr u64 kOne = u64(1) << 32;  // one frame in 32.32 fixed point

// One sample of channel `c` of frame `f`, as a signed 16-bit value.
template <int Bits>
inline i32 sampleAt(const u8* data, u32 frame, int channels, int c) {
    if constexpr (Bits == 8) {
        return (i32(data[size_t(frame) * channels + c]) - 128) * 256;
    } else {
        const u8* p = data + (size_t(frame) * channels + c) * 2;
        return i32(i16(u16(p[0] | (p[1] << 8))));
    }
}

template <int Bits>
// `frac` is the fraction of the way from frame a to frame b, 15 bits.
inline i32 lerp(const u8* data, u32 a, u32 b, int channels, int c, i32 frac) {
    const i32 s0 = sampleAt<Bits>(data, a, channels, c);
    const i32 s1 = sampleAt<Bits>(data, b, channels, c);
    return s0 + (((s1 - s0) * frac) >> 15);
}

// Mixes up to `frames` output frames; the format is fixed per call so the
// inner loop carries no format tests.
template <int Bits, int Channels>
void mixRun(MixSource& s, i32* accum, u32 frames, u64 step) {
    const u32 total = s.bytes / s.format.blockAlign();
    const u8* data = s.data;
    u32 out = 0;
    while (out < frames && s.playing) {
        u32 index = static_cast<u32>(s.position >> 32);
        if (index >= total) {
            if (!s.looping) {
                s.playing = false;
                s.position = 0;
                break;
            }
            s.position -= u64(total) * kOne * (index / total);
            continue;
        }
        if (index + 1 < total) {
            // A run in which the next frame is always inside the buffer.
            const u64 limit = u64(total - 1) << 32;
            u64 run = (limit - s.position + step - 1) / step;
            run = std::min<u64>(run, frames - out);
            for (u64 i = 0; i < run; ++i, ++out) {
                const u32 a = static_cast<u32>(s.position >> 32);
                const i32 frac = static_cast<i32>((s.position >> 17) & 0x7FFF);
                i32 left = lerp<Bits>(data, a, a + 1, Channels, 0, frac);
                i32 right = Channels == 2 ? lerp<Bits>(data, a, a + 1, Channels, 1, frac) : left;
                accum[2 * out] += (left * s.gainLeft) >> 15;
                accum[2 * out + 1] += (right * s.gainRight) >> 15;
                s.position += step;
            }
            continue;
        }
        // The last frame: interpolate towards the start of a looping
        // buffer, or hold it.
        const u32 next = s.looping ? 0 : index;
        const i32 frac = static_cast<i32>((s.position >> 17) & 0x7FFF);
        i32 left = lerp<Bits>(data, index, next, Channels, 0, frac);
        i32 right = Channels == 2 ? lerp<Bits>(data, index, next, Channels, 1, frac) : left;
        accum[2 * out] += (left * s.gainLeft) >> 15;
        accum[2 * out + 1] += (right * s.gainRight) >> 15;
        s.position += step;
        ++out;
    }
    // A source that does not loop stops as soon as it has played its end.
    if (s.playing && !s.looping && (s.position >> 32) >= total) {
        s.playing = false;
        s.position = 0;
    }
}

i32 toGain(double g) {
    return static_cast<i32>(std::lround(std::clamp(g, 0.0, 1.0) * kMixUnityGain));
}

}  // namespace

void mixGains(i32 volume, i32 pan, i32& left, i32& right) {
    const double v = soundGain(volume);
    left = toGain(v * (pan > 0 ? soundGain(-pan) : 1.0));
    right = toGain(v * (pan < 0 ? soundGain(pan) : 1.0));
}

void mixSource(MixSource& s, i32* accum, u32 frames, u32 outRate) {
    if (!s.playing || !s.data || outRate == 0) return;
    const u32 align = s.format.blockAlign();
    if (align == 0 || s.bytes < align || s.rate == 0) return;
    const u64 step = (u64(s.rate) << 32) / outRate;
    if (step == 0) return;
    const bool stereo = s.format.channels == 2;
    if (s.format.bits == 8) {
        stereo ? mixRun<8, 2>(s, accum, frames, step) : mixRun<8, 1>(s, accum, frames, step);
    } else {
        stereo ? mixRun<16, 2>(s, accum, frames, step) : mixRun<16, 1>(s, accum, frames, step);
    }
}

void mixClamp(const i32* accum, i16* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<i16>(std::clamp(accum[i], -32768, 32767));
}

}  // namespace host
