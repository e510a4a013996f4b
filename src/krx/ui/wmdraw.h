// Drawing into window buffers, in window coordinates, and the colour
// scheme the library's windows share: six scheme colours (15-bit) and an
// optional background pattern, replaced by a scheme file. Nothing drawn
// here reaches the screen until the window, or a part of it, is shown
// (wm_draw), except a print with the immediate-refresh flag.
//
// Colour words: the palette index in the low byte. When bits 8-15 are not
// zero the low 16 bits are a colour code: 0x101-0x106 the scheme colours,
// looked up in the inverse colour map at the time of the call, 0x100 the
// background pattern (in wm_create and wm_fill). The upper 16 bits are
// flags of the callee and are passed on.
#pragma once

#include <span>

#include "host/types.h"
#include "krx/gfx/blit.h"

constexpr u32 kColourPattern = 0x100;
constexpr u32 kColourScheme1 = 0x101;  // background without a pattern
constexpr u32 kColourScheme2 = 0x102;  // light edge
constexpr u32 kColourScheme3 = 0x103;  // dark edge
constexpr u32 kColourScheme4 = 0x104;
constexpr u32 kColourScheme5 = 0x105;
constexpr u32 kColourScheme6 = 0x106;
constexpr int kSchemeColours = 6;
constexpr u16 kDefaultScheme[kSchemeColours] = {0x294A, 0x3DEF, 0x2108, 0x5294, 0x7FEB, 0x7C00};

// wm_print flags beside the colour.
constexpr u32 kPrintMono = 0x40000;       // measure as monospaced
constexpr u32 kPrintRefresh = 0x1000000;  // show the text's cell at once
constexpr u32 kPrintNoClear = 0x2000000;  // leave the background under the text
constexpr u32 kPrintCut = 0x4000000;      // cut a line that is too wide at the edge

// The colour word with a scheme code replaced by its palette index.
u32 wm_convert_color(u32 word);
// The palette index (low byte) of a colour word after that conversion.
u8 wmPaletteIndex(u32 word);
// The palette index of scheme colour n (1-6).
int wmSchemeIndex(int n);
u16 wmSchemeColour(int n);
const PatternPicture* wmPattern();

void wm_fill(int id, int x, int y, int width, int height, u32 colour);
void wm_print(int id, const char* text, int width, int x, int y, u32 colour);
void wm_print_lines(int id, const char* const* lines, int count, int width, int x, int y,
                    u32 colour);
void wm_draw_box_outline(int id, int x0, int y0, int x1, int y1, u32 colour);
void wm_draw_shaded_box(int id, int left, int top, int right, int bottom, u32 topLeft,
                        u32 bottomRight);
void wm_draw_frame(int id);

void wm_reset_colors();
// 0 when the scheme file was read, -1 when it could not be opened or is
// damaged (then nothing changes).
int wm_load_colors(const char* name);
// The pattern picture, allocated with the library's allocator (free it
// with mem_free), or null.
PatternPicture* wm_load_pattern(const char* name);

// Parses a pattern picture held in memory; null when it is refused.
PatternPicture* wmParsePattern(std::span<const u8> file);

// Frees the pattern and restores the default colours.
void wmdrawReset();
