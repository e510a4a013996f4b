/*
 * Reads a text description of a bitmap font and turns it into the font file. parse() collects the
 * glyphs by code, overlay() lays one parsed font over another, and encode() writes the header, the
 * glyph table and the packed rows. The height ties the steps together: parse() needs it before the
 * first glyph, overlay() refuses two that differ, and encode() stores one height for the whole
 * font.
 */
#include "font/font_writer.h"

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace fontwriter {
namespace {

constexpr int kMaxCode = 255;
constexpr int kMaxSize = 1024;

// Codes and sizes are a quoted character or an integer (base 0).
bool parseNumber(std::string_view token, int* out) {
    // The range is wide so that parse() can apply the limit of the field at hand and name that
    // field in its message.
    return toolio::parseCharCode(token, -1000000, 1000000, out);
}

}  // namespace

// The work is done on a local font that is moved to `out` at the end, so a failed parse leaves
// `out` as it was.
bool parse(std::string_view text, FontSource* out, std::string* error) {
    FontSource font;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::string_view line = toolio::trimBlanks(lines.line());
        // Words split at blanks, except a quoted character such as ' '.
        std::vector<std::string_view> words;
        for (size_t at = 0; at < line.size();) {
            if (line[at] == ' ' || line[at] == '\t') {
                ++at;
            } else if (line[at] == '\'' && at + 2 < line.size() && line[at + 2] == '\'') {
                words.push_back(line.substr(at, 3));
                at += 3;
            } else {
                const size_t end = line.find_first_of(" \t", at);
                words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
                at = end == std::string_view::npos ? line.size() : end;
            }
        }
        if (words.size() > 4) return lines.fail(error, "too many words");
        // Missing words become empty views, so the four fields below can be read whatever the line
        // holds.
        words.resize(4);
        const std::string key(words[0]);
        const std::string_view value = words[1];
        const std::string_view extra = words[2];
        const std::string_view extraValue = words[3];
        int number = 0;
        if (key == "height" || key == "spacing") {
            if (!parseNumber(value, &number) || number < (key == "height" ? 1 : 0) ||
                number > kMaxSize)
                return lines.fail(error, "bad " + key);
            (key == "height" ? font.height : font.spacing) = number;
            continue;
        }
        if (key != "glyph") return lines.fail(error, "unknown keyword '" + key + "'");
        if (font.height <= 0) return lines.fail(error, "height must come before the glyphs");
        int code = 0;
        if (!parseNumber(value, &code) || code < 0 || code > kMaxCode)
            return lines.fail(error, "bad glyph code");
        if (font.glyphs.count(code))
            return lines.fail(error, "glyph " + std::to_string(code) + " given twice");
        Glyph glyph;
        if (extra == "width") {
            if (!parseNumber(extraValue, &glyph.width) || glyph.width < 0 || glyph.width > kMaxSize)
                return lines.fail(error, "bad width");
        } else if (!extra.empty()) {
            return lines.fail(error, "unexpected '" + std::string(extra) + "'");
        } else {
            // The rows are the lines that follow, whatever they start with.
            for (int r = 0; r < font.height; ++r) {
                // nextRaw() is needed because a row such as #..# would otherwise pass for a
                // comment.
                if (!lines.nextRaw()) return lines.fail(error, "glyph rows missing");
                const std::string row(toolio::trimBlanks(lines.line()));
                if (row.find_first_not_of("#.") != std::string::npos || row.empty())
                    return lines.fail(error, "a glyph row holds only '#' and '.'");
                // The first row fixes the glyph's width and the later ones are held to it.
                if (r > 0 && row.size() != glyph.rows[0].size())
                    return lines.fail(error, "rows differ in length");
                glyph.rows.push_back(row);
            }
            glyph.width = static_cast<int>(glyph.rows[0].size());
            if (glyph.width > kMaxSize) return lines.fail(error, "glyph too wide");
        }
        font.glyphs[code] = std::move(glyph);
    }
    if (font.height <= 0 || font.glyphs.empty()) {
        if (error) *error = font.height <= 0 ? "no height given" : "no glyphs";
        return false;
    }
    *out = std::move(font);
    return true;
}

bool overlay(FontSource* base, const FontSource& over, std::string* error) {
    if (over.height != base->height) {
        if (error)
            *error = "height " + std::to_string(over.height) + " differs from the base's " +
                     std::to_string(base->height);
        return false;
    }
    // Taken over even when `over` named no spacing, in which case it becomes 0.
    base->spacing = over.spacing;
    for (const auto& [code, glyph] : over.glyphs) base->glyphs[code] = glyph;
    return true;
}

std::vector<u8> encode(const FontSource& font) {
    // The map is ordered by code, so its last key is the highest. A font with just 'A' (65) gets
    // 66 table entries, of which 0 to 64 have width 0 and no row bytes.
    const int count = font.glyphs.empty() ? 0 : font.glyphs.rbegin()->first + 1;
    ByteWriter table, rows;
    for (int c = 0; c < count; ++c) {
        auto it = font.glyphs.find(c);
        const int width = it == font.glyphs.end() ? 0 : it->second.width;
        table.le32(static_cast<u32>(width));
        // Offsets count from the start of the row data, which begins at byte 20 + 8 * count of the
        // file.
        table.le32(static_cast<u32>(rows.size()));
        // Rows are padded to whole bytes: width 8 takes one byte, width 9 takes two.
        const int rowBytes = (width + 7) / 8;
        for (int y = 0; y < font.height; ++y) {
            // The row starts out blank, so a glyph with a width but no rows still fills its space
            // in the file.
            std::vector<u8> row(static_cast<size_t>(rowBytes), 0);
            if (it != font.glyphs.end() && !it->second.rows.empty()) {
                const std::string& src = it->second.rows[static_cast<size_t>(y)];
                // The leftmost pixel is the highest bit: .##. gives 0x60, and ink at x = 9 sets
                // 0x40 in the second byte.
                for (int x = 0; x < width; ++x)
                    if (src[static_cast<size_t>(x)] == '#')
                        row[static_cast<size_t>(x >> 3)] |= u8(0x80 >> (x & 7));
            }
            rows.bytes(row.data(), row.size());
        }
    }
    ByteWriter out;
    out.le32(static_cast<u32>(count));
    out.le32(static_cast<u32>(font.height));
    out.le32(static_cast<u32>(font.spacing));
    out.le32(0);
    out.le32(0);
    out.bytes(table.data().data(), table.size());
    out.bytes(rows.data().data(), rows.size());
    return std::move(out.data());
}

}  // namespace fontwriter
