// Scroll devices: a scroll bar drawn into the current script window, a
// track with a thumb and two arrow buttons, driven by the mouse and the
// keyboard, with a position from 0 to a range and optional limits. The
// owner runs the loop: it polls the device with the mouse every pass,
// hands it the key codes it reads, and learns of changes through
// callbacks (which may read the device with scrollGetCurrent).
//
// Rectangles are in window pixels; the mouse is compared in screen pixels
// made relative to the current window. A range below 1, or a track no
// longer than the thumb, puts the thumb at offset 0 and leaves the
// position to the steps and limits.
#pragma once

#include <vector>

#include "host/types.h"

constexpr u32 kScrollVertical = 0x1;
constexpr u32 kScrollTransparent = 0x2;

// Allowed-key mask of scrollHandleKey.
constexpr int kScrollArrowKeys = 0x1;
constexpr int kScrollPageKeys = 0x2;
constexpr int kScrollHomeEndKeys = 0x4;

// Parts of a device at a point.
constexpr int kScrollNothing = 0;
constexpr int kScrollUpArrow = 1;
constexpr int kScrollDownArrow = 2;
constexpr int kScrollBeforeThumb = 3;
constexpr int kScrollAfterThumb = 4;
constexpr int kScrollThumb = 5;

constexpr u32 kScrollPollMs = 33;
constexpr u32 kScrollRepeatMs = 500;

using ScrollChangedCallback = void (*)(int position);
using ScrollRectCallback = void (*)(int x, int y, int width, int height);

struct ScrollRect {
    i32 x = 0, y = 0, width = 0, height = 0;
};

struct ScrollPicture {
    std::vector<u8> pixels;  // as loaded, remapped
    i32 width = 0, height = 0;
};

struct ScrollDevice {
    ScrollRect track, up, down;
    i32 thumbWidth = 0, thumbHeight = 0;
    // Own copies, packed.
    std::vector<u8> upImage, upPressedImage, downImage, downPressedImage, thumbImage;
    i32 upPitch = 0, downPitch = 0, thumbPitch = 0;
    u32 flags = 0;
    i32 thumbOffset = 0;
    i32 grabOffset = 0;
    i32 range = 0;
    i32 pageStep = 0;
    i32 minimum = -1, maximum = -1;
    i32 position = 0;
    ScrollChangedCallback changed = nullptr;
    ScrollRectCallback erase = nullptr;
    ScrollRectCallback refresh = nullptr;
    u32 lastPoll = 0;
    u32 pressTime = 0;
    i32 mouseHeld = 0;
    i32 pressedPart = 0;
    i32 upDrawnPressed = 0, downDrawnPressed = 0;
    i32 keyHeld = 0;
    u32 keyTime = 0;
    i32 disabled = 0;
    ScrollPicture loaded[5];  // up pressed, up, down pressed, down, thumb
    void* userData = nullptr;
};

ScrollDevice* scrollCreate();
void scrollDestroy(ScrollDevice* device);
void scrollFreeImages(ScrollDevice* device);
void scrollSetRect(ScrollDevice* device, int x, int y, int width, int height);
void scrollSetUpButton(ScrollDevice* device, const u8* image, const u8* pressed, int x, int y,
                       int width, int height, int pitch);
void scrollSetDownButton(ScrollDevice* device, const u8* image, const u8* pressed, int x, int y,
                         int width, int height, int pitch);
void scrollSetThumb(ScrollDevice* device, const u8* image, int width, int height, int pitch);
// Picture names (each may be null) loaded remapped; each replaces the
// earlier picture of its role.
void scrollLoadImages(ScrollDevice* device, const char* upPressed, const char* up, int upX, int upY,
                      const char* downPressed, const char* down, int downX, int downY,
                      const char* thumb);
void scrollSetFlags(ScrollDevice* device, u32 flags);
void scrollSetRange(ScrollDevice* device, int range, int pageStep);
void scrollSetLimits(ScrollDevice* device, int minimum, int maximum);
// A null callback keeps the old one.
void scrollSetCallbacks(ScrollDevice* device, ScrollChangedCallback changed,
                        ScrollRectCallback erase, ScrollRectCallback refresh);
void scrollSetPosition(ScrollDevice* device, int position);
void scrollDrawButtons(ScrollDevice* device, int upPressed, int downPressed);
// 1 when the poll was acted on.
int scrollPollMouse(ScrollDevice* device);
// 1 when the position changed.
int scrollHandleKey(ScrollDevice* device, int key, int allowed);
void scrollSetUserData(ScrollDevice* device, void* data);
void* scrollGetUserData(const ScrollDevice* device);
ScrollDevice* scrollGetCurrent();

// The steps the operations are made of.
int scrollHitTest(ScrollDevice* device, int x, int y);
int scrollBy(ScrollDevice* device, int delta);
void scrollDrawThumb(ScrollDevice* device);
int scrollThumbFromPos(const ScrollDevice* device);
int scrollPosFromThumb(const ScrollDevice* device, int offset);

// Forgets the current device (tests).
void scrollReset();
