/*
 * Answers joystick queries from a small table of open SDL joysticks, where a device number is a
 * slot. capabilities() starts SDL's joystick support when needed and fills free slots, read()
 * polls one slot, and device events add and remove sticks in between. started_, available_ and
 * released_ record the state of the support; release() shuts it only when no slot is in use, and
 * after that read() fails, without a new scan, until capabilities() is asked about a valid device.
 */
#include "host/sdl/sdl_joystick.h"

#include <SDL.h>
#include <dlfcn.h>

#include <system_error>

namespace host::sdl {

namespace {

// The device library SDL's joystick support loads (the first of the names
// it tries), as SDL opens it.
constexpr const char* kDeviceLibrary = "libudev.so.1";

SDL_Joystick* stick(void* handle) { return static_cast<SDL_Joystick*>(handle); }

// SDL's -32768..32767 on 0..65535.
u32 axisValue(SDL_Joystick* joystick, int axis) {
    if (SDL_JoystickNumAxes(joystick) <= axis) return kJoystickAxisCentre;
    // Added as int before the cast: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
    return static_cast<u32>(SDL_JoystickGetAxis(joystick, axis) + 32768);
}

}  // namespace

// Clockwise from up, 4500 a step: right and down together are 2 + 4 = 6, which gives 13500. No
// direction, or an impossible pair such as up with down, falls to the default.
u32 hatHundredths(int sdlHat) {
    switch (sdlHat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return kJoystickHatCentred;
    }
}

SdlJoystickSystem::~SdlJoystickSystem() {
    endPreload();
    for (void*& s : sticks_)
        if (s) SDL_JoystickClose(stick(s));
}

bool SdlJoystickSystem::start() {
    if (started_) return available_;
    // Marks the attempt, not its success: after a failure later calls return false at once, until
    // release() clears the mark.
    started_ = true;
    // The game reads the stick only while it runs in front; without the
    // hint SDL also drops the state of a window that never had the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    available_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    endPreload();
    if (available_) openFreeDevices();
    return available_;
}

void SdlJoystickSystem::preloadLibrary() {
    // Assigning to a thread that is still joinable would end the program, so a second preload is
    // refused until endPreload() has joined the first.
    if (started_ || preload_.joinable()) return;
    try {
        preload_ =
            std::thread([this] { preloaded_ = dlopen(kDeviceLibrary, RTLD_NOW | RTLD_LOCAL); });
    } catch (const std::system_error&) {
        // No thread: SDL loads the library itself.
    }
}

void SdlJoystickSystem::endPreload() {
    if (!preload_.joinable()) return;
    // preloaded_ is written by the thread without a lock, so it may be read only after this join.
    preload_.join();
    if (preloaded_) dlclose(preloaded_);
    preloaded_ = nullptr;
}

void SdlJoystickSystem::openFreeDevices() {
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) deviceAdded(index);
}

void SdlJoystickSystem::deviceAdded(int sdlIndex) {
    if (!available_) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(sdlIndex);
    if (id < 0) return;
    // A device can be reported again, by an SDL event or by openFreeDevices(); opening it twice
    // would put one stick under two numbers.
    for (int open : ids_)
        if (open == id) return;
    // A stick keeps its number for as long as it is open: if slot 0 is emptied while slot 1 is in
    // use, the next device becomes 0 and slot 1 stays 1.
    for (size_t slot = 0; slot < sticks_.size(); ++slot) {
        if (sticks_[slot]) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(sdlIndex);
        if (!joystick) return;
        sticks_[slot] = joystick;
        ids_[slot] = SDL_JoystickInstanceID(joystick);
        return;
    }
}

void SdlJoystickSystem::deviceRemoved(int instanceId) {
    for (size_t slot = 0; slot < sticks_.size(); ++slot) {
        if (!sticks_[slot] || ids_[slot] != instanceId) continue;
        SDL_JoystickClose(stick(sticks_[slot]));
        sticks_[slot] = nullptr;
        ids_[slot] = -1;
    }
}

void SdlJoystickSystem::release() {
    if (!started_) return;
    for (void* s : sticks_)
        if (s) return;
    if (available_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    started_ = false;
    available_ = false;
    released_ = true;
}

int SdlJoystickSystem::capabilities(int device, JoystickCaps& out) {
    const int check = joystickCheckDevice(device);
    if (check != kJoystickOk) return check;
    released_ = false;
    if (!start()) return kJoystickNoDriver;
    // A device plugged in while no event pump ran is found here.
    openFreeDevices();
    SDL_Joystick* joystick = stick(sticks_[static_cast<size_t>(device)]);
    // A stick pulled out stays in its slot until deviceRemoved() runs, so being attached is asked
    // separately.
    if (!joystick || !SDL_JoystickGetAttached(joystick)) return kJoystickUnplugged;
    out.flags = SDL_JoystickNumHats(joystick) > 0 ? kJoystickHasHat : 0;
    out.buttons = SDL_JoystickNumButtons(joystick);
    return kJoystickOk;
}

int SdlJoystickSystem::read(int device, u32 parts, JoystickReading& out) {
    const int check = joystickCheckRead(device, parts);
    if (check != kJoystickOk) return check;
    if (released_) return kJoystickUnplugged;
    if (!start()) return kJoystickNoDriver;
    SDL_Joystick* joystick = stick(sticks_[static_cast<size_t>(device)]);
    if (!joystick) return kJoystickUnplugged;
    // The state as it is now, whether or not an event pump ran since.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick)) return kJoystickUnplugged;
    if (parts & kJoystickReadX) out.x = axisValue(joystick, 0);
    if (parts & kJoystickReadY) out.y = axisValue(joystick, 1);
    if (parts & kJoystickReadButtons) {
        const int buttons = SDL_JoystickNumButtons(joystick);
        u32 bits = 0;
        for (int b = 0; b < kJoystickButtons && b < buttons; ++b)
            if (SDL_JoystickGetButton(joystick, b)) bits |= 1u << b;
        out.buttons = bits;
    }
    if (parts & kJoystickReadHat)
        out.hat = SDL_JoystickNumHats(joystick) > 0 ? hatHundredths(SDL_JoystickGetHat(joystick, 0))
                                                    : kJoystickHatCentred;
    return kJoystickOk;
}

// ---- virtual devices for tests ----

int attachVirtualJoystick(int buttons, bool hat) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, buttons, hat ? 1 : 0);
}

// Opens its own counted reference, so the close at the end leaves a stick held by
// SdlJoystickSystem open. The values reach readers at SDL's next joystick update, which read()
// runs itself.
bool setVirtualJoystick(int sdlIndex, int x, int y, u32 buttons, int hat) {
    if (!SDL_JoystickIsVirtual(sdlIndex)) return false;
    SDL_Joystick* joystick = SDL_JoystickOpen(sdlIndex);
    if (!joystick) return false;
    bool ok = SDL_JoystickSetVirtualAxis(joystick, 0, static_cast<Sint16>(x)) == 0 &&
              SDL_JoystickSetVirtualAxis(joystick, 1, static_cast<Sint16>(y)) == 0;
    const int count = SDL_JoystickNumButtons(joystick);
    // The call stands before `&& ok`, so the remaining buttons are still set after one has failed.
    // The limit of 32 keeps the shift within the width of u32.
    for (int b = 0; b < count && b < 32; ++b)
        ok = SDL_JoystickSetVirtualButton(joystick, b, (buttons >> b) & 1 ? 1 : 0) == 0 && ok;
    if (SDL_JoystickNumHats(joystick) > 0)
        ok = SDL_JoystickSetVirtualHat(joystick, 0, static_cast<Uint8>(hat)) == 0 && ok;
    SDL_JoystickClose(joystick);
    return ok;
}

bool detachVirtualJoystick(int sdlIndex) { return SDL_JoystickDetachVirtual(sdlIndex) == 0; }

}  // namespace host::sdl
