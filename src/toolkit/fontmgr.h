// The game's anti-aliased fonts "font%d.owm" (slots 0 to 15), plugged into
// the text layer as the font manager of the font numbers 100 to 200: font
// 100 + n is slot n. Every glyph pixel is a coverage level 0-15 mixed with
// the pixel beneath through the text colour's mix table, so text blends
// into any 8-bit background: levels 1 to 7 move the background toward the
// ink by sevenths (7 is the ink itself), levels 8 to 15 are the ink
// lightened step by step toward white.
//
// File layout (big-endian): "OWMM", then height, spacing, space width and
// line gap (16 bits each), 256 glyph records (u16 width, u16 height, u32
// offset into the pixel block), then the pixel block: each glyph is height
// rows of width coverage bytes. Files whose glyphs lie outside the pixel
// block, stand taller than the font, or give negative metrics are refused;
// coverage levels above 15 are read as 15.
#pragma once

#include <span>
#include <vector>

#include "host/types.h"
#include "krx/gfx/text.h"

constexpr int kFontSlots = 16;
constexpr int kFirstGameFont = 100;
constexpr int kLastGameFont = 200;
constexpr int kOwmHeaderSize = 2060;
constexpr int kOwmMaxLevel = 15;
constexpr char kOwmMagic[4] = {'O', 'W', 'M', 'M'};

struct GameGlyph {
    u16 width = 0;
    u16 height = 0;
    u32 offset = 0;  // of its rows in the pixel block
};

struct GameFont {
    i16 height = 0;  // 0: the slot holds no font
    i16 spacing = 0;
    i16 spaceWidth = 0;
    i16 lineGap = 0;
    int widest = 0;  // largest glyph width
    GameGlyph glyphs[256];
    std::vector<u8> pixels;
    bool loaded = false;
};

int fontmgrInit();  // loads slots 0-15, selects the first loaded; 0, or -1 when none
void fontmgrShutdown();
int fontmgrLoadFont(int slot);  // 0, or -1
void fontmgrSetFont(int font);  // font number 100 + slot

// Draws text at `destination` (the top-left pixel in an 8-bit buffer of
// the given pitch), at most `maxWidth` pixels wide. Flags: low byte the
// colour, 0x10000 a black shadow one pixel right and down, 0x20000
// underline, 0x40000 monospaced with centred glyphs. Returns the number
// of characters drawn, or with 0x20000 the drawn width.
int fontmgrDrawString(u8* destination, const char* text, int maxWidth, int pitch, u32 flags);
int fontmgrLineHeight();
int fontmgrStringWidth(const char* text);
int fontmgrCharWidth(int character);
int fontmgrMaxStringWidth(const char* text);
int fontmgrSpacing();
int fontmgrStringArea(const char* text);
int fontmgrMaxCharWidth();
void fontmgrSwap16(u16* value);
void fontmgrSwap32(u32* value);

// The record the game registers with the text layer (fonts 100 to 200).
const FontManager& fontmgrManager();

// Parses a font file held in memory; false when it is damaged.
bool fontmgrParse(std::span<const u8> file, GameFont* out);
// The font in a slot (for tests and tools); null outside 0-15.
const GameFont* fontmgrSlot(int slot);
// The current slot, or -1 before a font was selected.
int fontmgrCurrentSlot();

// Frees every font and forgets the selection (for tests).
void fontmgrReset();
