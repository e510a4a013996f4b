// The sdl joysticks, driven through SDL's own virtual joystick: the axes
// moved onto 0-65535, the first eight buttons, the hat in hundredths of a
// degree, and unplugging.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/joystick.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_joystick.h"

namespace {

using host::JoystickCaps;
using host::JoystickReading;

// Whether the device library SDL's joystick support loads is mapped.
bool deviceLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libudev.so") != std::string::npos) return true;
    return false;
}

class SdlJoystickTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::sdl::install()); }
    void TearDown() override { host::sdl::uninstall(); }
};

TEST(SdlJoystickHat, HatBitsBecomeHundredthsOfADegree) {
    struct Case {
        int bits;  // SDL's up 1, right 2, down 4, left 8
        u32 hundredths;
    };
    const Case cases[] = {{1, 0},      {3, 4500},  {2, 9000},  {6, 13500},  {4, 18000},
                          {12, 22500}, {8, 27000}, {9, 31500}, {0, 0xFFFF}, {5, 0xFFFF}};
    for (const Case& c : cases) EXPECT_EQ(host::sdl::hatHundredths(c.bits), c.hundredths) << c.bits;
}

TEST_F(SdlJoystickTest, AVirtualStickReadsAsDeviceZeroUntilItIsUnplugged) {
    JoystickCaps caps;
    if (host::joystickSystem().capabilities(0, caps) != host::kJoystickUnplugged)
        GTEST_SKIP() << "a joystick is attached to this machine";
    const int index = host::sdl::attachVirtualJoystick(10, true);
    ASSERT_GE(index, 0);
    ASSERT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickOk);
    EXPECT_EQ(caps.flags, host::kJoystickHasHat);
    EXPECT_EQ(caps.buttons, 10);
    EXPECT_EQ(host::joystickSystem().capabilities(1, caps), host::kJoystickUnplugged);

    // Hard left and back, buttons 1, 8 and 9 (the ninth is not read), the
    // hat right and forward.
    ASSERT_TRUE(host::sdl::setVirtualJoystick(index, -32768, 32767, 0x181, 3));
    JoystickReading r;
    ASSERT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickOk);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 65535u);
    EXPECT_EQ(r.buttons, 0x81u);
    EXPECT_EQ(r.hat, 4500u);

    ASSERT_TRUE(host::sdl::setVirtualJoystick(index, 0, 0, 0, 0));
    ASSERT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickOk);
    EXPECT_EQ(r.x, 32768u);
    EXPECT_EQ(r.buttons, 0u);
    EXPECT_EQ(r.hat, host::kJoystickHatCentred);

    ASSERT_TRUE(host::sdl::detachVirtualJoystick(index));
    EXPECT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickUnplugged);
    EXPECT_EQ(host::joystickSystem().read(2, host::kJoystickReadAll, r), host::kJoystickBadDevice);
}

// The library loaded ahead at the back-end's install is SDL's to keep or
// unload: shut without sticks, or never started, it is unloaded as before.
TEST(SdlJoystickPreload, TheLibraryLeavesWithTheSupportOrTheBackEnd) {
    if (deviceLibraryMapped()) GTEST_SKIP() << "the device library is loaded by another";
    for (bool query : {true, false}) {
        SCOPED_TRACE(query ? "queried and released" : "never queried");
        ASSERT_TRUE(host::sdl::install());
        if (query) {
            JoystickCaps caps;
            const int answer = host::joystickSystem().capabilities(0, caps);
            if (answer != host::kJoystickUnplugged) {
                host::sdl::uninstall();
                GTEST_SKIP() << "a joystick is attached to this machine";
            }
            host::joystickSystem().release();
            EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
            EXPECT_FALSE(deviceLibraryMapped());
        }
        host::sdl::uninstall();
        EXPECT_FALSE(deviceLibraryMapped());
    }
}

TEST_F(SdlJoystickTest, ReleasedWithoutSticksItShutsUntilTheNextQuery) {
    JoystickCaps caps;
    if (host::joystickSystem().capabilities(0, caps) != host::kJoystickUnplugged ||
        host::joystickSystem().capabilities(1, caps) != host::kJoystickUnplugged)
        GTEST_SKIP() << "a joystick is attached to this machine";
    ASSERT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    host::joystickSystem().release();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    host::joystickSystem().release();  // twice is harmless

    // A stick plugged in meanwhile is not read until the next query finds it.
    const int index = host::sdl::attachVirtualJoystick(4, false);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(host::sdl::setVirtualJoystick(index, 32767, 0, 0x2, 0));
    JoystickReading r;
    EXPECT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickUnplugged);
    ASSERT_EQ(host::joystickSystem().capabilities(0, caps), host::kJoystickOk);
    EXPECT_EQ(caps.buttons, 4);
    ASSERT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickOk);
    EXPECT_EQ(r.x, 65535u);
    EXPECT_EQ(r.buttons, 0x2u);

    // With a stick open, a release keeps the support running.
    host::joystickSystem().release();
    ASSERT_EQ(host::joystickSystem().read(0, host::kJoystickReadAll, r), host::kJoystickOk);
    EXPECT_EQ(r.buttons, 0x2u);
    ASSERT_TRUE(host::sdl::detachVirtualJoystick(index));
}

}  // namespace
