/*
 * Manages a view's 8-bit picture as a grid of tiles, so that only tiles touched lately are cleared
 * and shown. Marking calls set per-tile counts in two maps of the current view; bitmapFlush passes
 * runs of counted tiles to the blit callback, and bitmapEndFrame then clears them and lowers the
 * counts. The flush has to come before the end of the frame, which wipes the pixels it would show.
 * Backgrounds are kept as run images, lists of skip and copy records that a single walker decodes
 * for drawing, erasing and shaded copies.
 */
#include "engine3d/bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "host/process.h"
#include "krx/gfx/screen.h"

namespace {

// bitmapEndFrame lowers it by one a frame, so a tile marked once is still flushed in the following
// frame, when its erased pixels have to reach the screen.
constexpr u8 kTileDrawn = 2;  // a tile drawn in the current frame
// The top bit of a record word marks a skip over transparent pixels; the low 31 bits hold the
// pixel count.
constexpr u32 kSkipRecord = 0x80000000u;

// Installed by bitmapInit when the caller gives no callback, so bitmapFlush can call through the
// pointer without a test.
int defaultBlit(u32, int, int, int, int) { return 0; }

size_t tileCount(const View3D* view) {
    return static_cast<size_t>(view->tilesAcross) * static_cast<size_t>(view->tilesDown);
}

// Resets the pointers as well, because the other functions take a null redrawMap or rows to mean
// that the view has no tables.
void freeTables(View3D* view) {
    LIB3D_FREE(view->rows);
    LIB3D_FREE(view->redrawMap);
    LIB3D_FREE(view->dirtyMap);
    view->rows = nullptr;
    view->redrawMap = nullptr;
    view->dirtyMap = nullptr;
}

// The tile range of a pixel rectangle; false when it covers no tile.
bool tileRange(const View3D* view, int x0, int y0, int x1, int y1, int* tx0, int* ty0, int* tx1,
               int* ty1) {
    // Negative far edges must be rejected before the division: -1 / kTileSize truncates to 0 and
    // would wrongly select the first tile.
    if (!view->redrawMap || x1 < 0 || y1 < 0) return false;
    *tx0 = std::max(x0, 0) / kTileSize;
    *ty0 = std::max(y0, 0) / kTileSize;
    *tx1 = std::min(x1 / kTileSize, view->tilesAcross - 1);
    *ty1 = std::min(y1 / kTileSize, view->tilesDown - 1);
    // Only the far tile is limited to the grid, so a rectangle beyond the right or bottom edge
    // shows up here as an empty range. Both ends of the range are inclusive.
    return *tx0 <= *tx1 && *ty0 <= *ty1;
}

// Calls fn(first, end) for each run of adjacent tiles of a tile row that
// pass the test (end exclusive, in tiles).
template <typename Test, typename Fn>
void forEachTileRun(int tilesAcross, Test test, Fn fn) {
    // Tiles testing 0 1 1 0 1 give fn(1, 3) and fn(4, 5), so neighbouring tiles cost one call
    // instead of one each.
    int tx = 0;
    while (tx < tilesAcross) {
        if (!test(tx)) {
            ++tx;
            continue;
        }
        const int first = tx;
        while (tx < tilesAcross && test(tx)) ++tx;
        fn(first, tx);
    }
}

// Fills pixels (and depths) of a run of tiles in one tile row.
void clearTiles(View3D* view, int ty, int first, int end, bool withDepth) {
    const int x0 = first * kTileSize;
    // The last tile may hang over the edge when the size is no multiple of kTileSize; without the
    // limit the fill would run past the row.
    const int x1 = std::min(end * kTileSize, view->width);
    const int y0 = ty * kTileSize;
    const int y1 = std::min(y0 + kTileSize, view->height);
    for (int y = y0; y < y1; ++y) {
        std::memset(view->rows[y] + x0, view->backgroundColour, static_cast<size_t>(x1 - x0));
        if (withDepth && view->zRows && y < view->height)
            std::fill(view->zRows[y] + x0, view->zRows[y] + x1, kDepthEmpty);
    }
}

// The rectangle is in screen coordinates, offset by the view's position, with right and bottom
// exclusive and cut to the view's size.
host::SurfaceRect screenRect(const View3D* view, int ty, int first, int end) {
    host::SurfaceRect r;
    r.left = view->bitmapX + first * kTileSize;
    r.right = view->bitmapX + std::min(end * kTileSize, view->width);
    r.top = view->bitmapY + ty * kTileSize;
    r.bottom = view->bitmapY + std::min((ty + 1) * kTileSize, view->height);
    return r;
}

// Counts stop at 0; an unsigned byte lowered further would wrap to 255 and keep its tile active
// for many frames.
void decrementCounts(u8* map, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (map[i]) --map[i];
}

// ---- run images ---------------------------------------------------------

u32 readWord(const u8* p) {
    u32 w;
    // Copying the bytes avoids any alignment or aliasing demand on the pointer. Words are in the
    // machine's own byte order, matching writeWord.
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The four bytes at this offset must already exist, so callers resize the vector first.
void writeWord(std::vector<u8>& out, size_t at, u32 w) {
    std::memcpy(out.data() + at, &w, sizeof w);
}

// Calls fn(y, x, count, bytes) for every copy record of the rows below
// maxRows (bytes = the record's pixels); skips are stepped over. A record
// that would pass the data ends the walk.
template <typename Fn>
void forEachCopyRun(const RunImage* image, int maxRows, Fn fn) {
    const u8* p = image->data;
    const u8* end = image->data + image->size;
    const int rows = std::min(image->height, maxRows);
    for (int y = 0; y < rows; ++y) {
        int x = 0;
        while (x < image->width) {
            if (end - p < 4) return;
            const u32 record = readWord(p);
            p += 4;
            const u32 count = record & ~kSkipRecord;
            if (count == 0) return;  // no progress: damaged runs
            if (record & kSkipRecord) {
                // Limiting the skip to the rest of the row keeps x from overflowing on a huge
                // count: at x = 6 in a row of 8, a skip of 5 ends at 8.
                x += static_cast<int>(std::min<u32>(count, static_cast<u32>(image->width - x)));
                continue;
            }
            // Pixels are padded to a multiple of four, as bitmapMakeRuns writes them: 5 pixels
            // occupy 8 bytes.
            const size_t padded = (static_cast<size_t>(count) + 3) & ~size_t{3};
            if (static_cast<size_t>(end - p) < padded) return;
            const int n =
                static_cast<int>(std::min<u32>(count, static_cast<u32>(image->width - x)));
            // Runs are cut to the image's width only; a callback drawing into something narrower
            // must clip for itself.
            fn(y, x, n, p);
            x += n;
            // Advances by the stored size, not by n, so that the next record is found even when
            // the run was cut.
            p += padded;
        }
    }
}

// Writes the opaque runs of the background into the locked back buffer:
// each pixel through the colour table, or 0 with clear set.
void backgroundToBackBuffer(const View3D* view, bool clear) {
    // The lock result is remembered so that the buffer is unlocked only if this call locked it.
    const bool locked = hwpolyLockBackBuffer(0) != 0;
    int pitch = 0;
    u16* buffer = hwpolyBackBuffer(&pitch);
    if (buffer) {
        const int surfaceW = hwpolyBackBufferWidth();
        const int surfaceH = hwpolyBackBufferHeight();
        forEachCopyRun(view->background, view->height, [&](int y, int x, int n, const u8* bytes) {
            // The view may lie partly outside the surface, so rows and pixels are tested one by
            // one against its size.
            const int sy = view->bitmapY + y;
            if (sy < 0 || sy >= surfaceH) return;
            // The pitch counts bytes while the pixels are 16 bits wide, hence the step through a
            // byte pointer.
            u16* row = reinterpret_cast<u16*>(reinterpret_cast<u8*>(buffer) +
                                              static_cast<size_t>(sy) * static_cast<size_t>(pitch));
            for (int i = 0; i < n && x + i < view->width; ++i) {
                const int sx = view->bitmapX + x + i;
                if (sx >= 0 && sx < surfaceW) row[sx] = clear ? 0 : video_pixel_table[bytes[i]];
            }
        });
    }
    if (locked) hwpolyUnlockBackBuffer();
}

}  // namespace

// The view keeps using the caller's pixels but owns its row and tile tables. The table pointers
// must be null or come from an earlier call, since they are freed here. An existing background
// survives; only bitmapFree or bitmapSetBackground releases it.
void bitmapInit(View3D* view, u8* pixels, int x, int y, int width, int height, int pitch,
                ViewBlitCallback blitCallback) {
    if (!view) return;
    view->pixels = pixels;
    view->bitmapX = x;
    view->bitmapY = y;
    view->width = width;
    view->height = height;
    view->pitch = pitch;
    view->blitCallback = blitCallback ? blitCallback : defaultBlit;
    // Rounds up so that a partial tile at the edge gets its own entry.
    view->tilesAcross = width > 0 ? (width + kTileSize - 1) / kTileSize : 0;
    view->tilesDown = height > 0 ? (height + kTileSize - 1) / kTileSize : 0;
    view->fullRedrawCount = 0;
    freeTables(view);
    // Without pixels the size and position are still stored but the tables stay null; bitmapFlush
    // then draws only while fullRedrawCount is above 0.
    if (!pixels || width <= 0 || height <= 0) return;

    // A row that would reach past pitch x height bytes means the pitch is
    // narrower than the width.
    if (pitch < width) {
        lib3dPrintf("went off end of buffer\n");
        host::exitProcess(1);
    }
    view->rows = static_cast<u8**>(LIB3D_MALLOC(sizeof(u8*) * static_cast<size_t>(height)));
    for (int row = 0; row < height; ++row)
        view->rows[row] = pixels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
    const size_t tiles = tileCount(view);
    view->redrawMap = static_cast<u8*>(LIB3D_MALLOC(tiles));
    view->dirtyMap = static_cast<u8*>(LIB3D_MALLOC(tiles));
    // Each tile starts as drawn, so the first bitmapEndFrame clears the whole view, depths
    // included.
    std::memset(view->redrawMap, kTileDrawn, tiles);
    std::memset(view->dirtyMap, 0, tiles);
    const u8 black = lib3dBlackColour();
    for (int row = 0; row < height; ++row)
        std::memset(view->rows[row], black, static_cast<size_t>(width));
}

void bitmapFree(View3D* view) {
    if (!view) return;
    freeTables(view);
    runImageFree(view->background);
    view->background = nullptr;
}

// Has the whole view cleared, pixels and depths, at the next bitmapEndFrame. The count of 2 makes
// bitmapFlush send the full rectangle in this frame and the next.
void bitmapInvalidate() {
    View3D* view = viewCurrent();
    if (!view) return;
    if (view->redrawMap) std::memset(view->redrawMap, kTileDrawn, tileCount(view));
    view->fullRedrawCount = 2;
}

// Differs from bitmapInvalidate in what is cleared: tiles not drawn this frame go into the dirty
// map, so they lose their pixels but keep their depths.
void bitmapMergeDirty() {
    View3D* view = viewCurrent();
    if (!view) return;
    if (view->redrawMap) {
        const size_t tiles = tileCount(view);
        for (size_t i = 0; i < tiles; ++i)
            if (view->redrawMap[i] < kTileDrawn) view->dirtyMap[i] = kTileDrawn;
    }
    view->fullRedrawCount = 2;
}

// Corners are pixels relative to the view, both inclusive. A rectangle that misses the view
// changes nothing.
void bitmapMarkRedraw(int x0, int y0, int x1, int y1) {
    View3D* view = viewCurrent();
    int tx0, ty0, tx1, ty1;
    if (!view || !tileRange(view, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1)) return;
    for (int ty = ty0; ty <= ty1; ++ty)
        std::memset(view->redrawMap + ty * view->tilesAcross + tx0, kTileDrawn,
                    static_cast<size_t>(tx1 - tx0 + 1));
}

void bitmapMarkDirty(int x0, int y0, int x1, int y1) {
    View3D* view = viewCurrent();
    int tx0, ty0, tx1, ty1;
    if (!view || !tileRange(view, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1)) return;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const int i = ty * view->tilesAcross + tx;
            // A tile drawn this frame is going to be cleared with its depths anyway, so a dirty
            // mark would only clear its pixels twice. One whose count has already dropped to 1
            // does take the mark.
            if (view->redrawMap[i] < kTileDrawn) view->dirtyMap[i] = kTileDrawn;
        }
}

void bitmapEndFrame() {
    View3D* view = viewCurrent();
    if (!view) return;
    // Lowered even when the view has no tile maps, otherwise the full redraw would never end.
    if (view->fullRedrawCount > 0) --view->fullRedrawCount;
    if (!view->redrawMap) return;
    const int across = view->tilesAcross;
    for (int ty = 0; ty < view->tilesDown; ++ty) {
        const u8* dirty = view->dirtyMap + ty * across;
        const u8* redraw = view->redrawMap + ty * across;
        // In software a tile is cleared only while its count is 2, that is once per mark; the
        // count of 1 merely gets the erased pixels shown.
        if (!hwpolyIsActive()) {
            forEachTileRun(
                across, [&](int tx) { return dirty[tx] >= kTileDrawn; },
                [&](int first, int end) { clearTiles(view, ty, first, end, false); });
            forEachTileRun(
                across, [&](int tx) { return redraw[tx] >= kTileDrawn; },
                [&](int first, int end) { clearTiles(view, ty, first, end, true); });
        } else {
            // With hardware active any nonzero count clears, so one mark clears the tile at two
            // successive frame ends, with counts 2 and then 1.
            forEachTileRun(
                across, [&](int tx) { return dirty[tx] != 0; },
                [&](int first, int end) {
                    const host::SurfaceRect r = screenRect(view, ty, first, end);
                    hwpolyClearRects(1, &r, host::kClearTarget);
                });
            forEachTileRun(
                across, [&](int tx) { return redraw[tx] != 0; },
                [&](int first, int end) {
                    const host::SurfaceRect r = screenRect(view, ty, first, end);
                    hwpolyClearRects(1, &r, host::kClearTarget | host::kClearZBuffer);
                });
        }
    }
    // Lowered only after the last tile row, because the tests above read these counts.
    decrementCounts(view->dirtyMap, tileCount(view));
    decrementCounts(view->redrawMap, tileCount(view));
}

void bitmapFlush() {
    View3D* view = viewCurrent();
    if (!view) return;
    // While a full redraw is pending, one call covers the whole view and the tile maps are not
    // consulted.
    if (view->fullRedrawCount > 0) {
        view->blitCallback(view->blitContext, view->bitmapX, view->bitmapY,
                           view->bitmapX + view->width, view->bitmapY + view->height);
        return;
    }
    if (!view->redrawMap) return;
    const int across = view->tilesAcross;
    for (int ty = 0; ty < view->tilesDown; ++ty) {
        const u8* dirty = view->dirtyMap + ty * across;
        const u8* redraw = view->redrawMap + ty * across;
        // Both maps are tested together, so touching dirty and redrawn tiles merge into one
        // callback.
        forEachTileRun(
            across, [&](int tx) { return redraw[tx] != 0 || dirty[tx] != 0; },
            [&](int first, int end) {
                const host::SurfaceRect r = screenRect(view, ty, first, end);
                view->blitCallback(view->blitContext, r.left, r.top, r.right - 1, r.bottom - 1);
            });
    }
}

// ---- run images -------------------------------------------------------------

RunImage* bitmapMakeRuns(const u8* image, int width, int height) {
    if (!image || width <= 0 || height <= 0) return nullptr;
    // The working buffer grows as records need it: a copy record may need
    // up to 4 + width + 3 bytes at once.
    std::vector<u8> out;
    // Only a starting guess; the vector grows when the image has many short runs.
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) / 6 + 8);
    for (int y = 0; y < height; ++y) {
        const u8* row = image + static_cast<size_t>(y) * static_cast<size_t>(width);
        int x = 0;
        // Runs end with the row, so each row's records add up to exactly the width. The row 0 0 7
        // 7 7 7 7 0 becomes skip 2, copy 5, skip 1: 4 + (4 + 8) + 4 = 20 bytes.
        while (x < width) {
            const bool opaque = row[x] != 0;
            int end = x;
            while (end < width && (row[end] != 0) == opaque) ++end;
            const u32 count = static_cast<u32>(end - x);
            const size_t at = out.size();
            if (!opaque) {
                out.resize(at + 4);
                writeWord(out, at, kSkipRecord | count);
            } else {
                const size_t padded = (count + 3u) & ~3u;
                out.resize(at + 4 + padded, 0);
                writeWord(out, at, count);
                std::memcpy(out.data() + at + 4, row + x, count);
            }
            x = end;
        }
    }
    // The result belongs to the caller and is released with runImageFree, which frees the data and
    // the header separately.
    auto* runs = static_cast<RunImage*>(LIB3D_MALLOC(sizeof(RunImage)));
    runs->width = width;
    runs->height = height;
    runs->size = static_cast<u32>(out.size());
    runs->data = static_cast<u8*>(LIB3D_MALLOC(out.size()));
    std::memcpy(runs->data, out.data(), out.size());
    return runs;
}

void runImageFree(RunImage* image) {
    if (!image) return;
    LIB3D_FREE(image->data);
    LIB3D_FREE(image);
}

// The picture is converted, so the caller's image is not needed afterwards. A null image or an
// empty size simply removes the background.
void bitmapSetBackground(View3D* view, const u8* image, int width, int height) {
    if (!view) return;
    runImageFree(view->background);
    view->background = bitmapMakeRuns(image, width, height);
}

void bitmapDrawBackground() {
    View3D* view = viewCurrent();
    if (!view || !view->background) return;
    if (hwpolyIsActive()) {
        backgroundToBackBuffer(view, false);
        return;
    }
    if (!view->rows) return;
    forEachCopyRun(view->background, view->height, [&](int y, int x, int n, const u8* bytes) {
        // The image may be wider than the view. Past the edge, view->width - x would be negative
        // and turn into a huge size_t.
        if (x >= view->width) return;
        std::memcpy(view->rows[y] + x, bytes, static_cast<size_t>(std::min(n, view->width - x)));
    });
}

// Erases just the pixels the background's copy records cover; whatever lies under its transparent
// parts stays.
void bitmapClearBackground() {
    View3D* view = viewCurrent();
    if (!view || !view->background) return;
    if (hwpolyIsActive()) {
        backgroundToBackBuffer(view, true);
        return;
    }
    if (!view->rows) return;
    const u8 black = lib3dBlackColour();
    forEachCopyRun(view->background, view->height, [&](int y, int x, int n, const u8*) {
        if (x >= view->width) return;
        std::memset(view->rows[y] + x, black, static_cast<size_t>(std::min(n, view->width - x)));
    });
}

void bitmapCopyShaded(const u8* source, int width, int height, u8* destination,
                      int destinationPitch, int colour) {
    const u8* shading = lib3dShadingTable();
    if (!source || !destination) return;
    // Each colour has a row of 256 table bytes, indexed by half the source value: colour 3 starts
    // at 768, and a source byte of 200 reads entry 100 of it.
    const u8* row = shading + (static_cast<size_t>(colour & 0xFF) << 8);
    for (int y = 0; y < height; ++y) {
        const u8* s = source + static_cast<size_t>(y) * static_cast<size_t>(width);
        // The signed product lets a negative pitch step upwards through the destination. Source
        // rows are packed with no gap.
        u8* d = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
        for (int x = 0; x < width; ++x) d[x] = row[s[x] >> 1];
    }
}

// Shades like bitmapCopyShaded, but writes only the copy records, so destination pixels under
// transparent parts are kept. Width and height limit what is written if the image is larger.
void bitmapCopyRLEShaded(const RunImage* runs, int width, int height, u8* destination, int pitch,
                         int colour) {
    const u8* shading = lib3dShadingTable();
    if (!runs || !destination) return;
    const u8* row = shading + (static_cast<size_t>(colour & 0xFF) << 8);
    forEachCopyRun(runs, height, [&](int y, int x, int n, const u8* bytes) {
        u8* d = destination + static_cast<ptrdiff_t>(y) * pitch;
        for (int i = 0; i < n && x + i < width; ++i) d[x + i] = row[bytes[i] >> 1];
    });
}

// Cuts the rectangle to 0..maxW and 0..maxH in place and returns 1 if an edge was cut. With maxW =
// 10, x = -5 and w = 20 become x = 0 and w = 15, then w = 10. The amount removed on the left or
// top is not reported, so a caller needing it must keep the old x and y.
int bitmapClipRect(int* x, int* y, int* w, int* h, int maxW, int maxH) {
    int cut = 0;
    if (*x < 0) {
        *w += *x;
        *x = 0;
        cut = 1;
    }
    if (*y < 0) {
        *h += *y;
        *y = 0;
        cut = 1;
    }
    if (*x + *w > maxW) {
        *w = maxW - *x;
        cut = 1;
    }
    if (*y + *h > maxH) {
        *h = maxH - *y;
        cut = 1;
    }
    // A rectangle wholly outside has a negative size by now; 0 lets callers treat it as empty.
    if (*w < 0) *w = 0;
    if (*h < 0) *h = 0;
    return cut;
}

// Gives 0 when no view is current.
int bitmapGetWidth() { return viewCurrent() ? viewCurrent()->width : 0; }
int bitmapGetHeight() { return viewCurrent() ? viewCurrent()->height : 0; }
