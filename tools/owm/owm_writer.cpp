/*
 * Builds a font in memory from one of three sources (a text description, a grey sheet or a stroke
 * font) and encodes it as the font file. The sources all fill the same structure of metrics and
 * glyphs by character code, so the encoder does not care where a font came from. The sheet and
 * stroke readers set the height and glyphs but not the caller's other metrics, which must be
 * filled in after them and before encoding. The encoder makes the final checks on metrics and
 * glyph sizes.
 */
#include "owm/owm_writer.h"

#include <cmath>

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace owmwriter {

namespace {

// 4 bytes of magic, four 2-byte metrics and 256 glyph entries of 8 bytes: 4 + 8 + 2048 = 2060.
constexpr int kHeaderSize = 2060;

// Gives -1 for a character that is no level, which is how rows are told from other lines.
int levelOf(char c) {
    if (c == '.') return 0;
    if (c == '#') return 15;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// None of the keywords can pass as a row, since each holds a letter beyond 'f'. A new keyword must
// keep to that, or it would be taken as pixels after a glyph line.
bool isRow(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line)
        if (levelOf(c) < 0) return false;
    return true;
}

// The code word of a glyph line (a quoted character may be a blank) and
// what follows it.
bool splitGlyphLine(std::string_view rest, std::string_view* code, std::string_view* tail) {
    // Splitting at the first blank would cut a quoted blank in two; here "' ' width 4" gives the
    // code "' '" and the tail "width 4".
    if (rest.size() >= 3 && rest[0] == '\'' && rest[2] == '\'') {
        *code = rest.substr(0, 3);
        *tail = toolio::trimBlanks(rest.substr(3));
        return true;
    }
    const size_t blank = rest.find_first_of(" \t");
    *code = rest.substr(0, blank);
    *tail = blank == std::string_view::npos ? "" : toolio::trimBlanks(rest.substr(blank));
    return !code->empty();
}

}  // namespace

bool parse(std::string_view text, FontSource* out, std::string* error) {
    // Filled locally and moved out at the end, so a failed parse leaves the caller's font
    // untouched.
    FontSource font;
    // Points into the map, whose elements stay in place when others are added.
    Glyph* open = nullptr;  // glyph taking rows
    // Every line counts: a blank one ends a glyph's rows, and rows may
    // begin with '#'.
    toolio::LineReader lines(text, toolio::Comments::None);
    while (lines.next()) {
        const std::string_view line = toolio::trimBlanks(lines.line());
        if (line.empty()) {
            open = nullptr;
            continue;
        }
        // Rows are tried before comments: under an open glyph "#abc" is a row, while "# abc" is a
        // comment because of its blank.
        if (open && isRow(line)) {
            // The first row sets the width and later ones must match it.
            if (open->height > 0 && static_cast<int>(line.size()) != open->width)
                return lines.fail(error, "rows of a glyph differ in length");
            open->width = static_cast<int>(line.size());
            for (char c : line) open->levels.push_back(static_cast<u8>(levelOf(c)));
            ++open->height;
            continue;
        }
        // A comment does not close the glyph, so rows may go on after it.
        if (line[0] == '#') continue;
        open = nullptr;
        // The line is not empty here, so there is a first word.
        const std::string_view key = toolio::splitWords(line)[0];
        const std::string_view rest = toolio::trimBlanks(line.substr(key.size()));
        if (key == "height" || key == "spacing" || key == "space" || key == "gap") {
            int& field = key == "height"    ? font.height
                         : key == "spacing" ? font.spacing
                         : key == "space"   ? font.spaceWidth
                                            : font.lineGap;
            if (!toolio::parseInteger(rest, &field, 0, 32767))
                return lines.fail(error, "expected a number 0-32767");
        } else if (key == "glyph") {
            std::string_view codeToken, tail;
            int code = 0;
            if (!splitGlyphLine(rest, &codeToken, &tail) ||
                !toolio::parseCharCode(codeToken, 0, 255, &code))
                return lines.fail(error, "expected a character code");
            if (font.glyphs.count(code)) return lines.fail(error, "glyph described twice");
            // Creates the entry at once; if no rows follow, it stays a glyph of zero width and
            // height.
            Glyph& g = font.glyphs[code];
            // "width N" after the code: a glyph of that width with no rows.
            if (tail.empty()) {
                open = &g;
            } else if (tail.substr(0, 5) != "width" ||
                       !toolio::parseInteger(toolio::trimBlanks(tail.substr(5)), &g.width, 0,
                                             32767)) {
                return lines.fail(error, "expected \"width N\"");
            }
        } else {
            return lines.fail(error, "unknown keyword \"" + std::string(key) + "\"");
        }
    }
    *out = std::move(font);
    return true;
}

bool fromSheet(const u8* grey, int width, int height, const SheetLayout& layout, FontSource* out,
               std::string* error) {
    if (layout.cellWidth < 1 || layout.cellHeight < 1 || layout.cellWidth > width ||
        layout.cellHeight > height || layout.firstCode < 0 || layout.firstCode > 255) {
        *error = "cells do not fit the sheet";
        return false;
    }
    // Whole cells only: a sheet 100 wide with cells of 8 has 12 columns, and the last 4 pixels are
    // ignored.
    int columns = width / layout.cellWidth, rows = height / layout.cellHeight;
    int count = layout.count < 0 ? columns * rows : layout.count;
    // Codes end at 255, so starting at 32 leaves room for 224 cells.
    if (count > columns * rows || layout.firstCode + count > 256) {
        *error = "more cells than the sheet or the character set holds";
        return false;
    }
    out->height = layout.cellHeight;
    out->glyphs.clear();
    for (int i = 0; i < count; ++i) {
        int cx = (i % columns) * layout.cellWidth, cy = (i / columns) * layout.cellHeight;
        auto level = [&](int x, int y) {
            // Rounds to the nearest level: grey 8 gives 0 and counts as blank, 9 gives 1, 255
            // gives 15.
            return static_cast<u8>((grey[static_cast<size_t>(cy + y) * width + cx + x] * 15 + 127) /
                                   255);
        };
        // Starting values for a blank cell; the scan moves the right edge outward and the top edge
        // up.
        int right = 0, top = layout.cellHeight;
        for (int y = 0; y < layout.cellHeight; ++y)
            for (int x = 0; x < layout.cellWidth; ++x)
                if (level(x, y)) {
                    if (x + 1 > right) right = x + 1;
                    if (y < top) top = y;
                }
        Glyph g;
        if (right > 0) {
            // Blank columns on the left and blank rows at the bottom are kept, so the glyph holds
            // its place in the cell and on the bottom row.
            g.width = right;
            g.height = layout.cellHeight - top;
            for (int y = top; y < layout.cellHeight; ++y)
                for (int x = 0; x < right; ++x) g.levels.push_back(level(x, y));
        }
        out->glyphs[layout.firstCode + i] = std::move(g);
    }
    return true;
}

std::vector<u8> encode(const FontSource& font, std::string* error) {
    // A description without a height parses, but is refused here because the height is still 0.
    if (font.height < 1 || font.height > 32767 || font.spacing < 0 || font.spacing > 32767 ||
        font.spaceWidth < 0 || font.spaceWidth > 32767 || font.lineGap < 0 ||
        font.lineGap > 32767) {
        *error = "font metrics out of range";
        return {};
    }
    ByteWriter w;
    w.text("OWMM");
    w.be16(static_cast<u16>(font.height));
    w.be16(static_cast<u16>(font.spacing));
    w.be16(static_cast<u16>(font.spaceWidth));
    w.be16(static_cast<u16>(font.lineGap));
    std::vector<u8> block;
    for (int c = 0; c < 256; ++c) {
        auto it = font.glyphs.find(c);
        // The table has an entry for all 256 codes; a code without a glyph gets zeros.
        if (it == font.glyphs.end()) {
            w.be16(0);
            w.be16(0);
            w.be32(0);
            continue;
        }
        const Glyph& g = it->second;
        if (g.height > font.height) {
            *error = "glyph " + std::to_string(c) + " is taller than the font";
            return {};
        }
        if (g.levels.size() != static_cast<size_t>(g.width) * g.height) {
            *error = "glyph " + std::to_string(c) + " has the wrong number of levels";
            return {};
        }
        w.be16(static_cast<u16>(g.width));
        w.be16(static_cast<u16>(g.height));
        // The offset counts from the start of the level block, not of the file. After a first
        // glyph of 5 by 9 at 0, the next one starts at 45.
        w.be32(static_cast<u32>(block.size()));
        block.insert(block.end(), g.levels.begin(), g.levels.end());
    }
    w.bytes(block.data(), block.size());
    if (w.size() != kHeaderSize + block.size()) {
        *error = "internal size mismatch";
        return {};
    }
    return std::move(w.data());
}

bool fromStrokes(const strokefont::Font& strokes, float size, float weight, FontSource* out,
                 std::string* error) {
    // Written as negated ranges so that a NaN, which fails every comparison, is refused as well.
    if (!(size >= 1.0f && size <= 200.0f) || !(weight > 0.0f && weight <= size)) {
        *error = "size or weight out of range";
        return false;
    }
    *out = FontSource{};
    out->height = strokefont::glyphBoxHeight(size, weight);
    for (int code = 0; code < 256; ++code) {
        strokefont::Glyph scratch;
        const strokefont::Glyph* glyph = strokes.find(code, &scratch);
        // A code the stroke font lacks gets no glyph, and so a zero entry in the file.
        if (!glyph) continue;
        const strokefont::Coverage c = strokefont::renderGlyph(*glyph, size, weight);
        Glyph g;
        g.width = c.width;
        g.height = c.height;
        g.levels.resize(c.values.size());
        // Scales coverage to 0-7 and rounds: 0.5 gives 3.5 and becomes 4.
        for (size_t i = 0; i < c.values.size(); ++i)
            g.levels[i] = static_cast<u8>(std::lround(c.values[i] * 7.0f));
        out->glyphs[code] = std::move(g);
    }
    return true;
}

}  // namespace owmwriter
