/*
 * Checks the scripted keyboard, mouse and message pump that the headless back-end installs, and
 * the mapping from USB key numbers to set-one codes. A test queues events on dev->input with a
 * time, moves dev->clock to that time or past it, then reads through the host pointers as a caller
 * would. A device has to be acquired before it can be read, and losing activation ends the
 * acquisition. The key code test stands apart, with no devices installed.
 */
#include <gtest/gtest.h>

#include "host/headless/headless.h"
#include "host/input.h"
#include "host/sdl/sdl.h"

namespace {

using host::KeyChange;

class ScriptedInputTest : public testing::Test {
protected:
    void SetUp() override { dev = &host::headless::install(); }
    void TearDown() override { host::headless::uninstall(); }

    // An unacquired keyboard gives -1, which becomes an empty list here. An empty result therefore
    // proves that no keys came only if the test has checked acquire() first.
    std::vector<KeyChange> readKeys() {
        KeyChange buf[64];
        const int n = host::keyboard()->read(buf, 64);
        if (n < 0) return {};
        return std::vector<KeyChange>(buf, buf + n);
    }

    host::headless::Devices* dev = nullptr;
};

TEST_F(ScriptedInputTest, InstallsAllThreeDevices) {
    EXPECT_EQ(host::keyboard(), &dev->input.keyboard);
    EXPECT_EQ(host::mouse(), &dev->input.mouse);
    EXPECT_EQ(host::messagePump(), &dev->input.pump);
    // TearDown calls uninstall() again after this, so a second call in a row has to be harmless.
    host::headless::uninstall();
    EXPECT_EQ(host::keyboard(), nullptr);
    EXPECT_EQ(host::mouse(), nullptr);
    EXPECT_EQ(host::messagePump(), nullptr);
}

TEST_F(ScriptedInputTest, KeysArriveWhenDueInOrderAndOnlyWhileAcquired) {
    host::Keyboard& kb = *host::keyboard();
    dev->input.press(5, 0x1E);  // before acquisition: lost
    dev->input.release(20, 0x1E);
    // Queued after the release at 20 but due at 10, so it must be read first: delivery goes by
    // time, not by the order of the calls.
    dev->input.press(10, 0xC8);
    dev->clock.set(5);
    EXPECT_EQ(kb.read(nullptr, 0), -1);  // not acquired
    ASSERT_TRUE(kb.acquire());
    EXPECT_TRUE(readKeys().empty());
    dev->clock.set(20);
    auto keys = readKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].code, 0xC8);
    EXPECT_TRUE(keys[0].down);
    EXPECT_EQ(keys[0].time, 10u);
    EXPECT_EQ(keys[1].code, 0x1E);
    EXPECT_FALSE(keys[1].down);
    // The press lost at 5 counts as used up too, so nothing is left waiting.
    EXPECT_EQ(dev->input.pending(), 0u);
}

TEST_F(ScriptedInputTest, FullBufferDropsNewChangesAndFlushEmptiesIt) {
    host::Keyboard& kb = *host::keyboard();
    kb.setBufferSize(3);
    ASSERT_TRUE(kb.acquire());
    // Five presses at one time meet room for three: codes 1 to 3 are kept, 4 and 5 are dropped and
    // counted.
    for (u8 c = 1; c <= 5; ++c) dev->input.press(1, c);
    dev->clock.set(1);
    auto keys = readKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[2].code, 3);
    EXPECT_EQ(dev->input.keyboard.dropped(), 2);
    dev->input.press(2, 9);
    dev->clock.set(2);
    // No read came between the clock reaching 2 and this call, so flushing must also discard a key
    // that is due but not yet collected.
    EXPECT_TRUE(kb.flush());
    EXPECT_TRUE(readKeys().empty());
}

TEST_F(ScriptedInputTest, MouseSumsMovementWhileAcquiredAndButtonsFollowTheScript) {
    host::Mouse& m = *host::mouse();
    host::MouseReading r;
    EXPECT_FALSE(m.read(r));
    dev->input.mouseMove(1, 100, 100);  // not acquired: lost
    dev->input.mouseButtons(2, true, false);
    dev->clock.set(2);
    ASSERT_TRUE(m.acquire());
    dev->input.mouseMove(3, 5, -2);
    dev->input.mouseMove(4, 1, 1);
    dev->clock.set(4);
    ASSERT_TRUE(m.read(r));
    // 5 + 1 across and -2 + 1 down; the 100, 100 from before acquisition is left out. The left
    // button pressed at that same stage still reads as down, since button state is kept where
    // movement is not.
    EXPECT_EQ(r.dx, 6);
    EXPECT_EQ(r.dy, -1);
    EXPECT_TRUE(r.left);
    EXPECT_FALSE(r.right);
    // Reading takes the summed movement, so a second read with no new events gives zero.
    ASSERT_TRUE(m.read(r));
    EXPECT_EQ(r.dx, 0);
    EXPECT_EQ(r.dy, 0);
}

// A press and release between two reads (an instant click, as a touchpad
// tap gives) reads as down once and as up at the next read.
TEST_F(ScriptedInputTest, AClickBetweenTwoReadsIsNotLost) {
    host::Mouse& m = *host::mouse();
    ASSERT_TRUE(m.acquire());
    host::MouseReading r;
    struct Case {
        const char* what;
        bool left, right;  // the button pressed and released at one time
    };
    const Case cases[] = {
        {"left", true, false},
        {"right", false, true},
    };
    u32 now = 0;
    for (const Case& c : cases) {
        now += 10;
        dev->input.mouseButtons(now, c.left, c.right);
        dev->input.mouseButtons(now, false, false);
        dev->clock.set(now);
        ASSERT_TRUE(m.read(r)) << c.what;
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.right, c.right) << c.what;
        ASSERT_TRUE(m.read(r)) << c.what;
        EXPECT_FALSE(r.left || r.right) << c.what;
    }
    // A button held across reads reads as down at each.
    dev->input.mouseButtons(now + 10, true, false);
    dev->clock.set(now + 10);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m.read(r));
        EXPECT_TRUE(r.left) << i;
    }
}

TEST_F(ScriptedInputTest, DeactivationDropsAcquisitionUntilActiveAgain) {
    ASSERT_TRUE(host::keyboard()->acquire());
    ASSERT_TRUE(host::mouse()->acquire());
    dev->input.activate(10, false);
    dev->input.press(15, 0x10);
    dev->input.activate(20, true);
    dev->clock.set(15);
    host::WindowMessage msg;
    ASSERT_TRUE(host::messagePump()->next(msg));
    EXPECT_EQ(msg.kind, host::WindowMessageKind::Activate);
    EXPECT_EQ(msg.active, 0);
    EXPECT_FALSE(host::keyboard()->acquired());
    EXPECT_FALSE(host::mouse()->acquired());
    // While the window is inactive, acquiring fails rather than waiting for activation.
    EXPECT_FALSE(host::keyboard()->acquire());
    dev->clock.set(20);
    // Succeeds before the pump has handed out the second Activate message: the clock reaching 20
    // is enough.
    EXPECT_TRUE(host::keyboard()->acquire());
    EXPECT_TRUE(readKeys().empty());  // the key pressed while inactive is gone
    ASSERT_TRUE(host::messagePump()->next(msg));
    EXPECT_EQ(msg.active, 1);
    EXPECT_FALSE(host::messagePump()->next(msg));
}

TEST_F(ScriptedInputTest, LockStateIsReported) {
    dev->input.keyboard.setLockState(host::kLockNum | host::kLockScroll);
    EXPECT_EQ(host::keyboard()->lockState(), host::kLockNum | host::kLockScroll);
}

// Keys sharing a base code differ by 0x80, as Enter 0x1C and keypad Enter 0x9C do. Numbers outside
// the table, such as -1 and 1000, give 0.
TEST(SdlKeyCodes, ScancodesMapToSetOneCodes) {
    struct Case {
        int usb;
        int code;
    } cases[] = {
        {4, 0x1E},    // A
        {20, 0x10},   // Q
        {29, 0x2C},   // Z
        {30, 0x02},   // 1
        {39, 0x0B},   // 0
        {40, 0x1C},   // Enter
        {41, 0x01},   // Escape
        {53, 0x29},   // grave
        {58, 0x3B},   // F1
        {69, 0x58},   // F12
        {74, 0xC7},   // Home
        {82, 0xC8},   // Up
        {83, 0x45},   // Num Lock
        {84, 0xB5},   // keypad /
        {88, 0x9C},   // keypad Enter
        {95, 0x47},   // keypad 7
        {100, 0x56},  // the extra key beside left Shift
        {43, 0x0F},   // Tab: the bridge display
        {85, 0x37},   // keypad *: next target
        {87, 0x4E},   // keypad +: nearest target
        {92, 0x4B},   // keypad 4: turn
        {94, 0x4D},   // keypad 6
        {224, 0x1D},  // left Ctrl: fire torpedoes
        {226, 0x38},  // left Alt: fire beams
        {228, 0x9D},  // right Ctrl
        {230, 0xB8},  // right Alt
        {-1, 0},     {1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(host::sdl::setOneCode(c.usb), c.code) << c.usb;
}

}  // namespace
