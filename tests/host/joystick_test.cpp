// The joystick interface: the machine without joysticks, the headless
// back-end's scripted devices, and its planned failures.
#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless.h"
#include "host/joystick.h"

namespace {

using host::JoystickCaps;
using host::JoystickReading;

// Each test gets a freshly installed headless back-end and gives it up afterwards, so devices
// plugged in and changes scripted by one test do not reach the next.
class ScriptedJoystickTest : public testing::Test {
protected:
    void SetUp() override { dev = &host::headless::install(); }
    void TearDown() override { host::headless::uninstall(); }

    int read(int device, u32 parts, JoystickReading* out) {
        return host::joystickSystem().read(device, parts, *out);
    }

    // Valid between SetUp and TearDown; a test that uninstalls in between has to install again and
    // point this at the new devices.
    host::headless::Devices* dev = nullptr;
};

TEST(JoystickSystem, WithoutABackEndNothingIsAttached) {
    // With a null system, joystickSystem() still hands out an object that can be called, and that
    // object is under test here.
    host::setJoystickSystem(nullptr);
    struct Case {
        const char* what;
        int device;
        u32 parts;
        int caps;  // the capabilities' result
        int read;  // the reading's result
    };
    // The results are written as plain numbers, so the test pins the values and not just the
    // constants. The last row shows the order of checks: device 0 has nothing attached, yet asking
    // for no parts gives 11 and not 167.
    const Case cases[] = {
        {"device 0 has nothing attached", 0, host::kJoystickReadAll, 167, 167},
        {"device 1 likewise", 1, host::kJoystickReadButtons, 167, 167},
        {"2 is no device number", 2, host::kJoystickReadAll, 2, 2},
        {"nor is -1", -1, host::kJoystickReadAll, 2, 2},
        {"a reading of nothing is a bad parameter before anything else", 0, 0, 167, 11},
    };
    for (const Case& c : cases) {
        JoystickCaps caps;
        JoystickReading r;
        EXPECT_EQ(host::joystickSystem().capabilities(c.device, caps), c.caps) << c.what;
        EXPECT_EQ(host::joystickSystem().read(c.device, c.parts, r), c.read) << c.what;
    }
}

TEST_F(ScriptedJoystickTest, PluggedDevicesAnswerWithTheirCapabilities) {
    EXPECT_EQ(&host::joystickSystem(), &dev->joysticks);
    JoystickCaps caps;
    EXPECT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickUnplugged);
    dev->joysticks.plug(0, true);
    dev->joysticks.plug(1, false, 4);
    // Only 0 and 1 are device numbers, so this must neither attach anything nor turn the later
    // answer for 2 into a success.
    dev->joysticks.plug(2);  // ignored
    ASSERT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickOk);
    // The second argument of plug gives the device a hat; without a third one it has 8 buttons.
    EXPECT_EQ(caps.flags, host::kJoystickHasHat);
    EXPECT_EQ(caps.buttons, 8);
    ASSERT_EQ(host::joystickSystem().capabilities(1, caps), host::kJoystickOk);
    EXPECT_EQ(caps.flags, 0u);
    EXPECT_EQ(caps.buttons, 4);
    EXPECT_EQ(host::joystickSystem().capabilities(2, caps), host::kJoystickBadDevice);
    host::headless::uninstall();
    EXPECT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickUnplugged);
    // TearDown uninstalls once more, so a back-end is put back for it and dev is renewed.
    dev = &host::headless::install();
}

TEST_F(ScriptedJoystickTest, ChangesArriveWhenDueAndReadingsFillWhatTheyAskFor) {
    dev->joysticks.plug(0, true);
    dev->joysticks.plug(1);
    dev->joysticks.move(100, 0, 1000, 70000);  // Y beyond the travel: 65535
    dev->joysticks.setButtons(100, 0, 0x81);
    dev->joysticks.setHat(150, 0, 4500);
    dev->joysticks.setHat(150, 1, 9000);  // device 1 has no hat
    JoystickReading r;
    // The clock has not reached 100 yet, so the queued changes must not show.
    ASSERT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickOk);
    EXPECT_EQ(r.x, 32768u) << "at rest before the script starts";
    EXPECT_EQ(r.buttons, 0u);
    EXPECT_EQ(r.hat, host::kJoystickHatCentred);

    dev->clock.set(100);
    JoystickReading part;
    // A marker value: a buttons-only reading that also wrote the axes would replace the 7.
    part.x = 7;
    ASSERT_EQ(read(0, host::kJoystickReadButtons, &part), host::kJoystickOk);
    EXPECT_EQ(part.buttons, 0x81u);
    EXPECT_EQ(part.x, 7u) << "an axis not asked for is left alone";
    EXPECT_EQ(dev->joysticks.lastParts(0), host::kJoystickReadButtons);

    dev->clock.set(150);
    ASSERT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickOk);
    EXPECT_EQ(r.x, 1000u);
    EXPECT_EQ(r.y, 65535u);
    EXPECT_EQ(r.hat, 4500u);
    ASSERT_EQ(read(1, host::kJoystickReadAll, &r), host::kJoystickOk);
    EXPECT_EQ(r.hat, host::kJoystickHatCentred);
    // Device 1's hat change counts as delivered although it had no effect.
    EXPECT_EQ(dev->joysticks.pending(), 0u);
    // Reads are counted per device: two full readings and one of the buttons, without the reading
    // of device 1.
    EXPECT_EQ(dev->joysticks.reads(0), 3);
}

TEST_F(ScriptedJoystickTest, PlannedFailuresAndUnpluggingFailReadings) {
    dev->joysticks.plug(0);
    // Exactly two readings fail, then the third succeeds with nothing reset in between.
    dev->joysticks.failReads(0, host::kJoystickNoDriver, 2);
    dev->joysticks.unplugAt(500, 0);
    JoystickReading r;
    EXPECT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickNoDriver);
    EXPECT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickNoDriver);
    EXPECT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickOk);
    EXPECT_EQ(read(0, 0, &r), host::kJoystickBadParameter);
    // A change is due at its very time, so at 500 the device is already gone.
    dev->clock.set(500);
    EXPECT_EQ(read(0, host::kJoystickReadAll, &r), host::kJoystickUnplugged);
    JoystickCaps caps;
    EXPECT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickUnplugged);
}

}  // namespace
