// The interface and data operations that need a running window system:
// the loading status bar, fades to and from a colour, the input dialogs,
// the key wait and the exported-variable editor, with their busy marks.
#include "winops_fixture.h"

#include <cstring>
#include <string>

#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "script/export.h"
#include "ship/core/ship.h"
#include "toolkit/winoutput.h"

namespace scriptopstest {

namespace {

bool g_sawBusy = false;
int g_firstPolled = -1;  // the first palette polled while busy: entry 200's blue

// Called from the modal loops and fades that an operation runs, while its program is still
// current. It is the only view of the busy mark during the operation, since the mark is gone again
// when run returns.
void watchBusy() {
    const ScriptProgram* p = interpretCurrentProgram();
    if (!p || !(p->flags & kProgBusy)) return;
    g_sawBusy = true;
    if (g_firstPolled < 0) g_firstPolled = color_get_palette()[3 * 200 + 2];
}

class IoOpsTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        // These globals outlive a test, so they are cleared before the watcher can see the next
        // program.
        g_sawBusy = false;
        g_firstPolled = -1;
        input_add_background(watchBusy);
    }
    // The value a body leaves for optrace, or "failed".
    std::string result(const std::string& body) {
        // Drops the traces of earlier calls, as the first trace is the one returned.
        traced().clear();
        ScriptProgram* p = run(".main\n" + body + "\noptrace\n.end\n");
        if (!p || (p->flags & kProgFailed)) return "failed";
        // The operation has to take its busy mark off again, whether the dialog ended with a
        // choice or a cancel.
        EXPECT_FALSE(p->flags & kProgBusy);
        // Traces carry their type in front: "h:" for the texts and "i:" for the integers in the
        // tests below.
        return traced().empty() ? "nothing" : traced().front();
    }
};

// The array and each text are separate blocks from the tracked allocator. No null entry ends the
// array, so its length has to be passed along, like the 2 given to shipSetCatalogue.
char** strings(std::initializer_list<const char*> texts) {
    auto** list = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * texts.size()));
    int i = 0;
    for (const char* t : texts) list[i++] = TRACKED_STRDUP(t);
    return list;
}

TEST_F(IoOpsTest, TheStatusBarGoesIntoTheProgramsWindow) {
    // Each picture is a single colour, so one pixel tells which of the two was drawn there.
    putPicture("full.pcx", 20, 4, std::vector<u8>(80, 9));
    putPicture("empty.pcx", 20, 4, std::vector<u8>(80, 3));
    // No select is needed: the bar goes into the window the same program has just created. Its
    // left top corner is at 2, 5, and 0.5 out of 1 fills half of the 20 pixels, columns 2 to 11,
    // which leaves column 12 as the first empty one.
    ASSERT_EQ(errorOf("push \"panel\"\npush 0\npush 0\npush 64\npush 48\ncreatewin\n"
                      "push \"load\"\npush \"full.pcx\"\npush \"empty.pcx\"\npush 2\npush 5\n"
                      "setstatusbar\npush \"load\"\npush 0.5\npush 1\nupdatestatusbar"),
              "");
    EXPECT_TRUE(win_statusbar_active());
    const int panel = windowSelect("panel");
    EXPECT_EQ(pixel(panel, 2, 5), 9);  // the full part, half the bar
    EXPECT_EQ(pixel(panel, 11, 5), 9);
    EXPECT_EQ(pixel(panel, 12, 5), 3);  // then the empty part
    EXPECT_EQ(errorOf("push \"load\"\ndeletestatusbar"), "");
    EXPECT_FALSE(win_statusbar_active());

    // No bar exists any more, so these messages come from the argument checks alone. In the first
    // row arguments 4 and 5 are both bad and the lower number is reported.
    const struct {
        const char* body;
        const char* error;
    } errors[] = {
        {"push \"b\"\npush \"f\"\npush \"e\"\npush 1.0\npush 2.0\nsetstatusbar",
         "Invalid arg 4 given to setstatusbar"},
        {"push \"b\"\npush \"f\"\npush \"e\"\npush 1\npush 2.0\nsetstatusbar",
         "Invalid arg 5 given to setstatusbar"},
        {"push \"b\"\npush \"f\"\npush 0\npush 1\npush 2\nsetstatusbar",
         "Invalid arg 3 given to setstatusbar"},
        {"push 0\npush \"f\"\npush \"e\"\npush 1\npush 2\nsetstatusbar",
         "Invalid arg 1 given to setstatusbar"},
        {"push \"b\"\npush 0\npush \"x\"\nupdatestatusbar",
         "Invalid type given to updatestatusbar"},
        {"push 0\npush 0\npush 1\nupdatestatusbar", "Invalid arg 1 given to updatestatusbar"},
        {"push 0\ndeletestatusbar", "Invalid arg 1 given to deletestatusbar"},
    };
    for (const auto& e : errors) EXPECT_EQ(errorOf(e.body), e.error) << e.body;
}

TEST_F(IoOpsTest, FadesToAndFromAColour) {
    dev->clock.setAutoAdvance(3);
    u8 game[768];
    // Taken before the first fade, to compare with the palette that fadefromcolor ends on.
    std::memcpy(game, color_table_palette, sizeof game);
    // The arguments are red, green and blue as fractions, then the fade's length, which has to be
    // an integer.
    ScriptProgram* p = run(".main\npush 1.0\npush 0.5\npush 0\npush 40\nfadetocolor\n.end\n");
    EXPECT_FALSE(p->flags & (kProgBusy | kProgFailed));
    EXPECT_TRUE(g_sawBusy);
    const u8* palette = color_get_palette();
    // All 256 entries have to hold the one colour; a green of 0.5 gives 15.5 and so 15.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(palette[3 * i], 31) << i;  // each fraction times 31, truncated
        ASSERT_EQ(palette[3 * i + 1], 15) << i;
        ASSERT_EQ(palette[3 * i + 2], 0) << i;
    }

    // The first fade has set both marks, and without a reset the second fade's checks would read
    // its leftovers.
    g_sawBusy = false;
    g_firstPolled = -1;
    p = run(".main\npush 0\npush 0\npush 1\npush 40\nfadefromcolor\n.end\n");
    EXPECT_FALSE(p->flags & (kProgBusy | kProgFailed));
    EXPECT_TRUE(g_sawBusy);
    // The fade before left blue at 0 on the screen, so a first blue of 31 can only come from
    // fadefromcolor setting its own colour.
    EXPECT_EQ(g_firstPolled, 31);  // the colour at once, whatever the screen was
    EXPECT_EQ(std::memcmp(color_get_palette(), game, sizeof game), 0);
    dev->clock.setAutoAdvance(0);

    EXPECT_EQ(errorOf("push 1\npush 1\npush 1\npush 4.0\nfadetocolor"),
              "invalid arg 4 given to fadetocolor");
    EXPECT_EQ(errorOf("push 1\npush \"g\"\npush 1\npush 4\nfadetocolor"),
              "Invalid type given to fadetocolor");
    EXPECT_EQ(errorOf("push 1\npush 1\npush 1\npush \"4\"\nfadefromcolor"),
              "invalid arg 4 given to fadefromcolor");
    // A component far above 1 is no script error here, unlike the 2 that fillwin refuses.
    EXPECT_EQ(errorOf("push 1\npush 1\npush 1.0e30\npush 4\nfadefromcolor"), "");
}

TEST_F(IoOpsTest, TextAndNumberEntry) {
    // Keys are queued before the program runs, because the dialog's loop runs inside it and
    // returns only once it has been answered.
    type("hello");
    key(wmtest::scan::kEnter);
    EXPECT_EQ(result("push \"Name?\"\niogetstr"), "h:hello");
    EXPECT_TRUE(g_sawBusy);

    // The letters do not spoil the entry; the number is made of the digits before them.
    type("12ab");
    key(wmtest::scan::kEnter);
    EXPECT_EQ(result("push \"Number?\"\niogetint"), "i:12");

    key(wmtest::scan::kEnter);
    EXPECT_EQ(result("push \"Number?\"\niogetint"), "i:0");  // no digits

    EXPECT_EQ(errorOf("push 3\niogetstr"), "Invalid arg 1 given to iogetstr");
    EXPECT_EQ(errorOf("push 3\niogetint"), "Invalid arg 1 given to iogetint");
}

TEST_F(IoOpsTest, WaitKeyWaitsForAnEventAndTakesIt) {
    // Puts the key some time ahead, so that the operation really has to wait and the watcher can
    // see the busy mark.
    wait(200);
    key(wmtest::scan::kSpace);
    ScriptProgram* p = run(".main\nwaitkey\n.end\n");
    EXPECT_FALSE(p->flags & (kProgBusy | kProgFailed));
    EXPECT_TRUE(g_sawBusy);
    EXPECT_GE(dev->clock.now(), when - 5);  // it ran until the key came
    EXPECT_EQ(input_get_event(), -1);       // the key was consumed
}

TEST_F(IoOpsTest, ShipListOfTheCatalogue) {
    // The three lists run in parallel, one entry per ship; the chosen ship comes back as its text
    // from the second list.
    shipSetCatalogue(strings({"alpha", "beta"}), strings({"Alpha One", "Beta Two"}),
                     strings({"ALPHA", "BETA"}), 2);
    // The list opens on its first line, so one step down reaches "Beta Two".
    key(wmtest::scan::kDown);
    key(wmtest::scan::kEnter);
    EXPECT_EQ(result("iogetfilelistship"), "h:Beta Two");
    EXPECT_TRUE(g_sawBusy);
    // Clears the log so that the line looked for below can only come from the cancelled call.
    wintest::debugLog().clear();
    key(wmtest::scan::kEscape);
    EXPECT_EQ(result("iogetfilelistship"), "i:0");
    EXPECT_NE(wintest::debugLog().find("iogetfilelistship i: -1, NumShipsLoadable: 2\n"),
              std::string::npos);
}

TEST_F(IoOpsTest, TheExportEditorStoresAnEditedLine) {
    // One program exports the variable and sets it to 5; the editor is then opened by another, so
    // the value has to outlive the program that set it.
    ScriptProgram* p = run(".extvar Speed\n.main\nexport_var Speed\npush 5\nset Speed\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed);
    key(wmtest::scan::kEnter);  // edit the first line, "Speed:INT:5"
    // The edit starts with the old value in place and the digit goes behind it, so 5 becomes 57
    // and not 7.
    type("7");
    key(wmtest::scan::kEnter);
    key(wmtest::scan::kEscape);  // close the list
    p = run(".main\ndoediexports\n.end\n");
    EXPECT_FALSE(p->flags & (kProgBusy | kProgFailed));
    EXPECT_FALSE(g_sawBusy);  // the editor leaves its program runnable
    u16 tag;
    u32 value;
    exportGetVariable("Speed", &tag, &value);
    EXPECT_EQ(tag, kTagInt);
    EXPECT_EQ(value, 57u);
}

}  // namespace

}  // namespace scriptopstest
