// zorpal [--cwen] DESCRIPTION OUTPUT: writes a colour table file
// ("color.pal") for a palette (see palette_writer.h); with --cwen the
// intensity, add and multiply tables are stored too.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zorpal: cannot read %s\n", argv[arg]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    palettewriter::PaletteSource palette;
    std::string error;
    if (!palettewriter::parse(text, &palette, &error)) {
        std::fprintf(stderr, "zorpal: %s: %s\n", argv[arg], error.c_str());
        return 1;
    }
    const std::vector<u8> bytes = palettewriter::buildTableFile(palette, withTables);
    std::ofstream out(argv[arg + 1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "zorpal: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
