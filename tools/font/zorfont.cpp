// zorfont DESCRIPTION OUTPUT: writes a "font%d.fon" file from a text
// description (see font_writer.h).
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "font/font_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorfont DESCRIPTION OUTPUT.fon\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorfont", argv[1], &text)) return 1;
    fontwriter::FontSource font;
    std::string error;
    if (!fontwriter::parse(text, &font, &error)) {
        toolio::fileError("zorfont", argv[1], error);
        return 1;
    }
    return toolio::writeOutput("zorfont", argv[2], fontwriter::encode(font)) ? 0 : 1;
}
