// Station screens: the background scaled into the level and the red cross
// in a window smaller than the screen (reference pictures), controls
// scaled from 640 x 480, a level above the base keeping its regions, the
// space view in its area, clicks that switch screens or run a system, the
// pointers on entering and leaving, the functions as a table, and clicks
// after the ship was deleted.
#include "game/screen.h"

#include <string>
#include <vector>

#include "engine3d/view.h"
#include "frontend/key.h"
#include "frontend/submenu.h"
#include "game/gameloop.h"
#include "game/spaceflight.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "pcx/pcx_writer.h"
#include "shell/config.h"
#include "shell/settings.h"
#include "ship/bridge/screen.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "station/stations.h"
#include "station/systems.h"
#include "support/test_support.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window_fixture.h"

namespace {

// The submenu's entry points called, as its trace names them.
std::vector<std::string>& submenuCalls() {
    static std::vector<std::string> calls;
    return calls;
}

using wintest::WindowFixture;

int g_helmCalls = 0;
void helmStation(ShipRecord*, ShipSystem*) { ++g_helmCalls; }

// Pointer pictures ".mou" are stored as PCX files.
const char* pointerName(const char* name) {
    static std::string mapped[2];
    static int turn = 0;
    std::string& out = mapped[turn ^= 1];
    out = name;
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".mou") == 0)
        out.replace(out.size() - 4, 4, ".pcx");
    return out.c_str();
}

class StationScreenTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_helmCalls = 0;
        mouseSetNameHook(pointerName);
        ship = shipAlloc();
        shipSetPlayerPointer(ship);
    }
    void TearDown() override {
        gameOpen3DView(0, 0, 0, 0);
        WindowFixture::TearDown();
    }

    // The level's window and rectangle.
    int bridgeWindow(int width, int height, int x, int y, int w, int h) {
        const int index = windowCreate("bridge", 0, 0, width, height, 0, 0);
        ScreenLevel* level = ship->screens;
        level->window = index;
        level->rect[0] = static_cast<i16>(x);
        level->rect[1] = static_cast<i16>(y);
        level->rect[2] = static_cast<i16>(w);
        level->rect[3] = static_cast<i16>(h);
        return index;
    }
    // A control of the current screen: a rectangle in the 640 x 480 layout.
    void control(const char* name, int x0, int y0, int x1, int y1, const char* target,
                 const char* pointer = "", int frame = 0, const char* screen = nullptr) {
        shipAddRegion(ship, screen, name, x0, y0);
        shipAddRegion(ship, screen, name, x1, y0);
        shipAddRegion(ship, screen, name, x1, y1);
        shipAddRegion(ship, screen, name, x0, y1);
        shipSetRegionTexts(ship, screen, name, target, pointer, frame);
    }
    void pointer(const std::string& name) {
        dir.write(name + ".mdf", name + ".mou 1 1\r\n");
        putPicture(name + ".pcx", 3, 3, std::vector<u8>(9, 77));
    }
    std::string pointerShown() { return mouseEntryInfo(mouseCurrentEntry()).alias; }
    Region* region(int window, const char* name) {
        for (Region* r : windowSlotAt(window)->regions)
            if (r && windowNameEquals(r->name, name)) return r;
        return nullptr;
    }
    // The mouse moved to a window point (the window is at 0, 0), then a
    // press and a release there.
    void click(int window, int x, int y) {
        windowProcessRegionMouse(window, x, y, 0);
        windowProcessRegionMouse(window, x, y, 0x01);
        windowProcessRegionMouse(window, x, y, 0x10);
    }

    ShipRecord* ship = nullptr;
};

TEST_F(StationScreenTest, TheBackgroundIsScaledIntoTheLevel) {
    std::vector<u8> picture(16 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            picture[static_cast<size_t>(y) * 16 + x] = static_cast<u8>(16 * x + 8 * (y % 2));
    putPicture("deck.pcx", 16, 12, picture);
    shipDefineScreen(ship, "default", "deck.pcx");
    const int window = bridgeWindow(100, 80, 10, 10, 80, 60);
    ASSERT_EQ(shipSetBridgeInterface(ship, nullptr, "panel", 0, 0, 0, 64, 48, nullptr), 1);
    setupStationScreen(ship, nullptr);
    EXPECT_MATCHES_REFERENCE("game/station_screen_background.png", windowPicture(window));
    EXPECT_EQ(stationScreenShip(), ship);
    // The screen was shown: its interface took the window.
    EXPECT_EQ(shipFindInterface(ship->screens->current, "panel")->window, window);
}

class StationScreen320Test : public StationScreenTest {
protected:
    WmModeFunction mode() override { return video_mode_320x200; }
};

TEST_F(StationScreen320Test, WithoutABackgroundARedCrossClippedToTheWindow) {
    // A colour cube, so that blue and red are colours of their own.
    std::vector<u8> cube(768);
    for (int i = 0; i < 216; ++i) {
        cube[static_cast<size_t>(i) * 3] = static_cast<u8>((i / 36) * 51);
        cube[static_cast<size_t>(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        cube[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    ASSERT_EQ(color_build_inverse_map(cube.data(), nullptr), 0);
    shipDefineScreen(ship, "default", "missing.pcx");
    const int window = bridgeWindow(240, 120, 0, 0, 240, 120);
    setupStationScreen(ship, nullptr);
    // Blue, and the cross over the 320 x 200 screen as far as the window
    // shows it.
    EXPECT_MATCHES_REFERENCE("game/station_screen_cross.png", windowPicture(window));
    const u8 red = color_inverse_map[0x7C00];
    EXPECT_EQ(pixel(window, 0, 0), red);
    EXPECT_EQ(pixel(window, 160, 100 - 1), red);  // (159.5, 99.5): both lines meet there
    EXPECT_EQ(pixel(window, 239, 50), red);       // the other line enters at the right edge
    EXPECT_EQ(pixel(window, 60, 80), color_inverse_map[0x1F]);
    EXPECT_NE(red, color_inverse_map[0x1F]);
}

TEST_F(StationScreenTest, ControlsAreScaledFrom640x480RoundingUp) {
    const int window = bridgeWindow(800, 600, 0, 0, 800, 600);
    shipAddRegion(ship, nullptr, "corner", 1, 1);
    shipAddRegion(ship, nullptr, "corner", 639, 479);
    shipAddRegion(ship, nullptr, "corner", 640, 480);
    setupStationScreen(ship, nullptr);
    Region* r = region(window, "corner");
    ASSERT_NE(r, nullptr);
    ASSERT_GE(r->points.size(), 3u);
    EXPECT_EQ((std::vector<int>{r->points[0].x, r->points[0].y}), (std::vector<int>{2, 2}));
    EXPECT_EQ((std::vector<int>{r->points[1].x, r->points[1].y}), (std::vector<int>{799, 599}));
    EXPECT_EQ((std::vector<int>{r->points[2].x, r->points[2].y}), (std::vector<int>{800, 600}));
    EXPECT_EQ(r->argument, 0);
    EXPECT_EQ(pointerShown(), "");  // no default pointer file: nothing loaded
}

class StationScreen640Test : public StationScreenTest {
protected:
    WmModeFunction mode() override { return video_mode_640x480; }
};

TEST_F(StationScreen640Test, On640x480ThePointsStayAsTheyAre) {
    const int window = bridgeWindow(640, 480, 0, 0, 640, 480);
    shipAddRegion(ship, nullptr, "corner", 1, 1);
    shipAddRegion(ship, nullptr, "corner", 639, 479);
    setupStationScreen(ship, nullptr);
    Region* r = region(window, "corner");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::vector<int>{r->points[0].x, r->points[0].y, r->points[1].x, r->points[1].y}),
              (std::vector<int>{1, 1, 639, 479}));
}

TEST_F(StationScreenTest, ALevelAboveTheBaseKeepsItsRegions) {
    const int window = bridgeWindow(200, 150, 0, 0, 200, 150);
    control("helm", 0, 0, 100, 100, "Helm");
    windowSelectIndex(window);
    windowBeginRegion(3);
    windowNameRegion("keep");
    windowAddRegionPoint(0, 0, 0);
    windowAddRegionPoint(5, 0, 0);
    windowAddRegionPoint(0, 5, 0);
    windowEndRegion();
    // A pushed level over the same window.
    ship->screenLevels[1] = ship->screenLevels[0];
    ship->screens = &ship->screenLevels[1];
    setupStationScreen(ship, nullptr);
    EXPECT_NE(region(window, "keep"), nullptr);
    EXPECT_EQ(region(window, "helm"), nullptr);
    // Back on the base level the controls replace every region.
    ship->screens = &ship->screenLevels[0];
    setupStationScreen(ship, nullptr);
    EXPECT_EQ(region(window, "keep"), nullptr);
    EXPECT_NE(region(window, "helm"), nullptr);
}

TEST_F(StationScreenTest, TheSpaceViewOpensInItsAreaWithItsBackground) {
    putPicture("stars.pcx", 20, 10, std::vector<u8>(200, 64));
    const int area[4] = {64, 48, 320, 240};  // 640 x 480 units: (80, 60, 400, 300) on 800 x 600
    shipSetScreenView(ship, nullptr, "stars.pcx", area);
    bridgeWindow(500, 400, 10, 10, 400, 300);
    std::vector<u8> palette(768);
    for (int i = 0; i < 768; ++i) palette[static_cast<size_t>(i)] = static_cast<u8>(i % 64);
    setupStationScreen(ship, palette.data());
    View3D* view = gameSpaceView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewCurrent(), view);
    int x = 0, y = 0, w = 0, h = 0;
    viewGetRect(view, &x, &y, &w, &h);
    // x = 10 + 80 x 400 / 800, y = 10 + 60 x 300 / 600, 400 x 400 / 800, 300 x 300 / 600.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{50, 40, 200, 150}));
    ASSERT_NE(view->background, nullptr);
    EXPECT_EQ(view->background->width, 200);  // resized to the view
    EXPECT_EQ(std::vector<u8>(color_current_palette, color_current_palette + 768), palette);

    // A screen without an area closes the view.
    shipDefineScreen(ship, "plain", "");
    shipSelectScreen(ship, "plain");
    setupStationScreen(ship, nullptr);
    EXPECT_EQ(gameSpaceView(), nullptr);
    EXPECT_EQ(viewCurrent(), nullptr);
    EXPECT_EQ(gameSpaceViewCamera(), -1);
}

TEST_F(StationScreenTest, AScreenTargetSwitchesAnotherRunsItsSystem) {
    putPicture("tactical.pcx", 4, 4, std::vector<u8>(16, 99));
    ShipSystem* helm = systemCreate("Helm", 10);
    helm->station = helmStation;
    shipAddSystem(ship, helm);
    shipDefineScreen(ship, "tactical", "tactical.pcx");
    control("toTactical", 0, 0, 100, 100, "TACTICAL");
    control("toHelm", 200, 0, 300, 100, "helm");
    const int window = bridgeWindow(800, 600, 0, 0, 800, 600);
    setupStationScreen(ship, nullptr);

    // An open submenu closes at each switch.
    keyReset();
    ASSERT_TRUE(keyStackPush(keyAllocList(kAsciiListSize)));
    click(window, 300, 50);  // "toHelm" covers 250-375 on 800 x 600
    EXPECT_EQ(keyStackDepth(), 1);
    ASSERT_TRUE(keyStackPush(keyAllocList(kAsciiListSize)));
    EXPECT_EQ(g_helmCalls, 1);
    EXPECT_STREQ(ship->screens->current->name, "default");

    click(window, 50, 50);
    EXPECT_STREQ(ship->screens->current->name, "tactical");
    EXPECT_EQ(pixel(window, 400, 300), 99);  // the tactical screen was set up
    EXPECT_EQ(g_helmCalls, 1);
    EXPECT_EQ(keyStackDepth(), 1);
    // The tactical screen has no controls: its regions replaced the others.
    EXPECT_EQ(region(window, "toHelm"), nullptr);
}

TEST_F(StationScreenTest, EnteringAndLeavingAControlSetsThePointer) {
    pointer("default");
    pointer("target");
    shipAddRegion(ship, nullptr, "aim", 0, 0);
    shipAddRegion(ship, nullptr, "aim", 100, 0);
    shipAddRegion(ship, nullptr, "aim", 100, 100);
    shipAddRegion(ship, nullptr, "aim", 0, 100);
    shipSetRegionTexts(ship, nullptr, "aim", "Helm", "target.mdf", 0);
    control("plain", 200, 0, 300, 100, "Helm");
    const int window = bridgeWindow(800, 600, 0, 0, 800, 600);
    setupStationScreen(ship, nullptr);
    EXPECT_EQ(pointerShown(), "default.mdf");  // the mouse is over no control
    windowProcessRegionMouse(window, 50, 50, 0);
    EXPECT_EQ(pointerShown(), "target.mdf");
    windowProcessRegionMouse(window, 500, 500, 0);
    EXPECT_EQ(pointerShown(), "default.mdf");
    // A control without a pointer file leaves the pointer alone.
    mouseSetFrame("target.mdf", 0);
    windowProcessRegionMouse(window, 300, 50, 0);
    windowProcessRegionMouse(window, 500, 500, 0);
    EXPECT_EQ(pointerShown(), "target.mdf");
}

TEST_F(StationScreenTest, ControlFunctionsAsATable) {
    ShipSystem* helm = systemCreate("Helm", 10);
    helm->station = helmStation;
    shipAddSystem(ship, helm);
    shipAddSystem(ship, systemCreate("Tactical", 10));  // no station
    const char* targets[] = {"ExitGame", "exitmission", "History", "Library",
                             "Helm",     "Tactical",    "Nowhere"};
    for (const char* t : targets) control(t, 0, 0, 10, 10, t);
    const int window = bridgeWindow(800, 600, 0, 0, 800, 600);
    setupStationScreen(ship, nullptr);
    optionsClearFlag(kOptSoundEnable);  // no click sounds: the test has no sound files
    // The exit-mission function runs the script's procedure 3.
    keySetExitMissionCallback(startNotingProgram(), 3);

    struct Case {
        const char* control;
        u32 shipFlags;
        int code;
        int quit, helm, library;
        std::vector<std::string> calls;  // the front end's, and the procedures that ran
        const char* debug;
        int history = 0;  // the history screen ran (it took the Escape waiting for it)
    } cases[] = {
        {"Helm", 0, kRegionRelease, 0, 1, 0, {}, ""},
        {"Helm", 0, kRegionPress, 0, 0, 0, {}, ""},
        {"Helm", kShipWarpingOut, kRegionRelease, 0, 0, 0, {}, ""},
        {"Helm", kShipHyperspace, kRegionRelease, 0, 0, 0, {}, ""},
        {"ExitGame", 0, kRegionRelease, 1, 0, 0, {}, ""},
        {"exitmission", 0, kRegionRelease, 0, 0, 0, {"procedure 3"}, ""},
        // The history screen, without its animation; its regions' pointer
        // goes back to the default as they are deleted.
        {"History",
         0,
         kRegionRelease,
         0,
         0,
         0,
         {},
         "db_fopen() failed, flicLoad(anims\\mainicon.flc)\n"
         "mouseSetFrame: couldn't find default.mdf\n",
         1},
        {"Library", 0, kRegionRelease, 0, 0, 0, {}, "Couldn't find science system\n"},
        {"Tactical",
         0,
         kRegionRelease,
         0,
         0,
         0,
         {},
         "No interface control function for Tactical\n"},
        {"Nowhere", 0, kRegionRelease, 0, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        Region* r = region(window, c.control);
        ASSERT_NE(r, nullptr) << c.control;
        gameLoopReset();
        g_helmCalls = 0;
        submenuCalls().clear();
        keySubmenuSetTraceSink([](const std::string& call) { submenuCalls().push_back(call); });
        wintest::notes().clear();
        wintest::debugLog().clear();
        ship->flags = c.shipFlags;
        windowSelectIndex(window);
        input_flush_events();
        input_push_key(27);
        interfaceControlFunction(r, r->argument, c.code);
        EXPECT_EQ(input_pop_event() == -1 ? 1 : 0, c.history) << c.control;
        EXPECT_EQ(gameQuitRequested(), c.quit) << c.control;
        EXPECT_EQ(g_helmCalls, c.helm) << c.control;
        std::vector<std::string> calls = submenuCalls();
        for (int n : wintest::notes()) calls.push_back("procedure " + std::to_string(n));
        EXPECT_EQ(calls, c.calls) << c.control;
        EXPECT_EQ(wintest::debugLog(), c.debug) << c.control;
        EXPECT_EQ(windowGetCurrent(), window) << c.control;
    }
    shipAddSystem(ship, systemCreate("science", 10));
    static std::vector<std::string> shown;
    shown.clear();
    stationSetScreenOverride([](const char* screen, ShipRecord*, ShipSystem*) {
        shown.push_back(screen);
        systemsExitInterface();
    });
    interfaceControlFunction(region(window, "Library"), region(window, "Library")->argument,
                             kRegionRelease);
    stationSetScreenOverride(nullptr);
    // The science entry in library mode: the library station's screen.
    EXPECT_EQ(shown, std::vector<std::string>{"libraryStationInterface"});
    EXPECT_EQ(systemsState().systemsLibraryMode, 0);
}

TEST_F(StationScreenTest, AClickAfterTheShipsDeletionDoesNothing) {
    ShipSystem* helm = systemCreate("Helm", 10);
    helm->station = helmStation;
    shipAddSystem(ship, helm);
    pointer("target");
    shipDefineScreen(ship, "tactical", "");
    control("toHelm", 0, 0, 100, 100, "Helm", "target.mdf");
    control("toTactical", 200, 0, 300, 100, "tactical");
    const int window = bridgeWindow(800, 600, 0, 0, 800, 600);
    setupStationScreen(ship, nullptr);

    shipDelete(ship);  // marked: the update frees it later
    click(window, 50, 50);
    click(window, 300, 50);
    EXPECT_EQ(g_helmCalls, 0);
    EXPECT_STREQ(ship->screens->current->name, "default");
    EXPECT_NE(pointerShown(), "target.mdf");

    // Freed: the regions still hold its handle, which names nothing now.
    shipFreeParts(ship);
    shipUnlinkAndRelease(ship);
    ship = nullptr;
    click(window, 50, 50);
    click(window, 300, 50);
    EXPECT_EQ(g_helmCalls, 0);
    EXPECT_EQ(stationScreenShip(), nullptr);
}

TEST_F(StationScreenTest, NoShipClosesTheStationView) {
    bridgeWindow(200, 150, 0, 0, 200, 150);
    const int area[4] = {0, 0, 160, 120};
    shipSetScreenView(ship, nullptr, "", area);
    setupStationScreen(ship, nullptr);
    ASSERT_NE(gameSpaceView(), nullptr);
    setupStationScreen(nullptr, nullptr);
    EXPECT_EQ(gameSpaceView(), nullptr);
    EXPECT_EQ(viewCurrent(), nullptr);
    EXPECT_EQ(stationScreenShip(), nullptr);
    // A level without a window draws nothing.
    ship->screens->window = -1;
    setupStationScreen(ship, nullptr);
    EXPECT_EQ(stationScreenShip(), nullptr);
}

}  // namespace
