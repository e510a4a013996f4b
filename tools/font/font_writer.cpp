#include "font/font_writer.h"

#include <cstdlib>
#include <sstream>

#include "krx/core/bytes.h"

namespace fontwriter {
namespace {

constexpr int kMaxCode = 255;
constexpr int kMaxSize = 1024;

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

bool parseNumber(const std::string& token, int* out) {
    if (token.size() == 3 && token.front() == '\'' && token.back() == '\'') {
        *out = static_cast<unsigned char>(token[1]);
        return true;
    }
    if (token.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 0);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool parse(std::string_view text, FontSource* out, std::string* error) {
    FontSource font;
    std::vector<std::string> lines;
    {
        std::string all(text);
        std::istringstream in(all);
        std::string line;
        while (std::getline(in, line)) lines.push_back(trim(line));
    }
    auto fail = [&](size_t line, const std::string& what) {
        if (error) *error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == '#') continue;
        // Words split at blanks, except a quoted character such as ' '.
        std::vector<std::string> words;
        for (size_t at = 0; at < line.size();) {
            if (line[at] == ' ' || line[at] == '\t') {
                ++at;
            } else if (line[at] == '\'' && at + 2 < line.size() && line[at + 2] == '\'') {
                words.push_back(line.substr(at, 3));
                at += 3;
            } else {
                const size_t end = line.find_first_of(" \t", at);
                words.push_back(
                    line.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end == std::string::npos ? line.size() : end;
            }
        }
        if (words.size() > 4) return fail(i, "too many words");
        words.resize(4);
        const std::string& key = words[0];
        const std::string& value = words[1];
        const std::string& extra = words[2];
        const std::string& extraValue = words[3];
        int number = 0;
        if (key == "height" || key == "spacing") {
            if (!parseNumber(value, &number) || number < (key == "height" ? 1 : 0) ||
                number > kMaxSize)
                return fail(i, "bad " + key);
            (key == "height" ? font.height : font.spacing) = number;
            continue;
        }
        if (key != "glyph") return fail(i, "unknown keyword '" + key + "'");
        if (font.height <= 0) return fail(i, "height must come before the glyphs");
        int code = 0;
        if (!parseNumber(value, &code) || code < 0 || code > kMaxCode)
            return fail(i, "bad glyph code");
        if (font.glyphs.count(code))
            return fail(i, "glyph " + std::to_string(code) + " given twice");
        Glyph glyph;
        if (extra == "width") {
            if (!parseNumber(extraValue, &glyph.width) || glyph.width < 0 || glyph.width > kMaxSize)
                return fail(i, "bad width");
        } else if (!extra.empty()) {
            return fail(i, "unexpected '" + extra + "'");
        } else {
            for (int r = 0; r < font.height; ++r) {
                if (++i >= lines.size()) return fail(i - 1, "glyph rows missing");
                const std::string& row = lines[i];
                if (row.find_first_not_of("#.") != std::string::npos || row.empty())
                    return fail(i, "a glyph row holds only '#' and '.'");
                if (r > 0 && row.size() != glyph.rows[0].size())
                    return fail(i, "rows differ in length");
                glyph.rows.push_back(row);
            }
            glyph.width = static_cast<int>(glyph.rows[0].size());
            if (glyph.width > kMaxSize) return fail(i, "glyph too wide");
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

std::vector<u8> encode(const FontSource& font) {
    const int count = font.glyphs.empty() ? 0 : font.glyphs.rbegin()->first + 1;
    ByteWriter table, rows;
    for (int c = 0; c < count; ++c) {
        auto it = font.glyphs.find(c);
        const int width = it == font.glyphs.end() ? 0 : it->second.width;
        table.le32(static_cast<u32>(width));
        table.le32(static_cast<u32>(rows.size()));
        const int rowBytes = (width + 7) / 8;
        for (int y = 0; y < font.height; ++y) {
            std::vector<u8> row(static_cast<size_t>(rowBytes), 0);
            if (it != font.glyphs.end() && !it->second.rows.empty()) {
                const std::string& src = it->second.rows[static_cast<size_t>(y)];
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
