// Textures: 8-bit pictures loaded once by name and packed into texture
// pages, so that every texture has the same row stride of kTexturePitch
// (256) bytes. A texel (u, v) of a texture is at
//     textureTexels(handle)[(v & vMask) * kTexturePitch + (u & uMask)]
// with uMask = width - 1 and vMask = height - 1.
//
// Texture handle: a 32-bit value naming the first texel of a texture:
// bits 16-31 hold the page's slot number plus one, bits 0-15 the byte
// offset of the first texel inside the page. 0 means no texture. Handles
// are never memory addresses; textureTexels turns one into a pointer.
//
// Page layouts (widths and heights are powers of two from 2 to 256):
//   whole width  width 256, any height: one texture per page of
//                256 x height bytes;
//   tall         height 256, width below 256: a 64 KB page of 256/width
//                columns, cell c at offset c x width;
//   square       width = height below 256: a 64 KB page of (256/width)^2
//                cells in rows of 256/width, cell c at offset
//                (c / n) x width x 256 + (c % n) x width, n = 256/width.
// Cells of a page are never reused while the page lives; a page is freed
// when its last texture is released.
//
// Each texture also has a serial number (textureGetData) that never
// repeats; the Direct3D path uses it as the texture's cache id.
#pragma once

#include "host/types.h"

constexpr int kTexturePitch = 256;
constexpr int kTextureNameSize = 80;

struct TextureRecord {
    u32 handle;  // 0 = free record
    char name[kTextureNameSize];
    u16 width;
    u16 height;
    u16 useCount;
    u32 loadMode;  // 1 = raw picture with halved indices
    u32 serial;
};

int textureModuleInit();
const char* textureErrorText();

// Copies a picture of 8-bit indices (source rows pitch bytes apart) into a
// page and returns its handle; halve != 0 stores index >> 1. On success the
// source block (from the library's allocator) is freed; on failure (0, with
// an error text) the caller keeps it.
u32 textureInstall(u8* pixels, int width, int height, int pitch, int halve);
// The handle of the named texture (compared exactly), loading it on first
// use: mode 1 through the raw picture loader with halved indices, any other
// mode through the remapping loader. Each call adds one use.
u32 textureLoad(const char* name, int* width, int* height, int mode);
TextureRecord* textureFind(u32 handle);
u32 textureAddRef(u32 handle);
u32 textureGetData(u32 handle);
void textureRelease(u32 handle);
void textureCloseAll();
// Tests: textureCloseAll, then the whole state back to its start (the
// error text included).
void textureReset();

// The first texel of a live texture (rows kTexturePitch bytes apart), or
// null for 0 or a handle whose page is gone.
u8* textureTexels(u32 handle);

// Handle layout.
inline u32 textureHandlePage(u32 handle) { return handle >> 16; }
inline u32 textureHandleOffset(u32 handle) { return handle & 0xFFFF; }

// Diagnostics: the number of live pages, and the live-cell count of the
// page holding a handle (-1 when there is none).
int texturePageCount();
int texturePageLiveCells(u32 handle);
