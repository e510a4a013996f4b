// zorfont DESCRIPTION OUTPUT: writes a "font%d.fon" file from a text
// description (see font_writer.h).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "font/font_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorfont DESCRIPTION OUTPUT.fon\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zorfont: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fontwriter::FontSource font;
    std::string error;
    if (!fontwriter::parse(text, &font, &error)) {
        std::fprintf(stderr, "zorfont: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<u8> bytes = fontwriter::encode(font);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "zorfont: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
