/*
 * Sends diagnostic text to whichever sink function is current: a screen kept in memory, a file,
 * standard output or a registered window. The state sits in g_debug. The three sinks defined here
 * return -1 unless they are the current one, so a sink has to be selected before it is called
 * directly. Switching to a different sink closes the log file. The game's own log takes a separate
 * path through the file database and ignores the current sink.
 */
#include "krx/core/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"

namespace {

// Attribute 0x07 in the high byte and a space, 0x20, in the low one, giving 0x0720.
constexpr u16 kBlank = 0x0700 | ' ';
constexpr size_t kLogNameMax = 12;

struct DebugState {
    DebugSink sink = nullptr;
    std::FILE* logFile = nullptr;
    MonoScreen mono{};
    bool exitRegistered = false;
    DebugSink windowSink = nullptr;  // the library's debug window, once registered
    char gameLogName[kLogNameMax + 1] = "zordbg.txt";
};

DebugState g_debug;

void closeLogFile() {
    if (g_debug.logFile) {
        std::fclose(g_debug.logFile);
        g_debug.logFile = nullptr;
    }
}

void monoClear() {
    for (auto& row : g_debug.mono.cells)
        for (u16& cell : row) cell = kBlank;
    g_debug.mono.column = 0;
    g_debug.mono.row = 0;
}

void monoNewLine() {
    MonoScreen& m = g_debug.mono;
    m.column = 0;
    if (++m.row < kMonoRows) return;
    m.row = kMonoRows - 1;
    // Rows 1 to 24 move up onto rows 0 to 23. The two ranges overlap, so this needs memmove rather
    // than memcpy.
    std::memmove(&m.cells[0][0], &m.cells[1][0], sizeof(m.cells[0]) * (kMonoRows - 1));
    for (u16& cell : m.cells[kMonoRows - 1]) cell = kBlank;
}

void monoStore(int c) {
    MonoScreen& m = g_debug.mono;
    m.cells[m.row][m.column] = static_cast<u16>(0x0700 | (c & 0xFF));
    // Wraps as soon as column 79 is filled, so the stored column is a valid index for the next
    // write.
    if (++m.column >= kMonoColumns) monoNewLine();
}

}  // namespace

int debug_printf(const char* format, ...) {
    if (!g_debug.sink) return -1;
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return g_debug.sink(buf);
}

int debug_puts(const char* text) {
    if (!g_debug.sink) return -1;
    return g_debug.sink(text);
}

void debug_set_output(DebugSink sink) {
    // Selecting the sink already in use leaves its log file open.
    if (sink != g_debug.sink) closeLogFile();
    g_debug.sink = sink;
}

DebugSink debug_get_output() { return g_debug.sink; }

void debugSetWindowSink(DebugSink sink) { g_debug.windowSink = sink; }

void debug_to_mono() {
    // Returning here keeps the text already on the screen; only a real switch to it clears the
    // cells.
    if (g_debug.sink == debug_mono_puts) return;
    debug_set_output(debug_mono_puts);
    monoClear();
}

void debug_to_file(const char* name, const char* mode) {
    // The mode must begin with "wt" or "at". Anything else, such as plain "w", leaves the sink and
    // the open log as they were.
    if (!name || !mode || (mode[0] != 'w' && mode[0] != 'a') || mode[1] != 't') return;
    closeLogFile();
    // The log file name comes from the player's own environment.
    std::FILE* f = host::openFile(name, mode, host::PathOrigin::Player);
    // The sink changes even if the open gave no file; debug_file_puts then returns -1 for each
    // message.
    g_debug.sink = debug_file_puts;
    g_debug.logFile = f;
}

void debug_to_screen() { debug_set_output(debug_stdout_puts); }

void debug_init() {
    const char* env = std::getenv("DEBUGACTIVE");
    if (!env) return;
    std::string v(env);
    // Lower-casing makes "LOG" and "log" equal. The cast matters because tolower is undefined for
    // negative char values.
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "mono") {
        debug_to_mono();
    } else if (v == "log") {
        debug_to_file("debug.log", "wt");
    } else if (v == "screen") {
        debug_to_screen();
    } else if (v == "krx") {
        // With no window registered, the current sink stays in place.
        if (g_debug.windowSink) debug_set_output(g_debug.windowSink);
    }
}

void debug_clear() {
    if (g_debug.sink == debug_mono_puts) {
        monoClear();
    } else if (g_debug.sink == debug_stdout_puts) {
        // The escape sequences erase the terminal and move its cursor to the top left. Sinks other
        // than this and the memory screen have nothing cleared.
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
    }
}

int debug_mono_puts(const char* text) {
    if (g_debug.sink != debug_mono_puts) return -1;
    for (const char* p = text; *p; ++p) debug_mono_putc(static_cast<unsigned char>(*p));
    return 0;
}

int debug_file_puts(const char* text) {
    if (g_debug.sink != debug_file_puts) return -1;
    if (!g_debug.logFile) return -1;
    if (std::fputs(text, g_debug.logFile) < 0) return -1;
    // Flushing after every message gets the text out of the stdio buffer before a possible crash.
    if (std::fflush(g_debug.logFile) != 0) return -1;
    return 0;
}

int debug_stdout_puts(const char* text) {
    if (g_debug.sink != debug_stdout_puts) return -1;
    std::fputs(text, stdout);
    std::fflush(stdout);
    return 0;
}

void debug_mono_putc(int c) {
    MonoScreen& m = g_debug.mono;
    switch (c) {
        case 7:
            std::fputc('\a', stdout);
            break;
        case 8:
            // Backspace stops at column 0 and does not return to the row above.
            if (m.column > 0) m.cells[m.row][--m.column] = kBlank;
            break;
        case 9:
            // Blanks until the column of the last blank written is a
            // multiple of four.
            do {
                // The column is read before the write, since monoStore may wrap. A tab at column 1
                // fills 1 to 4 and ends at 5; at column 77 it fills 77 to 79, then column 0 of the
                // next row, and ends at 1.
                int written = m.column;
                monoStore(' ');
                if (written % 4 == 0) break;
            } while (true);
            break;
        case 10:
            monoNewLine();
            break;
        case 13:
            m.column = 0;
            break;
        default:
            monoStore(c);
            break;
    }
}

void debug_register_exit() {
    // Repeated calls add the exit hook once.
    if (g_debug.exitRegistered) return;
    g_debug.exitRegistered = true;
    host::addExitHook(debug_exit);
}

void debug_exit() { closeLogFile(); }

int debugLogToFile(const char* text) {
    if (!text) return 1;
    if (DbFile* f = db_fopen(g_debug.gameLogName, "a")) {
        db_fputs(text, f);
        db_fclose(f);
    }
    return 1;
}

void debugSetLogFileName(const char* name) {
    if (!name) return;
    copyTextField(g_debug.gameLogName, name);
}

const MonoScreen& debugMonoScreen() { return g_debug.mono; }

void debugReset() {
    closeLogFile();
    g_debug.sink = nullptr;
    g_debug.exitRegistered = false;
    copyTextField(g_debug.gameLogName, "zordbg.txt");
    monoClear();
}
