// A fixture for the main menu: the script windows' fixture on a 640 x 480
// 8-bit screen with a colour palette (a 6 x 6 x 6 cube, then 40 greys;
// entry 0 black), the "fullscreen" window, the game fonts 100-104 made
// from the sample's stroke font, the string database "zor_" with the
// menu's texts, the menu's pictures, animations and pointers written where
// the data paths look, the registered outputs running in a frame tick,
// the game's pause and space flight seen through the hooks, and a script
// program whose five procedures note their calls.
//
// The tick also runs actions scheduled on the fake clock (inside the
// menu's loop) and a watchdog that ends a menu still up after a minute.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/mainmenu.h"
#include "script/intrpret.h"
#include "toolkit/window_fixture.h"

namespace menutest {

// The procedures of the test program, by index: 1 load, 2 mission, 3
// save, 4 leave, 5 network. Each notes "NAME:ARG" ("leave:i:1",
// "mission:s:m1.int").
constexpr u32 kLoad = 1, kMission = 2, kSave = 3, kLeave = 4, kNetwork = 5;

// The pause calls of the game, in order (1 pause, 0 resume).
std::vector<int>& pauses();
// What the program's procedures noted.
std::vector<std::string>& calls();

// The middle of the column button of a slot.
inline int slotX() { return 454 + 66; }
inline int slotY(int slot) { return 101 + 32 * slot + 13; }

class MenuTest : public wintest::WindowFixture {
protected:
    WmModeFunction mode() override { return video_mode_640x480; }
    void SetUp() override;
    void TearDown() override;

    // Runs the menu for the test program with the procedures given (0 for
    // none), the button set and the start page; then runs the procedures
    // the menu started. The debug channel from the start is kept.
    void runMenu(int buttonSet, int startPage = -1, u32 load = kLoad, u32 mission = kMission,
                 u32 save = kSave, u32 leave = kLeave, u32 network = kNetwork);
    // An action at a time of the fake clock (the menu's loop runs it).
    void at(u32 time, std::function<void()> action);
    // The same at the timeline's time (`when`), after `after` more ms.
    void then(std::function<void()> action, u32 after = 30);
    // The fullscreen window (or the window of that name) as a PNG (its
    // indices through the palette), taken at the timeline's time under the
    // name.
    void capture(const std::string& name, u32 after = 60, const char* window = nullptr);
    const std::vector<u8>& captured(const std::string& name);

    // Texts and files.
    void strings(const std::map<int, std::string>& entries);  // more "zor_" entries
    void file(const std::string& path, const std::string& text);
    // A picture of the data name ("x.gfx") in one colour of the palette
    // with a frame of another.
    void picture(const std::string& dataName, int width, int height, u8 fill, u8 frame);
    // A two-frame animation "anims/NAME" of stripes in two colours.
    void animation(const std::string& name, int width, int height, u8 a, u8 b);

    // The ship of the player when space flight is said to run (null: no
    // ship).
    void inSpace(bool on);

    int fullscreen = -1;
    int start = -1;  // the window current before the menu
    ScriptProgram* program = nullptr;
    bool watchdogFired = false;
};

// A palette entry of the fixture's cube: r, g, b from 0 to 5.
inline u8 cube(int r, int g, int b) { return static_cast<u8>(r * 36 + g * 6 + b); }

}  // namespace menutest
