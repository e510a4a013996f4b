// The sound device's mixer and the compressed-audio decoder.
//  - 32 buffers of mixed formats (8 and 16 bits, mono and stereo, 11025 to
//    44100 Hz) mixed into one second of 22050 Hz stereo: under 5 ms.
//  - Decoding a compressed stream: at least 300 times real time (the
//    "realtime" counter: seconds of sound decoded per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_writer.h"
#include "host/sound_mixer.h"
#include "media/audiodec.h"

namespace {

constexpr u32 kOutRate = 22050;

// The index picks one of four formats: 16-bit mono at 11025 Hz, 16-bit stereo at 22050, 8-bit mono
// at 44100 and 8-bit stereo at 16000, so each serves eight of the 32 buffers. The sources hold raw
// pointers into data, which therefore has to outlive them.
void BM_MixThirtyTwoBuffersIntoOneSecond(benchmark::State& state) {
    const u32 rates[] = {11025, 22050, 44100, 16000};
    std::vector<std::vector<u8>> data;
    std::vector<host::MixSource> sources;
    for (int i = 0; i < 32; ++i) {
        const u16 channels = static_cast<u16>(1 + i % 2);
        const u16 bits = static_cast<u16>(i % 4 < 2 ? 16 : 8);
        const u32 rate = rates[i % 4];
        std::vector<u8> bytes(size_t(rate) * channels * bits / 8 / 2);  // half a second
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<u8>(k * 7 + i);
        data.push_back(std::move(bytes));
    }
    for (int i = 0; i < 32; ++i) {
        host::MixSource s;
        s.data = data[size_t(i)].data();
        s.bytes = static_cast<u32>(data[size_t(i)].size());
        s.format = {static_cast<u16>(1 + i % 2), static_cast<u16>(i % 4 < 2 ? 16 : 8),
                    rates[i % 4]};
        // Cuts a partial frame off the end. Half a second of 16-bit mono at 11025 Hz comes to
        // 11025 bytes, an odd number, and becomes 11024.
        s.bytes -= s.bytes % s.format.blockAlign();
        s.rate = rates[i % 4];
        // The buffers last half a second and the output a whole one, so each has to loop to sound
        // to the end.
        s.looping = true;
        s.playing = true;
        host::mixGains(-300 * (i % 5), (i % 3 - 1) * 2000, s.gainLeft, s.gainRight);
        sources.push_back(s);
    }
    // Two channels of 22050 samples. 32 full-scale 16-bit sources add up to at most 1,048,576 in
    // size, far inside an i32, so clamping can wait until all are mixed.
    std::vector<i32> accum(size_t(kOutRate) * 2);
    std::vector<i16> out(accum.size());
    for (auto _ : state) {
        // Without this, the sums of the last iteration would stay in the next one.
        std::memset(accum.data(), 0, accum.size() * sizeof(i32));
        for (host::MixSource& s : sources) host::mixSource(s, accum.data(), kOutRate, kOutRate);
        host::mixClamp(accum.data(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixThirtyTwoBuffersIntoOneSecond)->Unit(benchmark::kMillisecond);

struct Input {
    const std::vector<u8>* bytes;
    size_t at = 0;
};

// Feeds the decoder from memory. A request past the end gets only what is left, and then 0 bytes,
// which marks the end of the stream.
int readInput(void* argument, void* buffer, int count) {
    auto* in = static_cast<Input*>(argument);
    const size_t n = std::min(static_cast<size_t>(count), in->bytes->size() - in->at);
    if (n) std::memcpy(buffer, in->bytes->data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

void BM_DecodeTenSecondsOfStereo(benchmark::State& state) {
    constexpr int kRate = 22050;
    constexpr int kSeconds = 10;
    std::vector<i16> samples(size_t(kRate) * kSeconds * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<i16>(8000 * std::sin(double(i / 2) * 0.031) +
                                      3000 * std::sin(double(i) * 0.17));
    audiowriter::EncodeOptions o;
    o.channels = 2;
    o.rate = kRate;
    // Encoded once, outside the timed loop, so that only open, read and close are measured.
    const std::vector<u8> stream = audiowriter::encode(samples, o, nullptr);
    std::vector<u8> out(16384);
    for (auto _ : state) {
        // A new Input starts at byte 0, so each iteration decodes the whole stream again.
        Input in{&stream};
        AudioStreamDecoder* d = audioDecoderOpen(readInput, &in, nullptr, nullptr, nullptr);
        while (audioDecoderRead(d, out.data(), static_cast<int>(out.size())) > 0) {
        }
        audioDecoderClose(d);
    }
    // The rate divides the seconds of sound by the time taken: at 20 ms an iteration, 10 / 0.02
    // gives 500 times real time.
    state.counters["realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTenSecondsOfStereo)->Unit(benchmark::kMillisecond);

}  // namespace
