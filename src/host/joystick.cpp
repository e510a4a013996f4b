/*
 * Keeps the installed joystick system and the argument checks shared by its implementations. Until
 * one is set, calls reach a fallback that validates its arguments and then reports the device as
 * unplugged.
 */
#include "host/joystick.h"

namespace host {

namespace {

// A machine without joysticks: both numbers answer, nothing is attached.
class NoJoysticks final : public JoystickSystem {
public:
    int capabilities(int device, JoystickCaps&) override {
        const int check = joystickCheckDevice(device);
        // A bad device number takes precedence over the unplugged result.
        return check != kJoystickOk ? check : kJoystickUnplugged;
    }
    int read(int device, u32 parts, JoystickReading&) override {
        const int check = joystickCheckRead(device, parts);
        return check != kJoystickOk ? check : kJoystickUnplugged;
    }
};

JoystickSystem* g_joysticks = nullptr;

}  // namespace

int joystickCheckDevice(int device) {
    return device >= 0 && device < kJoystickDevices ? kJoystickOk : kJoystickBadDevice;
}

int joystickCheckRead(int device, u32 parts) {
    const int check = joystickCheckDevice(device);
    if (check != kJoystickOk) return check;
    // One known part is enough; unknown bits beside it are ignored, and only a request without
    // known parts fails.
    return (parts & kJoystickReadAll) != 0 ? kJoystickOk : kJoystickBadParameter;
}

JoystickSystem& joystickSystem() {
    static NoJoysticks fallback;
    return g_joysticks ? *g_joysticks : fallback;
}

void setJoystickSystem(JoystickSystem* system) { g_joysticks = system; }

}  // namespace host
