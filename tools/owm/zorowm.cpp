// zorowm: writes a game font "font%d.owm".
//
//   zorowm DESCRIPTION OUT.owm
//   zorowm --sheet IN.pgm --cell WxH [--first CODE] [--count N]
//          [--spacing N] [--space N] [--gap N] OUT.owm
//   zorowm --strokes STROKES.txt --size PIXELS [--weight PIXELS]
//          [--spacing N] [--space N] [--gap N] OUT.owm
//
// See owm_writer.h for the description and the sheet, and
// stroke/stroke_font.h for stroke fonts (SIZE is the capitals' height).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tool_io.h"
#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "stroke/stroke_font.h"

namespace {

// Returns the exit status for a wrong command line, 2, so that callers can return it directly;
// failures in the work itself give 1.
int usage() {
    std::fprintf(stderr,
                 "usage: zorowm DESCRIPTION OUT.owm\n"
                 "       zorowm --sheet IN.pgm --cell WxH [--first CODE] [--count N] "
                 "[--spacing N] [--space N] [--gap N] OUT.owm\n"
                 "       zorowm --strokes STROKES.txt --size PIXELS [--weight PIXELS] "
                 "[--spacing N] [--space N] [--gap N] OUT.owm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    owmwriter::FontSource font;
    std::string error, text;
    const char* output = nullptr;
    // The plain form: the description carries its own metrics, so no options are taken.
    if (argc == 3 && argv[1][0] != '-') {
        if (!toolio::readInput("zorowm", argv[1], &text)) return 1;
        if (!owmwriter::parse(text, &font, &error)) {
            toolio::fileError("zorowm", argv[1], error);
            return 1;
        }
        output = argv[2];
    } else {
        const char* sheet = nullptr;
        const char* strokes = nullptr;
        // The size has no usable default: left at 0, it is refused by the stroke rasteriser.
        float size = 0, weight = 1;
        // Its cells start at 0 by 0, so a sheet without "--cell" is refused when it is cut up.
        owmwriter::SheetLayout layout;
        // A negative space width means that none was given and one is derived further down.
        int spacing = 1, space = -1, gap = 0;
        int i = 1;
        // Options go in pairs, and the bound ensures that a value follows. With "--sheet a.pgm
        // --cell 8x8 out.owm" the index runs 1, 3, 5 and stops at the output name.
        for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
            const char* v = argv[i + 1];
            if (!std::strcmp(argv[i], "--sheet"))
                sheet = v;
            else if (!std::strcmp(argv[i], "--strokes"))
                strokes = v;
            else if (!std::strcmp(argv[i], "--size"))
                size = std::strtof(v, nullptr);
            else if (!std::strcmp(argv[i], "--weight"))
                weight = std::strtof(v, nullptr);
            else if (!std::strcmp(argv[i], "--cell")) {
                // Both numbers must be read: "8x16" gives 2, "8" only 1.
                if (std::sscanf(v, "%dx%d", &layout.cellWidth, &layout.cellHeight) != 2)
                    return usage();
            } else if (!std::strcmp(argv[i], "--first"))
                layout.firstCode = std::atoi(v);
            else if (!std::strcmp(argv[i], "--count"))
                layout.count = std::atoi(v);
            else if (!std::strcmp(argv[i], "--spacing"))
                spacing = std::atoi(v);
            else if (!std::strcmp(argv[i], "--space"))
                space = std::atoi(v);
            else if (!std::strcmp(argv[i], "--gap"))
                gap = std::atoi(v);
            else
                return usage();
        }
        // Exactly one argument, the output, must be left after the pairs.
        if ((!sheet && !strokes) || i != argc - 1) return usage();
        output = argv[i];
        // If both sources are named, the strokes are used and the sheet is not read.
        if (strokes) {
            strokefont::Font source;
            if (!toolio::readInput("zorowm", strokes, &text)) return 1;
            if (!strokefont::parse(text, &source, &error) ||
                !owmwriter::fromStrokes(source, size, weight, &font, &error)) {
                toolio::fileError("zorowm", strokes, error);
                return 1;
            }
            // The metrics must be set after the strokes are rasterised, since that starts from a
            // fresh font and would wipe them.
            font.spacing = spacing;
            // Half the capital height, cut to whole pixels: size 15 gives 7.
            font.spaceWidth = space >= 0 ? space : static_cast<int>(size / 2);
            font.lineGap = gap;
            std::vector<u8> bytes = owmwriter::encode(font, &error);
            // Empty bytes mean failure; a good font has at least its header and glyph table.
            if (bytes.empty()) {
                std::fprintf(stderr, "zorowm: %s\n", error.c_str());
                return 1;
            }
            return toolio::writeOutput("zorowm", output, bytes) ? 0 : 1;
        }
        pcxwriter::Picture picture;
        if (!toolio::readWholeFile(sheet, &text) ||
            !pcxwriter::readPnm(text, nullptr, &picture, &error)) {
            // If reading the file fails, the picture parser never runs and the message is still
            // empty, so a general one stands in.
            toolio::fileError("zorowm", sheet, error.empty() ? "cannot read" : error);
            return 1;
        }
        // The text still holds the raw file, so its magic can be tested here. The sheet reader
        // takes one grey byte per pixel, which binary PGM ("P5") supplies; colour and plain-text
        // pictures are turned away.
        if (text.compare(0, 2, "P5") != 0) {
            std::fprintf(stderr, "zorowm: %s: the sheet must be a grey PGM\n", sheet);
            return 1;
        }
        if (!owmwriter::fromSheet(picture.pixels.data(), picture.width, picture.height, layout,
                                  &font, &error)) {
            toolio::fileError("zorowm", sheet, error);
            return 1;
        }
        font.spacing = spacing;
        // Half a cell when no width was given: cells 9 wide give 4.
        font.spaceWidth = space >= 0 ? space : layout.cellWidth / 2;
        font.lineGap = gap;
    }
    // The description and sheet forms meet here; the stroke form has already returned.
    std::vector<u8> bytes = owmwriter::encode(font, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "zorowm: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorowm", output, bytes) ? 0 : 1;
}
