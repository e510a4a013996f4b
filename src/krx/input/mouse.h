// The mouse: the software cursor of the full-screen display (its image,
// hot spot and position, the composed picture under it) and the button
// state of the last poll, turned into an event word that tells presses,
// holds, releases and timed repeats apart. Every input poll calls
// mouse_update; the cursor is redrawn from the windows as it moves.
//
// The event word: 0x01 left press (repeated every 250 ms while held), 0x02
// right press, 0x04 left held, 0x08 right held, 0x10 left release, 0x20
// right release.
//
// While the cursor is hidden it does not move and reports no presses or
// releases, but the buttons are still read: the held bits follow them, so
// a wait for the buttons to come up ends when they do.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

constexpr int kMouseLeftPress = 0x01;
constexpr int kMouseRightPress = 0x02;
constexpr int kMouseLeftHeld = 0x04;
constexpr int kMouseRightHeld = 0x08;
constexpr int kMouseLeftRelease = 0x10;
constexpr int kMouseRightRelease = 0x20;
constexpr u32 kMouseRepeatMs = 250;

int mouse_init();
void mouse_exit();
int mouse_set_shape(const u8* image, int width, int height, int pitch, int hotX, int hotY,
                    int transparent);
int mouse_set_anim_shape(const u8* frames, int count, int start, int width, int height, int hotX,
                         int hotY, int transparent, u32 delay);
int mouse_get_anim_shape(const u8** frames, int* count, int* width, int* height, int* hotX,
                         int* hotY, int* transparent, u32* delay);
void mouse_anim_step();
void mouse_show();
void mouse_hide();
int mouse_is_hidden();
void mouse_update();
void mouse_apply(int dx, int dy, int rawButtons);
void mouse_get_position(int* x, int* y);
void mouse_set_position(int x, int y);
void mouse_get_hotspot(int* x, int* y);
void mouse_get_cursor_rect(Rect* out);
int mouse_get_buttons();
int mouse_is_present();
int mouse_hotspot_in_rect(int left, int top, int right, int bottom);
int mouse_overlaps_cursor(int left, int top, int right, int bottom);
void mouse_set_speed(double factor);
double mouse_get_speed();
void mouse_freeze();
void mouse_clear_idle();
u32 mouse_get_idle_time();
void mouse_read_raw(int* x, int* y, int* buttons);

// Whether the cursor is on the screen (present and not hidden).
bool mouseVisible();
// The built-in arrow's 8 x 8 pixels with its current colours.
const u8* mouseArrowImage();
// The cursor's shape as last set (mouseArrowImage() for the arrow), and how
// many shapes were set since the start.
struct MouseShape {
    const u8* image = nullptr;
    int width = 0, height = 0, pitch = 0;
    int hotX = 0, hotY = 0;
    int transparent = 0;
    int changes = 0;
};
MouseShape mouseShape();

// Frees the save buffer and puts everything back to the starting state.
void mouseReset();
