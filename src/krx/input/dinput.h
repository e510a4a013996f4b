// The library's input devices: the system mouse and the buffered system
// keyboard over the host's devices. Every call answers 1 for success and 0
// for failure.
#pragma once

#include "host/types.h"

struct DinputMouseState {
    i32 x = 0;  // movement since the last reading
    i32 y = 0;
    u8 left = 0;  // 1 while held
    u8 right = 0;
};

struct DinputKeyDatum {
    u8 code = 0;     // set-1 scan code, plus 0x80 for extended keys
    u8 pressed = 0;  // 1 for a press, 0 for a release
};

// Keyboard changes kept by the device and read at once.
constexpr int kDinputKeyboardBuffer = 32;

int dinput_init();
void dinput_exit();
int dinput_acquire_mouse();
int dinput_acquire_keyboard();
int dinput_unacquire_mouse();
int dinput_unacquire_keyboard();
int dinput_get_mouse_state(DinputMouseState* state);
int dinput_flush_keyboard();
int dinput_read_keyboard(DinputKeyDatum* datum);

// Releases the devices without touching them and forgets all state.
void dinputReset();
