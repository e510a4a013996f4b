/*
 * Turns palette text into colour components and exclusion flags, then has the colour module build
 * its tables from them and encodes those as the file's bytes. The encoder is given no palette: it
 * works from the module's shared tables, so the build must come first and succeed.
 */
#include "palette/palette_writer.h"

#include "common/line_reader.h"
#include "krx/gfx/color.h"

namespace palettewriter {

bool parse(std::string_view text, PaletteSource* out, std::string* error) {
    PaletteSource palette;
    // Every entry starts excluded and black; a full "r g b" line alone clears the flag, so '-' and
    // entries never reached stay blank.
    for (u8& e : palette.exclude) e = 1;
    int shift = 0;
    int index = 0;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        if (words[0] == "bits") {
            int bits = 0;
            if (words.size() < 2 || !toolio::parseInteger(words[1], &bits) ||
                (bits != 6 && bits != 8))
                return lines.fail(error, "bits is 6 or 8");
            shift = bits == 6 ? 2 : 0;
            continue;
        }
        if (index >= 256) return lines.fail(error, "more than 256 entries");
        if (words[0] == "-") {
            ++index;
            continue;
        }
        int c[3];
        if (words.size() != 3 || !toolio::parseInteger(words[0], &c[0]) ||
            !toolio::parseInteger(words[1], &c[1]) || !toolio::parseInteger(words[2], &c[2]))
            return lines.fail(error, "expected 'r g b' or '-'");
        for (int k = 0; k < 3; ++k) {
            // With "bits 6" in force the limit is 255 >> 2 = 63, and 63 is stored as 63 << 2 =
            // 252.
            if (c[k] < 0 || c[k] > (255 >> shift))
                return lines.fail(error, "component out of range");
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
