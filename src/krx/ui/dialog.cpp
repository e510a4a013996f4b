/*
 * Builds ready-made windows on top of the window manager: a list selector, entry, message and info
 * boxes, a debug text window, short-lived popups and a pause box. The modal boxes share one
 * pattern: create the window, give its buttons key-like codes, show it, then loop on
 * inputNextEvent until a code ends the loop, so mouse and keyboard take the same branches. After
 * an event the loops test that the window still exists before touching it. The debug window and
 * the popups return at once and keep their state in g_dlg; a background function closes expired
 * popups. dlg_init has to set the popup positions before dlg_popup is used, and
 * dlgInstallWindowLinks hands it to the window manager.
 */
#include "krx/ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "krx/ui/menu.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"

namespace {

constexpr u32 kDialogFlags = kWinModal | kWinStayOnTop;
constexpr int kMaxPopups = 5;
constexpr u32 kDefaultPopupTime = 3000;

// List selector codes.
constexpr int kListEnterLine = 0x200;
// The line number is added to this base and to the one above, so ten rows use 0x200 to 0x209 for
// entering and 0x400 to 0x409 for pressing.
constexpr int kListPressLine = 0x400;
constexpr int kListTrack = 0x800;
constexpr int kListRows = 10;
// Creation starts with kListRows and gives up below this number of rows.
constexpr int kListMinRows = 6;
constexpr int kThumbHeight = 14;

// The debug window.
constexpr int kDebugX = 80;
constexpr int kDebugY = 80;
constexpr int kDebugWidth = 300;
constexpr int kDebugHeight = 192;
constexpr int kDebugLeft = 9;
constexpr int kDebugTop = 26;
constexpr int kDebugRight = 291;  // text never runs past this column
constexpr int kDebugAreaWidth = 282;
constexpr int kDebugAreaRows = 133;  // rows that take part in a scroll
// Last pixel row of the text area: it starts at 26 and is filled 135 rows high, so 26 + 135 - 1 =
// 160.
constexpr int kDebugLastRow = 160;

// One open popup: when it appeared, its window, and the index into slotY that fixes its height on
// the screen.
struct Popup {
    u32 tick;
    int window;
    int slot;
};

// What has to outlive a single call. debugX and debugY are the position of the next character in
// the debug window; only the first popupCount entries of popups are valid.
struct DialogState {
    int debugWindow = -1;
    int debugX = kDebugLeft;
    int debugY = kDebugTop;
    // Set while debug text is being printed. debug_window_puts is also the debug sink, so a
    // message raised by the drawing itself would otherwise recurse.
    bool inDebugPuts = false;
    // Popups, oldest first.
    Popup popups[kMaxPopups] = {};
    int popupCount = 0;
    // Slots are separate from the popup list because the list closes up when a popup goes, while
    // the remaining windows stay where they are.
    bool slotUsed[kMaxPopups] = {};
    int slotY[kMaxPopups] = {};
    int centreX = 0;
    int margin = 10;
    // Read each time popups are checked, so a change also applies to popups already open.
    u32 popupTime = kDefaultPopupTime;
    bool inPopupProcess = false;
};

DialogState g_dlg;

// A null text, or no width function being set, measures as 0, so optional titles and prompts can
// be passed without a test.
int widthOf(const char* text) { return text && text_width ? text_width(text) : 0; }
int widestChar() { return text_max_width ? text_max_width() : 0; }
u32 blackIndex() { return color_inverse_map[0]; }

// Draws a new window, raising it when another lies above it.
void showWindow(int id) {
    int ids[kWmMaxWindows];
    const int n = wmZOrder(ids, kWmMaxWindows);
    // The order runs from bottom to top, so the last entry is the topmost window and needs no
    // raising.
    if (n > 0 && ids[n - 1] == id)
        wm_draw(id);
    else
        wm_show(id);
}

// The test used after each event and callback, since either may have deleted the window the caller
// still holds an id for.
bool alive(int id) { return id >= 0 && wm_get(id) != nullptr; }

// Accepts -1 and ids of windows already gone, so callers can close without checking first.
void closeWindow(int id) {
    if (alive(id)) wm_delete(id);
}

// Sunken and raised boxes differ only in the order of the two shades handed to wm_draw_shaded_box.
void sunkenBox(int id, int left, int top, int right, int bottom) {
    wm_draw_shaded_box(id, left, top, right, bottom, kColourScheme3, kColourScheme2);
}

void raisedBox(int id, int left, int top, int right, int bottom) {
    wm_draw_shaded_box(id, left, top, right, bottom, kColourScheme2, kColourScheme3);
}

// Darkens part of the window's buffer. blit_shade gets a bare pointer, so the rectangle is first
// clipped to the window here.
void shadeRect(int id, int x, int y, int width, int height) {
    WinRecord* w = wm_get(id);
    if (!w || !w->buffer) return;
    // Cutting the left side also shortens the width: x = -3 with width 10 becomes x = 0 with width
    // 7.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    width = std::min(width, w->width - x);
    height = std::min(height, w->height - y);
    if (width > 0 && height > 0)
        blit_shade(w->buffer + static_cast<ptrdiff_t>(y) * w->width + x, width, height, w->width);
}

// Turns a size into the inclusive corners wm_draw_rect takes: x = 8 with width 10 gives 8 to 17.
// Empty rectangles are dropped, as their right edge would lie left of the start.
void showRect(int id, int x, int y, int width, int height) {
    if (width > 0 && height > 0) wm_draw_rect(id, {x, y, x + width - 1, y + height - 1});
}

// A one-line field: the text with the cursor character after it, drawn
// over the background; *drawn keeps the width covered last time.
void drawField(int id, int x, int y, char* text, size_t length, u32 colour, u32 background,
               int* drawn) {
    // The cursor and its terminator occupy text[length] and text[length + 1], so the buffer needs
    // length + 2 bytes. The terminator goes back to text[length] at the end, which keeps the
    // cursor out of the caller's string.
    text[length] = '_';
    text[length + 1] = '\0';
    const int width = widthOf(text);
    // The wider of the old and new text is covered, otherwise a deleted character would stay
    // visible to the right of a shorter text.
    const int cover = std::max(width, *drawn);
    wm_fill(id, x, y, cover, textLineHeight(), background);
    wm_print(id, text, 0, x, y, colour | kPrintNoClear | kPrintCut);
    showRect(id, x, y, std::min(cover, wm_get_width(id) - x), textLineHeight());
    *drawn = width;
    text[length] = '\0';
}

// "Done" and "Cancel" of the entry boxes.
void entryButtons(int id, int width, int height) {
    const int y = height - textLineHeight() - 14;
    // The fourth code is the release code: letting go of a button yields the same code as the key,
    // and the entry loops need no mouse handling.
    button_create_text(id, width / 2 - 72, y, -1, -1, -1, keycode::kEnter, "Done", 0);
    button_create_text(id, width / 2 + 8, y, -1, -1, -1, keycode::kEscape, "Cancel", 0);
}

// A framed modal window with the default background.
int framedDialog(int x, int y, int width, int height) {
    // The caller still has to fill the window and pass it to showWindow; a negative id means
    // creation failed.
    const int id = wm_create(x, y, width, height, kColourPattern, kDialogFlags);
    if (id >= 0) wm_draw_frame(id);
    return id;
}

// ---- the list selector ----

struct ListSelector {
    int id = -1;
    const char* const* items = nullptr;
    int count = 0;
    u32 colour = 0;
    int rows = kListRows;
    int width = 0;
    int height = 0;
    int th = 0;
    // Pixel width of the text column, which starts at x = 8.
    int column = 0;
    int listTop = 0;
    // First and last pixel row of the scroll track between the arrow buttons, both inclusive and
    // in window coordinates.
    int trackTop = 0;
    int trackBottom = 0;
    // Index of the item on the top line.
    int first = 0;
    // A line of the visible page, not an item index: the chosen item is first + selected.
    int selected = 0;

    // The largest allowed value of first, which fills the last page: 25 items in 10 rows give 15.
    // A list shorter than the page gives 0 and cannot scroll.
    int lastFirst() const { return std::max(count - rows, 0); }
    int trackX() const { return width - 21; }
    // Maps first from 0..count - rows onto the rows the thumb's top may take. With a track from 50
    // to 163 the lowest top is 150; for 30 items, 10 rows and first = 5 the result is 50 + 100 * 5
    // / 20 = 75.
    int thumbTop() const {
        const int lowest = std::max(trackTop, trackBottom - kThumbHeight + 1);
        const int range = count - rows;
        if (range <= 0) return trackTop;
        return trackTop + (lowest - trackTop) * first / range;
    }

    // Redraws one line from the background up. Lines past the last item are filled too, which
    // clears what an earlier drawing left there; the shading comes last because it works on the
    // pixels already drawn.
    void drawLine(int line, bool show) {
        const int y = listTop + line * th;
        wm_fill(id, 8, y, column, th, kColourScheme1);
        const int index = first + line;
        if (index < count && items[index])
            wm_print(id, items[index], column, 8, y, colour | kPrintNoClear | kPrintCut);
        if (line == selected) shadeRect(id, 8, y, column, th);
        if (show) showRect(id, 8, y, column, th);
    }

    void drawTrack(bool show) {
        const int h = trackBottom - trackTop + 1;
        if (h <= 0) return;
        wm_fill(id, trackX(), trackTop, 15, h, kColourScheme3);
        const int t = thumbTop();
        // On a track shorter than the thumb, the thumb is cut at the track's end so that it does
        // not run into the down arrow.
        const int thumb = std::min(kThumbHeight, trackBottom - t + 1);
        wm_fill(id, trackX(), t, 15, thumb, kColourScheme1);
        raisedBox(id, trackX(), t, trackX() + 14, t + thumb - 1);
        if (show) showRect(id, trackX(), trackTop, 15, h);
    }

    // Draws everything into the buffer first and refreshes the screen afterwards with two
    // rectangles instead of one per line.
    void drawList(bool show) {
        for (int line = 0; line < rows; ++line) drawLine(line, false);
        drawTrack(false);
        if (show) {
            showRect(id, 8, listTop, column, rows * th);
            showRect(id, trackX(), trackTop, 15, trackBottom - trackTop + 1);
        }
    }

    // Moves the highlight by redrawing just two lines. The caller must make sure that the line
    // holds an item.
    void select(int line) {
        if (line == selected) return;
        const int old = selected;
        // Must change before the drawing: drawLine shades whichever line equals selected, so the
        // old line would otherwise stay highlighted.
        selected = line;
        drawLine(old, true);
        drawLine(line, true);
    }

    // Callers may pass any position, as it is clamped to the first and last page. The highlight
    // stays on its line, so the selected item changes with the scroll.
    void scrollTo(int newFirst) {
        newFirst = std::clamp(newFirst, 0, lastFirst());
        if (newFirst == first) return;
        first = newFirst;
        drawList(true);
    }

    // Shows the item as the first line (or the last page) and selects it.
    void jumpTo(int index) {
        const int newFirst = std::min(index, lastFirst());
        selected = index - newFirst;
        first = newFirst;
        drawList(true);
    }

    // Sizes the window, creates it, draws it and adds the buttons. count, items, first and
    // selected must be set before; rows may come out smaller than asked for, so the caller has to
    // check selected against it.
    bool create(const char* title, int x, int y) {
        th = textLineHeight();
        int widest = 0;
        for (int i = 0; i < count; ++i) widest = std::max(widest, widthOf(items[i]));
        // The margins make the column at least as wide as the widest item: for 100 pixels the
        // width is 136 and the column 136 - 36 = 100, unless the title or the button asks for
        // more.
        width = std::max(widest + 16, widthOf(title)) + 20;
        // A short list is widened to hold its "Done" button.
        const int done = widthOf("Done") + 16;
        width = std::max(width, done + 16);
        column = width - 36;
        // Each failed attempt tries a window one row lower. At a line height of 16, ten rows need
        // 16 * 13 + 22 = 230 pixels and six need 166.
        for (rows = kListRows; rows >= kListMinRows; --rows) {
            height = th * (rows + 3) + 22;
            id = wm_create(x, y, width, height, kColourPattern, kDialogFlags);
            if (id >= 0) break;
        }
        if (id < 0) return false;
        listTop = th + 16;
        const int listBottom = listTop + rows * th - 1;

        wm_draw_box_outline(id, 0, 0, width - 1, height - 1, blackIndex());
        raisedBox(id, 1, 1, width - 2, height - 2);
        wm_fill(id, 5, 5, width - 11, th + 3, kColourScheme1);
        sunkenBox(id, 5, 5, width - 7, th + 7);
        if (title)
            wm_print(id, title, 0, (width - widthOf(title)) / 2, 8,
                     kColourScheme4 | kTextShadow | kPrintNoClear | kPrintCut);
        sunkenBox(id, 7, listTop - 1, 8 + column, listBottom + 1);

        const char upLabel[] = {0x18, 0};
        const char downLabel[] = {0x19, 0};
        const int arrow = th + 6;
        // The arrows send the cursor key codes on the press, so they scroll and select exactly as
        // the keys do.
        button_create_text(id, width - 25, listTop, -1, -1, keycode::kUp, -1, upLabel, 0);
        button_create_text(id, width - 25, listBottom - arrow + 1, -1, -1, keycode::kDown, -1,
                           downLabel, 0);
        // The track takes what the arrows leave of the list's height: ten rows of 16 with arrows
        // of 22 leave 160 - 44 = 116 pixel rows.
        trackTop = listTop + arrow;
        trackBottom = listBottom - arrow;
        if (trackBottom >= trackTop)
            button_create(id, trackX(), trackTop, 15, trackBottom - trackTop + 1, -1, -1,
                          kListTrack, -1, nullptr, nullptr, nullptr, 0);
        // One button without images per line: entering it with the mouse selects the line,
        // pressing it chooses the item.
        for (int line = 0; line < rows; ++line)
            button_create(id, 8, listTop + line * th, column, th, kListEnterLine + line, -1,
                          kListPressLine + line, -1, nullptr, nullptr, nullptr, 0);
        button_create(id, 0, 0, width, th + 8, -1, -1, -1, -1, nullptr, nullptr, nullptr,
                      kButtonDrag);
        // The window was widened to at least done + 16, so the upper bound stays above 0, as
        // std::clamp requires.
        button_create_text(id, std::clamp(width / 2 - 32, 0, width - done), height - th - 14, -1,
                           -1, -1, keycode::kEscape, "Done", 0);
        // Only the buffer is drawn here; showWindow then brings the whole window to the screen at
        // once.
        drawList(false);
        showWindow(id);
        return true;
    }
};

// ---- the debug window ----

void debugClose(int, int) { debug_window_close(); }

// The window stays on top but is not modal, because the program keeps running while it is open.
// g_dlg changes only after the creation succeeded, and the text position starts again at the top
// left.
bool makeDebugWindow() {
    const int id =
        wm_create(kDebugX, kDebugY, kDebugWidth, kDebugHeight, kColourPattern, kWinStayOnTop);
    if (id < 0) return false;
    const int th = textLineHeight();
    wm_draw_frame(id);
    wm_fill(id, 8, 8, 284, th, kColourScheme1);
    wm_print(id, "Debug", 0, (kDebugWidth - widthOf("Debug")) / 2, 8,
             kColourScheme4 | kPrintNoClear | kPrintCut);
    sunkenBox(id, 7, 7, kDebugRight, th + 8);
    wm_fill(id, kDebugLeft, kDebugTop, kDebugAreaWidth, 135, kColourScheme1);
    sunkenBox(id, 8, 25, kDebugRight, th + 145);
    const int close = button_create_text(id, (kDebugWidth - widthOf("Close")) / 2, 178 - th, -1, -1,
                                         -1, -1, "Close", 0);
    // No loop waits for this window's events, so the button works through a release callback
    // instead of a code.
    button_set_callbacks(close, nullptr, nullptr, nullptr, debugClose);
    button_create(id, 8, 8, 284, th, -1, -1, -1, -1, nullptr, nullptr, nullptr, kButtonDrag);
    g_dlg.debugWindow = id;
    g_dlg.debugX = kDebugLeft;
    g_dlg.debugY = kDebugTop;
    return true;
}

// Starts a new text line and scrolls when no full line fits any more. At a line height of 16 the
// lines start at 26, 42 and so on up to 138; the next, 154, leaves only 6 rows, so the text moves
// up and the position returns to 138.
void debugNewLine(int th) {
    g_dlg.debugX = kDebugLeft;
    g_dlg.debugY += th;
    WinRecord* w = wm_get(g_dlg.debugWindow);
    // The test against kDebugTop ends the loop even if the font is too tall for the area.
    while (kDebugLastRow - g_dlg.debugY < th && g_dlg.debugY > kDebugTop && w && w->buffer) {
        u8* area = w->buffer + kDebugLeft;
        // Copying from the top down is necessary: each source row lies th rows below its
        // destination and has not been overwritten yet when its turn comes.
        for (int row = 0; row < kDebugAreaRows - th; ++row)
            std::memmove(area + static_cast<ptrdiff_t>(kDebugTop + row) * w->width,
                         area + static_cast<ptrdiff_t>(kDebugTop + th + row) * w->width,
                         kDebugAreaWidth);
        g_dlg.debugY -= th;
        // The copy leaves the old last line in place, so it is cleared before new text is printed
        // over it.
        wm_fill(g_dlg.debugWindow, kDebugLeft, g_dlg.debugY, kDebugAreaWidth, th, kColourScheme1);
    }
}

// ---- popups ----

void popupProcess();

// Keeps the remaining popups in order of age, which popupProcess relies on. The entry is copied
// first because the shift overwrites it, and the list and slot are up to date before the window is
// deleted.
void removePopupAt(int index) {
    const Popup p = g_dlg.popups[index];
    std::copy(g_dlg.popups + index + 1, g_dlg.popups + g_dlg.popupCount, g_dlg.popups + index);
    --g_dlg.popupCount;
    if (p.slot >= 0 && p.slot < kMaxPopups) g_dlg.slotUsed[p.slot] = false;
    closeWindow(p.window);
}

// Runs in the background while popups are open. All share one display time and the oldest comes
// first, so checking the front entry until it has time left is enough.
void popupProcess() {
    if (g_dlg.inPopupProcess) return;
    g_dlg.inPopupProcess = true;
    while (g_dlg.popupCount > 0 && input_elapsed(g_dlg.popups[0].tick) >= g_dlg.popupTime)
        removePopupAt(0);
    // The function takes itself off once the list is empty, including when a click removed the
    // last popup; dlg_popup adds it again.
    if (g_dlg.popupCount == 0) input_remove_background(popupProcess);
    g_dlg.inPopupProcess = false;
}

// The callback receives only the button's id, so the popup is found through the window the button
// belongs to.
void popupClicked(int buttonId, int) {
    const int window = button_get_window(buttonId);
    for (int i = 0; i < g_dlg.popupCount; ++i)
        if (g_dlg.popups[i].window == window) {
            removePopupAt(i);
            return;
        }
}

}  // namespace

// ---- the list selector ----

int dlg_list_select(const char* title, const char* const* items, int count,
                    DlgListCallback callback, int x, int y, u32 colour) {
    return dlg_list_select_ex(title, items, count, callback, x, y, colour, 0);
}

// Without a callback the first choice closes the list and its index is returned. With one the list
// stays open, each choice calls it, and the final result is -1. Escape, a failed creation and a
// deleted window also give -1.
int dlg_list_select_ex(const char* title, const char* const* items, int count,
                       DlgListCallback callback, int x, int y, u32 colour, int startIndex) {
    if (!wm_is_initialized() || count < 0 || (count > 0 && !items)) return -1;
    ListSelector list;
    list.items = items;
    list.count = count;
    list.colour = colour;
    // A start index out of range falls back to the first item; for an empty list it is always 0.
    if (startIndex < 0 || startIndex >= count) startIndex = 0;
    // Near the end the last page is shown instead of a partly empty one: with 25 items, start 20
    // gives first = 15 and selected = 5, while start 3 gives first = 3 and selected = 0.
    if (count - startIndex < kListRows) {
        list.first = std::max(count - kListRows, 0);
        list.selected = startIndex - list.first;
    } else {
        list.first = startIndex;
        list.selected = 0;
    }
    if (!list.create(title, x, y)) return -1;
    // A smaller window than planned: the start item stays on the page.
    if (list.selected >= list.rows) {
        // If only 6 rows fitted, start 24 of 25 items had first = 15 and selected = 9, which is
        // off the page; now first is 19 and selected 5. The window is already on the screen, so it
        // is redrawn visibly.
        list.first = std::min(startIndex, list.lastFirst());
        list.selected = startIndex - list.first;
        list.drawList(true);
    }

    for (;;) {
        const int e = inputNextEvent();
        if (!alive(list.id)) return -1;
        int mx = 0, my = 0;
        mouse_get_position(&mx, &my);
        if (e < 0) continue;
        // A press code is only checked for its range. The item comes from the selection, which
        // moved when the mouse entered the line.
        if (e == keycode::kEnter || (e >= kListPressLine && e < kListPressLine + list.rows)) {
            const int index = list.first + list.selected;
            // In an empty list the index is 0 and count is 0, so Enter does nothing.
            if (index >= count) continue;
            if (!callback) {
                closeWindow(list.id);
                return index;
            }
            callback(items, index);
            // The callback may have closed the window, and the list must not be drawn after that.
            if (!alive(list.id)) return -1;
            continue;
        }
        if (e == kListTrack) {
            WinRecord* w = wm_get(list.id);
            // The mouse position is in screen coordinates and thumbTop in window coordinates,
            // hence the window's top. A press above the thumb pages up, below it pages down, and
            // on it does nothing.
            const int t = w->top + list.thumbTop();
            if (my < t)
                list.scrollTo(list.first - list.rows);
            else if (my > t + kThumbHeight - 1)
                list.scrollTo(list.first + list.rows);
            continue;
        }
        if (e >= kListEnterLine && e < kListEnterLine + list.rows) {
            const int line = e - kListEnterLine;
            // Blank lines below a short list never get the highlight.
            if (list.first + line < count) list.select(line);
            continue;
        }
        switch (e) {
            case keycode::kEscape:
                closeWindow(list.id);
                return -1;
            case keycode::kHome:
                list.scrollTo(0);
                break;
            case keycode::kEnd:
                if (list.lastFirst() > list.first) list.scrollTo(list.lastFirst());
                break;
            case keycode::kPageUp:
                list.scrollTo(list.first - list.rows);
                break;
            case keycode::kPageDown:
                list.scrollTo(list.first + list.rows);
                break;
            case keycode::kUp:
                // The highlight moves within the page until it reaches the edge; from there the
                // page scrolls under it by one item.
                if (list.selected > 0)
                    list.select(list.selected - 1);
                else
                    list.scrollTo(list.first - 1);
                break;
            case keycode::kDown:
                if (list.selected < list.rows - 1) {
                    if (list.first + list.selected + 1 < count) list.select(list.selected + 1);
                } else {
                    list.scrollTo(list.first + 1);  // never past the last page
                }
                break;
            default:
                if (count > list.rows && ((e >= 'A' && e <= 'Z') || (e >= 'a' && e <= 'z'))) {
                    const int letter = std::tolower(e);
                    // The search starts at item 0 each time, so repeating a letter leads to the
                    // same first match. The cast to unsigned char is needed because std::tolower
                    // is undefined for negative values other than EOF.
                    for (int i = 0; i < count; ++i)
                        if (items[i] &&
                            std::tolower(static_cast<unsigned char>(items[i][0])) == letter) {
                            list.jumpTo(i);
                            break;
                        }
                }
                break;
        }
    }
}

// ---- line and number entry ----

int dlg_edit_string(int window, char* text, int maxLength, int x, int y, u32 colour,
                    u32 background) {
    // Returns 0 on Enter and -1 on Escape or when the window disappears. The text is edited in
    // place, so after Escape it still holds what was typed; a caller wanting the old text must
    // keep a copy.
    if (!wm_is_initialized() || !alive(window) || !text || maxLength < 0) return -1;
    size_t length = std::strlen(text);
    // The buffer holds maxLength + 2 bytes: room for the cursor character.
    if (length > static_cast<size_t>(maxLength)) length = static_cast<size_t>(maxLength);
    text[length] = '\0';
    int drawn = 0;
    drawField(window, x, y, text, length, colour, background, &drawn);
    bool first = true;
    for (;;) {
        const int e = inputNextEvent();
        if (!alive(window)) return -1;
        if (e < 0) continue;
        // Backspace as the very first key clears the whole text, later it removes one character:
        // "abc" becomes empty at once, but after typing "d" it goes back from "abcd" to "abc".
        const bool wasFirst = first;
        first = false;
        if (e == keycode::kEnter) return 0;
        if (e == keycode::kEscape) return -1;
        if (e == keycode::kBackspace) {
            if (wasFirst)
                length = 0;
            else if (length > 0)
                --length;
        } else if (e >= 1 && e <= 255) {
            // A full field ignores further characters but still accepts Backspace, Enter and
            // Escape.
            if (length >= static_cast<size_t>(maxLength)) continue;
            text[length++] = static_cast<char>(e);
        } else {
            continue;
        }
        text[length] = '\0';
        drawField(window, x, y, text, length, colour, background, &drawn);
    }
}

// Puts a framed window around dlg_edit_string and returns its result, so the same rules hold for
// text: maxLength + 2 bytes, edited in place.
int dlg_get_string(char* text, int maxLength, const char* prompt, int x, int y) {
    if (!wm_is_initialized() || !text || maxLength < 0) return -1;
    const int th = textLineHeight();
    // Leaves room for maxLength of the widest characters plus the cursor: 20 characters of 8
    // pixels need 21 * 8 + 16 = 184, unless the prompt is wider.
    const int width =
        std::max(std::max(widthOf(prompt) + 12, widestChar() * (maxLength + 1)) + 16, 160);
    const int height = 5 * th + 16;
    const int id = framedDialog(x, y, width, height);
    if (id < 0) return -1;
    if (prompt) wm_print(id, prompt, 0, 8, 8, kColourScheme5 | kPrintNoClear | kPrintCut);
    wm_fill(id, 14, th + 14, width - 28, th + 2, kColourScheme1);
    sunkenBox(id, 13, th + 13, width - 14, 2 * th + 16);
    entryButtons(id, width, height);
    showWindow(id);
    const int result =
        dlg_edit_string(id, text, maxLength, 16, th + 16, kColourScheme4, kColourScheme1);
    closeWindow(id);
    return result;
}

// Returns 0 with a number in the range after Enter, else -1. Even a cancelled call may change the
// value, because it is clamped first: 500 with a range of 0 to 100 is left as 100.
int dlg_get_number(int* value, int minimum, int maximum, int startEmpty, const char* prompt, int x,
                   int y) {
    if (!wm_is_initialized() || !value || maximum < minimum) return -1;
    const int start = std::clamp(*value, minimum, maximum);
    *value = start;
    char low[16], high[16];
    std::snprintf(low, sizeof low, "%d", minimum);
    std::snprintf(high, sizeof high, "%d", maximum);
    // The longer limit sets the field, plus one place for the cursor: for -50 to 1000 that is 4 +
    // 1 = 5, and at most 4 digits can be typed. The buffer gets two more bytes for the cursor and
    // terminator.
    const int digits = static_cast<int>(std::max(std::strlen(low), std::strlen(high))) + 1;
    const int th = textLineHeight();
    const int field = widestChar() * digits;
    const int width = std::max(std::max(field, widthOf(prompt)) + 16, 160);
    const int height = 5 * th + 16;
    char* text = static_cast<char*>(mem_malloc(static_cast<size_t>(digits) + 2));
    if (!text) return -1;
    const int id = framedDialog(x, y, width, height);
    if (id < 0) {
        mem_free(text);
        return -1;
    }
    const int fieldX = (width - field) / 2;
    wm_fill(id, fieldX, th + 14, field, th + 2, kColourScheme1);
    sunkenBox(id, fieldX - 1, th + 13, fieldX + field, 2 * th + 16);
    if (prompt) wm_print(id, prompt, width - 16, 8, 8, kColourScheme5 | kPrintNoClear | kPrintCut);
    entryButtons(id, width, height);
    showWindow(id);

    int result = -1;
    // Each pass of the outer loop is a fresh entry; the inner loop reads keys. A number out of
    // range leaves only the inner loop, so the field is set up again.
    for (bool done = false; !done;) {
        size_t length = 0;
        if (startEmpty)
            text[0] = '\0';
        else
            length = static_cast<size_t>(
                std::snprintf(text, static_cast<size_t>(digits) + 2, "%d", *value));
        // Starting with the full field width makes the first drawing wipe out a rejected entry,
        // however long it was.
        int drawn = field;
        drawField(id, fieldX + 2, th + 16, text, length, kColourScheme4, kColourScheme1, &drawn);
        bool first = true;
        for (;;) {
            const int e = inputNextEvent();
            if (!alive(id)) {
                done = true;
                break;
            }
            if (e < 0) continue;
            const bool wasFirst = first;
            first = false;
            if (e == keycode::kEscape) {
                *value = start;
                done = true;
                break;
            }
            if (e == keycode::kEnter) {
                // Parsed as long long so that a number too large for int is still compared
                // correctly with the limits. An empty field or a lone minus reads as 0, which is
                // accepted if the range contains it.
                const long long typed = std::strtoll(text, nullptr, 10);
                if (typed < minimum || typed > maximum) {
                    char message[80];
                    std::snprintf(message, sizeof message,
                                  "Please enter a number between %d and %d.", minimum, maximum);
                    const WinRecord* w = wm_get(id);
                    // Waits in its own event loop until the message is closed, then the entry
                    // starts over.
                    dlg_message(message, w->left - 70, w->top + 100, kColourScheme6);
                    *value = start;
                } else {
                    *value = static_cast<int>(typed);
                    result = 0;
                    done = true;
                }
                break;
            }
            if (e == keycode::kBackspace && wasFirst) {
                length = 0;
            } else if (e == keycode::kBackspace || e == keycode::kLeft) {
                // The cursor is always at the end of the text, so the left key deletes just as
                // Backspace does.
                if (length > 0) --length;
            } else if (e == '-' && length == 0 && minimum < 0) {
                // A minus sign is taken only as the first character and only if the range reaches
                // below zero.
                text[length++] = '-';
            } else if (e >= '0' && e <= '9' && length < static_cast<size_t>(digits - 1)) {
                text[length++] = static_cast<char>(e);
            } else {
                continue;
            }
            text[length] = '\0';
            drawField(id, fieldX + 2, th + 16, text, length, kColourScheme4, kColourScheme1,
                      &drawn);
        }
    }
    closeWindow(id);
    mem_free(text);
    return result;
}

// ---- message, yes/no and info boxes ----

namespace {

// Returns 1 for yes and 0 for no, Escape or "Done"; -1 means the box could not be made. If the
// window is deleted from elsewhere, a question counts as answered with no, while a plain message
// gives -1.
int messageBox(const char* message, int x, int y, u32 colour, bool yesNo) {
    if (!wm_is_initialized()) return -1;
    const int th = textLineHeight();
    const int width = std::max(widthOf(message) + 16, yesNo ? 144 : 80) + 16;
    const int height = 3 * th + 16;
    const int id = framedDialog(x, y, width, height);
    if (id < 0) return -1;
    if (message) wm_print(id, message, 0, 16, 8, colour | kPrintCut);
    const int row = height - th - 14;
    if (yesNo) {
        button_create_text(id, width / 2 - 64, row, -1, -1, -1, 'y', "Yes", 0);
        button_create_text(id, width / 2 + 16, row, -1, -1, -1, 'n', "No", 0);
    } else {
        button_create_text(id, width / 2 - 32, row, -1, -1, -1, keycode::kEscape, "Done", 0);
    }
    showWindow(id);
    for (;;) {
        const int e = inputNextEvent();
        if (!alive(id)) return yesNo ? 0 : -1;
        if (e == keycode::kEscape || (yesNo && (e == 'n' || e == 'N'))) {
            closeWindow(id);
            return 0;
        }
        // Enter and the space bar also count as yes, so a key still queued from before can answer
        // the question.
        if (yesNo && (e == keycode::kEnter || e == ' ' || e == 'y' || e == 'Y')) {
            closeWindow(id);
            return 1;
        }
    }
}

}  // namespace

int dlg_message(const char* message, int x, int y, u32 colour) {
    return messageBox(message, x, y, colour, false);
}

int dlg_yes_no(const char* message, int x, int y, u32 colour) {
    return messageBox(message, x, y, colour, true);
}

// A null array, and each null string in it, counts as width 0.
int dlg_max_text_width(const char* const* strings, int count) {
    int widest = 0;
    for (int i = 0; strings && i < count; ++i) widest = std::max(widest, widthOf(strings[i]));
    return widest;
}

// Returns 1 if the extra button was used, 0 if the box was closed in another way, and -1 if it
// could not be shown.
int dlg_info_box(const char* title, const char* const* lines, int count, int x, int y, u32 colour,
                 const char* buttonLabel) {
    if (!wm_is_initialized() || count < 0 || (count > 0 && !lines)) return -1;
    const int th = textLineHeight();
    const int doneWidth = widthOf("Done") + 16;
    const int labelWidth = buttonLabel ? widthOf(buttonLabel) + 16 : 0;
    int width = std::max(dlg_max_text_width(lines, count) + 16, widthOf(title) + 16) + 16;
    width = std::max(width, doneWidth + labelWidth + 24);  // room for the buttons
    const Rect& screen = screenRect();
    // Narrows a box that would cross the right edge: at x = 100 on a screen ending at 639, a width
    // of 600 becomes 540. Lines are later printed with width - 32 as their limit.
    if (x + width > screen.right + 1) width = screen.right + 1 - std::max(x, 0);
    const int height = th * (count + 3) + 28;
    const int id = framedDialog(x, y, width, height);
    if (id < 0) return -1;
    if (title)
        wm_print(id, title, 0, 8, 8, kColourScheme4 | kTextShadow | kPrintNoClear | kPrintCut);
    const int areaTop = th + 14;
    // The text area follows from the line count: with a line height of 16 and 3 lines the border
    // runs from 30 to 81 and the text from 32 to 79.
    const int areaBottom = th + 16 + count * th + 1;
    wm_fill(id, 9, areaTop + 1, width - 18, areaBottom - areaTop - 1, kColourScheme1);
    sunkenBox(id, 8, areaTop, width - 9, areaBottom);
    for (int i = 0; i < count; ++i)
        if (lines[i])
            wm_print(id, lines[i], width - 32, 16, th + 16 + i * th,
                     colour | kPrintNoClear | kPrintCut);
    const int row = height - th - 14;
    if (buttonLabel) {
        button_create_text(id, width / 2 + 4, row, -1, -1, -1, keycode::kEscape, "Done", 0);
        // The list's press code is reused as the mark of the extra button; this loop knows no list
        // lines, so the two uses do not meet.
        button_create_text(id, width / 2 - 4 - labelWidth, row, -1, -1, -1, kListPressLine,
                           buttonLabel, 0);
    } else {
        button_create_text(id, (width - doneWidth) / 2, row, -1, -1, -1, keycode::kEscape, "Done",
                           0);
    }
    showWindow(id);
    for (;;) {
        const int e = inputNextEvent();
        if (!alive(id)) return 0;
        if (e == keycode::kEscape || e == kListPressLine) {
            closeWindow(id);
            return e == kListPressLine ? 1 : 0;
        }
    }
}

// ---- the debug window ----

int debug_window_puts(const char* text) {
    // A nested call is refused, and its text is dropped, rather than disturbing the position of
    // the outer one.
    if (!wm_is_initialized() || !text || g_dlg.inDebugPuts) return -1;
    g_dlg.inDebugPuts = true;
    // The window is made on first use and again after it was closed, so no caller has to open it.
    if (!alive(g_dlg.debugWindow) && !makeDebugWindow()) {
        g_dlg.debugWindow = -1;
        g_dlg.inDebugPuts = false;
        return -1;
    }
    const int id = g_dlg.debugWindow;
    const int th = textLineHeight();
    const int spacing = text_spacing ? text_spacing() : 0;
    for (const char* p = text; *p && th > 0; ++p) {
        if (*p == '\n') {
            debugNewLine(th);
            continue;
        }
        const int w = text_char_width ? text_char_width(static_cast<unsigned char>(*p)) : 0;
        // Wraps before a character that would cross the right column: at x = 285 a width of 8
        // reaches 293, past 291.
        if (g_dlg.debugX + w > kDebugRight) debugNewLine(th);
        const char one[2] = {*p, '\0'};
        // Printing single characters keeps the position exact between calls, so a later call
        // continues on the same line. The spacing must be added by hand for this.
        wm_print(id, one, 0, g_dlg.debugX, g_dlg.debugY, kColourScheme4 | kPrintNoClear);
        g_dlg.debugX += w + spacing;
    }
    showWindow(id);
    g_dlg.inDebugPuts = false;
    return 0;
}

// The stored id is cleared before the deletion, so anything that runs during it already sees the
// debug window as closed.
void debug_window_close() {
    const int id = g_dlg.debugWindow;
    g_dlg.debugWindow = -1;
    closeWindow(id);
}

int debugWindowId() { return alive(g_dlg.debugWindow) ? g_dlg.debugWindow : -1; }

// ---- popups ----

void dlg_set_popup_time(u32 milliseconds) { g_dlg.popupTime = milliseconds; }

// Shows the text and returns 0 at once, without waiting. It gives -1 when five popups are open or
// the window cannot be made.
int dlg_popup(const char* text, u32 colour) {
    if (!wm_is_initialized() || !text || g_dlg.popupCount >= kMaxPopups) return -1;
    int slot = 0;
    while (slot < kMaxPopups && g_dlg.slotUsed[slot]) ++slot;
    if (slot == kMaxPopups) return -1;
    const int margin = g_dlg.margin;
    const int width = widthOf(text) + 2 * margin;
    const int height = textLineHeight() + 2 * margin;
    const int id = wm_create(g_dlg.centreX - width / 2, g_dlg.slotY[slot], width, height,
                             kColourScheme1, kWinStayOnTop);
    if (id < 0) return -1;
    wm_draw_frame(id);
    wm_print(id, text, 0, margin, margin, colour | kPrintNoClear | kPrintCut);
    // An imageless button over the whole window lets a click anywhere on the popup close it.
    const int button =
        button_create(id, 0, 0, width, height, -1, -1, -1, -1, nullptr, nullptr, nullptr, 0);
    button_set_callbacks(button, nullptr, nullptr, nullptr, popupClicked);
    showWindow(id);
    // Slot and list entry are taken only after the window exists, so a failed creation leaves
    // nothing to undo.
    g_dlg.slotUsed[slot] = true;
    g_dlg.popups[g_dlg.popupCount++] = {host::ticks(), id, slot};
    // Only the step from none to one starts the background function; further popups are handled by
    // the same one.
    if (g_dlg.popupCount == 1) input_add_background(popupProcess);
    return 0;
}

// ---- start and stop ----

void dlg_init() {
    // Forgets earlier windows without closing them and computes the popup positions from the
    // current screen, so the screen must be set up first.
    g_dlg.debugWindow = -1;
    g_dlg.popupCount = 0;
    const Rect& screen = screenRect();
    g_dlg.centreX = screen.right / 2;
    for (int i = 0; i < kMaxPopups; ++i) {
        g_dlg.slotUsed[i] = false;
        // The slots lie an eighth of the screen apart from a quarter down: for a bottom row of 479
        // they are at 119, 178, 237, 296 and 355.
        g_dlg.slotY[i] = screen.bottom / 4 + i * (screen.bottom / 8);
    }
    g_dlg.margin = screen.bottom >= 479 ? 16 : 10;
}

void dlg_exit() {
    // Taken off first so that popupProcess does not run while the popups are removed; going from
    // the newest back avoids shifting entries.
    input_remove_background(popupProcess);
    while (g_dlg.popupCount > 0) removePopupAt(g_dlg.popupCount - 1);
    // The debug window goes with the window system.
    g_dlg.debugWindow = -1;
}

// ---- the pause box ----

int dlgPauseBox() {
    if (!wm_is_initialized()) return -1;
    const int th = textLineHeight();
    const int width = widthOf("Paused") + 32;
    const int height = 3 * th + 16;
    const Rect& screen = screenRect();
    const int x = (screen.right - screen.left + 1 - width) / 2;
    const int y = (screen.bottom - screen.top + 1 - height) / 2;
    const int id = wm_create(x, y, width, height, kColourPattern, kDialogFlags);
    if (id < 0) return -1;
    wm_draw_frame(id);
    wm_print(id, "Paused", 0, 16, 8, kColourScheme4 | kPrintNoClear | kPrintCut);
    button_create_text(id, (width - widthOf("Done") - 16) / 2, height - (th + 14), -1, -1, -1,
                       keycode::kEscape, "Done", 0);
    showWindow(id);
    // Unlike the other boxes this one has no event loop: the caller gets the id and must wait for
    // the Escape code and close the window itself.
    return id;
}

// Hands the button, menu and dialog functions to the window manager as pointers, and makes the
// debug window the receiver of debug text. The start and stop functions above reach the window
// manager through these links.
void dlgInstallWindowLinks() {
    WmLinks links;
    links.drawButtons = button_draw_all;
    links.processMouse = button_process_mouse;
    links.freeButtons = buttonFreeAll;
    links.findButton = buttonFindIn;
    links.freeMenuBar = menuFreeBar;
    links.menuBarKey = menuBarKey;
    links.dialogInit = dlg_init;
    links.dialogExit = dlg_exit;
    links.showPauseBox = dlgPauseBox;
    wmSetLinks(links);
    debugSetWindowSink(debug_window_puts);
}

// Only resets the variables: no window is deleted and the popup background function is not
// removed, which dlg_exit does.
void dialogReset() { g_dlg = DialogState{}; }
