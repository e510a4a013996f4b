// The keyboard: turns the set-1 scan-code byte stream into a table of the
// keys held down and a queue of key codes translated through the current
// layout, with lock keys and dead keys.
//
// Key codes: a Windows-1252 character (8 Backspace, 9 Tab, 13 Enter,
// 27 Escape, 1..26 Ctrl with a letter), or 0x100 plus the PC BIOS extended
// code of a key without a character (F1 0x13B, Up 0x148, Alt+Q 0x110);
// 9999 for Alt with keypad 5; -1 for none.
#pragma once

#include "host/types.h"

// Bits of the modifier word kept with every queued key.
constexpr u32 kKbModCaps = 0x1;
constexpr u32 kKbModNum = 0x2;
constexpr u32 kKbModScroll = 0x4;
constexpr u32 kKbModLeftShift = 0x8;
constexpr u32 kKbModRightShift = 0x10;
constexpr u32 kKbModLeftAlt = 0x20;
constexpr u32 kKbModRightAlt = 0x40;
constexpr u32 kKbModLeftCtrl = 0x80;
constexpr u32 kKbModRightCtrl = 0x100;

// Bits of the lock state.
constexpr u8 kKbLockNum = 0x1;
constexpr u8 kKbLockCaps = 0x2;
constexpr u8 kKbLockScroll = 0x4;

// States in the key-down table.
constexpr u8 kKeyUp = 0;
constexpr u8 kKeyPressed = 1;
constexpr u8 kKeyHeld = 2;

// Key codes that the dialogs, menus and the shell test for.
namespace keycode {
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kHome = 0x147;
constexpr int kUp = 0x148;
constexpr int kPageUp = 0x149;
constexpr int kLeft = 0x14B;
constexpr int kRight = 0x14D;
constexpr int kEnd = 0x14F;
constexpr int kDown = 0x150;
constexpr int kPageDown = 0x151;
constexpr int kDelete = 0x153;
}  // namespace keycode

// Queue of translated-on-demand keys: 64 slots, 63 usable.
constexpr int kKbQueueSize = 64;

int kb_init();
void kb_exit();
void kb_key_event(int byte);
int kb_get_key();
void kb_clear();
void kb_wait_key();
void kb_disable();
void kb_enable();
int kb_is_disabled();
void kb_disable_numpad();
void kb_ignore_num_lock();
void kb_set_layout(int layout);
int kb_get_layout();
int kb_scan_code_of(int code);
u32 kb_idle_time();

// The key-down table (256 entries by key index: scan code, plus 0x80 after
// an 0xE0 prefix) and the number of keys down, read by the key dispatcher.
const u8* kbKeyDownTable();
int kbKeysDown();
// The lock state (kKbLock... bits).
u8 kbLockState();
// The key-code table of the current layout.
const i16 (*kbKeyCodeTable())[6];

// Stops the module and forgets all state, without touching the devices.
void kbReset();
