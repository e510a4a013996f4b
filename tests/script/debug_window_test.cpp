// Script errors reach the platform library's debug window when the game
// passes debug_window_puts to the interpreter's error hooks.
#include <algorithm>

#include "asm/script_asm.h"
#include "krx/ui_fixture.h"
#include "script/intrpret.h"

namespace {

class ScriptErrorWindowTest : public wmtest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        interpretInit();
        interpretSetErrorHooks(nullptr, debug_window_puts);
    }
    // The first text line of the debug window.
    std::vector<u8> firstLine() {
        const WinRecord* w = wm_get(debugWindowId());
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        std::vector<u8> out;
        for (int y = 26; y < 26 + text_height(); ++y)
            out.insert(out.end(), w->buffer + y * w->width + 9, w->buffer + y * w->width + 9 + 282);
        return out;
    }
};

TEST_F(ScriptErrorWindowTest, AScriptErrorIsShownInTheDebugWindow) {
    scriptasm::AsmResult r = scriptasm::assemble(".extern g()\n.main\ninvoke g\n.end\n", "test");
    ASSERT_TRUE(r.ok);
    ScriptProgram* p = interpretLoadProgramImage("c.int", std::move(r.image));
    ASSERT_NE(p, nullptr);
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    EXPECT_TRUE(p->flags & kProgFailed);
    ASSERT_GE(debugWindowId(), 0);
    const std::vector<u8> shown = firstLine();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::count(shown.begin(), shown.end(), shown[0]),
              static_cast<long>(shown.size()));  // text

    // The same line written straight into a fresh debug window.
    debug_window_close();
    debug_window_puts("Error during execution: External procedure g not found\n");
    EXPECT_EQ(shown, firstLine());
    EXPECT_TRUE(screenIsConsistent());
}

}  // namespace
