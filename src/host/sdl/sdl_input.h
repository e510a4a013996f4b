// SDL input: keyboard, mouse and window messages from SDL's event queue.
// Only files in this folder include it.
#pragma once

#include <SDL.h>

#include <deque>

#include "host/input.h"
#include "host/sdl/sdl.h"

namespace host::sdl {

// Other SDL devices (the window, the joystick) can watch the events that
// the input pump takes from SDL's queue.
using EventObserver = void (*)(const SDL_Event& event);
void addEventObserver(EventObserver observer);

class SdlInput;

class SdlKeyboard final : public Keyboard {
public:
    explicit SdlKeyboard(SdlInput& owner) : owner_(owner) {}
    bool acquire() override;
    void unacquire() override { acquired_ = false; }
    bool acquired() const override { return acquired_; }
    void setBufferSize(int items) override { capacity_ = items < 1 ? 1 : items; }
    int read(KeyChange* out, int max) override;
    bool flush() override;
    u32 lockState() override;

private:
    friend class SdlInput;
    SdlInput& owner_;
    bool acquired_ = false;
    size_t capacity_ = 32;
    std::deque<KeyChange> buffer_;
};

class SdlMouse final : public Mouse {
public:
    explicit SdlMouse(SdlInput& owner) : owner_(owner) {}
    bool acquire() override;
    void unacquire() override;
    bool acquired() const override { return acquired_; }
    bool read(MouseReading& out) override;

private:
    friend class SdlInput;
    SdlInput& owner_;
    bool acquired_ = false;
    i32 dx_ = 0;
    i32 dy_ = 0;
};

class SdlPump final : public MessagePump {
public:
    explicit SdlPump(SdlInput& owner) : owner_(owner) {}
    bool next(WindowMessage& out) override;

private:
    friend class SdlInput;
    SdlInput& owner_;
    std::deque<WindowMessage> queue_;
};

class SdlInput {
public:
    SdlKeyboard keyboard{*this};
    SdlMouse mouse{*this};
    SdlPump pump{*this};

    // Takes every waiting event from SDL's queue and hands it to its device.
    void pumpEvents();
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
    void handle(const SDL_Event& e);
    void scriptedClose();
};

}  // namespace host::sdl
