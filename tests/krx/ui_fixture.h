// A fixture for buttons, dialogs and menus: the window system of
// WmFixture with the buttons, dialogs and menu bars linked to it, a
// readable font, the cursor shown, and a scripted timeline of keys and
// mouse moves on the fake clock. A counting background process shows that
// the frame tick runs inside modal loops; a watchdog ends a loop that
// would never finish by pushing Escape.
#pragma once

#include <string>
#include <vector>

#include "krx/ui/button.h"
#include "krx/ui/dialog.h"
#include "krx/ui/menu.h"
#include "png/png_writer.h"
#include "readable_font.h"
#include "wm_fixture.h"

namespace wmtest {

// PC set-1 scan codes (extended keys + 0x80).
namespace scan {
constexpr u8 kEscape = 1;
constexpr u8 kBackspace = 14;
constexpr u8 kEnter = 28;
constexpr u8 kSpace = 57;
constexpr u8 kMinus = 12;
constexpr u8 kHome = 0xC7;
constexpr u8 kUp = 0xC8;
constexpr u8 kPageUp = 0xC9;
constexpr u8 kLeft = 0xCB;
constexpr u8 kRight = 0xCD;
constexpr u8 kEnd = 0xCF;
constexpr u8 kDown = 0xD0;
constexpr u8 kPageDown = 0xD1;
constexpr u8 kLeftShift = 42;
// Letters and digits as the English layout places them.
inline u8 of(char c) {
    static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const u8 first[] = {2, 16, 30, 44};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int r = 0; r < 4; ++r)
        for (const char* p = rows[r]; *p; ++p)
            if (*p == c) return static_cast<u8>(first[r] + (p - rows[r]));
    return 0;
}
}  // namespace scan

inline int& tickCount() {
    static int n = 0;
    return n;
}
inline u32& watchdogDeadline() {
    static u32 t = 0;
    return t;
}
inline bool& watchdogFired() {
    static bool fired = false;
    return fired;
}

inline void countingTick() {
    ++tickCount();
    if (static_cast<i32>(host::ticks() - watchdogDeadline()) > 0) {
        watchdogFired() = true;
        input_push_key(27);
    }
}

class UiFixture : public WmFixture {
protected:
    void linkModules() override { dlgInstallWindowLinks(); }
    void SetUp() override {
        WmFixture::SetUp();
        // The readable font replaces the block font.
        dir.write("font0.fon", readableFontFile());
        ASSERT_TRUE(textLoadFontFile(0));
        text_set_font(0);
        tickCount() = 0;
        watchdogFired() = false;
        watchdogDeadline() = dev->clock.now() + 60000;
        input_add_background(countingTick);
        mouse_show();
        placeMouse(300, 190);
        when = dev->clock.now();
    }
    void TearDown() override {
        EXPECT_FALSE(watchdogFired()) << "a modal loop had to be ended by the watchdog";
        WmFixture::TearDown();
    }

public:
    // Puts the hot spot somewhere at once (outside any scripted timeline).
    void placeMouse(int x, int y) {
        mouse_set_position(x, y);
        mouseX = x;
        mouseY = y;
        mouse_update();
        wm_refresh_all(screenRect());
    }

    // ---- the timeline: entries at `when`, which each call moves on ----
    void wait(u32 ms) { when += ms; }
    void moveTo(int x, int y, u32 after = 20) {
        when += after;
        script().mouseMove(when, x - mouseX, y - mouseY);
        mouseX = x;
        mouseY = y;
    }
    void leftDown(u32 after = 20) {
        when += after;
        script().mouseButtons(when, true, false);
    }
    void leftUp(u32 after = 20) {
        when += after;
        script().mouseButtons(when, false, false);
    }
    void rightDown(u32 after = 20) {
        when += after;
        script().mouseButtons(when, false, true);
    }
    void rightUp(u32 after = 20) {
        when += after;
        script().mouseButtons(when, false, false);
    }
    void click(int x, int y) {
        moveTo(x, y);
        leftDown();
        leftUp();
    }
    void key(u8 code, u32 after = 20) {
        when += after;
        script().press(when, code);
        script().release(when + 5, code);
    }
    void type(const std::string& text) {
        for (char c : text) {
            if (c == '-') {
                key(scan::kMinus);
            } else if (c == ' ') {
                key(scan::kSpace);
            } else if (c >= 'A' && c <= 'Z') {
                when += 20;
                script().press(when, scan::kLeftShift);
                script().press(when, scan::of(c));
                script().release(when + 5, scan::of(c));
                script().release(when + 6, scan::kLeftShift);
            } else {
                key(scan::of(c));
            }
        }
    }

    // Polls until the timeline has passed (plus a margin), 5 ms apart;
    // every event handed out. The timeline goes on from the clock.
    std::vector<int> run(u32 margin = 50) {
        std::vector<int> events;
        const u32 until = when + margin;
        while (static_cast<i32>(dev->clock.now() - until) < 0) {
            const int e = input_get_event();
            if (e != -1) events.push_back(e);
            dev->clock.advance(5);
        }
        for (int e = input_get_event(); e != -1; e = input_get_event()) events.push_back(e);
        when = dev->clock.now();
        return events;
    }

    // Screen pixels as a PNG picture of a window's rectangle.
    std::vector<u8> windowPng(int id) {
        Rect r;
        EXPECT_EQ(wm_get_rect(id, &r), 0);
        const std::vector<u8> s = screen();
        return pngwriter::encodeGrey(s.data() + static_cast<size_t>(r.top) * kWidth + r.left,
                                     r.right - r.left + 1, r.bottom - r.top + 1, kWidth);
    }

    u32 when = 0;
    int mouseX = 0;
    int mouseY = 0;
};

}  // namespace wmtest
