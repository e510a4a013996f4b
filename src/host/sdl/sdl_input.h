// SDL input: keyboard, mouse and window messages from SDL's event queue.
// Only files in this folder include it.
#pragma once

#include <SDL.h>

#include "host/input.h"
#include "host/sdl/sdl.h"

namespace host::sdl {

// Other SDL devices (the window, the joystick) can watch the events that
// the input pump takes from SDL's queue; an observer added again is kept
// once.
using EventObserver = void (*)(const SDL_Event& event);
void addEventObserver(EventObserver observer);

class SdlInput;

class SdlKeyboard final : public BufferedKeyboard {
public:
    explicit SdlKeyboard(SdlInput& owner) : owner_(owner) {}
    u32 lockState() override;

protected:
    void refresh() override;
    bool canAcquire() override;

private:
    SdlInput& owner_;
};

class SdlMouse final : public RelativeMouse {
public:
    explicit SdlMouse(SdlInput& owner) : owner_(owner) {}

protected:
    void refresh() override;
    bool canAcquire() override;
    void readButtons(bool& left, bool& right) override;
    void onAcquire() override;
    void onUnacquire() override;

private:
    SdlInput& owner_;
};

class SdlPump final : public QueuedPump {
public:
    explicit SdlPump(SdlInput& owner) : owner_(owner) {}

protected:
    void refresh() override;

private:
    SdlInput& owner_;
};

class SdlInput {
public:
    SdlKeyboard keyboard{*this};
    SdlMouse mouse{*this};
    SdlPump pump{*this};

    // Takes every waiting event from SDL's queue and hands it to its device.
    // Every device asks before each read, several times a poll: the window
    // system's own queue is read once a millisecond of SDL's tick at most,
    // SDL's queue whenever it holds an event.
    void pumpEvents();
    // A wait for input has just read the window system's queue (SDL's wait
    // reads it when it ends): the pumps of this millisecond and the next
    // take what SDL's queue holds without reading it again.
    void notePumped();
    // Whether the window has the input focus (true until told otherwise).
    bool foreground() const { return foreground_; }

    // A scripted close for runs without a user: with the environment
    // variable ZOR_SDL_CLOSE_AFTER_MS set to a number of milliseconds, the
    // pump posts one quit event (what the window's close button sends)
    // once SDL's tick passes that time.
    static constexpr const char* kCloseAfterVariable = "ZOR_SDL_CLOSE_AFTER_MS";

private:
    bool foreground_ = true;
    long closeAfter_ = -1;  // ms, -1 for never
    bool closeChecked_ = false;
    bool pumped_ = false;
    Uint32 freshUntil_ = 0;  // SDL tick until which the system's queue counts as read
    void handle(const SDL_Event& e);
    void dispatch(const SDL_Event& e);
    void scriptedClose();
};

}  // namespace host::sdl
