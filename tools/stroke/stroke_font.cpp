/*
 * Reads a font described as pen strokes and draws it as coverage values from 0 to 1. Parsing fills
 * the glyph map; drawing text looks up each character, derives a missing small letter from its
 * capital, renders the glyph alone and merges it into one wide bitmap. Glyph coordinates have y
 * growing downwards with the baseline at kCapHeight, and rendering scales them by size /
 * kCapHeight.
 */
#include "stroke/stroke_font.h"

#include <algorithm>
#include <cmath>

#include "common/line_reader.h"

namespace strokefont {
namespace {

constexpr float kSmallWidth = 0.8f;  // derived small letters are narrower

// A code at the start of `text`: 'c', 0xHH or decimal; the rest after it.
bool readCode(std::string_view text, int* code, std::string_view* rest) {
    // The quoted form is tested first because the quoted character may itself be a blank, which
    // would otherwise end the code too early.
    const size_t end =
        text.size() >= 3 && text[0] == '\'' && text[2] == '\'' ? 3 : text.find_first_of(" \t");
    if (!toolio::parseCharCode(text.substr(0, end), 0, 255, code)) return false;
    *rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    return true;
}

// Strokes separated by ';', each a polyline of "x,y" points.
bool parseStrokes(std::string_view text, Glyph* glyph) {
    // Empty strokes are dropped, so a trailing ';' or no points at all is accepted, as a blank
    // character needs. A stroke of one point is kept and drawn as a dot.
    while (true) {
        const size_t semicolon = text.find(';');
        std::vector<Point> line;
        for (const std::string_view point : toolio::splitWords(text.substr(0, semicolon))) {
            const size_t comma = point.find(',');
            Point p;
            if (comma == std::string_view::npos ||
                !toolio::parseFloat(point.substr(0, comma), &p.x) ||
                !toolio::parseFloat(point.substr(comma + 1), &p.y))
                return false;
            line.push_back(p);
        }
        if (!line.empty()) glyph->strokes.push_back(std::move(line));
        if (semicolon == std::string_view::npos) return true;
        text.remove_prefix(semicolon + 1);
    }
}

// t is the projection onto the segment, clamped to its ends: from (6,0) to the segment (0,0)-(4,0)
// it is cut from 1.5 to 1, giving distance 2. Equal end points leave t at 0, which gives the
// distance to a point.
float segmentDistance(float px, float py, const Point& a, const Point& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = 0.0f;
    if (length2 > 0.0f) t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0f, 1.0f);
    const float ex = a.x + t * dx - px, ey = a.y + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// A glyph in the map wins over a derived one. The result points into the map or at *scratch, so a
// derived glyph lasts no longer than the caller's scratch.
const Glyph* Font::find(int code, Glyph* scratch) const {
    if (auto it = glyphs.find(code); it != glyphs.end()) return &it->second;
    if (code < 'a' || code > 'z') return nullptr;
    auto capital = glyphs.find(code - 'a' + 'A');
    if (capital == glyphs.end()) return nullptr;
    // The capital pressed down to the small letters' height on the baseline.
    const float squeeze = kSmallHeight / kCapHeight;
    *scratch = capital->second;
    scratch->advance *= kSmallWidth;
    for (auto& stroke : scratch->strokes)
        for (Point& p : stroke) {
            p.x *= kSmallWidth;
            // Heights are scaled about the baseline: y = kCapHeight stays put, and y = 0 moves to
            // kCapHeight - kSmallHeight.
            p.y = kCapHeight - (kCapHeight - p.y) * squeeze;
        }
    return scratch;
}

bool parse(std::string_view text, Font* out, std::string* error) {
    *out = Font{};
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::string_view line = toolio::trimBlanks(lines.line());
        // The blank is part of the comparison, so a longer word starting with "glyph" is refused.
        if (line.substr(0, 6) != "glyph ") return lines.fail(error, "expected \"glyph\"");
        int code = 0;
        std::string_view rest;
        if (!readCode(toolio::trimBlanks(line.substr(6)), &code, &rest))
            return lines.fail(error, "bad code");
        // Searched after the code has been cut off, so a glyph for ':' itself can be described as
        // ':' in quotes.
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return lines.fail(error, "missing ':'");
        Glyph glyph;
        if (!toolio::parseFloat(toolio::trimBlanks(rest.substr(0, colon)), &glyph.advance) ||
            glyph.advance < 0.0f || glyph.advance > 64.0f)
            return lines.fail(error, "bad advance width");
        if (!parseStrokes(rest.substr(colon + 1), &glyph)) return lines.fail(error, "bad point");
        if (out->glyphs.count(code)) return lines.fail(error, "glyph described twice");
        out->glyphs[code] = std::move(glyph);
    }
    return true;
}

// Matches renderGlyph, where a point at kCapHeight lands at pad + size: size 10 with weight 2
// gives 11.
float baselineOffset(float size, float weight) { return weight * 0.5f + size; }

// Depends on size and weight alone, so the glyphs of one text share a height and renderText needs
// no vertical clipping.
int glyphBoxHeight(float size, float weight) {
    const float scale = size / kCapHeight;
    return static_cast<int>(std::ceil((kCapHeight + kDescent) * scale + weight));
}

Coverage renderGlyph(const Glyph& glyph, float size, float weight) {
    const float scale = size / kCapHeight;
    // Half the pen width on each side, so a stroke along x = 0 or y = 0 is not cut off. At scale
    // 1, an advance of 6 with weight 2 makes a bitmap 8 wide.
    const float pad = weight * 0.5f;
    Coverage c;
    c.width = std::max(0, static_cast<int>(std::lround(glyph.advance * scale + weight)));
    c.height = glyphBoxHeight(size, weight);
    c.values.assign(static_cast<size_t>(c.width) * c.height, 0.0f);
    // Strokes in pixel coordinates.
    std::vector<std::vector<Point>> strokes = glyph.strokes;
    for (auto& stroke : strokes)
        for (Point& p : stroke) {
            p.x = pad + p.x * scale;
            p.y = pad + p.y * scale;
        }
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Stays this large for a glyph without strokes, so its coverage clamps to 0.
            float nearest = 1e9f;
            for (const auto& stroke : strokes) {
                // The loop below starts at the second point and would draw nothing for a single
                // one.
                if (stroke.size() == 1)
                    nearest = std::min(nearest, segmentDistance(px, py, stroke[0], stroke[0]));
                for (size_t i = 1; i < stroke.size(); ++i)
                    nearest = std::min(nearest, segmentDistance(px, py, stroke[i - 1], stroke[i]));
            }
            // Gives a soft edge one pixel wide. With weight 2, coverage is 1 up to distance 0.5,
            // one half at distance 1 and 0 from 1.5 on.
            c.values[static_cast<size_t>(y) * c.width + x] =
                std::clamp(weight * 0.5f + 0.5f - nearest, 0.0f, 1.0f);
        }
    return c;
}

Coverage renderText(const Font& font, std::string_view text, float size, float weight,
                    float spacing) {
    std::vector<Coverage> glyphs;
    int width = 0;
    for (char ch : text) {
        Glyph scratch;
        // The cast keeps bytes above 127 from becoming negative codes. Characters without a glyph
        // are skipped and take no width.
        const Glyph* g = font.find(static_cast<unsigned char>(ch), &scratch);
        if (!g) continue;
        glyphs.push_back(renderGlyph(*g, size, weight));
        // Spacing is rounded per glyph exactly as in the placement loop below, so the total and
        // the positions agree. It is also added after the last glyph.
        width += glyphs.back().width + static_cast<int>(std::lround(spacing));
    }
    Coverage out;
    out.width = std::max(0, width);
    out.height = glyphBoxHeight(size, weight);
    out.values.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
    int x0 = 0;
    for (const Coverage& g : glyphs) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int tx = x0 + x;
                // Negative spacing can push columns outside: one glyph 8 wide with spacing -2
                // gives a bitmap of 6, and its last two columns are dropped.
                if (tx < 0 || tx >= out.width) continue;
                float& v = out.values[static_cast<size_t>(y) * out.width + tx];
                // Taking the larger value keeps overlapping glyphs within 1, where a sum could
                // exceed it.
                v = std::max(v, g.values[static_cast<size_t>(y) * g.width + x]);
            }
        x0 += g.width + static_cast<int>(std::lround(spacing));
    }
    return out;
}

}  // namespace strokefont
