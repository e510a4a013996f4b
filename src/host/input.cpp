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
    // Replaces all three together; passing null removes that device.
    devices() = {keyboard, mouse, pump};
}

bool BufferedKeyboard::acquire() {
    // Waiting events come in first, since a focus change among them can alter what canAcquire
    // answers.
    refresh();
    if (!canAcquire()) return false;
    acquired_ = true;
    return true;
}

int BufferedKeyboard::read(KeyChange* out, int max) {
    refresh();
    // -1 keeps a lost keyboard apart from 0, which means that nothing has changed.
    if (!acquired_) return -1;
    int n = 0;
    while (n < max && !buffer_.empty()) {
        out[n++] = buffer_.front();
        buffer_.pop_front();
    }
    return n;
}

bool BufferedKeyboard::flush() {
    refresh();
    if (!acquired_) return false;
    buffer_.clear();
    return true;
}

bool BufferedKeyboard::push(const KeyChange& change) {
    if (!acquired_) return true;
    // When full, the newest change is refused and the older ones keep their order.
    if (buffer_.size() >= capacity_) return false;
    buffer_.push_back(change);
    return true;
}

bool RelativeMouse::acquire() {
    refresh();
    if (!canAcquire()) return false;
    // Runs only on the change to acquired, so repeated calls do not repeat the back-end's setup.
    if (!acquired_) onAcquire();
    acquired_ = true;
    return true;
}

void RelativeMouse::unacquire() {
    if (acquired_) onUnacquire();
    acquired_ = false;
}

bool RelativeMouse::read(MouseReading& out) {
    refresh();
    // A failed read returns before the sums are cleared, so movement gathered so far waits for the
    // next successful one.
    if (!acquired_ || !readable()) return false;
    out.dx = dx_;
    out.dy = dy_;
    readButtons(out.left, out.right);
    // A click pressed and released between reads has left false but pressedLeft_ true, so it reads
    // as down once.
    out.left = out.left || pressedLeft_;
    out.right = out.right || pressedRight_;
    dx_ = dy_ = 0;
    pressedLeft_ = pressedRight_ = false;
    return true;
}

void RelativeMouse::addMotion(i32 dx, i32 dy) {
    if (!acquired_) return;
    dx_ += dx;
    dy_ += dy;
}

void RelativeMouse::notePress(bool left, bool right) {
    if (!acquired_) return;
    pressedLeft_ = pressedLeft_ || left;
    pressedRight_ = pressedRight_ || right;
}

bool QueuedPump::next(WindowMessage& out) {
    refresh();
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

}  // namespace host
