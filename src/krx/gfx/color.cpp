#include "krx/gfx/color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/process.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/gfx/screen.h"

u8 color_current_palette[kPaletteBytes];
u8 color_gamma_table[64];
u8 color_table_palette[kPaletteBytes];
u8 color_valid[256];
u8 color_inverse_map[kInverseMapSize];
u8 color_intensity_table[256][256];
u8 color_add_table[256][256];
u8 color_multiply_table[256][256];

namespace {

constexpr const char* kNoErrors = "color.c: No errors\n";
constexpr const char* kNotFound = "color.c: color table not found\n";
constexpr const char* kDamaged = "color.c: color table damaged\n";
constexpr const char* kOverflow = "color.c: colorpalettestack overflow\n";
constexpr const char* kUnderflow = "color.c: colorpalettestack underflow";
constexpr u8 kTag[4] = {'C', 'W', 'E', 'N'};
constexpr size_t kMixBlockSize = 4 + kMixTableSize;
// A saved palette: the valid flags, the table palette, the inverse map and
// the three 256 x 256 tables. The tables are saved only when a rebuild from
// the rest would not give them back (a colour table file may bring its own);
// otherwise the restore rebuilds them.
constexpr size_t kTableBytes = 256 * 256;
constexpr size_t kStackBaseSize = 256 + kPaletteBytes + kInverseMapSize;
constexpr size_t kStackBlockSize = kStackBaseSize + 3 * kTableBytes;

void* defaultMalloc(size_t size) { return std::malloc(size); }
void* defaultRealloc(void* block, size_t size) { return std::realloc(block, size); }
void defaultFree(void* block) { std::free(block); }

struct ColorState {
    bool initialised = false;
    double gamma = 1.0;
    const char* error = kNoErrors;
    ColorOpenHook open = nullptr;
    ColorReadHook read = nullptr;
    ColorCloseHook close = nullptr;
    ColorLoadHook load = nullptr;
    ColorMallocHook malloc = defaultMalloc;
    ColorReallocHook realloc = defaultRealloc;
    ColorFreeHook free = defaultFree;
    // Mix table blocks: a 32-bit reference count, then the table.
    u8* mix[256] = {};
    u8* stack[kPaletteStackDepth] = {};
    bool stackTables[kPaletteStackDepth] = {};  // the block holds the three tables
    int stackDepth = 0;
};

ColorState g_color;

// A 6-bit palette component as a 5-bit one. Components above 63 only come
// from callers' palettes; they are clamped so that a lookup stays in range.
inline int to5(u8 component) { return std::min<int>(component, 63) >> 1; }

// The 5-bit components of table palette entry `index`.
struct Rgb5 {
    int r, g, b;
};
inline Rgb5 tableRgb5(int index) {
    const u8* e = color_table_palette + index * 3;
    return {to5(e[0]), to5(e[1]), to5(e[2])};
}

inline u8 gammaOf(u8 component) { return color_gamma_table[std::min<int>(component, 63)]; }

u32 mixCount(const u8* block) {
    u32 count;
    std::memcpy(&count, block, 4);
    return count;
}
void setMixCount(u8* block, u32 count) { std::memcpy(block, &count, 4); }

// Row c of the intensity table as the table palette, the valid flags and
// the inverse map give it.
void intensityRow(int c, u8* row) {
    if (!color_valid[c]) {
        std::memset(row, 0, 256);
        return;
    }
    const auto [r, g, b] = tableRgb5(c);
    for (int k = 0; k < 128; ++k) {
        row[k] = color_inverse_map[colorRgb15((k * r) >> 7, (k * g) >> 7, (k * b) >> 7)];
        row[128 + k] = color_inverse_map[colorRgb15(
            r + ((k * (31 - r)) >> 7), g + ((k * (31 - g)) >> 7), b + ((k * (31 - b)) >> 7))];
    }
}

void buildIntensityTable() {
    for (int c = 0; c < 256; ++c) intensityRow(c, color_intensity_table[c]);
}

// Row a of the add and multiply tables, from the same and the intensity
// table.
void indexRows(int a, u8* add, u8* mul) {
    const auto [ra, ga, ba] = tableRgb5(a);
    for (int b = 0; b < 256; ++b) {
        if (!color_valid[a] || !color_valid[b]) {
            const u8 v = static_cast<u8>(color_valid[a] ? a : color_valid[b] ? b : a);
            add[b] = v;
            mul[b] = v;
            continue;
        }
        const auto [rb, gb, bb] = tableRgb5(b);
        const int R = ra + rb, G = ga + gb, B = ba + bb;
        const int m = std::max({R, G, B});
        if (m < 32) {
            add[b] = color_inverse_map[colorRgb15(R, G, B)];
        } else {
            const u8 base = color_inverse_map[colorRgb15(
                std::max(0, R - m + 31), std::max(0, G - m + 31), std::max(0, B - m + 31))];
            add[b] = color_intensity_table[base][128 + m - 31];
        }
        mul[b] = color_inverse_map[colorRgb15((ra * rb) >> 5, (ga * gb) >> 5, (ba * bb) >> 5)];
    }
}

// Whether the three tables are what rebuildDerivedTables would make of the
// table palette, the valid flags and the inverse map.
bool tablesAreDerived() {
    u8 row[256], mul[256];
    for (int c = 0; c < 256; ++c) {
        intensityRow(c, row);
        if (std::memcmp(row, color_intensity_table[c], 256) != 0) return false;
    }
    for (int a = 0; a < 256; ++a) {
        indexRows(a, row, mul);
        if (std::memcmp(row, color_add_table[a], 256) != 0 ||
            std::memcmp(mul, color_multiply_table[a], 256) != 0)
            return false;
    }
    return true;
}

void rebuildMixTables() {
    for (int c = 0; c < 256; ++c)
        if (g_color.mix[c]) color_build_mix_table(g_color.mix[c] + 4, c);
}

// Everything derived from the table palette, the valid flags and the map.
void rebuildDerivedTables() {
    buildIntensityTable();
    for (int i = 0; i < 256; ++i) color_rebuild_index_tables(i);
    rebuildMixTables();
}

void sendPalette() {
    u8 out[kPaletteBytes];
    for (int i = 0; i < kPaletteBytes; ++i) out[i] = gammaOf(color_current_palette[i]);
    video_set_palette(out);
}

// The incremental inverse colour map. Each palette entry spreads over the
// 32 x 32 x 32 grid of cells from its home cell outward: red planes, in
// each plane green lines, in each line blue cells, upward and then
// downward, with the distances updated by increments that grow by 2 x 64
// from one step to the next. Within a blue line the cells an entry wins
// are contiguous (the distance difference to any other entry is linear
// along the line), so a line's scan ends at the first cell it does not win
// after one it did. Planes and lines themselves need not be contiguous on
// the grid (a thin region can skip a line), so their scans end only where
// the entry's smallest distance in the plane or line reaches the largest
// distance already stored there: from there on nothing can be won. This
// gives exactly the exhaustive nearest-entry result.
class InverseMapBuilder {
public:
    InverseMapBuilder(u32* dist, u8* map) : dist_(dist), map_(map) {
        std::fill(std::begin(lineMax_), std::end(lineMax_), kFar);
        std::fill(std::begin(planeMax_), std::end(planeMax_), kFar);
    }

    void add(int index, int red, int green, int blue) {
        index_ = static_cast<u8>(index);
        const int hr = red >> 3, hg = green >> 3, hb = blue >> 3;
        const int dr = red - 8 * hr - 4, dg = green - 8 * hg - 4, db = blue - 8 * hb - 4;
        const i32 home = static_cast<i32>(u32(dr * dr) / 9 + u32(dg * dg) / 36 + u32(db * db));
        hb_ = hb;
        hg_ = hg;
        bUp_ = increment(hb, blue);
        gUp_ = increment(hg, green);
        const i32 rUp = increment(hr, red);

        // The distance at (r, hg, hb) is the entry's smallest in plane r and
        // grows away from hr.
        walkOutward(hr, home, rUp, globalMax_, [&](int r, i32 d) {
            scanPlane(r, d);
            return true;
        });
        globalMax_ = *std::max_element(std::begin(planeMax_), std::end(planeMax_));
    }

private:
    static constexpr i32 kStepGrowth = 2 * 64;
    static constexpr u32 kFar = 0xFFFFFFFFu;
    // Change of the distance when a component's cell moves from x to x + 1.
    static i32 increment(int x, int component) { return 2 * ((x + 1) * 64 - 8 * component); }

    // Walks cells home, home + 1, ... 31 and then home - 1, ... 0 along one
    // axis, with d0 the distance at home and `up` the increment from home to
    // home + 1. Each direction ends where the distance reaches `limit` or
    // where visit(x, d) returns false. Forced inline: GCC otherwise inlines
    // it only in part and the blue-line scan runs about 15% slower.
    template <typename Visit>
    [[gnu::always_inline]] static void walkOutward(int home, i32 d0, i32 up, u32 limit,
                                                   Visit&& visit) {
        i32 d = d0;
        i32 inc = up;
        for (int x = home; x < 32 && static_cast<u32>(d) < limit; ++x) {
            if (!visit(x, d)) break;
            d += inc;
            inc += kStepGrowth;
        }
        d = d0;
        inc = up - kStepGrowth;
        for (int x = home - 1; x >= 0; --x) {
            d -= inc;
            inc -= kStepGrowth;
            if (static_cast<u32>(d) >= limit) break;
            if (!visit(x, d)) break;
        }
    }

    void scanPlane(int r, i32 planeDist) {
        const u32 limit = planeMax_[r];
        bool changed = false;
        walkOutward(hg_, planeDist, gUp_, limit, [&](int g, i32 d) {
            changed |= scanLine(r * 32 + g, d);
            return true;
        });
        if (changed) planeMax_[r] = *std::max_element(lineMax_ + r * 32, lineMax_ + r * 32 + 32);
    }

    // Scans blue line `line` (r * 32 + g) from the home blue cell, whose
    // distance is the line's smallest; true when a cell was won.
    bool scanLine(int line, i32 lineDist) {
        const u32 limit = lineMax_[line];
        if (static_cast<u32>(lineDist) >= limit) return false;
        u32* dist = dist_ + line * 32;
        u8* map = map_ + line * 32;
        bool detect = false;
        walkOutward(hb_, lineDist, bUp_, limit, [&](int b, i32 d) {
            if (static_cast<u32>(d) < dist[b]) {
                dist[b] = static_cast<u32>(d);
                map[b] = index_;
                detect = true;
                return true;
            }
            return !detect;  // the first cell not won after one won ends the scan
        });
        if (detect) lineMax_[line] = *std::max_element(dist, dist + 32);
        return detect;
    }

    u32* dist_;
    u8* map_;
    u8 index_ = 0;
    int hg_ = 0, hb_ = 0;
    i32 gUp_ = 0, bUp_ = 0;
    u32 lineMax_[1024];
    u32 planeMax_[32];
    u32 globalMax_ = kFar;
};

}  // namespace

void color_set_file_hooks(ColorOpenHook open, ColorReadHook read, ColorCloseHook close) {
    g_color.open = open;
    g_color.read = read;
    g_color.close = close;
}

void color_set_load_hook(ColorLoadHook hook) { g_color.load = hook; }

void color_set_alloc_hooks(ColorMallocHook malloc, ColorReallocHook realloc, ColorFreeHook free) {
    g_color.malloc = malloc ? malloc : defaultMalloc;
    g_color.realloc = realloc ? realloc : defaultRealloc;
    g_color.free = free ? free : defaultFree;
}

void color_set_palette(const u8* palette) {
    if (palette != color_current_palette)
        std::memmove(color_current_palette, palette, kPaletteBytes);
    sendPalette();
}

void color_set_palette_range(const u8* entries, int first, int last) {
    if (first < 0 || last > 255 || first > last) return;
    const int count = last - first + 1;
    std::memmove(color_current_palette + first * 3, entries, size_t(count) * 3);
    u8 out[kPaletteBytes];
    for (int i = 0; i < count * 3; ++i) out[i] = gammaOf(color_current_palette[first * 3 + i]);
    video_set_palette_range(out, first, count);
}

void color_set_palette_entry(int index, int r, int g, int b) {
    if (index < 0 || index > 255) return;
    u8* e = color_current_palette + index * 3;
    e[0] = static_cast<u8>(r);
    e[1] = static_cast<u8>(g);
    e[2] = static_cast<u8>(b);
    video_set_palette_entry(index, gammaOf(e[0]), gammaOf(e[1]), gammaOf(e[2]));
}

void color_set_black_palette() {
    std::memset(color_current_palette, 0, kPaletteBytes);
    sendPalette();
}

u8* color_get_palette() { return color_current_palette; }

void color_fade_palette(const u8* from, const u8* to, int steps) {
    // Either palette may be the current one, which every step overwrites.
    u8 start[kPaletteBytes], target[kPaletteBytes], step[kPaletteBytes];
    std::memcpy(start, from, kPaletteBytes);
    std::memcpy(target, to, kPaletteBytes);
    for (int s = 0; s < steps; ++s) {
        for (int i = 0; i < kPaletteBytes; ++i)
            step[i] = static_cast<u8>(start[i] + (int(target[i]) - int(start[i])) * s / steps);
        color_set_palette(step);
    }
    color_set_palette(target);
}

void color_set_gamma(double gamma) {
    g_color.gamma = gamma;
    for (int i = 0; i < 64; ++i) {
        const double v = std::pow(double(i), gamma);
        color_gamma_table[i] = v >= 63.0 ? 63 : v > 0.0 ? static_cast<u8>(v) : 0;
    }
    sendPalette();
}

double color_get_gamma() { return g_color.gamma; }

int color_init() {
    if (g_color.initialised) return 1;
    g_color.initialised = true;
    g_color.gamma = 1.0;
    for (int i = 0; i < 64; ++i) color_gamma_table[i] = static_cast<u8>(i);
    sendPalette();
    if (!color_load_table("color.pal")) return 0;
    std::memcpy(color_current_palette, color_table_palette, kPaletteBytes);
    sendPalette();
    return 1;
}

void color_exit() {
    for (int c = 0; c < 256; ++c) color_free_mix_table(c);
    while (g_color.stackDepth > 0) std::free(g_color.stack[--g_color.stackDepth]);
    g_color.initialised = false;
}

int color_load_table(const char* name) {
    if (g_color.load) name = g_color.load(name);
    const int handle = (g_color.open && name) ? g_color.open(name, kColorOpenReadBinary) : -1;
    if (handle == -1) {
        g_color.error = kNotFound;
        return 0;
    }
    // Read at most a whole file with tables; anything beyond is not used.
    // The buffer's pages are mapped in one go (a fault a page otherwise).
    std::vector<u8> bytes;
    host::reserveForWriting(bytes, kColorFileFullSize);
    bytes.resize(kColorFileFullSize);
    size_t have = 0;
    while (have < bytes.size() && g_color.read) {
        const int n =
            g_color.read(handle, bytes.data() + have, static_cast<int>(bytes.size() - have));
        if (n <= 0) break;
        have += std::min(static_cast<size_t>(n), bytes.size() - have);
    }
    if (g_color.close) g_color.close(handle);
    bytes.resize(have);
    if (!colorApplyTableFile(bytes)) {
        debug_printf("color.c: %s is short or damaged (%zu bytes)\n", name, have);
        g_color.error = kDamaged;
        return 0;
    }
    return 1;
}

bool colorApplyTableFile(std::span<const u8> file) {
    ByteReader in(file);
    const u8* palette = in.take(kPaletteBytes);
    const u8* map = in.take(kInverseMapSize);
    if (!in.ok()) return false;
    const u8* tables = nullptr;
    if (!in.atEnd()) {
        const u8* tag = in.take(4);
        if (!tag) return false;  // cut inside the tag
        if (std::memcmp(tag, kTag, 4) == 0) {
            tables = in.take(3 * 65536);
            if (!tables) return false;
        }
    }
    // The tables are written whole below, from the file or derived.
    host::mapPagesForWriting(color_inverse_map, kInverseMapSize);
    host::mapPagesForWriting(color_intensity_table, sizeof color_intensity_table);
    host::mapPagesForWriting(color_add_table, sizeof color_add_table);
    host::mapPagesForWriting(color_multiply_table, sizeof color_multiply_table);
    for (int i = 0; i < 256; ++i) {
        const u8* e = palette + i * 3;
        const bool blank = e[0] > 63 || e[1] > 63 || e[2] > 63;
        for (int k = 0; k < 3; ++k) color_table_palette[i * 3 + k] = blank ? 0 : e[k];
        color_valid[i] = blank ? 0 : 1;
    }
    std::memcpy(color_inverse_map, map, kInverseMapSize);
    if (tables) {
        std::memcpy(color_intensity_table, tables, 65536);
        std::memcpy(color_add_table, tables + 65536, 65536);
        std::memcpy(color_multiply_table, tables + 2 * 65536, 65536);
        rebuildMixTables();
    } else {
        rebuildDerivedTables();
    }
    return true;
}

std::vector<u8> colorEncodeTableFile(bool withTables) {
    ByteWriter out;
    for (int i = 0; i < 256; ++i) {
        if (color_valid[i]) {
            out.bytes(color_table_palette + i * 3, 3);
        } else {
            out.u8v(64);
            out.u8v(0);
            out.u8v(0);
        }
    }
    out.bytes(color_inverse_map, kInverseMapSize);
    if (withTables) {
        out.bytes(kTag, 4);
        out.bytes(color_intensity_table, 65536);
        out.bytes(color_add_table, 65536);
        out.bytes(color_multiply_table, 65536);
    }
    return std::move(out.data());
}

int color_build_inverse_map(const u8* palette8, const u8* exclude) {
    auto* dist = static_cast<u32*>(std::malloc(kInverseMapSize * sizeof(u32)));
    if (!dist) return 1;
    std::memset(dist, 0xFF, kInverseMapSize * sizeof(u32));
    std::memset(color_inverse_map, 0, kInverseMapSize);
    InverseMapBuilder builder(dist, color_inverse_map);
    for (int i = 0; i < 256; ++i) {
        if (exclude && exclude[i]) {
            color_valid[i] = 0;
            continue;
        }
        const int r = palette8[i * 3], g = palette8[i * 3 + 1], b = palette8[i * 3 + 2];
        builder.add(i, r, g, b);
        color_table_palette[i * 3] = static_cast<u8>(r >> 2);
        color_table_palette[i * 3 + 1] = static_cast<u8>(g >> 2);
        color_table_palette[i * 3 + 2] = static_cast<u8>(b >> 2);
        color_valid[i] = 1;
    }
    std::free(dist);
    rebuildDerivedTables();
    return 0;
}

int color_build_and_set_palette(const u8* palette8, const u8* exclude) {
    const int result = color_build_inverse_map(palette8, exclude);
    if (result != 0) return result;
    std::memcpy(color_current_palette, color_table_palette, kPaletteBytes);
    sendPalette();
    return 0;
}

void color_set_table_palette(const u8* palette) {
    std::memmove(color_table_palette, palette, kPaletteBytes);
    std::memset(color_valid, 1, sizeof color_valid);
}

u8* color_get_table_palette() { return color_table_palette; }

void color_get_table_rgb(int index, int* r, int* g, int* b) {
    const u8* e = color_table_palette + (index & 0xFF) * 3;
    if (r) *r = e[0];
    if (g) *g = e[1];
    if (b) *b = e[2];
}

int color_index_to_rgb15(int index) {
    const auto [r, g, b] = tableRgb5(index & 0xFF);
    return colorRgb15(r, g, b);
}

void color_rebuild_index_tables(int a) {
    if (a < 0 || a > 255) return;
    indexRows(a, color_add_table[a], color_multiply_table[a]);
}

void color_build_mix_table(u8* table, int colour) {
    const int c = colour & 0xFF;
    const auto [rc, gc, bc] = tableRgb5(c);
    for (int k = 0; k < 256; ++k) table[k] = static_cast<u8>(k);
    for (int n = 1; n < 8; ++n) {
        u8* row = table + n * 256;
        for (int k = 0; k < 256; ++k) {
            const auto [rk, gk, bk] = tableRgb5(k);
            row[k] = color_inverse_map[colorRgb15((n * rc + (7 - n) * rk) / 7,
                                                  (n * gc + (7 - n) * gk) / 7,
                                                  (n * bc + (7 - n) * bk) / 7)];
        }
    }
    for (int n = 8; n < 16; ++n) {
        const int column = ((n - 8) * 65536 / 7 + 65535) >> 9;
        std::memset(table + n * 256, color_intensity_table[c][column], 256);
    }
}

u8* color_get_mix_table(int colour) {
    const int c = colour & 0xFF;
    u8*& block = g_color.mix[c];
    if (!block) {
        block = static_cast<u8*>(g_color.malloc(kMixBlockSize));
        if (!block) {
            debug_printf("color.c: no memory for the mix table of colour %d\n", c);
            return nullptr;
        }
        setMixCount(block, 1);
        color_build_mix_table(block + 4, c);
    }
    setMixCount(block, mixCount(block) + 1);
    return block + 4;
}

void color_free_mix_table(int colour) {
    u8*& block = g_color.mix[colour & 0xFF];
    if (!block) return;
    const u32 count = mixCount(block) - 1;
    if (count == 0) {
        g_color.free(block);
        block = nullptr;
    } else {
        setMixCount(block, count);
    }
}

int colorMixTableReferences(int colour) {
    const u8* block = g_color.mix[colour & 0xFF];
    return block ? static_cast<int>(mixCount(block)) - 1 : 0;
}

int color_push_palette() {
    if (g_color.stackDepth >= kPaletteStackDepth) {
        g_color.error = kOverflow;
        return 0;
    }
    const bool withTables = !tablesAreDerived();
    auto* block = static_cast<u8*>(std::malloc(withTables ? kStackBlockSize : kStackBaseSize));
    if (!block) {
        debug_printf("color.c: no memory to save the palette\n");
        return 0;
    }
    std::memcpy(block, color_valid, 256);
    std::memcpy(block + 256, color_table_palette, kPaletteBytes);
    std::memcpy(block + 256 + kPaletteBytes, color_inverse_map, kInverseMapSize);
    if (withTables) {
        u8* tables = block + kStackBaseSize;
        std::memcpy(tables, color_intensity_table, kTableBytes);
        std::memcpy(tables + kTableBytes, color_add_table, kTableBytes);
        std::memcpy(tables + 2 * kTableBytes, color_multiply_table, kTableBytes);
    }
    g_color.stackTables[g_color.stackDepth] = withTables;
    g_color.stack[g_color.stackDepth++] = block;
    return 1;
}

int color_pop_palette() {
    if (g_color.stackDepth == 0) {
        g_color.error = kUnderflow;
        return 0;
    }
    u8* block = g_color.stack[--g_color.stackDepth];
    const bool withTables = g_color.stackTables[g_color.stackDepth];
    g_color.stack[g_color.stackDepth] = nullptr;
    std::memcpy(color_valid, block, 256);
    std::memcpy(color_table_palette, block + 256, kPaletteBytes);
    std::memcpy(color_inverse_map, block + 256 + kPaletteBytes, kInverseMapSize);
    if (withTables) {
        const u8* tables = block + kStackBaseSize;
        std::memcpy(color_intensity_table, tables, kTableBytes);
        std::memcpy(color_add_table, tables + kTableBytes, kTableBytes);
        std::memcpy(color_multiply_table, tables + 2 * kTableBytes, kTableBytes);
        rebuildMixTables();
    } else {
        rebuildDerivedTables();
    }
    std::free(block);
    return 1;
}

const char* color_get_error() { return g_color.error; }

int color_blend(int a, int b) { return color_multiply_table[a & 0xFF][b & 0xFF]; }
int color_add(int a, int b) { return color_add_table[a & 0xFF][b & 0xFF]; }
int color_intensity(int level, int colour) {
    return color_intensity_table[colour & 0xFF][std::clamp(level >> 9, 0, 255)];
}
int color_rgb15_to_index(int rgb15v) { return color_inverse_map[rgb15v & 0x7FFF]; }
int color_identity(int colour) { return colour; }
int color_is_valid(int colour) { return color_valid[colour & 0xFF]; }

void colorReset() {
    for (u8*& block : g_color.mix) {
        if (block) g_color.free(block);
        block = nullptr;
    }
    while (g_color.stackDepth > 0) std::free(g_color.stack[--g_color.stackDepth]);
    g_color = ColorState{};
    std::memset(color_current_palette, 0, sizeof color_current_palette);
    std::memset(color_gamma_table, 0, sizeof color_gamma_table);
    std::memset(color_table_palette, 0, sizeof color_table_palette);
    std::memset(color_valid, 0, sizeof color_valid);
    std::memset(color_inverse_map, 0, sizeof color_inverse_map);
    std::memset(color_intensity_table, 0, sizeof color_intensity_table);
    std::memset(color_add_table, 0, sizeof color_add_table);
    std::memset(color_multiply_table, 0, sizeof color_multiply_table);
}
