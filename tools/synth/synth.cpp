/*
 * Turns a text description into 16-bit mono samples. The whole text is parsed first into a list of
 * voices, and only then is each voice added to one shared buffer of doubles, so the last valid
 * rate line governs every voice wherever it stands. Rounding and clamping happen once, after all
 * voices are summed. Randomness comes from a generator whose state is local to a voice, so equal
 * input gives equal noise.
 */
#include "synth/synth.h"

#include <algorithm>
#include <cmath>

#include "common/line_reader.h"

namespace synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSeconds = 30.0;

struct Range {
    double from = 0, to = 0;
    double at(double t) const { return from + (to - from) * t; }
};

// Without ".." both ends get the same value, so "440" is constant; "800..200" falls, passing 500
// halfway.
bool parseRange(std::string_view text, Range* out) {
    const size_t dots = text.find("..");
    if (!toolio::parseDouble(text.substr(0, dots), &out->from)) return false;
    out->to = out->from;
    return dots == std::string_view::npos || toolio::parseDouble(text.substr(dots + 2), &out->to);
}

struct Voice {
    double start = 0, length = 0;
    std::string wave;
    Range frequency, amplitude;
    double attack = 0.005, release = 0.02;
    u32 seed = 1;
};

// A deterministic generator of our own (the sounds must not change with
// the C library).
double nextRandom(u32& state) {
    // The product wraps modulo 2^32 by design. Only the upper 24 bits are used, as the low bits of
    // such a generator repeat quickly; 0 maps to -1 and the largest value to just under 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;  // -1 .. 1
}

// Adds one voice to `out`, which may already hold others. Phase is kept as a fraction of a cycle
// from 0 up to but excluding 1.
void mix(const Voice& v, int rate, double pitch, std::vector<double>& out) {
    const size_t first = static_cast<size_t>(v.start * rate);
    const size_t count = static_cast<size_t>(v.length * rate);
    double phase = 0;
    u32 state = v.seed;
    double previous = nextRandom(state), next = nextRandom(state);
    for (size_t i = 0; i < count; ++i) {
        // Runs from 0 to exactly 1 at the last sample, so ranges reach their end value; a single
        // sample would otherwise divide by zero.
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        const double seconds = static_cast<double>(i) / rate;
        const double f = std::max(0.0, v.frequency.at(t) * pitch);
        double value = 0;
        if (v.wave == "sine")
            value = std::sin(2 * kPi * phase);
        else if (v.wave == "square")
            value = phase < 0.5 ? 0.7 : -0.7;
        else if (v.wave == "saw")
            value = 2 * phase - 1;
        else if (v.wave == "triangle")
            value = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        else  // noise: random levels joined smoothly
            value = previous + (next - previous) * (1 - std::cos(kPi * phase)) / 2;
        // Accumulating the phase, rather than computing it from time and frequency, keeps the wave
        // continuous while the frequency slides.
        phase += f / rate;
        // A loop, since a frequency above the sample rate passes several cycles in one step. Each
        // completed cycle moves noise on to its next random level.
        while (phase >= 1) {
            phase -= 1;
            previous = next;
            next = nextRandom(state);
        }
        double envelope = 1;
        if (v.attack > 0 && seconds < v.attack) envelope = seconds / v.attack;
        const double left = v.length - seconds;
        // The smaller fade wins where both overlap: with length 0.02, attack 0.005 and release
        // 0.02, at 0.0025 s the attack gives 0.5 and the release 0.875, so 0.5 is used.
        if (v.release > 0 && left < v.release) envelope = std::min(envelope, left / v.release);
        const size_t at = first + i;
        // New elements are zero, so a gap before a late voice is silence.
        if (at >= out.size()) out.resize(at + 1, 0.0);
        out[at] += value * v.amplitude.at(t) * envelope;
    }
}

}  // namespace

bool synthesise(std::string_view description, double pitch, Sound* out, std::string* error) {
    *out = Sound{};
    u32 seed = 1;
    std::vector<Voice> voices;
    toolio::LineReader lines(description, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::vector<std::string_view> w = toolio::splitWords(lines.line());
        if (w[0] == "rate") {
            double rate = 0;
            if (w.size() != 2 || !toolio::parseDouble(w[1], &rate) || rate < 4000 || rate > 48000)
                return lines.fail(error, "rate HZ (4000-48000)");
            out->rate = static_cast<int>(rate);
        } else if (w[0] == "seed") {
            if (w.size() != 2 || !toolio::parseInteger(w[1], &seed))
                return lines.fail(error, "seed N");
        } else if (w[0] == "voice") {
            Voice v;
            if (w.size() != 6 && w.size() != 8)
                return lines.fail(error, "voice START LENGTH WAVE FREQ AMP [ATTACK RELEASE]");
            if (!toolio::parseDouble(w[1], &v.start) || !toolio::parseDouble(w[2], &v.length) ||
                v.start < 0 || v.length <= 0 || v.start + v.length > kMaxSeconds)
                return lines.fail(error, "bad start or length");
            v.wave = w[3];
            if (v.wave != "sine" && v.wave != "square" && v.wave != "saw" && v.wave != "triangle" &&
                v.wave != "noise")
                return lines.fail(error, "unknown wave " + v.wave);
            if (!parseRange(w[4], &v.frequency) || !parseRange(w[5], &v.amplitude))
                return lines.fail(error, "bad frequency or amplitude");
            if (w.size() == 8 &&
                (!toolio::parseDouble(w[6], &v.attack) || !toolio::parseDouble(w[7], &v.release)))
                return lines.fail(error, "bad attack or release");
            // Each voice takes the next seed, so two noise voices differ; a seed line affects only
            // the voices after it.
            v.seed = seed++;
            voices.push_back(v);
        } else {
            return lines.fail(error, "unknown statement " + std::string(w[0]));
        }
    }
    if (voices.empty()) {
        *error = "no voices";
        return false;
    }
    std::vector<double> mixed;
    for (const Voice& v : voices) mix(v, out->rate, pitch, mixed);
    out->samples.resize(mixed.size());
    // Summed voices may exceed full scale: 1.5 becomes 49151 and is clamped to 32767 instead of
    // wrapping in the cast.
    for (size_t i = 0; i < mixed.size(); ++i)
        out->samples[i] =
            static_cast<i16>(std::clamp(std::lround(mixed[i] * 32767.0), -32768L, 32767L));
    return true;
}

}  // namespace synth
