// The registry of the installed input devices.
#include "host/input.h"

namespace host {

namespace {

struct InputDevices {
    Keyboard* keyboard = nullptr;
    Mouse* mouse = nullptr;
    MessagePump* pump = nullptr;
};

InputDevices& devices() {
    static InputDevices d;
    return d;
}

}  // namespace

Keyboard* keyboard() { return devices().keyboard; }
Mouse* mouse() { return devices().mouse; }
MessagePump* messagePump() { return devices().pump; }

void setInputDevices(Keyboard* keyboard, Mouse* mouse, MessagePump* pump) {
    devices() = {keyboard, mouse, pump};
}

}  // namespace host
