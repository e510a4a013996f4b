// The whole game on the headless back-end: zor's own start-up (`gameMain`)
// in a temporary copy of the built sample game directory, driven by a
// scripted queue of input on the fake clock, with every presented frame
// watched.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/soft_display.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace wholegame {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr u32 kStart = 100000;  // the fake clock when the game starts

// PC set-1 scan codes of the keys the tests press.
constexpr u8 kEscape = 0x01;
constexpr u8 kC = 0x2E;
constexpr u8 kDown = 0xD0;
constexpr u8 kEnter = 0x1C;
// The main menu's column button of a slot (the title page's "New Game",
// "Load" and "Missions"; the menu over a flight's "Save" and "Quit"), and
// the mission list's rows: "Fly", "Scene" and "Create a mission".
constexpr int kColumnX = 520;
inline int columnY(int slot) { return 101 + 32 * slot + 13; }
constexpr int kNewGameSlot = 0, kLoadSlot = 1, kMissionsSlot = 2;
constexpr int kSaveSlot = 3, kQuitSlot = 6;
constexpr int kFlyRow = 0, kSceneRow = 1, kCreateRow = 2;
constexpr u32 kListActivationMs = 500;

// Keeps the last 640 x 480 16-bit frame presented before a chosen time.
class FrameCatcher final : public host::Presenter {
public:
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface& front, const host::PaletteEntry* palette) override;

    u32 catchBefore = 0xFFFFFFFF;  // fake-clock time
    std::vector<u16> frame;        // kWidth x kHeight, RGB 565
    u32 frameTime = 0;
    int presents = 0;
};

// The frames presented last before chosen times of the fake clock, each
// under a name; with ZOR_FRONT_DUMP set to a folder, each is also written
// there as a PNG while the run goes on (to look at a recorded tour).
class FrameSeries final : public host::Presenter {
public:
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface& front, const host::PaletteEntry*) override;
    // The frame shown at `time` gets the name.
    void at(u32 time, const std::string& name) { wanted_.push_back({time, name}); }
    // Everything still wanted takes the last frame (the run has ended).
    void finish() { settle(0xFFFFFFFF); }

    std::map<std::string, std::vector<u16>> frames;

private:
    void settle(u32 now);
    std::vector<u16> last_;
    std::vector<std::pair<u32, std::string>> wanted_;
};

// Whether a debug line reports a file the game could not find, open or
// load. A file the game makes when it lacks it (the default key bindings,
// written on the first entry to space flight) is not missing.
bool missingFileLine(const std::string& line);
// Every file the game asked for was there: the debug log of a run started
// with "-df" in the game directory holds no line about a file it could not
// find, open or load.
void expectEveryFileFound(const std::string& gameDirectory);

// The angle in radians between the heading of the player's ship and the
// direction to the space object of that name (a body of the star system);
// negative without a player ship or such an object.
float playerAngleTo(const char* objectName);

// A player's hand on a key while the game runs: the key, pressed at a
// time, is let go as soon as the player's ship heads within an angle of a
// body (checked at every step of the game, from a step-trace sink).
struct TurnToward {
    u8 key = 0;
    u32 from = 0;  // fake-clock time of the press
    const char* body = nullptr;
    float within = 0.0f;  // radians
    float abeam = 0.0f;   // radians; the press waits until the body is this far off
    bool pressed = false;
    bool done = false;
    // Presses the key at `from`.
    void start(u8 scan, u32 time, const char* name, float angle);
    // Presses the key at the first step from `time` on at which the body
    // lies `off` radians or more off the heading (a turn that, once begun,
    // goes a long way).
    void startAbeam(u8 scan, u32 time, const char* name, float off, float angle);
    // At a step of the game: lets the key go once the heading is within the
    // angle.
    void step();
};

// From a step-trace sink: a run that has lost its way (its title page or
// quit page never came) is asked to quit once the fake clock passes the
// deadline; should it still run half a minute of game time later (a menu
// or a screen whose loop does not look at the quit request), the test
// program ends with a failure rather than hang until the test's limit.
void endRunAfter(u32 now, u32 deadline);

// A key pressed at `time` and let go `hold` ms later: the one tap of the
// fixture's steps and of the tests' pilots.
void tapKey(u32 time, u8 scan, u32 hold);

// An area of the 640 x 480 screen.
struct Area {
    int x, y, width, height;
};
// The shuttle's console: the main display (Tab steps it through the radar,
// the target's damage and the own damage) and the target frame.
constexpr Area kMainPanel{10, 412, 296, 58};
constexpr Area kTargetPanel{502, 412, 128, 58};
// The pixels of each colour (RGB 565) in an area of a frame.
std::map<u16, int> coloursIn(const std::vector<u16>& frame, const Area& area);
// The pixels of a damage display that show a section below 75% health:
// red or the warning yellow, also at a pulsing sub-target's shade (red,
// no more green than red, little blue).
int warmPixels(const std::map<u16, int>& colours);
// The blue that most pixels of a damage display have: its shield ring
// (0 when there is no blue).
u16 ringColour(const std::map<u16, int>& colours);

// What a player reads on the flight screen, from a presented frame (640 x
// 480, RGB 565) and nothing else.
// The 3D view above the console, and its centre (where the nose points).
constexpr Area kFlightView{0, 0, 640, 400};
constexpr int kViewCentreX = 320, kViewCentreY = 200;
// The console's text is read glyph by glyph with the shapes of the sample's
// small font (from its source under content/).
// The console's green text in an area, one line: `lowest` reads the lowest
// line of the area, else the highest.
std::string readConsoleText(const std::vector<u16>& frame, const Area& area, bool lowest = false);
// The radar's distance to the target (top left of the main display: "1185",
// "12K"); nothing without a readout.
std::optional<int> readRadarDistance(const std::vector<u16>& frame);
// The name under the target's damage display in the target frame.
std::string readTargetName(const std::vector<u16>& frame);
// The target's bracket in the view: four corners of one of the colours.
struct Bracket {
    int left, top, right, bottom;
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};
std::optional<Bracket> readTargetBracket(const std::vector<u16>& frame,
                                         const std::vector<u16>& colours);
// The target's mark on the radar, which shows the space around the ship
// from above with ahead at the top: its ground point in pixels from the
// radar's centre (x to the right, z ahead) and its stalk's way: 1 above,
// -1 below, 0 too short to tell.
struct RadarMark {
    int x, z, up;
};
std::optional<RadarMark> readRadarMark(const std::vector<u16>& frame);

// The non-zero 16-bit samples that the live sound buffers of the null
// device have played so far (its capture).
size_t audibleSamples();

// Files below a directory with their sizes and times, to see what a run
// changed.
std::map<std::string, std::string> snapshot(const std::string& directory);
// The same over the built game directory's entries (what the tests copy).
std::map<std::string, std::string> snapshotBuiltGame();
// Copies the built game directory's entries into a directory.
void copyBuiltGame(const std::string& directory);

// The run that the running test's "the same on every run" check compares
// its own run with. The first time in this process, `play` fills it anew.
// When ctest repeats the executable (--gtest_repeat, a new order each
// time), it is the run the test kept in its previous repetition, played
// before the other tests of this one. `current` is kept for the next.
template <class Run, class Play>
Run anotherRun(const Run& current, Play play) {
    static std::map<std::string, Run> kept;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    Run other;
    if (const auto it = kept.find(name); it != kept.end())
        other = it->second;
    else
        play(other);
    kept[name] = current;
    return other;
}

class WholeGame : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game directory as built: a fresh copy of its entries.
    void copyGame();
    // Fresh devices (clock, input, display) and every module back to its
    // start, for a run of the game in the same directory.
    void prepareRun();
    // Runs the game to its end with the given switches; the result of
    // `gameMain`.
    int run(std::vector<std::string> switches = {});
    // A left click at a point of the 640 x 480 screen (the pointer starts in
    // the middle).
    void clickAt(u32 time, int x, int y);
    // Moves the pointer to a point of the screen without a click.
    void moveTo(u32 time, int x, int y);
    // A key pressed at `time` and let go `hold` ms later.
    void key(u32 time, u8 scan, u32 hold = 60);
    // On the main menu's title page: the mission list's button, then the
    // row chosen with the arrow key, taken by the list at `time`; the
    // pointer rests at (130, 220) meanwhile.
    void chooseMission(u32 time, int row);
    // On the title page: "Create a mission" from the mission list, taken by
    // the list at `time`; the catalogue's first ship (the shuttle) added to
    // team 1, its second (the patrol ship) to team 2, and Start; then Start
    // again, which flies the shuttle, or, with `flyPatrolShip`, the patrol
    // ship picked in team 2's list first. The flight has begun 4 s on.
    void createMission(u32 time, bool flyPatrolShip);
    // In flight: Escape, the menu's Save page, the save list's `slot` (0 the
    // first) taken with the arrow key, a name of one letter and Enter; the
    // menu is still open, 3.3 s on (0.3 s more for each slot further down).
    void saveInFlight(u32 time, int slot, u8 letter);
    // Escape on the title page (the quit page), then C: the game ends.
    void quitFromTitle(u32 time);
    // The caught frame as a PNG.
    std::vector<u8> framePng() const;

    testsupport::TempDir game;       // the copy of the game directory
    testsupport::TempDir elsewhere;  // the directory zor is started from
    FrameCatcher catcher;
    std::string programPath;

private:
    int pointerX_ = kWidth / 2, pointerY_ = kHeight / 2;
};

}  // namespace wholegame
