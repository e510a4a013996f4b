/*
 * Draws and measures text in bitmap fonts, and passes text calls on to whichever registered
 * manager owns the current font number. text_init loads the font files, registers the built-in
 * manager and selects the first font that loaded; text_set_font later finds the owner of a number
 * and points the text_* function pointers at that manager's routines. Those pointers are null
 * until a font is first selected, so text_init or a successful text_set_font must come before
 * direct calls through them. The selection, the manager list and the built-in fonts live in
 * g_text, and the built-in routines work on the slot chosen there.
 */
#include "krx/gfx/text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"

TextDrawFn text_draw = nullptr;
TextHeightFn text_height = nullptr;
TextWidthFn text_width = nullptr;
TextCharWidthFn text_char_width = nullptr;
TextMonoWidthFn text_mono_width = nullptr;
TextSpacingFn text_spacing = nullptr;
TextSizeFn text_size = nullptr;
TextMaxWidthFn text_max_width = nullptr;

namespace {

// Limits that keep every measurement well inside an int; real fonts are far
// smaller.
constexpr i32 kMaxFontHeight = 1024;
constexpr i32 kMaxGlyphWidth = 1024;
constexpr i32 kMaxSpacing = 1024;

struct TextState {
    BuiltinFont fonts[kBuiltinFonts];
    int builtin = -1;  // current built-in font, -1 none
    int current = -1;  // current font number
    FontManager managers[kMaxFontManagers] = {};
    int managerCount = 0;
};

TextState g_text;

// Null both when no built-in font is chosen and when the chosen slot has been emptied, so callers
// need only this one test before they use glyphs.
const BuiltinFont* currentBuiltin() {
    if (g_text.builtin < 0) return nullptr;
    const BuiltinFont& f = g_text.fonts[g_text.builtin];
    return f.glyphCount > 0 ? &f : nullptr;
}

const FontManager kBuiltinManager = {
    0,
    kBuiltinFonts - 1,
    text_builtin_set_font,
    text_builtin_draw,
    text_builtin_height,
    text_builtin_width,
    text_builtin_char_width,
    text_builtin_mono_width,
    text_builtin_spacing,
    text_builtin_size,
    text_builtin_max_width,
};

// The number and the pointers are set before the manager's select function runs, so a select
// function that calls back into this module already sees the new font.
void selectThrough(const FontManager& m, int font) {
    g_text.current = font;
    text_draw = m.draw;
    text_height = m.height;
    text_width = m.width;
    text_char_width = m.charWidth;
    text_mono_width = m.monoWidth;
    text_spacing = m.spacing;
    text_size = m.size;
    text_max_width = m.maxWidth;
    if (m.select) m.select(font);
}

// Both ends of a range are inclusive: 0 to 9 and 9 to 12 clash because they share 9.
bool rangeOwned(i32 first, i32 last) {
    for (int i = 0; i < g_text.managerCount; ++i) {
        const FontManager& m = g_text.managers[i];
        if (first <= m.last && last >= m.first) return true;
    }
    return false;
}

int findManager(int font) {
    for (int i = 0; i < g_text.managerCount; ++i)
        if (font >= g_text.managers[i].first && font <= g_text.managers[i].last) return i;
    return -1;
}

// Only the upper end is limited.
int clampToInt(i64 v) { return static_cast<int>(std::min<i64>(v, INT_MAX)); }

// Each row starts on a byte boundary with its leftmost pixel in the top bit. A glyph 10 wide takes
// 2 bytes a row, and x = 9 tests bit 0x40 of the second byte. Clear bits leave the destination as
// it was, so text has no background. Nothing is clipped here.
void drawGlyph(u8* dest, int pitch, const BuiltinFont& f, const FontGlyph& g, u8 ink) {
    const int rowBytes = (g.width + 7) / 8;
    const u8* src = f.rows.data() + g.offset;
    for (int y = 0; y < f.height; ++y, src += rowBytes) {
        u8* d = dest + std::ptrdiff_t(y) * pitch;
        for (int x = 0; x < g.width; ++x)
            if (src[x >> 3] & (0x80 >> (x & 7))) d[x] = ink;
    }
}

// Reads a whole font file through the file database.
bool textReadFontBytes(const char* name, std::vector<u8>* out) {
    DbFile* file = db_fopen(name, "rb");
    if (!file) return false;
    u8 chunk[4096];
    size_t n;
    while ((n = db_fread(chunk, 1, sizeof chunk, file)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    db_fclose(file);
    return true;
}

}  // namespace

// Writes to out only on success, so a rejected file leaves the caller's font unchanged.
bool textParseFont(std::span<const u8> file, BuiltinFont* out) {
    ByteReader in(file);
    const i32 count = static_cast<i32>(in.le32());
    const i32 height = static_cast<i32>(in.le32());
    const i32 spacing = static_cast<i32>(in.le32());
    in.skip(8);  // room of the two pointers
    // The count is checked against the bytes left before the glyph table is sized, so a damaged
    // count cannot ask for a huge allocation. 256 glyphs need 2048 bytes after the header.
    if (!in.ok() || count <= 0 || height <= 0 || height > kMaxFontHeight || spacing < 0 ||
        spacing > kMaxSpacing || static_cast<u64>(count) * 8 > in.remaining())
        return false;
    BuiltinFont font;
    font.glyphCount = count;
    font.height = height;
    font.spacing = spacing;
    font.glyphs.resize(static_cast<size_t>(count));
    for (FontGlyph& g : font.glyphs) {
        g.width = static_cast<i32>(in.le32());
        g.offset = static_cast<i32>(in.le32());
        if (g.width < 0 || g.width > kMaxGlyphWidth || g.offset < 0) return false;
    }
    // The row data ends with the last glyph's rows.
    const FontGlyph& last = font.glyphs.back();
    // With a last glyph 10 wide, a height of 12 and an offset of 300, the size is 2 * 12 + 300 =
    // 324 bytes.
    const u64 dataSize = u64((last.width + 7) / 8) * u64(height) + u64(last.offset);
    if (dataSize > in.remaining()) return false;
    // No glyph may reach past the last one's rows; drawGlyph relies on this, as it indexes the
    // rows without a check.
    for (const FontGlyph& g : font.glyphs)
        if (u64(g.offset) + u64((g.width + 7) / 8) * u64(height) > dataSize) return false;
    const u8* rows = in.take(static_cast<size_t>(dataSize));
    font.rows.assign(rows, rows + dataSize);
    *out = std::move(font);
    return true;
}

bool textInstallFont(int number, BuiltinFont font) {
    if (number < 0 || number >= kBuiltinFonts || font.glyphCount <= 0) return false;
    g_text.fonts[number] = std::move(font);
    return true;
}

// Returns -1 if no font loads or if another manager already holds part of the built-in range.
int text_init() {
    int first = -1;
    for (int i = 0; i < kBuiltinFonts; ++i)
        if (textLoadFontFile(i) && first < 0) first = i;
    if (first < 0) return -1;
    // A second start (after text_exit) finds the built-in manager still listed.
    const int listed = findManager(kBuiltinManager.first);
    const bool ours = listed >= 0 && g_text.managers[listed].select == kBuiltinManager.select;
    if (!ours && text_add_font_manager(&kBuiltinManager) != 0) return -1;
    selectThrough(kBuiltinManager, first);
    return 0;
}

// The managers and the function pointers stay in place. Built-in routines called afterwards find
// no current font, so they measure 0 and draw nothing.
void text_exit() {
    for (BuiltinFont& f : g_text.fonts) f = BuiltinFont{};
    g_text.builtin = -1;
}

// Stores a copy, so the caller's structure need not outlive the call. A range must span at least
// two numbers and overlap no registered one.
int text_add_font_manager(const FontManager* manager) {
    if (!manager || g_text.managerCount >= kMaxFontManagers) return -1;
    if (manager->first >= manager->last) return -1;
    if (rangeOwned(manager->first, manager->last)) return -1;
    g_text.managers[g_text.managerCount++] = *manager;
    return 0;
}

// Any number inside the range names the manager. Removal is refused while the current font belongs
// to it, because the text_* pointers still lead to its functions.
int text_remove_font_manager(int font) {
    const int i = findManager(font);
    if (i < 0) return -1;
    const FontManager& m = g_text.managers[i];
    if (g_text.current >= m.first && g_text.current <= m.last) return -1;
    std::copy(g_text.managers + i + 1, g_text.managers + g_text.managerCount, g_text.managers + i);
    --g_text.managerCount;
    return 0;
}

void text_set_font(int font) {
    const int i = findManager(font);
    if (i < 0) return;
    // A copy: the select function may register or remove managers.
    const FontManager m = g_text.managers[i];
    selectThrough(m, font);
}

int text_get_font() { return g_text.current; }

int textLineHeight() { return text_height ? text_height() : 0; }

int textFontHeight(int font) {
    const FontScope scope(font);
    return textLineHeight();
}

// An empty slot or a number out of range leaves the previous built-in font in force.
void text_builtin_set_font(int font) {
    if (font >= 0 && font < kBuiltinFonts && g_text.fonts[font].glyphCount > 0)
        g_text.builtin = font;
}

int text_builtin_height() {
    const BuiltinFont* f = currentBuiltin();
    return f ? f->height : 0;
}

int text_builtin_spacing() {
    const BuiltinFont* f = currentBuiltin();
    return f ? f->spacing : 0;
}

int text_builtin_char_width(int character) {
    const BuiltinFont* f = currentBuiltin();
    // The mask turns a negative char back into its byte value: -23 becomes 233.
    const int c = character & 0xFF;
    return (f && c < f->glyphCount) ? f->glyphs[c].width : 0;
}

int text_builtin_width(const char* text) {
    const BuiltinFont* f = currentBuiltin();
    if (!f || !text) return 0;
    i64 width = 0;
    // Spacing is added after the last glyph too: widths 5 and 6 with spacing 1 give 13. Bytes
    // without a glyph add nothing, just as drawing skips them.
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p)
        if (*p < f->glyphCount) width += f->glyphs[*p].width + f->spacing;
    return clampToInt(width);
}

int text_builtin_max_width() {
    const BuiltinFont* f = currentBuiltin();
    if (!f) return 0;
    i32 widest = 0;
    for (const FontGlyph& g : f->glyphs) widest = std::max(widest, g.width);
    return widest + f->spacing;
}

int text_builtin_mono_width(const char* text) {
    if (!text) return 0;
    // Every byte counts as one cell, even one without a glyph.
    return clampToInt(i64(std::strlen(text)) *
                      (text_max_width ? text_max_width() : text_builtin_max_width()));
}

int text_builtin_size(const char* text) {
    const int width = text_width ? text_width(text) : text_builtin_width(text);
    const int height = text_height ? text_height() : text_builtin_height();
    return clampToInt(i64(width) * height);
}

void text_builtin_draw(u8* dest, const char* text, int maxWidth, int pitch, u32 flags) {
    const BuiltinFont* f = currentBuiltin();
    if (!f || !dest || !text) return;
    if (flags & kTextShadow) {
        // Clearing the shadow bit ends the recursion, and the low byte, which holds the ink, is
        // replaced by the shadow colour. The shadow goes first so that the text covers it. It lies
        // one row down and one pixel right, so dest needs that extra room.
        const u32 shadowFlags = (flags & ~(kTextShadow | 0xFFu)) | color_inverse_map[0];
        TextDrawFn draw = text_draw ? text_draw : text_builtin_draw;
        draw(dest + pitch + 1, text, maxWidth, pitch, shadowFlags);
    }
    const u8 ink = static_cast<u8>(flags & 0xFF);
    const bool mono = (flags & kTextMono) != 0;
    const int cell = mono ? (text_max_width ? text_max_width() : text_builtin_max_width()) : 0;
    int x = 0;  // pen, relative to dest
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p) {
        if (*p >= f->glyphCount) continue;
        const FontGlyph& g = f->glyphs[*p];
        // Centres the glyph in the cell less its spacing: cell 9, spacing 1 and width 4 give an
        // offset of (9 - 1 - 4) / 2 = 2.
        const int place = mono ? x + (cell - f->spacing - g.width) / 2 : x;
        const int advance = mono ? cell : g.width + f->spacing;
        // A glyph is drawn only if its whole advance, spacing included, fits. The first that does
        // not ends the text, even if a narrower one follows, and the underline then stops where
        // that glyph would have started.
        if (i64(x) + advance > maxWidth) {
            x = place;
            break;
        }
        drawGlyph(dest + place, pitch, *f, g, ink);
        x += advance;
    }
    // The underline never runs past the maximum width.
    x = std::min(x, maxWidth);
    // The test for x > 0 also keeps a negative maximum width from turning into a huge size_t.
    if ((flags & kTextUnderline) && x > 0)
        std::memset(dest + std::ptrdiff_t(f->height - 1) * pitch, ink, static_cast<size_t>(x));
}

bool textLoadFontFile(int number) {
    if (number < 0 || number >= kBuiltinFonts) return false;
    char name[16];
    std::snprintf(name, sizeof name, "font%d.fon", number);
    // The slot is emptied first, so a failed load leaves no font there rather than the old one.
    g_text.fonts[number] = BuiltinFont{};
    std::vector<u8> bytes;
    if (!textReadFontBytes(name, &bytes)) return false;
    BuiltinFont font;
    if (!textParseFont(bytes, &font)) {
        debug_printf("text: %s is damaged and not loaded\n", name);
        return false;
    }
    g_text.fonts[number] = std::move(font);
    return true;
}

// Unlike text_exit, this also forgets the managers, the current number and the function pointers,
// so a font must be selected again before the pointers are used.
void textReset() {
    g_text = TextState{};
    text_draw = nullptr;
    text_height = nullptr;
    text_width = nullptr;
    text_char_width = nullptr;
    text_mono_width = nullptr;
    text_spacing = nullptr;
    text_size = nullptr;
    text_max_width = nullptr;
}
