/*
 * Draws an array of strings as rows in the current window and turns mouse polls and key codes into
 * a selection, a scroll position and callbacks. The owner calls the poll and key functions on each
 * pass; they change the fields of one ListDevice, redraw through scrollListDraw and then report
 * the selection. Drawing records how many items fitted, and scrolling into view and clicks on
 * unwrapped rows rely on that count. Arrow keys and typing also start a delay, after which the
 * selected item is activated.
 */
#include "toolkit/scrolllist.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// Shared by all lists: a changed delay also applies to an activation that is already pending.
struct ListState {
    u32 activateDelay = kListDefaultActivateMs;
};
ListState g_list;

// Default for the index callbacks, so the code can call them without a null test.
void nothing(int) {}

int fontHeight() { return text_height ? text_height() : 0; }

// The top to work from: an unset top (-1) is item 0.
int topOf(const ListDevice* l) { return std::max(l->top, 0); }

// Gives "" for a missing array or a null entry, so callers can index the text and take its length.
const char* item(const ListDevice* l, int index) {
    const char* text = l->items ? l->items[index] : nullptr;
    return text ? text : "";
}

// The cast matters: tolower is undefined for a negative char other than EOF.
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// The new top is stored before the callback runs, so a callback that reads the list sees it.
// Nothing is drawn here; the callers redraw afterwards.
void setTopAndNotify(ListDevice* l, int top) {
    if (top == l->top) return;
    l->top = top;
    l->scrolled(top);
}

// After the selection moved to s.
void scrollIntoView(ListDevice* l, int s) {
    int top = topOf(l);
    // Before the first draw no rows are shown: the item is taken as one row.
    const int rows = std::max(l->rowsShown, 1);
    // Moves the top by the least that shows s. With top 0 and 5 rows, item 7 gives 7 - 5 + 1 = 3,
    // so items 3 to 7 show.
    if (s < top)
        top = s;
    else if (s >= top + rows)
        top = s - rows + 1;
    // Compares with the raw top: after new items it is -1, so the first selection reports a top of
    // 0 even when nothing has to scroll.
    if (top != l->top) setTopAndNotify(l, top);
}

// The select callback comes last, when the list is already scrolled and redrawn with the new
// selection.
void selectAndNotify(ListDevice* l, int index) {
    l->selected = index;
    scrollIntoView(l, index);
    scrollListDraw(l);
    l->select(index);
}

// One letter of a typed run. The first letter picks the first item that starts with it; each later
// one looks from the selected item on at the next character position. With "Alpha", "Beta",
// "Bravo", a "b" selects Beta, then "r" is sought at position 1, found in Bravo, and accepted
// because the first letters agree. Returns 1 when the selection moved.
int typedSearch(ListDevice* l, int key, u32 now) {
    l->lastKey = now;
    // Keys beyond the characters (function and cursor keys) match nothing.
    const int k = key >= 0 && key <= 0xFF ? lower(key) : -1;
    int found = -1;
    // A pending activation marks a run in progress, so a new run can begin once the activation has
    // fired.
    if (!l->activationPending) {
        l->typedLength = 0;
        l->activationPending = 1;
        for (int i = 0; i < l->count && found < 0; ++i)
            if (lower(item(l, i)[0]) == k) found = i;
        if (found < 0) {
            l->searchMatched = 0;
            return 0;
        }
        l->searchMatched = 1;
    } else {
        // After a miss, or after an arrow key, further letters are ignored until the pending
        // activation is done.
        if (!l->searchMatched || l->selected < 0) return 0;
        ++l->typedLength;
        const size_t at = static_cast<size_t>(l->typedLength);
        for (int i = l->selected; i < l->count && found < 0; ++i) {
            const char* text = item(l, i);
            if (std::strlen(text) > at && lower(text[at]) == k) found = i;
        }
        if (found < 0) {
            l->searchMatched = 0;
            return 0;
        }
        // The selected item still fits the longer text: it is reported again, but 0 is returned as
        // nothing moved.
        if (found == l->selected) {
            l->select(found);
            return 0;
        }
        if (!scrollListPrefixMatch(item(l, found), item(l, l->selected), l->typedLength)) {
            l->searchMatched = 0;
            return 0;
        }
    }
    selectAndNotify(l, found);
    return 1;
}

}  // namespace

// Gives a list that can be drawn and polled at once: no items, callbacks that do nothing, and the
// window functions for erase and refresh. Returns null when memory runs out.
ListDevice* scrollListCreate() {
    auto* l = new (std::nothrow) ListDevice;
    if (!l) {
        debug_printf("Error - Allocating new list device.\n");
        return nullptr;
    }
    const u32 now = host::ticks();
    l->lastPoll = l->pressTime = l->lastClick = l->keyTime = l->lastKey = now;
    l->select = l->activate = l->doubleClick = l->scrolled = l->rows = nothing;
    l->erase = windowEraseArea;
    l->refresh = windowRefreshArea;
    return l;
}

void scrollListDestroy(ListDevice* list) { delete list; }

void scrollListSetRect(ListDevice* list, int x, int y, int width, int height) {
    if (!list) return;
    list->x = x;
    list->y = y;
    list->width = width;
    list->height = height;
}

void scrollListSetFlags(ListDevice* list, u32 flags) {
    if (list) list->flags = flags;
}

// Keeps the pointer, not a copy, so the array and its strings must outlive their use by the list.
// Selection, top and row count start over, without a redraw or a callback.
void scrollListSetItems(ListDevice* list, const char* const* items, int count, int font,
                        int spacing, u32 colour, u32 selectedColour) {
    if (!list) return;
    list->items = items;
    list->count = items ? std::max(count, 0) : 0;
    list->font = font;
    list->spacing = spacing;
    list->colour = colour;
    list->selectedColour = selectedColour;
    list->top = list->selected = -1;
    list->rowsShown = 0;
}

void scrollListSetCallbacks(ListDevice* list, ListIndexCallback select, ListRectCallback erase,
                            ListRectCallback refresh) {
    if (!list) return;
    if (select) list->select = select;
    if (erase) list->erase = erase;
    if (refresh) list->refresh = refresh;
}

void scrollListSetScrollCallback(ListDevice* list, ListIndexCallback scrolled) {
    if (list && scrolled) list->scrolled = scrolled;
}
void scrollListSetActivateCallback(ListDevice* list, ListIndexCallback activate) {
    if (list && activate) list->activate = activate;
}
void scrollListSetClickCallback(ListDevice* list, ListIndexCallback doubleClick) {
    if (list && doubleClick) list->doubleClick = doubleClick;
}
void scrollListSetRowsCallback(ListDevice* list, ListIndexCallback rows) {
    if (list && rows) list->rows = rows;
}
void scrollListSetReselect(ListDevice* list, int on) {
    if (list) list->reselect = on ? 1 : 0;
}

// Takes the top as given, without a range check, and does not call the scrolled callback, so an
// owner may set it from there.
void scrollListSetTop(ListDevice* list, int top) {
    if (!list || top == list->top) return;
    list->top = top;
    scrollListDraw(list);
}

void scrollListDrawAt(ListDevice* list, int top) { scrollListSetTop(list, top); }

// Draws items from the top while a full line of the font still fits. With height 50, font height
// 12 and spacing 2, rows start at 0, 14 and 28; one at 42 would end at 54, so 3 are shown.
void scrollListDraw(ListDevice* list) {
    if (!list) return;
    const int windowId = windowGetCurrentId();
    // The list's font for the whole call, its callbacks included.
    FontScope font(list->font);
    list->erase(list->x, list->y, list->width, list->height);
    const int fh = fontHeight();
    const bool wrapped = (list->flags & kListWrapped) != 0;
    i64 used = 0;
    int shown = 0;
    for (int i = topOf(list); i < list->count && used + fh <= list->height; ++i, ++shown) {
        const u32 colour = i == list->selected ? list->selectedColour : list->colour;
        const int lineY = static_cast<int>(list->y + used);
        if (wrapped) {
            const int lines = windowPrintRect(windowId, item(list, i), list->width,
                                              static_cast<int>(list->height - used), list->x, lineY,
                                              colour, kJustifyLeft);
            // A wrapped item takes as many lines as were printed; the spacing is added once per
            // item, not per line.
            used += static_cast<i64>(lines) * fh + list->spacing;
        } else {
            windowDrawTextLine(windowId, item(list, i),
                               static_cast<int>(std::strlen(item(list, i))), list->width,
                               lineY + fh, list->x, lineY, colour, kJustifyLeft);
            used += fh + list->spacing;
        }
    }
    if (wrapped && shown != list->rowsShown) {
        // Stored before the callback, so if that redraws the list the count is unchanged and it is
        // not called again.
        list->rowsShown = shown;
        list->rows(shown);
    }
    list->rowsShown = shown;
    list->refresh(list->x, list->y, list->width, list->height);
}

// Returns 1 when the poll was acted on. Unsigned subtraction keeps the interval right when the
// tick counter wraps.
int scrollListPollMouse(ListDevice* list) {
    if (!list) return 0;
    const u32 now = host::ticks();
    const int word = mouse_get_buttons();
    const bool down = (word & (kMouseLeftPress | kMouseLeftHeld)) != 0;
    // A press or release the list has not seen is taken whenever it comes:
    // a quick click shows in one poll only.
    if (down == (list->mouseHeld != 0) && now - list->lastPoll < kListPollMs) return 0;
    list->lastPoll = now;
    if (down) {
        // A click counts on the press alone: a button already held when the mouse enters the list
        // selects nothing.
        if (!list->mouseHeld) {
            list->pressTime = now;
            int x = 0, y = 0;
            mouse_get_position(&x, &y);
            if (x >= list->x && y >= list->y &&
                static_cast<i64>(x) < static_cast<i64>(list->x) + list->width &&
                static_cast<i64>(y) < static_cast<i64>(list->y) + list->height)
                scrollListClickAt(list, y);
        }
        list->mouseHeld = 1;
    } else {
        list->mouseHeld = 0;
    }
    return 1;
}

// Finds the item at height y and selects it or handles a repeated click. The x position is not
// looked at here; the poll has tested it.
void scrollListClickAt(ListDevice* list, int y) {
    if (!list || y < list->y) return;
    int hit = -1;
    {
        // The scope ends before the callbacks below, so unlike in scrollListDraw they do not run
        // in the list's font.
        FontScope font(list->font);
        const int fh = fontHeight();
        const i64 offset = static_cast<i64>(y) - list->y;
        if (list->flags & kListWrapped) {
            i64 used = 0;
            for (int i = topOf(list); i < list->count && used + fh <= list->height && hit < 0;
                 ++i) {
                // Walks the items as the drawing does. The first item whose bottom lies beyond the
                // offset is hit, so a click in the gap between two items goes to the lower one.
                const i64 bottom = used + static_cast<i64>(fh) * windowCountWrappedLines(
                                                                     item(list, i), list->width, 0);
                if (bottom > offset) hit = i;
                used = bottom + list->spacing;
            }
        } else if (fh + list->spacing > 0) {
            // Here the gap belongs to the item above it: with font height 12 and spacing 2, offset
            // 30 gives 30 / 14 = 2, the third row shown.
            const i64 index = topOf(list) + offset / (fh + list->spacing);
            if (index < static_cast<i64>(topOf(list)) + list->rowsShown && index < list->count)
                hit = static_cast<int>(index);
        }
    }
    if (hit < 0) return;
    const u32 now = host::ticks();
    if (hit != list->selected) {
        list->lastClick = now;
        list->selected = hit;
        scrollListDraw(list);
        list->select(hit);
        return;
    }
    // With reselect on, each click on the selected item is reported as a selection and double
    // clicks are not detected.
    if (list->reselect)
        list->select(hit);
    else if (now - list->lastClick < kListDoubleClickMs)
        list->doubleClick(hit);
    list->lastClick = now;
}

// Must also be given -1 when no key is down: that ends a held key and lets the delayed activation
// fire. Returns 1 when the selection changed.
int scrollListHandleKey(ListDevice* list, int key, int allowed) {
    if (!list) return 0;
    if (scrollListCheckActivate(list)) return 0;  // the key is dropped
    if (key < 0) {
        list->keyHeld = 0;
        return 0;
    }
    if (list->mouseHeld) return 0;
    const u32 now = host::ticks();
    switch (key) {
        case keycode::kUp:
        case keycode::kDown: {
            if (!(allowed & kListArrowKeys)) return 0;
            // Set before the repeat test, so holding an arrow key keeps putting the activation
            // off.
            list->lastKey = now;
            list->activationPending = 1;
            list->searchMatched = 0;
            // The first press steps at once; a held key waits kListRepeatMs from that press and
            // then steps on each call.
            if (!list->keyHeld) {
                list->keyTime = now;
                list->keyHeld = 1;
            } else if (now - list->keyTime < kListRepeatMs) {
                return 0;
            }
            return key == keycode::kUp ? scrollListSelectPrev(list) : scrollListSelectNext(list);
        }
        case keycode::kPageUp:
        case keycode::kPageDown:
            if ((allowed & kListPageKeys) && !list->keyHeld)
                debug_printf(
                    "Why do you wnat to assign the page up/down key to the text region?\n");
            return 0;
        case keycode::kHome:
        case keycode::kEnd:
            if ((allowed & kListHomeEndKeys) && !list->keyHeld)
                debug_printf("Why do you wnat to assign the home/end key to the text region?\n");
            return 0;
        case keycode::kEnter:
            list->searchMatched = 0;
            return 0;
        default:
            break;
    }
    return (allowed & kListTyping) ? typedSearch(list, key, now) : 0;
}

// Selection by the owner: the select callback is not called, though the scrolled one may be.
int scrollListSelect(ListDevice* list, int index) {
    if (!list || index < 0 || index >= list->count) return 0;
    list->selected = index;
    scrollIntoView(list, index);
    scrollListDraw(list);
    return 1;
}

// Stops at item 0 instead of wrapping round. With nothing selected, both this and
// scrollListSelectNext start at item 0 with the top at 0.
int scrollListSelectPrev(ListDevice* list) {
    if (!list || list->count <= 0 || list->selected == 0) return 0;
    if (list->selected < 0) {
        list->selected = 0;
        setTopAndNotify(list, 0);
    } else {
        --list->selected;
        scrollIntoView(list, list->selected);
    }
    scrollListDraw(list);
    list->select(list->selected);
    return 1;
}

int scrollListSelectNext(ListDevice* list) {
    if (!list || list->count <= 0 || list->selected == list->count - 1) return 0;
    if (list->selected < 0) {
        list->selected = 0;
        setTopAndNotify(list, 0);
    } else {
        ++list->selected;
        scrollIntoView(list, list->selected);
    }
    scrollListDraw(list);
    list->select(list->selected);
    return 1;
}

void scrollListClearSelection(ListDevice* list) {
    if (!list) return;
    list->selected = -1;
    scrollListDraw(list);
}

int scrollListGetSelected(const ListDevice* list) { return list ? list->selected : -1; }
int scrollListGetTop(const ListDevice* list) { return list ? list->top : -1; }

int scrollListLayout(ListDevice* list) {
    if (!list) return 0;
    FontScope font(list->font);
    const int fh = fontHeight();
    if (!(list->flags & kListWrapped)) {
        const i64 step = static_cast<i64>(fh) + list->spacing;
        // The loop below could not end without a positive step.
        if (step <= 0) return 0;
        int n = 0;
        for (i64 used = 0; used + fh <= list->height; used += step) ++n;
        return n;
    }
    // Tries the items from start to the end of the list, taking one more above each time, until
    // they no longer fit. With item heights 24, 12, 24, spacing 2 and a page of 50, the last two
    // need 38 and fit; from item 0 the third would end at 64, so the result is 2.
    for (int start = list->count - 1; start >= 0; --start) {
        i64 used = 0;
        int fitted = 0;
        for (int i = start; i < list->count; ++i) {
            const i64 h =
                static_cast<i64>(fh) * windowCountWrappedLines(item(list, i), list->width, 0);
            if (used + h > list->height) return fitted;
            used += h + list->spacing;
            ++fitted;
        }
    }
    return list->count;
}

int scrollListActivate(ListDevice* list) {
    if (!list || !list->activationPending) return 0;
    // Cleared before the callback, so it cannot fire twice and the next letter typed begins a new
    // search.
    list->activationPending = 0;
    if (list->selected >= 0) list->activate(list->selected);
    return 1;
}

int scrollListCheckActivate(ListDevice* list) {
    if (!list || !list->activationPending) return 0;
    if (host::ticks() - list->lastKey <= g_list.activateDelay) return 0;
    return scrollListActivate(list);
}

// Compares the first n characters without regard to case: "Bravo" and "Beta" match for n = 1 but
// not for n = 2. An n below 1 matches anything, null included.
int scrollListPrefixMatch(const char* a, const char* b, int n) {
    if (n < 1) return 1;
    if (!a || !b) return 0;
    for (int i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i])) return 0;
        if (a[i] == '\0') return 1;  // both end here
    }
    return 1;
}

void scrollListSetActivateDelay(u32 ms) { g_list.activateDelay = ms; }

void scrollListReset() { g_list = ListState{}; }
