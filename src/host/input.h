// Host input devices: a buffered keyboard reporting PC set-1 scan codes, a
// relative mouse with two buttons, and the window messages that the game
// acts on (activation, paint, close). Back-ends deliver all three through
// one event source, so keys, mouse changes and window messages keep their
// order of arrival.
#pragma once

#include <deque>

#include "host/types.h"

namespace host {

// One buffered key change. The code is the PC set-1 make code of the key's
// position (1..0x7F), plus 0x80 for keys that the keyboard sends after an
// 0xE0 prefix (right Ctrl 0x9D, right Alt 0xB8, the grey navigation keys
// 0xC7..0xD3, keypad Enter 0x9C, keypad / 0xB5, ...).
struct KeyChange {
    u8 code = 0;
    bool down = false;
    u32 time = 0;  // host tick of the change
};

// Toggled state of the lock keys.
constexpr u32 kLockNum = 0x1;
constexpr u32 kLockCaps = 0x2;
constexpr u32 kLockScroll = 0x4;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Starts receiving key changes. True when acquired (also when it
    // already was). Changes that happen while not acquired are lost.
    virtual bool acquire() = 0;
    virtual void unacquire() = 0;
    virtual bool acquired() const = 0;
    // Number of changes the device keeps before it drops new ones.
    virtual void setBufferSize(int items) = 0;
    // Takes up to max buffered changes, oldest first. Returns how many were
    // taken, or -1 when the keyboard is not acquired.
    virtual int read(KeyChange* out, int max) = 0;
    // Discards every buffered change; false when not acquired.
    virtual bool flush() = 0;
    // Which lock keys are toggled on now (kLock... bits).
    virtual u32 lockState() = 0;
};

struct MouseReading {
    i32 dx = 0;  // movement since the last reading
    i32 dy = 0;
    bool left = false;  // buttons held now
    bool right = false;
};

class Mouse {
public:
    virtual ~Mouse() = default;
    // Exclusive use of the mouse; true when acquired (also when it was).
    virtual bool acquire() = 0;
    virtual void unacquire() = 0;
    virtual bool acquired() const = 0;
    // The movement since the last reading and the buttons now; false when
    // the mouse is not acquired. Movement made while not acquired is lost.
    virtual bool read(MouseReading& out) = 0;
};

enum class WindowMessageKind {
    Activate,  // `active` is 1 when the game became the active application, else 0
    Paint,     // the rectangle [left, right) x [top, bottom) needs redrawing
    Close,     // the window is being closed
};

struct WindowMessage {
    WindowMessageKind kind = WindowMessageKind::Paint;
    int active = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The window's message queue.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Takes the next waiting message; false when none is waiting.
    virtual bool next(WindowMessage& out) = 0;
};

// Shared by the back-ends. Each device asks its back-end to bring waiting
// events in (`refresh`) before every operation, and whether it may be
// acquired now (`canAcquire`: foreground devices are lost with the focus).

// A keyboard with a bounded buffer of changes.
class BufferedKeyboard : public Keyboard {
public:
    bool acquire() override;
    void unacquire() override { acquired_ = false; }
    bool acquired() const override { return acquired_; }
    void setBufferSize(int items) override {
        capacity_ = items < 1 ? 1 : static_cast<size_t>(items);
    }
    int read(KeyChange* out, int max) override;
    bool flush() override;

    // Back-end side: buffers a change while acquired. False when the buffer
    // was full and the change was dropped; a change made while not acquired
    // is lost without counting as dropped.
    bool push(const KeyChange& change);
    size_t buffered() const { return buffer_.size(); }

protected:
    virtual void refresh() = 0;
    virtual bool canAcquire() = 0;

private:
    bool acquired_ = false;
    size_t capacity_ = 32;
    std::deque<KeyChange> buffer_;
};

// A mouse that sums its movement between readings while acquired.
class RelativeMouse : public Mouse {
public:
    bool acquire() override;
    void unacquire() override;
    bool acquired() const override { return acquired_; }
    bool read(MouseReading& out) override;

    // Back-end side: movement reported by the device.
    void addMotion(i32 dx, i32 dy);
    // Back-end side: a button went down. A press that is released again
    // before the next read still reads as down once (and up at the read
    // after), so that no quick click falls between two polls.
    void notePress(bool left, bool right);

protected:
    virtual void refresh() = 0;
    virtual bool canAcquire() = 0;
    virtual void readButtons(bool& left, bool& right) = 0;
    virtual bool readable() { return true; }
    virtual void onAcquire() {}
    virtual void onUnacquire() {}

private:
    bool acquired_ = false;
    i32 dx_ = 0;
    i32 dy_ = 0;
    bool pressedLeft_ = false;  // pressed since the last read
    bool pressedRight_ = false;
};

// A queue of window messages.
class QueuedPump : public MessagePump {
public:
    bool next(WindowMessage& out) override;
    void post(const WindowMessage& message) { queue_.push_back(message); }

protected:
    virtual void refresh() = 0;

private:
    std::deque<WindowMessage> queue_;
};

// The installed devices; null when the back-end has none (no keyboard or
// mouse attached, nothing installed yet).
Keyboard* keyboard();
Mouse* mouse();
MessagePump* messagePump();
void setInputDevices(Keyboard* keyboard, Mouse* mouse, MessagePump* pump);

}  // namespace host
