/*
 * Plays a time-ordered script into a keyboard, a mouse and a message pump. The script calls only
 * store entries; the devices' refresh hooks call deliver, which hands over what is due by the fake
 * clock. All three devices share one script, so an operation on one also brings the others up to
 * date.
 */
#include "host/headless/scripted_input.h"

#include <algorithm>

namespace host::headless {

void ScriptedKeyboard::refresh() { owner_.deliver(); }
bool ScriptedKeyboard::canAcquire() { return !failAcquire && owner_.foreground(); }
void ScriptedMouse::refresh() { owner_.deliver(); }
bool ScriptedMouse::canAcquire() { return !failAcquire && owner_.foreground(); }
void ScriptedPump::refresh() { owner_.deliver(); }

ScriptedInput::Entry& ScriptedInput::add(u32 time, Kind kind) {
    // Keep the script sorted by time; equal times stay in insertion order.
    auto at = std::upper_bound(script_.begin(), script_.end(), time,
                               [](u32 t, const Entry& x) { return t < x.time; });
    // Zeroed first, so the fields that a kind does not use hold 0 or false.
    Entry e{};
    e.time = time;
    e.kind = kind;
    return *script_.insert(at, e);
}

void ScriptedInput::key(u32 time, u8 code, bool down) {
    add(time, Kind::Key).change = {code, down, time};
}

void ScriptedInput::mouseMove(u32 time, i32 dx, i32 dy) {
    Entry& e = add(time, Kind::Move);
    e.dx = dx;
    e.dy = dy;
}

void ScriptedInput::mouseButtons(u32 time, bool left, bool right) {
    Entry& e = add(time, Kind::Buttons);
    e.left = left;
    e.right = right;
}

void ScriptedInput::message(u32 time, const WindowMessage& message) {
    add(time, Kind::Message).message = message;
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
    // The signed difference decides: at time 100 an entry for 100 gives 0 and goes out, one for
    // 101 gives -1 and ends the loop, as those behind it are no earlier.
    while (!script_.empty() && static_cast<i32>(now - script_.front().time) >= 0) {
        Entry e = script_.front();
        script_.pop_front();
        switch (e.kind) {
            case Kind::Key:
                if (!keyboard.push(e.change)) ++keyboard.dropped_;
                break;
            case Kind::Move:
                mouse.addMotion(e.dx, e.dy);
                break;
            case Kind::Buttons:
                // Must run before the new state is stored: a press counts only on a change from up
                // to down, so a button scripted down twice is noted once.
                mouse.notePress(e.left && !mouse.left_, e.right && !mouse.right_);
                mouse.left_ = e.left;
                mouse.right_ = e.right;
                break;
            case Kind::Message:
                if (e.message.kind == WindowMessageKind::Activate) {
                    // Both devices lose their acquisition before the message is posted, so whoever
                    // reads it finds them already lost.
                    foreground_ = e.message.active != 0;
                    if (!foreground_) {
                        keyboard.unacquire();
                        mouse.unacquire();
                    }
                }
                pump.post(e.message);
                break;
        }
    }
}

}  // namespace host::headless
