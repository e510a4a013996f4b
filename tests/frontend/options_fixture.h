// A fixture for the options pages: the main menu's fixture with the
// sample's own texts ("content/strings/zor_en.txt"), the pictures of the
// sliders and the key page and the pages' animations, the key-function
// table built, and the game's joystick steering seen through the front
// end's game hooks. Places on the pages are in the 640 x 480 design space,
// which is the fixture's screen.
#pragma once

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace menutest {

// The joystick-steering switches the pages asked the game for.
std::vector<int>& steeringToggles();

class OptionsTest : public MenuTest {
protected:
    void SetUp() override;

    // "options.cfg" as the pages left it ("" when it was never written).
    std::string optionsFile();
    bool optionsHas(const std::string& line) {
        return optionsFile().find(line) != std::string::npos;
    }

    // A click held long enough for the sliders' 33 ms polls.
    void press(int x, int y);
    // The middle of button i of a column at (x, y).
    static int columnX(int x) { return x + 83; }
    static int columnY(int y, int i) { return y + 24 * i + 10; }
    // The middles of a slider's arrows at (x, y).
    static int leftArrowX(int x) { return x - 4; }
    static int rightArrowX(int x) { return x + 152 + 4; }
    static int arrowY(int y) { return y + 11; }

    // Space flight said to run (or not) for the front end.
    void flying(bool on);
};

}  // namespace menutest
