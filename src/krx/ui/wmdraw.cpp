#include "krx/ui/wmdraw.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"

namespace {

constexpr int kSchemeLineMax = 80;  // 78 characters, the line feed and the terminator
// A background tile larger than this is damage: a header of a few bytes
// must not make the library allocate and clear a gigabyte.
constexpr size_t kMaxPatternPixels = size_t(1) << 22;

struct SchemeState {
    u16 colours[kSchemeColours] = {kDefaultScheme[0], kDefaultScheme[1], kDefaultScheme[2],
                                   kDefaultScheme[3], kDefaultScheme[4], kDefaultScheme[5]};
    PatternPicture* pattern = nullptr;
};

SchemeState g_scheme;

// A window's buffer and size, or false when the id names no window.
struct Target {
    WinRecord* window;
    u8* buffer;
    int width;
    int height;
    u8* at(int x, int y) const { return buffer + static_cast<ptrdiff_t>(y) * width + x; }
};

bool target(int id, Target* out) {
    WinRecord* w = wm_get(id);
    if (!w || !w->buffer) return false;
    *out = {w, w->buffer, w->width, w->height};
    return true;
}

// Clips a rectangle given by corner and size to the buffer; false when
// nothing is left.
bool clipToBuffer(const Target& t, int& x, int& y, int& width, int& height) {
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min(width, t.width - x);
    height = std::min(height, t.height - y);
    return width > 0 && height > 0;
}

// Fills with the background pattern (read at the window's pattern offsets)
// or, without a pattern, scheme colour 1. The rectangle is already clipped.
void fillBackground(const Target& t, int x, int y, int width, int height) {
    if (g_scheme.pattern)
        blit_fill_pattern(t.at(x, y), width, height, t.width, g_scheme.pattern,
                          t.window->patternX + x, t.window->patternY + y);
    else
        blit_fill(t.at(x, y), width, height, t.width, wmSchemeIndex(1));
}

// Axis-aligned lines clipped to the buffer.
void hline(const Target& t, int y, int x0, int x1, u8 colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y < 0 || y >= t.height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.width - 1);
    if (x0 <= x1) std::memset(t.at(x0, y), colour, static_cast<size_t>(x1 - x0 + 1));
}

void vline(const Target& t, int x, int y0, int y1, u8 colour) {
    if (y0 > y1) std::swap(y0, y1);
    if (x < 0 || x >= t.width) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, t.height - 1);
    for (int y = y0; y <= y1; ++y) *t.at(x, y) = colour;
}

// Top and left edges in the first colour, bottom and right in the second;
// the left and right edges are drawn last and own the corners.
void shadedBox(const Target& t, int left, int top, int right, int bottom, u8 c1, u8 c2) {
    hline(t, top, left, right, c1);
    hline(t, bottom, left, right, c2);
    vline(t, left, top, bottom, c1);
    vline(t, right, top, bottom, c2);
}

// A percentage 0-100 as a 5-bit component; values outside are held to the
// range so that they cannot reach the neighbouring components.
u16 component(int percent) {
    percent = std::clamp(percent, 0, 100);
    return static_cast<u16>((percent * 32 - 1) / 100) & 0x1F;
}

void freePattern() {
    if (g_scheme.pattern) mem_free(g_scheme.pattern);
    g_scheme.pattern = nullptr;
}

// Removes the line feed (and a carriage return before it).
void chomp(char* line) {
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
}

// Reads three whole numbers from a scheme line. Values past an int are held
// at its limits (scanf's %d leaves them undefined).
bool readTriple(const char* line, int* r, int* g, int* b) {
    int* out[3] = {r, g, b};
    const char* p = line;
    for (int* v : out) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) return false;
        *v = static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
        p = end;
    }
    return true;
}

// Finds a four-character tag from pos on; the position after it, or -1.
long findTag(std::span<const u8> file, size_t pos, const char* tag) {
    for (size_t i = pos; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, tag, 4) == 0) return static_cast<long>(i + 4);
    return -1;
}

}  // namespace

// ---- colour words and the scheme --------------------------------------------------------

u32 wm_convert_color(u32 word) {
    if (((word >> 8) & 0xFF) == 0) return word;
    const u32 code = word & 0xFFFF;
    if (code >= kColourScheme1 && code <= kColourScheme6) {
        const int n = static_cast<int>(code - kColourPattern);
        return (word & 0xFFFF0000u) | static_cast<u32>(wmSchemeIndex(n));
    }
    return word;
}

u8 wmPaletteIndex(u32 word) { return static_cast<u8>(wm_convert_color(word) & 0xFF); }

int wmSchemeIndex(int n) {
    if (n < 1 || n > kSchemeColours) return 0;
    return color_inverse_map[g_scheme.colours[n - 1] & 0x7FFF];
}

u16 wmSchemeColour(int n) { return n >= 1 && n <= kSchemeColours ? g_scheme.colours[n - 1] : 0; }

const PatternPicture* wmPattern() { return g_scheme.pattern; }

// ---- drawing ---------------------------------------------------------------------------------

void wm_fill(int id, int x, int y, int width, int height, u32 colour) {
    Target t;
    if (!target(id, &t) || !clipToBuffer(t, x, y, width, height)) return;
    const u32 c = wm_convert_color(colour);
    if ((c & 0xFFFF) == kColourPattern)
        fillBackground(t, x, y, width, height);
    else if (c < 256)
        blit_fill(t.at(x, y), width, height, t.width, static_cast<int>(c));
}

void wm_print(int id, const char* text, int width, int x, int y, u32 colour) {
    Target t;
    if (!text || !target(id, &t) || !text_draw || !text_height) return;
    if (width == 0) width = (colour & kPrintMono) ? text_mono_width(text) : text_width(text);
    if (x < 0 || y < 0 || width <= 0) return;
    if (x + width > t.width) {
        if (!(colour & kPrintCut)) return;
        width = t.width - x;
        if (width <= 0) return;
    }
    const int h = text_height();
    if (h <= 0 || y + h > t.height) return;
    if (!(colour & kPrintNoClear)) {
        const int fill = t.window->fillColour;
        if (fill == static_cast<int>(kColourPattern))
            fillBackground(t, x, y, width, h);
        else
            blit_fill(t.at(x, y), width, h, t.width, fill);
    }
    u32 flags = wm_convert_color(colour);
    // The shadow lies one pixel right of and below the text: it is left out
    // where it would run past the buffer.
    if ((flags & kTextShadow) && (y + h + 1 > t.height || x + width + 1 > t.width))
        flags &= ~kTextShadow;
    text_draw(t.at(x, y), text, width, t.width, flags);
    if (colour & kPrintRefresh) {
        WinRecord* w = t.window;
        wm_refresh_window(w, {w->left + x, w->top + y, w->left + x + width - 1, w->top + y + h - 1},
                          nullptr);
    }
}

void wm_print_lines(int id, const char* const* lines, int count, int width, int x, int y,
                    u32 colour) {
    Target t;
    if (!lines || !target(id, &t) || !text_height) return;
    const int h = text_height();
    for (int i = 0; i < count; ++i, y += h) {
        const char* line = lines[i];
        if (!line) continue;
        if (*line) {
            wm_print(id, line, width, x, y, colour);
        } else if (width != 0) {
            hline(t, y + h / 2, x, x + width - 1, static_cast<u8>(wmSchemeIndex(3)));
            hline(t, y + h / 2 + 1, x, x + width - 1, static_cast<u8>(wmSchemeIndex(2)));
        }
    }
}

void wm_draw_box_outline(int id, int x0, int y0, int x1, int y1, u32 colour) {
    Target t;
    if (!target(id, &t)) return;
    const u8 c = wmPaletteIndex(colour);
    shadedBox(t, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), c, c);
}

void wm_draw_shaded_box(int id, int left, int top, int right, int bottom, u32 topLeft,
                        u32 bottomRight) {
    Target t;
    if (!target(id, &t)) return;
    shadedBox(t, left, top, right, bottom, wmPaletteIndex(topLeft), wmPaletteIndex(bottomRight));
}

void wm_draw_frame(int id) {
    Target t;
    if (!target(id, &t)) return;
    const int w = t.width;
    const int h = t.height;
    auto shade = [&t](int x, int y, int width, int height) {
        if (clipToBuffer(t, x, y, width, height)) blit_shade(t.at(x, y), width, height, t.width);
    };
    shade(5, 0, w - 10, 5);
    shade(0, 0, 5, h);
    shade(w - 5, 0, 5, h);
    shade(5, h - 5, w - 10, 5);
    const u8 black = color_inverse_map[0];
    const u8 light = static_cast<u8>(wmSchemeIndex(2));
    const u8 dark = static_cast<u8>(wmSchemeIndex(3));
    shadedBox(t, 0, 0, w - 1, h - 1, black, black);
    shadedBox(t, 1, 1, w - 2, h - 2, light, dark);
    shadedBox(t, 5, 5, w - 6, h - 6, dark, light);
}

// ---- the scheme file and the pattern picture
// -----------------------------------------------------

void wm_reset_colors() {
    freePattern();
    std::copy(kDefaultScheme, kDefaultScheme + kSchemeColours, g_scheme.colours);
}

int wm_load_colors(const char* name) {
    if (!name) return -1;
    DbFile* f = db_fopen(name, "rt");
    if (!f) return -1;
    char patternName[kSchemeLineMax] = {};
    u16 colours[kSchemeColours] = {};
    bool ok = db_fgets(patternName, sizeof patternName, f) != nullptr;
    for (int i = 0; ok && i < kSchemeColours; ++i) {
        char line[kSchemeLineMax];
        int r, g, b;
        ok = db_fgets(line, sizeof line, f) && readTriple(line, &r, &g, &b);
        if (ok)
            colours[i] = static_cast<u16>(component(r) << 10 | component(g) << 5 | component(b));
    }
    db_fclose(f);
    if (!ok) {
        debug_printf("wm: colour scheme %s is damaged\n", name);
        return -1;
    }
    chomp(patternName);
    freePattern();
    if (patternName[0]) g_scheme.pattern = wm_load_pattern(patternName);
    std::copy(colours, colours + kSchemeColours, g_scheme.colours);
    return 0;
}

PatternPicture* wm_load_pattern(const char* name) {
    if (!name) return nullptr;
    DbFile* f = db_fopen(name, "rb");
    if (!f) return nullptr;
    std::vector<u8> bytes;
    u8 chunk[4096];
    for (;;) {
        const size_t n = db_fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    db_fclose(f);
    PatternPicture* p = wmParsePattern(bytes);
    if (!p) debug_printf("wm: pattern %s refused\n", name);
    return p;
}

PatternPicture* wmParsePattern(std::span<const u8> file) {
    // The form tag is skipped; every chunk is found by searching for its tag.
    long pos = findTag(file, 4, "BMHD");
    if (pos < 0) return nullptr;
    ByteReader header(file.subspan(static_cast<size_t>(pos)));
    header.skip(4);
    const u16 width = header.be16();
    const u16 height = header.be16();
    header.skip(6);
    const u8 compression = header.u8v();
    if (!header.ok()) return nullptr;
    // The picture's size is kept in signed 16-bit fields.
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) return nullptr;
    if (size_t(width) * height > kMaxPatternPixels) {
        debug_printf("wm: pattern of %ux%u pixels is too large\n", unsigned(width),
                     unsigned(height));
        return nullptr;
    }

    pos = findTag(file, static_cast<size_t>(pos) + header.pos(), "CMAP");
    if (pos < 0) return nullptr;
    ByteReader cmap(file.subspan(static_cast<size_t>(pos)));
    cmap.skip(4);
    const u8* triples = cmap.take(768);
    if (!triples) return nullptr;
    u8 map[256];
    for (int i = 0; i < 256; ++i) {
        const int r = triples[i * 3], g = triples[i * 3 + 1], b = triples[i * 3 + 2];
        map[i] = color_inverse_map[(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)];
    }

    pos = findTag(file, static_cast<size_t>(pos) + cmap.pos(), "BODY");
    if (pos < 0) return nullptr;
    const size_t bodyStart = static_cast<size_t>(pos) + 4;
    if (bodyStart > file.size()) return nullptr;
    size_t at = bodyStart;

    const size_t total = static_cast<size_t>(width) * height;
    auto* picture = static_cast<PatternPicture*>(mem_malloc(sizeof(PatternPicture) + total));
    if (!picture) return nullptr;
    picture->width = static_cast<i16>(width);
    picture->height = static_cast<i16>(height);
    u8* out = patternPixels(picture);
    // A body that ends early leaves the rest of the picture in colour 0.
    std::memset(out, 0, total);
    size_t filled = 0;
    if (compression == 0) {
        const size_t n = std::min(total, file.size() - at);
        for (size_t i = 0; i < n; ++i) out[i] = map[file[at + i]];
    } else {
        while (at < file.size() && filled < total) {
            const u8 control = file[at++];
            if (control < 128) {
                for (int i = 0; i <= control && at < file.size(); ++i, ++at)
                    if (filled < total) out[filled++] = map[file[at]];
            } else if (control > 128) {
                if (at >= file.size()) break;
                const u8 value = map[file[at++]];
                for (int i = 0; i < 257 - control && filled < total; ++i) out[filled++] = value;
            }
        }
    }
    return picture;
}

void wmdrawReset() {
    freePattern();
    std::copy(kDefaultScheme, kDefaultScheme + kSchemeColours, g_scheme.colours);
}
