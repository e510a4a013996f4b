// The library's ready-made dialogs, drawn with its own windows, buttons
// and text: a scrolling list selector, line and number entry, a message
// box, a yes/no box and an info box (all modal), the on-screen debug
// window that collects text (script errors among it), timed popups, and
// the "Paused" window of the input poll.
//
// Each modal dialog makes a window with the flags 0x14 (modal, kept above
// normal windows), runs its own loop on input_get_event, which keeps
// running the background processes (the game's frame tick among them),
// deletes its window and returns its result. Everything here returns -1 at
// once when the window system is not running.
#pragma once

#include "host/types.h"

// Called by the list selector when a line is accepted; the selector stays
// open.
using DlgListCallback = void (*)(const char* const* items, int index);

int dlg_list_select(const char* title, const char* const* items, int count,
                    DlgListCallback callback, int x, int y, u32 colour);
int dlg_list_select_ex(const char* title, const char* const* items, int count,
                       DlgListCallback callback, int x, int y, u32 colour, int startIndex);
// Edits text in place; the buffer holds at least maxLength + 2 bytes.
// 0 after Enter, -1 after Esc (the text keeps the edits) or without a
// window.
int dlg_get_string(char* text, int maxLength, const char* prompt, int x, int y);
int dlg_edit_string(int window, char* text, int maxLength, int x, int y, u32 colour,
                    u32 background);
int dlg_get_number(int* value, int minimum, int maximum, int startEmpty, const char* prompt, int x,
                   int y);
int dlg_message(const char* message, int x, int y, u32 colour);
// 1 for yes, 0 for no (and -1 without a window).
int dlg_yes_no(const char* message, int x, int y, u32 colour);
// 1 when the labelled second button was pressed, 0 after Esc or "Done".
int dlg_info_box(const char* title, const char* const* lines, int count, int x, int y, u32 colour,
                 const char* buttonLabel);
int dlg_popup(const char* text, u32 colour);
void dlg_set_popup_time(u32 milliseconds);
int dlg_max_text_width(const char* const* strings, int count);

// Appends text to the debug window, making the window when there is none:
// 0, or -1 when no window could be made. It has the shape of a debug sink
// (debug_set_output) and of the interpreter's output and error-window
// hooks, so the game's start-up passes it to interpretSetErrorHooks to show
// script errors on the screen.
int debug_window_puts(const char* text);
// Deletes the debug window; the next text makes a fresh one.
void debug_window_close();
// The debug window's id, or -1.
int debugWindowId();

// Started and stopped with the window system (through the window
// manager's links).
void dlg_init();
void dlg_exit();

// Builds and shows the "Paused" window of the input poll: its id or -1.
int dlgPauseBox();

// Registers the buttons, the dialogs, the menu bars and the pause box with
// the window manager, and the debug window as the debug module's "krx"
// sink. The game's start-up calls it before wm_init.
void dlgInstallWindowLinks();

// Forgets the debug window and the popups without touching windows.
void dialogReset();
