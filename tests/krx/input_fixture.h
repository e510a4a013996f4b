// A fixture for the input modules: headless devices, the input poll
// started, and a small stand-in mouse linked to the poll (it reads the
// host mouse, keeps a hot spot on a 640x480 screen and makes the press,
// hold and release word).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/recorder.h"
#include "support/reset_all.h"

namespace inputtest {

struct TestMouse {
    int x = 320;
    int y = 240;
    int raw = 0;
    int word = 0;
    int hidden = 0;
    int updates = 0;
};

inline TestMouse& mouse() {
    static TestMouse m;
    return m;
}

inline int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline void mouseApply(int dx, int dy, int raw) {
    TestMouse& m = mouse();
    if (dx == 0 && dy == 0 && raw == m.raw && raw == 0) {
        m.word = 0;
        return;
    }
    if (dx != 0 || dy != 0 || raw != m.raw) recAddMouseEvent(dx, dy, raw);
    int w = 0;
    if (!(m.word & 0x05)) {
        if (raw & 1) w |= 0x01;
    } else {
        w |= (raw & 1) ? 0x04 : 0x10;
    }
    if (!(m.word & 0x0A)) {
        if (raw & 2) w |= 0x02;
    } else {
        w |= (raw & 2) ? 0x08 : 0x20;
    }
    m.word = w;
    m.raw = raw;
    m.x = clampTo(m.x + dx, 0, 639);
    m.y = clampTo(m.y + dy, 0, 479);
}

inline void mouseUpdate() {
    TestMouse& m = mouse();
    ++m.updates;
    DinputMouseState s;
    if (!dinput_get_mouse_state(&s)) s = DinputMouseState{};
    const int raw = (s.left ? 1 : 0) | (s.right ? 2 : 0);
    if (recIsPlaying()) {
        const int options = recActiveOptions();
        if (((options & kRecStopOnButton) && raw) || ((options & kRecStopOnMove) && (s.x || s.y)))
            rec_stop();
        else
            mouseApply(0, 0, m.raw);
        return;
    }
    mouseApply(s.x, s.y, raw);
}

inline void linkTestMouse() {
    mouse() = TestMouse{};
    InputMouseLink link;
    link.init = [] { return 0; };
    link.update = mouseUpdate;
    link.getPosition = [](int* x, int* y) {
        *x = mouse().x;
        *y = mouse().y;
    };
    link.getButtons = [] { return mouse().word; };
    link.apply = mouseApply;
    link.hide = [] { ++mouse().hidden; };
    link.show = [] { --mouse().hidden; };
    link.setPosition = [](int x, int y) {
        mouse().x = x;
        mouse().y = y;
    };
    inputSetMouseLink(link);
}

// Every module back to its start, as a new run of the program finds them.
inline void resetModules() { testsupport::resetAllModules(); }

struct Seen {
    int code;
    u32 time;
    int x;
    int y;
    bool operator==(const Seen&) const = default;
};

class InputFixture : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        linkTestMouse();
        ASSERT_EQ(input_init(0), 0);
    }
    void TearDown() override {
        input_exit();
        ModuleTest::TearDown();
    }

    host::headless::ScriptedInput& script() { return dev->input; }

    // A key pressed and released at once.
    void tap(u32 t, u8 code) {
        script().press(t, code);
        script().release(t, code);
    }
    // A key pressed with a modifier held around it.
    void chord(u32 t, u8 modifier, u8 code) {
        script().press(t, modifier);
        tap(t, code);
        script().release(t, modifier);
    }

    // Polls once per step until the clock passes `until`, then a few more
    // times without moving it, and returns every event handed out.
    std::vector<Seen> run(u32 until, u32 step = 10) {
        std::vector<Seen> out;
        auto take = [&] {
            const int e = input_get_event();
            if (e == -1) return;
            Seen s{e, dev->clock.now(), 0, 0};
            input_get_event_position(&s.x, &s.y);
            out.push_back(s);
        };
        for (;;) {
            take();
            if (static_cast<i32>(dev->clock.now() - until) >= 0) break;
            dev->clock.advance(step);
        }
        for (int i = 0; i < 80; ++i) take();
        return out;
    }

    std::vector<int> codes(u32 until, u32 step = 10) {
        std::vector<int> out;
        for (const Seen& s : run(until, step)) out.push_back(s.code);
        return out;
    }
};

}  // namespace inputtest
