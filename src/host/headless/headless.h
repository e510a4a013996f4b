// The headless back-end: a fake clock, in-memory process services and, as
// later devices arrive, memory surfaces and scripted input. Tests install
// it and drive it through the objects returned here.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/headless/datagram_hub.h"
#include "host/headless/scripted_input.h"
#include "host/headless/scripted_joystick.h"
#include "host/headless/serial_fakes.h"
#include "host/null_sound.h"
#include "host/process.h"
#include "host/soft_display.h"

namespace host::headless {

struct ShownMessageBox {
    std::string title;
    std::string text;
    MessageBoxKind kind;
    bool cursorShown;              // the system cursor, while the box was open
    bool closedOnRequest = false;  // closed by a request to end, not answered
};

class HeadlessProcess final : public Process {
public:
    HeadlessProcess();
    bool acquireInstanceLock(std::string_view name) override;
    void releaseInstanceLock(std::string_view name) override;
    MessageBoxResult messageBox(std::string_view title, std::string_view text,
                                MessageBoxKind kind) override;
    std::string programPath() override { return programPath_; }
    std::string currentDirectory() override { return cwd_; }
    bool setCurrentDirectory(std::string_view path) override;
    std::optional<u64> freeDiskSpace(std::string_view) override { return freeSpace_; }
    // A label set with setVolumeLabel, else the label file rule.
    VolumeLabel volumeLabel(std::string_view root) override;
    bool registerWindowClass(std::string_view name) override;
    bool systemSupported() override { return !systemUnsupported; }
    int loadLibrary(std::string_view name) override;
    bool libraryHasEntry(int handle, std::string_view entry) override;
    void freeLibrary(int handle) override;
    void showSystemCursor(bool show) override { cursorShown = show; }
    bool systemCursorShown() override { return cursorShown; }
    void setWindowTitle(std::string_view title) override { windowTitle.assign(title); }

    // Test controls.
    std::vector<ShownMessageBox> shown;    // every box, in order
    std::deque<MessageBoxResult> answers;  // next answers; default Ok/Yes
    // How long a box stays open on the fake clock before its answer comes
    // (0: at once). Meanwhile `whileOpen` runs once a millisecond with the
    // time the box has been open, and a request to end closes the box.
    u32 answerAfterMs = 0;
    std::function<void(u32 openMs)> whileOpen;
    void setProgramPath(std::string p) { programPath_ = std::move(p); }
    // Nothing makes the query fail.
    void setFreeDiskSpace(std::optional<u64> bytes) { freeSpace_ = bytes; }
    // Marks a lock as held by some other process.
    void holdElsewhere(std::string name) { locks_.insert(std::move(name)); }
    // The entry's start-up checks: a failing window class, an unsupported
    // system, libraries that do not load, entry points that are missing.
    bool windowClassFails = false;
    bool systemUnsupported = false;
    std::set<std::string> missingLibraries;
    std::set<std::string> missingEntries;
    std::vector<std::string> registeredClasses;
    std::vector<std::string> loadedLibraries;  // in the order loaded
    std::vector<std::string> freedLibraries;   // in the order freed
    // Libraries loaded and not freed.
    size_t librariesHeld() const { return libraries_.size(); }
    bool cursorShown = true;
    std::string windowTitle;  // the last caption set
    // Answers volume-label queries for a root (host path) without a file.
    void setVolumeLabel(std::string root, VolumeLabel label) {
        volumeLabels_[std::move(root)] = std::move(label);
    }

private:
    std::set<std::string> locks_;
    std::map<int, std::string> libraries_;  // handle -> name
    int nextLibrary_ = 1;
    std::map<std::string, VolumeLabel> volumeLabels_;
    std::string programPath_;
    std::string cwd_;
    std::optional<u64> freeSpace_ = u64(1) << 30;
};

struct Devices {
    FakeClock clock;
    HeadlessProcess process;
    // Memory surfaces and the software 3D device; tests read the surfaces
    // through display.display() and plan faults with display.failAt().
    SoftDisplaySystem display;
    ScriptedInput input{clock};
    // The null sound device: cursors move with the fake clock, each
    // buffer keeps what it played.
    NullSoundSystem sound;
    // The datagram network: ports of this process joined in memory.
    DatagramHub network;
    // Serial ports: what tests plug in (null-modem cables, scripted
    // modems); an empty index has no hardware.
    HeadlessSerialSystem serial;
    // Joysticks: none attached until a test plugs one in; their stick,
    // buttons and hat follow a script on the fake clock.
    ScriptedJoysticks joysticks{clock};
};

// Installs fresh headless devices (replacing any installed ones) and
// returns them. They stay installed until uninstall() or the next install().
Devices& install();
void uninstall();
Devices& devices();

}  // namespace host::headless
