/*
 * Reads numbered font files into a fixed table of slots, and draws or measures text with the slot
 * that is current. A file is checked once, while it is parsed, so that the drawing loops can index
 * pixels and mix tables without tests of their own. Callers use the functions directly or through
 * a table of function pointers. Everything rests on one global state, and until a font is loaded
 * and current, drawing and measuring give 0.
 */
#include "toolkit/fontmgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "krx/core/bytes.h"
#include "krx/gfx/color.h"
#include "shell/gamefile.h"

namespace {

struct FontmgrState {
    GameFont fonts[kFontSlots];
    bool haveFonts = false;  // any font loaded
    int count = 0;           // slots holding a font
    // A slot index, not a font number; -1 for none.
    int current = -1;
};
FontmgrState g_fm;

const GameFont* currentFont() {
    if (!g_fm.haveFonts || g_fm.current < 0) return nullptr;
    const GameFont& f = g_fm.fonts[g_fm.current];
    // A failed reload can have emptied the current slot, hence this last test.
    return f.loaded ? &f : nullptr;
}

void recount() {
    g_fm.count = 0;
    for (const GameFont& f : g_fm.fonts)
        if (f.loaded) ++g_fm.count;
}

// Sums of file metrics can pass the int range: they are added in 64 bits
// and capped.
int capToInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

// Width drawn for a character: the space width for a space.
int advanceWidth(const GameFont& f, u8 c) { return c == ' ' ? f.spaceWidth : f.glyphs[c].width; }

// Mixes one glyph into the destination: each byte d becomes
// mix[level * 256 + d]. The space uses glyph 32's rows at the space width.
void drawGlyph(const GameFont& f, u8 c, u8* at, int pitch, const u8* mix) {
    const GameGlyph& g = f.glyphs[c];
    int w = advanceWidth(f, c);
    int h = g.height;
    if (w <= 0 || h <= 0) return;
    const u8* src = f.pixels.data() + g.offset;
    // Glyphs stand on the bottom row: one 7 high in a font 10 high starts 3 rows down.
    // fontmgrParse refuses glyphs taller than the font, so the offset cannot be negative.
    u8* row = at + static_cast<ptrdiff_t>(f.height - h) * pitch;
    // Glyph rows are packed, so the source moves on by w and not by pitch. Level 1 over byte 20
    // picks entry 276.
    for (int y = 0; y < h; ++y, row += pitch, src += w)
        for (int x = 0; x < w; ++x) row[x] = mix[src[x] * 256 + row[x]];
}

// Drops the result to fit the manager table.
void drawForManager(u8* destination, const char* text, int maxWidth, int pitch, u32 flags) {
    fontmgrDrawString(destination, text, maxWidth, pitch, flags);
}

// Filled by position, and several functions share a signature, so swapping two of those would
// still compile.
const FontManager kManager = {
    kFirstGameFont,    kLastGameFont,      fontmgrSetFont,      drawForManager,
    fontmgrLineHeight, fontmgrStringWidth, fontmgrCharWidth,    fontmgrMaxStringWidth,
    fontmgrSpacing,    fontmgrStringArea,  fontmgrMaxCharWidth,
};

}  // namespace

// Builds the font in a local and moves it out last, so a refused file leaves *out as it was.
bool fontmgrParse(std::span<const u8> file, GameFont* out) {
    ByteReader in(file);
    const u8* magic = in.take(4);
    if (!magic || std::memcmp(magic, kOwmMagic, 4) != 0) return false;
    GameFont f;
    f.height = static_cast<i16>(in.be16());
    f.spacing = static_cast<i16>(in.be16());
    f.spaceWidth = static_cast<i16>(in.be16());
    f.lineGap = static_cast<i16>(in.be16());
    for (GameGlyph& g : f.glyphs) {
        g.width = in.be16();
        g.height = in.be16();
        g.offset = in.be32();
        if (g.width > f.widest) f.widest = g.width;
    }
    // By now 4 + 8 + 256 * 8 = 2060 bytes have been asked for. A short file must be turned away
    // before the pixels behind the header are copied.
    if (!in.ok()) return false;
    if (f.height <= 0 || f.spacing < 0 || f.spaceWidth < 0 || f.lineGap < 0) return false;
    f.pixels.assign(file.begin() + kOwmHeaderSize, file.end());
    const u64 block = f.pixels.size();
    for (int c = 0; c < 256; ++c) {
        const GameGlyph& g = f.glyphs[c];
        if (g.height > f.height) return false;
        // Worked in 64 bits so that the sums cannot wrap. A glyph of 8 by 10 at offset 100 needs a
        // block of 180 bytes; an empty glyph may hold any offset.
        u64 w = c == ' ' ? static_cast<u64>(f.spaceWidth) : g.width;
        if (w * g.height > 0 && g.offset + w * g.height > block) return false;
        // Glyph 32 must fit at its own width as well as at the space width.
        if (c == ' ' && static_cast<u64>(g.width) * g.height > 0 &&
            g.offset + static_cast<u64>(g.width) * g.height > block)
            return false;
    }
    // Keeps the mix table index in range; too high a level is lowered, not refused.
    for (u8& level : f.pixels)
        if (level > kOwmMaxLevel) level = kOwmMaxLevel;
    f.loaded = true;
    *out = std::move(f);
    return true;
}

int fontmgrLoadFont(int slot) {
    if (slot < 0 || slot >= kFontSlots) return -1;
    GameFont& f = g_fm.fonts[slot];
    // Cleared before reading, so a failed load leaves the slot empty and not with its old font.
    f = GameFont{};
    char name[32];
    std::snprintf(name, sizeof name, "font%d.owm", slot);
    std::vector<u8> bytes;
    int result = readWholeFile(name, &bytes) && fontmgrParse(bytes, &f) ? 0 : -1;
    if (result == 0) g_fm.haveFonts = true;
    recount();
    return result;
}

int fontmgrInit() {
    fontmgrShutdown();
    int first = -1;
    for (int slot = 0; slot < kFontSlots; ++slot)
        if (fontmgrLoadFont(slot) == 0 && first < 0) first = slot;
    // Gaps are allowed: one loadable file is enough, and the lowest loaded slot becomes current.
    if (first < 0) return -1;
    g_fm.current = first;
    return 0;
}

void fontmgrShutdown() {
    for (GameFont& f : g_fm.fonts) f = GameFont{};
    g_fm.haveFonts = false;
    g_fm.count = 0;
    g_fm.current = -1;
}

void fontmgrSetFont(int font) {
    int slot = font - kFirstGameFont;
    // A refused number leaves the current font in place. With slots 0, 1 and 3 loaded the count is
    // 3, so slot 3 passes.
    if (!g_fm.haveFonts || slot < 0 || slot > g_fm.count || slot >= kFontSlots) return;
    if (!g_fm.fonts[slot].loaded) return;
    g_fm.current = slot;
}

int fontmgrDrawString(u8* destination, const char* text, int maxWidth, int pitch, u32 flags) {
    const GameFont* f = currentFont();
    if (!f || !destination || !text) return 0;
    // The shadow is the same text one row down and one pixel right, drawn first so that the text
    // covers it; the buffer needs room for that offset. Clearing the shadow bit ends the
    // recursion.
    if (flags & kTextShadow)
        fontmgrDrawString(destination + pitch + 1, text, maxWidth, pitch,
                          (flags & ~kTextShadow & ~0xFFu) | color_inverse_map[0]);
    const int colour = static_cast<int>(flags & 0xFF);
    const u8* mix = color_get_mix_table(colour);
    if (!mix) return 0;
    const int cell = fontmgrMaxCharWidth();
    int x = 0, drawn = 0;
    for (const char* p = text; *p; ++p) {
        u8 c = static_cast<u8>(*p);
        int w = advanceWidth(*f, c);
        int at;
        i64 next;
        if (flags & kTextMono) {
            // Centres the glyph in a fixed cell: with a cell of 12, spacing 2 and width 4 it
            // starts 3 pixels in.
            next = i64(x) + cell;
            at = x + (cell - f->spacing - w) / 2;
        } else {
            at = x;
            next = i64(x) + f->spacing + w;
        }
        // The spacing after the character has to fit too. Leaving by break makes sure the mix
        // table is still given back.
        if (next > maxWidth) break;
        drawGlyph(*f, c, destination + at, pitch, mix);
        x = static_cast<int>(next);
        ++drawn;
    }
    color_free_mix_table(colour);
    // The result is then a width in pixels and not a count: three characters of 6 pixels each give
    // 18 instead of 3.
    if (flags & kTextUnderline) {
        if (drawn == 0 || x <= 0) return 0;
        std::memset(destination + static_cast<ptrdiff_t>(f->height - 1) * pitch, colour,
                    static_cast<size_t>(x));
        return x;
    }
    return drawn;
}

int fontmgrLineHeight() {
    const GameFont* f = currentFont();
    return f ? f->height + f->lineGap : 0;
}

int fontmgrStringWidth(const char* text) {
    const GameFont* f = currentFont();
    if (!f || !text) return 0;
    // Counts the spacing after the last character, as proportional drawing does.
    i64 width = 0;
    for (const char* p = text; *p; ++p) width += f->spacing + advanceWidth(*f, static_cast<u8>(*p));
    return capToInt(width);
}

int fontmgrCharWidth(int character) {
    const GameFont* f = currentFont();
    // Leaves the spacing out, unlike fontmgrMaxCharWidth. The cast turns a negative char such as
    // -31 into 225.
    return f ? advanceWidth(*f, static_cast<u8>(character)) : 0;
}

int fontmgrMaxStringWidth(const char* text) {
    if (!currentFont() || !text) return 0;
    // The width the text takes when drawn with kTextMono.
    return capToInt(static_cast<i64>(std::strlen(text)) * fontmgrMaxCharWidth());
}

int fontmgrSpacing() {
    const GameFont* f = currentFont();
    return f ? f->spacing : 0;
}

int fontmgrStringArea(const char* text) {
    return capToInt(i64(fontmgrStringWidth(text)) * fontmgrLineHeight());
}

int fontmgrMaxCharWidth() {
    const GameFont* f = currentFont();
    if (!f) return 0;
    // widest comes from the glyph table alone, so the space width is compared here.
    int widest = f->spaceWidth > f->widest ? f->spaceWidth : f->widest;
    return widest + f->spacing;
}

void fontmgrSwap16(u16* value) { *value = static_cast<u16>((*value >> 8) | (*value << 8)); }

// 0x12345678 becomes 0x78563412.
void fontmgrSwap32(u32* value) {
    u32 v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

const FontManager& fontmgrManager() { return kManager; }

const GameFont* fontmgrSlot(int slot) {
    // An empty slot gives a pointer too, so callers have to look at loaded.
    return slot >= 0 && slot < kFontSlots ? &g_fm.fonts[slot] : nullptr;
}

int fontmgrCurrentSlot() { return g_fm.current; }

void fontmgrReset() { fontmgrShutdown(); }
