// The window, text and picture operations on a running window system:
// design-space scaling, arguments to effects or errors, the program's
// window, the script output, and a window drawn by a script compared with
// its reference picture.
#include "winops_fixture.h"

#include <cstring>
#include <string>

#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"
#include "script/intrpret.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace scriptopstest {

namespace {

using IntwindowTest = WinOpsTest;

// Asks the window manager, through the slot's window id, where the window really lies, rather than
// the toolkit's own record. The index has to name an existing slot, since the result of
// windowSlotAt is used unchecked.
Rect platformRect(int index) {
    Rect r{};
    wm_get_rect(windowSlotAt(index)->windowId, &r);
    return r;
}

TEST_F(IntwindowTest, CoordinatesAreScaledFromTheDesignSpace) {
    // The window manager aligns script windows' left edges to 4 pixels, so
    // the left edge is compared only where the scaled x is aligned.
    struct Case {
        int screenW, screenH;
        int x, y, w, h;
        int left, top, width, height;  // left -1: not compared
    };
    // Each value is scaled as (screen x value + design - 1) / design in integers, with 640 for x
    // and width and 480 for y and height. In the last row y 5 gives (600 x 5 + 479) / 480 = 7 and
    // height 9 gives 12, while width 7 gives (800 x 7 + 639) / 640 = 9.
    const Case cases[] = {
        {640, 480, 12, 20, 100, 50, 12, 20, 100, 50},  // unchanged
        {800, 600, 1, 1, 320, 240, -1, 2, 400, 300},   // 1 -> 2, rounded up
        {800, 600, 0, 0, 320, 240, 0, 0, 400, 300},
        {800, 600, 3, 5, 7, 9, 4, 7, 9, 12},  // (800 x 3 + 639) / 640 = 4 ...
    };
    for (const Case& c : cases) {
        // The screen size has to be set before the script runs, since createwin scales by the size
        // in force when it makes the window.
        windowSetScreenSize(c.screenW, c.screenH);
        ASSERT_EQ(errorOf("push \"w\"\npush " + std::to_string(c.x) + "\npush " +
                          std::to_string(c.y) + "\npush " + std::to_string(c.w) + "\npush " +
                          std::to_string(c.h) + "\ncreatewin"),
                  "");
        // Besides returning the index, windowSelect makes the window current, and windowGetWidth
        // and windowGetHeight below report on the current window.
        const int index = windowSelect("w");
        ASSERT_GE(index, 0);
        const Rect r = platformRect(index);
        if (c.left >= 0) {
            EXPECT_EQ(r.left, c.left) << c.x;
        }
        EXPECT_EQ(r.top, c.top) << c.y;
        EXPECT_EQ(windowGetWidth(), c.width) << c.w;
        EXPECT_EQ(windowGetHeight(), c.height) << c.h;
    }
}

TEST_F(IntwindowTest, ArgumentsAndFailuresAsATable) {
    // The rows below name this window and run in order. The last row deletes it, so a new row that
    // needs "main" has to go above that one.
    ASSERT_EQ(errorOf("push \"main\"\npush 0\npush 0\npush 64\npush 48\ncreatewin"), "");
    struct Case {
        const char* body;
        // The whole message, compared exactly with any line end it carries; an empty text means
        // that the body runs without an error.
        const char* error;
    };
    // Colour parts do not follow one rule. The fills take the integers 0 and 1 as well as
    // fractions such as 0.5, and refuse 2, -1 and texts. settextcolor takes 1.0 and the integer 0
    // but refuses the integer 1. printrect gives the same message for the integer 3, which is out
    // of range, as for 1.0, which is of the wrong type.
    const Case cases[] = {
        {"push 5\nselect", "Invalid type given to select"},
        {"push \"nowhere\"\nselect", "Error selecing window nowhere\n"},
        {"push \"main\"\nselect", ""},
        {"push \"nowhere\"\ndeletewin", "Error deleting window nowhere\n"},
        {"push \"nowhere\"\npush 0\npush 0\npush 8\npush 8\nresizewin", "Couldn't resize window."},
        {"push \"nowhere\"\npush 0\npush 0\npush 8\npush 8\nscalewin", "Couldn't scale window."},
        {"push \"main\"\npush 0\npush 0\npush 0\npush 8\nresizewin", "Couldn't resize window."},
        {"push 1\npush 0\npush 1\nfillwin", ""},
        {"push 2\npush 0\npush 1\nfillwin", "Invalid red value given to fillwin"},
        {"push 1.0\npush -1\npush 0\nfillwin", "Invalid green value given to fillwin"},
        {"push 1.0\npush 0\npush \"b\"\nfillwin", "Invalid blue value given to fillwin"},
        {"push 1\npush 1\npush 4\npush 4\npush 0.5\npush 0\npush 1\nfillrect", ""},
        {"push 1\npush 1\npush 4\npush 4\npush 0.5\npush 0\npush 3\nfillrect",
         "Invalid blue value given to fillrect"},
        {"push 1\npush 1\npush 4\npush 4.0\npush 0.5\npush 0\npush 1\nfillrect",
         "Invalid arg 4 given to fillrect"},
        {"push \"1\"\npush 1\npush 4\npush 4\npush 0.5\npush 0\npush 1\nfillrect",
         "Invalid arg 1 given to fillrect"},
        {"push 3\nfillwin3x3", "Invalid type given to fillwin3x3"},
        {"push \"none.pcx\"\nfillwin3x3", "cannot load 3x3 file 'none.pcx'"},
        {"push 3\ndisplay", "Invalid type given to display"},
        {"push \"none.pcx\"\ndisplay", ""},  // the window system reports nothing
        {"push 3\ndisplayraw", "Invalid type given to displayraw"},
        {"push 7\npush 0\npush 0\npush 2\npush 2\ndisplaygfx", ""},  // draws nothing
        {"push 1\npush 2.0\ngotoxy", "Invalid operand given to gotoxy"},
        {"push 1\npush 2\ngotoxy", ""},
        {"push 5\npush 1\npush 2\npush 3\npush 4\npush 0\nformat",
         "Invalid arg 1 given to format\n"},
        {"push \"t\"\npush 1\npush 2\npush 3\npush 4\npush 0.0\nformat",
         "Invalid arg 6 given to format\n"},
        {"push \"t\"\npush 1.0\npush 2\npush 3\npush 4\npush 0\nformat",
         "Invalid arg 2 given to format\n"},
        {"push \"t\"\npush 1\npush 2\npush 30\npush 10\npush 0\nformat", ""},
        {"push 42\npush 30\npush 3\nprintrect", "Invalid arg 3 given to printrect, expecting int"},
        {"push 42\npush 30\npush 1.0\nprintrect",
         "Invalid arg 3 given to printrect, expecting int"},
        {"push 42\npush \"30\"\npush 0\nprintrect",
         "Invalid arg 2 given to printrect, expecting int"},
        {"push 1.0\nsetfont", "Invalid arg 1 given to setfont"},
        {"push 0\nsetfont", ""},
        {"push \"x\"\nsetflags", "Invalid arg 1 given to setflags"},
        {"push 1\npush 0\npush 0\nsettextcolor", "Invalid type given to settextcolor"},
        {"push 1.0\npush 0\npush 0.5\nsettextcolor", ""},
        {"push 0\npush 0\npush 2\nsethighlightcolor", "Invalid type given to sethighlightcolor"},
        {"push 0\npush 0.5\npush 0\nsethighlightcolor", ""},
        {"push \"main\"\ndeletewin", ""},
    };
    // Each body runs as a program of its own, and a failing row does not stop the rows after it.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

// The last pushed argument is the first one off the stack, yet the message names the earliest bad
// one in pushing order. With 2, 0, 2 for fillwin both red and blue are bad and red is reported;
// for fillrect a bad position or size is named before a bad colour.
TEST_F(IntwindowTest, WithSeveralBadArgumentsTheFirstListedMessageWins) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"push 2\npush 0\npush 2\nfillwin", "Invalid red value given to fillwin"},
        {"push 0\npush 2\npush 2\nfillwin", "Invalid green value given to fillwin"},
        {"push 1.0\npush 0\npush 0\npush 0\npush 0\npush 0\npush 2\nfillrect",
         "Invalid arg 1 given to fillrect"},
        {"push 0\npush 0\npush 0\npush 1.0\npush 0\npush 0\npush 2\nfillrect",
         "Invalid arg 4 given to fillrect"},
        {"push 0\npush 0\npush 0\npush 0\npush 2\npush 0\npush 2\nfillrect",
         "Invalid red value given to fillrect"},
        {"push 5\npush 0\npush 0\npush 0\npush 0\npush 1.0\nformat",
         "Invalid arg 1 given to format\n"},
        {"push \"t\"\npush 0\npush 1.0\npush 0\npush 0\npush 1.0\nformat",
         "Invalid arg 3 given to format\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

TEST_F(IntwindowTest, AWindowBeyondTheSixteenIsRefused) {
    std::string body;
    // Takes every slot in one program, which works only if the test starts without any window.
    for (int i = 0; i < kWindowSlots; ++i)
        body += "push \"w" + std::to_string(i) + "\"\npush 0\npush 0\npush 8\npush 8\ncreatewin\n";
    ASSERT_EQ(errorOf(body), "");
    // A second program asks for one more window. The first program's windows still hold their
    // slots after its main block has ended, so the call is refused.
    EXPECT_EQ(errorOf("push \"one more\"\npush 0\npush 0\npush 8\npush 8\ncreatewin"),
              "Couldn't create window.");
}

TEST_F(IntwindowTest, FillsWorkOnTheProgramsWindow) {
    // The main block only makes the two windows and leaves the program on "a"; the fill waits in a
    // procedure so that the test can change the current window before it runs.
    ScriptProgram* p = run(R"(
.proc fill()
    push 1
    push 0
    push 1
    fillwin
.end
.main
    push "a"
    push 0
    push 0
    push 16
    push 16
    createwin
    push "b"
    push 0
    push 0
    push 16
    push 16
    createwin
    push "a"
    select
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
    // The order of these two calls matters: the last one selected stays current, so the toolkit is
    // on "b" while the program still belongs to "a".
    const int a = windowSelect("a");
    const int b = windowSelect("b");  // another window is current
    // Calls the procedure without arguments on the program whose main block has already ended. A
    // fill that used the toolkit's current window would colour "b".
    interpretCallProc(p, static_cast<u32>(interpretFindProc(p, "fill")), nullptr, 0);
    // The inverse map is indexed by a 15-bit colour with five bits each for red, green and blue
    // from the top. Full red and blue without green is 31 x 1024 + 31 = 31775, and the entry is
    // the palette index that the fill should leave in the buffer.
    const u8 magenta = color_inverse_map[(31 << 10) | 31];
    EXPECT_EQ(pixel(a, 5, 5), magenta);
    EXPECT_NE(pixel(b, 5, 5), magenta);
    // The call switched the toolkit to the program's own window and left it there, although "b"
    // was current before.
    EXPECT_EQ(windowGetCurrent(), a);
}

TEST_F(IntwindowTest, SelectSendsTheOutputToTheWindowAndDeleteAdoptsThePoppedOne) {
    windowSetScreenSize(640, 480);
    // The program selects "first", then "second", and deletes "second" while it is its own window,
    // so it has to fall back on the earlier selection.
    ScriptProgram* p = run(R"(
.main
    push "first"
    push 0
    push 0
    push 80
    push 20
    createwin
    push "second"
    push 0
    push 40
    push 80
    push 20
    createwin
    push "first"
    select
    push "second"
    select
    push 4
    push 4
    gotoxy
    push 42
    print
    push "second"
    deletewin
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
    // Output still goes to the window printer after the selected window has been deleted.
    EXPECT_EQ(interpretGetOutputHook(), windowScriptPrint);
    EXPECT_EQ(p->windowIndex, windowSelect("first"));
}

TEST_F(IntwindowTest, PrintRectOfAnIntegerPrintsItsDigits) {
    windowSetScreenSize(640, 480);
    ScriptProgram* p = run(R"(
.main
    push "a"
    push 0
    push 0
    push 64
    push 16
    createwin
    push "a"
    select
    push 2
    push 2
    gotoxy
    push 42
    push 60
    push 0
    printrect
.end
)");
    // A failed program could leave window "a" missing or blank, so the test stops here with the
    // log before comparing anything.
    ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
    // The same text printed by hand into a twin window.
    ASSERT_GE(windowCreate("twin", 0, 0, 64, 16, color_inverse_map[0], 0), 0);
    // The cursor and print calls take no window and work on the current one, so the twin has to be
    // selected first. Its size, cursor position, print width 60 and alignment 0 repeat the
    // script's values, because the buffers are compared byte for byte.
    windowSelect("twin");
    windowGotoXY(2, 2);
    windowPrintRectAtCursor("42", 60, 0);
    const std::vector<u8> printed = buffer(windowSelect("a"));
    EXPECT_EQ(printed, buffer(windowSelect("twin")));
    // Compares the buffer with one filled with its own first byte; without this, two windows left
    // blank would pass as equal.
    EXPECT_NE(printed, std::vector<u8>(printed.size(), printed[0]));  // something was drawn
}

TEST_F(IntwindowTest, AFramedWindowWithAPictureAndText) {
    // A 9 x 9 frame picture: corners 200, edges 150, centre 100.
    std::vector<u8> frame(81);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Counts on how many axes the pixel lies outside the middle third: (0, 0) gives 2 and
            // is a corner, (4, 0) gives 1 and is an edge, (4, 4) gives 0 and is the centre.
            const int edges = (x < 3 || x >= 6) + (y < 3 || y >= 6);
            frame[static_cast<size_t>(y) * 9 + x] = static_cast<u8>(edges == 2   ? 200
                                                                    : edges == 1 ? 150
                                                                                 : 100);
        }
    putPicture("frame.pcx", 9, 9, frame);
    std::vector<u8> badge(16 * 8);
    // All rows are alike and the columns climb from 40 to 160 in steps of 8, so a shifted or
    // mirrored copy shows in the picture.
    for (size_t i = 0; i < badge.size(); ++i) badge[i] = static_cast<u8>(40 + (i % 16) * 8);
    putPicture("badge.pcx", 16, 8, badge);
    // At the design size nothing is scaled, so the script's numbers are pixels in the reference
    // picture.
    windowSetScreenSize(640, 480);
    // Both pictures are stored before this run because the script loads them by name. The frame
    // fill comes first, since the badge and the text are drawn over it; format takes the text,
    // then x, y, width, height and the alignment.
    ScriptProgram* p = run(R"(
.main
    push "panel"
    push 10
    push 10
    push 96
    push 48
    createwin
    push "panel"
    select
    push "frame.pcx"
    fillwin3x3
    push "badge.pcx"
    push 8
    push 8
    push 16
    push 8
    displaygfx
    push 1.0
    push 1.0
    push 0
    settextcolor
    push "HELLO"
    push 8
    push 24
    push 80
    push 10
    push 2
    format
    showwin
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
    EXPECT_MATCHES_REFERENCE("scriptops_framed_window.png", windowPicture(windowSelect("panel")));
}

}  // namespace

}  // namespace scriptopstest

namespace scriptopstest {

namespace {

bool g_fadeBusy = false;
int g_firstPalette = -1;  // the first polled palette's first green: -1 not seen yet

// Runs as an input background process, and so from inside the fade's own loop. Polls made while no
// program is current or the current one is not busy are ignored.
void watchFade() {
    const ScriptProgram* p = interpretCurrentProgram();
    if (!p || !(p->flags & kProgBusy)) return;
    g_fadeBusy = true;
    // Three bytes make an entry, so entry 200's green is byte 601. Only the first busy poll is
    // kept, because later ones see a fade already under way.
    if (g_firstPalette < 0) g_firstPalette = color_get_palette()[3 * 200 + 1];
}

TEST_F(IntwindowTest, FadesKeepTheProgramBusyAndEndOnTheirTarget) {
    g_fadeBusy = false;
    input_add_background(watchFade);
    // Lets the test clock run on by itself during the fades; it is set back to 0 before the
    // argument checks.
    dev->clock.setAutoAdvance(3);
    u8 grey[768];
    // Copied before any fade, this is the palette that fadein has to end on, byte for byte.
    std::memcpy(grey, color_table_palette, sizeof grey);
    ScriptProgram* p = run(".main\n    push 40\n    fadeout\n.end\n");
    EXPECT_FALSE(p->flags & (kProgBusy | kProgFailed));
    EXPECT_TRUE(g_fadeBusy);
    const u8 black[768] = {};
    EXPECT_EQ(std::memcmp(color_get_palette(), black, sizeof black), 0);

    g_fadeBusy = false;
    // Puts the full palette back on the screen, so that the black seen at the first poll must come
    // from fadein itself and not from the fadeout before it.
    color_set_palette(grey);
    // The fadeout has already stored a value here, and watchFade stores only while this is
    // negative.
    g_firstPalette = -1;
    p = run(".main\n    push 40\n    fadein\n.end\n");
    EXPECT_TRUE(g_fadeBusy);
    EXPECT_EQ(g_firstPalette, 0);  // black first, however the screen was
    EXPECT_EQ(std::memcmp(color_get_palette(), grey, sizeof grey), 0);
    dev->clock.setAutoAdvance(0);

    EXPECT_EQ(errorOf("push 1.0\nfadein"), "Invalid type given to fadein\n");
    EXPECT_EQ(errorOf("push \"x\"\nfadeout"), "Invalid type given to fadein\n");
    EXPECT_EQ(errorOf("push 3\nloadpalettetable"), "Invalid type given to loadpalettetable");
    // Only the presence of an error is checked here, not its text.
    EXPECT_NE(errorOf("push \"none.pal\"\nloadpalettetable"), "");
    EXPECT_EQ(errorOf("push \"color.pal\"\nloadpalettetable"), "");
}

}  // namespace

}  // namespace scriptopstest
