/*
 * Prepares the ground for the options page tests. Each setup runs the base menu fixture first,
 * resets the state shared with the hooks, loads the texts, makes the pictures and animations and
 * installs the game hooks last. The hooks are lambdas without captures, so they reach the test's
 * state through file-level variables and the toggle list, not through the fixture object. A
 * steering request from a page therefore shows up as a list entry and as a changed answer from
 * joystickEnabled.
 */
#include "options_fixture.h"

#include <fstream>
#include <map>
#include <sstream>

#include "frontend/hooks.h"
#include "frontend/key.h"
#include "support/test_support.h"

namespace menutest {

namespace {

bool g_flying = false;
int g_steering = 0;

// The sample's texts, "NUMBER=TEXT" lines with '#' comments.
std::map<int, std::string> sampleTexts() {
    // A file that cannot be opened raises no error here: the loop reads nothing and the map comes
    // back empty.
    std::ifstream in(std::string(ZOR_TEST_SOURCE_DIR) + "/../content/strings/zor_en.txt");
    std::map<int, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        // Only the first '=' splits the line, so "12=a=b" gives text 12 as "a=b". A repeated
        // number keeps the later text, and a key that does not start with a number makes stoi
        // throw.
        texts[std::stoi(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return texts;
}

}  // namespace

std::vector<int>& steeringToggles() {
    static std::vector<int> toggles;
    return toggles;
}

void OptionsTest::SetUp() {
    MenuTest::SetUp();
    g_flying = false;
    g_steering = 0;
    steeringToggles().clear();
    strings(sampleTexts());

    // The sliders: arrows 8 x 23, the thumb 10 x 23, the track's picture;
    // the key page's selection bar.
    for (const char* arrow : {"op_lup.gfx", "op_rup.gfx"}) picture(arrow, 8, 23, cube(1, 3, 1), 0);
    for (const char* arrow : {"op_ldn.gfx", "op_rdn.gfx"}) picture(arrow, 8, 23, cube(3, 5, 3), 0);
    picture("opthmbdn.gfx", 10, 23, cube(5, 5, 1), cube(3, 3, 0));
    picture("opt_fill.gfx", 152, 23, cube(0, 1, 0), cube(0, 2, 0));
    picture("optselct.gfx", 240, 11, cube(0, 0, 3), 0);
    animation("opt_sndw.flc", 182, 173, cube(3, 0, 3), cube(1, 0, 1));
    animation("opt_wave.flc", 168, 74, cube(0, 3, 3), cube(0, 1, 1));
    animation("opt_inpt.flc", 182, 173, cube(3, 3, 0), cube(1, 1, 0));
    animation("opt_blnk.flc", 168, 74, cube(3, 1, 0), cube(1, 0, 0));

    keyInitFunctionTable();
    keyReset();
    // Static, so that the address handed over below stays valid after SetUp returns.
    static constexpr FrontendGameHooks kHooks = {.inSpace = [] { return g_flying ? 1 : 0; },
                                                 .enterSpace = [] {},
                                                 .leaveSpace = [] {},
                                                 .quit = [] {},
                                                 .joystickEnabled = [] { return g_steering; },
                                                 .pause = [](int) {},
                                                 .closeSpaceView = [] {},
                                                 .toggleJoystick =
                                                     [](int joystick) {
                                                         steeringToggles().push_back(joystick);
                                                         g_steering = !g_steering;
                                                     },
                                                 .savedGameLoadable = [](int) { return 1; }};
    frontendSetGameHooks(&kHooks);
}

std::string OptionsTest::optionsFile() { return testsupport::readText(dir.file("options.cfg")); }

void OptionsTest::press(int x, int y) {
    // The pointer must be in place before the button goes down. The release waits 80, so a 33 ms
    // poll falls while the button is held.
    moveTo(x, y);
    leftDown();
    leftUp(80);
}

void OptionsTest::flying(bool on) { g_flying = on; }

}  // namespace menutest
