// zorflc: FLC animations from pictures.
//
//   zorflc [-d DELAY] [-p PALETTE] [-6] [-k auto|run|copy] OUT.flc IN.pgm...
//
// Every IN is a binary PGM of palette indices, all of one size. The first
// frame carries the palette (PALETTE as text lines "r g b", else a grey
// ramp; -6 writes it as 6-bit colours) and the first picture in byte runs;
// later frames hold the changes as word deltas (-k run: byte runs, -k
// copy: whole copies). DELAY is the frame delay in ms (70).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tool_io.h"
#include "flc/flc_writer.h"
#include "pcx/pcx_writer.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: zorflc [-d DELAY] [-p PALETTE] [-6] [-k auto|run|copy] OUT.flc IN.pgm...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    flcwriter::Options options;
    u8 palette[768];
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<u8>(i);
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string opt = argv[i];
        if (opt == "-6") {
            options.sixBitColours = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (opt == "-d") {
            options.delayMs = static_cast<u32>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (opt == "-k") {
            if (value == "auto")
                options.kind = flcwriter::FrameKind::Auto;
            else if (value == "run")
                options.kind = flcwriter::FrameKind::ByteRun;
            else if (value == "copy")
                options.kind = flcwriter::FrameKind::Copy;
            else
                return usage();
        } else if (opt == "-p") {
            std::string text, error;
            if (!toolio::readInput("zorflc", value.c_str(), &text)) return 1;
            if (!pcxwriter::parsePalette(text, palette, &error)) {
                std::fprintf(stderr, "zorflc: %s\n", error.c_str());
                return 1;
            }
        } else {
            return usage();
        }
    }
    if (argc - i < 2) return usage();
    const char* out = argv[i++];
    std::vector<std::vector<u8>> pictures;
    int width = 0, height = 0;
    for (; i < argc; ++i) {
        std::string bytes, error;
        if (!toolio::readInput("zorflc", argv[i], &bytes)) return 1;
        pcxwriter::Picture picture;
        if (!pcxwriter::readPnm(bytes, palette, &picture, &error)) {
            toolio::fileError("zorflc", argv[i], error);
            return 1;
        }
        width = picture.width;
        height = picture.height;
        pictures.push_back(picture.pixels);
    }
    std::string error;
    const std::vector<u8> flc =
        flcwriter::fromPictures(pictures, width, height, palette, options, &error);
    if (flc.empty()) {
        std::fprintf(stderr, "zorflc: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorflc", out, flc) ? 0 : 1;
}
