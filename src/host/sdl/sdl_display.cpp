#include "host/sdl/sdl_display.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/bytehash.h"
#include "host/process.h"

// Xlib's connection record, known here only by name.
struct _XDisplay;

namespace host::sdl {

namespace {

// When set, the first present writes the wall-clock time (ms since the
// epoch) to standard error, so a test can measure the time from launch to
// the first frame.
constexpr const char* kReportFirstFrame = "ZOR_SDL_REPORT_FIRST_FRAME";

// The largest rectangle of the picture's aspect ratio centred in the window.
SDL_Rect letterbox(int windowWidth, int windowHeight, int width, int height) {
    const double scale = std::min(static_cast<double>(windowWidth) / width,
                                  static_cast<double>(windowHeight) / height);
    SDL_Rect r;
    r.w = std::max(1, static_cast<int>(width * scale + 0.5));
    r.h = std::max(1, static_cast<int>(height * scale + 0.5));
    r.w = std::min(r.w, windowWidth);
    r.h = std::min(r.h, windowHeight);
    r.x = (windowWidth - r.w) / 2;
    r.y = (windowHeight - r.h) / 2;
    return r;
}

bool g_displayLost = false;

// Xlib's handler of a broken connection; it must not return.
int endOnLostDisplay(_XDisplay*) {
    // Met again while the game ends: end at once.
    if (g_displayLost) std::_Exit(1);
    g_displayLost = true;
    std::fprintf(stderr, "display: the connection to the display was lost: the game ends\n");
    exitProcess(1);
}

// Under X, Xlib (loaded by SDL) gets the handler above.
void watchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(_XDisplay*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        set(endOnLostDisplay);
    dlclose(xlib);  // SDL's own reference keeps it loaded
}

// Blackens the window surface around the picture's rectangle.
void clearBorders(SDL_Surface* ws, const SDL_Rect& picture) {
    const Uint32 black = SDL_MapRGB(ws->format, 0, 0, 0);
    const SDL_Rect borders[] = {
        {0, 0, ws->w, picture.y},
        {0, picture.y + picture.h, ws->w, ws->h - picture.y - picture.h},
        {0, picture.y, picture.x, picture.h},
        {picture.x + picture.w, picture.y, ws->w - picture.x - picture.w, picture.h},
    };
    for (const SDL_Rect& b : borders)
        if (b.w > 0 && b.h > 0) SDL_FillRect(ws, &b, black);
}

}  // namespace

struct SdlPresenter::Impl {
    SDL_Window* window = nullptr;
    std::string title = "zor";  // until the program names its window
    int width = 0;
    int height = 0;
    bool is16 = true;
    bool presented = false;
    bool videoStarted = false;
    bool surfaceFailed = false;  // reported once
    std::vector<u32> converted;  // 8-bit frames expanded through the palette
    std::vector<u8> rowOut;      // rows in the window's format, converted at once

    // Window surface: the picture at its own size in the window's format,
    // when it has to be scaled.
    SDL_Surface* frame = nullptr;

    // Renderer: a streaming texture of the frames' depth.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    // What the window shows: the frame's rows and its palette (8-bit
    // frames; kept for the renderer, the window surface holds its own
    // picture), the frame's shape and the window's size then. Stale when
    // the window must be drawn again whatever the frame (exposed, resized,
    // nothing shown yet).
    std::vector<u8> shownRows;
    std::vector<PaletteEntry> shownPalette;
    const SDL_Surface* shownSurface = nullptr;  // the window surface drawn last
    int shownWidth = 0, shownHeight = 0, shownBits = 0;
    int shownWindowWidth = 0, shownWindowHeight = 0;
    bool stale = true;

    // Whether the window shows this frame already; if not, the frame is
    // kept as the one it is about to show.
    bool alreadyShown(const LockedSurface& front, const PaletteEntry* palette) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        const int bits = front.format.bits;
        const size_t rowBytes = static_cast<size_t>(front.width) * (bits == 16 ? 2 : 1);
        const bool sameShape = !stale && front.width == shownWidth && front.height == shownHeight &&
                               bits == shownBits && ww == shownWindowWidth &&
                               wh == shownWindowHeight;
        bool same = sameShape && (bits == 16 || !palette ||
                                  std::equal(palette, palette + 256, shownPalette.begin()));
        for (int y = 0; same && y < front.height; ++y)
            same = std::memcmp(shownRows.data() + y * rowBytes,
                               front.pixels + static_cast<size_t>(y) * front.pitch, rowBytes) == 0;
        if (same) return true;
        shownRows.resize(rowBytes * front.height);
        for (int y = 0; y < front.height; ++y)
            std::memcpy(shownRows.data() + y * rowBytes,
                        front.pixels + static_cast<size_t>(y) * front.pitch, rowBytes);
        shownPalette.assign(256, PaletteEntry{});
        if (palette) std::copy(palette, palette + 256, shownPalette.begin());
        shownWidth = front.width, shownHeight = front.height, shownBits = bits;
        shownWindowWidth = ww, shownWindowHeight = wh;
        stale = false;
        return false;
    }

    // Whether the window surface must be drawn in full: it is new, or the
    // frame or the window changed shape, or the window was exposed. Notes
    // the shape as the one shown.
    bool wholeSurface(const LockedSurface& front, const SDL_Surface* ws) {
        const int bits = static_cast<int>(front.format.bits);
        const bool whole = stale || ws != shownSurface || front.width != shownWidth ||
                           front.height != shownHeight || bits != shownBits ||
                           ws->w != shownWindowWidth || ws->h != shownWindowHeight;
        shownSurface = ws;
        shownWidth = front.width, shownHeight = front.height, shownBits = bits;
        shownWindowWidth = ws->w, shownWindowHeight = ws->h;
        stale = false;
        return whole;
    }

    // A hash of each row of the frame as last converted (0: not known),
    // and the palette of an 8-bit frame then: a row whose hash is the same
    // has not changed, and what `to` holds of it is already right. A frame
    // flipped in whole is read, and only its changed rows converted.
    std::vector<u64> rowHashes;
    std::vector<PaletteEntry> convertedPalette;

    static u64 rowHash(const u8* row, size_t bytes) {
        ByteHash hash;
        hash.add(row, bytes);
        return hash.value();
    }

    // Bytes of rows that a narrower change converts in one call (each call
    // of SDL's conversion sets up a blit).
    static constexpr size_t kConvertBytes = 16384;

    // What one conversion reads and writes: the frame (and the palette of
    // an 8-bit one), and the target's rows: the window's own surface or the
    // frame to be scaled, in `format`, `bytes` a pixel, `to` the target's
    // pixel of the frame's origin.
    struct Conversion {
        const LockedSurface& front;
        const PaletteEntry* palette;
        Uint32 format;
        u8* to;
        int toPitch;
        int bytes;
    };

    // The target's rows that a conversion changed, from `first` to before
    // `end` (none while first >= end).
    struct RowsWritten {
        int first;
        int end;
    };

    static const u8* frameRow(const LockedSurface& front, int y) {
        return front.pixels + static_cast<size_t>(y) * front.pitch;
    }

    // Converts the frame into the target; returns the rectangle of the
    // frame that differs from what the target held (empty when none does).
    // Only `changed` is looked at (the display knows the rest the same),
    // unless `all` (what the target holds is not known). What the target
    // holds is the comparison, so no copy of the shown frame is kept beside
    // it.
    SurfaceRect convertInto(const Conversion& c, bool all, const SurfaceRect& changed) {
        const LockedSurface& front = c.front;
        rowOut.resize(std::max(static_cast<size_t>(front.width) * c.bytes, kConvertBytes));
        if (!is16) converted.resize(static_cast<size_t>(front.width));
        if (rowHashesStale(front, c.palette)) all = true;
        const SurfaceRect r = all ? SurfaceRect{0, 0, front.width, front.height}
                                  : SurfaceRect{std::max(changed.left, 0), std::max(changed.top, 0),
                                                std::min(changed.right, front.width),
                                                std::min(changed.bottom, front.height)};
        if (r.right <= r.left || r.bottom <= r.top) return {};
        RowsWritten written{r.bottom, r.top};
        if (r.left == 0 && r.right == front.width)
            convertChangedRows(c, r, all, written);
        else if (is16)
            convertColumns16(c, r, written);
        else
            convertColumns8(c, r, written);
        if (written.first >= written.end) return {};
        return {r.left, written.first, r.right, written.end};
    }

    // Whether the rows' hashes no longer tell what the target holds: the
    // frame's height, or an 8-bit frame's palette, is not the one of the
    // last conversion. Keeps the new ones.
    bool rowHashesStale(const LockedSurface& front, const PaletteEntry* palette) {
        bool outdated = false;
        if (rowHashes.size() != static_cast<size_t>(front.height)) {
            rowHashes.assign(static_cast<size_t>(front.height), 0);
            outdated = true;
        }
        if (is16) return outdated;
        const bool samePalette =
            palette ? convertedPalette.size() == 256 &&
                          std::equal(palette, palette + 256, convertedPalette.begin())
                    : convertedPalette.empty();
        if (samePalette) return outdated;
        if (palette)
            convertedPalette.assign(palette, palette + 256);
        else
            convertedPalette.clear();
        return true;
    }

    // Rows as wide as the frame: each whose hash changed (each one when
    // `all`) is converted.
    void convertChangedRows(const Conversion& c, const SurfaceRect& r, bool all,
                            RowsWritten& written) {
        const int width = c.front.width;
        const size_t frameRowBytes = static_cast<size_t>(width) * (is16 ? 2 : 1);
        const size_t spanBytes = static_cast<size_t>(width) * c.bytes;
        for (int y = r.top; y < r.bottom; ++y) {
            const u8* row = frameRow(c.front, y);
            u64& known = rowHashes[static_cast<size_t>(y)];
            const u64 hash = rowHash(row, frameRowBytes);
            if (!all && known != 0 && hash == known) continue;
            known = hash;
            if (is16)
                convertRows16(c, row, 1, 0, width);
            else
                convertRow8(c, row, 0, width);
            storeRows(c, y, 1, 0, spanBytes, written);
        }
    }

    // A narrower change of a 16-bit frame: its columns, as many rows in one
    // call as kConvertBytes holds.
    void convertColumns16(const Conversion& c, const SurfaceRect& r, RowsWritten& written) {
        const int count = r.right - r.left;
        const size_t spanBytes = static_cast<size_t>(count) * c.bytes;
        const int rowsAtOnce = static_cast<int>(std::max<size_t>(1, kConvertBytes / spanBytes));
        for (int y = r.top; y < r.bottom;) {
            const int rows = std::min(rowsAtOnce, r.bottom - y);
            convertRows16(c, frameRow(c.front, y), rows, r.left, count);
            storeRows(c, y, rows, r.left, spanBytes, written);
            y += rows;
        }
        forgetRowHashes(r);
    }

    // A narrower change of an 8-bit frame: its columns, a row at a time
    // (each is expanded through the palette first).
    void convertColumns8(const Conversion& c, const SurfaceRect& r, RowsWritten& written) {
        const int count = r.right - r.left;
        const size_t spanBytes = static_cast<size_t>(count) * c.bytes;
        for (int y = r.top; y < r.bottom; ++y) {
            convertRow8(c, frameRow(c.front, y), r.left, count);
            storeRows(c, y, 1, r.left, spanBytes, written);
        }
        forgetRowHashes(r);
    }

    // Rows converted in part: their hashes are not known.
    void forgetRowHashes(const SurfaceRect& r) {
        std::fill(rowHashes.begin() + r.top, rowHashes.begin() + r.bottom, 0);
    }

    // Converts `count` pixels from column `x` of `rows` 16-bit frame rows
    // from `row` into rowOut, `count` target pixels a row.
    void convertRows16(const Conversion& c, const u8* row, int rows, int x, int count) {
        SDL_ConvertPixels(count, rows, SDL_PIXELFORMAT_RGB565, row + x * 2, c.front.pitch, c.format,
                          rowOut.data(), count * c.bytes);
    }

    // The same for one 8-bit frame row, through the palette.
    void convertRow8(const Conversion& c, const u8* row, int x, int count) {
        expandRow(row + x, count, c.palette, converted.data());
        SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_XRGB8888, converted.data(), count * 4, c.format,
                          rowOut.data(), count * c.bytes);
    }

    // Writes `rows` rows of rowOut, `spanBytes` each, into the target from
    // frame row `y` and column `left`, each only where it differs from what
    // the target holds; notes the rows written.
    void storeRows(const Conversion& c, int y, int rows, int left, size_t spanBytes,
                   RowsWritten& written) {
        for (int k = 0; k < rows; ++k, ++y) {
            const u8* in = rowOut.data() + static_cast<size_t>(k) * spanBytes;
            u8* out =
                c.to + static_cast<size_t>(y) * c.toPitch + static_cast<size_t>(left) * c.bytes;
            if (std::memcmp(out, in, spanBytes) == 0) continue;
            std::memcpy(out, in, spanBytes);
            written.first = std::min(written.first, y);
            written.end = y + 1;
        }
    }

    static void expandRow(const u8* row, int width, const PaletteEntry* palette, u32* out) {
        for (int x = 0; x < width; ++x) {
            const u8 i = row[x];
            const PaletteEntry e = palette ? palette[i] : PaletteEntry{i, i, i, 0};
            out[x] = (u32(e.red) << 16) | (u32(e.green) << 8) | e.blue;
        }
    }

    void setDepth(bool frames16) {
        if (texture && frames16 != is16) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        is16 = frames16;
    }

    // The front surface as pixels SDL can convert: 16-bit frames as they
    // are, 8-bit ones expanded through the palette.
    void source(const LockedSurface& front, const PaletteEntry* palette, const void*& pixels,
                int& pitch, Uint32& format) {
        if (is16) {
            pixels = front.pixels, pitch = front.pitch, format = SDL_PIXELFORMAT_RGB565;
            return;
        }
        converted.resize(static_cast<size_t>(front.width) * front.height);
        for (int y = 0; y < front.height; ++y)
            expandRow(front.pixels + static_cast<size_t>(y) * front.pitch, front.width, palette,
                      converted.data() + static_cast<size_t>(y) * front.width);
        pixels = converted.data(), pitch = front.width * 4, format = SDL_PIXELFORMAT_XRGB8888;
    }
};

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) {}

SdlPresenter::~SdlPresenter() {
    if (g_displayLost) return;  // nothing of the display is left to free
    if (impl_->frame) SDL_FreeSurface(impl_->frame);
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlPresenter::setTitle(std::string_view title) {
    impl_->title.assign(title);
    if (impl_->window && !g_displayLost) SDL_SetWindowTitle(impl_->window, impl_->title.c_str());
}

std::string SdlPresenter::windowTitle() const {
    return impl_->window ? std::string(SDL_GetWindowTitle(impl_->window)) : std::string();
}

void SdlPresenter::setWindowSize(int width, int height) {
    if (impl_->window) SDL_SetWindowSize(impl_->window, width, height);
}

bool SdlPresenter::ensureWindow(int width, int height) {
    Impl& m = *impl_;
    if (!m.videoStarted) {
        // The window surface without GL: SDL's own software framebuffer.
        if (!options_.renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "display: no video: %s\n", SDL_GetError());
            return false;
        }
        m.videoStarted = true;
        watchForLostDisplay();
    }
    if (!m.window) {
        int scale = options_.windowScale < 1 ? 1 : options_.windowScale;
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        m.window = SDL_CreateWindow(m.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    640 * scale, 480 * scale, flags);
        if (!m.window) {
            std::fprintf(stderr, "display: no window: %s\n", SDL_GetError());
            return false;
        }
        if (options_.renderer) {
            m.renderer = SDL_CreateRenderer(m.window, -1, 0);
            if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
            if (!m.renderer) {
                std::fprintf(stderr, "display: no renderer: %s\n", SDL_GetError());
                return false;
            }
        }
    }
    if (m.renderer && (!m.texture || m.width != width || m.height != height)) {
        if (m.texture) SDL_DestroyTexture(m.texture);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options_.linear ? "linear" : "nearest");
        Uint32 format = m.is16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
        m.texture =
            SDL_CreateTexture(m.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m.texture) return false;
        SDL_RenderSetLogicalSize(m.renderer, width, height);  // letterboxed
    }
    m.width = width;
    m.height = height;
    return true;
}

void SdlPresenter::modeChanged(int width, int height, int bits) {
    if (g_displayLost) return;
    Impl& m = *impl_;
    m.setDepth(bits == 16);
    m.presented = false;
    m.stale = true;
    ensureWindow(width, height);
}

SdlPresenter::Shown SdlPresenter::presentToSurface(const LockedSurface& front,
                                                   const PaletteEntry* palette,
                                                   const SurfaceRect& changed) {
    Impl& m = *impl_;
    SDL_Surface* ws = SDL_GetWindowSurface(m.window);
    if (!ws) {
        if (!m.surfaceFailed)
            std::fprintf(stderr, "display: no window surface: %s\n", SDL_GetError());
        m.surfaceFailed = true;
        return Shown::Failed;
    }
    bool whole = m.wholeSurface(front, ws);
    const SDL_Rect picture = letterbox(ws->w, ws->h, front.width, front.height);
    if (whole) {
        // A new window surface is read (and mostly written) whole by the
        // rows' comparison below, and the frame by the conversion: their
        // pages are mapped in one go rather than a fault at a time (a frame
        // not drawn all over yet has pages nothing has touched).
        if (!SDL_MUSTLOCK(ws))
            mapPagesForReading(ws->pixels, static_cast<size_t>(ws->h) * ws->pitch);
        mapPagesForReading(front.pixels, static_cast<size_t>(front.height) * front.pitch);
        clearBorders(ws, picture);
    }
    SurfaceRect drawn{};
    if (picture.w == front.width && picture.h == front.height) {
        // At its own size the picture is converted straight into the window.
        if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return Shown::Failed;
        const int bytes = ws->format->BytesPerPixel;
        u8* at = static_cast<u8*>(ws->pixels) + static_cast<size_t>(picture.y) * ws->pitch +
                 static_cast<size_t>(picture.x) * bytes;
        drawn = m.convertInto({front, palette, ws->format->format, at, ws->pitch, bytes}, whole,
                              changed);
        if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
        // Only the rectangle drawn goes to the display.
        if (!whole && drawn.right > drawn.left && drawn.bottom > drawn.top) {
            const SDL_Rect r{picture.x + drawn.left, picture.y + drawn.top,
                             drawn.right - drawn.left, drawn.bottom - drawn.top};
            return SDL_UpdateWindowSurfaceRects(m.window, &r, 1) == 0 ? Shown::Drawn
                                                                      : Shown::Failed;
        }
    } else {
        if (!m.frame || m.frame->w != front.width || m.frame->h != front.height ||
            m.frame->format->format != ws->format->format) {
            if (m.frame) SDL_FreeSurface(m.frame);
            m.frame = SDL_CreateRGBSurfaceWithFormat(0, front.width, front.height, 32,
                                                     ws->format->format);
            if (!m.frame) return Shown::Failed;
            SDL_SetSurfaceBlendMode(m.frame, SDL_BLENDMODE_NONE);
            whole = true;
        }
        drawn = m.convertInto(
            {front, palette, m.frame->format->format, static_cast<u8*>(m.frame->pixels),
             m.frame->pitch, m.frame->format->BytesPerPixel},
            whole, changed);
        if (drawn.bottom > drawn.top || whole) {
            SDL_Rect to = picture;
            if (!options_.linear || SDL_SoftStretchLinear(m.frame, nullptr, ws, &to) != 0) {
                to = picture;
                SDL_BlitScaled(m.frame, nullptr, ws, &to);
            }
        }
    }
    // A still screen is written again every frame: the window keeps it.
    if (drawn.bottom <= drawn.top && !whole) return Shown::Unchanged;
    return SDL_UpdateWindowSurface(m.window) == 0 ? Shown::Drawn : Shown::Failed;
}

bool SdlPresenter::presentToRenderer(const LockedSurface& front, const PaletteEntry* palette) {
    Impl& m = *impl_;
    const void* pixels = nullptr;
    int pitch = 0;
    Uint32 format = 0;
    m.source(front, palette, pixels, pitch, format);
    SDL_UpdateTexture(m.texture, nullptr, pixels, pitch);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
    return true;
}

void SdlPresenter::present(const LockedSurface& front, const PaletteEntry* palette) {
    presentChanged(front, palette, {0, 0, front.width, front.height});
}

void SdlPresenter::presentChanged(const LockedSurface& front, const PaletteEntry* palette,
                                  const SurfaceRect& changed) {
    if (g_displayLost) return;
    Impl& m = *impl_;
    // Writes that changed no pixel: the window shows this frame already,
    // unless it must be drawn again whatever the frame.
    if (!m.stale && m.window && (changed.right <= changed.left || changed.bottom <= changed.top)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m.window, &ww, &wh);
        if (ww == m.shownWindowWidth && wh == m.shownWindowHeight) return;
    }
    m.setDepth(front.format.bits == 16);
    if (!ensureWindow(front.width, front.height)) {
        m.stale = true;
        return;
    }
    bool shown = false;
    if (m.renderer) {
        // A still screen is written again every frame: the window keeps it.
        if (m.alreadyShown(front, palette)) return;
        shown = presentToRenderer(front, palette);
    } else {
        const Shown result = presentToSurface(front, palette, changed);
        if (result == Shown::Unchanged) return;
        shown = result == Shown::Drawn;
    }
    if (!shown) {
        m.stale = true;
        return;
    }
    if (presents_ == 0 && std::getenv(kReportFirstFrame)) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "display: first frame at %lld ms\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    }
    m.presented = true;
    ++presents_;
}

void SdlPresenter::redrawNext() { impl_->stale = true; }

bool SdlPresenter::readBack(std::vector<u16>& out, int& width, int& height) {
    Impl& m = *impl_;
    if (!m.presented || !m.window) return false;
    if (m.renderer) {
        SDL_RenderClear(m.renderer);
        SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(m.renderer, &w, &h) != 0) return false;
        out.assign(static_cast<size_t>(w) * h, 0);
        if (SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGB565, out.data(), w * 2) !=
            0)
            return false;
        width = w, height = h;
        return true;
    }
    SDL_Surface* ws = SDL_GetWindowSurface(m.window);
    if (!ws) return false;
    out.assign(static_cast<size_t>(ws->w) * ws->h, 0);
    if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return false;
    const int r = SDL_ConvertPixels(ws->w, ws->h, ws->format->format, ws->pixels, ws->pitch,
                                    SDL_PIXELFORMAT_RGB565, out.data(), ws->w * 2);
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    width = ws->w, height = ws->h;
    return r == 0;
}

bool displayLost() { return g_displayLost; }

}  // namespace host::sdl
