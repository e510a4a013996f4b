// Process services: single-instance locks, message boxes, the program's
// path, the current directory, free disk space, disc volume labels and the
// ordered exit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace host {

// Stop: an OK box with the stop sign, kept above every other window.
enum class MessageBoxKind { Ok, OkCancel, YesNo, Stop };
enum class MessageBoxResult { Ok, Cancel, Yes, No };

// The result of a volume-label query. On this host a disc is a directory:
// its label is the first line of a label file (kVolumeLabelFile, matched
// without regard to case) in that directory. A directory without one has no
// label; the caller decides what that means.
enum class VolumeLabelStatus { Found, NoLabel, Unreadable };
struct VolumeLabel {
    VolumeLabelStatus status = VolumeLabelStatus::Unreadable;
    std::string label;      // Found: at most kVolumeLabelMax characters
    int error = 0;          // Unreadable: the system's error number
    std::string errorText;  // Unreadable: its text
};
inline constexpr const char* kVolumeLabelFile = "VOLUME.LBL";
inline constexpr size_t kVolumeLabelMax = 32;

// Reads the label of the directory `root` (a host path) by the rule above.
VolumeLabel readVolumeLabelFile(std::string_view root);

class Process {
public:
    virtual ~Process() = default;

    // Takes the named single-instance lock. Returns false when another
    // holder (this process or another one) already has it.
    virtual bool acquireInstanceLock(std::string_view name) = 0;
    virtual void releaseInstanceLock(std::string_view name) = 0;

    // Shows a message box. The text is always written to standard error
    // as well, so it survives when no display is available. The box stays
    // open until it is answered or an end is requested (waitForBoxAnswer).
    virtual MessageBoxResult messageBox(std::string_view title, std::string_view text,
                                        MessageBoxKind kind) = 0;

    // Full path of the running executable.
    virtual std::string programPath() = 0;

    // The current directory. Relative game paths are resolved against it.
    virtual std::string currentDirectory() = 0;
    virtual bool setCurrentDirectory(std::string_view path) = 0;
    // Whether currentDirectory() is the system's current directory of this
    // process, so that paths relative to it open as they stand (without
    // asking for its name first).
    virtual bool currentDirectoryIsTheSystems() { return false; }

    // Free bytes on the drive that holds the given directory; nothing when
    // the query fails.
    virtual std::optional<u64> freeDiskSpace(std::string_view directory) = 0;

    // The volume label of the disc whose root directory (a host path) is
    // given. By default the label file rule of readVolumeLabelFile.
    virtual VolumeLabel volumeLabel(std::string_view root) { return readVolumeLabelFile(root); }

    // ---- What the program entry checks before the game starts ----
    // Registers the class of the program's main window; false on failure.
    virtual bool registerWindowClass(std::string_view name) { return !name.empty(); }
    // Whether the operating system is one the program supports.
    virtual bool systemSupported() { return true; }
    // The platform service libraries the program needs (display, input,
    // sound). On this host the services are built in: every library loads
    // and has its entry point. A handle is non-zero; 0 means the library
    // could not be loaded.
    virtual int loadLibrary(std::string_view name) { return name.empty() ? 0 : 1; }
    virtual bool libraryHasEntry(int handle, std::string_view entry) {
        return handle != 0 && !entry.empty();
    }
    virtual void freeLibrary(int /*handle*/) {}
    // Shows or hides the system's mouse pointer over the program's window.
    virtual void showSystemCursor(bool /*show*/) {}
    virtual bool systemCursorShown() { return true; }
    // The caption of the program's window: shown at once when the window
    // exists, and given to it when it is made.
    virtual void setWindowTitle(std::string_view /*title*/) {}
};

Process& process();
void setProcess(Process* p);

// Writes a message box's title and text to standard error.
void reportToStderr(std::string_view title, std::string_view text);

// The answer of a box closed without a choice: OK for a box with one
// button, Cancel or No for one with two.
MessageBoxResult closedBoxAnswer(MessageBoxKind kind);

// Keeps an open box waiting for its answer: `pass` waits a moment for it
// and returns it once the player has given one. A request to end (below)
// closes the box with closedBoxAnswer; the caller then takes the request
// as it takes any other.
using BoxPass = std::function<std::optional<MessageBoxResult>()>;
MessageBoxResult waitForBoxAnswer(MessageBoxKind kind, const BoxPass& pass);

// Exit hooks run, latest first, when the process ends through exitProcess.
using ExitHook = void (*)();
void addExitHook(ExitHook hook);
void clearExitHooks();
// Runs the exit hooks, flushes standard output and ends the process.
[[noreturn]] void exitProcess(int status);

// Ending on request. After watchEndSignals, SIGTERM and SIGINT do not end
// the process where it stands: the first one notes a request, which the
// program takes where nothing is half done and ends as its own quit does;
// another one while the request waits ends the process at once, as the
// signal does by default. requestEnd notes a request as a signal does.
void watchEndSignals();
bool endRequested();
void requestEnd();
void clearEndRequest();

// Gives the pages of freed memory back to the system: the allocator keeps
// them for later allocations otherwise (what start-up loaded and let go).
void releaseFreeMemory();
// Every thread allocates from the one heap releaseFreeMemory() trims.
// Otherwise the C library gives threads arenas of their own, whose freed
// pages it keeps, even after the thread has ended (SDL's sound probe runs
// and ends such threads). Called before any thread starts.
void allocateFromOneHeap();
// Zeroed memory of `bytes` in pages of its own: a page takes memory only
// once it is written. Null when the system has none. Given back by
// freePages with the same size (null is ignored).
void* allocatePages(size_t bytes);
void freePages(void* at, size_t bytes);
// Maps the pages of [at, at + bytes) not mapped yet as a read of each would
// (the pages of shared memory are made; untouched private memory gets what
// a read gives it, the zero page where the system has one), in one system
// call instead of a fault a page. What the memory holds and what is
// resident afterwards are what a read of every page would leave; nothing
// is done where the system cannot.
void mapPagesForReading(const void* at, size_t bytes);
// Makes the pages wholly inside [at, at + bytes) resident and writable as a
// write to each would, without writing: for memory about to be written
// whole, one system call instead of a fault a page. The pages at either end
// that reach outside the range are left as they are, and so is what the
// memory holds; nothing is done where the system cannot.
void mapPagesForWriting(void* at, size_t bytes);
// Room for `bytes` in an empty vector about to be filled whole, its pages
// mapped as mapPagesForWriting maps them.
inline void reserveForWriting(std::vector<u8>& v, size_t bytes) {
    v.reserve(bytes);
    mapPagesForWriting(v.data(), bytes);
}

}  // namespace host
