// The one diagnostic channel. debug_printf formats at most 255 characters
// and hands them to the current sink; with no sink nothing is formatted.
#pragma once

#include "host/types.h"

using DebugSink = int (*)(const char* text);

int debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int debug_puts(const char* text);
void debug_set_output(DebugSink sink);
DebugSink debug_get_output();
// The library's on-screen debug window as a sink (debug_window_puts),
// registered by the dialog module; debug_init's "krx" choice selects it.
// The registration survives debugReset.
void debugSetWindowSink(DebugSink sink);
void debug_to_mono();
void debug_to_file(const char* name, const char* mode);
void debug_to_screen();
void debug_init();
void debug_clear();
int debug_mono_puts(const char* text);
int debug_file_puts(const char* text);
int debug_stdout_puts(const char* text);
void debug_mono_putc(int c);
void debug_register_exit();
void debug_exit();

// The game's file sink: appends the text to the game's log file through the
// file database, opening and closing it around every message so the log
// survives a crash. Always returns 1 (a file that cannot be opened drops
// the text).
int debugLogToFile(const char* text);
// The game's log file name: at most 12 characters, "zordbg.txt" by default.
void debugSetLogFileName(const char* name);

// The monochrome text screen, kept in memory: 25 rows of 80 cells, each a
// character byte in the low half and an attribute byte in the high half.
constexpr int kMonoColumns = 80;
constexpr int kMonoRows = 25;
struct MonoScreen {
    u16 cells[kMonoRows][kMonoColumns];
    int column;
    int row;
};
const MonoScreen& debugMonoScreen();

// Resets the module: no sink, log file closed, screen cleared.
void debugReset();
