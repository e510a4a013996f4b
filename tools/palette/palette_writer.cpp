#include "palette/palette_writer.h"

#include <sstream>

#include "krx/gfx/color.h"

namespace palettewriter {

bool parse(std::string_view text, PaletteSource* out, std::string* error) {
    PaletteSource palette;
    for (u8& e : palette.exclude) e = 1;
    int shift = 0;
    int index = 0;
    int lineNumber = 0;
    std::istringstream in{std::string(text)};
    std::string line;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        if (first == "bits") {
            int bits = 0;
            if (!(words >> bits) || (bits != 6 && bits != 8)) return fail("bits is 6 or 8");
            shift = bits == 6 ? 2 : 0;
            continue;
        }
        if (index >= 256) return fail("more than 256 entries");
        if (first == "-") {
            ++index;
            continue;
        }
        std::istringstream values(line);
        int c[3];
        std::string rest;
        if (!(values >> c[0] >> c[1] >> c[2]) || (values >> rest))
            return fail("expected 'r g b' or '-'");
        for (int k = 0; k < 3; ++k) {
            if (c[k] < 0 || c[k] > (255 >> shift)) return fail("component out of range");
            palette.rgb[index * 3 + k] = static_cast<u8>(c[k] << shift);
        }
        palette.exclude[index] = 0;
        ++index;
    }
    *out = palette;
    return true;
}

std::vector<u8> buildTableFile(const u8* palette8, const u8* exclude, bool withTables) {
    if (color_build_inverse_map(palette8, exclude) != 0) return {};
    return colorEncodeTableFile(withTables);
}

std::vector<u8> buildTableFile(const PaletteSource& source, bool withTables) {
    return buildTableFile(source.rgb, source.exclude, withTables);
}

}  // namespace palettewriter
