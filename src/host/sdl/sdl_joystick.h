// SDL joysticks: the first two joysticks SDL finds are devices 0 and 1.
// SDL's joystick support starts at the first query, so a game that never
// asks does not wait for the device scan, and shuts on release() while no
// stick is open. A joystick unplugged frees its
// number (its readings fail with kJoystickUnplugged); one plugged in takes
// the first free number. Axes 0 and 1 give X and Y (SDL's -32768..32767
// moved to 0..65535, Y growing toward the player), the first eight buttons
// bits 0-7, and the first hat a direction in hundredths of a degree.
#pragma once

#include <array>
#include <thread>

#include "host/joystick.h"

namespace host::sdl {

class SdlJoystickSystem final : public JoystickSystem {
public:
    SdlJoystickSystem() = default;
    ~SdlJoystickSystem() override;
    SdlJoystickSystem(const SdlJoystickSystem&) = delete;
    SdlJoystickSystem& operator=(const SdlJoystickSystem&) = delete;

    int capabilities(int device, JoystickCaps& out) override;
    int read(int device, u32 parts, JoystickReading& out) override;
    // With no stick open, SDL's joystick support is shut (which unloads
    // the device library it loaded for its scan); the next capabilities
    // query starts it again.
    void release() override;

    // SDL's device events (through the input pump's observer): a device
    // added under SDL's index, a device removed by its instance id.
    void deviceAdded(int sdlIndex);
    void deviceRemoved(int instanceId);

    // Loads the device library SDL's joystick support loads for its scan
    // on a thread of its own, while start-up goes on; the support's start
    // then finds it loaded and takes its own reference, and this one is
    // dropped. Without the library nothing changes: SDL looks for it as
    // before.
    void preloadLibrary();

private:
    // Starts SDL's joystick support once; false when it cannot start.
    bool start();
    void openFreeDevices();
    // Waits for the preload and drops its reference to the library.
    void endPreload();

    bool started_ = false;
    bool available_ = false;
    bool released_ = false;  // shut by release() until the next capabilities query
    std::array<void*, kJoystickDevices> sticks_{};  // SDL_Joystick, or null
    std::array<int, kJoystickDevices> ids_{{-1, -1}};
    std::thread preload_;
    void* preloaded_ = nullptr;  // the preload's handle of the library
};

// The hat direction of SDL's hat bits (up 1, right 2, down 4, left 8).
u32 hatHundredths(int sdlHat);

// Virtual joysticks (SDL's own), for the tests of this back-end. Attach
// returns SDL's device index, or -1. Set gives the axes in SDL's range,
// the buttons as bits and the hat as SDL's hat bits; false when the index
// names no virtual device.
int attachVirtualJoystick(int buttons, bool hat);
bool setVirtualJoystick(int sdlIndex, int x, int y, u32 buttons, int hat);
bool detachVirtualJoystick(int sdlIndex);

}  // namespace host::sdl
