// The game's own main function: reads the command-line switches, refuses a
// nearly full disk, makes the program directory current, wires the game's
// services into every library as hooks, starts every module in one fixed
// order, runs the game and, when the quit flag ends the run, closes every
// module in another fixed order.
#pragma once

#include <string>

#include "host/types.h"

constexpr const char* kGameTitle = "Ostravel Pellumin v1.15";
constexpr const char* kAutorunMutexName = "MorvandelGenericAutorunMutex";
constexpr u64 kMinimumFreeSpace = 0xC00000;  // 12 MB
constexpr const char* kLowDiskTitle = "Low Disk Space Notification";
constexpr const char* kLowDiskText = "Insufficient disk space to run Vondrake: Ostravel Pellumin.";
constexpr const char* kReferenceLibrary = "VestraneLib";
constexpr size_t kLogNameMax = 12;

// Runs the whole game; 0.
int gameMain(int argc, char** argv);

// The debug sinks the switches choose from.
enum class DebugSinkChoice { None, Mono, LogFile };

// What the switches ask for.
enum class SwitchAction {
    Run,        // start the game
    Usage,      // "-?" or "-h": the usage text, then a normal return
    UsageExit,  // an unknown switch letter: the usage text, then exit status 0
};
struct SwitchResult {
    SwitchAction action = SwitchAction::Run;
    DebugSinkChoice sink = DebugSinkChoice::None;
    std::string logName = "zordbg.txt";
};
// Reads the switches of arguments 1 onwards, stopping at the first
// argument that does not begin with "-".
SwitchResult readSwitches(int argc, char** argv);

// Writes the usage text to standard output.
void printUsage(const char* programPath);
// Saves the start directory, makes the program's directory current and
// empties the path settings.
void initProgramDir(const char* programPath);
// Opens the game's file database on "data.dat", else on the loose files of
// the current directory; neither ends the program with status 1.
void openDatabase();
void modulesInitOnce();
void modulesFreeOnce();
void modulesShutdown();

// Hooks handed to the libraries.
void onFocusChange(int active);
// A pass of the network's waiting loops: the input poll (which runs the
// frame tick) and the sound service.
void networkWaitPass();
// The subtitle file of a movie: the first character after the last "."
// becomes the language's letter. The result is a static buffer.
const char* subtitleFileName(const char* movieName);
// Opens a file through the file database. Mode flags: 1 write, else 2
// read-write, else read; then 0x4000 text, else 0x8000 binary. A handle,
// or -1.
int fileOpenHook(const char* name, int flags);
int fileCloseHook(int handle);
int fileReadHook(int handle, void* buffer, int size);
int fileWriteHook(int handle, const void* buffer, int size);
int fileSeekHook(int handle, i32 offset, int origin);
i32 fileTellHook(int handle);

// State for tests.
const std::string& gameProgramDirectory();
// Back to the starting state, closing any files the hooks opened.
void gameMainReset();
