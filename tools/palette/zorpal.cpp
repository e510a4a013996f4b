// zorpal [--cwen] DESCRIPTION OUTPUT: writes a colour table file
// ("color.pal") for a palette (see palette_writer.h); with --cwen the
// intensity, add and multiply tables are stored too.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/tool_io.h"
#include "palette/palette_writer.h"

int main(int argc, char** argv) {
    bool withTables = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--cwen") == 0) {
        withTables = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: zorpal [--cwen] DESCRIPTION OUTPUT.pal\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorpal", argv[arg], &text)) return 1;
    palettewriter::PaletteSource palette;
    std::string error;
    if (!palettewriter::parse(text, &palette, &error)) {
        toolio::fileError("zorpal", argv[arg], error);
        return 1;
    }
    const std::vector<u8> bytes = palettewriter::buildTableFile(palette, withTables);
    if (bytes.empty() || !toolio::writeWholeFile(argv[arg + 1], bytes)) {
        std::fprintf(stderr, "zorpal: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
