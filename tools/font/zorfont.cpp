// zorfont [--base BASE] DESCRIPTION OUTPUT: writes a "font%d.fon" file from
// a text description (see font_writer.h); with a base description, the
// font is the base's with the description's glyphs in place of its own.
#include <cstdio>
#include <string>
#include <string_view>

#include "common/tool_io.h"
#include "font/font_writer.h"

namespace {

bool readFont(const char* path, fontwriter::FontSource* font) {
    std::string text, error;
    if (!toolio::readInput("zorfont", path, &text)) return false;
    if (fontwriter::parse(text, font, &error)) return true;
    toolio::fileError("zorfont", path, error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool based = argc == 5 && std::string_view(argv[1]) == "--base";
    if (argc != 3 && !based) {
        std::fprintf(stderr, "usage: zorfont [--base BASE] DESCRIPTION OUTPUT.fon\n");
        return 2;
    }
    const char* description = argv[argc - 2];
    fontwriter::FontSource font;
    if (!readFont(based ? argv[2] : description, &font)) return 1;
    if (based) {
        fontwriter::FontSource over;
        std::string error;
        if (!readFont(description, &over)) return 1;
        if (!fontwriter::overlay(&font, over, &error)) {
            toolio::fileError("zorfont", description, error);
            return 1;
        }
    }
    return toolio::writeOutput("zorfont", argv[argc - 1], fontwriter::encode(font)) ? 0 : 1;
}
