// Joysticks: two devices, numbered 0 and 1, asked for their capabilities
// and read on demand. A reading holds the stick's X and Y positions on
// 0-65535 (about 32768 at rest), eight buttons as bits 0-7 (button 1 is
// bit 0) and, on a device with a point-of-view hat, the hat's direction in
// hundredths of a degree clockwise from forward (0, 4500 ... 31500), or
// kJoystickHatCentred while it is let go.
//
// Every call returns kJoystickOk or one of the error codes below, whose
// numbers the game's messages name.
//
// Back-ends: SDL's joysticks (host/sdl/sdl_joystick.h) and a scripted fake
// (host/headless/scripted_joystick.h). Before a back-end installs one, no
// device is attached.
#pragma once

#include "host/types.h"

namespace host {

constexpr int kJoystickDevices = 2;

// Results.
constexpr int kJoystickOk = 0;
constexpr int kJoystickBadDevice = 2;      // not a device number (0 or 1)
constexpr int kJoystickNoDriver = 6;       // the machine has no joystick support
constexpr int kJoystickBadParameter = 11;  // a reading that asks for nothing
constexpr int kJoystickUnplugged = 167;    // nothing attached under that number

// Capabilities.
constexpr u32 kJoystickHasHat = 0x10;

// What a reading asks for; the parts not asked for are left as they were.
constexpr u32 kJoystickReadX = 0x1;
constexpr u32 kJoystickReadY = 0x2;
constexpr u32 kJoystickReadHat = 0x40;
constexpr u32 kJoystickReadButtons = 0x80;
constexpr u32 kJoystickReadAll =
    kJoystickReadX | kJoystickReadY | kJoystickReadHat | kJoystickReadButtons;

constexpr u32 kJoystickAxisMax = 65535;
constexpr u32 kJoystickAxisCentre = 32768;
constexpr u32 kJoystickHatCentred = 0xFFFF;
constexpr int kJoystickButtons = 8;

struct JoystickCaps {
    u32 flags = 0;    // kJoystickHasHat
    int buttons = 0;  // buttons the device has (only the first eight are read)
};

struct JoystickReading {
    u32 x = kJoystickAxisCentre;  // 0-65535
    u32 y = kJoystickAxisCentre;
    u32 buttons = 0;                // bit k: button k + 1 down
    u32 hat = kJoystickHatCentred;  // hundredths of a degree, or centred
};

class JoystickSystem {
public:
    virtual ~JoystickSystem() = default;
    // The device's capabilities; kJoystickOk while it is attached.
    virtual int capabilities(int device, JoystickCaps& out) = 0;
    // Reads what `parts` asks for (kJoystickRead... bits) into `out`.
    virtual int read(int device, u32 parts, JoystickReading& out) = 0;
    // Told when nothing is attached and the caller will read nothing until
    // its next capabilities query: a back-end may let go of what it keeps
    // for finding devices. Until that query every reading answers
    // kJoystickUnplugged; the query looks for devices again.
    virtual void release() {}
};

// The checks every back-end makes first: kJoystickBadDevice for a number
// other than 0 and 1, then (for a reading) kJoystickBadParameter for a
// reading of nothing, else kJoystickOk.
int joystickCheckDevice(int device);
int joystickCheckRead(int device, u32 parts);

// The installed joysticks; without a back-end, a system with none attached.
JoystickSystem& joystickSystem();
void setJoystickSystem(JoystickSystem* system);

}  // namespace host
