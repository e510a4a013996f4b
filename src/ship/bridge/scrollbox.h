// Slider boxes: a scroll device bound to a ship resource (the content)
// through two callbacks, one that reads the content's position, range and
// limits, one that is told when the user moves the slider. Behind the
// thumb a fill picture grows with the position. A vertical box reverses
// the positions (the device's top is the content's maximum). While the
// resource is off the slider cannot move unless the box has flag 0x4.
//
// The box is made on the current script window and remembers that window
// (its slot and name) and its own place in it; every erase takes the
// window's buffer as it is then, so a resize of the window is followed,
// and nothing is drawn once the window is gone.
#pragma once

#include "host/types.h"
#include "toolkit/window.h"

struct ScrollDevice;
struct ShipResource;

constexpr u8 kScrollBoxVertical = 0x1;
constexpr u8 kScrollBoxTransparent = 0x2;
constexpr u8 kScrollBoxAlwaysLimits = 0x4;

// size(content, out word, out word, out range, out upper limit, out lower
// limit) returns the content's position; position(content, new position).
using ScrollBoxSizeFn = int (*)(ShipResource* content, i32* word1, i32* word2, i32* range,
                                i32* upper, i32* lower);
using ScrollBoxPositionFn = void (*)(ShipResource* content, int position);

struct ScrollBox {
    ShipResource* content = nullptr;
    ScrollDevice* device = nullptr;
    u8* background = nullptr;  // width x height, owned
    const u8* fill = nullptr;  // the owner's
    // The window at creation: its slot and name, and the box's place.
    i32 windowSlot = -1;
    char windowName[kWindowNameSize] = {};
    u8 flags = 0;
    i32 fillWidth = 0, fillHeight = 0, fillPitch = 0;
    i32 x = 0, y = 0, width = 0, height = 0;
    i32 unused = 0;
    i32 fillLength = 0;  // pixels of the fill shown
    i32 word1 = 0, word2 = 0;
    i32 position = 0;  // the content's, as last read
    i32 range = 0;
    i32 upper = 0, lower = 0;
    ScrollBoxSizeFn size = nullptr;
    ScrollBoxPositionFn moved = nullptr;
};

// On the current window; null without one. The thumb image's pitch is its
// width; `ignored` is not used.
ScrollBox* createScrollBox(ShipResource* content, int x, int y, int width, int height, u8 flags,
                           const u8* thumb, int thumbWidth, int thumbHeight, int ignored,
                           const u8* fill, int fillWidth, int fillHeight, int fillPitch,
                           const u8* background, int backgroundPitch, ScrollBoxSizeFn size,
                           ScrollBoxPositionFn position);
void setScrollBoxContent(ScrollBox* box, ShipResource* content);
// The owner's per-pass call: reads the content, moves the device, sets the
// limits, polls the mouse; the poll's result.
int updateScrollBox(ScrollBox* box);
void destroyScrollBox(ScrollBox* box);
// The fill length for a device position.
int getScrollBoxOffset(const ScrollBox* box, int position, int range);
int flipScrollBoxPos(const ScrollBox* box, int position, int range);

// The scroll device's callbacks; each finds its box through the device
// that runs (scrollGetCurrent) and ignores the rectangle it is given.
void scrollBoxChanged(int position);
void eraseScrollBox(int x, int y, int width, int height);
void refreshScrollBox(int x, int y, int width, int height);
