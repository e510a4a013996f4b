// The file selector on a running window system: a choice, a cancel, and a
// pattern without files.
#include "winops_fixture.h"

#include <string>

#include "krx/input/input.h"
#include "script/intrpret.h"

namespace scriptopstest {

namespace {

bool g_listBoxBusy = false;

// A background process: runs inside the list box's modal loop, while the
// program that opened it is the current one.
void watchListBoxBusy() {
    const ScriptProgram* p = interpretCurrentProgram();
    if (p && (p->flags & kProgBusy)) g_listBoxBusy = true;
}

class SelectFileTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        dir.write("b.sav", "b");
        dir.write("a.sav", "a");
        dir.write("notes.txt", "n");
        g_listBoxBusy = false;
        input_add_background(watchListBoxBusy);
    }
    std::string choose(const char* pattern) {
        traced().clear();
        const std::string source = std::string(".main\n    push \"Load\"\n    push \"") + pattern +
                                   "\"\n    selectfilelist\n    optrace\n.end\n";
        ScriptProgram* p = run(source);
        if (!p || (p->flags & kProgFailed)) return "failed";
        EXPECT_FALSE(p->flags & kProgBusy);
        return traced().empty() ? "nothing" : traced().front();
    }
};

TEST_F(SelectFileTest, TheChosenNameComesBackAsAText) {
    key(wmtest::scan::kDown);
    key(wmtest::scan::kEnter);
    const std::string chosen = choose("*.sav");
    EXPECT_TRUE(chosen == "h:b.sav" || chosen == "h:B.SAV") << chosen;
    EXPECT_TRUE(g_listBoxBusy);
}

TEST_F(SelectFileTest, CancellingGivesZero) {
    key(wmtest::scan::kEscape);
    EXPECT_EQ(choose("*.sav"), "i:0");
    EXPECT_TRUE(g_listBoxBusy);
}

TEST_F(SelectFileTest, APatternWithoutFilesGivesZeroWithoutAListBox) {
    const int ticks = wmtest::tickCount();
    EXPECT_EQ(choose("*.xyz"), "i:0");
    EXPECT_EQ(wmtest::tickCount(), ticks);  // no modal loop ran
}

TEST_F(SelectFileTest, ArgumentsMustBeTexts) {
    EXPECT_EQ(errorOf("push \"Load\"\npush 3\nselectfilelist"),
              "Error, invalid arg 2 given to selectfilelist");
    EXPECT_EQ(errorOf("push 3\npush \"*.sav\"\nselectfilelist"),
              "Error, invalid arg 1 given to selectfilelist");
}

}  // namespace

}  // namespace scriptopstest
