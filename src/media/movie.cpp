/*
 * Plays movie files through the rpf player, either straight to the screen or through a window's
 * buffer, with subtitles under the picture. movieInit installs the player's hooks, movieSetFlags
 * picks the mode, moviePlay or moviePlayRect opens the file, and repeated movieStep calls advance
 * it. The player hands frames to directShow or bufferedShow, which record in g_movie where each
 * one went; drawSubtitles and movieEnd work from that record. Errors and aborts are only bits in
 * the state word until the next movieStep acts on them. movieEnd clears the mode, so flags must be
 * set again before each movie.
 */
#include "media/movie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "media/hooks.h"
#include "media/rpf.h"
#include "media/sound.h"
#include "shell/scale.h"

namespace {

// The state word.
constexpr int kError = 0x1;
constexpr int kAbort = 0x2;
constexpr int kDirect = 0x4;
constexpr int kCentre = 0x8;
constexpr int kWantSubtitles = 0x10;

constexpr int kSubtitleLine = 258;         // characters kept of a subtitle line
constexpr u32 kSubtitlePrint = 0x2000000;  // the print flag of the subtitle text
// Only the centring of the subtitle band uses this; the clipping of the band goes by the real
// screen height.
constexpr int kScreenLines = 480;          // the band formula's screen height

struct Subtitle {
    int frame = 0;
    std::string text;
};

struct MovieState {
    bool playing = false;
    int state = 0;
    bool scaled = false;
    int window = -1;
    int rectMode = 0;
    int rx = 0, ry = 0, rw = 0, rh = 0;  // the movie rectangle in the window
    DbFile* file = nullptr;
    int rowBytes = 0, height = 0;  // the frames last shown
    int shownX = 0, shownY = 0, shownW = 0, shownH = 0;
    int dirtyX = 0, dirtyY = 0;
    host::SurfaceId lastSurface = 0;
    bool lastHiColour = false;
    u8* lastFrame = nullptr;  // row bytes x height
    int lastRowBytes = 0, lastHeight = 0;
    // Kept in file order and taken from the front, so an entry with a late frame number holds back
    // those behind it.
    std::deque<Subtitle> subtitles;
    int subtitleFont = -1;
    const char* (*subtitleName)(const char*) = nullptr;
    int bandWidth = 0, lineHeight = 0;
    bool soundEnabled = false;
    Rect refreshRect{0, 0, -1, -1};  // the movie rectangle, for screen refreshes
    std::vector<u8> stretched;       // one stretched frame for direct scaled drawing
};

MovieState g_movie;

void* movieAlloc(size_t bytes) { return trackedMalloc(bytes, __FILE__, __LINE__); }
void movieFree(void* block) {
    if (block) trackedFree(block, __FILE__, __LINE__);
}

// The player's read hook: exactly the length asked, from the movie file.
int movieReadFile(void* handle, void* buffer, u32 length) {
    return db_fread(buffer, 1, length, static_cast<DbFile*>(handle)) == length ? 1 : 0;
}

// The entries are indexed as a whole palette: first 10 and count 5 read bytes 30 to 44. A range
// that leaves the 256 colours is ignored altogether.
void paletteHook(const u8* entries, int first, int count) {
    if (count > 0 && first >= 0 && first + count <= 256)
        video_set_palette_range(entries + first * 3, first, count);
}

void dropLastFrame() {
    if (g_movie.lastFrame) TRACKED_FREE(g_movie.lastFrame);
    g_movie.lastFrame = nullptr;
    g_movie.lastRowBytes = g_movie.lastHeight = 0;
}

// Records the frame for movieEnd, the subtitles and movieGetSpriteInfo. The row length and height
// are the whole frame's, while w and h are the dirty rectangle's. Direct drawing passes a screen
// position as x and y; buffered drawing passes the dirty rectangle's corner.
void remember(host::SurfaceId surface, int rowBytes, int height, int x, int y, int w, int h, int dx,
              int dy) {
    g_movie.rowBytes = rowBytes;
    g_movie.height = height;
    g_movie.shownX = x;
    g_movie.shownY = y;
    g_movie.shownW = w;
    g_movie.shownH = h;
    g_movie.dirtyX = dx;
    g_movie.dirtyY = dy;
    g_movie.lastSurface = surface;
}

bool frameIsHiColour(const host::LockedSurface& locked) { return locked.format.bits == 16; }

// Stretches one row of 8-bit pixels 4/3 wide: every 3 pixels a, b, c
// become a, b, c, c; the last 1 or 2 pixels are copied as they are.
void stretchRow(const u8* from, int count, u8* to) {
    // Eight pixels make two full groups and a rest of 2, so 4 + 4 + 2 = 10 bytes are written. The
    // target must have room for stretchedWidth(count) bytes.
    int i = 0;
    for (; i + 3 <= count; i += 3, to += 4) {
        to[0] = from[i];
        to[1] = from[i + 1];
        to[2] = from[i + 2];
        to[3] = from[i + 2];
    }
    for (; i < count; ++i) *to++ = from[i];
}

int stretchedWidth(int count) { return count / 3 * 4 + count % 3; }

// Direct drawing: straight to the screen, the dirty rectangle at its own
// place.
void directShow(host::SurfaceId surface, int rowBytes, int height, int dx, int dy, int dw, int dh,
                int x, int y) {
    host::DisplayDevice* display = video_get_display();
    if (!display) return;
    host::LockedSurface frame;
    if (display->lock(surface, frame, true) != host::Result::Ok) {
        // Nothing can be drawn, but the record is still kept, with the position the player passed
        // in.
        remember(surface, rowBytes, height, x, y, dw, dh, dx, dy);
        return;
    }
    const bool hi = frameIsHiColour(frame);
    const int bpp = hi ? 2 : 1;
    const int framePixels = rowBytes / bpp;
    Rect win{0, 0, -1, -1};
    wm_get_rect(g_movie.window, &win);
    if (g_movie.state & kCentre) {
        // The frame (not the last record's part of it) centred in the window.
        const int width = g_movie.scaled ? stretchedWidth(framePixels) : framePixels;
        x = (win.right - width - win.left + 1) / 2;
        y = (win.bottom - height - win.top + 1) / 2;
    } else {
        x = g_movie.rx + win.left;
        y = g_movie.ry + win.top;
    }
    remember(surface, rowBytes, height, x, y, dw, dh, dx, dy);
    // dx and dw count bytes, whereas the blits take pixels: on a 16-bit surface dx 64 and dw 128
    // become 32 and 64.
    const int px = dx / bpp, pw = dw / bpp;
    if (g_movie.scaled && !hi) {
        // The whole frame stretched (a stretch has no partial columns).
        const int w = stretchedWidth(framePixels);
        g_movie.stretched.resize(size_t(w) * size_t(height));
        for (int line = 0; line < height; ++line)
            stretchRow(frame.pixels + size_t(line) * size_t(frame.pitch), framePixels,
                       g_movie.stretched.data() + size_t(line) * size_t(w));
        video_screen_blit(g_movie.stretched.data(), w, height, 0, 0, w, height, x, y);
    } else if (hi) {
        video_blit_rgb555(frame.pixels, frame.pitch, height, px, dy, pw, dh, x + px, y + dy);
    } else {
        video_screen_blit(frame.pixels, frame.pitch, height, px, dy, pw, dh, x + px, y + dy);
    }
    // The blits above read frame.pixels, so the surface stays locked until they are done.
    display->unlock(surface);
}

// Buffered drawing: into the window's buffer, then the movie rectangle is
// drawn on the screen.
void bufferedShow(host::SurfaceId surface, int rowBytes, int height, int dx, int dy, int dw, int dh,
                  int, int) {
    if (g_movie.window < 0 || !wm_get(g_movie.window)) return;
    remember(surface, rowBytes, height, dx, dy, dw, dh, dx, dy);
    host::DisplayDevice* display = video_get_display();
    host::LockedSurface frame;
    if (!display || display->lock(surface, frame, true) != host::Result::Ok) return;
    if (frameIsHiColour(frame)) {
        // A window buffer holds palette indices only.
        g_movie.state |= kError;
        display->unlock(surface);
        return;
    }
    u8* buffer = wm_get_buffer(g_movie.window);
    // Every write below is bounded by these sizes. The rectangle test compares rx with winW - rw
    // instead of adding, so huge values cannot overflow: in a 640-wide window, an rw of 200 allows
    // rx up to 440.
    const int winW = wm_get_width(g_movie.window), winH = wm_get_height(g_movie.window);
    // The rectangle comes from a script: one that leaves the window is
    // refused like a stretch that does not fit.
    bool ok = g_movie.rx >= 0 && g_movie.ry >= 0 && g_movie.rw >= 0 && g_movie.rh >= 0 &&
              g_movie.rx <= winW - g_movie.rw && g_movie.ry <= winH - g_movie.rh;
    if (!ok) {
        // Nothing is drawn.
    } else if (!g_movie.scaled) {
        // The whole frame scaled into the movie rectangle.
        windowScaleBlit(buffer + size_t(g_movie.ry) * size_t(winW) + size_t(g_movie.rx), g_movie.rw,
                        g_movie.rh, winW, frame.pixels, rowBytes, height, frame.pitch);
    } else if (g_movie.rectMode == 0) {
        // Every row stretched across the whole window, clipped to its height.
        if (winW * 3 / 4 != rowBytes) {
            // A window 640 wide accepts only rows of 640 * 3 / 4 = 480 bytes, which stretch to
            // exactly 640.
            ok = false;
        } else {
            for (int line = 0; line < std::min(height, winH); ++line)
                stretchRow(frame.pixels + size_t(line) * size_t(frame.pitch), rowBytes,
                           buffer + size_t(line) * size_t(winW));
        }
    } else {
        // The stretched row must fit the rectangle, not just the window: 300 bytes become 400 and
        // need an rw of at least 400.
        if (stretchedWidth(rowBytes) > g_movie.rw) {
            ok = false;
        } else {
            for (int line = 0; line < std::min(height, g_movie.rh); ++line)
                stretchRow(frame.pixels + size_t(line) * size_t(frame.pitch), rowBytes,
                           buffer + size_t(g_movie.ry + line) * size_t(winW) + size_t(g_movie.rx));
        }
    }
    if (ok) {
        wm_draw_rect(g_movie.window, {g_movie.rx, g_movie.ry, g_movie.rx + g_movie.rw - 1,
                                      g_movie.ry + g_movie.rh - 1});
    } else {
        // Only marks the error. This runs inside the player, which movieEnd would close, so the
        // ending is left to the next movieStep.
        g_movie.state |= kError;
    }
    display->unlock(surface);
}

void loadSubtitles(const char* movieName) {
    g_movie.subtitles.clear();
    g_movie.bandWidth = screenRect().right + 1;
    g_movie.lineHeight = (text_height ? text_height() : 0) + 4;
    // Without a name hook the movie's own name is opened. The hook's string is used only within
    // this call.
    const char* name = g_movie.subtitleName ? g_movie.subtitleName(movieName) : movieName;
    debug_printf("Opening subtitle file %s\n", name ? name : "");
    DbFile* f = name ? db_fopen(name, "r") : nullptr;
    if (!f) {
        debug_printf("Couldn't open subtitle file %s\n", name ? name : "");
        // A missing subtitle file does not stop the movie; clearing the bit just turns
        // drawSubtitles off.
        g_movie.state &= ~kWantSubtitles;
        return;
    }
    int lines = 0;
    char line[kSubtitleLine + 2];
    while (db_fgets(line, sizeof line, f) && line[0]) {
        ++lines;
        // A longer line is cut: the rest of it is read and dropped.
        if (!std::strchr(line, '\n')) {
            char rest[64];
            while (db_fgets(rest, sizeof rest, f) && !std::strchr(rest, '\n')) {
            }
        }
        // The buffer can take 259 characters, so a full one is cut here to 258.
        line[kSubtitleLine] = '\0';
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        // The first colon splits the line, and later ones stay in the text: "120:Wait: stop" gives
        // frame 120 and "Wait: stop".
        char* colon = std::strchr(line, ':');
        if (!colon) {
            debug_printf("subtitle: couldn't parse %s\n", line);
            continue;
        }
        *colon = '\0';
        g_movie.subtitles.push_back(
            {std::atoi(line), std::string(colon + 1).substr(0, kSubtitleLine)});
    }
    db_fclose(f);
    debug_printf("Read %d subtitles\n", lines);
}

// The subtitles due by the frames shown, under the picture.
void drawSubtitles() {
    if (g_movie.subtitles.empty() || !(g_movie.state & kWantSubtitles) || g_movie.window < 0)
        return;
    const int fontHeight = text_height ? text_height() : 0;
    const int below = g_movie.shownY + g_movie.shownH;
    const int y = below + (kScreenLines - fontHeight - below) / 2;
    int lineHeight = g_movie.lineHeight;
    const int screenHeight = screenRect().bottom + 1;
    if (y + lineHeight > screenHeight) lineHeight = screenHeight - y;
    if (lineHeight <= 0 || y < 0) return;  // a band of no height is not drawn
    int shown = 0;
    rpfGetFrameStats(&shown, nullptr);
    u8* buffer = wm_get_buffer(g_movie.window);
    const int winW = wm_get_width(g_movie.window), winH = wm_get_height(g_movie.window);
    const int bandW = std::min(g_movie.bandWidth, winW);
    const int bandH = std::min(lineHeight, winH - y);
    // When several are due at once, each clears the band and prints over the one before, so the
    // last one stays visible.
    while (!g_movie.subtitles.empty() && g_movie.subtitles.front().frame <= shown) {
        if (buffer && bandW > 0 && bandH > 0)
            for (int line = 0; line < bandH; ++line)
                std::memset(buffer + size_t(y + line) * size_t(winW), 0, size_t(bandW));
        const FontScope font;
        if (g_movie.subtitleFont != -1) text_set_font(g_movie.subtitleFont);
        const u32 white = static_cast<u32>(color_rgb15_to_index(0x7FFF));
        mediaToolkitHooks().printRect(g_movie.window, g_movie.subtitles.front().text.c_str(),
                                      g_movie.bandWidth, lineHeight, 0, y, white | kSubtitlePrint,
                                      2);
        if (bandW > 0 && bandH > 0) wm_draw_rect(g_movie.window, {0, y, bandW - 1, y + bandH - 1});
        g_movie.subtitles.pop_front();
    }
}

int start(int window, const char* name) {
    // Done before the file is opened, so even a failed start leaves movieGetSpriteInfo with
    // nothing to give.
    dropLastFrame();
    g_movie.lastSurface = 0;
    DbFile* f = name ? db_fopen(name, "rb") : nullptr;
    if (!f) {
        debug_printf("Couldn't find movie file %s\n", name ? name : "");
        return 1;
    }
    g_movie.file = f;
    g_movie.window = window;
    g_movie.playing = true;
    // Clears this bit alone: the mode bits that movieSetFlags stored before the start are read
    // below.
    g_movie.state &= ~kError;
    if (g_movie.state & kWantSubtitles) loadSubtitles(name);
    rpfSetSurface(video_get_display());
    if (g_movie.state & kDirect) {
        debug_printf("Direct ");
        Rect win{0, 0, -1, -1};
        wm_get_rect(window, &win);
        const int sx = win.left + g_movie.rx, sy = win.top + g_movie.ry;
        debug_printf("Playing at (%d, %d)  ", sx, sy);
        rpfSetShowFunc(directShow);
        rpfOpen(f, sx, sy, 0);
    } else {
        debug_printf("Buffered ");
        rpfSetShowFunc(bufferedShow);
        // No position is passed, because bufferedShow places the picture by rx and ry itself.
        rpfOpen(f, 0, 0, 0);
    }
    debug_printf(g_movie.scaled ? "scaled\n" : "not scaled\n");
    g_movie.refreshRect = {g_movie.rx, g_movie.ry, g_movie.rx + g_movie.rw - 1,
                           g_movie.ry + g_movie.rh - 1};
    return 0;
}

}  // namespace

void movieInit() {
    rpfSetMemoryFuncs(movieAlloc, movieFree);
    rpfSetReadFunc(movieReadFile);
    host::SoundDevice* sound = soundDevice();
    rpfSetSoundObject(sound);
    // Without a device the player gets a null sound object, and movieSetVolume then does nothing.
    g_movie.soundEnabled = sound != nullptr;
    rpfSetSurface(video_get_display());
    rpfSetPaletteFunc(paletteHook);
    rpfSetScreen(640, 480, 480, 0, nullptr, 0, 0, nullptr, 1);
}

// Flags add up over several calls; none is taken back before movieEnd. Centring implies direct
// drawing.
int movieSetFlags(int flags) {
    if (flags & kMovieCentred)
        g_movie.state |= kDirect | kCentre;
    else if (flags & kMovieDirect)
        g_movie.state |= kDirect;
    // The tests of kDirect read the state word just updated above, so direct drawing chosen in an
    // earlier call counts too.
    if (flags & kMovieScaled) {
        g_movie.scaled = true;
        if (g_movie.state & kDirect) rpfSetStretch(3);
    } else if (g_movie.state & kDirect) {
        rpfSetStretch(4);
    }
    // Buffered drawing stretches by itself: the player shows frames as
    // they are.
    if (!(g_movie.state & kDirect)) rpfSetStretch(4);
    if (flags & kMovieSubtitles) g_movie.state |= kWantSubtitles;
    return 0;
}

int moviePlay(int windowId, const char* name) {
    if (g_movie.playing) return 1;
    g_movie.rectMode = 0;
    g_movie.rx = g_movie.ry = 0;
    g_movie.rw = std::max(wm_get_width(windowId), 0);
    g_movie.rh = std::max(wm_get_height(windowId), 0);
    return start(windowId, name);
}

int moviePlayRect(int windowId, const char* name, int x, int y, int width, int height) {
    if (g_movie.playing) return 1;
    // The rectangle is stored as given. For buffered drawing, bufferedShow tests it against the
    // window at each frame, so a bad one ends the movie after the start has returned 0.
    g_movie.rectMode = 1;
    g_movie.rx = x;
    g_movie.ry = y;
    g_movie.rw = width;
    g_movie.rh = height;
    return start(windowId, name);
}

void movieStep() {
    if (!g_movie.playing) return;
    if (g_movie.state & kAbort) {
        debug_printf("Movie aborted\n");
        movieEnd(1);
        return;
    }
    if (g_movie.state & kError) {
        debug_printf("Movie error\n");
        movieEnd(1);
        return;
    }
    const int result = rpfStep();
    // Comes after the step, because subtitles fall due by the count of frames shown. Nothing is
    // drawn once the player reports the end.
    if (result != kRpfEnd) drawSubtitles();
    if (result < 0) movieEnd(1);
}

// Only sets a bit, and the next movieStep closes the movie. With nothing playing no bit is set, so
// the next movie is not aborted at its start.
void movieAbort() {
    if (g_movie.playing) g_movie.state |= kAbort;
}

int movieIsPlaying() { return g_movie.playing ? 1 : 0; }

void movieEnd(int closePlayer) {
    if (!g_movie.playing) return;
    int shown = 0, dropped = 0;
    rpfGetFrameStats(&shown, &dropped);
    debug_printf("Frames %d, dropped %d\n", shown, dropped);
    dropLastFrame();
    host::DisplayDevice* display = video_get_display();
    // Keeps a copy of the last picture for movieGetSpriteInfo. This must happen before the player
    // is closed below, while its surface can still be locked.
    if (g_movie.lastSurface && display) {
        // The whole frame, from its top-left.
        host::LockedSurface frame;
        if (display->lock(g_movie.lastSurface, frame, true) == host::Result::Ok) {
            const size_t bytes = size_t(g_movie.rowBytes) * size_t(g_movie.height);
            g_movie.lastFrame = static_cast<u8*>(TRACKED_MALLOC(std::max<size_t>(bytes, 1)));
            // Copied line by line because the surface's pitch may be larger than the row, while
            // the copy is packed.
            for (int line = 0; line < g_movie.height; ++line)
                std::memcpy(g_movie.lastFrame + size_t(line) * size_t(g_movie.rowBytes),
                            frame.pixels + size_t(line) * size_t(frame.pitch),
                            size_t(g_movie.rowBytes));
            g_movie.lastRowBytes = g_movie.rowBytes;
            g_movie.lastHeight = g_movie.height;
            display->unlock(g_movie.lastSurface);
        } else {
            debug_printf("Couldn't lock movie surface\n");
        }
    }
    g_movie.lastSurface = 0;
    if (closePlayer) rpfClose();
    rpfShutdown();
    // Closed after the player, whose read hook works on this file.
    if (g_movie.file) db_fclose(g_movie.file);
    g_movie.file = nullptr;
    g_movie.subtitles.clear();
    g_movie.window = -1;
    g_movie.playing = false;
    g_movie.rectMode = 0;
    // The mode ends with the movie, but lastFrame, the subtitle font and the name hook are kept.
    g_movie.scaled = false;
    g_movie.state = 0;
}

void movieClose() {
    movieEnd(1);
    // Needed even after movieEnd, which saves a last frame itself and returns early when nothing
    // plays.
    dropLastFrame();
}

void movieSetVolume(int volume) {
    if (g_movie.soundEnabled) rpfSetVolume(soundVolumeToDecibels(volume));
}

void movieEnableSound(int on) {
    host::SoundDevice* sound = on ? soundDevice() : nullptr;
    rpfSetSoundObject(sound);
    g_movie.soundEnabled = sound != nullptr;
}

void movieSetSubtitleFont(int font) { g_movie.subtitleFont = font; }

void movieSetSubtitleNameFunc(const char* (*hook)(const char* name)) {
    g_movie.subtitleName = hook;
}

int movieGetSpriteInfo(u8** buffer, int* width, int* height, int* x, int* y, int* shownWidth,
                       int* shownHeight) {
    // The buffer stays the module's own and is valid until the next start, movieClose or
    // movieModuleReset. The width returned is the row length in bytes, and on a 0 result no output
    // is written.
    if (!g_movie.lastFrame || !buffer) return 0;
    *buffer = g_movie.lastFrame;
    if (width) *width = g_movie.lastRowBytes;
    if (height) *height = g_movie.lastHeight;
    if (x) *x = g_movie.shownX;
    if (y) *y = g_movie.shownY;
    if (shownWidth) *shownWidth = g_movie.shownW;
    if (shownHeight) *shownHeight = g_movie.shownH;
    return 1;
}

MovieView movieView() {
    MovieView v;
    v.playing = g_movie.playing;
    v.state = g_movie.state;
    v.window = g_movie.window;
    // Counts the subtitles still waiting, not all that were loaded.
    v.subtitles = static_cast<int>(g_movie.subtitles.size());
    v.soundEnabled = g_movie.soundEnabled;
    return v;
}

void movieModuleReset() {
    // File and last frame are released first, since the assignment below overwrites their
    // pointers. It also forgets the font, the name hook and soundEnabled, so sound needs movieInit
    // or movieEnableSound again.
    if (g_movie.file) db_fclose(g_movie.file);
    dropLastFrame();
    g_movie = MovieState{};
}
