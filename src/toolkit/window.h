// Script windows: at most 16 named windows over the window manager's
// platform windows. Each adds a name, a text cursor, a coordinate scale, a
// list of buttons (winbutton) and a list of polygon regions (winregion).
// One of the 16 is the current window; operations without a window
// argument work on it: select a window by name, draw, print, add buttons
// or regions, then refresh it to the screen.
//
// Design coordinates are multiplied by the window's scale and truncated.
// Colours given as three fractions (0.0-1.0) become a palette index
// through the inverse colour map at (r << 10) | (g << 5) | b, each
// component the fraction times 31, truncated.
//
// With no current window, or a current index whose slot was freed, every
// operation on the current window does nothing and returns 0 (-1 for
// indices and ids, null for pointers).
#pragma once

#include <vector>

#include "host/types.h"
#include "krx/gfx/rect.h"
#include "toolkit/region.h"
#include "toolkit/winbutton.h"

constexpr int kWindowSlots = 16;
constexpr int kWindowNameSize = 32;  // 31 characters kept
constexpr u32 kWindowBaseFlags = 0x101;

struct WindowSlot {
    char name[kWindowNameSize] = {};  // empty when free
    i32 windowId = -1;                // the platform window; -1 marks a free slot
    i32 width = 0, height = 0;
    std::vector<Region*> regions;  // holes are null
    i32 buildingRegion = -1;       // index of the region being built
    // Grows whenever regions of the window are deleted (and when the
    // window goes); never restarts, so a dispatch notices a callback that
    // deleted regions, or the window and made another in the slot.
    i32 regionChanges = 0;
    std::vector<WindowButton> buttons;
    i32 cursorX = 0, cursorY = 0;  // window pixels
    u32 colour = 0;
    u32 flags = 0;
    float scaleX = 1.0f, scaleY = 1.0f;

    bool used() const { return windowId >= 0; }
};

// Hooks of the game: create may change the flags before the platform
// window is made; select runs after a window became current by index;
// delete is the first step of a deletion; display runs before a picture is
// drawn over the current window.
using WindowCreateHook = void (*)(int index, WindowSlot* slot, u32* flags);
using WindowSelectHook = void (*)(int index, WindowSlot* slot);
using WindowDeleteHook = void (*)(int index, const char* name);
using WindowDisplayHook = void (*)(int index, WindowSlot* slot, const u8* pixels, int width,
                                   int height);
// A null hook keeps the old one.
void windowSetHooks(WindowCreateHook create, WindowSelectHook select, WindowDeleteHook remove,
                    WindowDisplayHook display);
// Runs before a resize replaces a window's platform window and buffer, so
// that whatever draws into the old buffer lets go of it. Null clears it.
using WindowResizeHook = void (*)(int index, const char* name);
void windowSetResizeHook(WindowResizeHook hook);

// ---- the table --------------------------------------------------------------------

// The slot index, or -1 (all 16 used and none of that name, or the
// platform window could not be made). A window of the same name (in any
// case) is deleted first and its slot reused. The new window is not made
// current.
int windowCreate(const char* name, int x, int y, int width, int height, u32 colour, u32 flags);
// 1 when a window was deleted; the current index stays as it was.
int windowDelete(const char* name);
// 0, or -1 for an unknown name or a size below 1 x 1. The pixels are
// resampled; buttons and region points are rescaled (button pictures,
// sounds and masks are dropped); the scale becomes 1.0.
int windowResize(const char* name, int x, int y, int width, int height);
// Resizes and sets the scale relative to the window's design size.
int windowScale(const char* name, int x, int y, int width, int height);
int windowSelect(const char* name);
int windowSelectIndex(int index);
int windowPush(const char* name);
int windowPop();

// ---- the current window ------------------------------------------------------------

int windowGetCurrent();
int windowGetCurrentId();
WindowSlot* windowGetCurrentSlot();
int windowGetWidth();
int windowGetHeight();
int windowGetX();
int windowGetY();
u8* windowGetBuffer();  // pitch = width
int windowGetScreenWidth();
int windowGetScreenHeight();
void windowSetScreenSize(int width, int height);  // by the start-up

// ---- to the screen --------------------------------------------------------------------

int windowRaise();
int windowRefresh();
int windowRefreshRect(int left, int top, int right, int bottom);
int windowRefreshRectOf(int index, int left, int top, int right, int bottom);
// The same with the window slot as a view's refresh context.
int windowRefreshRectOfContext(u32 context, int left, int top, int right, int bottom);
// Redraws the windows stacked above the slot's window within the screen
// rectangle. overScreen: the slot's window is a 3D view drawn straight into
// the back buffer, so composed windows (a message box) are laid over that
// picture rather than recomposed from the 8-bit buffers beneath them
// (wmDrawAboveOverScreen).
void windowRefreshAbove(int index, const Rect& screen, bool overScreen = false);

// ---- fills and pictures ----------------------------------------------------------------

int windowFill(float r, float g, float b);
int windowFillRect(int x, int y, int width, int height, float r, float g, float b);
// Copied as it is when it has the window's size and pitch = width, else
// resampled into the whole window. Only the buffer changes.
int windowDrawPicture(const u8* pixels, int width, int height, int pitch);
int windowDisplay(const char* name);
int windowDisplayRaw(const char* name);
int windowDisplayRawPicture(const char* name);
int windowDrawPictureAt(const char* name, int x, int y, int width, int height);
int windowDrawPictureScaledAt(const char* name, int x, int y, int width, int height);
// Block copies into the current window, clipped to the window and to the
// source (sourcePitch bytes wide, sourceHeight rows).
int windowBlitAt(const u8* source, int sourcePitch, int sourceHeight, int x, int y, int width,
                 int height);
int windowBlitTransparentAt(const u8* source, int sourcePitch, int sourceHeight, int x, int y,
                            int width, int height);
// The whole source resized into the rectangle; only its part inside the
// window is written.
int windowBlitScaledAt(const u8* source, int sourceWidth, int sourceHeight, int x, int y, int width,
                       int height);

// ---- movies ------------------------------------------------------------------------------

int windowPlayMovie(const char* name);
int windowPlayMovieRect(const char* name, int x, int y, int width, int height);
int windowSetMovieFlags(int flags);
int windowMovieRunning();
void windowAbortMovie();

// ---- labels and edit fields on the current window (see widget.h) ------------------------

// The new label id, or -1 without a window.
int windowAddTextLabel(int x, int y, int width, int font, int justification, u32 colour,
                       int background);
int windowRemoveLabel(int label);
int windowAddEditField(int label, char* text, int maxLength, void (*poll)());
// An id, or -1 for every edit field of the current window; 0 without one.
int windowRemoveEditFields(int field);

// ---- for the other window modules ------------------------------------------------------

// The slot at an index (0-15), used or not; null outside.
WindowSlot* windowSlotAt(int index);
// The index of the used slot of a platform window, or -1.
int windowFindById(int windowId);
// The current slot when it is in use, else null.
WindowSlot* windowCurrentUsed();
// Whether a stored name (31 characters at most) equals a given name cut to
// 31 characters, in any case. A null name matches nothing.
bool windowNameEquals(const char* stored, const char* name);
// A coordinate times a scale, truncated toward zero and held to the int range.
int windowScaleCoord(int value, float scale);
// A value truncated toward zero and held to the int range; NaN is 0.
int windowClampToInt(double value);
// The default erase and refresh of a scroll bar's or a list's area, given by
// its corner and size: a black fill, a refresh of the rectangle.
void windowEraseArea(int x, int y, int width, int height);
void windowRefreshArea(int x, int y, int width, int height);
// A fraction 0.0-1.0 as a 5-bit component (others held to 0-31).
int windowFractionComponent(float fraction);
// The palette index of a 15-bit colour given as 5-bit components.
int windowRgbIndex(int r, int g, int b);
// Deletes every used window (the shutdown).
void windowDeleteAll();
// Marks every slot free without touching the platform windows, which the
// window manager frees (the start-up and tests).
void windowTableClear();
// Puts the table, stack and hooks back to the starting state (tests).
void windowReset();
