/*
 * Sets display modes and brings 8-bit pictures and palettes to the screen, with one shared state
 * behind the functions. A mode function creates the display and its surfaces, then points the
 * public transfer pointers at the routines for that pixel depth. In 8-bit modes the display's own
 * palette colours the pixels; in 16-bit modes the palette becomes a pixel table applied during the
 * transfer, so a palette change needs a redraw. Transfers lock the draw surface, clip, copy and
 * unlock. While page flipping is on, two rectangle lists record what must be copied to bring the
 * back buffer up to date before a flip.
 */
#include "krx/gfx/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/bytehash.h"
#include "krx/core/debug.h"
#include "krx/gfx/blit.h"

// The screen pixel for each palette index in 16-bit modes, filled by setRange16 in the layout that
// video_pixel_format describes.
u16 video_pixel_table[256];
VideoPixelFormat video_pixel_format;
int video_use_mmx = 0;
// These pointers are null until a mode has been set. setModeAndHooks chooses them by pixel depth,
// so callers need not know which depth is in use.
VideoBlitFunction video_screen_blit = nullptr;
VideoBlitFunction video_cursor_blit = nullptr;
VideoBlitTransFunction video_cursor_blit_trans = nullptr;

namespace {

// A 16-bit transfer as it left the screen: its rectangle (clipped) and
// key colour, a hash of its source pixels and of the pixel table, and the
// draw surface's write stamp then. Stamp 0: unused.
struct TransferMemo {
    // A key of -1 stands for a transfer without a key colour, so keyed and plain transfers of the
    // same rectangle do not share a memo.
    int dx = 0, dy = 0, w = 0, h = 0, key = -1;
    u64 hash = 0;
    u64 stamp = 0;
};
constexpr size_t kTransferMemos = 16;  // a page's animations, split around the cursor

struct ScreenState {
    std::unique_ptr<host::DisplayDevice> display;
    host::SurfaceId drawSurface = 0;     // where transfers go
    host::SurfaceId restoreSurface = 0;  // restored when a lock finds it lost
    host::SurfaceId frontSurface = 0;    // 8-bit: the primary; 16-bit: the layer's front
    host::SurfaceId backSurface = 0;     // 16-bit: the layer's back buffer
    host::PaletteId palette = 0;         // 8-bit modes only
    bool is16 = false;
    bool pageFlip = false;
    RectNode* previousFrame = nullptr;  // drawn into the buffer now in front
    RectNode* thisFrame = nullptr;      // drawn since the last flip
    u8 paletteBuffer[768] = {};
    VideoPaletteHook paletteHook = nullptr;
    VideoLayerHooks layer;
    bool cpuTested = false;
    bool cpuMmx = false;
    bool active = true;
    void (*refreshAll)(const Rect&) = nullptr;
    Rect rect{0, 0, -1, -1};
    // What the latest 16-bit transfers left on the screen (see blit16).
    std::array<TransferMemo, kTransferMemos> memos{};
    size_t nextMemo = 0;
};

ScreenState g_screen;

// The test for zero is needed because __builtin_clz is undefined for 0. A mask of 0x07E0 gives 10.
int highestBit(u32 mask) { return mask ? 31 - __builtin_clz(mask) : 0; }

// An 8-bit component shifted into place (left for a positive shift).
u32 placeChannel(u32 c8, const VideoPixelChannel& ch) {
    // The mask drops the low bits the channel has no room for. With mask 0xF800 and shift 8, 255
    // becomes 0xFF00 and then 0xF800; with mask 0x001F and shift -3, 255 becomes 31.
    u32 v = ch.shift >= 0 ? (c8 << ch.shift) : (c8 >> -ch.shift);
    return v & ch.mask;
}

// Undoes placeChannel except for the dropped bits, which come back as zero: 31 in a channel with
// mask 0x001F and shift -3 gives 248, not 255.
u32 takeChannel(u16 pixel, const VideoPixelChannel& ch) {
    u32 v = pixel & ch.mask;
    return ch.shift >= 0 ? (v >> ch.shift) : (v << -ch.shift);
}

void releaseLists() {
    rectReleaseList(g_screen.previousFrame);
    rectReleaseList(g_screen.thisFrame);
    g_screen.previousFrame = g_screen.thisFrame = nullptr;
}

// Gives the display back and releases every object, the display's last.
void releaseDisplay() {
    ScreenState& s = g_screen;
    if (!s.display) return;
    s.display->restoreMode();
    // In a 16-bit mode the surfaces belong to the layer, so its release hook disposes of them and
    // frontSurface must not be released here as well. Either way this happens while the display
    // object still exists.
    if (s.is16) {
        if (s.layer.release) s.layer.release();
    } else if (s.frontSurface) {
        s.display->release(s.frontSurface);
    }
    if (s.palette) s.display->releasePalette(s.palette);
    s.display.reset();
    s.drawSurface = s.restoreSurface = s.frontSurface = s.backSurface = 0;
    s.palette = 0;
    s.is16 = false;
    s.pageFlip = false;
    // The lists describe buffers that are now gone, so their nodes go back to the pool instead of
    // being carried into the next mode.
    releaseLists();
}

// Locks the drawing surface, restoring it once when it was lost.
bool lockDraw(host::LockedSurface& lk) {
    ScreenState& s = g_screen;
    if (!s.display || !s.drawSurface) return false;
    host::Result r = s.display->lock(s.drawSurface, lk, true);
    // The restored surface can differ from the locked one: while page flipping is on, drawing goes
    // to the back buffer but restoreSurface is still the front. A second failed lock is reported
    // to the caller, which then draws nothing.
    if (r == host::Result::SurfaceLost) {
        if (s.display->restore(s.restoreSurface) != host::Result::Ok) return false;
        r = s.display->lock(s.drawSurface, lk, true);
    }
    return r == host::Result::Ok;
}

// Clips a transfer to the surface; false when nothing is left.
bool clipTransfer(const host::LockedSurface& lk, int& sx, int& sy, int& w, int& h, int& dx,
                  int& dy) {
    // Cutting the left or top edge moves the source start by the same amount: dx = -3 with w = 10
    // becomes dx = 0, w = 7 and sx three further right. The source's own size is not known here,
    // so the caller must pass a rectangle that lies inside it.
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    w = std::min(w, lk.width - dx);
    h = std::min(h, lk.height - dy);
    return w > 0 && h > 0 && sx >= 0 && sy >= 0;
}

// Converts a row of 8-bit pixels through the pixel table onto the screen's
// row; true when a pixel differed from what the row held. With `key` >= 0
// the pixels of that value are left out. The row is read and written in
// one pass: a transfer of what the screen shows already costs a read.
bool transferRow(const u8* __restrict from, u8* __restrict to, int width, int key) {
    const u16* __restrict table = video_pixel_table;
    if (key >= 0) {
        bool changed = false;
        for (int x = 0; x < width; ++x) {
            if (from[x] == key) continue;
            u16 old;
            // memcpy moves the pixel without requiring the address to be aligned for u16 or
            // breaking the aliasing rules.
            std::memcpy(&old, to + x * 2, 2);
            changed |= old != table[from[x]];
            std::memcpy(to + x * 2, &table[from[x]], 2);
        }
        return changed;
    }
    u64 differs = 0;
    int x = 0;
    for (; x + 4 <= width; x += 4) {  // four pixels a word
        // The first pixel takes the lowest 16 bits, which matches the order in memory on a
        // little-endian host. Equal words skip the write, so an unchanged row is only read.
        const u64 now = u64{table[from[x]]} | u64{table[from[x + 1]]} << 16 |
                        u64{table[from[x + 2]]} << 32 | u64{table[from[x + 3]]} << 48;
        u64 old;
        std::memcpy(&old, to + x * 2, 8);
        if (now == old) continue;
        differs = 1;
        std::memcpy(to + x * 2, &now, 8);
    }
    // The remaining pixels when the width is not a multiple of four: a width of 10 takes two words
    // above and two single pixels here. The exclusive-or is nonzero exactly when the old and new
    // pixel differ.
    for (; x < width; ++x) {
        u16 old;
        std::memcpy(&old, to + x * 2, 2);
        differs |= static_cast<u64>(old ^ table[from[x]]);
        std::memcpy(to + x * 2, &table[from[x]], 2);
    }
    return differs != 0;
}

// A hash of a transfer's source pixels and of the pixel table.
u64 transferHash(const u8* source, int pitch, int sx, int sy, int w, int h) {
    host::ByteHash hash;
    // The table is part of the hash because the same source bytes give other screen pixels after a
    // palette change. The source is added row by row, so bytes between the end of a row and the
    // next pitch step have no effect.
    hash.add(reinterpret_cast<const u8*>(video_pixel_table), sizeof video_pixel_table);
    for (int y = 0; y < h; ++y)
        hash.add(source + static_cast<ptrdiff_t>(sy + y) * pitch + sx, static_cast<size_t>(w));
    return hash.value();
}

// Right and bottom are exclusive here, unlike in Rect: a memo with dx = 0 and w = 10 does not
// overlap a rectangle whose left is 10.
bool overlaps(const TransferMemo& m, const host::SurfaceRect& r) {
    return m.dx < r.right && r.left < m.dx + m.w && m.dy < r.bottom && r.top < m.dy + m.h;
}

void blit16(const u8* source, int pitch, int sx, int sy, int w, int h, int dx, int dy, int key) {
    ScreenState& s = g_screen;
    if (!s.active || !s.is16) return;
    host::LockedSurface lk;
    if (!lockDraw(lk)) return;
    // The rows where a pixel changed, across the transfer's columns: a
    // transfer of what the screen shows already (the menus' animations
    // transfer their rectangles every pass) gives the display nothing to
    // show again. When the same rectangle was transferred last from pixels
    // that hash the same and nothing has written the surface there since,
    // the screen is not even read.
    host::SurfaceRect changed{};
    if (lk.format.bits == 16 && clipTransfer(lk, sx, sy, w, h, dx, dy)) {
        // The stamp is taken after the lock, since locking may first have to restore the surface,
        // and before the rows are written.
        const u64 stamp = s.display->writeStamp(s.drawSurface);
        const u64 hash = transferHash(source, pitch, sx, sy, w, h);
        TransferMemo* memo = nullptr;
        // The search uses the clipped rectangle and the key, not the hash. A transfer of new
        // pixels to a known place therefore finds its old memo and updates it, instead of using up
        // a second slot.
        for (TransferMemo& m : s.memos)
            if (m.stamp != 0 && m.dx == dx && m.dy == dy && m.w == w && m.h == h && m.key == key)
                memo = &m;
        if (memo && memo->stamp == stamp && memo->hash == hash) {
            // The surface is locked by now, so this early way out must unlock too; the empty
            // rectangle says that nothing changed.
            s.display->unlockChanged(s.drawSurface, changed);
            return;
        }
        // Starting with first = h and end = 0 makes first < end false until a row changes. If rows
        // 3 and 7 of 10 change, the result is the band 3 to 8 with an exclusive end, including the
        // unchanged rows between them.
        int first = h, end = 0;
        for (int y = 0; y < h; ++y) {
            const u8* src = source + static_cast<ptrdiff_t>(sy + y) * pitch + sx;
            u8* dst = lk.pixels + static_cast<ptrdiff_t>(dy + y) * lk.pitch + dx * 2;
            if (!transferRow(src, dst, w, key)) continue;
            first = std::min(first, y);
            end = y + 1;
        }
        if (first < end) {
            changed = {dx, dy + first, dx + w, dy + end};
            // What other transfers left there is gone.
            for (TransferMemo& m : s.memos)
                if (&m != memo && overlaps(m, changed)) m = TransferMemo{};
        }
        // Without a memo for this place, the next slot in turn is reused, so after sixteen new
        // rectangles the one stored first is replaced.
        if (!memo) {
            memo = &s.memos[s.nextMemo];
            s.nextMemo = (s.nextMemo + 1) % kTransferMemos;
        }
        *memo = {dx, dy, w, h, key, hash, stamp};
    }
    // Reached also when the depth did not fit or clipping left nothing, in which case the
    // rectangle is still empty.
    s.display->unlockChanged(s.drawSurface, changed);
}

// Copies the previous frame's rectangles from the front into the back buffer.
void syncBack() {
    ScreenState& s = g_screen;
    // List rectangles have inclusive edges and surface rectangles exclusive ones, hence the + 1 on
    // right and bottom. Emptying the list afterwards means a second call before the next flip
    // copies nothing.
    for (RectNode* n = s.previousFrame; n; n = n->next) {
        const Rect& r = n->rect;
        s.display->copyRect(s.backSurface, r.left, r.top, s.frontSurface,
                            {r.left, r.top, r.right + 1, r.bottom + 1}, true);
    }
    rectReleaseList(s.previousFrame);
    s.previousFrame = nullptr;
}

void callPaletteHook() {
    if (g_screen.paletteHook) g_screen.paletteHook();
}

// Multiplying by 4 takes 6-bit components to the 8-bit scale placeChannel expects, so 63 becomes
// 252. The entries pointer refers to the colour for index first, not to the start of a whole
// palette.
void setRange16(const u8* entries, int first, int count) {
    for (int i = 0; i < count; ++i) {
        const u8* c = entries + i * 3;
        video_pixel_table[first + i] =
            static_cast<u16>(placeChannel(c[0] * 4u, video_pixel_format.red) |
                             placeChannel(c[1] * 4u, video_pixel_format.green) |
                             placeChannel(c[2] * 4u, video_pixel_format.blue));
    }
    // Every pixel on the screen depends on the table: draw everything again.
    if (g_screen.refreshAll) g_screen.refreshAll(g_screen.rect);
}

void setRange8(const u8* entries, int first, int count) {
    // The fixed size is enough because video_set_palette_range has already refused a count that
    // would run past index 255.
    host::PaletteEntry e[256];
    for (int i = 0; i < count; ++i)
        e[i] = {static_cast<u8>(entries[i * 3] * 4), static_cast<u8>(entries[i * 3 + 1] * 4),
                static_cast<u8>(entries[i * 3 + 2] * 4), 4 /* no collapse */};
    g_screen.display->setPaletteEntries(g_screen.palette, first, count, e);
}

// The common steps of every mode function.
int setModeAndHooks(int width, int height, int bits) {
    // When the mode cannot be set, the rectangle and the transfer pointers keep their earlier
    // values.
    if (video_set_mode(width, height, bits) != 0) return -1;
    // Edges are inclusive, so 640 x 480 gives {0, 0, 639, 479}.
    g_screen.rect = {0, 0, width - 1, height - 1};
    if (!g_screen.cpuTested) video_check_cpu(1);
    // This runs on each successful mode set, so a video_check_cpu(0) made earlier is undone by the
    // next mode on a processor with MMX.
    if (g_screen.cpuMmx) video_use_mmx = 1;
    if (bits == 16) {
        video_screen_blit = video_blit_to_screen16;
        video_cursor_blit = video_blit16_rect;
        video_cursor_blit_trans = video_blit16_trans;
    } else {
        video_screen_blit = video_blit_to_screen;
        video_cursor_blit = video_blit_to_screen;
        // There is no keyed cursor transfer in 8-bit modes, so callers must test this pointer
        // before using it.
        video_cursor_blit_trans = nullptr;
    }
    return 0;
}

int setMode16(int width, int height) {
    ScreenState& s = g_screen;
    const VideoLayerHooks& L = s.layer;
    // The 16-bit mode depends on the layer for its display and surfaces, so the needed hooks are
    // checked before anything is created and a refusal here leaves nothing to undo.
    if (!L.createDisplay || !L.init || !L.createSurface || !L.surfaces || !L.release) {
        debug_printf("screen: no 3D layer for the 16-bit mode\n");
        return -1;
    }
    if (!L.createDisplay(s.display) || !s.display) {
        s.display.reset();
        return -1;
    }
    auto fail = [&]() {
        L.release();  // the layer leaves nothing behind, then the object goes
        s.display.reset();
        return -1;
    };
    if (s.display->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen) !=
        host::Result::Ok)
        return fail();
    if (s.display->setMode(width, height, 16) != host::Result::Ok) return fail();
    if (!L.init(s.display.get()) || !L.createSurface(0, 0)) return fail();
    host::SurfaceId render = 0, front = 0;
    L.surfaces(render, front);
    host::SurfaceDesc desc;
    if (!front || !render || s.display->describe(front, desc) != host::Result::Ok) return fail();
    // The state is filled in once the last step that can fail has passed, so a failed attempt does
    // not leave is16 set.
    s.is16 = true;
    s.frontSurface = front;
    s.backSurface = render;
    // Drawing goes straight to the front surface until video_set_page_flip moves it to the back
    // buffer.
    s.drawSurface = s.restoreSurface = front;
    s.pageFlip = false;
    s.palette = 0;
    // The shift lines up bit 7 of an 8-bit component with the top bit of the mask. For 0xF800 that
    // is 15 - 7 = 8, for 0x07E0 it is 3, and for 0x001F it is -3, a shift to the right.
    auto channel = [](u32 mask) { return VideoPixelChannel{mask, highestBit(mask) - 7}; };
    video_pixel_format.red = channel(desc.format.redMask);
    video_pixel_format.green = channel(desc.format.greenMask);
    video_pixel_format.blue = channel(desc.format.blueMask);
    return 0;
}

int setMode8(int width, int height) {
    ScreenState& s = g_screen;
    if (host::displaySystem().create(0, s.display) != host::Result::Ok || !s.display) {
        s.display.reset();
        return -1;
    }
    // Can be called after any step: a surface or palette id of 0 means it was not created and is
    // skipped. The display goes last because it is needed to release the other two.
    auto fail = [&]() {
        if (s.frontSurface) s.display->release(s.frontSurface);
        if (s.palette) s.display->releasePalette(s.palette);
        s.frontSurface = 0;
        s.palette = 0;
        s.display.reset();
        return -1;
    };
    if (s.display->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen) !=
        host::Result::Ok)
        return fail();
    if (s.display->setMode(width, height, 8) != host::Result::Ok) return fail();
    host::SurfaceDesc desc;
    desc.caps = host::kSurfacePrimary;
    if (s.display->createSurface(desc, s.frontSurface) != host::Result::Ok) {
        // Set to 0 so that fail does not release a surface that was not created.
        s.frontSurface = 0;
        return fail();
    }
    // A grey ramp gives the new palette defined colours until the first video_set_palette call.
    host::PaletteEntry grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
    if (s.display->createPalette(host::kPalette8Bit | host::kPaletteAllow256, grey, s.palette) !=
        host::Result::Ok) {
        s.palette = 0;
        return fail();
    }
    if (s.display->attachPalette(s.frontSurface, s.palette) != host::Result::Ok) return fail();
    s.drawSurface = s.restoreSurface = s.frontSurface;
    return 0;
}

int unavailable() { return -1; }

}  // namespace

void video_set_layer_hooks(const VideoLayerHooks* hooks) {
    g_screen.layer = hooks ? *hooks : VideoLayerHooks{};
}

// ---- Modes ------------------------------------------------------------------------------

int video_mode_320x200() { return setModeAndHooks(320, 200, 8); }
int video_mode_640x480x16() { return setModeAndHooks(640, 480, 16); }
int video_mode_unavailable1() { return unavailable(); }
int video_mode_320x400() { return setModeAndHooks(320, 400, 8); }
int video_mode_unavailable2() { return unavailable(); }
int video_mode_640x400() { return setModeAndHooks(640, 400, 8); }
int video_mode_unavailable3() { return unavailable(); }
int video_mode_800x600() { return setModeAndHooks(800, 600, 8); }
int video_mode_unavailable4() { return unavailable(); }
int video_mode_1024x768() { return setModeAndHooks(1024, 768, 8); }
int video_mode_unavailable5() { return unavailable(); }
int video_mode_1280x1024() { return setModeAndHooks(1280, 1024, 8); }
int video_mode_320x240() { return setModeAndHooks(320, 240, 8); }
int video_mode_640x480() { return setModeAndHooks(640, 480, 8); }
// Any nonzero value of doubled is refused before the current mode is touched.
int video_mode_custom(int width, int height, int doubled) {
    if (doubled) return -1;
    return setModeAndHooks(width, height, 8);
}

// Pairs each size with the function that sets it. The 640 x 480 entry is the 16-bit mode; the
// 8-bit modes 640 x 480 and 320 x 240 have functions but no entry here. The entries with an
// unavailable function return -1 and change nothing.
const VideoModeEntry video_mode_table[kVideoModeCount] = {
    {320, 200, video_mode_320x200},       {640, 480, video_mode_640x480x16},
    {640, 240, video_mode_unavailable1},  {320, 400, video_mode_320x400},
    {640, 200, video_mode_unavailable2},  {640, 400, video_mode_640x400},
    {800, 300, video_mode_unavailable3},  {800, 600, video_mode_800x600},
    {1024, 384, video_mode_unavailable4}, {1024, 768, video_mode_1024x768},
    {1280, 512, video_mode_unavailable5}, {1280, 1024, video_mode_1280x1024},
};

// With a display present the function calls itself once after releasing it, and the inner call
// then takes the path for a fresh start. If that fails, no display is left, since the old one has
// already been given up.
int video_set_mode(int width, int height, int bits) {
    ScreenState& s = g_screen;
    if (s.display) {
        // A mode switch: release everything, set the new mode from scratch
        // and carry the palette over.
        u8 saved[768];
        // The palette must be read before releaseDisplay, which drops the palette object and
        // clears is16. It is copied because the pointer leads to a shared buffer that later reads
        // overwrite.
        const u8* pal = video_get_palette();
        if (pal) std::memcpy(saved, pal, sizeof saved);
        releaseDisplay();
        int r = video_set_mode(width, height, bits);
        if (r == 0 && pal) video_set_palette(saved);
        return r;
    }
    s.is16 = false;
    if (bits == 16) return setMode16(width, height);
    if (bits == 8) return setMode8(width, height);
    return -1;
}

void video_release() { releaseDisplay(); }

int video_create_main_window() { return 0; }  // the host makes its window with the mode

int cpu_has_mmx() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx") ? 1 : 0;
#else
    return 0;
#endif
}

void video_check_cpu(int allow) {
    // The processor is asked once and the answer kept. Without MMX, allow has no effect and
    // video_use_mmx stays as it was.
    if (!g_screen.cpuTested) {
        g_screen.cpuMmx = cpu_has_mmx() != 0;
        g_screen.cpuTested = true;
    }
    if (g_screen.cpuMmx) video_use_mmx = allow;
}

// ---- Transfers ------------------------------------------------------------------------

void video_blit_to_screen(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                          int dx, int dy) {
    (void)height;
    if (!g_screen.active || !source) return;
    host::LockedSurface lk;
    if (!lockDraw(lk)) return;
    // A surface of another depth is left untouched, because the copy moves one byte per pixel
    // without conversion. The unlock below runs in either case.
    if (lk.format.bits == 8 && clipTransfer(lk, sx, sy, width, h, dx, dy))
        blit_copy(source + static_cast<ptrdiff_t>(sy) * pitch + sx, width, h, pitch,
                  lk.pixels + static_cast<ptrdiff_t>(dy) * lk.pitch + dx, lk.pitch);
    g_screen.display->unlock(g_screen.drawSurface);
}

void video_blit16_rect(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                       int dx, int dy) {
    (void)height;
    // While page flipping is on, the area must be noted so that the next flip can copy it into the
    // other buffer. The edges are inclusive: dx = 10 and width = 5 give columns 10 to 14.
    if (g_screen.pageFlip && width > 0 && h > 0)
        video_add_dirty_rect({dx, dy, dx + width - 1, dy + h - 1});
    if (source) blit16(source, pitch, sx, sy, width, h, dx, dy, -1);
}

void video_blit_to_screen16(const u8* source, int pitch, int height, int sx, int sy, int width,
                            int h, int dx, int dy) {
    video_blit16_rect(source, pitch, height, sx, sy, width, h, dx, dy);
}

void video_blit_rgb555(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                       int dx, int dy) {
    (void)height;
    ScreenState& s = g_screen;
    if (!s.active || !s.is16 || !source) return;
    if (s.pageFlip && width > 0 && h > 0)
        video_add_dirty_rect({dx, dy, dx + width - 1, dy + h - 1});
    host::LockedSurface lk;
    if (!lockDraw(lk)) return;
    if (lk.format.bits == 16 && clipTransfer(lk, sx, sy, width, h, dx, dy)) {
        for (int y = 0; y < h; ++y) {
            // The pitch counts bytes while sx counts pixels, so only sx is doubled for the
            // two-byte source pixels.
            const u8* src = source + static_cast<ptrdiff_t>(sy + y) * pitch + sx * 2;
            u8* dst = lk.pixels + static_cast<ptrdiff_t>(dy + y) * lk.pitch + dx * 2;
            for (int x = 0; x < width; ++x) {
                // Building the value from single bytes reads the source as low byte first,
                // whatever its alignment.
                const u32 p = src[2 * x] | (src[2 * x + 1] << 8);
                // Each 5-bit component widened to 8 bits, placed as the screen wants.
                const u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
                // Repeating the top bits below makes the full range reach the end of the 8-bit
                // scale: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
                const u16 out =
                    static_cast<u16>(placeChannel((r << 3) | (r >> 2), video_pixel_format.red) |
                                     placeChannel((g << 3) | (g >> 2), video_pixel_format.green) |
                                     placeChannel((b << 3) | (b >> 2), video_pixel_format.blue));
                std::memcpy(dst + x * 2, &out, 2);
            }
        }
    }
    s.display->unlock(s.drawSurface);
}

host::DisplayDevice* video_get_display() { return g_screen.display.get(); }

u32 video_set_present_interval(u32 ms) {
    return g_screen.display ? g_screen.display->setPresentInterval(ms) : 0;
}

void video_flush_present() {
    if (g_screen.display) g_screen.display->flushPresent();
}

// Masking the key keeps it in 0-255, so a negative value cannot turn into the plain transfer that
// blit16 makes for -1. Unlike video_blit16_rect, this records no dirty rectangle.
void video_blit16_trans(const u8* source, int pitch, int height, int sx, int sy, int width, int h,
                        int dx, int dy, int key) {
    (void)height;
    if (source) blit16(source, pitch, sx, sy, width, h, dx, dy, key & 0xFF);
}

// ---- Palettes ----------------------------------------------------------------------------

void video_set_palette_range(const u8* entries, int first, int count) {
    ScreenState& s = g_screen;
    // A range that does not fit is refused whole, not shortened: first = 250 with count = 6 ends
    // at index 255 and passes, while count = 7 does nothing.
    if (!entries || first < 0 || count <= 0 || first + count > 256) return;
    if (s.is16)
        setRange16(entries, first, count);
    else if (s.display && s.palette)
        setRange8(entries, first, count);
    else
        return;
    // The hook runs after the new colours are in place, and is not called when there was no mode
    // to receive them.
    callPaletteHook();
}

void video_set_palette(const u8* palette768) { video_set_palette_range(palette768, 0, 256); }

void video_set_palette_entry(int index, int r, int g, int b) {
    const u8 e[3] = {static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
    video_set_palette_range(e, index, 1);
}

// Returns a buffer that the next call overwrites, so callers that keep the colours must copy them.
// The result is null when no palette can be read.
u8* video_get_palette() {
    ScreenState& s = g_screen;
    if (s.is16) {
        // In 16-bit modes the colours are recovered from the pixel table and can lose low bits. In
        // a five-bit channel 63 is stored as 252 >> 3 = 31 and read back as 248 / 4 = 62.
        for (int i = 0; i < 256; ++i) {
            const u16 p = video_pixel_table[i];
            s.paletteBuffer[i * 3] = static_cast<u8>(takeChannel(p, video_pixel_format.red) / 4);
            s.paletteBuffer[i * 3 + 1] =
                static_cast<u8>(takeChannel(p, video_pixel_format.green) / 4);
            s.paletteBuffer[i * 3 + 2] =
                static_cast<u8>(takeChannel(p, video_pixel_format.blue) / 4);
        }
        return s.paletteBuffer;
    }
    if (!s.display || !s.palette) return nullptr;
    host::PaletteEntry e[256];
    if (s.display->paletteEntries(s.palette, 0, 256, e) != host::Result::Ok) return nullptr;
    for (int i = 0; i < 256; ++i) {
        s.paletteBuffer[i * 3] = e[i].red / 4;
        s.paletteBuffer[i * 3 + 1] = e[i].green / 4;
        s.paletteBuffer[i * 3 + 2] = e[i].blue / 4;
    }
    return s.paletteBuffer;
}

// Reads a single colour without touching the shared buffer of video_get_palette. On -1 the outputs
// are left as they were.
int video_get_palette_entry(int index, int* r, int* g, int* b) {
    ScreenState& s = g_screen;
    if (index < 0 || index > 255 || !r || !g || !b) return -1;
    if (s.is16) {
        const u16 p = video_pixel_table[index];
        *r = static_cast<int>(takeChannel(p, video_pixel_format.red) / 4);
        *g = static_cast<int>(takeChannel(p, video_pixel_format.green) / 4);
        *b = static_cast<int>(takeChannel(p, video_pixel_format.blue) / 4);
        return 0;
    }
    host::PaletteEntry e;
    if (!s.display || !s.palette ||
        s.display->paletteEntries(s.palette, index, 1, &e) != host::Result::Ok)
        return -1;
    *r = e.red / 4, *g = e.green / 4, *b = e.blue / 4;
    return 0;
}

void video_set_palette_hook(VideoPaletteHook hook) { g_screen.paletteHook = hook; }

// ---- Page flipping -------------------------------------------------------------------------

void video_set_page_flip(int on) {
    ScreenState& s = g_screen;
    if (!s.is16 || (on != 0) == s.pageFlip) return;
    if (on) {
        // The back buffer's contents are unknown at this point, so the whole screen is listed as
        // the previous frame. The first sync then copies the front picture wherever nothing new
        // has been drawn.
        releaseLists();
        RectNode* whole = rect_alloc();
        if (whole) {
            whole->rect = s.rect;
            whole->next = nullptr;
        }
        s.previousFrame = whole;
        s.drawSurface = s.backSurface;
        s.pageFlip = true;
    } else {
        // The back buffer is completed and shown before drawing returns to the front surface, so
        // what was drawn since the last flip is not lost. The list of this frame can then go, as
        // there is no other buffer to bring up to date.
        syncBack();
        rectReleaseList(s.thisFrame);
        s.thisFrame = nullptr;
        s.display->flip(s.frontSurface, true);
        s.drawSurface = s.frontSurface;
        s.pageFlip = false;
    }
}

void video_add_dirty_rect(const Rect& r) {
    ScreenState& s = g_screen;
    if (!s.is16 || !s.pageFlip || r.right < r.left || r.bottom < r.top) return;
    // Taking r out of previousFrame keeps syncBack from copying old pixels over the new drawing:
    // with the whole 640 x 480 screen listed, r = {0, 0, 639, 99} leaves {0, 100, 639, 479}.
    // Taking it out of thisFrame as well keeps that list free of overlaps when r is added.
    rect_clip_list(&s.previousFrame, r);
    rect_clip_list(&s.thisFrame, r);
    RectNode* n = rect_alloc();
    if (!n) return;
    n->rect = r;
    n->next = s.thisFrame;
    s.thisFrame = n;
}

void video_flip() {
    ScreenState& s = g_screen;
    if (!s.is16 || !s.pageFlip) return;
    // The order matters: the back buffer must be complete before it is shown. syncBack also
    // empties previousFrame, so handing it the nodes of thisFrame afterwards loses none of them.
    syncBack();
    s.display->flip(s.frontSurface, true);
    s.previousFrame = s.thisFrame;
    s.thisFrame = nullptr;
}

void video_sync_back_buffer() {
    if (!g_screen.is16 || !g_screen.pageFlip) return;
    // Brings the back buffer up to date without showing it. The next video_flip has nothing left
    // to copy, since the list is empty by then.
    syncBack();
}

// ---- Seams and tests ------------------------------------------------------------------------

void screenSetActive(bool active) { g_screen.active = active; }

void screenSetRefreshHook(void (*refreshAll)(const Rect&)) { g_screen.refreshAll = refreshAll; }

const Rect& screenRect() { return g_screen.rect; }

// The display and list pointers are the live ones, not copies. The caller must not free them or
// hold them across a flip, a mode change or a reset.
ScreenView screenView() {
    const ScreenState& s = g_screen;
    return {s.display.get(), s.is16,    s.pageFlip,      s.drawSurface, s.frontSurface,
            s.backSurface,   s.palette, s.previousFrame, s.thisFrame};
}

void screenReset() {
    // The display goes first, because its release needs the layer hook and the rectangle lists
    // that the assignment below wipes. The palette and refresh hooks are cleared with the rest of
    // the state and must be set again.
    releaseDisplay();
    VideoLayerHooks layer = g_screen.layer;  // registered once at start; survives resets
    g_screen = ScreenState{};
    g_screen.layer = layer;
    video_use_mmx = 0;
    video_screen_blit = video_cursor_blit = nullptr;
    video_cursor_blit_trans = nullptr;
    std::memset(video_pixel_table, 0, sizeof video_pixel_table);
    video_pixel_format = {};
}
