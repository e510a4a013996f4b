// Between key codes and scan codes: the fixed codes of the game, the
// layout's rows, and the s2a table's passes.
#include <gtest/gtest.h>

#include "frontend/key.h"
#include "frontend/scancode.h"
#include "frontend_fixture.h"
#include "krx/input/keyboard.h"

namespace fronttest {
namespace {

using ScanCodes = FrontendTest;

// Every row is one conversion in one direction, checked against a single table built by
// scanCodeInit, and its text is printed when the row fails.
TEST_F(ScanCodes, BothWaysAsATable) {
    scanCodeInit();
    struct Case {
        const char* what;
        int code;  // key code for a2s, scan code for s2a
        bool toScan;
        int expected;
    };
    // The two directions report a miss differently: a2s gives -1, while s2a gives 0, both for a
    // scan code nothing maps to and for one outside the table. Joystick controls lie 273 below
    // their key codes, so 529 gives 256 and 532 gives 259.
    const Case cases[] = {
        {"joystick button 1 to its control", 529, true, 256},
        {"its control back to the button", 256, false, 529},
        {"joystick button 4", 532, true, 259},
        {"the hat has no scan code", 533, true, -1},
        {"nor have buttons 5-8", 540, true, -1},
        {"keypad 0", 512, true, 82},
        {"keypad 4", 516, true, 75},
        {"keypad 6 follows keypad 4", 517, true, 77},
        {"keypad 9", 520, true, 73},
        {"keypad /", 526, true, 181},
        {"Alt and Ctrl are the left keys", 527, true, 56},
        {"Ctrl", 528, true, 29},
        {"Up is fixed", 328, true, 200},
        {"Down", 336, true, 208},
        {"a letter by the layout's row", 'a', true, 30},
        {"its capital by the same row", 'A', true, 30},
        {"the A key reads as the small letter", 30, false, 'a'},
        {"the 1 key as the digit, not '!'", 2, false, '1'},
        {"Up reads as the game's code", 200, false, 328},
        {"keypad 8 as a combination of pass 3", 72, false, 408},
        {"a scan code no code reaches", 84, false, 0},
        {"outside the table", 600, false, 0},
        {"below it", -1, false, 0},
        {"a code the layout does not produce", 1000, true, -1},
    };
    for (const Case& c : cases) {
        const int got = c.toScan ? a2s(c.code) : s2a(c.code);
        EXPECT_EQ(got, c.expected) << c.what;
    }
    EXPECT_TRUE(logHas(" s2a(256,529) a2s(529,-1) ")) << "each s2a call is written";
    scanCodeShutdown();
    // The same control gave 529 above, so the 0 comes from the released table and not from an
    // unknown code.
    EXPECT_EQ(s2a(256), 0) << "no table";
}

TEST_F(ScanCodes, TheTableReflectsTheLayoutAtItsStart) {
    kb_set_layout(2);  // German: Y and Z change places
    scanCodeInit();
    EXPECT_EQ(s2a(0x15), 'z');
    EXPECT_EQ(s2a(0x2C), 'y');
    // Changing the layout after the table is built sets the two directions apart: s2a(0x2C) would
    // still give the German 'y', although a2s('z') now gives 0x2C.
    kb_set_layout(0);
    EXPECT_EQ(s2a(0x15), 'z') << "built once";
    EXPECT_EQ(a2s('z'), 0x2C) << "a2s asks the current layout";
}

}  // namespace
}  // namespace fronttest
