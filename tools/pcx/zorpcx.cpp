// zorpcx: writes an 8-bit PCX picture from a binary PGM (palette indices)
// or PPM (colours).
//
//   zorpcx [--palette FILE] [--no-palette] [--version N] [--cross-lines]
//          [--odd-lines] IN.pgm|IN.ppm OUT.pcx
//
// --palette gives the palette as text lines "r g b" (see pcx_writer.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tool_io.h"
#include "pcx/pcx_writer.h"

namespace {

// Returns 2 so that main can hand a command-line mistake straight back as the exit code; a file or
// picture that fails gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: zorpcx [--palette FILE] [--no-palette] [--version N] [--cross-lines] "
                 "[--odd-lines] IN.pgm|IN.ppm OUT.pcx\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    pcxwriter::Options options;
    const char* paletteFile = nullptr;
    int i = 1;
    // The first argument that does not start with two dashes ends the options, so they must all
    // come before the file names.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        // The test on i + 1 keeps the value inside argv; as the last argument, the option falls
        // through to the usage text.
        if (!std::strcmp(argv[i], "--palette") && i + 1 < argc) {
            paletteFile = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-palette")) {
            options.palette = false;
        } else if (!std::strcmp(argv[i], "--version") && i + 1 < argc) {
            options.version = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--cross-lines")) {
            options.crossLines = true;
        } else if (!std::strcmp(argv[i], "--odd-lines")) {
            options.evenLines = false;
        } else {
            return usage();
        }
    }
    // i now stands at the input, so exactly the input and the output must remain.
    if (argc - i != 2) return usage();
    std::string error, text;
    u8 palette[768];
    // The array is filled only when a palette file is given; without one, readPnm gets null and
    // the unset bytes are not used.
    if (paletteFile) {
        if (!toolio::readInput("zorpcx", paletteFile, &text)) return 1;
        if (!pcxwriter::parsePalette(text, palette, &error)) {
            toolio::fileError("zorpcx", paletteFile, error);
            return 1;
        }
    }
    std::string image;
    if (!toolio::readInput("zorpcx", argv[i], &image)) return 1;
    pcxwriter::Picture picture;
    if (!pcxwriter::readPnm(image, paletteFile ? palette : nullptr, &picture, &error)) {
        toolio::fileError("zorpcx", argv[i], error);
        return 1;
    }
    std::vector<u8> bytes = pcxwriter::encode(picture, options, &error);
    // encode reports failure by an empty result, with the reason in error.
    if (bytes.empty()) {
        std::fprintf(stderr, "zorpcx: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorpcx", argv[i + 1], bytes) ? 0 : 1;
}
