// Drawing primitives and block copiers over 8-bit buffers. A block is given
// by the pointer to its top-left pixel, its width and height, and the pitch
// of every buffer involved. Colour 0 is transparent in every transparent
// copy. Nothing is clipped: callers keep every pixel inside their buffers.
// A width or height of 0 (or less) draws nothing.
#pragma once

#include "host/types.h"

// A tiling pattern: a 16-bit signed width and height, then width x height
// pixels (pitch = width) directly after the header in the same block.
struct PatternPicture {
    i16 width;
    i16 height;
};
inline const u8* patternPixels(const PatternPicture* p) {
    return reinterpret_cast<const u8*>(p) + sizeof(PatternPicture);
}
inline u8* patternPixels(PatternPicture* p) {
    return reinterpret_cast<u8*>(p) + sizeof(PatternPicture);
}
static_assert(sizeof(PatternPicture) == 4);

void blit_copy(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch);
void blit_copy_trans(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch);
void blit_fill(u8* dst, int width, int height, int pitch, int colour);
void blit_fill_pattern(u8* dst, int width, int height, int pitch, const PatternPicture* pattern,
                       int xOffset, int yOffset);
// Every pixel p becomes color_intensity_table[p][147] (lightened by 19/128).
void blit_shade(u8* dst, int width, int height, int pitch);
void blit_swap_colors(u8* dst, int width, int height, int pitch, int a, int b);
void blit_line(u8* buffer, int pitch, int x0, int y0, int x1, int y1, int colour);
void blit_draw_box(u8* buffer, int pitch, int left, int top, int right, int bottom, int colour);
void blit_draw_shaded_box(u8* buffer, int pitch, int left, int top, int right, int bottom,
                          int colour1, int colour2);
void blit_scale_copy(const u8* src, int srcWidth, int srcHeight, int srcPitch, u8* dst,
                     int dstWidth, int dstHeight, int dstPitch);
void blit_scale_copy_trans(const u8* src, int srcWidth, int srcHeight, int srcPitch, u8* dst,
                           int dstWidth, int dstHeight, int dstPitch);
void blit_copy_masked(const u8* src, int width, int height, int srcPitch, const u8* mask,
                      int maskPitch, u8* dst, int dstPitch);
void blit_copy_mirrored(const u8* src, int width, int height, int srcPitch, u8* dst, int dstPitch);
void blit_circle(int cx, int pitch, u8* buffer, int cy, int radius, int colour);

// The block copiers behind blit_copy and blit_copy_trans (note the order
// of the arguments). The transparent copies (and the masked and mirrored
// ones) merge sixteen bytes at a time with SSE2 where it was compiled (the
// "MMX path"), and eight at a time and bytewise for the rest of a row and on
// other machines; every path gives the same pixels, so the screen's MMX
// switch is not read.
void asm_copy_block(u8* dst, int dstPitch, const u8* src, int srcPitch, int width, int height);
void asm_copy_block_trans(u8* dst, int dstPitch, const u8* src, int srcPitch, int width,
                          int height);
void asm_copy_block_mmx(u8* dst, int dstPitch, const u8* src, int srcPitch, int width, int height);

// How a row of the given width at the given destination address splits into
// head bytes up to the next multiple of 8, 8-byte units and tail bytes.
struct BlitRowSplit {
    int head;
    int body;
    int tail;
};
BlitRowSplit blitRowSplit(const void* dst, int width);
