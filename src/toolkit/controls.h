// Keypad and joystick controls, beeps and interface utilities shared by
// the front end, the network screens, the stations and the main loop.
//
// Controls turn the keypad, either Alt, either Ctrl and the twelve buttons
// of joystick 0 into key codes (0x200 series; keypad 5 gives 0x14C) with
// auto-repeat: a held control gives its code at once and then each time
// its 500 ms deadline has strictly passed. The codes wait in a ring of 32
// (31 unread at most; a full ring drops new codes).
//
// Beeps play one of their list's sounds, chosen with the C runtime's
// generator, on a handle shared by the list; a second beep is ignored
// while the handle's sound plays.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

struct ScrollDevice;
struct ListDevice;

constexpr int kControlCount = 30;
constexpr int kControlRingSize = 32;
constexpr u32 kControlRepeatMs = 500;

// ---- controls --------------------------------------------------------------------

// Polls the controls; the key when it is not -1, else the next control
// code, or -1.
int getInputKey(int key);
void pollControls();
// Codes 256-267: whether joystick button (code - 256) was down at the last
// poll; 0 for any other code.
int isControlDown(int code);
void pushControlEvent(int code);
int popControlEvent();

// ---- beeps -----------------------------------------------------------------------

void playBeepSound();
void playBeeperSound();
void playBeepreSound();

// ---- utilities -------------------------------------------------------------------

// Clears the current script window to black and draws its border.
void drawWindowBorder();

struct TextBox {
    int x = 0, y = 0, width = 0, height = 0;  // pixels of the current window
    int font = 0;
};
void textBoxSet(TextBox* box, int x, int y, int width, int height, int font);
void textBoxPrint(const TextBox* box, const char* text, u32 colour);
void textBoxClear(const TextBox* box);

using ScrollListPosition = void (*)(int position);
using ScrollListRect = void (*)(int x, int y, int width, int height);
using ScrollListIndex = void (*)(int index);

// A vertical scroll bar right of a list, from the cells of "mainbtns.gfx".
void createScrollList(ScrollDevice** scroll, ListDevice** list, int x, int y, int width, int height,
                      const char* const* items, int count, ScrollListPosition scrolled,
                      ScrollListRect draw, ScrollListIndex select, ScrollListIndex click, int font,
                      int wrapped);
void destroyScrollList(ScrollDevice** scroll, ListDevice** list);
void setScrollListItems(ScrollDevice* scroll, ListDevice* list, const char* const* items, int count,
                        int top, int font);
void selectScrollListItem(ListDevice* list, int index);

void showCredits();

// Puts the controls, the ring and the beep handles back (tests).
void controlsReset();
