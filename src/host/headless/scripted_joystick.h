// Headless joysticks: devices that a test plugs in, whose stick, buttons
// and hat follow a script of changes stamped with fake-clock times. A
// change reaches its device once the clock has reached its time, the way
// the real device would be found on the next reading; changes with the
// same time keep the order they were added in. Planned failures make
// readings of a device fail with a chosen code.
#pragma once

#include <array>
#include <deque>

#include "host/clock.h"
#include "host/joystick.h"

namespace host::headless {

class ScriptedJoysticks final : public JoystickSystem {
public:
    explicit ScriptedJoysticks(const FakeClock& clock) : clock_(clock) {}

    int capabilities(int device, JoystickCaps& out) override;
    int read(int device, u32 parts, JoystickReading& out) override;
    // Only counted: scripted devices need no scan.
    void release() override { ++releases_; }

    // Attaches a device at once, at rest: centred, no button down, the hat
    // let go. Numbers other than 0 and 1 are ignored.
    void plug(int device, bool hat = false, int buttons = kJoystickButtons);
    void unplug(int device);

    // Script entries.
    void move(u32 time, int device, u32 x, u32 y);
    void setButtons(u32 time, int device, u32 buttons);
    void setHat(u32 time, int device, u32 hundredths);
    void unplugAt(u32 time, int device);
    // Entries not yet delivered.
    size_t pending() const { return script_.size(); }

    // The next `count` readings of the device fail with `code` (its
    // capabilities still answer).
    void failReads(int device, int code, int count = 1);
    // Readings asked of the device so far, and what the last one asked for.
    int reads(int device) const;
    u32 lastParts(int device) const;
    // Calls of release() so far.
    int releases() const { return releases_; }

private:
    enum class Kind { Move, Buttons, Hat, Unplug };
    struct Entry {
        u32 time;
        Kind kind;
        int device;
        u32 a, b;
    };
    struct Device {
        bool attached = false;
        JoystickCaps caps;
        JoystickReading state;
        int failCode = kJoystickOk;
        int failCount = 0;
        int reads = 0;
        u32 lastParts = 0;
    };

    void add(u32 time, Kind kind, int device, u32 a, u32 b = 0);
    // Moves every entry that is due to its device.
    void deliver();
    Device* find(int device);

    const FakeClock& clock_;
    std::array<Device, kJoystickDevices> devices_{};
    std::deque<Entry> script_;
    int releases_ = 0;
};

}  // namespace host::headless
