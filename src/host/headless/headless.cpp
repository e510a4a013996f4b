/*
 * Provides process services that live in memory and sets up the complete group of fake devices for
 * the host. install creates one Devices object and passes pointers to its members to the host's
 * setters, so that object must outlive their use. The process part answers from values a test has
 * set, and records boxes, window classes and libraries for the test to read back.
 */
#include "host/headless/headless.h"

#include <sys/stat.h>

#include <memory>

#include "host/files.h"
#include "host/input.h"
#include "host/joystick.h"
#include "host/native_process.h"
#include "host/netport.h"
#include "host/serialport.h"
#include "host/sound.h"

namespace host::headless {

namespace {
std::unique_ptr<Devices> g_devices;
}

HeadlessProcess::HeadlessProcess() {
    // The real process supplies only the starting paths. Later directory changes touch cwd_ alone.
    NativeProcess real;
    programPath_ = real.programPath();
    cwd_ = real.currentDirectory();
}

bool HeadlessProcess::acquireInstanceLock(std::string_view name) {
    // insert reports false for a name already present, so a second acquire fails whether the name
    // came from here or from holdElsewhere.
    return locks_.insert(std::string(name)).second;
}

void HeadlessProcess::releaseInstanceLock(std::string_view name) {
    locks_.erase(std::string(name));
}

MessageBoxResult HeadlessProcess::messageBox(std::string_view title, std::string_view text,
                                             MessageBoxKind kind) {
    reportToStderr(title, text);
    // Recorded before the wait, so whileOpen can already find the box in shown.
    shown.push_back({std::string(title), std::string(text), kind, cursorShown});
    MessageBoxResult answer =
        kind == MessageBoxKind::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
    // The planned answer is taken before the wait, so a box closed by a request to end uses it up
    // too.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (answerAfterMs == 0) return answer;
    Clock& time = clock();
    const u32 opened = time.ticks();
    bool answered = false;
    const MessageBoxResult result =
        waitForBoxAnswer(kind, [&]() -> std::optional<MessageBoxResult> {
            // Unsigned subtraction stays right when the tick count wraps: opened at 0xFFFFFFFE and
            // now at 3 gives 5.
            const u32 open = time.ticks() - opened;
            if (open >= answerAfterMs) {
                answered = true;
                return answer;
            }
            if (whileOpen) whileOpen(open);
            time.sleep(1);
            return std::nullopt;
        });
    // answered stays false when the wait ended without the callback giving its answer.
    shown.back().closedOnRequest = !answered;
    return result;
}

bool HeadlessProcess::setCurrentDirectory(std::string_view path) {
    // Relative to the current directory, like chdir.
    std::string target(path);
    if (target.empty()) return false;
    if (target[0] != '/') target = cwd_ + "/" + target;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    cwd_ = target;
    return true;
}

VolumeLabel HeadlessProcess::volumeLabel(std::string_view root) {
    auto it = volumeLabels_.find(std::string(root));
    if (it != volumeLabels_.end()) return it->second;
    return readVolumeLabelFile(root);
}

bool HeadlessProcess::registerWindowClass(std::string_view name) {
    if (windowClassFails || name.empty()) return false;
    registeredClasses.emplace_back(name);
    return true;
}

int HeadlessProcess::loadLibrary(std::string_view name) {
    // 0 means failure, which is why handles count up from 1. Loading one name twice gives two
    // handles, each to be freed.
    if (name.empty() || missingLibraries.count(std::string(name))) return 0;
    const int handle = nextLibrary_++;
    libraries_[handle] = std::string(name);
    loadedLibraries.emplace_back(name);
    return handle;
}

bool HeadlessProcess::libraryHasEntry(int handle, std::string_view entry) {
    // A missing entry is matched by its name alone, so it is missing from every library.
    return libraries_.count(handle) && !entry.empty() && !missingEntries.count(std::string(entry));
}

void HeadlessProcess::freeLibrary(int handle) {
    auto it = libraries_.find(handle);
    if (it == libraries_.end()) return;
    freedLibraries.push_back(it->second);
    libraries_.erase(it);
}

Devices& install() {
    // The assignment destroys any earlier devices, so references from a previous install are dead
    // after it.
    g_devices = std::make_unique<Devices>();
    setClock(&g_devices->clock);
    setProcess(&g_devices->process);
    setDisplaySystem(&g_devices->display);
    setSoundSystem(&g_devices->sound);
    setDatagramNetwork(&g_devices->network);
    setSerialSystem(&g_devices->serial);
    setJoystickSystem(&g_devices->joysticks);
    setInputDevices(&g_devices->input.keyboard, &g_devices->input.mouse, &g_devices->input.pump);
    return *g_devices;
}

void uninstall() {
    // The host's pointers are cleared before the reset, so none is left pointing at a destroyed
    // device.
    setClock(nullptr);
    setProcess(nullptr);
    setDisplaySystem(nullptr);
    setSoundSystem(nullptr);
    setDatagramNetwork(nullptr);
    setSerialSystem(nullptr);
    setJoystickSystem(nullptr);
    setInputDevices(nullptr, nullptr, nullptr);
    g_devices.reset();
}

Devices& devices() {
    // Asking for the devices after uninstall brings up a fresh set.
    if (!g_devices) return install();
    return *g_devices;
}

}  // namespace host::headless
