// Window buttons: rectangles of a window that show one of several 8-bit
// images and turn the mouse into event codes and callbacks. Every button
// belongs to one window and has an id unique over all windows. The window
// manager offers each input poll's mouse state to the buttons of its
// windows from the top down; the code a button produces goes back to the
// poll, which queues it like a key. Image buttons show the caller's images;
// text buttons render (and own) a raised and a sunken image of a label in
// the colour scheme. Buttons can be toggles, radio groups and groups with a
// limit of pressed members, and can carry a hit mask.
//
// Every operation that takes an id returns -1 when the window system is not
// running or no button has the id (button_is_checked: 0); else 0 unless
// stated otherwise.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

struct WinRecord;

// Button flags.
constexpr u32 kButtonToggle = 0x1;         // a press changes a pressed/unpressed state
constexpr u32 kButtonToggleOnPress = 0x2;  // the toggle changes on the press, else on the release
constexpr u32 kButtonStayPressed = 0x4;    // a pressed toggle cannot be released with the mouse
constexpr u32 kButtonDisabled = 0x8;
constexpr u32 kButtonDrag = 0x10;            // pressing it drags its window
constexpr u32 kButtonTransparent = 0x20;     // images copied with colour 0 transparent
constexpr u32 kButtonReportAlways = 0x40;    // the code is reported even when a callback ran
constexpr u32 kButtonImage = 0x10000;        // the images belong to the caller
constexpr u32 kButtonPressed = 0x20000;      // toggle state
constexpr u32 kButtonRadio = 0x40000;        // member of a radio group
constexpr u32 kButtonRightButton = 0x80000;  // answers the right mouse button

constexpr int kButtonMaxGroups = 64;
constexpr int kButtonMaxMembers = 64;

// Called with (button id, event code); the result is ignored.
using ButtonCallback = void (*)(int buttonId, int code);
// Called with the id of a button whose press a limited group refused.
using ButtonLimitCallback = void (*)(int buttonId);

struct ButtonGroup;

struct ButtonRecord {
    i32 id;
    u32 flags;
    i32 left, top, right, bottom;  // window coordinates, inclusive
    i32 enterCode, exitCode, pressCode, releaseCode;
    i32 rightPressCode, rightReleaseCode;
    const u8* up;
    const u8* down;
    const u8* hover;
    const u8* disabledUp;
    const u8* disabledDown;
    const u8* disabledHover;
    const u8* shown;
    const u8* mask;  // width x height bytes, non-zero = inside
    ButtonCallback enter, exit, press, release;
    ButtonCallback rightPress, rightRelease;
    ButtonCallback downShown;  // (id, press code) when the down image is shown
    ButtonCallback upShown;    // (id, release code) when the up image is shown
    ButtonGroup* group;
    ButtonRecord* prev;  // newer neighbour in the window's list
    ButtonRecord* next;  // older neighbour
};

struct ButtonGroup {
    i32 limit;
    i32 pressedCount;
    ButtonLimitCallback limitCallback;
    i32 memberCount;  // 0: the group is free
    ButtonRecord* members[kButtonMaxMembers];
};

int button_create(int window, int x, int y, int width, int height, int enterCode, int exitCode,
                  int pressCode, int releaseCode, const u8* up, const u8* down, const u8* hover,
                  u32 flags);
int button_create_text(int window, int x, int y, int enterCode, int exitCode, int pressCode,
                       int releaseCode, const char* text, u32 flags);
int button_set_images(int id, const u8* up, const u8* down, const u8* hover, int showNow);
int button_set_disabled_images(int id, const u8* up, const u8* down, const u8* hover);
int button_set_callbacks(int id, ButtonCallback enter, ButtonCallback exit, ButtonCallback press,
                         ButtonCallback release);
int button_set_image_callbacks(int id, ButtonCallback downShown, ButtonCallback upShown);
// The right-button codes and callbacks (used by buttons with flag 0x80000).
int button_set_right_codes(int id, int pressCode, int releaseCode, ButtonCallback press,
                           ButtonCallback release);
int button_set_mask(int id, const u8* mask);
int button_is_checked(int id);
int button_get_window(int id);
int button_get_current_window();
int button_next_free_id();
int button_enable(int id);
int button_disable(int id);
// options: 0x1 post the code, 0x2 do not redraw.
int button_set_state(int id, int on, int options);
constexpr int kButtonStateQuiet = 0;
constexpr int kButtonStatePost = 0x1;
int button_delete(int id);
int button_make_group(int count, const int* ids, int limit, ButtonLimitCallback callback);
int button_make_radio_group(int count, const int* ids);
int button_click(int id);
int button_press_and_close(int id, int code);

// For the window manager.
int button_process_mouse(WinRecord* window, int* code);
// Draws an image of the button: mode 0 into the window's buffer (within the
// clip, window coordinates, when given), otherwise by refreshing the
// button's rectangle on the screen. With notify the image callbacks run
// when the shown image changes.
void button_draw(ButtonRecord* button, WinRecord* window, const u8* image, int mode,
                 const Rect* clip, int notify);
// Every button of the window with its shown image into the buffer, oldest
// first, within a screen rectangle.
void button_draw_all(WinRecord* window, const Rect& screenClip);
void button_free(ButtonRecord* button);
// Frees every button of a window (the window is being deleted).
void buttonFreeAll(WinRecord* window);
// The window's button with the id, or null.
ButtonRecord* buttonFindIn(WinRecord* window, int id);
// The button with the id in any window, and its window.
ButtonRecord* buttonFind(int id, WinRecord** window);
const ButtonGroup* buttonGroup(int index);

// Frees nothing (the window manager owns the buttons); clears the groups
// and the current window.
void buttonReset();
