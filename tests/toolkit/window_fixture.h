// A fixture for the script windows: the window system of the buttons'
// fixture (buttons linked, scripted mouse and keys on the fake clock, a
// grey colour table: index i is the grey i) on an 800 x 600 8-bit screen,
// the window modules reset, a font for wrapping with known widths, game
// fonts 100-103 of growing size, and a script program whose procedures
// note their number, to see what buttons and regions run.
#pragma once

#include <string>
#include <vector>

#include "krx/ui_fixture.h"
#include "script/intrpret.h"
#include "support/debug_capture.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace wintest {

// Font 1: lower-case letters 3 pixels wide, space 2, 'W' 12, spacing 1,
// height 5; the newline has width 0.
constexpr int kWrapFont = 1;

// What the test program's procedures noted (their numbers), and the debug
// channel.
std::vector<int>& notes();
using testsupport::debugLog;

class WindowFixture : public wmtest::UiFixture {
protected:
    WmModeFunction mode() override { return video_mode_800x600; }
    void SetUp() override;
    void TearDown() override;

    // Installs the wrap font as font 1 and makes it current.
    void useWrapFont();
    // Loads the game fonts 100-103: each wider and taller than the last.
    void useGameFonts();
    // A program with procedures numbered 1 to 6, each noting its number
    // when it runs; listed and started.
    ScriptProgram* startNotingProgram();
    // Runs the program's pending procedures.
    void runProgram(ScriptProgram* program);
    // Writes a PCX picture (indices as given) into the game directory.
    void putPicture(const std::string& name, int width, int height, const std::vector<u8>& pixels);

    // A window's buffer as a grey picture.
    std::vector<u8> windowPicture(int index);
    std::vector<u8> buffer(int index);
    u8 pixel(int index, int x, int y);
    // A pixel of the 8-bit screen.
    u8 screenAt(int x, int y);
};

}  // namespace wintest
