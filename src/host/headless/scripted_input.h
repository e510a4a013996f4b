// Headless input: a script of key changes, mouse changes and window
// messages, each stamped with a fake-clock time. An entry reaches its device
// once the clock has reached its time, the way a real device would see it:
// key changes are buffered only while the keyboard is acquired (and while
// the buffer has room), movement is summed only while the mouse is acquired,
// the buttons always follow the script, and messages always queue.
#pragma once

#include <deque>

#include "host/clock.h"
#include "host/input.h"

namespace host::headless {

class ScriptedInput;

class ScriptedKeyboard final : public BufferedKeyboard {
public:
    explicit ScriptedKeyboard(ScriptedInput& owner) : owner_(owner) {}
    u32 lockState() override { return locks_; }

    // Test controls.
    bool failAcquire = false;
    void setLockState(u32 locks) { locks_ = locks; }
    int dropped() const { return dropped_; }  // changes lost to a full buffer

protected:
    void refresh() override;
    bool canAcquire() override;

private:
    friend class ScriptedInput;
    ScriptedInput& owner_;
    u32 locks_ = 0;
    int dropped_ = 0;
};

class ScriptedMouse final : public RelativeMouse {
public:
    explicit ScriptedMouse(ScriptedInput& owner) : owner_(owner) {}

    bool failAcquire = false;
    bool failRead = false;

protected:
    void refresh() override;
    bool canAcquire() override;
    void readButtons(bool& left, bool& right) override {
        left = left_;
        right = right_;
    }
    bool readable() override { return !failRead; }

private:
    friend class ScriptedInput;
    ScriptedInput& owner_;
    bool left_ = false;
    bool right_ = false;
};

class ScriptedPump final : public QueuedPump {
public:
    explicit ScriptedPump(ScriptedInput& owner) : owner_(owner) {}

protected:
    void refresh() override;

private:
    ScriptedInput& owner_;
};

class ScriptedInput {
public:
    explicit ScriptedInput(const FakeClock& clock) : clock_(clock) {}

    ScriptedKeyboard keyboard{*this};
    ScriptedMouse mouse{*this};
    ScriptedPump pump{*this};

    // Script entries. Entries with the same time keep the order they were
    // added in.
    void key(u32 time, u8 code, bool down);
    void press(u32 time, u8 code) { key(time, code, true); }
    void release(u32 time, u8 code) { key(time, code, false); }
    void mouseMove(u32 time, i32 dx, i32 dy);
    void mouseButtons(u32 time, bool left, bool right);
    void message(u32 time, const WindowMessage& message);
    void activate(u32 time, bool active);
    void close(u32 time);

    // Entries not yet delivered.
    size_t pending() const { return script_.size(); }
    // Whether the game is the active application (after the last delivered
    // activation message; true at start). Like foreground devices, the
    // keyboard and mouse lose their acquisition when it goes inactive and
    // cannot be acquired again until it is active.
    bool foreground() const { return foreground_; }

    // Moves every entry that is due to its device. The devices call it
    // before every operation.
    void deliver();

private:
    enum class Kind { Key, Move, Buttons, Message };
    struct Entry {
        u32 time;
        Kind kind;
        KeyChange change;
        i32 dx, dy;
        bool left, right;
        WindowMessage message;
    };
    // Inserts an empty entry of the kind at its place in time order.
    Entry& add(u32 time, Kind kind);

    const FakeClock& clock_;
    std::deque<Entry> script_;
    bool foreground_ = true;
};

}  // namespace host::headless
