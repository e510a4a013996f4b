// zorsynth: synthesises a sound from a text description (see synth.h) and
// writes it as a compressed-audio stream (".ozx", lossless); with --stereo
// the sound is written as two equal channels (the stereo sounds and the
// music's sections).
//
//   zorsynth [--pitch FACTOR] [--stereo] DESCRIPTION OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio_writer.h"
#include "common/tool_io.h"
#include "synth/synth.h"

int main(int argc, char** argv) {
    double pitch = 1.0;
    bool stereo = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (i + 1 < argc && !std::strcmp(argv[i], "--pitch")) {
            pitch = std::strtod(argv[++i], nullptr);
        } else if (!std::strcmp(argv[i], "--stereo")) {
            stereo = true;
        } else {
            break;
        }
    }
    if (argc - i != 2 || !(pitch > 0.0 && pitch < 16.0)) {
        std::fprintf(stderr, "usage: zorsynth [--pitch FACTOR] [--stereo] DESCRIPTION OUT\n");
        return 2;
    }
    std::string text, error;
    if (!toolio::readInput("zorsynth", argv[i], &text)) return 1;
    synth::Sound sound;
    if (!synth::synthesise(text, pitch, &sound, &error)) {
        toolio::fileError("zorsynth", argv[i], error);
        return 1;
    }
    audiowriter::EncodeOptions options;
    options.rate = sound.rate;
    std::vector<i16> samples;
    if (stereo) {
        options.channels = 2;
        samples.reserve(sound.samples.size() * 2);
        for (const i16 v : sound.samples) samples.insert(samples.end(), {v, v});
    } else {
        samples = sound.samples;
    }
    const std::vector<u8> stream = audiowriter::encode(samples, options, &error);
    if (stream.empty()) {
        std::fprintf(stderr, "zorsynth: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorsynth", argv[i + 1], stream) ? 0 : 1;
}
