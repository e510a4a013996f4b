/*
 * Keeps a small fixed set of joysticks whose state follows a time-ordered script. The script calls
 * only queue changes, and capabilities and read first run deliver, so that they answer with the
 * state due at the current fake time. plug, unplug and failReads act at once, outside the script.
 * Device numbers are checked before they index the array.
 */
#include "host/headless/scripted_joystick.h"

#include <algorithm>

namespace host::headless {

ScriptedJoysticks::Device* ScriptedJoysticks::find(int device) {
    if (joystickCheckDevice(device) != kJoystickOk) return nullptr;
    return &devices_[static_cast<size_t>(device)];
}

void ScriptedJoysticks::plug(int device, bool hat, int buttons) {
    // Plugging in resets the whole device, including its reading count and planned failures, so
    // failReads has to come after plug. Script entries still waiting are kept and will act on the
    // new device.
    Device* d = find(device);
    if (!d) return;
    *d = Device{};
    d->attached = true;
    d->caps.flags = hat ? kJoystickHasHat : 0;
    d->caps.buttons = buttons;
}

void ScriptedJoysticks::unplug(int device) {
    // Only the flag changes. The counters stay readable.
    if (Device* d = find(device)) d->attached = false;
}

void ScriptedJoysticks::add(u32 time, Kind kind, int device, u32 a, u32 b) {
    // Sorted by time; equal times stay in insertion order.
    auto at = std::upper_bound(script_.begin(), script_.end(), time,
                               [](u32 t, const Entry& x) { return t < x.time; });
    script_.insert(at, Entry{time, kind, device, a, b});
}

void ScriptedJoysticks::move(u32 time, int device, u32 x, u32 y) {
    add(time, Kind::Move, device, x, y);
}

void ScriptedJoysticks::setButtons(u32 time, int device, u32 buttons) {
    add(time, Kind::Buttons, device, buttons);
}

void ScriptedJoysticks::setHat(u32 time, int device, u32 hundredths) {
    add(time, Kind::Hat, device, hundredths);
}

void ScriptedJoysticks::unplugAt(u32 time, int device) { add(time, Kind::Unplug, device, 0); }

void ScriptedJoysticks::failReads(int device, int code, int count) {
    if (Device* d = find(device)) {
        // Replaces an earlier plan and does not add to it: a count of 3 followed by a count of 1
        // leaves one failure.
        d->failCode = code;
        d->failCount = count;
    }
}

int ScriptedJoysticks::reads(int device) const {
    return joystickCheckDevice(device) == kJoystickOk ? devices_[static_cast<size_t>(device)].reads
                                                      : 0;
}

u32 ScriptedJoysticks::lastParts(int device) const {
    return joystickCheckDevice(device) == kJoystickOk
               ? devices_[static_cast<size_t>(device)].lastParts
               : 0;
}

void ScriptedJoysticks::deliver() {
    const u32 now = clock_.now();
    while (!script_.empty() && static_cast<i32>(now - script_.front().time) >= 0) {
        const Entry e = script_.front();
        script_.pop_front();
        Device* d = find(e.device);
        // Entries are queued without checking the device number, so one for a number out of range
        // is dropped here.
        if (!d) continue;
        switch (e.kind) {
            case Kind::Move:
                // Axis values above the maximum are held to it, while buttons and hat are taken as
                // given.
                d->state.x = std::min(e.a, kJoystickAxisMax);
                d->state.y = std::min(e.b, kJoystickAxisMax);
                break;
            case Kind::Buttons:
                d->state.buttons = e.a;
                break;
            case Kind::Hat:
                d->state.hat = e.a;
                break;
            case Kind::Unplug:
                d->attached = false;
                break;
        }
    }
}

int ScriptedJoysticks::capabilities(int device, JoystickCaps& out) {
    deliver();
    const int check = joystickCheckDevice(device);
    if (check != kJoystickOk) return check;
    // find cannot return null here, because the same check has just passed.
    const Device& d = *find(device);
    if (!d.attached) return kJoystickUnplugged;
    out = d.caps;
    return kJoystickOk;
}

int ScriptedJoysticks::read(int device, u32 parts, JoystickReading& out) {
    deliver();
    // A request refused here is not counted and leaves lastParts alone.
    const int check = joystickCheckRead(device, parts);
    if (check != kJoystickOk) return check;
    Device& d = *find(device);
    // Counted before the tests below, so readings that fail or find the device unplugged count as
    // well.
    ++d.reads;
    d.lastParts = parts;
    // Tested before the planned failures, so an unplugged device does not use them up: with 2
    // planned, 2 remain after this return.
    if (!d.attached) return kJoystickUnplugged;
    if (d.failCount > 0) {
        --d.failCount;
        return d.failCode;
    }
    // Only the parts asked for are written; the other fields of out keep what the caller had in
    // them.
    if (parts & kJoystickReadX) out.x = d.state.x;
    if (parts & kJoystickReadY) out.y = d.state.y;
    if (parts & kJoystickReadButtons) out.buttons = d.state.buttons;
    // A device without a hat reports it let go.
    if (parts & kJoystickReadHat)
        out.hat = (d.caps.flags & kJoystickHasHat) ? d.state.hat : kJoystickHatCentred;
    return kJoystickOk;
}

}  // namespace host::headless
