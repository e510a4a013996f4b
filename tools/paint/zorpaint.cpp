// zorpaint: paints PCX pictures from a text description (see paint.h).
//
//   zorpaint --palette PALETTE [--delay MS] DESCRIPTION OUT.pcx
//   zorpaint --palette PALETTE [--delay MS] DESCRIPTION OUT.flc
//
// PALETTE is the game palette's description (palette_writer.h): the
// pictures carry it and use only its entries. A description of several
// frames writes one file per frame: OUT holds one "%d" field (with an
// optional width, "%02d"), filled with the frame number from 1. An OUT
// ending in ".flc" takes every frame into one FLC animation instead, MS
// (70 by default) apart, with the palette in its first frame.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tool_io.h"
#include "flc/flc_writer.h"
#include "paint/paint.h"
#include "palette/palette_writer.h"
#include "pcx/pcx_writer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zorpaint --palette PALETTE [--delay MS] DESCRIPTION OUT.pcx|OUT.flc\n");
    return 2;
}

// OUT with one integer field ("%d", "%02d" ...) and nothing else to format.
bool oneNumberField(const std::string& pattern) {
    int fields = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        size_t j = i + 1;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        if (j >= pattern.size() || pattern[j] != 'd') return false;
        ++fields;
        i = j;
    }
    return fields == 1;
}

bool endsWithFlc(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".flc";
}

}  // namespace

int main(int argc, char** argv) {
    // --palette PALETTE [--delay MS] DESCRIPTION OUT
    flcwriter::Options animation;
    if (argc != 5 && argc != 7) return usage();
    if (std::strcmp(argv[1], "--palette") != 0) return usage();
    const char* paletteFile = argv[2];
    int next = 3;
    if (argc == 7) {
        if (std::strcmp(argv[3], "--delay") != 0) return usage();
        char* end = nullptr;
        const unsigned long delay = std::strtoul(argv[4], &end, 10);
        if (!end || *end || delay == 0 || delay > 60000) return usage();
        animation.delayMs = static_cast<u32>(delay);
        next = 5;
    }
    const char* descriptionFile = argv[next];
    const char* outFile = argv[next + 1];
    std::string text, error;
    if (!toolio::readInput("zorpaint", paletteFile, &text)) return 1;
    palettewriter::PaletteSource palette;
    if (!palettewriter::parse(text, &palette, &error)) {
        toolio::fileError("zorpaint", paletteFile, error);
        return 1;
    }
    paint::Options options;
    std::memcpy(options.palette, palette.rgb, sizeof options.palette);
    std::memcpy(options.exclude, palette.exclude, sizeof options.exclude);
    const std::string description = descriptionFile;
    const size_t slash = description.find_last_of('/');
    options.baseDirectory = slash == std::string::npos ? "." : description.substr(0, slash);
    if (!toolio::readInput("zorpaint", descriptionFile, &text)) return 1;
    std::vector<paint::Picture> frames;
    if (!paint::paint(text, options, &frames, &error)) {
        toolio::fileError("zorpaint", descriptionFile, error);
        return 1;
    }
    const std::string out = outFile;
    if (endsWithFlc(out)) {
        std::vector<std::vector<u8>> pictures;
        for (const paint::Picture& f : frames) pictures.push_back(f.pixels);
        const std::vector<u8> bytes = flcwriter::fromPictures(
            pictures, frames[0].width, frames[0].height, palette.rgb, animation, &error);
        if (bytes.empty()) {
            std::fprintf(stderr, "zorpaint: %s\n", error.c_str());
            return 1;
        }
        return toolio::writeOutput("zorpaint", out.c_str(), bytes) ? 0 : 1;
    }
    if (frames.size() > 1 && !oneNumberField(out)) {
        std::fprintf(stderr, "zorpaint: %s: a sequence needs one %%d field in its name\n",
                     out.c_str());
        return 1;
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        pcxwriter::Picture picture;
        picture.width = frames[f].width;
        picture.height = frames[f].height;
        picture.pixels = frames[f].pixels;
        std::memcpy(picture.palette, palette.rgb, sizeof picture.palette);
        const std::vector<u8> bytes = pcxwriter::encode(picture, pcxwriter::Options{}, &error);
        if (bytes.empty()) {
            std::fprintf(stderr, "zorpaint: %s\n", error.c_str());
            return 1;
        }
        std::string name = out;
        if (frames.size() > 1) {
            char buffer[1024];
            std::snprintf(buffer, sizeof buffer, out.c_str(), static_cast<int>(f + 1));
            name = buffer;
        }
        if (!toolio::writeOutput("zorpaint", name.c_str(), bytes)) return 1;
    }
    return 0;
}
