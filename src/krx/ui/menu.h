// Menu bars and pull-down menus. A window can carry one menu bar: a strip
// of titles, each opening a pull-down list of items. A menu opens on its
// event code: pressing its title produces the code, and the window
// manager's key filter hands every event to the bars of the windows from
// the top down to the first modal one; a match opens that menu. While a
// pull-down is open, Left and Right move to the neighbouring menus, the
// mouse or the arrow keys choose an item, and the choice reaches the
// program as two events: the menu's code, then the item's index. The same
// tracking serves a stand-alone pull-down at any position.
//
// A bar and its titles are kept in the owning window's coordinates; the
// pull-downs are placed, and the mouse is tested against the bar, in
// screen coordinates, so a bar works in a window anywhere on the screen.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

constexpr int kMenuMaxMenus = 15;

struct MenuEntry {
    i32 left, top, right, bottom;  // the title, window coordinates
    i32 code;                      // opens this menu; also the title button's press code
    i32 itemCount;
    const char* const* items;  // an empty item is a separator that cannot be chosen
    i32 windowColour;          // colour word of the pull-down's background
    i32 textColour;            // colour word of its items and inner outline
    i32 buttonId;              // the title's button
};

struct MenuBar {
    i32 window;
    i32 left, top, right, bottom;  // window coordinates
    i32 menuCount;
    MenuEntry menus[kMenuMaxMenus];
    i32 textColour;
    i32 backgroundColour;
};

int menu_bar_create(int window, int x, int y, int width, int height, u32 textColour,
                    u32 backgroundColour);
int menu_bar_add(int window, int xOffset, const char* title, int code, int itemCount,
                 const char* const* items, u32 windowColour, u32 textColour);
int menu_bar_delete(int window);
// Opens a menu of the bar and tracks it: the menu's code (the chosen item
// is posted as the next event), or -1.
int menu_bar_handle_key(MenuBar* bar, int menuIndex);

// A stand-alone pull-down at (x, y) on the screen: the chosen index or -1.
int dlg_pulldown(const char* const* items, int count, int x, int y, u32 colour);
// Creates and shows a pull-down window; its id (and its screen rectangle),
// or -1.
int dlg_menu_window(const char* const* items, int count, int x, int y, u32 windowColour,
                    u32 textColour, Rect* out);
// The selection loop: the item index, -1 for none, or -2 - k to switch to
// menu k of the bar. Deletes the pull-down window.
int dlg_menu_track(int window, const Rect& rect, const char* const* items, int count,
                   u32 windowColour, u32 textColour, MenuBar* bar, int menuIndex);

// For the window manager: frees the bar of a window being deleted, and
// the hot-key filter (the key unchanged, or what the bar made of it).
void menuFreeBar(MenuBar* bar);
int menuBarKey(MenuBar* bar, int key);

// Clears the open-menu record.
void menuReset();
