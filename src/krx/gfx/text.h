// Bitmap fonts and the current text interface. Font numbers are divided
// among at most ten font managers, each owning a closed range; selecting a
// font copies its manager's functions into the eight pointers below, which
// every caller uses to draw and measure text. This module's own manager
// owns fonts 0 to 9, read from "font%d.fon" at start-up. A caller that
// selects a font for a while holds a FontScope, which puts the font before
// it back.
#pragma once

#include <span>
#include <vector>

#include "host/types.h"

// Flags of text_draw beside the ink colour in the low byte.
constexpr u32 kTextShadow = 0x10000;
constexpr u32 kTextUnderline = 0x20000;
constexpr u32 kTextMono = 0x40000;

using TextDrawFn = void (*)(u8* dest, const char* text, int maxWidth, int pitch, u32 flags);
using TextHeightFn = int (*)();
using TextWidthFn = int (*)(const char* text);
using TextCharWidthFn = int (*)(int character);
using TextMonoWidthFn = int (*)(const char* text);
using TextSpacingFn = int (*)();
using TextSizeFn = int (*)(const char* text);
using TextMaxWidthFn = int (*)();

extern TextDrawFn text_draw;
extern TextHeightFn text_height;
extern TextWidthFn text_width;
extern TextCharWidthFn text_char_width;
extern TextMonoWidthFn text_mono_width;
extern TextSpacingFn text_spacing;
extern TextSizeFn text_size;
extern TextMaxWidthFn text_max_width;

struct FontManager {
    i32 first;
    i32 last;
    void (*select)(int font);
    TextDrawFn draw;
    TextHeightFn height;
    TextWidthFn width;
    TextCharWidthFn charWidth;
    TextMonoWidthFn monoWidth;
    TextSpacingFn spacing;
    TextSizeFn size;
    TextMaxWidthFn maxWidth;
};
constexpr int kMaxFontManagers = 10;
constexpr int kBuiltinFonts = 10;

int text_init();
void text_exit();
int text_add_font_manager(const FontManager* manager);
int text_remove_font_manager(int font);
void text_set_font(int font);
int text_get_font();
// The current font's line height through text_height; 0 while it is unset.
int textLineHeight();
// The same for a font, selected for the call.
int textFontHeight(int font);

// Keeps the current font for a scope: the font current at construction
// is selected again when the scope ends, on every way out. The second form
// also selects `font` at once.
class FontScope {
public:
    FontScope() : previous_(text_get_font()) {}
    explicit FontScope(int font) : FontScope() { text_set_font(font); }
    ~FontScope() { text_set_font(previous_); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

    // The font current when the scope began.
    int previous() const { return previous_; }

private:
    int previous_;
};

void text_builtin_set_font(int font);
void text_builtin_draw(u8* dest, const char* text, int maxWidth, int pitch, u32 flags);
int text_builtin_height();
int text_builtin_width(const char* text);
int text_builtin_char_width(int character);
int text_builtin_mono_width(const char* text);
int text_builtin_spacing();
int text_builtin_size(const char* text);
int text_builtin_max_width();

// A built-in font held in memory.
struct FontGlyph {
    i32 width;
    i32 offset;  // of its rows in the row data
};
struct BuiltinFont {
    i32 glyphCount = 0;  // 0: not loaded
    i32 height = 0;
    i32 spacing = 0;
    std::vector<FontGlyph> glyphs;
    std::vector<u8> rows;
};

// Parses a "font%d.fon" file (little-endian). Files whose glyph count,
// height, spacing, widths or offsets do not fit the data are refused.
bool textParseFont(std::span<const u8> file, BuiltinFont* out);
// Installs a parsed font as built-in font number (0-9); false when the
// number is out of range or the font is empty.
bool textInstallFont(int number, BuiltinFont font);
// Reads "font%d.fon" through the file database into built-in font number.
bool textLoadFontFile(int number);

// Clears fonts, managers, the current font and the eight pointers.
void textReset();
