/*
 * Gives a window a bar of titles and runs the pull-down list under each, modally. A bar hangs on
 * its window record, and the titles are buttons whose codes lead back to a menu index. Opening a
 * menu alternates between building a list window and tracking it until an item is picked, the list
 * is dismissed or a neighbouring title takes over. The tracker answers with one number: an item
 * index, -1 for nothing chosen, or -2 - k to move to title k. A picked item reaches the program as
 * a key pushed into the input queue.
 */
#include "krx/ui/menu.h"

#include <algorithm>
#include <cstdlib>

#include "host/clock.h"
#include "krx/core/memory.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "krx/ui/dialog.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"

namespace {

constexpr u32 kPulldownFlags = kWinModal | kWinStayOnTop;
// In pixels on each axis: with no event waiting, pointer drift up to this far from the last noted
// position is ignored.
constexpr int kMoveThreshold = 4;

// A non-null pointer marks a menu loop as running, and menu_bar_handle_key refuses a second one
// until it is cleared.
struct MenuState {
    MenuBar* open = nullptr;  // the bar whose pull-down is open
};

MenuState g_menu;

// Null and empty entries act as gaps: they keep their row in the list but cannot be selected.
bool isItem(const char* const* items, int i) { return items[i] && items[i][0]; }

// The bar's window while the bar still belongs to it.
WinRecord* barWindow(MenuBar* bar, int windowId) {
    // Compares the pointer without reading through it, so this may be asked about a bar that has
    // already been freed.
    WinRecord* w = wm_get(windowId);
    return w && w->menuBar == bar ? w : nullptr;
}

// Exchanges the bar's two colours inside a title and shows it.
void highlightTitle(MenuBar* bar, int windowId, int index) {
    WinRecord* w = barWindow(bar, windowId);
    if (!w || index < 0 || index >= bar->menuCount) return;
    const MenuEntry& e = bar->menus[index];
    // Swapping is its own undo: the tracker calls this once on entry and once on exit, and an
    // unpaired call would leave the title inverted.
    blit_swap_colors(w->buffer + static_cast<ptrdiff_t>(e.top) * w->width + e.left,
                     e.right - e.left + 1, e.bottom - e.top + 1, w->width,
                     wmPaletteIndex(static_cast<u32>(bar->textColour)),
                     wmPaletteIndex(static_cast<u32>(bar->backgroundColour)));
    wm_draw_rect(windowId, {e.left, e.top, e.right, e.bottom});
}

// The title under a screen point, or -1.
int titleAt(const MenuBar* bar, const WinRecord* w, int x, int y) {
    for (int i = 0; i < bar->menuCount; ++i) {
        const MenuEntry& e = bar->menus[i];
        // Title edges are relative to the window and inclusive, so the window's position is added
        // before comparing with the screen point.
        if (x >= w->left + e.left && x <= w->left + e.right && y >= w->top + e.top &&
            y <= w->top + e.bottom)
            return i;
    }
    return -1;
}

bool onBar(const MenuBar* bar, const WinRecord* w, int x, int y) {
    return x >= w->left + bar->left && x <= w->left + bar->right && y >= w->top + bar->top &&
           y <= w->top + bar->bottom;
}

void redrawItems(int window, const char* const* items, int count, u32 windowColour, u32 textColour,
                 int current) {
    const int width = wm_get_width(window);
    const int height = wm_get_height(window);
    const int th = textLineHeight();
    // The list is repainted from a plain background, which removes the previous row's shading. The
    // fill starts 2 pixels in and 8 down, so both outlines survive.
    wm_fill(window, 2, 8, width - 4, height - 16, windowColour);
    wm_print_lines(window, items, count, width - 4, 2, 8, textColour);
    WinRecord* w = wm_get(window);
    if (current >= 0 && w && w->buffer)
        blit_shade(w->buffer + static_cast<ptrdiff_t>(8 + current * th) * w->width + 2, width - 4,
                   th, w->width);
    wm_draw(window);
}

}  // namespace

// ---- bars ----

int menu_bar_create(int window, int x, int y, int width, int height, u32 textColour,
                    u32 backgroundColour) {
    WinRecord* w = wm_get(window);
    // One bar per window, and none on the screen window; a second create fails and leaves the
    // first bar alone.
    if (!w || window == kWmScreenWindow || w->menuBar) return -1;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > w->width ||
        y + height > w->height)
        return -1;
    auto* bar = static_cast<MenuBar*>(mem_malloc(sizeof(MenuBar)));
    if (!bar) return -1;
    *bar = MenuBar{};
    bar->window = window;
    bar->left = x;
    bar->top = y;
    // Right and bottom are inclusive: x 10 with width 100 gives 109.
    bar->right = x + width - 1;
    bar->bottom = y + height - 1;
    bar->textColour = static_cast<i32>(textColour);
    bar->backgroundColour = static_cast<i32>(backgroundColour);
    w->menuBar = bar;
    wm_fill(window, x, y, width, height, backgroundColour);
    wm_draw_box_outline(window, x, y, bar->right, bar->bottom, textColour);
    return 0;
}

int menu_bar_add(int window, int xOffset, const char* title, int code, int itemCount,
                 const char* const* items, u32 windowColour, u32 textColour) {
    WinRecord* w = wm_get(window);
    if (!w || !w->menuBar || !title || !text_width) return -1;
    MenuBar* bar = w->menuBar;
    if (bar->menuCount >= kMenuMaxMenus || itemCount < 0 || (itemCount > 0 && !items)) return -1;
    const int th = textLineHeight();
    const int x = bar->left + xOffset;
    // Centres the text line in the bar: top 0, bottom 19 and a line height of 10 give (19 - 10) /
    // 2 = 4, so the title covers rows 4 to 13.
    const int y = (bar->top + bar->bottom - th) / 2;
    const int width = text_width(title);
    const int button =
        button_create(window, x, y, width, th, -1, -1, code, -1, nullptr, nullptr, nullptr, 0);
    // The button is made before menuCount grows, so a failure here leaves the bar as it was.
    if (button < 0) return -1;
    wm_print(window, title, 0, x, y, static_cast<u32>(bar->textColour) | kPrintNoClear);
    MenuEntry& e = bar->menus[bar->menuCount++];
    e.left = x;
    e.top = y;
    e.right = x + width - 1;
    e.bottom = y + th - 1;
    e.code = code;
    e.itemCount = itemCount;
    // The array is kept by pointer, not copied, so it and its strings must outlive the bar.
    e.items = items;
    e.windowColour = static_cast<i32>(windowColour);
    e.textColour = static_cast<i32>(textColour);
    e.buttonId = button;
    return 0;
}

int menu_bar_delete(int window) {
    WinRecord* w = wm_get(window);
    if (!w || !w->menuBar) return -1;
    MenuBar* bar = w->menuBar;
    // The titles' buttons go with the bar, so that they post no codes.
    for (int i = 0; i < bar->menuCount; ++i) button_delete(bar->menus[i].buttonId);
    wm_fill(window, bar->left, bar->top, bar->right - bar->left + 1, bar->bottom - bar->top + 1,
            static_cast<u32>(w->fillColour));
    // Unhooked before the memory goes, so that barWindow stops matching and a menu loop still
    // running does not touch the freed bar.
    w->menuBar = nullptr;
    menuFreeBar(bar);
    return 0;
}

// Releases the memory alone; the buttons and the window's pointer to the bar are handled by
// menu_bar_delete. Null is accepted.
void menuFreeBar(MenuBar* bar) {
    if (bar) mem_free(bar);
}

// Returns a key that matches no title unchanged. A matching key runs the whole menu before
// returning, and gives the title's code if an item was picked or -1 if not; the first title with
// that code wins.
int menuBarKey(MenuBar* bar, int key) {
    if (!bar || key < 0) return key;
    for (int i = 0; i < bar->menuCount; ++i)
        if (bar->menus[i].code == key) return menu_bar_handle_key(bar, i);
    return key;
}

int menu_bar_handle_key(MenuBar* bar, int index) {
    if (!bar || g_menu.open || index < 0 || index >= bar->menuCount) return -1;
    const int windowId = bar->window;
    WinRecord* w = barWindow(bar, windowId);
    if (!w) return -1;
    g_menu.open = bar;
    int result = -1;
    for (;;) {
        // A copy, because the bar can be deleted while the tracker polls input, and entry.code is
        // still needed afterwards.
        const MenuEntry entry = bar->menus[index];
        Rect r;
        const int pulldown = dlg_menu_window(
            entry.items, entry.itemCount, w->left + entry.left, w->top + bar->bottom + 1,
            static_cast<u32>(entry.windowColour), static_cast<u32>(entry.textColour), &r);
        if (pulldown < 0) break;
        const int chosen = dlg_menu_track(pulldown, r, entry.items, entry.itemCount,
                                          static_cast<u32>(entry.windowColour),
                                          static_cast<u32>(entry.textColour), bar, index);
        // Looked up again since the window may have gone during tracking; without it the loop ends
        // instead of opening the next title.
        w = barWindow(bar, windowId);
        if (chosen <= -2 && w) {
            // Undoes the tracker's encoding: -5 means title 3.
            index = -2 - chosen;
            continue;
        }
        if (chosen >= 0) {
            // Older events are dropped first so that the item index is not queued behind them. The
            // caller gets the title's code now and the index as a later key.
            input_flush_events();
            input_push_key(chosen);
            result = entry.code;
        }
        break;
    }
    g_menu.open = nullptr;
    return result;
}

// ---- pull-downs ----

int dlg_menu_window(const char* const* items, int count, int x, int y, u32 windowColour,
                    u32 textColour, Rect* out) {
    if (!wm_is_initialized() || count < 0 || (count > 0 && !items)) return -1;
    const int width = dlg_max_text_width(items, count) + 4;
    // Eight rows of margin above and below the lines: three items at line height 10 make 46.
    const int height = textLineHeight() * count + 16;
    if (width < 2 || height < 2) return -1;
    const int id = wm_create(x, y, width, height, windowColour, kPulldownFlags);
    if (id < 0) return -1;
    wm_print_lines(id, items, count, width - 4, 2, 8, textColour);
    wm_draw_box_outline(id, 0, 0, width - 1, height - 1, color_inverse_map[0]);
    wm_draw_box_outline(id, 1, 1, width - 2, height - 2, textColour);
    wm_draw(id);
    // The rectangle is read back from the window, so the tracker tests the pointer against its
    // actual position.
    if (out) wm_get_rect(id, out);
    return id;
}

// Takes over the window and deletes it on leaving the loop, so callers must not use the id
// afterwards. The bar may be null, which rules out switching titles.
int dlg_menu_track(int window, const Rect& rect, const char* const* items, int count,
                   u32 windowColour, u32 textColour, MenuBar* bar, int index) {
    if (!wm_get(window)) return -1;
    // Read once up front, because the bar may be freed by the time the loop ends.
    const int barId = bar ? bar->window : -1;
    if (bar) highlightTitle(bar, barId, index);
    const int th = textLineHeight();
    int current = -1;
    int noteX = 0, noteY = 0;
    mouse_get_position(&noteX, &noteY);
    auto inItems = [&](int x, int y) {
        return x >= rect.left && x <= rect.right && y >= rect.top + 8 && y <= rect.bottom - 9;
    };
    int result = -1;
    for (;;) {
        const int e = input_get_event();
        // Polling input can run other code that closes this window, so it is checked after each
        // poll.
        if (!wm_get(window)) break;
        int mx = 0, my = 0;
        mouse_get_position(&mx, &my);
        // Nothing happened and the pointer has barely moved: sleep briefly and poll again.
        if (e == -1 && std::abs(mx - noteX) <= kMoveThreshold &&
            std::abs(my - noteY) <= kMoveThreshold) {
            host::clock().sleep(1);
            continue;
        }
        WinRecord* bw = bar ? barWindow(bar, barId) : nullptr;
        int next = current;
        bool step6 = false;
        // Tested before the buttons, so that pressing or dragging onto another title switches
        // menus rather than dismissing this one.
        if (e == kInputMouseEvent && bw && onBar(bar, bw, mx, my)) {
            const int k = titleAt(bar, bw, mx, my);
            if (k >= 0 && k != index) {
                result = -2 - k;
                break;
            }
        }
        // The button word on every pass: a release that came in the same
        // poll as a key is seen although the event is the key.
        const int word = mouse_get_buttons();
        // A release, or a fresh press as opposed to a held button, ends the menu. Outside the rows
        // it cancels, even if an item is still highlighted.
        if ((word & kMouseLeftRelease) || ((word & kMouseLeftPress) && !(word & kMouseLeftHeld))) {
            result = inItems(mx, my) ? current : -1;
            break;
        }
        if (e == kInputMouseEvent) {
            step6 = true;
        } else if (e == keycode::kEscape) {
            result = -1;
            break;
        } else if (e == keycode::kEnter) {
            // With nothing highlighted this is -1, the same as cancelling.
            result = current;
            break;
        } else if (e == keycode::kLeft && bw && index > 0) {
            result = -2 - (index - 1);
            break;
        } else if (e == keycode::kRight && bw && index < bar->menuCount - 1) {
            result = -2 - (index + 1);
            break;
        } else if (e == keycode::kUp) {
            // Steps over gaps and stops at the ends without wrapping. From -1, Up finds nothing
            // while Down starts at item 0.
            for (int i = current - 1; i >= 0; --i)
                if (isItem(items, i)) {
                    next = i;
                    break;
                }
        } else if (e == keycode::kDown) {
            for (int i = current + 1; i < count; ++i)
                if (isItem(items, i)) {
                    next = i;
                    break;
                }
        } else {
            step6 = true;
        }
        // The pointer must have moved since it was last noted; otherwise a resting mouse would
        // take the highlight back from the arrow keys.
        if (step6 && (mx != noteX || my != noteY) && inItems(mx, my) && th > 0 && count > 0) {
            // With the window's top at 100 and line height 10, a pointer at y 125 gives (125 - 100
            // - 8) / 10 = 1, the second item.
            const int item = std::clamp((my - rect.top - 8) / th, 0, count - 1);
            next = isItem(items, item) ? item : -1;
            noteX = mx;
            noteY = my;
        }
        if (next != current) {
            current = next;
            redrawItems(window, items, count, windowColour, textColour, current);
        }
        if (e == -1) host::clock().sleep(1);  // idle: do not spin
    }
    if (wm_get(window)) wm_delete(window);
    if (bar && barWindow(bar, barId)) highlightTitle(bar, barId, index);
    return result;
}

// A list with no bar: the result is an item index or -1, and no key is pushed.
int dlg_pulldown(const char* const* items, int count, int x, int y, u32 colour) {
    Rect r;
    const int id = dlg_menu_window(items, count, x, y, colour, kColourScheme1, &r);
    if (id < 0) return -1;
    return dlg_menu_track(id, r, items, count, colour, kColourScheme1, nullptr, 0);
}

// Clears the running mark without closing a window or freeing a bar.
void menuReset() { g_menu = MenuState{}; }
