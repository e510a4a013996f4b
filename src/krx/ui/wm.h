// The window manager: up to 50 rectangular windows, each with its own 8-bit
// buffer, stacked in one z-order over the screen window (id 0, the bare
// screen). Callers draw into a window's buffer and ask for the window, or a
// rectangle of it, to be shown; the manager transfers only the parts that
// no window above covers, through the screen's transfer hook, and keeps the
// mouse cursor intact. It also starts and stops the display side of the
// library (wm_init, wm_exit), owns the program title with its
// single-instance lock, routes the mouse to the windows' buttons and the
// keys to their menu bars, and drags windows.
//
// Window ids run from 1 to 49; -1 and free ids name no window. Every
// operation on an id that names no window, and every operation before
// wm_init, does nothing and returns its failure value. Rectangles have
// inclusive edges.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

struct ButtonRecord;  // a window button (kept by the button module)
struct MenuBar;       // a window's menu bar (kept by the menu module)

constexpr int kWmMaxWindows = 50;
constexpr int kWmScreenWindow = 0;

// Window flags.
constexpr u32 kWinInheritFlags = 0x1;  // add the flags given to wm_init
constexpr u32 kWinNoRaise = 0x2;       // wm_show does not raise it
constexpr u32 kWinStayOnTop = 0x4;
constexpr u32 kWinHidden = 0x8;
constexpr u32 kWinModal = 0x10;     // input stops here on its way down
constexpr u32 kWinComposed = 0x20;  // drawn through its blit function in composition
constexpr u32 kWinClickNoRaise = 0x40;
constexpr u32 kWinDragAnywhere = 0x80;
constexpr u32 kWinAlign4 = 0x100;  // left edge on a multiple of 4

// wm_init flags.
constexpr u32 kWmScreenBuffer = 0x1;
constexpr u32 kWmInputFlags = 0x200;

// Error codes of wm_init and wm_change_mode.
enum WmError {
    kWmOk = 0,
    kWmModeFailed = 1,
    kWmNoMemory = 2,
    kWmNoFonts = 3,
    kWmAlreadyRunning = 4,
    kWmNotRunning = 5,
    kWmWindowTooBig = 6,
    kWmNoDatabase = 7,
    kWmModeQuit = 8,
    kWmOtherInstance = 9,
    kWmNoTitle = 10,
    kWmInputFailed = 11,
};

// A per-window transfer in composition mode (blit_copy_trans by default).
using WmBlitFunction = void (*)(const u8* src, int width, int height, int srcPitch, u8* dst,
                                int dstPitch);
using WmModeFunction = int (*)();

struct WinRecord {
    i32 id;
    u32 flags;
    i32 left, top, right, bottom;  // on the screen
    i32 width;                     // also the pitch of the buffer
    i32 height;
    i32 fillColour;          // palette index, or 0x100 for the background pattern
    i32 patternX, patternY;  // where the pattern is read for pixel (0, 0)
    u8* buffer;              // null for the screen window
    ButtonRecord* firstButton;
    ButtonRecord* hoveredButton;
    ButtonRecord* pressedButton;
    MenuBar* menuBar;
    WmBlitFunction blit;
};

// Modules that build on the window manager register here. Every member
// may be null; a missing link does nothing.
struct WmLinks {
    // Draws the window's buttons into its buffer, limited to a screen
    // rectangle; called while the window is refreshed.
    void (*drawButtons)(WinRecord* window, const Rect& screenClip) = nullptr;
    // Offers the mouse to a window's buttons: 0 when the window took it
    // (the walk stops), -1 to pass it on. May set *code to an event code.
    int (*processMouse)(WinRecord* window, int* code) = nullptr;
    // Frees every button of a window that is being deleted.
    void (*freeButtons)(WinRecord* window) = nullptr;
    // The window's button with the given id, or null.
    ButtonRecord* (*findButton)(WinRecord* window, int buttonId) = nullptr;
    // Frees a menu bar of a window that is being deleted.
    void (*freeMenuBar)(MenuBar* bar) = nullptr;
    // The key unchanged, or what the bar made of it when one of its
    // entries matches.
    int (*menuBarKey)(MenuBar* bar, int key) = nullptr;
    // The library's dialogs, started and stopped with the window system.
    void (*dialogInit)() = nullptr;
    void (*dialogExit)() = nullptr;
    // Draws and shows the "Paused" window for the input poll: its id or -1.
    int (*showPauseBox)() = nullptr;
};
void wmSetLinks(const WmLinks& links);

// ---- start, stop and title ------------------------------------------------------

void wm_set_title(const char* title);
const char* wm_get_title();
int wm_init(WmModeFunction mode, u32 flags);
int wm_change_mode(WmModeFunction mode);
void wm_exit();
int wm_is_initialized();
int wm_error_box(const char* text);

// ---- windows --------------------------------------------------------------------------

int wm_create(int x, int y, int width, int height, u32 colour, u32 flags);
int wm_delete(int id);
int wm_show(int id);
int wm_move(int id, int x, int y);
int wm_drag(int id);
void wm_set_compose_mode(int on);
int wm_set_blit_hook(int id, WmBlitFunction blit);
// The screen window's colour; the whole screen window is drawn again.
void wm_set_background_color(int index);

// ---- showing ------------------------------------------------------------------------------

void wm_draw(int id);
void wm_draw_rect(int id, const Rect& windowRect);
void wm_draw_above(int id, const Rect& screenRect);
void wm_refresh_all(const Rect& screenRect);
// The core refresh. dest null: the screen; otherwise dest holds exactly
// the rectangle r (pitch = its width, first byte = its top-left pixel).
void wm_refresh_window(WinRecord* window, const Rect& r, u8* dest);
// Renders every window under the cursor's rectangle into dest, which holds
// exactly that rectangle.
void wm_refresh_under_cursor(u8* dest);

// ---- queries and input routing ------------------------------------------------------------

WinRecord* wm_get(int id);
u8* wm_get_buffer(int id);
int wm_get_width(int id);
int wm_get_height(int id);
int wm_get_rect(int id, Rect* out);
int wm_find_at(int x, int y);
ButtonRecord* wm_find_button(int buttonId, WinRecord** window);
int wm_check_buttons();
int wm_filter_key(int key);

// ---- file hooks of the colour module ------------------------------------------------------

// Handles are small integers from a table; -1 when the open fails.
int wm_file_open_hook(const char* name, int flags);
int wm_file_read_hook(int handle, void* buffer, int count);
void wm_file_close_hook(int handle);

// ---- inside the library -----------------------------------------------------------------------

// Refreshes every window inside r, lowest first, as one nested refresh;
// the cursor is put back afterwards only when asked.
void wmRefreshArea(const Rect& r, bool restoreCursor);
// The z-order (for tests): ids from the bottom up.
int wmZOrder(int* ids, int max);
bool wmComposeMode();
// wm_draw_above over a picture that the screen alone holds (a 3D view drawn
// straight into the back buffer, whose window's own buffer holds none of
// it). While composition is on, a composed window (flag 0x20) is then not
// recomposed from the buffers of the windows beneath it, which would blank
// that picture, but laid over what the screen shows: drawn through its
// blit function, its colour 0 left out (the display's transparent
// transfer; without one, in the 8-bit modes, it is recomposed as always).
// Composed windows are drawn over the windows below them in the same pass.
void wmDrawAboveOverScreen(int id, const Rect& screenRect);

// Closes the window system if it runs, releases the title's lock and puts
// everything back to the starting state.
void wmReset();
