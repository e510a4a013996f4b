#include "host/headless/scripted_input.h"

#include <algorithm>

namespace host::headless {

bool ScriptedKeyboard::acquire() {
    owner_.deliver();
    if (failAcquire || !owner_.foreground()) return false;
    acquired_ = true;
    return true;
}

int ScriptedKeyboard::read(KeyChange* out, int max) {
    owner_.deliver();
    if (!acquired_) return -1;
    int n = 0;
    while (n < max && !buffer_.empty()) {
        out[n++] = buffer_.front();
        buffer_.pop_front();
    }
    return n;
}

bool ScriptedKeyboard::flush() {
    owner_.deliver();
    if (!acquired_) return false;
    buffer_.clear();
    return true;
}

bool ScriptedMouse::acquire() {
    owner_.deliver();
    if (failAcquire || !owner_.foreground()) return false;
    acquired_ = true;
    return true;
}

bool ScriptedMouse::read(MouseReading& out) {
    owner_.deliver();
    if (!acquired_ || failRead) return false;
    out.dx = dx_;
    out.dy = dy_;
    out.left = left_;
    out.right = right_;
    dx_ = dy_ = 0;
    return true;
}

bool ScriptedPump::next(WindowMessage& out) {
    owner_.deliver();
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

void ScriptedInput::add(Entry e) {
    // Keep the script sorted by time; equal times stay in insertion order.
    auto at = std::upper_bound(script_.begin(), script_.end(), e.time,
                               [](u32 t, const Entry& x) { return t < x.time; });
    script_.insert(at, e);
}

void ScriptedInput::key(u32 time, u8 code, bool down) {
    Entry e{};
    e.time = time;
    e.kind = Kind::Key;
    e.change = {code, down, time};
    add(e);
}

void ScriptedInput::mouseMove(u32 time, i32 dx, i32 dy) {
    Entry e{};
    e.time = time;
    e.kind = Kind::Move;
    e.dx = dx;
    e.dy = dy;
    add(e);
}

void ScriptedInput::mouseButtons(u32 time, bool left, bool right) {
    Entry e{};
    e.time = time;
    e.kind = Kind::Buttons;
    e.left = left;
    e.right = right;
    add(e);
}

void ScriptedInput::message(u32 time, const WindowMessage& message) {
    Entry e{};
    e.time = time;
    e.kind = Kind::Message;
    e.message = message;
    add(e);
}

void ScriptedInput::activate(u32 time, bool active) {
    WindowMessage m;
    m.kind = WindowMessageKind::Activate;
    m.active = active ? 1 : 0;
    message(time, m);
}

void ScriptedInput::close(u32 time) {
    WindowMessage m;
    m.kind = WindowMessageKind::Close;
    message(time, m);
}

void ScriptedInput::deliver() {
    const u32 now = clock_.now();
    while (!script_.empty() && static_cast<i32>(now - script_.front().time) >= 0) {
        Entry e = script_.front();
        script_.pop_front();
        switch (e.kind) {
        case Kind::Key:
            if (!keyboard.acquired_) break;
            if (keyboard.buffer_.size() >= keyboard.capacity_) {
                ++keyboard.dropped_;
                break;
            }
            keyboard.buffer_.push_back(e.change);
            break;
        case Kind::Move:
            if (!mouse.acquired_) break;
            mouse.dx_ += e.dx;
            mouse.dy_ += e.dy;
            break;
        case Kind::Buttons:
            mouse.left_ = e.left;
            mouse.right_ = e.right;
            break;
        case Kind::Message:
            if (e.message.kind == WindowMessageKind::Activate) {
                foreground_ = e.message.active != 0;
                if (!foreground_) keyboard.acquired_ = mouse.acquired_ = false;
            }
            pump.queue_.push_back(e.message);
            break;
        }
    }
}

}  // namespace host::headless
