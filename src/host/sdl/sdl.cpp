#include "host/sdl/sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/clock.h"
#include "host/joystick.h"
#include "host/native_process.h"
#include "host/process.h"
#include "host/sdl/sdl_display.h"
#include "host/sdl/sdl_input.h"
#include "host/sdl/sdl_joystick.h"
#include "host/sdl/sdl_sound.h"
#include "host/sound.h"

namespace host::sdl {

namespace {

// What the program loaded and freed (start-up, the page before) goes back
// to the system while the player leaves it alone: half a second after the
// last input, then every few seconds. The allocator keeps those pages for
// later allocations otherwise.
constexpr Uint32 kQuietBeforeRelease = 500;  // ms
constexpr Uint32 kReleaseEvery = 4000;       // ms, while still quiet

struct Quiet {
    Uint32 since = 0;  // SDL's tick of the last key or mouse event, or release
    Uint32 wait = kQuietBeforeRelease;
};

Quiet g_quiet;

void watchInput(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            g_quiet.since = SDL_GetTicks();
            g_quiet.wait = kQuietBeforeRelease;
            break;
        default:
            break;
    }
}

void releaseWhenQuiet() {
    const Uint32 now = SDL_GetTicks();
    if (now - g_quiet.since < g_quiet.wait) return;
    releaseFreeMemory();
    g_quiet.since = now;
    g_quiet.wait = kReleaseEvery;
}

class SdlClock final : public Clock {
public:
    u32 ticks() override { return static_cast<u32>(SDL_GetTicks()); }
    void sleep(u32 ms) override {
        releaseWhenQuiet();
        SDL_Delay(ms);
    }
    // Beside the input devices it tells of its read, below.
    void waitForInput(u32 ms) override;

private:
    // Whether the video driver can wait for its events: SDL's offscreen and
    // dummy drivers have none to wait for, and SDL's wait on them reads the
    // queue once a millisecond, a thousand wake-ups a second.
    static bool driverWaits() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    }
};

// How long one pass of an open box waits for its answer before it looks
// for a request to end.
constexpr int kBoxPassMs = 50;

// Shows SDL's box and returns the number of the button hit: 1 for OK or
// Yes (also when no box can be shown), 0 for Cancel or No.
int showBox(const std::string& title, const std::string& text, MessageBoxKind kind) {
    if (kind == MessageBoxKind::Ok || kind == MessageBoxKind::Stop) {
        SDL_ShowSimpleMessageBox(
            kind == MessageBoxKind::Stop ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
            title.c_str(), text.c_str(), nullptr);
        return 1;
    }
    const bool yesNo = kind == MessageBoxKind::YesNo;
    SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, yesNo ? "Yes" : "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, yesNo ? "No" : "Cancel"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = 2;
    data.buttons = buttons;
    int hit = 1;  // no display: the default button
    if (SDL_ShowMessageBox(&data, &hit) != 0) hit = 1;
    return hit;
}

// Another game's window that holds the focus holds the pointer as well
// (relative mouse mode): no click would reach the box. A window of the
// box's process, one pixel under the middle of the screen where the box
// stands, takes the focus from it first.
void takeFocusForBox(const std::string& title) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_Window* holder = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 1, 1, SDL_WINDOW_BORDERLESS);
    if (!holder) return;
    SDL_PumpEvents();
    SDL_SetWindowInputFocus(holder);
}

MessageBoxResult answerOf(int hit, MessageBoxKind kind) {
    if (kind == MessageBoxKind::YesNo)
        return hit == 1 ? MessageBoxResult::Yes : MessageBoxResult::No;
    if (kind == MessageBoxKind::OkCancel)
        return hit == 1 ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
    return MessageBoxResult::Ok;
}

// Before the game's window exists, the box runs in a child process, so
// that this one can take a request to end while the box waits: SDL waits
// for its box without a break. The child leads a process group of its own,
// which holds the box however SDL shows it; a request to end closes them
// all.
MessageBoxResult boxInChild(const std::string& title, const std::string& text,
                            MessageBoxKind kind) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return answerOf(showBox(title, text, kind), kind);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return answerOf(showBox(title, text, kind), kind);
    }
    if (child == 0) {
        ::setpgid(0, 0);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(answer[0]);
        takeFocusForBox(title);
        const int hit = showBox(title, text, kind);
        const ssize_t written = ::write(answer[1], &hit, sizeof hit);
        ::_exit(written == sizeof hit ? 0 : 1);
    }
    ::setpgid(child, child);
    ::close(answer[1]);
    const MessageBoxResult result =
        waitForBoxAnswer(kind, [&]() -> std::optional<MessageBoxResult> {
            pollfd ready{answer[0], POLLIN, 0};
            if (::poll(&ready, 1, kBoxPassMs) <= 0) return std::nullopt;  // time up, or a signal
            int hit = 1;
            const ssize_t n = ::read(answer[0], &hit, sizeof hit);
            if (n < 0 && errno == EINTR) return std::nullopt;
            // A child that ended without an answer showed nothing: the
            // default button, as without a display.
            return answerOf(n == sizeof hit ? hit : 1, kind);
        });
    ::kill(-child, SIGKILL);  // a box still open
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(answer[0]);
    return result;
}

class SdlProcess final : public NativeProcess {
public:
    void showSystemCursor(bool show) override {
        // Before the window exists there is no pointer of ours to show.
        if (displayUsable()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
    bool systemCursorShown() override {
        return !displayUsable() || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    }
    void setWindowTitle(std::string_view title) override;
    MessageBoxResult messageBox(std::string_view title, std::string_view text,
                                MessageBoxKind kind) override {
        reportToStderr(title, text);
        if (displayLost())
            return kind == MessageBoxKind::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
        const std::string t(title), m(text);
        // With the game's window up, SDL's box belongs to it.
        if (displayUsable()) return answerOf(showBox(t, m, kind), kind);
        return boxInChild(t, m, kind);
    }
};

struct SdlDevices {
    SdlClock clock;
    SdlProcess process;
    SdlPresenter presenter;
    SoftDisplaySystem display;
    SdlInput input;
    SdlSoundSystem sound;
    SdlJoystickSystem joysticks;
};

// The options of the next window: the presenter comes from the environment
// ("ZOR_PRESENTER=renderer" for an SDL renderer) until a caller sets them.
DisplayOptions environmentOptions() {
    DisplayOptions o;
    const char* presenter = std::getenv("ZOR_PRESENTER");
    o.renderer = presenter && std::string_view(presenter) == "renderer";
    return o;
}

DisplayOptions g_displayOptions = environmentOptions();

std::unique_ptr<SdlDevices> g_devices;

// Tells the input devices that SDL's wait read the window system's queue.
void inputWasPumped() {
    if (g_devices) g_devices->input.notePumped();
}

void SdlClock::waitForInput(u32 ms) {
    // Events stay queued for the input devices, which take them all
    // whenever they are read. A request to end does not wait; a signal
    // wakes the wait at the latest when its time is up.
    if (endRequested()) return;
    releaseWhenQuiet();
    if (displayUsable() && driverWaits()) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
        inputWasPumped();
    } else {
        SDL_Delay(ms);
    }
}

// Joysticks plugged in or out while the game runs.
void watchJoysticks(const SDL_Event& e) {
    if (!g_devices) return;
    if (e.type == SDL_JOYDEVICEADDED) g_devices->joysticks.deviceAdded(e.jdevice.which);
    if (e.type == SDL_JOYDEVICEREMOVED) g_devices->joysticks.deviceRemoved(e.jdevice.which);
}

// A window shown again, uncovered or resized is drawn again in full.
void watchWindow(const SDL_Event& e) {
    if (!g_devices || e.type != SDL_WINDOWEVENT) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            g_devices->presenter.redrawNext();
            break;
        default:
            break;
    }
}

void SdlProcess::setWindowTitle(std::string_view title) {
    if (g_devices) g_devices->presenter.setTitle(title);
}

}  // namespace

bool displayUsable() { return SDL_WasInit(SDL_INIT_VIDEO) && !displayLost(); }

bool install() {
    // SIGINT and SIGTERM are the program's (host::watchEndSignals), not
    // turned into a window's close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    allocateFromOneHeap();  // before SDL's threads and the sound's
    if (SDL_Init(SDL_INIT_TIMER) != 0) return false;
    g_devices = std::make_unique<SdlDevices>();
    g_devices->joysticks.preloadLibrary();  // the game's start-up probes the joysticks
    g_quiet = Quiet{SDL_GetTicks()};
    setClock(&g_devices->clock);
    setProcess(&g_devices->process);
    g_devices->presenter.setOptions(g_displayOptions);
    g_devices->display.setPresenter(&g_devices->presenter);
    setDisplaySystem(&g_devices->display);
    setSoundSystem(&g_devices->sound);
    setJoystickSystem(&g_devices->joysticks);
    addEventObserver(watchJoysticks);
    addEventObserver(watchInput);
    addEventObserver(watchWindow);
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
        setInputDevices(&g_devices->input.keyboard, &g_devices->input.mouse,
                        &g_devices->input.pump);
    return true;
}

void uninstall() {
    setClock(nullptr);
    setProcess(nullptr);
    setDisplaySystem(nullptr);
    setSoundSystem(nullptr);
    setJoystickSystem(nullptr);
    if (g_devices) g_devices->display.setPresenter(nullptr);  // displays may outlive us
    setInputDevices(nullptr, nullptr, nullptr);
    g_devices.reset();
    // A lost display is left as it is: SDL would talk to it again.
    if (!displayLost()) SDL_Quit();
}

void setDisplayOptions(const DisplayOptions& options) {
    g_displayOptions = options;
    if (g_devices) g_devices->presenter.setOptions(options);
}

SoftDisplaySystem* displaySystem() { return g_devices ? &g_devices->display : nullptr; }

SdlPresenter* presenter() { return g_devices ? &g_devices->presenter : nullptr; }

}  // namespace host::sdl
