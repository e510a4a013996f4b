// zorsynth: synthesises a sound from a text description (see synth.h) and
// writes it as a compressed-audio stream (".ozx", lossless).
//
//   zorsynth [--pitch FACTOR] DESCRIPTION OUT.ozx
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio_writer.h"
#include "common/tool_io.h"
#include "synth/synth.h"

int main(int argc, char** argv) {
    double pitch = 1.0;
    int i = 1;
    if (i + 1 < argc && !std::strcmp(argv[i], "--pitch")) {
        pitch = std::strtod(argv[i + 1], nullptr);
        i += 2;
    }
    if (argc - i != 2 || !(pitch > 0.0 && pitch < 16.0)) {
        std::fprintf(stderr, "usage: zorsynth [--pitch FACTOR] DESCRIPTION OUT.ozx\n");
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
    const std::vector<u8> stream = audiowriter::encode(sound.samples, options, &error);
    if (stream.empty()) {
        std::fprintf(stderr, "zorsynth: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorsynth", argv[i + 1], stream) ? 0 : 1;
}
