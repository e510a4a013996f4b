// The operations mainmenu and mainmenubutton on a running window system:
// the calling program held out of the time slices while the menu is up,
// the choice started on it once the menu has closed.
#include <gtest/gtest.h>

#include "frontend/mainmenu.h"
#include "krx/input/input.h"
#include "winops_fixture.h"

namespace scriptopstest {
namespace {

using wmtest::scan::kEscape;
using wmtest::scan::of;

ScriptProgram* g_program = nullptr;
std::vector<u16> g_flagsWhileUp;  // of the one program listed

// The game's frame tick, as far as scripts go: their time slices.
void sliceTick() {
    interpretUpdate();
    const std::vector<ScriptProgram*> programs = interpretPrograms();
    if (menuIsOpen() && programs.size() == 1) g_flagsWhileUp.push_back(programs[0]->flags);
}

class MenuOpsTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        g_program = nullptr;
        g_flagsWhileUp.clear();
        ASSERT_GE(windowCreate("fullscreen", 0, 0, 640, 480, 0, 0), 0);
        input_add_background(sliceTick);
    }
    void TearDown() override {
        input_remove_background(sliceTick);
        g_program = nullptr;
        WinOpsTest::TearDown();
    }
    // A program whose procedures trace their name and argument, opening
    // the menu with the operation's arguments; it traces "after" once the
    // operation has returned.
    ScriptProgram* open(const std::string& arguments, const std::string& operation) {
        return run(R"(
.proc first(x)
    push "first"
    optrace
    get x
    optrace
.end
.proc second(x)
    push "second"
    optrace
    get x
    optrace
.end
.main
)" + arguments + "\n    " +
                   operation + R"(
    push "after"
    optrace
.end
)");
    }
};

// The program carries the busy mark while the menu is up, so its slices
// run nothing; the quit page's choice goes to the leave procedure once the
// menu has closed, and then the rest of the program runs.
TEST_F(MenuOpsTest, TheProgramWaitsWhileTheMenuIsUp) {
    key(kEscape, 100);
    key(of('c'), 100);
    // load, mission, save, leave, network, the button set
    g_program = open("push first\npush 0\npush 0\npush second\npush 0\npush 0", "mainmenu");
    ASSERT_NE(g_program, nullptr);
    ASSERT_FALSE(g_program->flags & kProgFailed) << wintest::debugLog();
    ASSERT_FALSE(g_flagsWhileUp.empty());
    for (u16 flags : g_flagsWhileUp) EXPECT_TRUE(flags & kProgBusy);
    EXPECT_EQ(traced(), (std::vector<std::string>{"s:second", "i:1", "s:after"}));
    EXPECT_FALSE(g_program->flags & kProgBusy);
}

// mainmenubutton opens on its start page: the quit-mission page, whose
// 'c' hands -1 to the leave procedure.
TEST_F(MenuOpsTest, MainMenuButtonOpensOnItsStartPage) {
    key(of('c'), 100);
    g_program =
        open("push first\npush 0\npush 0\npush second\npush 0\npush 2\npush 12", "mainmenubutton");
    ASSERT_NE(g_program, nullptr);
    ASSERT_FALSE(g_program->flags & kProgFailed) << wintest::debugLog();
    EXPECT_EQ(traced(), (std::vector<std::string>{"s:second", "i:-1", "s:after"}));
}

// A button set that does not exist is refused: the program goes on at
// once.
TEST_F(MenuOpsTest, ABadButtonSetIsRefused) {
    g_program = open("push first\npush 0\npush 0\npush second\npush 0\npush 7", "mainmenu");
    ASSERT_NE(g_program, nullptr);
    EXPECT_EQ(traced(), std::vector<std::string>{"s:after"});
    EXPECT_NE(wintest::debugLog().find("mainmenu: no button set 7\n"), std::string::npos);
}

}  // namespace
}  // namespace scriptopstest
