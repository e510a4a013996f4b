/*
 * Takes the program from its argument list to the game's main function and back to a process
 * status. entryRun rebuilds a command line for WinMain, which acquires its resources in a fixed
 * order and, when a step fails, gives back the mutex and libraries taken so far. Each way out
 * records an outcome in g_entry, and entryRun turns that into the exit status. While the game
 * runs, the window procedure and the signal handler respond to outside events.
 */
#include "krx/core/entry.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/process.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"

namespace {

// A library counts as loaded only if it also exports the named entry.
struct ServiceLibrary {
    const char* name;
    const char* entry;
};
// Loaded in this order, freed in the reverse one.
constexpr ServiceLibrary kLibraries[3] = {
    {"DDRAW.DLL", "DirectDrawCreate"},
    {"DINPUT.DLL", "DirectInputCreateA"},
    {"DSOUND.DLL", "DirectSoundCreate"},
};

// The positions match EntryState::previous, which holds the handler each signal had before.
constexpr int kSignals[3] = {SIGABRT, SIGILL, SIGSEGV};

using SignalHandler = void (*)(int);

// A zero in libraries means that slot holds nothing to free.
struct EntryState {
    bool holdsMutex = false;
    int libraries[3] = {0, 0, 0};
    bool entryFound[3] = {false, false, false};
    EntryOutcome outcome = EntryOutcome::NotRun;
    bool handlersInstalled = false;
    SignalHandler previous[3] = {SIG_DFL, SIG_DFL, SIG_DFL};
};

EntryState g_entry;
// volatile sig_atomic_t is the type a signal handler may portably write.
volatile std::sig_atomic_t g_inSignalExit = 0;

void releaseMutex() {
    if (!g_entry.holdsMutex) return;
    host::process().releaseInstanceLock(kStartupMutexName);
    g_entry.holdsMutex = false;
}

// Frees the loaded libraries in the order sound, input, draw.
void freeLibraries() {
    for (int i = 2; i >= 0; --i) {
        // Zero slots are skipped, so this also cleans up a partial load: if the second library is
        // refused, only slot 0 is freed.
        if (g_entry.libraries[i]) host::process().freeLibrary(g_entry.libraries[i]);
        g_entry.libraries[i] = 0;
        g_entry.entryFound[i] = false;
    }
}

bool loadLibraries() {
    for (int i = 0; i < 3; ++i) {
        g_entry.libraries[i] = host::process().loadLibrary(kLibraries[i].name);
        if (!g_entry.libraries[i]) return false;
        g_entry.entryFound[i] =
            host::process().libraryHasEntry(g_entry.libraries[i], kLibraries[i].entry);
        // The handle stays in its slot on this failure, and the caller must run freeLibraries to
        // release it.
        if (!g_entry.entryFound[i]) return false;
    }
    return true;
}

constexpr const char* kWrongVersionText =
    "This program requires Windows 95 or Windows NT version 4.0 or greater.";
constexpr const char* kWrongVersionTitle = "Wrong Windows Version";
constexpr const char* kNoLibrariesText =
    "This program requires Windows 95 with DirectX 3.0a or later or Windows NT version 4.0 with "
    "Service Pack 3 or greater.";
constexpr const char* kNoLibrariesTitle = "Could not load DirectX";

void showWrongVersion() {
    host::process().messageBox(kWrongVersionTitle, kWrongVersionText, host::MessageBoxKind::Ok);
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Appends a copy of [text, text + length) as a new element.
bool appendArgument(CmdLine* args, const char* text, size_t length) {
    const size_t slots = static_cast<size_t>(args->count) + 1;
    auto* grown = static_cast<char**>(std::realloc(args->args, slots * sizeof(char*)));
    if (!grown) return false;
    // Stored at once because realloc may have moved the array and freed the old one; a failed copy
    // below must still leave a pointer that cmdline_free can use.
    args->args = grown;
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return false;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    // The count grows only when the string is in place, so cmdline_free never reaches an unset
    // slot.
    args->args[args->count++] = copy;
    return true;
}

void installSignalHandlers() {
    for (int i = 0; i < 3; ++i) {
        SignalHandler old = std::signal(kSignals[i], main_signal_exit);
        // Saved on the first installation only. A second one would get main_signal_exit back as
        // the old handler and lose the original.
        if (!g_entry.handlersInstalled) g_entry.previous[i] = old == SIG_ERR ? SIG_DFL : old;
    }
    g_entry.handlersInstalled = true;
}

}  // namespace

// ---- The argument vector ----

void cmdline_init(CmdLine* args) {
    args->count = 0;
    args->args = nullptr;
}

void cmdline_free(CmdLine* args) {
    for (int i = args->count - 1; i >= 0; --i) std::free(args->args[i]);
    std::free(args->args);
    // Emptying the vector makes a second call do nothing.
    cmdline_init(args);
}

int cmdline_clear(CmdLine* args) {
    cmdline_free(args);
    return 0;
}

int cmdline_split(CmdLine* args, const char* commandLine) {
    // Earlier contents are dropped without being freed, so a filled vector must go through
    // cmdline_free first.
    cmdline_init(args);
    const std::string path = host::process().programPath();
    if (path.empty() || !appendArgument(args, path.data(), path.size())) {
        cmdline_free(args);
        return 0;
    }
    if (!commandLine) return 1;
    bool inWord = false;
    for (const char* p = commandLine; *p; ++p) {
        if (isBlank(*p)) {
            inWord = false;
            continue;
        }
        // The whole word was copied at its first character; the rest is passed over until a blank.
        // For "-a  b" the vector gets the path, "-a" and "b".
        if (inWord) continue;
        size_t length = 0;
        while (p[length] && !isBlank(p[length])) ++length;
        if (!appendArgument(args, p, length)) {
            cmdline_free(args);
            return 0;
        }
        inWord = true;
    }
    return 1;
}

// ---- The entry ----

int WinMain(GameMainFunction gameMain, const char* commandLine) {
    host::Process& process = host::process();
    g_entry.outcome = EntryOutcome::NotRun;

    // The lock comes first, so a second copy leaves before it touches the cursor, window class or
    // libraries.
    if (!process.acquireInstanceLock(kStartupMutexName)) {
        g_entry.outcome = EntryOutcome::AnotherCopy;
        return 0;
    }
    g_entry.holdsMutex = true;

    process.showSystemCursor(false);

    if (!main_register_class()) {
        releaseMutex();
        g_entry.outcome = EntryOutcome::ClassRefused;
        return 0;
    }

    if (!process.systemSupported()) {
        showWrongVersion();
        releaseMutex();
        g_entry.outcome = EntryOutcome::WrongSystem;
        return 0;
    }

    if (!loadLibraries()) {
        // Frees whatever loaded before the refusal, then shows the message.
        freeLibraries();
        process.messageBox(kNoLibrariesTitle, kNoLibrariesText, host::MessageBoxKind::Ok);
        releaseMutex();
        g_entry.outcome = EntryOutcome::NoLibraries;
        return 0;
    }

    CmdLine args;
    if (!cmdline_split(&args, commandLine)) {
        freeLibraries();
        releaseMutex();
        g_entry.outcome = EntryOutcome::NoArguments;
        return 0;
    }

    // This follows the last step that can fail, so a refused start leaves the signal handlers
    // unchanged.
    installSignalHandlers();
    inputSetAppActive(1);

    // The game's return value is ignored; reaching the next line is what counts as having run.
    gameMain(args.count, args.args);

    cmdline_free(&args);
    freeLibraries();
    // The start-up mutex is not closed here: the window system's start did.
    g_entry.holdsMutex = false;
    g_entry.outcome = EntryOutcome::Ran;
    return 1;
}

EntryOutcome entryOutcome() { return g_entry.outcome; }

int entryExitStatus(EntryOutcome outcome) {
    return outcome == EntryOutcome::Ran || outcome == EntryOutcome::AnotherCopy ? 0 : 1;
}

void entryRun(int argc, char** argv, GameMainFunction gameMain) {
    std::string commandLine;
    // Starts at 1 because cmdline_split supplies the program path itself as element 0.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    WinMain(gameMain, commandLine.c_str());
    host::exitProcess(entryExitStatus(entryOutcome()));
}

// ---- The main window ----

void main_window_proc(const host::WindowMessage& message) {
    switch (message.kind) {
        case host::WindowMessageKind::Close:
            // exitProcess does not return, so control cannot fall into the next case.
            host::exitProcess(0);
        case host::WindowMessageKind::Paint:
            // Empty areas are skipped. The message's right and bottom lie just outside the area
            // while Rect includes its edges, so left 10 and right 20 redraw columns 10 to 19.
            if (message.right > message.left && message.bottom > message.top)
                wm_refresh_all(
                    Rect{message.left, message.top, message.right - 1, message.bottom - 1});
            break;
        case host::WindowMessageKind::Activate:
            inputSetAppActive(message.active);
            screenSetActive(message.active != 0);
            if (!message.active) {
                input_set_hook(0);
            } else {
                input_set_hook(1);
                wm_refresh_all(screenRect());
            }
            break;
    }
}

void main_signal_exit(int signal) {
    // If wm_exit itself faults and brings control back here, the flag skips a second shutdown and
    // goes straight to the default action.
    if (!g_inSignalExit) {
        g_inSignalExit = 1;
        wm_exit();
    }
    // The default must be back before the raise, or the signal would come to this handler again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int main_register_class() {
    if (!host::process().registerWindowClass(kWindowClassName)) return 0;
    // The procedure is set only once the class has been accepted.
    inputSetWindowProc(main_window_proc);
    return 1;
}

int main_check_windows() {
    if (host::process().systemSupported()) return 1;
    showWrongVersion();
    return 0;
}

int main_check_windows2() { return main_check_windows(); }

void entryReset() {
    // The saved handlers live in g_entry, so they must be restored before it is overwritten.
    if (g_entry.handlersInstalled)
        for (int i = 0; i < 3; ++i) std::signal(kSignals[i], g_entry.previous[i]);
    g_entry = EntryState{};
    g_inSignalExit = 0;
}
