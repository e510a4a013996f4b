// List devices: an array of strings shown in a rectangle of the current
// script window, one item per row or word-wrapped over several rows, with
// one selected item drawn in its own colour. The owner polls it with the
// mouse, hands it every input code (also -1) and reacts through callbacks:
// a selection change, a double click, and an activation a delay after
// keyboard selection or typing (typed letters select by prefix).
//
// The rectangle is in window coordinates for drawing and is compared with
// the mouse hot spot in screen pixels as it is. Until its top is set after
// new items, a list works from item 0.
#pragma once

#include "host/types.h"

constexpr u32 kListWrapped = 0x1;
// Allowed-key mask of scrollListHandleKey.
constexpr int kListArrowKeys = 0x1;
constexpr int kListPageKeys = 0x2;
constexpr int kListHomeEndKeys = 0x4;
constexpr int kListTyping = 0x8;

// Mouse polls closer than this to the last one acted on are skipped,
// unless the button went down or up since.
constexpr u32 kListPollMs = 33;
constexpr u32 kListRepeatMs = 500;
constexpr u32 kListDoubleClickMs = 250;
constexpr u32 kListDefaultActivateMs = 500;

using ListIndexCallback = void (*)(int index);
using ListRectCallback = void (*)(int x, int y, int width, int height);

struct ListDevice {
    i32 x = 0, y = 0, width = 0, height = 0;
    u32 flags = 0;
    const char* const* items = nullptr;  // the caller's
    i32 count = 0;
    i32 rowsShown = 0;
    i32 top = -1;
    i32 selected = -1;
    ListIndexCallback select = nullptr;
    ListIndexCallback activate = nullptr;
    ListIndexCallback doubleClick = nullptr;
    ListRectCallback erase = nullptr;
    ListRectCallback refresh = nullptr;
    ListIndexCallback scrolled = nullptr;  // the new top
    ListIndexCallback rows = nullptr;      // items shown, when it changes
    i32 font = 0;
    i32 spacing = 0;
    u32 colour = 0, selectedColour = 0;
    u32 lastPoll = 0, pressTime = 0, lastClick = 0;
    i32 mouseHeld = 0, keyHeld = 0;
    u32 keyTime = 0;
    u32 lastKey = 0;
    i32 activationPending = 0;
    i32 searchMatched = 0;
    i32 typedLength = 0;
    i32 reselect = 0;
};

ListDevice* scrollListCreate();
void scrollListDestroy(ListDevice* list);
void scrollListSetRect(ListDevice* list, int x, int y, int width, int height);
void scrollListSetFlags(ListDevice* list, u32 flags);
void scrollListSetItems(ListDevice* list, const char* const* items, int count, int font,
                        int spacing, u32 colour, u32 selectedColour);
// A null callback keeps the old one.
void scrollListSetCallbacks(ListDevice* list, ListIndexCallback select, ListRectCallback erase,
                            ListRectCallback refresh);
void scrollListSetScrollCallback(ListDevice* list, ListIndexCallback scrolled);
void scrollListSetActivateCallback(ListDevice* list, ListIndexCallback activate);
void scrollListSetClickCallback(ListDevice* list, ListIndexCallback doubleClick);
void scrollListSetRowsCallback(ListDevice* list, ListIndexCallback rows);
void scrollListSetReselect(ListDevice* list, int on);
void scrollListSetTop(ListDevice* list, int top);
void scrollListDrawAt(ListDevice* list, int top);
void scrollListDraw(ListDevice* list);
int scrollListPollMouse(ListDevice* list);
void scrollListClickAt(ListDevice* list, int y);
int scrollListHandleKey(ListDevice* list, int key, int allowed);
int scrollListSelect(ListDevice* list, int index);
int scrollListSelectPrev(ListDevice* list);
int scrollListSelectNext(ListDevice* list);
void scrollListClearSelection(ListDevice* list);
int scrollListGetSelected(const ListDevice* list);
int scrollListGetTop(const ListDevice* list);
// The number of items one page holds.
int scrollListLayout(ListDevice* list);
int scrollListActivate(ListDevice* list);
int scrollListCheckActivate(ListDevice* list);
int scrollListPrefixMatch(const char* a, const char* b, int n);
void scrollListSetActivateDelay(u32 ms);

// Puts the activation delay back (tests).
void scrollListReset();
