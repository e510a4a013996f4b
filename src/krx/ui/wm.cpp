/*
 * Keeps a stack of overlapping 8-bit windows and paints whatever part of each one is visible. The
 * stack lives in g_wm, with the screen window at index 0. Painting onto the screen goes through
 * wm_refresh_window, which cuts the requested area down to the pieces not covered by higher
 * windows or the cursor, then copies them straight to the display or by way of the screen buffer.
 * Mouse and key events travel the other way, from the top window down to the first modal one. A
 * title must be set before wm_init, and the window calls do nothing useful until wm_init has
 * succeeded.
 */
#include "krx/ui/wm.h"

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/openmode.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "krx/input/recorder.h"
#include "krx/ui/wmdraw.h"

namespace {

constexpr const char* kStartupLock = "KRX95MUTEX";
constexpr size_t kTitleMax = 255;
constexpr int kFileHandles = kDbMaxHandles;

// The target of captureBlit while captureScreen runs. Null pixels turn captureBlit into a no-op.
struct CaptureTarget {
    u8* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// The slots z[0] to z[count - 1] run from bottom to top, and zOf is the inverse table. If window 7
// is third from the bottom, z[2] points to it and zOf[7] is 2. Code that reorders the stack must
// keep both in step.
struct WmState {
    WinRecord* z[kWmMaxWindows] = {};
    int count = 0;
    int zOf[kWmMaxWindows] = {};  // id -> z-index, -1 when free
    u8* screenBuffer = nullptr;
    int bufferWidth = 0;  // the screen buffer's size
    int bufferHeight = 0;
    // Can be true only while screenBuffer exists, since composed painting writes through that
    // pointer.
    bool compose = false;
    // Set while a caller repaints the stack from bottom to top. It keeps wm_refresh_window from
    // starting a composition of its own and from showing the cursor after every window.
    bool nested = false;
    bool overScreen = false;  // composed windows laid over the screen's own picture
    bool running = false;
    bool exiting = false;
    bool exitRegistered = false;
    WmModeFunction mode = nullptr;
    void (*release)() = nullptr;
    // Kept after the start because wm_change_mode checks it for the screen buffer and wm_create
    // merges it into windows that inherit flags.
    u32 initFlags = 0;
    int background = 0;
    char title[kTitleMax + 1] = {};
    bool titleSet = false;
    bool titleLockTried = false;
    bool titleLocked = false;           // this process holds the title's lock
    char lockName[kTitleMax + 1] = {};  // the first title, which names the lock
    bool otherInstance = false;
    WmLinks links;
    DbFile* files[kFileHandles] = {};
    CaptureTarget capture;
};

WmState g_wm;

// Edges are inclusive: left 10 and right 19 make a width of 10.
int rectWidth(const Rect& r) { return r.right - r.left + 1; }
int rectHeight(const Rect& r) { return r.bottom - r.top + 1; }
Rect windowRect(const WinRecord* w) { return {w->left, w->top, w->right, w->bottom}; }

// Takes any integer, so public calls can pass an id unchecked. The result is null before the
// start, after the exit, for an id out of range and for a free id.
WinRecord* find(int id) {
    if (!g_wm.running || id < 0 || id >= kWmMaxWindows) return nullptr;
    const int z = g_wm.zOf[id];
    return z < 0 ? nullptr : g_wm.z[z];
}

// A window other than the screen window, which always stays at the bottom
// and in place.
WinRecord* findMovable(int id) { return id == kWmScreenWindow ? nullptr : find(id); }

int zIndexOf(const WinRecord* w) { return g_wm.zOf[w->id]; }

// Writes one slot and the matching zOf entry, but does not clear the slot the window came from.
// Callers shift the neighbours over it or clear the tail themselves.
void setZ(int index, WinRecord* w) {
    g_wm.z[index] = w;
    g_wm.zOf[w->id] = index;
}

bool cursorOverlaps(const Rect& r) {
    return mouseVisible() && mouse_overlaps_cursor(r.left, r.top, r.right, r.bottom);
}

void drawButtons(WinRecord* w, const Rect& clip) {
    if (g_wm.links.drawButtons && w->id != kWmScreenWindow) g_wm.links.drawButtons(w, clip);
}

// The display's transfer function is a replaceable pointer and may be null, in which case nothing
// is sent. Empty pieces are dropped too.
void screenTransfer(const u8* source, int pitch, int height, int sx, int sy, int w, int h, int dx,
                    int dy) {
    if (video_screen_blit && w > 0 && h > 0)
        video_screen_blit(source, pitch, height, sx, sy, w, h, dx, dy);
}

// Needs an allocated screen buffer and a point on the screen. Rows are bufferWidth apart, and the
// offset is computed in ptrdiff_t.
u8* screenBufferAt(int x, int y) {
    return g_wm.screenBuffer + static_cast<ptrdiff_t>(y) * g_wm.bufferWidth + x;
}

// Composed windows are laid over what the screen shows rather than
// recomposed from the buffers beneath (wmDrawAboveOverScreen); that takes
// the display's transparent transfer, which only the 16-bit modes have.
bool layingOverScreen() { return g_wm.compose && g_wm.overScreen && video_cursor_blit_trans; }

// The screen window: a fill of the background colour.
void refreshScreenWindow(const RectNode* list, const Rect& r, u8* dest) {
    const u8 colour = static_cast<u8>(g_wm.background);
    for (const RectNode* n = list; n; n = n->next) {
        const Rect& p = n->rect;
        const int w = rectWidth(p);
        const int h = rectHeight(p);
        // dest holds only the picture of r, packed at r's own width. With r at (100, 50) and 40
        // wide, a piece at (110, 52) starts at offset 2 * 40 + 10 = 90.
        if (dest) {
            blit_fill(
                dest + static_cast<ptrdiff_t>(p.top - r.top) * rectWidth(r) + (p.left - r.left), w,
                h, rectWidth(r), colour);
        } else if (g_wm.compose) {
            // Only the buffer is filled here; wm_refresh_window sends the same pieces to the
            // screen afterwards.
            blit_fill(screenBufferAt(p.left, p.top), w, h, g_wm.bufferWidth, colour);
        } else {
            u8* piece =
                static_cast<u8*>(mem_malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
            // Running out of memory loses this piece only, and the remaining ones are still
            // painted.
            if (!piece) continue;
            blit_fill(piece, w, h, w, colour);
            screenTransfer(piece, w, h, 0, 0, w, h, p.left, p.top);
            mem_free(piece);
        }
    }
}

// A composed window's piece laid over the screen: drawn through the
// window's blit function onto a piece of the scratch buffer cleared to 0,
// then sent with colour 0 left out, so the screen's picture stays where the
// window is transparent.
void layOverScreen(WinRecord* W, const u8* src, int w, int h, const Rect& p) {
    // The scratch piece has the same coordinates in the screen buffer as on the screen, so p.left
    // and p.top serve as both source and target below.
    u8* scratch = screenBufferAt(p.left, p.top);
    blit_fill(scratch, w, h, g_wm.bufferWidth, 0);
    W->blit(src, w, h, W->width, scratch, g_wm.bufferWidth);
    video_cursor_blit_trans(g_wm.screenBuffer, g_wm.bufferWidth, g_wm.bufferHeight, p.left, p.top,
                            w, h, p.left, p.top, 0);
}

// Paints the visible pieces of an ordinary window to one of three places: straight to the display,
// over the screen's picture, or into memory (dest or the screen buffer). In the screen buffer case
// the caller still has to send the pieces.
void refreshBufferWindow(WinRecord* W, const RectNode* list, const Rect& r, u8* dest) {
    const bool composed = g_wm.compose && (W->flags & kWinComposed);
    for (const RectNode* n = list; n; n = n->next) {
        const Rect& p = n->rect;
        // Runs before the piece is read from the window's buffer, so whatever the button code
        // draws there is part of the copy.
        drawButtons(W, p);
        const int w = rectWidth(p);
        const int h = rectHeight(p);
        // Screen coordinates become window coordinates: a piece at x 130 of a window whose left
        // edge is 100 starts at column 30.
        const int sx = p.left - W->left;
        const int sy = p.top - W->top;
        const u8* src = W->buffer + static_cast<ptrdiff_t>(sy) * W->width + sx;
        if (!dest && !g_wm.compose) {
            screenTransfer(W->buffer, W->width, W->height, sx, sy, w, h, p.left, p.top);
            continue;
        }
        if (!dest && composed && layingOverScreen()) {
            layOverScreen(W, src, w, h, p);
            continue;
        }
        u8* out;
        int pitch;
        if (!dest) {
            out = screenBufferAt(p.left, p.top);
            pitch = g_wm.bufferWidth;
        } else {
            pitch = rectWidth(r);
            out = dest + static_cast<ptrdiff_t>(p.top - r.top) * pitch + (p.left - r.left);
        }
        // The window's own blit function can leave pixels of the windows beneath showing, which is
        // why those must already be in out. Other windows simply overwrite.
        if (composed)
            W->blit(src, w, h, W->width, out, pitch);
        else
            blit_copy(src, w, h, W->width, out, pitch);
    }
}

// Recomposes a flag-0x20 window with everything beneath it and sends the
// picture of r to the screen.
void refreshComposed(WinRecord* W, Rect r) {
    // Clipping comes first because the screen buffer is about to hold r as a packed picture from
    // offset 0, which fits only if r is no larger than the screen.
    if (rect_intersect(r, screenRect(), &r) != 0 || !g_wm.screenBuffer) return;
    // Without this flag wm_refresh_window would send the composed window straight back here,
    // without end.
    g_wm.nested = true;
    for (int i = 0; i < g_wm.count; ++i) wm_refresh_window(g_wm.z[i], r, g_wm.screenBuffer);
    g_wm.nested = false;
    const int w = rectWidth(r);
    const int h = rectHeight(r);
    if (!cursorOverlaps(r)) {
        drawButtons(W, r);
        screenTransfer(g_wm.screenBuffer, w, h, 0, 0, w, h, r.left, r.top);
        return;
    }
    // The cursor is shown first, then the picture goes out in pieces that leave the cursor's
    // rectangle out, so the transfer cannot paint over it.
    mouse_show();
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    RectNode* pieces = rect_subtract(r, cursor);
    for (RectNode* n = pieces; n; n = n->next) {
        const Rect& p = n->rect;
        drawButtons(W, p);
        screenTransfer(g_wm.screenBuffer, w, h, p.left - r.left, p.top - r.top, rectWidth(p),
                       rectHeight(p), p.left, p.top);
    }
    rectReleaseList(pieces);
}

// Frees everything a window owns. The menu bar and button links run while the record is still
// whole, and the record goes last. The caller must already have taken the window out of the stack.
void releaseWindow(WinRecord* w) {
    if (w->menuBar && g_wm.links.freeMenuBar) g_wm.links.freeMenuBar(w->menuBar);
    w->menuBar = nullptr;
    if (w->firstButton && g_wm.links.freeButtons) g_wm.links.freeButtons(w);
    w->firstButton = w->hoveredButton = w->pressedButton = nullptr;
    if (w->buffer) mem_free(w->buffer);
    mem_free(w);
}

// Works from the top down and clears both tables before each release, so a link that looks the id
// up meanwhile finds nothing.
void freeAllWindows() {
    for (int i = g_wm.count - 1; i >= 0; --i) {
        WinRecord* w = g_wm.z[i];
        g_wm.zOf[w->id] = -1;
        g_wm.z[i] = nullptr;
        releaseWindow(w);
    }
    g_wm.count = 0;
}

// Compose mode ends along with the buffer it draws into.
void freeScreenBuffer() {
    if (g_wm.screenBuffer) mem_free(g_wm.screenBuffer);
    g_wm.screenBuffer = nullptr;
    g_wm.bufferWidth = g_wm.bufferHeight = 0;
    g_wm.compose = false;
}

// The new buffer is obtained before the old one is freed, so a failure leaves the old buffer and
// compose mode as they were. Success switches compose mode off, because freeScreenBuffer clears
// it.
bool allocScreenBuffer() {
    const Rect& s = screenRect();
    const int w = rectWidth(s);
    const int h = rectHeight(s);
    if (w <= 0 || h <= 0) return false;
    u8* buffer = static_cast<u8*>(mem_malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
    if (!buffer) return false;
    freeScreenBuffer();
    g_wm.screenBuffer = buffer;
    g_wm.bufferWidth = w;
    g_wm.bufferHeight = h;
    return true;
}

void releaseVideo() {
    if (g_wm.release) g_wm.release();
}

// ---- links to the input poll -----------------------------------------------------

int screenSize(int* width, int* height) {
    if (!g_wm.running) return 0;
    const Rect& s = screenRect();
    *width = rectWidth(s);
    *height = rectHeight(s);
    return *width > 0 && *height > 0 ? 1 : 0;
}

// Stands in for the display's transfer function during a capture. A negative target position is
// clipped by moving the source along: dx -3 with w 10 becomes dx 0, w 7 and sx 3 further right.
// The right and bottom are then cut to the target's size.
void captureBlit(const u8* source, int pitch, int, int sx, int sy, int w, int h, int dx, int dy) {
    const CaptureTarget& c = g_wm.capture;
    if (!c.pixels || !source) return;
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    w = std::min(w, c.width - dx);
    h = std::min(h, c.height - dy);
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0) return;
    blit_copy(source + static_cast<ptrdiff_t>(sy) * pitch + sx, w, h, pitch,
              c.pixels + static_cast<ptrdiff_t>(dy) * c.width + dx, c.width);
}

// Draws every window over the whole screen into pixels instead of onto
// the screen (the screen dump).
void captureScreen(u8* pixels, int width, int height) {
    // The saved pointers are put back at the end. In between, the normal refresh code paints into
    // pixels without knowing it.
    const VideoBlitFunction screen = video_screen_blit;
    const VideoBlitFunction cursor = video_cursor_blit;
    const VideoBlitTransFunction trans = video_cursor_blit_trans;
    video_screen_blit = captureBlit;
    video_cursor_blit = captureBlit;
    // With no transparent transfer layingOverScreen is false, so composed windows are built from
    // the buffers beneath them, and nothing depends on the picture already on the screen.
    video_cursor_blit_trans = nullptr;
    g_wm.capture = {pixels, width, height};
    wm_refresh_all(screenRect());
    g_wm.capture = {};
    video_screen_blit = screen;
    video_cursor_blit = cursor;
    video_cursor_blit_trans = trans;
}

const u8* currentPalette() { return color_current_palette; }

// Without a linked pause box the answer is -1, the same value wm_create uses for no window.
int pauseBox() { return g_wm.links.showPauseBox ? g_wm.links.showPauseBox() : -1; }

// Gives the input code its calls into the mouse, windows and screen. wm_init runs it before
// input_init, and unlinkInput must follow input_exit or a failed input_init.
void linkInput() {
    InputMouseLink mouse;
    mouse.init = mouse_init;
    mouse.exit = mouse_exit;
    mouse.update = mouse_update;
    mouse.getPosition = mouse_get_position;
    mouse.getButtons = mouse_get_buttons;
    mouse.apply = mouse_apply;
    mouse.hide = mouse_hide;
    mouse.show = mouse_show;
    mouse.setPosition = mouse_set_position;
    inputSetMouseLink(mouse);

    InputWindowLink window;
    window.checkButtons = wm_check_buttons;
    window.filterKey = wm_filter_key;
    window.showPauseBox = pauseBox;
    window.deleteWindow = wm_delete;
    inputSetWindowLink(window);

    InputScreenLink screen;
    screen.getSize = screenSize;
    screen.capture = captureScreen;
    screen.palette = currentPalette;
    screen.flush = video_flush_present;
    inputSetScreenLink(screen);
}

void unlinkInput() {
    inputSetMouseLink({});
    inputSetWindowLink({});
    inputSetScreenLink({});
}

void refreshAllHook(const Rect& r) { wm_refresh_all(r); }

// A failed start after the display was set: everything given back.
int failStart(int code) {
    freeScreenBuffer();
    releaseVideo();
    return code;
}

// Harmless after a regular wm_exit, which returns at once when nothing is running.
void exitHook() { wm_exit(); }

// Changes the coordinates only; painting the new place and repairing the old one is up to the
// caller. At x 10 a width of 20 gives right 29.
void moveWindowTo(WinRecord* w, int x, int y) {
    const int width = w->width;
    const int height = w->height;
    w->left = x;
    w->top = y;
    w->right = x + width - 1;
    w->bottom = y + height - 1;
}

// Refreshes every window inside each piece as one nested refresh, then
// puts the cursor back where it overlaps a piece.
void refreshPieces(const RectNode* pieces) {
    for (const RectNode* n = pieces; n; n = n->next) wmRefreshArea(n->rect, true);
}

}  // namespace

// Replaces the whole set of links. wmReset clears them with the rest of the state, so they have to
// be set again after it.
void wmSetLinks(const WmLinks& links) { g_wm.links = links; }

// ---- start, stop and title -------------------------------------------------------------

void wm_set_title(const char* title) {
    if (!title) return;
    // The lock is tried for the first title only; later titles change the text but keep the lock
    // name.
    if (!g_wm.titleLockTried) {
        g_wm.titleLockTried = true;
        copyTextField(g_wm.lockName, title);
        if (!host::process().acquireInstanceLock(g_wm.lockName)) {
            // The title is not recorded in this case, and from now on wm_init returns
            // kWmOtherInstance.
            g_wm.otherInstance = true;
            return;
        }
        g_wm.titleLocked = true;
    } else if (g_wm.otherInstance) {
        return;
    }
    copyTextField(g_wm.title, title);
    g_wm.titleSet = true;
    host::process().setWindowTitle(g_wm.title);
}

const char* wm_get_title() { return g_wm.title; }

// Brings the parts up in order of need: database and fonts, display mode, screen buffer, colours,
// input, and last the screen window. Each failure after the mode is set undoes the steps that need
// undoing and returns its own code.
int wm_init(WmModeFunction mode, u32 flags) {
    WmState& s = g_wm;
    // Released on every call, including those that go on to return an error.
    host::process().releaseInstanceLock(kStartupLock);
    if (s.otherInstance) return kWmOtherInstance;
    if (!s.titleSet) return kWmNoTitle;
    if (s.running) return kWmAlreadyRunning;
    if (!mode) return kWmModeFailed;

    // Zero is a valid stack index, so free ids must be marked with -1.
    for (int& z : s.zOf) z = -1;
    s.count = 0;
    // A database the program has already opened is used as it is; a default one is opened only
    // when there is none.
    if (db_count() == 0 && db_open_database(nullptr, nullptr, "") < 0) return kWmNoDatabase;
    if (text_init() != 0) return kWmNoFonts;

    s.release = video_release;
    s.mode = mode;
    const int result = mode();
    if (result != 0) {
        releaseVideo();
        // A quit request from the mode function is passed on; any other nonzero result becomes
        // kWmModeFailed.
        return result == kWmModeQuit ? kWmModeQuit : kWmModeFailed;
    }
    // The buffer takes its size from screenRect, so this has to follow the mode function.
    if ((flags & kWmScreenBuffer) && !allocScreenBuffer()) return failStart(kWmNoMemory);

    s.compose = false;
    s.nested = false;
    // The hooks go in before color_init so that its file and memory calls pass through them.
    color_set_file_hooks(wm_file_open_hook, wm_file_read_hook, wm_file_close_hook);
    color_set_alloc_hooks(mem_malloc, mem_realloc, mem_free);
    // A failed color_init does not stop the start. The inverse map is built from a palette of
    // zeros instead, and only a lack of memory for that palette is fatal.
    if (!color_init()) {
        u8* zeros = static_cast<u8*>(mem_malloc(kPaletteBytes));
        if (!zeros) return failStart(kWmNoMemory);
        std::memset(zeros, 0, kPaletteBytes);
        color_build_inverse_map(zeros, nullptr);
        mem_free(zeros);
    }

    debug_register_exit();
    linkInput();
    screenSetRefreshHook(refreshAllHook);
    // The input start-up draws nothing yet: the screen window does not
    // exist, so the mouse finds no window to compose under its cursor.
    if (input_init(static_cast<int>(flags & kWmInputFlags)) != 0) {
        unlinkInput();
        screenSetRefreshHook(nullptr);
        color_exit();
        return failStart(kWmInputFailed);
    }
    if (s.links.dialogInit) s.links.dialogInit();

    auto* screen = static_cast<WinRecord*>(mem_malloc(sizeof(WinRecord)));
    if (!screen) {
        // Undoes the steps above in reverse order; failStart then gives back the buffer and the
        // display.
        if (s.links.dialogExit) s.links.dialogExit();
        input_exit();
        unlinkInput();
        screenSetRefreshHook(nullptr);
        color_exit();
        return failStart(kWmNoMemory);
    }
    const Rect& r = screenRect();
    *screen = WinRecord{};
    // This record gets no pixel buffer: refreshScreenWindow fills its pieces with the background
    // colour instead.
    screen->id = kWmScreenWindow;
    screen->left = r.left;
    screen->top = r.top;
    screen->right = r.right;
    screen->bottom = r.bottom;
    screen->width = rectWidth(r);
    screen->height = rectHeight(r);
    screen->blit = blit_copy_trans;
    setZ(0, screen);
    s.count = 1;

    wmdrawReset();
    s.background = 0;
    s.initFlags = flags;
    // Set only once the screen window is in the stack, because find and the painting code take
    // this flag to mean that z[0] exists.
    s.running = true;
    memSetWindowSystemRunning(true);
    if (!s.exitRegistered) {
        s.exitRegistered = true;
        host::addExitHook(exitHook);
    }
    return kWmOk;
}

// Switches the display first and checks afterwards, since the new size is known only then. If a
// window does not fit or the new buffer cannot be had, the previous mode function is run again and
// the error is still returned.
int wm_change_mode(WmModeFunction mode) {
    WmState& s = g_wm;
    if (!s.running) return kWmNotRunning;
    if (!mode || mode() != 0) return kWmModeFailed;
    const Rect& r = screenRect();
    int result = kWmOk;
    for (int i = 1; i < s.count; ++i)
        if (s.z[i]->width > rectWidth(r) || s.z[i]->height > rectHeight(r))
            result = kWmWindowTooBig;
    if (result == kWmOk && (s.initFlags & kWmScreenBuffer) && !allocScreenBuffer())
        result = kWmNoMemory;
    if (result != kWmOk) {
        if (s.mode) s.mode();
    } else {
        s.mode = mode;
    }
    color_set_palette(color_get_palette());
    // Read again because the switch back may have changed the size once more.
    const Rect& now = screenRect();
    WinRecord* screen = s.z[0];
    screen->left = now.left;
    screen->top = now.top;
    screen->right = now.right;
    screen->bottom = now.bottom;
    screen->width = rectWidth(now);
    screen->height = rectHeight(now);
    // A screen buffer of the old size is kept only when the switch back
    // restored that size.
    if (s.screenBuffer && (s.bufferWidth != screen->width || s.bufferHeight != screen->height) &&
        !allocScreenBuffer())
        freeScreenBuffer();
    wm_draw(kWmScreenWindow);
    // Moving each window to its own position clamps it to the new screen and repaints it. A 100
    // wide window at x 600 ends up at 540 on a 640 wide screen.
    for (int i = 1; i < s.count; ++i) wm_move(s.z[i]->id, s.z[i]->left, s.z[i]->top);
    return result;
}

// Takes everything down and can be called at any time. The windows go while input, fonts and links
// are still in place, as releasing them calls back into the menu and button code.
void wm_exit() {
    WmState& s = g_wm;
    // The exiting flag stops a second round when something called during the teardown asks for an
    // exit itself.
    if (s.exiting || !s.running) return;
    s.exiting = true;
    if (s.links.dialogExit) s.links.dialogExit();
    freeAllWindows();
    wmdrawReset();
    freeScreenBuffer();
    releaseVideo();
    input_exit();
    unlinkInput();
    screenSetRefreshHook(nullptr);
    rect_free_pool();
    text_exit();
    color_exit();
    for (DbFile*& f : s.files) {
        if (f) db_fclose(f);
        f = nullptr;
    }
    s.running = false;
    memSetWindowSystemRunning(false);
    if (s.titleLocked) host::process().releaseInstanceLock(s.lockName);
    s.titleLocked = false;
    s.exiting = false;
}

int wm_is_initialized() { return g_wm.running ? 1 : 0; }

int wm_error_box(const char* text) {
    // The system's arrow while the box is open, then the cursor as it was.
    host::Process& process = host::process();
    const bool cursorWasShown = process.systemCursorShown();
    process.showSystemCursor(true);
    process.messageBox("Error", text ? text : "", host::MessageBoxKind::Stop);
    process.showSystemCursor(cursorWasShown);
    return 1;
}

// ---- windows ---------------------------------------------------------------------------------

int wm_create(int x, int y, int width, int height, u32 colour, u32 flags) {
    WmState& s = g_wm;
    // The count includes the screen window, so a program can have at most kWmMaxWindows - 1
    // windows of its own.
    if (!s.running || s.count >= kWmMaxWindows) return -1;
    const Rect& screen = screenRect();
    // No window may exceed the screen; wm_move relies on this when it pushes a window back inside.
    if (width <= 0 || height <= 0 || width > rectWidth(screen) || height > rectHeight(screen))
        return -1;
    auto* w = static_cast<WinRecord*>(mem_malloc(sizeof(WinRecord)));
    if (!w) return -1;
    *w = WinRecord{};
    w->buffer =
        static_cast<u8*>(mem_malloc(static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (!w->buffer) {
        mem_free(w);
        return -1;
    }
    // The lowest free id is taken, so the id of a deleted window can come to name a different one.
    int id = 1;
    while (s.zOf[id] >= 0) ++id;  // fewer than 50 windows: one is free
    w->id = id;
    w->flags = (flags & kWinInheritFlags) ? flags | s.initFlags : flags;
    w->width = width;
    w->height = height;
    // Clearing the lowest bit keeps the pattern offsets even: 7 becomes 6.
    w->patternX = crtRand() & ~1;
    w->patternY = crtRand() & ~1;
    const u32 converted = wm_convert_color(colour);
    // Without a loaded pattern the window falls back to a plain scheme colour.
    if ((converted & 0xFFFF) == kColourPattern)
        w->fillColour = wmPattern() ? static_cast<i32>(kColourPattern) : wmSchemeIndex(1);
    else
        w->fillColour = static_cast<i32>(converted);
    w->blit = blit_copy_trans;
    moveWindowTo(w, 0, 0);

    // The window joins the stack at the top before it is filled or moved, because wm_fill and
    // wm_move look it up by id.
    setZ(s.count, w);
    ++s.count;
    // A fill colour or the pattern writes the whole buffer: its pages are
    // mapped in one go rather than a fault at a time.
    const u32 fill = wm_convert_color(static_cast<u32>(w->fillColour));
    if (fill < 256 || (fill & 0xFFFF) == kColourPattern)
        host::mapPagesForWriting(w->buffer,
                                 static_cast<size_t>(width) * static_cast<size_t>(height));
    wm_fill(id, 0, 0, width, height, static_cast<u32>(w->fillColour));
    // Hiding the window for the move lets wm_move clamp and align it without painting. The
    // caller's own hidden bit is restored afterwards, so creation itself puts nothing on the
    // screen.
    const u32 hidden = w->flags & kWinHidden;
    w->flags |= kWinHidden;
    wm_move(id, x, y);
    w->flags = (w->flags & ~kWinHidden) | hidden;

    // Slides the new window under the stay-on-top ones. With screen, A, T and new W, where T stays
    // on top, below stops at A (index 1), T moves to index 3 and W takes index 2.
    if (!(w->flags & kWinStayOnTop)) {
        int below = s.count - 2;  // the highest window without the flag lies at or under here
        while (below > 0 && (s.z[below]->flags & kWinStayOnTop)) --below;
        for (int i = s.count - 1; i > below + 1; --i) setZ(i, s.z[i - 1]);
        setZ(below + 1, w);
    }
    return id;
}

int wm_delete(int id) {
    WmState& s = g_wm;
    WinRecord* w = findMovable(id);
    if (!w) return -1;
    // Taken now because the record is gone by the time the area is repainted.
    const Rect old = windowRect(w);
    const int z = zIndexOf(w);
    // The window leaves both tables before its record is freed, so neither the links nor the final
    // refresh can reach it through them.
    s.zOf[id] = -1;
    for (int i = z; i < s.count - 1; ++i) setZ(i, s.z[i + 1]);
    --s.count;
    s.z[s.count] = nullptr;
    releaseWindow(w);
    wmRefreshArea(old, true);
    return 0;
}

int wm_show(int id) {
    WmState& s = g_wm;
    WinRecord* w = findMovable(id);
    if (!w) return -1;
    int z = zIndexOf(w);
    const bool top = z == s.count - 1;
    if (w->flags & kWinHidden) {
        w->flags &= ~kWinHidden;
        // Only for a window already on top; one that gets raised is drawn once, after the raise
        // below.
        if (top) wm_draw(id);
    }
    if (top || (w->flags & kWinNoRaise)) return 0;
    // An ordinary window rises until it meets the first stay-on-top one, while a stay-on-top
    // window passes them all. Each window it passes sinks by one place.
    const bool stays = (w->flags & kWinStayOnTop) != 0;
    while (z + 1 < s.count) {
        WinRecord* above = s.z[z + 1];
        if (!stays && (above->flags & kWinStayOnTop)) break;
        setZ(z, above);
        ++z;
    }
    setZ(z, w);
    wm_draw(id);
    return 0;
}

int wm_move(int id, int x, int y) {
    WinRecord* w = findMovable(id);
    if (!w) return -1;
    const Rect& screen = screenRect();
    const Rect old = windowRect(w);
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Adding 2 here and clearing the low two bits below rounds x to the nearest multiple of 4: 5
    // gives 4, 6 gives 8. The right edge is clamped in between, and as the last step only rounds
    // down it cannot push the window off the right side.
    if (w->flags & kWinAlign4) x += 2;
    if (x + w->width - 1 > screen.right) x = screen.right - w->width + 1;
    if (y + w->height - 1 > screen.bottom) y = screen.bottom - w->height + 1;
    if (w->flags & kWinAlign4) x &= ~3;
    moveWindowTo(w, x, y);
    if (!(w->flags & kWinHidden)) {
        // The new place is painted first, then the old area with whatever now shows there. A
        // hidden window changes its coordinates only.
        wm_refresh_window(w, windowRect(w), nullptr);
        wmRefreshArea(old, true);
    }
    return 0;
}

int wm_drag(int id) {
    WmState& s = g_wm;
    WinRecord* w = findMovable(id);
    if (!w) return -1;
    wm_show(id);
    // Holds the rectangle last painted, which each step compares with the new one.
    Rect r = windowRect(w);
    auto poll = [] {
        input_run_background();
        if (rec_update() != 3) mouse_update();
    };
    // The drag ends with a release; also when no button is down at all
    // (a hidden cursor reports no releases, only the held bits).
    auto released = [] {
        const int word = mouse_get_buttons();
        return (word & (kMouseLeftRelease | kMouseRightRelease)) ||
               !(word & (kMouseLeftPress | kMouseRightPress | kMouseLeftHeld | kMouseRightHeld));
    };
    poll();
    while (!released()) {
        int x0, y0, x1, y1;
        mouse_get_position(&x0, &y0);
        poll();
        mouse_get_position(&x1, &y1);
        int dx = x1 - x0;
        int dy = y1 - y0;
        const Rect& screen = screenRect();
        // The offset is trimmed rather than the position: with the left edge at 5 and dx at -8, dx
        // becomes -5 on a screen that starts at 0.
        if (r.left + dx < screen.left) dx = screen.left - r.left;
        if (r.right + dx > screen.right) dx = screen.right - r.right;
        if (r.top + dy < screen.top) dy = screen.top - r.top;
        if (r.bottom + dy > screen.bottom) dy = screen.bottom - r.bottom;
        // The pointer is compared as well as the id, since a deleted window's id may have been
        // given to a new one. This must come before w is used again.
        if (!s.running || find(id) != w) return -1;  // a background process ended it
        if (dx || dy) {
            moveWindowTo(w, r.left + dx, r.top + dy);
            const Rect now = windowRect(w);
            wm_refresh_window(w, now, nullptr);
            // Only the part of the old place that the window has left is repaired: going from
            // columns 0-99 to 10-109 repaints columns 0-9.
            RectNode* pieces = rect_subtract(r, now);
            refreshPieces(pieces);
            rectReleaseList(pieces);
            r = now;
        } else {
            // Gives up the processor while the mouse stands still.
            host::clock().sleep(1);
        }
    }
    // The drag follows the mouse pixel by pixel; the alignment to multiples of 4 is applied once,
    // at the end.
    if ((w->flags & kWinAlign4) && (w->left & 3)) wm_move(id, w->left, w->top);
    return 0;
}

void wm_set_compose_mode(int on) {
    // A request without a screen buffer is ignored, so compose mode depends on wm_init having had
    // kWmScreenBuffer.
    if (!g_wm.screenBuffer) return;
    g_wm.compose = on != 0;
}

// Only composed windows take a blit function. Null brings back the default transparent copy.
int wm_set_blit_hook(int id, WmBlitFunction blit) {
    WinRecord* w = find(id);
    if (!w || !(w->flags & kWinComposed)) return -1;
    w->blit = blit ? blit : blit_copy_trans;
    return 0;
}

void wm_set_background_color(int index) {
    if (!g_wm.running) return;
    g_wm.background = index & 0xFF;
    wm_draw(kWmScreenWindow);
}

// ---- showing ------------------------------------------------------------------------------------

void wm_draw(int id) {
    if (WinRecord* w = find(id)) wm_refresh_window(w, windowRect(w), nullptr);
}

// Takes window coordinates: (0, 0, 9, 9) in a window at (100, 50) repaints (100, 50, 109, 59) on
// the screen.
void wm_draw_rect(int id, const Rect& r) {
    WinRecord* w = find(id);
    if (!w) return;
    wm_refresh_window(w, {r.left + w->left, r.top + w->top, r.right + w->left, r.bottom + w->top},
                      nullptr);
}

// Unlike wm_draw_rect this takes screen coordinates, as r is applied to several windows. They are
// painted from the bottom up, so higher ones end on top.
void wm_draw_above(int id, const Rect& r) {
    WinRecord* w = find(id);
    if (!w) return;
    for (int i = zIndexOf(w) + 1; i < g_wm.count; ++i) wm_refresh_window(g_wm.z[i], r, nullptr);
}

void wm_refresh_all(const Rect& r) { wmRefreshArea(r, true); }

void wmDrawAboveOverScreen(int id, const Rect& r) {
    g_wm.overScreen = true;
    wm_draw_above(id, r);
    g_wm.overScreen = false;
}

// Repaints an area as a single pass from bottom to top. The nested flag holds the cursor back
// until the end, and its earlier value is restored so that a pass within a pass does not end the
// outer one.
void wmRefreshArea(const Rect& r, bool restoreCursor) {
    WmState& s = g_wm;
    if (!s.running) return;
    const bool wasNested = s.nested;
    s.nested = true;
    for (int i = 0; i < s.count; ++i) wm_refresh_window(s.z[i], r, nullptr);
    s.nested = wasNested;
    if (restoreCursor && cursorOverlaps(r)) mouse_show();
}

// The centre of all painting. A null D means the screen; otherwise D receives the picture of R,
// packed at R's width. The visible area starts as one rectangle and is cut into a list of pieces
// by the windows above and the cursor, and each surviving piece is painted once. A record that its
// id no longer names is ignored.
void wm_refresh_window(WinRecord* W, const Rect& R, u8* D) {
    WmState& s = g_wm;
    if (!s.running || !W || find(W->id) != W || (W->flags & kWinHidden)) return;
    const bool overScreen = !D && layingOverScreen();
    // A composed window painted alone needs the windows beneath it as well, so the whole stack is
    // composed. Within a nested pass those have already been painted.
    if ((W->flags & kWinComposed) && s.compose && !s.nested && !overScreen) {
        refreshComposed(W, R);
        return;
    }
    Rect clip;
    if (rect_intersect(R, windowRect(W), &clip) != 0) return;
    // Applies to the screen only; a memory target is bounded by R alone.
    if (!D && rect_intersect(clip, screenRect(), &clip) != 0) return;
    RectNode* list = rect_alloc();
    if (!list) return;
    list->rect = clip;
    list->next = nullptr;

    for (int i = zIndexOf(W) + 1; i < s.count && list; ++i) {
        WinRecord* above = s.z[i];
        if (above->flags & kWinHidden) continue;
        if (s.compose && (above->flags & kWinComposed)) {
            // Drawn over W later in the same pass.
            if (s.nested || overScreen) continue;
            // Outside a pass nothing else would repaint this window over W, so it is refreshed
            // whole and its rectangle then cut out of W's pieces.
            wm_refresh_window(above, windowRect(above), nullptr);
        }
        rect_clip_list(&list, windowRect(above));
    }
    // The cursor's rectangle is left out for the screen and for the buffer on its way there. Any
    // other target gets the full picture, which wm_refresh_under_cursor needs.
    if ((!D || D == s.screenBuffer) && mouseVisible()) {
        Rect cursor;
        mouse_get_cursor_rect(&cursor);
        rect_clip_list(&list, cursor);
    }
    if (W->id == kWmScreenWindow)
        refreshScreenWindow(list, R, D);
    else
        refreshBufferWindow(W, list, R, D);
    // These pieces have already reached the screen through layOverScreen, so sending them again
    // would include the cleared background.
    const bool laidOver = overScreen && W->id != kWmScreenWindow && (W->flags & kWinComposed);
    for (RectNode* n = list; n;) {
        // The link is read before the node goes back to the pool.
        RectNode* next = n->next;
        if (!D && s.compose && !laidOver) {
            const Rect& p = n->rect;
            screenTransfer(s.screenBuffer, s.bufferWidth, s.bufferHeight, p.left, p.top,
                           rectWidth(p), rectHeight(p), p.left, p.top);
        }
        rect_release(n);
        n = next;
    }
    if (!s.nested && !D && cursorOverlaps(R)) mouse_show();
}

// Composes what lies beneath the cursor into dest, which must hold the cursor rectangle's width
// times its height in bytes.
void wm_refresh_under_cursor(u8* dest) {
    WmState& s = g_wm;
    if (!s.running || !dest) return;
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    const bool wasNested = s.nested;
    s.nested = true;
    for (int i = 0; i < s.count; ++i) wm_refresh_window(s.z[i], cursor, dest);
    s.nested = wasNested;
}

// ---- queries and input routing
// --------------------------------------------------------------------

WinRecord* wm_get(int id) { return find(id); }

u8* wm_get_buffer(int id) {
    WinRecord* w = find(id);
    return w ? w->buffer : nullptr;
}

int wm_get_width(int id) {
    WinRecord* w = find(id);
    return w ? w->width : -1;
}

int wm_get_height(int id) {
    WinRecord* w = find(id);
    return w ? w->height : -1;
}

int wm_get_rect(int id, Rect* out) {
    WinRecord* w = find(id);
    if (!w || !out) return -1;
    *out = windowRect(w);
    return 0;
}

int wm_find_at(int x, int y) {
    if (!g_wm.running) return 0;
    for (int i = g_wm.count - 1; i > 0; --i) {
        const WinRecord* w = g_wm.z[i];
        if (x >= w->left && x <= w->right && y >= w->top && y <= w->bottom) return w->id;
    }
    return kWmScreenWindow;
}

// Searches from the bottom up, the screen window included. The window argument may be null and is
// written only when the button is found.
ButtonRecord* wm_find_button(int buttonId, WinRecord** window) {
    if (!g_wm.running || !g_wm.links.findButton) return nullptr;
    for (int i = 0; i < g_wm.count; ++i) {
        if (ButtonRecord* b = g_wm.links.findButton(g_wm.z[i], buttonId)) {
            if (window) *window = g_wm.z[i];
            return b;
        }
    }
    return nullptr;
}

int wm_check_buttons() {
    int code = -1;
    if (!g_wm.running || !g_wm.links.processMouse) return code;
    for (int i = g_wm.count - 1; i > 0; --i) {
        if (i >= g_wm.count) continue;  // a button's callback deleted windows
        WinRecord* w = g_wm.z[i];
        // Read before the call because a button's callback may delete the window, after which w
        // must not be touched.
        const bool modal = (w->flags & kWinModal) != 0;
        if (g_wm.links.processMouse(w, &code) == 0) break;
        if (modal) break;
    }
    return code;
}

// The key is handed down from bar to bar: each receives what the one above made of it, and the
// last result is returned. The modal flag is read early for the same reason as in
// wm_check_buttons.
int wm_filter_key(int key) {
    if (!g_wm.running) return -1;
    for (int i = g_wm.count - 1; i > 0; --i) {
        if (i >= g_wm.count) continue;  // a menu's loop deleted windows
        WinRecord* w = g_wm.z[i];
        const bool modal = (w->flags & kWinModal) != 0;
        if (w->menuBar && g_wm.links.menuBarKey) key = g_wm.links.menuBarKey(w->menuBar, key);
        if (modal) break;
    }
    return key;
}

// ---- file hooks
// --------------------------------------------------------------------------------------

int wm_file_open_hook(const char* name, int flags) {
    if (!name) return -1;
    int slot = 0;
    while (slot < kFileHandles && g_wm.files[slot]) ++slot;
    if (slot == kFileHandles) return -1;
    DbFile* f = db_fopen(name, openModeOf(flags).text);
    if (!f) return -1;
    // The handle is the slot number plus one, so valid handles start at 1 and fileOf can turn 0
    // and -1 away.
    g_wm.files[slot] = f;
    return slot + 1;
}

namespace {
DbFile* fileOf(int handle) {
    return handle >= 1 && handle <= kFileHandles ? g_wm.files[handle - 1] : nullptr;
}
}  // namespace

int wm_file_read_hook(int handle, void* buffer, int count) {
    DbFile* f = fileOf(handle);
    if (!f || !buffer || count <= 0) return 0;
    // An element size of 1 makes the result a count of bytes.
    return static_cast<int>(db_fread(buffer, 1, static_cast<size_t>(count), f));
}

// Clearing the slot makes it free for the next open and keeps wm_exit from closing the file twice.
void wm_file_close_hook(int handle) {
    if (DbFile* f = fileOf(handle)) {
        db_fclose(f);
        g_wm.files[handle - 1] = nullptr;
    }
}

// ---- inside the library and tests
// ----------------------------------------------------------------

int wmZOrder(int* ids, int max) {
    // Lists the ids from the bottom up, at most max of them, and returns how many were written.
    int n = 0;
    for (int i = 0; i < g_wm.count && n < max; ++i) ids[n++] = g_wm.z[i]->id;
    return n;
}

bool wmComposeMode() { return g_wm.compose; }

void wmReset() {
    wm_exit();
    // wm_exit returns early when nothing is running, so a lock taken by wm_set_title alone, or
    // files opened through the hooks, can still be held here.
    if (g_wm.titleLocked) host::process().releaseInstanceLock(g_wm.lockName);
    for (DbFile* f : g_wm.files)
        if (f) db_fclose(f);
    // The exit hook stays registered with the host across a reset; forgetting that would add it
    // again at the next start.
    const bool registered = g_wm.exitRegistered;
    g_wm = WmState{};
    for (int& z : g_wm.zOf) z = -1;
    g_wm.exitRegistered = registered;
    wmdrawReset();
}
