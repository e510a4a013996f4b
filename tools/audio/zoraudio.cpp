// zoraudio: compressed-audio streams from raw PCM.
//
//   zoraudio [-l LEVEL] [-r ROWS] [-c CODE] [-n CHANNELS] [-s RATE] [-z BYTES] IN OUT
//
// IN holds signed 16-bit little-endian samples (channels interleaved). The
// stream is written at LEVEL (0, the default, is lossless) with ROWS rows
// per block, each column packed with the cheapest code or with CODE.
// -z BYTES wraps the stream as "ZORD" with the first BYTES bytes of IN as
// its verbatim prefix.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/audio_writer.h"
#include "common/tool_io.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zoraudio [-l LEVEL] [-r ROWS] [-c CODE] [-n CHANNELS] [-s RATE] "
                 "[-z BYTES] IN OUT\n");
    return 2;
}

bool number(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -1 || v > 0x7FFFFFFF) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    audiowriter::EncodeOptions options;
    int prefix = -1;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        const std::string opt = argv[i];
        if (i + 1 >= argc) return usage();
        int value = 0;
        if (!number(argv[++i], &value)) return usage();
        if (opt == "-l")
            options.level = value;
        else if (opt == "-r")
            options.rows = value;
        else if (opt == "-c")
            options.code = value;
        else if (opt == "-n")
            options.channels = value;
        else if (opt == "-s")
            options.rate = value;
        else if (opt == "-z")
            prefix = value;
        else
            return usage();
    }
    if (argc - i != 2) return usage();
    std::string pcm;
    if (!toolio::readInput("zoraudio", argv[i], &pcm)) return 1;
    std::vector<i16> samples(pcm.size() / 2);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] =
            static_cast<i16>(static_cast<u8>(pcm[2 * k]) | (static_cast<u8>(pcm[2 * k + 1]) << 8));
    std::string error;
    std::vector<u8> stream = audiowriter::encode(samples, options, &error);
    if (stream.empty()) {
        std::fprintf(stderr, "zoraudio: %s\n", error.c_str());
        return 1;
    }
    if (prefix >= 0) {
        const size_t n = std::min(pcm.size(), static_cast<size_t>(prefix));
        stream = audiowriter::wrap(std::vector<u8>(pcm.begin(), pcm.begin() + static_cast<long>(n)),
                                   stream);
    }
    return toolio::writeOutput("zoraudio", argv[i + 1], stream) ? 0 : 1;
}
