// Pictures: 8-bit PCX files with their 256-colour palette, and remapping
// onto the game palette. The loader turns a picture name into a path
// through a replaceable name hook, reads the file through the file
// database and returns a packed 8-bit pixel array (row pitch = width)
// allocated with the tracked allocator; the caller frees it with
// TRACKED_FREE. The palette of the last picture that carried one is kept
// by the module.
//
// Any 8-bit, single-plane PCX file loads: lines padded to an even byte
// count, runs that continue from one line into the next, runs of length
// 0, and the palette marked by 12 (0x0C) 769 bytes before the end of a
// version 5 file. Damaged files (wrong depth, sizes that do not fit the
// line length, pixel data that ends early) are refused with null and never
// read or written out of bounds.
#pragma once

#include <cstddef>
#include <span>

#include "host/types.h"

class ByteReader;

constexpr int kPcxHeaderSize = 128;
constexpr int kPictureMaxSide = 65535;
constexpr int kPcxPaletteMarker = 12;
constexpr int kPcxPaletteTail = 769;  // marker byte and 768 palette bytes

// The 128-byte header, integers little-endian.
struct PcxHeader {
    u8 manufacturer = 0;
    u8 version = 0;
    u8 encoding = 0;
    u8 bitsPerPixel = 0;
    u16 xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    u16 hres = 0, vres = 0;
    u8 egaPalette[48] = {};
    u8 reserved = 0;
    u8 planes = 0;
    u16 bytesPerLine = 0;
    u16 paletteInfo = 0;
    u16 hscreen = 0, vscreen = 0;

    int width() const { return static_cast<u16>(xmax - xmin + 1); }
    int height() const { return static_cast<u16>(ymax - ymin + 1); }
    int lineLength() const { return planes * bytesPerLine; }  // encoded bytes per line
};

// The run-length state carried from one line to the next.
struct PcxRunState {
    int pending = 0;  // bytes of the current run still to write
    u8 value = 0;
};

using PictureNameHook = const char* (*)(const char* name);

void pictureSetNameHook(PictureNameHook hook);  // null restores the identity
// Loads a picture: only names whose extension is "pcx" (any case) are read.
// The module's picture palette receives the file's palette, if it has one.
u8* pictureLoad(const char* name, int* width, int* height);
// As pictureLoad, then the pixels are remapped to the game palette.
u8* pictureLoadRemapped(const char* name, int* width, int* height);
// The path pictureLoad reads for a name (through the name hook), or null
// when it reads none (no name, or not a "pcx" file). The hook's buffer.
const char* picturePath(const char* name);
// As pictureLoad or pictureLoadRemapped, from the bytes of the file that
// picturePath names.
u8* pictureDecode(std::span<const u8> file, bool remapped, int* width, int* height);
// The 768-byte palette (8-bit red, green, blue) of the last load that had one.
u8* pictureGetPalette();
// Remaps width * height pixels in place from `palette` (8-bit components)
// to the game palette through the colour module's inverse table. Colour 0
// stays 0.
void pictureRemap(u8* pixels, const u8* palette, int width, int height);
// The same against a given 32768-byte inverse colour table.
void pictureRemapWith(u8* pixels, const u8* palette, int width, int height, const u8* inverseMap);
// The 256-entry translation that pictureRemapWith applies.
void pictureBuildRemapTable(const u8* palette, const u8* inverseMap, u8 table[256]);

// Reads a PCX file through the file database. `palette` (768 bytes) is
// filled only when the file has one.
u8* pcxLoad(const char* path, int* width, int* height, u8* palette);
// Decodes a PCX file held in memory, likewise.
u8* pcxDecode(std::span<const u8> file, int* width, int* height, u8* palette);

// The reader's steps.
u16 pcxReadU16(ByteReader& in);
bool pcxReadHeader(ByteReader& in, PcxHeader* header);
// Decodes one encoded line of `length` bytes into `line`; false when the
// data ends first.
bool pcxDecodeLine(ByteReader& in, u8* line, int length, PcxRunState* run);
// True (and the 768 bytes copied) when the file carries a 256-colour palette.
bool pcxReadPalette(std::span<const u8> file, const PcxHeader& header, u8* palette);

// Forgets the palette and the hooks (for tests).
void pictureReset();
