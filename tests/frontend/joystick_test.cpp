// Joysticks on the headless back-end's scripted devices: the button mask
// with its hat bits, read errors, numbers outside 0-1, the dead zone and
// scaling, and the three-step calibration with its prompts, preview and
// options line, driven by a scripted stick and keys on the fake clock.
#include "frontend/joystick.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/joystick.h"
#include "krx/files/strings.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "toolkit/window_fixture.h"

namespace {

using wintest::debugLog;

// What a background process saw during a calibration: the prompts in the
// order they opened and every place of the stick's preview.
struct Watch {
    // The same text seen on successive passes is entered once.
    std::vector<std::string> prompts;
    std::set<std::pair<int, int>> previewAt;
    // -2 stands for "not tried yet"; the calibrations in these tests return 0 or 1, so a real
    // result cannot be mistaken for it.
    int nestedResult = -2;  // calibrateJoystick called while one runs
    bool tryNested = false;
};
// Global because a background process takes no arguments. SetUp replaces it with a fresh one for
// the next test.
Watch g_watch;

// Runs whenever the input code calls its background processes, which is how a test sees into
// calibrateJoystick while that call has not yet returned.
void watchCalibration() {
    const char* prompt = joystickPromptText();
    if (prompt && (g_watch.prompts.empty() || g_watch.prompts.back() != prompt))
        g_watch.prompts.emplace_back(prompt);
    Rect r;
    // The rectangle is used only if the preview is open and the window manager could fill it in;
    // otherwise r is uninitialised.
    if (joystickPreviewWindow() >= 0 && wm_get_rect(joystickPreviewWindow(), &r) == 0)
        g_watch.previewAt.insert({r.left, r.top});
    // The result is stored only after the inner call returns. If that call polled the input
    // itself, this function would be entered again with -2 still in place and would call once
    // more, so the test relies on the inner call returning at once.
    if (g_watch.tryNested && g_watch.nestedResult == -2)
        g_watch.nestedResult = calibrateJoystick(0);
}

class JoystickTest : public wintest::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Sized so that 223 is the last index. The tests recognise a calibration prompt by the
        // text at its number, so these strings must differ from one another.
        std::vector<std::string> texts(224);
        texts[219] = "no stick";
        texts[220] = "cancelled";
        texts[221] = "first corner";
        texts[222] = "second corner";
        texts[223] = "centre";
        std::string error;
        dir.write("strings/zor_en.sdb", sdbtool::writeStringDatabase(texts, &error));
        ASSERT_EQ(error, "");
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
        g_watch = Watch{};
        // Added last, when the strings are loaded and the watch is empty.
        input_add_background(watchCalibration);
    }

    // Joystick 0 plugged in and found, at rest.
    void plugStick(bool hat = false) {
        // Plugged in before joystickInit, because that is where the sticks are probed; the device
        // alone does not make a stick present.
        dev->joysticks.plug(0, hat);
        joystickInit();
        ASSERT_EQ(joystickIsPresent(0), 1);
    }
    // Stick changes `at` ms from now.
    void stickTo(u32 at, u32 x, u32 y) { dev->joysticks.move(t0 + at, 0, x, y); }
    // Scheduled relative to t0, so a test has to set t0 from the clock before it uses this,
    // stickTo or escape.
    void buttons(u32 at, u32 bits) { dev->joysticks.setButtons(t0 + at, 0, bits); }
    // The key is let go 5 ms after it went down, which makes it a single stroke.
    void escape(u32 at) {
        script().press(t0 + at, wmtest::scan::kEscape);
        script().release(t0 + at + 5, wmtest::scan::kEscape);
    }
    // Counts text in the file, so an options file without any content is taken as not written.
    bool optionsWritten() { return !testsupport::readText(dir.file("options.cfg")).empty(); }

    u32 t0 = 0;
};

TEST_F(JoystickTest, TheMaskTakesButtonsAndAHatPointingExactlyOneWay) {
    plugStick(true);
    struct Case {
        const char* what;
        u32 buttons;  // the device's word, bit k = button k + 1
        u32 hat;      // hundredths of a degree
        int mask;
    };
    // The hat takes the bits 0x10 to 0x80, so buttons 5 to 8 have to make room: the device's 0xF0
    // becomes 0xF00. Hat and buttons are combined, as in 0x40 for back plus 0x1 for button 1,
    // giving 0x41. A hat counts only at exactly 0, 9000, 18000 or 27000.
    const Case cases[] = {
        {"buttons 1-4 keep their bits", 0x0F, 0xFFFF, 0x00F},
        {"buttons 5-8 move up to 0x100-0x800", 0xF0, 0xFFFF, 0xF00},
        {"hat forward", 0, 0, 0x10},
        {"hat right", 0, 9000, 0x20},
        {"hat back, with button 1", 0x1, 18000, 0x41},
        {"hat left", 0, 27000, 0x80},
        {"a diagonal hat sets no bit", 0, 4500, 0},
        {"nor does one a hundredth off", 0, 8999, 0},
        {"a centred hat sets none", 0, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        // Both changes are set for the present time, so the very next reading already sees them.
        dev->joysticks.setButtons(dev->clock.now(), 0, c.buttons);
        dev->joysticks.setHat(dev->clock.now(), 0, c.hat);
        EXPECT_EQ(joystickGetButtons(0), c.mask) << c.what;
        // The parts asked for are a bit mask: 0x80 for the buttons and 0x40 for the hat make 0xC0,
        // and the two axes add 0x1 and 0x2, which makes 0xC3.
        EXPECT_EQ(dev->joysticks.lastParts(0), 0xC0u) << c.what << ": buttons and the hat";
        int x = -1, y = -1, mask = -1;
        joystickGetRawPosition(0, &x, &y, &mask);
        EXPECT_EQ(mask, c.mask) << c.what;
        EXPECT_EQ(dev->joysticks.lastParts(0), 0xC3u) << c.what << ": the axes too";
        EXPECT_EQ(x, 32768) << c.what;
        // Set back to -1 so that the shorter overload has to write the mask itself and cannot pass
        // on the earlier value.
        mask = -1;
        joystickGetRawPosition(0, &mask);
        EXPECT_EQ(mask, c.mask) << c.what;
    }
}

TEST_F(JoystickTest, AStickWithoutAHatIsNotAskedForOne) {
    plugStick(false);
    dev->joysticks.setButtons(dev->clock.now(), 0, 0x3);
    EXPECT_EQ(joystickGetButtons(0), 0x3);
    // Only the button bit, without the hat's 0x40.
    EXPECT_EQ(dev->joysticks.lastParts(0), 0x80u);
    EXPECT_EQ(joystickRecord(0)->hasHat, false);
}

TEST_F(JoystickTest, ReadErrorsAreReportedAndReadAsZero) {
    plugStick();
    // The stick is off its rest position with a button down, so the zeros below can come only from
    // the failed reading.
    dev->joysticks.move(dev->clock.now(), 0, 1000, 2000);
    dev->joysticks.setButtons(dev->clock.now(), 0, 0x1);
    struct Case {
        int code;
        const char* line;
    };
    // The four codes with a name of their own are reported by it. Others are printed in decimal
    // and in hexadecimal, so 170 appears as "170 (aa)".
    const Case cases[] = {
        {2, "joystickGetRawPosition: joyGetPosEx returned MMSYSERR_BADDEVICEID\n"},
        {6, "joystickGetRawPosition: joyGetPosEx returned MMSYSERR_NODRIVER\n"},
        {11, "joystickGetRawPosition: joyGetPosEx returned MMSYSERR_INVALPARAM\n"},
        {167, "joystickGetRawPosition: joyGetPosEx returned JOYERR_UNPLUGGED\n"},
        {5, "Unknown error 5 (5)\n"},
        {170, "Unknown error 170 (aa)\n"},
    };
    for (const Case& c : cases) {
        debugLog().clear();
        // Two failures, one for joystickGetButtons and one for joystickGetRawPosition. That is why
        // the log must hold the line exactly twice, and why the reading after the loop succeeds.
        dev->joysticks.failReads(0, c.code, 2);
        EXPECT_EQ(joystickGetButtons(0), 0) << c.code;
        int x = -1, y = -1, mask = -1;
        joystickGetRawPosition(0, &x, &y, &mask);
        EXPECT_EQ(x, 0) << c.code;
        EXPECT_EQ(y, 0) << c.code;
        EXPECT_EQ(mask, 0) << c.code;
        EXPECT_EQ(debugLog(), std::string(c.line) + c.line);
    }
    EXPECT_EQ(joystickGetButtons(0), 1) << "the next reading works again";
}

TEST_F(JoystickTest, OnlyNumbersZeroAndOneAreJoysticks) {
    dev->joysticks.plug(0);
    dev->joysticks.plug(1);
    joystickInit();
    EXPECT_EQ(joystickIsPresent(1), 1);
    // 2 is the first number past the end, -1 is below the start, and 1000 is far outside.
    for (int j : {2, -1, 1000}) {
        debugLog().clear();
        EXPECT_EQ(joystickIsPresent(j), 0) << j;
        joystickSetCalibration(j, 0, 0, 65535, 65535, 32768, 32768, 64, 64);
        joystickSetRange(j, 5, 5);
        EXPECT_EQ(joystickIsCalibrated(j), 0) << j;
        EXPECT_EQ(joystickRecord(j), nullptr);
        EXPECT_EQ(joystickGetButtons(j), 0) << j;
        // The log was emptied at the top of the loop, so this also proves that the presence test
        // and both setters pass over a bad number silently; the one line comes from reading the
        // buttons.
        EXPECT_EQ(debugLog(), "joystickGetRawPosition: joystick id out of range\n") << j;
        int x = -1, y = -1, mask = -1;
        joystickGetPosition(j, &x, &y, &mask);
        // The bitwise or is 0 only if all three values are 0.
        EXPECT_EQ(x | y | mask, 0) << j;
    }
    // Two sticks were plugged in and probed once each. A larger sum would mean that a bad number
    // had reached a device.
    EXPECT_EQ(dev->joysticks.reads(0) + dev->joysticks.reads(1), 2) << "only the probes read";
}

TEST_F(JoystickTest, AProbeNeedsCapabilitiesAndOneReading) {
    dev->joysticks.plug(0, true);
    dev->joysticks.plug(1);
    // The device is plugged in and fails only when it is read, so being there is not enough to
    // count as present.
    dev->joysticks.failReads(1, host::kJoystickUnplugged);
    joystickInit();
    EXPECT_EQ(joystickIsPresent(0), 1);
    EXPECT_TRUE(joystickRecord(0)->hasHat);
    EXPECT_EQ(dev->joysticks.lastParts(0), 0xC3u);
    EXPECT_EQ(joystickIsPresent(1), 0) << "its first reading failed";
    // An absent stick reads as centred with no buttons, without a reading.
    int x = -1, y = -1, mask = -1;
    joystickGetPosition(1, &x, &y, &mask);
    EXPECT_EQ(x | y | mask, 0);
    // Still the one failed probe: the position call above did not go to the device.
    EXPECT_EQ(dev->joysticks.reads(1), 1);
}

TEST_F(JoystickTest, TheSupportIsReleasedOnlyWhenNoStickIsFound) {
    struct Case {
        bool plug0, plug1, failFirstRead0;
        int releases;
    };
    const Case cases[] = {
        {false, false, false, 1}, {true, false, false, 0}, {false, true, false, 0},
        {true, true, false, 0},   {true, false, true, 1},  // found but unreadable: not present
    };
    for (const Case& c : cases) {
        // Both sticks are removed first, so that a case does not inherit one from the case before.
        dev->joysticks.unplug(0);
        dev->joysticks.unplug(1);
        if (c.plug0) dev->joysticks.plug(0);
        if (c.plug1) dev->joysticks.plug(1);
        if (c.failFirstRead0) dev->joysticks.failReads(0, host::kJoystickUnplugged);
        // The count runs on over the cases, so a case is judged by the difference. The last case
        // expects a release although a stick is plugged in, because its probe failed.
        const int before = dev->joysticks.releases();
        joystickInit();
        EXPECT_EQ(dev->joysticks.releases() - before, c.releases)
            << c.plug0 << c.plug1 << c.failFirstRead0;
        EXPECT_EQ(joystickIsPresent(0), c.plug0 && !c.failFirstRead0 ? 1 : 0);
        EXPECT_EQ(joystickIsPresent(1), c.plug1 ? 1 : 0);
    }
}

TEST_F(JoystickTest, TheDeadZoneIsTheInnerFifthAndTheRestScalesToTheRange) {
    plugStick();
    // The arguments are the low X and Y, the high X and Y, the centre X and Y and the two ranges.
    joystickSetCalibration(0, 0, 0, 65535, 65535, 32768, 32768, 64, 64);
    const JoystickRecord* r = joystickRecord(0);
    // A bound lies a fifth of the way from the centre to the limit, in whole numbers: (0 - 32768)
    // / 5 + 32768 is 26215, and (65535 - 32768) / 5 + 32768 is 39321.
    EXPECT_EQ(r->deadLowX, 26215);
    EXPECT_EQ(r->deadHighX, 39321);
    EXPECT_EQ(r->deadLowY, 26215);
    EXPECT_EQ(r->deadHighY, 39321);
    struct Case {
        const char* what;
        u32 raw;
        int out;
    };
    // A reading loses its three lowest bits before it is scaled, so 65535 counts as 65528. What
    // lies past the dead zone is spread over the range: 64 x (65528 - 39321) / 26214 is 63.98 and
    // truncates to 63, so full deflection falls one short of 64. On the low side 19648 gives 64 x
    // -6567 / 26215, or -16.
    const Case cases[] = {
        {"the centre", 32768, 0},
        {"the dead zone's upper bound (read 39320) is in it", 39321, 0},
        {"39328 is past the bound, but 64 x 7 / 26214 is 0", 39328, 0},
        {"half-way out", 52432, 32},
        {"65535 reads as 65528: 63", 65535, 63},
        {"0: the low limit, -64", 0, -64},
        {"the lower bound, read as 26208: 64 x -7 / 26215 truncates to 0", 26215, 0},
        {"a quarter of the way back", 19648, -16},
    };
    for (const Case& c : cases) {
        dev->joysticks.move(dev->clock.now(), 0, c.raw, c.raw);
        // 99 lies outside the range of 64, so an output that was left unwritten would show up.
        int x = 99, y = 99, mask = 99;
        joystickGetPosition(0, &x, &y, &mask);
        EXPECT_EQ(x, c.out) << c.what;
        EXPECT_EQ(y, c.out) << c.what;
        EXPECT_EQ(mask, 0) << c.what;
    }
}

TEST_F(JoystickTest, PastTheLimitsThePositionIsTheRange) {
    plugStick();
    // Limits inside the travel; equal limits on Y are moved apart.
    joystickSetCalibration(0, 1000, 500, 60000, 500, 30000, 500, 64, 10);
    const JoystickRecord* r = joystickRecord(0);
    // Low and high Y were both 500. With no distance between them there would be nothing to divide
    // by when scaling, so the high one becomes 501.
    EXPECT_EQ(r->highY, 501);
    struct Case {
        const char* what;
        u32 rawX, rawY;
        int x, y;
    };
    // The two axes are limited independently and to their own ranges, 64 for X and 10 for Y. In
    // the last case 1000 is a multiple of 8 and survives the rounding, while 500 drops to 496 and
    // so falls below its limit.
    const Case cases[] = {
        {"below the low limit", 0, 0, -64, -10},
        {"above the high limit", 65535, 65535, 64, 10},
        {"on the X limit, Y (read as 496) below its limit", 1000, 500, -64, -10},
    };
    for (const Case& c : cases) {
        dev->joysticks.move(dev->clock.now(), 0, c.rawX, c.rawY);
        int x = 99, y = 99;
        joystickGetPosition(0, &x, &y, nullptr);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
    // Untrusted limits from the options file stay within int.
    joystickSetCalibration(0, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, 64, 64);
    EXPECT_EQ(joystickRecord(0)->lowY, INT_MAX - 1);
    int x = 99, y = 99;
    joystickGetPosition(0, &x, &y, nullptr);
    EXPECT_GE(x, -64);
    EXPECT_LE(y, 64);
}

TEST_F(JoystickTest, CalibrationTakesTheCornersAndTheCentreAndWritesThemDown) {
    plugStick();
    // calibrateJoystick does not return until it is finished, so the clock has to move by itself
    // for the scripted stick and button changes to come due.
    dev->clock.setAutoAdvance(1);
    t0 = dev->clock.now();
    stickTo(100, 1000, 2000);
    // A step is the stick moved, a button pressed and the button let go again. The release
    // matters: the next step waits for it, so that one press cannot answer two prompts. Buttons 1,
    // 2 and 8 are used in turn to show that the choice is free.
    buttons(120, 0x1);
    buttons(200, 0);
    stickTo(300, 64000, 63000);
    buttons(320, 0x2);
    buttons(400, 0);
    stickTo(500, 32768, 32000);
    buttons(520, 0x80);  // button 8
    buttons(600, 0);
    g_watch.tryNested = true;
    EXPECT_EQ(calibrateJoystick(0), 1);
    EXPECT_EQ(g_watch.nestedResult, 0) << "a calibration inside one returns at once";
    EXPECT_EQ(g_watch.prompts,
              (std::vector<std::string>{"first corner", "second corner", "centre"}));
    // The line holds the stick's number, then X and Y of the low corner, of the high corner and of
    // the centre, exactly as the stick reported them.
    EXPECT_EQ(testsupport::readText(dir.file("options.cfg")),
              "joystick = 0 1000 2000 64000 63000 32768 32000\n");
    const JoystickRecord* r = joystickRecord(0);
    EXPECT_TRUE(r->calibrated);
    EXPECT_EQ(r->deadLowX, 26415);   // (1000 - 32768) / 5 + 32768
    EXPECT_EQ(r->deadHighY, 38200);  // (63000 - 32000) / 5 + 32000
    EXPECT_EQ(r->rangeX, 64);
    EXPECT_NE(debugLog().find("calibrateJoystick Done\n"), std::string::npos);
    // The preview followed the stick from its start at the centre.
    EXPECT_TRUE(g_watch.previewAt.count({48, 101}));
    EXPECT_TRUE(g_watch.previewAt.count({192, 232}));
    EXPECT_TRUE(g_watch.previewAt.count({121, 165}));
    EXPECT_EQ(joystickPreviewWindow(), -1);
    // The last prompt closes by itself three seconds after it opened.
    ASSERT_NE(joystickPromptText(), nullptr);
    // From here the clock moves only as far as the test makes it, and 3100 ms is just past the
    // prompt's three seconds.
    dev->clock.setAutoAdvance(0);
    when = dev->clock.now();
    wait(3100);
    run();
    EXPECT_EQ(joystickPromptText(), nullptr);
}

TEST_F(JoystickTest, EscAtTheSecondStepCancelsAndWritesNothing) {
    plugStick();
    dev->clock.setAutoAdvance(1);
    t0 = dev->clock.now();
    stickTo(100, 1000, 2000);
    buttons(120, 0x1);
    buttons(150, 0);
    // The button was let go at 150, so at 400 the first step is over and the second corner is
    // being waited for.
    escape(400);
    EXPECT_EQ(calibrateJoystick(0), 0);
    // "cancelled" is not in the list although it is the prompt now open: it appeared after the
    // last background pass. The accepted first corner is dropped as well, so the record stays
    // uncalibrated.
    EXPECT_EQ(g_watch.prompts, (std::vector<std::string>{"first corner", "second corner"}));
    EXPECT_FALSE(optionsWritten());
    EXPECT_FALSE(joystickRecord(0)->calibrated);
    EXPECT_STREQ(joystickPromptText(), "cancelled");
    EXPECT_EQ(joystickPreviewWindow(), -1);
}

TEST_F(JoystickTest, EscEndsTheWaitForAButtonThatIsNeverLetGo) {
    plugStick();
    dev->clock.setAutoAdvance(1);
    t0 = dev->clock.now();
    // Must not be taken for an answer. If it were, the step would be over before button 5 goes
    // down at 120.
    buttons(100, 0x100);  // button 9: not one of the eight
    buttons(120, 0x10);   // button 5, held
    // At this time the press of button 5 has been accepted and the calibration is waiting for its
    // release, so this shows that Esc is also looked at in that wait.
    escape(300);
    EXPECT_EQ(calibrateJoystick(0), 0);
    EXPECT_EQ(g_watch.prompts, (std::vector<std::string>{"first corner"}));
    EXPECT_STREQ(joystickPromptText(), "cancelled");
    EXPECT_FALSE(optionsWritten());
}

TEST_F(JoystickTest, WithoutAJoystickCalibrationEndsAtOnce) {
    joystickInit();
    const int font = text_get_font();
    // 1 means that the call was not cancelled, not that a calibration was made: nothing is written
    // and the record stays uncalibrated.
    EXPECT_EQ(calibrateJoystick(0), 1);
    EXPECT_STREQ(joystickPromptText(), "no stick");
    EXPECT_NE(debugLog().find("calibrateJoystick Done\n"), std::string::npos);
    EXPECT_FALSE(optionsWritten());
    EXPECT_FALSE(joystickIsCalibrated(0));
    EXPECT_EQ(text_get_font(), font) << "the font is restored";
}

TEST_F(JoystickTest, ThePreviewFollowsAStickThatStartedBelow64) {
    plugStick();
    dev->clock.setAutoAdvance(1);
    t0 = dev->clock.now();
    stickTo(0, 0, 0);  // hard over when the preview opens
    stickTo(100, 1000, 2000);
    escape(300);
    EXPECT_EQ(calibrateJoystick(0), 0);
    // The start at 0, 0 puts the preview in its near corner. From there the reading 1000, 2000
    // already sends it to the far corner, whereas the same reading gives 48, 101 when the stick
    // started at its centre; the preview therefore depends on where the stick stood when it
    // opened.
    EXPECT_TRUE(g_watch.previewAt.count({46, 97}));
    EXPECT_TRUE(g_watch.previewAt.count({196, 238})) << "clamped to the picture";
}

TEST_F(JoystickTest, AStuckButtonIsGivenUpOnAfterItsPolls) {
    plugStick();
    // Held from the start. Each idle poll waits a millisecond, so the
    // polls take 100 s of the clock: the watchdog waits longer.
    dev->joysticks.setButtons(dev->clock.now(), 0, 0x1);
    // Twice the 100,000 ms that the polls take, so the watchdog cannot end the test before the
    // button is given up on.
    wmtest::watchdogDeadline() = dev->clock.now() + 200000;
    // The Esc is read by the first poll of the second step's release wait,
    // after the stuck button was given up on.
    struct Player {
        static void run() {
            // Both conditions are needed: the message shows that the first wait has been given up,
            // and the prompt shows that the second step is open. An Esc sent earlier would cancel
            // the calibration before the message could appear.
            if (debugLog().find("Button still pressed!\n") != std::string::npos &&
                joystickPromptText() && std::string(joystickPromptText()) == "second corner")
                input_push_key(27);
        }
    };
    input_remove_background(watchCalibration);
    input_add_background(Player::run);
    // The stuck button was given up on, yet the calibration went on to the second step; the 0
    // comes from the Esc pushed there.
    EXPECT_EQ(calibrateJoystick(0), 0);
    input_remove_background(Player::run);
    EXPECT_NE(debugLog().find("Button still pressed!\n"), std::string::npos);
}

}  // namespace
