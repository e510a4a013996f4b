/*
 * Loads PCX pictures as blocks of one palette index per pixel and can convert them to the palette
 * that color_inverse_map was built for. A name passes through the hook and the extension check,
 * then the file is read whole and decoded: header, run-length coded rows, palette at the end. The
 * picture functions share one palette, which each decoded picture with a palette of its own
 * overwrites, so use it before the next load. Pixel blocks come from TRACKED_MALLOC and belong to
 * the caller.
 */
#include "shell/pcx.h"

#include <cstring>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "shell/gamefile.h"

namespace {

struct PictureState {
    // A picture without a palette leaves the previous one here, and remapping then uses that.
    u8 palette[768] = {};
    PictureNameHook nameHook = nullptr;
};
PictureState g_pic;

}  // namespace

void pictureSetNameHook(PictureNameHook hook) { g_pic.nameHook = hook; }

u8* pictureGetPalette() { return g_pic.palette; }

const char* picturePath(const char* name) {
    if (!name) return nullptr;
    // The extension is checked on the hook's answer, not on the name passed in, and a null answer
    // refuses the picture.
    const char* path = g_pic.nameHook ? g_pic.nameHook(name) : name;
    return path && hasExtension(path, "pcx") ? path : nullptr;
}

u8* pictureLoad(const char* name, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    const char* path = picturePath(name);
    if (!path) return nullptr;
    return pcxLoad(path, width, height, g_pic.palette);
}

u8* pictureDecode(std::span<const u8> file, bool remapped, int* width, int* height) {
    // Local sizes let the remap work even when the caller passes null for width or height.
    int w = 0, h = 0;
    u8* pixels = pcxDecode(file, &w, &h, g_pic.palette);
    if (pixels && remapped) pictureRemap(pixels, g_pic.palette, w, h);
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

u8* pictureLoadRemapped(const char* name, int* width, int* height) {
    u8* pixels = pictureLoad(name, width, height);
    // The sizes are read back through the pointers, so here both must be given.
    if (pixels) pictureRemap(pixels, g_pic.palette, *width, *height);
    return pixels;
}

// Each colour part keeps its top 5 bits, so inverseMap needs 32768 entries: (255, 128, 8) becomes
// (31, 16, 1) and index 32257. Index 0 is not looked up and stays 0.
void pictureBuildRemapTable(const u8* palette, const u8* inverseMap, u8 table[256]) {
    table[0] = 0;
    for (int i = 1; i < 256; ++i) {
        int r = palette[i * 3] >> 3, g = palette[i * 3 + 1] >> 3, b = palette[i * 3 + 2] >> 3;
        table[i] = inverseMap[(r << 10) | (g << 5) | b];
    }
}

void pictureRemapWith(u8* pixels, const u8* palette, int width, int height, const u8* inverseMap) {
    if (!pixels || !palette || !inverseMap || width <= 0 || height <= 0) return;
    u8 table[256];
    pictureBuildRemapTable(palette, inverseMap, table);
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The pixels change in place but the palette does not, so a second remap of the same block
    // would give wrong colours.
    for (size_t i = 0; i < n; ++i) pixels[i] = table[pixels[i]];
}

void pictureRemap(u8* pixels, const u8* palette, int width, int height) {
    pictureRemapWith(pixels, palette, width, height, color_inverse_map);
}

u16 pcxReadU16(ByteReader& in) { return in.le16(); }

bool pcxReadHeader(ByteReader& in, PcxHeader* h) {
    h->manufacturer = in.u8v();
    h->version = in.u8v();
    h->encoding = in.u8v();
    h->bitsPerPixel = in.u8v();
    h->xmin = pcxReadU16(in);
    h->ymin = pcxReadU16(in);
    h->xmax = pcxReadU16(in);
    h->ymax = pcxReadU16(in);
    h->hres = pcxReadU16(in);
    h->vres = pcxReadU16(in);
    in.bytes(h->egaPalette, sizeof h->egaPalette);
    h->reserved = in.u8v();
    h->planes = in.u8v();
    h->bytesPerLine = pcxReadU16(in);
    h->paletteInfo = pcxReadU16(in);
    h->hscreen = pcxReadU16(in);
    h->vscreen = pcxReadU16(in);
    // The fields above take 74 bytes; this filler completes the 128-byte header, so the reader
    // stands at the first row code.
    in.skip(54);
    return in.ok();
}

// The run state belongs to the caller because a run may cross a row end: with a length of 4, a run
// of 6 fills this row and leaves 2 pending for the next.
bool pcxDecodeLine(ByteReader& in, u8* line, int length, PcxRunState* run) {
    int filled = 0;
    while (filled < length) {
        if (run->pending > 0) {
            int n = run->pending < length - filled ? run->pending : length - filled;
            std::memset(line + filled, run->value, static_cast<size_t>(n));
            filled += n;
            run->pending -= n;
            continue;
        }
        if (in.atEnd()) return false;
        u8 code = in.u8v();
        // The low 6 bits are the count: 0xC5 0x20 means five bytes of 0x20. Pixel values from 0xC0
        // up must therefore be coded as runs, such as 0xC1 0xFF for a single 0xFF.
        if ((code & 0xC0) == 0xC0) {
            if (in.atEnd()) return false;
            run->pending = code & 0x3F;
            run->value = in.u8v();
        } else {
            run->pending = 1;
            run->value = code;
        }
    }
    return true;
}

bool pcxReadPalette(std::span<const u8> file, const PcxHeader& header, u8* palette) {
    if (header.version != 5 || file.size() < static_cast<size_t>(kPcxPaletteTail)) return false;
    size_t at = file.size() - kPcxPaletteTail;
    if (file[at] != kPcxPaletteMarker) return false;
    std::memcpy(palette, file.data() + at + 1, 768);
    return true;
}

u8* pcxDecode(std::span<const u8> file, int* width, int* height, u8* palette) {
    if (width) *width = 0;
    if (height) *height = 0;
    ByteReader in(file);
    PcxHeader h;
    if (!pcxReadHeader(in, &h)) return nullptr;
    int w = h.width(), ht = h.height(), length = h.lineLength();
    // Only 8-bit single-plane pictures exist in the game; every row must
    // find its width in the encoded line.
    if (h.bitsPerPixel != 8 || h.planes != 1 || w == 0 || ht == 0 || w > length) return nullptr;
    // A code pair yields at most 63 bytes: a block larger than the data
    // could ever fill is a damaged header, refused before allocating.
    u64 blockSize = static_cast<u64>(length) * static_cast<u64>(ht);
    // Two bytes yield at most 63, so 32 per byte is a generous limit: with 100 bytes left, blocks
    // above 3264 bytes are refused.
    if (blockSize > 32 * static_cast<u64>(in.remaining()) + 64) return nullptr;

    u8* block = static_cast<u8*>(TRACKED_MALLOC(static_cast<size_t>(blockSize)));
    PcxRunState run;
    // The last row ends at (ht - 1) * w + length, which fits the block because w is at most
    // length: for w 5, length 6 and 3 rows that is 16 of 18 bytes.
    for (int row = 0; row < ht; ++row) {
        // Rows advance by the width; the pad bytes at the end of each line
        // are overwritten by the next row.
        if (!pcxDecodeLine(in, block + static_cast<size_t>(row) * w, length, &run)) {
            TRACKED_FREE(block);
            return nullptr;
        }
    }
    u8 found[768];
    // Done only after every row has decoded, so a damaged picture leaves the caller's palette
    // unchanged.
    if (palette && pcxReadPalette(file, h, found)) std::memcpy(palette, found, sizeof found);
    if (width) *width = w;
    if (height) *height = ht;
    return block;
}

u8* pcxLoad(const char* path, int* width, int* height, u8* palette) {
    if (width) *width = 0;
    if (height) *height = 0;
    std::vector<u8> bytes;
    if (!readWholeFile(path, &bytes)) return nullptr;
    return pcxDecode(bytes, width, height, palette);
}

void pictureReset() { g_pic = PictureState{}; }
