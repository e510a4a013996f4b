// The program entry. WinMain makes sure only one copy runs, checks the
// system and the platform service libraries, splits the command line into
// arguments, installs the handlers that put the display back when the
// program faults, and hands control to the game's main function. It also
// supplies the main window's procedure, which the input poll's message
// pump calls with every window message.
#pragma once

#include "host/input.h"

constexpr const char* kStartupMutexName = "KRX95MUTEX";
constexpr const char* kWindowClassName = "KRX95 Class";

// The argument vector: element 0 is the program file's path, the others
// are the words of the command line in order. The array and the strings
// come from the C allocator directly, not through the library's hooks.
struct CmdLine {
    int count = 0;
    char** args = nullptr;
};

void cmdline_init(CmdLine* args);
// Fills the vector from the command line: words are runs of characters
// outside the C white-space class; quotes have no meaning. 1 on success,
// 0 on failure (the vector is then empty).
int cmdline_split(CmdLine* args, const char* commandLine);
// Frees every string, last first, then the array; the vector is empty.
void cmdline_free(CmdLine* args);
int cmdline_clear(CmdLine* args);

// The game's main function, called with the argument count and vector.
using GameMainFunction = int (*)(int argc, char** argv);

// The entry: 0 when start-up failed (another copy runs, the window class,
// the system or a service library was refused, the command line could not
// be split), 1 after the game's main function has returned.
int WinMain(GameMainFunction gameMain, const char* commandLine);

// Why the last WinMain ended.
enum class EntryOutcome {
    NotRun,
    Ran,           // the game's main function returned
    AnotherCopy,   // another copy holds the start-up mutex: silent
    ClassRefused,  // the window class could not be registered: silent
    WrongSystem,   // "Wrong Windows Version"
    NoLibraries,   // "Could not load DirectX"
    NoArguments,   // the command line could not be split: silent
};
EntryOutcome entryOutcome();
// The process status for an outcome: 0 when the game ran or another copy
// runs, 1 when the system or its libraries were refused or start-up
// failed otherwise.
int entryExitStatus(EntryOutcome outcome);

// What main() does: joins the arguments into one command line, runs
// WinMain and ends the process through the host's ordered exit, so the
// exit hooks run after a normal return too.
[[noreturn]] void entryRun(int argc, char** argv, GameMainFunction gameMain);

// The main window's procedure: close ends the program (status 0, exit
// hooks run); activation sets the application-active flag and the
// keyboard hook and redraws the screen; paint redraws the given area.
void main_window_proc(const host::WindowMessage& message);
// The handler for abort, illegal instruction and segmentation faults:
// shuts the window system down so the display is restored, then lets the
// signal take its default course.
void main_signal_exit(int signal);
// Stand-alone forms of the class registration and the system check.
int main_register_class();
int main_check_windows();
int main_check_windows2();

// Restores the signal handlers and forgets all state (for tests).
void entryReset();
