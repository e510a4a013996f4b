// The input poll: the one place where the program waits for and receives
// input, and so also its scheduler. Every poll runs the registered
// background processes (the game's frame tick among them), reads the mouse
// and the keyboard, handles the pause and screen-dump keys and queues what
// it read in a ring of 40 events. It pumps the window's messages, feeds the
// buffered keyboard to the keyboard module with key repeat, and blocks
// while the application is inactive.
#pragma once

#include "host/input.h"
#include "host/types.h"

constexpr int kInputRingSize = 40;
constexpr int kInputMouseEvent = -2;        // input_get_event: a mouse-button event
constexpr int kInputDefaultPauseKey = 281;  // Alt+P
constexpr int kInputDefaultDumpKey = 302;   // Alt+C
constexpr u32 kInputRepeatDelay = 500;      // ms to the first repeat
constexpr u32 kInputRepeatRate = 80;        // ms between later repeats

using InputProcess = void (*)();
// Builds and shows the pause window; its id, or -1.
using InputPauseHandler = int (*)();
// Writes a screen dump of an 8-bit picture with its 768-byte palette of
// 6-bit components; 0 on success, -1 on failure.
using InputDumpWriter = int (*)(int width, int height, const u8* pixels, const u8* palette);
using InputFocusHandler = void (*)(int focused);
using InputIdleHandler = void (*)();
using InputWindowProc = void (*)(const host::WindowMessage& message);

int input_init(int flags);
void input_exit();
int input_get_event();
// input_get_event for a waiting loop: when nothing is waiting (-1) it
// gives the processor up for a millisecond, so that the loop does not spin.
int inputNextEvent();
// Takes the next event as inputNextEvent does; whether it is Escape.
bool inputNextIsEscape();
// A loop's pause between passes: waits until `period` ms after `since` (a
// host tick), or less when input arrives first; at once when that time has
// passed.
void inputWaitForFrame(u32 since, u32 period);
void input_poll();
void input_push_key(int key);
int input_pop_event();
void input_flush_events();
void input_get_event_position(int* x, int* y);
void input_run_background();
void input_add_background(InputProcess process);
void input_remove_background(InputProcess process);
void input_enable_background();
void input_disable_background();
void input_set_pause_key(int key, InputPauseHandler handler);
void input_set_dump_key(int key, InputDumpWriter writer);
int input_dump_screen();
int input_pause_box();
int input_write_bmp(int width, int height, const u8* pixels, const u8* palette);
void input_wait(u32 milliseconds);
u32 input_busy_wait(u32 milliseconds);
u32 input_elapsed(u32 start);
u32 input_elapsed_between(u32 later, u32 earlier);
u32 input_last_tick();
void input_set_repeat_rate(u32 milliseconds);
void input_set_repeat_delay(u32 milliseconds);
void input_set_focus_handler(InputFocusHandler handler);
InputFocusHandler input_get_focus_handler();
void input_set_idle_handler(InputIdleHandler handler);
void input_reset();
void input_set_hook(int on);
void input_unhook();
void input_pump_messages();
void input_clear_repeat();
struct DinputKeyDatum;
void input_key_event(const DinputKeyDatum& datum);
void input_wait_for_focus();

// What the system's keyboard hook does with a key.
enum class InputHookVerdict {
    PassToSystem,  // the system acts on it; the next hook is not called
    CallNextHook,  // the lock keys
    Swallow,       // every other key: the game reads keys from its own device
};
// Virtual key numbers the hook looks at.
constexpr int kVirtualKeyTab = 0x09;
constexpr int kVirtualKeyCapsLock = 0x14;
constexpr int kVirtualKeyEscape = 0x1B;
constexpr int kVirtualKeyDelete = 0x2E;
constexpr int kVirtualKeyNumLock = 0x90;
constexpr int kVirtualKeyScrollLock = 0x91;
// keyData bit 29: Alt was held.
InputHookVerdict input_keyboard_hook(int code, int virtualKey, u32 keyData);
// Whether the keyboard hook is in place (the keyboard is acquired).
bool inputHooked();

// The scan-code translation table for a layout (0..4): from the keyboard
// device's code to the make code the keyboard module expects.
void input_build_scan_table(int layout);
const u8* inputScanTable();

// The application-active flag: written by the window procedure, read by
// the poll (which blocks while it is 0). 1 at start.
void inputSetAppActive(int active);
int inputAppActive();

// The window procedure that the pump hands every window message to. Null
// restores the default, which handles activation (the flag and the
// keyboard hook) and ends the program on close.
void inputSetWindowProc(InputWindowProc proc);
void inputDefaultWindowProc(const host::WindowMessage& message);

// Links to modules that register themselves with the poll. Every member
// may be null; a missing link does nothing.
struct InputMouseLink {
    int (*init)() = nullptr;                        // start the mouse: 0, or -1 when there is none
    void (*exit)() = nullptr;                       // stop it
    void (*update)() = nullptr;                     // one reading of the device, at every poll
    void (*getPosition)(int* x, int* y) = nullptr;  // the hot spot on screen
    int (*getButtons)() = nullptr;  // the event word (0x01 left press ... 0x20 right release)
    void (*apply)(int dx, int dy, int rawButtons) = nullptr;  // one change (recorder playback)
    void (*hide)() = nullptr;
    void (*show)() = nullptr;
    void (*setPosition)(int x, int y) = nullptr;  // put the hot spot there
};
struct InputWindowLink {
    int (*checkButtons)() = nullptr;      // a window button's key code, or -1
    int (*filterKey)(int key) = nullptr;  // the menu hot-key filter
    int (*showPauseBox)() = nullptr;      // draws and shows the "Paused" window: its id or -1
    int (*deleteWindow)(int id) = nullptr;
};
struct InputScreenLink {
    // The screen's width and height; 0 when there is no screen.
    int (*getSize)(int* width, int* height) = nullptr;
    // Composes every window over the whole screen into pixels (width x
    // height bytes, rows top to bottom).
    void (*capture)(u8* pixels, int width, int height) = nullptr;
    // The current palette: 768 bytes of 6-bit red, green, blue.
    const u8* (*palette)() = nullptr;
    // Shows what was written to the screen and not shown yet.
    void (*flush)() = nullptr;
};
void inputSetMouseLink(const InputMouseLink& link);
void inputSetWindowLink(const InputWindowLink& link);
void inputSetScreenLink(const InputScreenLink& link);

// The mouse through its link (for the recorder).
void inputMouseUpdate();
void inputMousePosition(int* x, int* y);
int inputMouseButtons();
void inputMouseApply(int dx, int dy, int rawButtons);
void inputMouseHide();
void inputMouseShow();
void inputMouseSetPosition(int x, int y);

// Number of background processes listed, removed ones not yet freed
// included.
int inputBackgroundCount();

// Forgets all state (links, handlers, ring, list) without touching devices.
void inputReset();
