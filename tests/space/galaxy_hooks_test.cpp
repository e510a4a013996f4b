// The script procedures run on leaving and entering a location.
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "shell/paths.h"
#include "space/world/galaxy.h"
#include "space/world/starsys.h"
#include "sys/sys_writer.h"

namespace scripttest {

namespace {

// A name that is not found is reported but does not stop the test, and the negative index is still
// cast, so the caller then gets a huge procedure number.
u32 proc(ScriptProgram* p, const char* name) {
    const int k = interpretFindProc(p, name);
    EXPECT_GE(k, 0) << name;
    return static_cast<u32>(k);
}

class GalaxyHooksTest : public ScriptTest {};

TEST_F(GalaxyHooksTest, HooksRunOnLeavingAndEnteringAndNotForTheSameLocation) {
    ScriptProgram* p = start(R"(
.proc leaving()
    push "left"
    trace
    ret 0
.end
.proc entering()
    push "entered"
    trace
    ret 0
.end
.proc solEntered()
    push "sol"
    trace
    ret 0
.end
.main
idle:
    goto idle
.end
)");
    // Sol sits at quadrant 0,0,0, sector 1,1,1, system 2,2,2, the same triples that zero, one and
    // two pass to spaceSetLocation below. The system file has to be on disk before its name is
    // given an enter procedure.
    systool::System sol;
    std::string error;
    ASSERT_TRUE(systool::parseSystem("name Sol\nlocation 0 0 0 1 1 1 2 2 2\n", &sol, &error))
        << error;
    dir.write("systems/sol.sys", systool::writeSystem(sol));
    interpretSetMapNameHook([](const char* name) { return std::string(gameResolvePath(name)); });
    spaceInstallSystems();
    spaceSetDefaultExitHook(p, proc(p, "leaving"));
    spaceSetDefaultEnterHook(p, proc(p, "entering"));
    spaceSetSystemEnterHook("sol", p, proc(p, "solEntered"));
    traces().clear();

    const i32 zero[3] = {0, 0, 0}, one[3] = {1, 1, 1}, two[3] = {2, 2, 2};
    spaceResetLocation();  // from no location to 0,0,0
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:left", "s:entered"}));
    traces().clear();
    spaceSetLocation(zero, zero, zero);
    EXPECT_TRUE(traces().empty()) << "the same location runs nothing";
    spaceSetLocation(zero, one, two);
    // The default leaving procedure still runs, but Sol's enter procedure takes the place of the
    // default one, so "entered" does not appear.
    EXPECT_EQ(traces(), (std::vector<std::string>{"s:left", "s:sol"}))
        << "Sol's own enter procedure";
    traces().clear();
    // A program that ends takes its hooks with it.
    spaceProgramExitHook(p);
    // This is a real move away from Sol, so silence here shows that the hooks are gone, not that
    // the location was unchanged.
    spaceSetLocation(zero, zero, zero);
    EXPECT_TRUE(traces().empty());
    spaceExit();
}

}  // namespace

}  // namespace scripttest
