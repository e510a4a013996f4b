// Set-up of the 3D library and the hooks through which it reaches the host
// program: memory, files, printing, pictures and the colour module (the
// library clock is part of the frame control, hwpoly.h).
// The library never allocates, opens a file, prints or loads a picture by
// itself; the game installs its own functions at start-up. The defaults
// let the library run standalone (tests, tools): the C allocator (ending
// the program when memory runs out) and host files; no print hook and no
// picture loaders.
#pragma once

#include <cstddef>

#include "host/types.h"

// ---- allocation ---------------------------------------------------------
using Lib3dMallocHook = void* (*)(size_t size, const char* file, int line);
using Lib3dReallocHook = void* (*)(void* block, size_t size, const char* file, int line);
using Lib3dFreeHook = void (*)(void* block, const char* file, int line);

void lib3dSetAllocHooks(Lib3dMallocHook malloc, Lib3dReallocHook realloc, Lib3dFreeHook free);
void* lib3dMalloc(size_t size, const char* file, int line);
void* lib3dRealloc(void* block, size_t size, const char* file, int line);
void lib3dFreeMem(void* block, const char* file, int line);

#define LIB3D_MALLOC(size) lib3dMalloc((size), __FILE__, __LINE__)
#define LIB3D_REALLOC(block, size) lib3dRealloc((block), (size), __FILE__, __LINE__)
#define LIB3D_FREE(block) lib3dFreeMem((block), __FILE__, __LINE__)

// ---- files --------------------------------------------------------------
// Open mode flags; the library itself opens for reading with kLib3dBinary.
constexpr int kLib3dWrite = 1;
constexpr int kLib3dUpdate = 2;
constexpr int kLib3dText = 0x4000;
constexpr int kLib3dBinary = 0x8000;

using Lib3dFileOpenHook = int (*)(const char* name, int flags);  // handle or -1
using Lib3dFileCloseHook = int (*)(int handle);
using Lib3dFileReadHook = int (*)(int handle, void* buffer, int size);  // bytes read
using Lib3dFileSeekHook = int (*)(int handle, i32 offset, int origin);  // 0 set, 1 cur, 2 end
using Lib3dFileWriteHook = int (*)(int handle, const void* buffer, int size);
using Lib3dFileTellHook = i32 (*)(int handle);

// Installs the file hooks; a null hook makes its call return 0.
void lib3dSetFileHooks(Lib3dFileOpenHook open, Lib3dFileCloseHook close, Lib3dFileReadHook read,
                       Lib3dFileSeekHook seek, Lib3dFileWriteHook write, Lib3dFileTellHook tell);
// Puts back the default file hooks (host files, confined to the game
// directory).
void lib3dUseHostFiles();
// The default hooks themselves: host files in a small handle table.
int lib3dHostOpen(const char* name, int flags);
int lib3dHostClose(int handle);
int lib3dHostRead(int handle, void* buffer, int size);
int lib3dHostSeek(int handle, i32 offset, int origin);
int lib3dHostWrite(int handle, const void* buffer, int size);
i32 lib3dHostTell(int handle);
int lib3dFileOpen(const char* name, int flags);
int lib3dFileClose(int handle);
int lib3dFileRead(int handle, void* buffer, int size);
int lib3dFileSeek(int handle, i32 offset, int origin);
i32 lib3dFileTell(int handle);

// Big-endian readers on an open handle. A short read is not reported (the
// missing bytes read as zero).
u8 lib3dReadByte(int handle);
u16 lib3dReadShort(int handle);
u32 lib3dReadLong(int handle);
float lib3dReadFloat(int handle);

// Reads a whole file through the file hooks into a block from the
// library's allocator (freed with LIB3D_FREE). Returns null when the file
// cannot be opened or is longer than maxBytes.
u8* lib3dReadWholeFile(const char* name, size_t maxBytes, size_t* size);

// ---- printing -----------------------------------------------------------
using Lib3dPrintHook = int (*)(const char* text);
void lib3dSetPrintHook(Lib3dPrintHook hook);
// Formats at most 255 characters and hands them to the print hook; returns
// the formatted length. Without a hook nothing is formatted and 0 returned.
int lib3dPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- pictures -----------------------------------------------------------
// A loader returns 8-bit pixels (rows width bytes apart) in a block from
// the library's allocator, or null. The textures free the block.
using Lib3dImageLoader = u8* (*)(const char* name, int* width, int* height);
void lib3dSetImageLoader(Lib3dImageLoader loader);     // remapped to the palette
void lib3dSetRawImageLoader(Lib3dImageLoader loader);  // indices as stored
u8* lib3dLoadImage(const char* name, int* width, int* height);
u8* lib3dLoadRawImage(const char* name, int* width, int* height);

// ---- the colour module --------------------------------------------------
// The platform library's colour module (krx/gfx/color): renderInitModules
// and renderExit start and stop it (color_init, color_exit; its error text
// joins renderErrorText), renderInit routes its allocation through the
// game, and the drawing code reads its tables:
//   inverse map  32768 bytes: a 5-5-5 RGB value (red highest) to the nearest
//                palette index (color_inverse_map);
//   shading      256 x 256: entry colour x 256 + level, level 128 = unchanged
//                (color_intensity_table, lib3dShadingTable);
//   blend        256 x 256: entry a x 256 + b, the mix of two colours; it
//                tints textures and lit colours and lays translucent colours
//                over old pixels (color_multiply_table, lib3dBlendTable);
//   shadeable    256 bytes: 1 where a colour takes part in the tables
//                (color_valid);
// and the colours' 16-level mix tables (color_get_mix_table, given back
// with color_free_mix_table), which the 3D sprites and translucent
// polygons lay over old pixels. Until a colour table is loaded the tables
// hold zeros: colour lookups give palette index 0 and no colour is
// shadeable.
const u8* lib3dShadingTable();
const u8* lib3dBlendTable();
u8 lib3dColourFromRgb15(u32 rgb15);          // inverse map
u8 lib3dShadeColour(u32 colour, u32 level);  // shading table
u8 lib3dBlendColour(u32 newColour, u32 oldColour);
u32 lib3dColourToRgb15(u32 colour);
bool lib3dColourShadeable(u32 colour);
// The palette indices nearest black (the bitmaps' clear colour) and white
// (the colour table's reference colour, which tints nothing).
u8 lib3dBlackColour();
u8 lib3dReferenceColour();

// ---- library start-up and shutdown --------------------------------------
// Failure bits of renderInitModules.
constexpr int kRenderFailColour = 1;
constexpr int kRenderFailLights = 2;
constexpr int kRenderFailTextures = 4;
constexpr int kRenderFailPoly = 8;
constexpr int kRenderFailObjects = 16;
constexpr int kRenderFailRender = 32;

// The polygon pipeline's start-up, error text and shutdown: polyInit,
// polyErrorText and polyExit (poly.h) unless renderSetPolyModule puts others
// in their place (tests make the start-up fail that way); a null entry is
// skipped.
struct Lib3dPolyModule {
    int (*init)() = nullptr;
    const char* (*errorText)() = nullptr;
    void (*exit)() = nullptr;
};
void renderSetPolyModule(const Lib3dPolyModule& module);

// Stores the game's allocation functions, installs them as the library's
// hooks and gives the colour module the library's own allocation callbacks.
void renderInit(Lib3dMallocHook malloc, Lib3dReallocHook realloc, Lib3dFreeHook free);
void* renderAlloc(size_t size);
void* renderRealloc(void* block, size_t size);
void renderFree(void* block);
// Starts the library's modules; returns the mask of those that failed.
int renderInitModules();
int renderModuleInit();
// The error texts of the failed modules, or "No errors\n".
const char* renderErrorText(int mask);
void renderExit();

// Puts every hook of this module back to its default (for tests).
void lib3dReset();
