// The button, region and pointer operations on a running window system.
#include "winops_fixture.h"

#include <string>

#include "krx/input/mouse.h"
#include "script/intrpret.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"

namespace scriptopstest {

namespace {

// Runs short scripts that add, set, call and delete regions and buttons and drive the pointer,
// then compares the reported error text and the window state with what is expected. Setup creates
// and selects a window named "pad". Most later scripts name no window, so they act on whichever
// one is selected. Error tables go through errorOf, where an empty string means success; tests
// that need procedures to run keep the program and let it run on. The helpers read pad's slot
// directly, so a check sees what the operations left there and not just what they reported.
class IntbuttonTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        // Scripts give positions in 640 x 480 units. At this screen size a unit is one pixel, so
        // the tests can compare coordinates unscaled; those about scaling switch to 800 x 600
        // themselves.
        windowSetScreenSize(640, 480);
        ASSERT_EQ(errorOf("push \"pad\"\npush 0\npush 0\npush 200\npush 100\ncreatewin\n"
                          "push \"pad\"\nselect"),
                  "");
        // Selecting by name also returns the window's index, which the helpers below need to find
        // the slot.
        pad = windowSelect("pad");
    }
    WindowSlot* slot() { return windowSlotAt(pad); }
    // The slot's list can hold null entries, so its size is not the number of regions.
    int regionCount() {
        int n = 0;
        for (const Region* r : slot()->regions) n += r != nullptr;
        return n;
    }
    // Returns the first region whose name matches, or null when there is none, so callers assert
    // on the result before they read it.
    const Region* region(const char* name) {
        for (const Region* r : slot()->regions)
            if (r && windowNameEquals(r->name, name)) return r;
        return nullptr;
    }
    // The result points at an element of the slot's own list. Look the button up again after
    // adding or deleting one instead of keeping the pointer.
    const WindowButton* button(const char* name) {
        for (const WindowButton& b : slot()->buttons)
            if (windowNameEquals(b.name, name)) return &b;
        return nullptr;
    }
    // Stays -1 until SetUp has created and selected the window.
    int pad = -1;
};

// One table row: a script body and the exact text errorOf must return for it, trailing line break
// included. An empty text means the operation succeeds.
struct Case {
    const char* body;
    const char* error;
};

// The last number pushed counts the elements before it: a name and three x, y pairs make 7. The
// pairs come off the stack last first, so (10,10), (50,10), (30,40) are stored as (30,40),
// (50,10), (10,10).
TEST_F(IntbuttonTest, RegionsAreBuiltFromTheLastPointToTheFirst) {
    EXPECT_EQ(errorOf("push \"tri\"\npush 10\npush 10\npush 50\npush 10\npush 30\npush 40\npush 7\n"
                      "addregion"),
              "");
    const Region* r = region("tri");
    ASSERT_NE(r, nullptr);
    // Three points and the first again, which closing the region adds.
    ASSERT_EQ(r->pointCount, 4);
    EXPECT_EQ(r->points[0].x, 30);
    EXPECT_EQ(r->points[0].y, 40);
    EXPECT_EQ(r->points[2].x, 10);
    EXPECT_EQ(r->points[2].y, 10);
    EXPECT_EQ(r->points[3].x, 30);
    EXPECT_EQ(r->minX, 10);
    EXPECT_EQ(r->maxY, 40);
    // The integer 0 for a name: an unnamed region.
    EXPECT_EQ(errorOf("push 0\npush 1\npush 1\npush 2\npush 2\npush 5\naddregion"), "");
    // A count of 5 is a name and two points, so even two points make a region. It joins "tri"
    // instead of replacing it.
    EXPECT_EQ(regionCount(), 2);
}

// The count must be an odd integer, since the name adds one to the pairs: 6 leaves no room for a
// name, and 1 leaves no points. The name lies beneath the points on the stack. It may be a string
// or the integer 0, but not 4 or 1.0.
TEST_F(IntbuttonTest, AFailingAddRegionLeavesNoRegion) {
    const Case cases[] = {
        {"push \"r\"\npush 1\npush 1\npush 2\npush 2\npush 3\npush 3\npush 6\naddregion",
         "Unnamed regions not allowed\n"},
        {"push \"r\"\npush 1\npush 1\npush 3.0\naddregion",
         "Invalid number of elements given to region"},
        {"push \"r\"\npush 1\naddregion", "addregion call without enough points!"},
        {"push \"r\"\npush 1\npush 1\npush 2\npush 2.5\npush 5\naddregion",
         "Invalid y value given to region"},
        {"push \"r\"\npush 1\npush 1\npush \"2\"\npush 2\npush 5\naddregion",
         "Invalid x value given to region"},
        {"push 4\npush 1\npush 1\npush 2\npush 2\npush 5\naddregion",
         "Invalid name given to region"},
        {"push 1.0\npush 1\npush 1\npush 2\npush 2\npush 5\naddregion",
         "Invalid name given to region"},
    };
    // The region count is checked after each row, so a half-built region is reported against the
    // script that left it.
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        EXPECT_EQ(regionCount(), 0) << c.body;
    }
    // A region begun afterwards is whole.
    EXPECT_EQ(
        errorOf("push \"ok\"\npush 1\npush 1\npush 9\npush 1\npush 5\npush 9\npush 7\naddregion"),
        "");
    // Three points and the closing one. Points left over from a failed call above would make this
    // larger.
    EXPECT_EQ(region("ok")->pointCount, 4);
}

// The rows share one region "r" and run in order. Valid calls are followed by invalid ones on the
// same region, so the checks after the table also show that a refused call changed nothing.
// Deleting a region that does not exist is no error, whereas deletebutton reports one.
TEST_F(IntbuttonTest, RegionOperationsAsATable) {
    ASSERT_EQ(
        errorOf("push \"r\"\npush 0\npush 0\npush 50\npush 0\npush 50\npush 50\npush 7\naddregion"),
        "");
    const Case cases[] = {
        {"push \"r\"\npush 6\naddregionflag", ""},
        {"push \"r\"\npush 6.0\naddregionflag", "Invalid arg 2 given to addregionflag"},
        {"push 1\npush 6\naddregionflag", "Invalid arg 1 given to addregionflag"},
        {"push \"x\"\npush 6\naddregionflag", "Error setting flag on region x"},
        {"push \"r\"\npush 1\npush 2\npush 3\npush 4\naddregionproc", ""},
        {"push \"r\"\npush 1\npush 2\npush 3\npush 4.0\naddregionproc",
         "Invalid procedure 4 name given to addregionproc"},
        {"push \"r\"\npush \"1\"\npush 2\npush 3\npush 4\naddregionproc",
         "Invalid procedure 1 name given to addregionproc"},
        {"push 0\npush 1\npush 2\npush 3\npush 4\naddregionproc",
         "Invalid name given to addregionproc"},
        {"push \"x\"\npush 1\npush 2\npush 3\npush 4\naddregionproc",
         "Error setting procedures to region x\n"},
        {"push \"r\"\npush 5\npush 6\naddregionrightproc", ""},
        {"push \"r\"\npush 5\npush 0.0\naddregionrightproc",
         "Invalid procedure 2 name given to addregionrightproc"},
        {"push \"r\"\npush 0.0\npush 6\naddregionrightproc",
         "Invalid procedure 1 name given to addregionrightproc"},
        {"push 2\npush 5\npush 6\naddregionrightproc", "Invalid name given to addregionrightproc"},
        {"push \"x\"\npush 5\npush 6\naddregionrightproc",
         "Error setting right button procedures to region x\n"},
        {"push 3\ncheckregion", "Invalid arg 1 given to checkregion();\n"},
        {"push 5\ndeleteregion", "Invalid type given to deleteregion"},
        {"push \"x\"\ndeleteregion", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
    const Region* r = region("r");
    ASSERT_NE(r, nullptr);
    // The value from the valid row; the row after it, with 6.0, was refused and left it alone.
    EXPECT_EQ(r->flags, 6u);
    // enter, leave, press, release in the script's order.
    EXPECT_EQ(r->enterProc, 1);
    EXPECT_EQ(r->leaveProc, 2);
    EXPECT_EQ(r->pressProc, 3);
    EXPECT_EQ(r->releaseProc, 4);
    // The two refused calls that followed, each with one good and one bad procedure, must not have
    // stored their good half.
    EXPECT_EQ(r->rightPressProc, 5);
    EXPECT_EQ(r->rightReleaseProc, 6);
    EXPECT_NE(r->owner, 0u);
}

// Only the enter procedure of "r" is set and the other three are 0, so the selector 2 given to
// callregionproc must stand for entering. checkregion pushes 1 for a region that exists and 0 for
// one that does not.
TEST_F(IntbuttonTest, CheckCallAndDeleteRegions) {
    ScriptProgram* p = run(R"(
.proc entered()
    push "entered"
    optrace
.end
.main
    push "r"
    push 0
    push 0
    push 50
    push 0
    push 50
    push 50
    push 7
    addregion
    push "s"
    push 0
    push 0
    push 9
    push 9
    push 5
    addregion
    push "r"
    push entered
    push 0
    push 0
    push 0
    addregionproc
    push "r"
    checkregion
    optrace
    push "nothing"
    checkregion
    optrace
    push "r"
    push 2
    callregionproc
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
    interpretRun(p, 1000);  // the interrupt callregionproc made
    // The two checkregion results come first, then the text traced by the region's procedure.
    EXPECT_EQ(traced(), (std::vector<std::string>{"i:1", "i:0", "s:entered"}));
    EXPECT_EQ(errorOf("push \"s\"\ndeleteregion"), "");
    // Deleting by name took "s" and left "r".
    EXPECT_EQ(regionCount(), 1);
    // The integer -1 deletes all regions of the window; another integer, such as the 5 in the
    // table above, is refused.
    EXPECT_EQ(errorOf("push -1\ndeleteregion"), "");
    EXPECT_EQ(regionCount(), 0);
}

// The screen is made 800 x 600 before the button is added, so its numbers are scaled by 1.25. The
// rows then work on that one button in order, and refused calls must leave its size, flag and
// procedures as they were.
TEST_F(IntbuttonTest, ButtonOperationsAsATable) {
    // The picture exists, so the addbuttongfx rows fail because of their arguments or the button's
    // name, not because of a missing file.
    putPicture("up.pcx", 4, 4, std::vector<u8>(16, 77));
    windowSetScreenSize(800, 600);
    ASSERT_EQ(errorOf("push \"b\"\npush 8\npush 8\npush 64\npush 32\naddbutton"), "");
    const Case cases[] = {
        {"push \"b\"\npush 8\npush 8\npush 64\npush 32.0\naddbutton",
         "Invalid height given to addbutton"},
        {"push \"b\"\npush 8\npush 8\npush \"64\"\npush 32\naddbutton",
         "Invalid width given to addbutton"},
        {"push \"b\"\npush 8\npush 8.0\npush 64\npush 32\naddbutton",
         "Invalid y given to addbutton"},
        {"push \"b\"\npush 0.0\npush 8\npush 64\npush 32\naddbutton",
         "Invalid x given to addbutton"},
        {"push 1\npush 8\npush 8\npush 64\npush 32\naddbutton", "Invalid name given to addbutton"},
        {"push \"b\"\npush \"OK\"\naddbuttontext", ""},
        {"push \"b\"\npush 1\naddbuttontext", "Invalid text string given to addbuttontext"},
        {"push 1\npush \"OK\"\naddbuttontext", "Invalid name given to addbuttontext"},
        {"push \"x\"\npush \"OK\"\naddbuttontext", "Error setting text to button x\n"},
        {"push \"b\"\npush 0x40\naddbuttonflag", ""},
        {"push \"b\"\npush \"f\"\naddbuttonflag", "Invalid arg 2 given to addbuttonflag"},
        {"push 0\npush 1\naddbuttonflag", "Invalid arg 1 given to addbuttonflag"},
        {"push \"x\"\npush 1\naddbuttonflag", "Error setting flag on button x"},
        {"push \"b\"\npush 0\npush \"up.pcx\"\npush 1\naddbuttongfx",
         "Invalid filename given to addbuttongfx"},
        {"push 2\npush 0\npush \"up.pcx\"\npush 0\naddbuttongfx",
         "Invalid name given to addbuttontext"},
        {"push \"x\"\npush 0\npush \"up.pcx\"\npush 0\naddbuttongfx",
         "Error setting graphics to button x\n"},
        {"push \"b\"\npush 1\npush 2\npush 3\npush 4\naddbuttonproc", ""},
        {"push \"b\"\npush 1\npush 2\npush 3.0\npush 4\naddbuttonproc",
         "Invalid procedure 3 name given to addbuttonproc"},
        {"push 9\npush 1\npush 2\npush 3\npush 4\naddbuttonproc",
         "Invalid name given to addbuttonproc"},
        {"push \"x\"\npush 1\npush 2\npush 3\npush 4\naddbuttonproc",
         "Error setting procedures to button x\n"},
        {"push \"b\"\npush 5\npush 6\naddbuttonrightproc", ""},
        {"push \"b\"\npush \"5\"\npush 6\naddbuttonrightproc",
         "Invalid procedure 1 name given to addbuttonrightproc"},
        {"push \"x\"\npush 5\npush 6\naddbuttonrightproc",
         "Error setting right button procedures to button x\n"},
        {"push 5\ndeletebutton", "Invalid type given to delete button"},
        {"push \"x\"\ndeletebutton", "Error deleting button"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
    const WindowButton* b = button("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 80);  // 64 on a 640-wide design, 800 wide screen
    // 32 x 600 / 480 = 40, and the x below is 8 x 800 / 640 = 10.
    EXPECT_EQ(b->height, 40);
    EXPECT_EQ(b->x, 10);
    // Only the bit the script set is tested, so other flags on the button do not matter.
    EXPECT_EQ(b->flags & 0x40, 0x40u);
    // enter, exit, press, release in the script's order.
    EXPECT_EQ(b->procs[2], 1);
    EXPECT_EQ(b->procs[3], 2);
    EXPECT_EQ(b->procs[0], 3);
    EXPECT_EQ(b->procs[1], 4);
    EXPECT_EQ(b->rightProcs[0], 5);
    EXPECT_EQ(b->rightProcs[1], 6);
}

// Arguments come off the stack last first, yet the message names the bad one that was pushed
// first: with procedures 2 and 4 both wrong, procedure 2 is reported. No region "r" or button "b"
// exists here, so types must also be checked before the name is looked up.
TEST_F(IntbuttonTest, WithSeveralBadArgumentsTheFirstListedMessageWins) {
    const Case cases[] = {
        {"push 0\npush 1.0\naddregionflag", "Invalid arg 1 given to addregionflag"},
        {"push 0\npush 1\npush 1\npush 1\npush 1.0\naddregionproc",
         "Invalid name given to addregionproc"},
        {"push \"r\"\npush 1\npush 1.0\npush 1\npush 1.0\naddregionproc",
         "Invalid procedure 2 name given to addregionproc"},
        {"push 0\npush 1\npush 1.0\naddregionrightproc",
         "Invalid name given to addregionrightproc"},
        {"push \"r\"\npush 1.0\npush 1.0\naddregionrightproc",
         "Invalid procedure 1 name given to addregionrightproc"},
        {"push 0\npush 1\npush 1\npush 1\npush 1.0\naddbutton", "Invalid name given to addbutton"},
        {"push \"b\"\npush 1.0\npush 1\npush 1\npush 1.0\naddbutton",
         "Invalid x given to addbutton"},
        {"push 0\npush 0\naddbuttontext", "Invalid name given to addbuttontext"},
        {"push 0\npush 1.0\naddbuttonflag", "Invalid arg 1 given to addbuttonflag"},
        {"push 0\npush 1\npush 1\npush 1\npush 1.0\naddbuttonproc",
         "Invalid name given to addbuttonproc"},
        {"push \"b\"\npush 1.0\npush 1\npush 1\npush 1.0\naddbuttonproc",
         "Invalid procedure 1 name given to addbuttonproc"},
        {"push 0\npush 1\npush 1.0\naddbuttonrightproc",
         "Invalid name given to addbuttonrightproc"},
        {"push 0\npush 1.0\npush 1.0\nmouseshape", "Invalid filename given to mouseshape"},
        {"push \"m\"\npush 1.0\npush 1.0\nmouseshape", "Invalid arg 2 given to mouseshape"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

TEST_F(IntbuttonTest, AButtonRoundedPastTheWindowEdgeStillTakesItsSettings) {
    // On 800 x 600 the window is 250 wide; x 1 and width 199 round up to 2
    // and 249, one pixel past the edge: no platform button, but the button
    // is there for the operations that follow.
    windowSetScreenSize(800, 600);
    // Everything runs as one script, so the empty error shows that the text, procedure and flag
    // operations each found the button.
    ASSERT_EQ(errorOf("push \"wide\"\npush 0\npush 0\npush 200\npush 100\ncreatewin\n"
                      "push \"wide\"\nselect\n"
                      "push \"edge\"\npush 1\npush 8\npush 199\npush 10\naddbutton\n"
                      "push \"edge\"\npush \"OK\"\naddbuttontext\n"
                      "push \"edge\"\npush 1\npush 2\npush 3\npush 4\naddbuttonproc\n"
                      "push \"edge\"\npush 0x40\naddbuttonflag"),
              "");
    // This reads the newly selected window "wide", not pad: 200 x 800 / 640 = 250.
    ASSERT_EQ(windowGetWidth(), 250);
    // The id -1 confirms that no platform button was made, so the settings above were accepted
    // without one.
    EXPECT_EQ(windowGetButtonId("edge"), -1);
}

// addbuttongfx takes three pictures after the name, and the middle one is for the up state. A 0 in
// either of the other places leaves that picture as it was.
TEST_F(IntbuttonTest, ZerosInAddButtonGfxSetOnlyTheUpPicture) {
    putPicture("up.pcx", 4, 4, std::vector<u8>(16, 77));
    ASSERT_EQ(errorOf("push \"b\"\npush 8\npush 8\npush 20\npush 10\naddbutton"), "");
    // These are copies, so they keep the old pixels when the operation replaces the button's own.
    const std::vector<u8> downBefore = button("b")->down;
    const std::vector<u8> upBefore = button("b")->up;
    ASSERT_EQ(errorOf("push \"b\"\npush 0\npush \"up.pcx\"\npush 0\naddbuttongfx"), "");
    const WindowButton* b = button("b");
    // One byte for each pixel of a 20 x 10 button.
    ASSERT_EQ(b->up.size(), 200u);
    // The source has a single colour, so after resizing every pixel must equal the first.
    EXPECT_EQ(b->up, std::vector<u8>(200, b->up[0]));  // the picture, resized
    EXPECT_NE(b->up, upBefore);
    EXPECT_EQ(b->down, downBefore);
    EXPECT_TRUE(b->hover.empty());
}

TEST_F(IntbuttonTest, DeletingEveryButton) {
    ASSERT_EQ(errorOf("push \"a\"\npush 8\npush 8\npush 20\npush 10\naddbutton\n"
                      "push \"b\"\npush 40\npush 8\npush 20\npush 10\naddbutton"),
              "");
    // Both buttons must be there first, or the empty list below would prove nothing.
    EXPECT_EQ(slot()->buttons.size(), 2u);
    EXPECT_EQ(errorOf("push -1\ndeletebutton"), "");
    EXPECT_TRUE(slot()->buttons.empty());
}

TEST_F(IntbuttonTest, ThePointer) {
    EXPECT_EQ(errorOf("hidemouse"), "");
    EXPECT_TRUE(mouse_is_hidden());
    EXPECT_EQ(errorOf("showmouse"), "");
    EXPECT_FALSE(mouse_is_hidden());
    // The file "none.mou" does not exist, so a call with correct types gets as far as loading and
    // fails there, while the other mouseshape rows stop at a wrong type.
    const Case cases[] = {
        {"push \"none.mou\"\npush 1\npush 2\nmouseshape", "Error loading mouse shape."},
        {"push \"none.mou\"\npush 1\npush 2.0\nmouseshape", "Invalid arg 3 given to mouseshape"},
        {"push \"none.mou\"\npush \"1\"\npush 2\nmouseshape", "Invalid arg 2 given to mouseshape"},
        {"push 0\npush 1\npush 2\nmouseshape", "Invalid filename given to mouseshape"},
        {"push 1.0\nrefreshmouse", "Invalid arg 1 given to refreshmouse"},
        {"setglobalmousefunc", "setglobalmousefunc not defined"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;
}

// The procedure given to refreshmouse is a fallback. The first half has the mouse outside the
// windows and expects the call; the second has it inside a region and expects none.
TEST_F(IntbuttonTest, RefreshMouseCallsTheProcedureWhenNoRegionAnswers) {
    placeMouse(500, 500);  // over no script window
    ScriptProgram* p = run(R"(
.proc nothing()
    push "nothing"
    optrace
.end
.main
    push nothing
    refreshmouse
.end
)");
    // Gives the procedure time to run after the main part has ended.
    interpretRun(p, 1000);
    EXPECT_EQ(traced(), std::vector<std::string>{"s:nothing"});
    // Over a region that is entered again, the procedure is not called.
    traced().clear();
    ASSERT_EQ(
        errorOf("push \"r\"\npush 0\npush 0\npush 50\npush 0\npush 50\npush 50\npush 7\naddregion"),
        "");
    // The mouse is placed in screen coordinates, so the window's origin is added to the point
    // wanted inside it.
    const int x = windowGetX(), y = windowGetY();
    // The region is the triangle (0,0), (50,0), (50,50), and (20,10) lies within it because x is
    // greater than y and below 50. The region has no procedures; being entered is enough to count
    // as an answer.
    placeMouse(x + 20, y + 10);
    ScriptProgram* q =
        run(".proc nothing()\n    push \"nothing\"\n    optrace\n.end\n"
            ".main\n    push nothing\n    refreshmouse\n.end\n");
    // Without this further run, a call still waiting would go unseen and the empty trace would
    // prove little.
    interpretRun(q, 1000);
    EXPECT_TRUE(traced().empty());
}

}  // namespace

}  // namespace scriptopstest
