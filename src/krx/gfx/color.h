// The palette and the colour tables built for it. Palettes are 768 bytes of
// 6-bit components (red, green, blue); an RGB15 colour holds 5-bit red in
// bits 10-14, green in 5-9 and blue in 0-4. The tables below are read
// directly by the drawing code of other modules; a 256 x 256 table is
// indexed [row][column]. The module reads its files only through the file
// hooks its owner sets.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "host/types.h"
#include "krx/files/openmode.h"

constexpr int kPaletteBytes = 768;
constexpr int kInverseMapSize = 32768;
constexpr int kMixTableSize = 4096;
constexpr int kPaletteStackDepth = 16;

extern u8 color_current_palette[kPaletteBytes];
extern u8 color_gamma_table[64];
extern u8 color_table_palette[kPaletteBytes];
extern u8 color_valid[256];
extern u8 color_inverse_map[kInverseMapSize];
// Row c, column k: colour c at level k (0-127 toward black, 128 the colour,
// 129-255 toward white).
extern u8 color_intensity_table[256][256];
extern u8 color_add_table[256][256];
extern u8 color_multiply_table[256][256];

// Hooks. Files: open(name, flags) gives a handle or -1 (flag 0x8000 = read
// binary), read(handle, buffer, count) gives the bytes read, close(handle).
using ColorOpenHook = int (*)(const char* name, int flags);
using ColorReadHook = int (*)(int handle, void* buffer, int count);
using ColorCloseHook = void (*)(int handle);
using ColorLoadHook = const char* (*)(const char* name);
using ColorMallocHook = void* (*)(size_t size);
using ColorReallocHook = void* (*)(void* block, size_t size);
using ColorFreeHook = void (*)(void* block);
constexpr int kColorOpenReadBinary = kOpenBinary;

void color_set_file_hooks(ColorOpenHook open, ColorReadHook read, ColorCloseHook close);
void color_set_load_hook(ColorLoadHook hook);
void color_set_alloc_hooks(ColorMallocHook malloc, ColorReallocHook realloc, ColorFreeHook free);

// Palette and screen: the palette setters keep the palette as given and
// send it, through the gamma table, to the screen (video_set_palette and
// the like; nothing shows while no display mode is set).
void color_set_palette(const u8* palette);
void color_set_palette_range(const u8* entries, int first, int last);
void color_set_palette_entry(int index, int r, int g, int b);
void color_set_black_palette();
u8* color_get_palette();
void color_fade_palette(const u8* from, const u8* to, int steps);
void color_set_gamma(double gamma);
double color_get_gamma();

// Colour tables.
int color_init();
void color_exit();
int color_load_table(const char* name);
int color_build_inverse_map(const u8* palette8, const u8* exclude);
int color_build_and_set_palette(const u8* palette8, const u8* exclude);
void color_set_table_palette(const u8* palette);
u8* color_get_table_palette();
void color_get_table_rgb(int index, int* r, int* g, int* b);
int color_index_to_rgb15(int index);
void color_rebuild_index_tables(int index);
void color_build_mix_table(u8* table, int colour);
u8* color_get_mix_table(int colour);
void color_free_mix_table(int colour);
// References to the colour's mix table taken with color_get_mix_table and
// not given back (the module keeps one of its own, not counted here).
int colorMixTableReferences(int colour);
int color_push_palette();
int color_pop_palette();
const char* color_get_error();

// Single lookups.
int color_blend(int a, int b);
int color_add(int a, int b);
int color_intensity(int level, int colour);
int color_rgb15_to_index(int rgb15);
// A 15-bit colour of three 5-bit components, and the palette index the
// inverse map gives it.
constexpr int colorRgb15(int r, int g, int b) { return (r << 10) | (g << 5) | b; }
inline int colorIndexOfRgb(int r, int g, int b) {
    return color_rgb15_to_index(colorRgb15(r, g, b));
}
constexpr int kWhite15 = colorRgb15(31, 31, 31);
constexpr int kBlue15 = colorRgb15(0, 0, 31);
int color_identity(int colour);
int color_is_valid(int colour);

// A colour table file ("color.pal" and the like) held in memory: the
// palette, the inverse map and, after the tag "CWEN", the intensity, add
// and multiply tables. colorApplyTableFile checks the whole file first and
// changes nothing when it is short or damaged (false).
constexpr size_t kColorFileMapOffset = 768;
constexpr size_t kColorFileTagOffset = kColorFileMapOffset + kInverseMapSize;  // 33536
constexpr size_t kColorFileTablesOffset = kColorFileTagOffset + 4;             // 33540
constexpr size_t kColorFilePlainSize = kColorFileTagOffset;
constexpr size_t kColorFileFullSize = kColorFileTablesOffset + 3 * 65536;  // 230148
bool colorApplyTableFile(std::span<const u8> file);
// The current tables as a colour table file (with the tables when asked).
// Entries that are not valid are written blank (red 64).
std::vector<u8> colorEncodeTableFile(bool withTables);

// Frees everything and puts every table, hook and value back to the start.
void colorReset();
