// Space flight: entering twice starts the modules once, in their order and
// with the loading bar's shares; leaving while out does nothing (not even
// the game-speed reload); the space view opened, closed by (0, 0, 0, 0)
// and clipped to its window; deleting or resizing the view's window frees
// it, so the next tick draws no space; "FULLSCREEN" windows; the bridge
// interference level of the space frame.
#include "game/spaceflight.h"

#include <string>
#include <vector>

#include "engine3d/object.h"
#include "engine3d/view.h"
#include "game/gameloop.h"
#include "shell/frameclock.h"
#include "shell/gamespeed.h"
#include "shell/steptrace.h"
#include "ship/control/control.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "space/world/viewchain.h"
#include "toolkit/window_fixture.h"
#include "toolkit/winoutput.h"

namespace {

using wintest::WindowFixture;

// A step of the trace with the loading bar as it stood before it.
struct Step {
    std::string name;
    int position, start, end;
};
std::vector<Step> g_trace;

void record(const char* step) {
    std::string s(step);
    int position = 0, start = 0, end = 0;
    win_statusbar_get("test", __FILE__, &position, &start, &end, __LINE__);
    g_trace.push_back({s.substr(0, s.find('(')), position, start, end});
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Step& s : g_trace) out.push_back(s.name);
    return out;
}

const Step* find(const std::string& name) {
    for (const Step& s : g_trace)
        if (s.name == name) return &s;
    return nullptr;
}

class SpaceFlightTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_trace.clear();
        windowSetHooks(gameWindowCreateHook, nullptr, gameWindowDeleteHook, gameWindowDisplayHook);
        windowSetResizeHook(gameWindowResizeHook);
    }
    void TearDown() override {
        setStepTraceSink(nullptr);
        gameLeaveSpace();
        WindowFixture::TearDown();
    }
    // A loading bar of 100 pixels over its whole range.
    void loadingBar() {
        putPicture("full.pcx", 100, 2, std::vector<u8>(200, 200));
        putPicture("empty.pcx", 100, 2, std::vector<u8>(200, 20));
        const int bar = windowCreate("bar", 0, 0, 120, 10, 0, 0);
        win_statusbar_add("test", __FILE__, windowSlotAt(bar)->windowId, "full.pcx", "empty.pcx", 0,
                          0, __LINE__);
        win_statusbar_set("test", __FILE__, 0, 100, __LINE__);
        ASSERT_TRUE(win_statusbar_active());
    }
    ShipRecord* player() {
        ShipRecord* ship = shipAlloc();
        shipSetPlayerPointer(ship);
        return ship;
    }
};

TEST_F(SpaceFlightTest, EnteringTwiceStartsTheModulesOnce) {
    loadingBar();
    setStepTraceSink(record);
    gameEnterSpace();
    const std::vector<std::string> expected = {
        "prepareMissionData", "gameStartSpaceModules", "shipInit", "win_statusbar_increment",
        "objmgrInit", "win_statusbar_increment",
        // The placeholder ship within a narrowed bar.
        "win_statusbar_get", "win_statusbar_set", "gameCreateNullObject", "lightCreate",
        "lightSetAmbient", "objectSetLoadDivisor", "shipCreate", "shipSetExternalCamera",
        "win_statusbar_modify", "win_statusbar_increment",
        // The space world.
        "fireStart", "win_statusbar_increment", "spaceResetLocation", "win_statusbar_increment",
        "spaceInitStarfield", "win_statusbar_increment", "initZeltor", "win_statusbar_increment",
        "pointmgrClear", "win_statusbar_increment", "shotInit", "win_statusbar_increment",
        "cloakInit", "win_statusbar_increment", "shipDeleteCallback",
        // The rest of the entry.
        "lightSetSpecular", "keyLoadBindings", "networkIsOpen", "gameClearLastSimulatedTick",
        "windowSetFont"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(gameInSpace(), 1);

    // The bar before each step: its share of the way from start to end
    // (as the bar computes it from the float share).
    auto at = [](float share) { return static_cast<int>(100.0 * static_cast<double>(share)); };
    struct Share {
        const char* step;
        int position, start, end;
    } shares[] = {
        {"shipInit", 0, 0, 100},
        {"objmgrInit", at(0.55f), 0, 100},
        {"gameCreateNullObject", 60, 60, 60},  // narrowed to the 60 % point
        {"fireStart", at(0.60f), 0, 100},
        {"spaceResetLocation", at(0.65f), 0, 100},
        {"spaceInitStarfield", at(0.70f), 0, 100},
        {"initZeltor", at(0.75f), 0, 100},
        {"pointmgrClear", at(0.80f), 0, 100},
        {"shotInit", at(0.85f), 0, 100},
        {"cloakInit", at(0.90f), 0, 100},
        {"shipDeleteCallback", at(0.95f), 0, 100},
    };
    for (const Share& s : shares) {
        const Step* step = find(s.step);
        ASSERT_NE(step, nullptr) << s.step;
        EXPECT_EQ(step->position, s.position) << s.step;
        EXPECT_EQ(step->start, s.start) << s.step;
        EXPECT_EQ(step->end, s.end) << s.step;
    }
    // The placeholder ship is the external camera; "nullobj" has no
    // definition, so it is the "External Camera" pseudo-ship.
    ASSERT_NE(shipGetExternalCamera(), nullptr);
    EXPECT_STREQ(shipGetExternalCamera()->name, "External Camera");

    // Again: nothing. A second start only fills the bar.
    g_trace.clear();
    gameEnterSpace();
    EXPECT_TRUE(g_trace.empty());
    gameStartSpaceModules();
    EXPECT_EQ(names(), (std::vector<std::string>{"win_statusbar_increment"}));
    int position = 0;
    win_statusbar_get("test", __FILE__, &position, nullptr, nullptr, __LINE__);
    EXPECT_EQ(position, 100);
}

TEST_F(SpaceFlightTest, LeavingWhileOutDoesNothing) {
    dir.write("options.cfg", "gamespeed = 2.5\n");
    setGameSpeed(1.0f);
    setStepTraceSink(record);
    gameLeaveSpace();
    gameStopSpaceModules();
    EXPECT_TRUE(g_trace.empty());
    EXPECT_FLOAT_EQ(getGameSpeed(), 1.0f);

    gameEnterSpace();
    g_trace.clear();
    gameLeaveSpace();
    const std::vector<std::string> expected = {"gameStopSpaceModules",
                                               "networkClose",
                                               "sayQuit",
                                               "cloakExit",
                                               "shotExit",
                                               "pointmgrClear",
                                               "zeltorExit",
                                               "fireClearAll",
                                               "spaceReleaseStarObjects",
                                               "spaceForgetLocation",
                                               "gameFreeLights",
                                               "lightFreeAll",
                                               "objmgrDeleteAll",
                                               "shipExit",
                                               "mmStopAll",
                                               "shipRemoveDeleteCallback",
                                               "keyReset",
                                               "gameClearLastSimulatedTick",
                                               "resetCurrentMission",
                                               "intlibStopAllSounds",
                                               "netmiscEndOptions",
                                               "musicStop",
                                               "historyClear",
                                               "voiceStopSound",
                                               "mmSetEnabled",
                                               "readConfigKey"};
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(gameInSpace(), 0);
    EXPECT_FLOAT_EQ(getGameSpeed(), 2.5f);     // the user's speed is back
    EXPECT_EQ(shipGetNext(nullptr), nullptr);  // every ship went with the flight

    // A new flight makes the light and the placeholder ship again.
    g_trace.clear();
    gameEnterSpace();
    EXPECT_NE(find("shipCreate"), nullptr);
}

TEST_F(SpaceFlightTest, TheSpaceView) {
    const int window = windowCreate("space", 0, 0, 640, 480, 0, 0);
    windowSelectIndex(window);
    EXPECT_EQ(gameOpen3DView(0, 0, 640, 480), nullptr) << "no player ship";
    EXPECT_EQ(gameSpaceViewCamera(), -1);

    ShipRecord* ship = player();
    View3D* view = gameOpen3DView(0, 0, 640, 480);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(gameSpaceView(), view);
    EXPECT_EQ(gameSpaceViewCamera(), ship->scriptHandle);
    EXPECT_EQ(gameSpaceViewWindow(), window);
    int x = -1, y = -1, w = 0, h = 0;
    viewGetRect(view, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_EQ(view->centreX, 320);
    EXPECT_FLOAT_EQ(view->aspect, 4.0f / 3.0f * 600.0f / 800.0f);  // an 800 x 600 screen

    // (0, 0, 0, 0) closes it and opens none.
    viewSetCurrent(view);
    EXPECT_EQ(gameOpen3DView(0, 0, 0, 0), nullptr);
    EXPECT_EQ(gameSpaceView(), nullptr);
    EXPECT_EQ(viewCurrent(), nullptr);
    EXPECT_EQ(gameSpaceViewCamera(), -1);

    // A rectangle reaching past the window keeps to it.
    view = gameOpen3DView(600, 400, 100, 100);
    ASSERT_NE(view, nullptr);
    viewGetRect(view, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{600, 400, 40, 80}));
    EXPECT_EQ(gameOpen3DView(700, 500, 10, 10), nullptr) << "wholly outside";
}

TEST_F(SpaceFlightTest, DeletingOrResizingTheViewsWindowStopsTheSpaceFrame) {
    player();
    for (bool resize : {false, true}) {
        const int window = windowCreate("space", 0, 0, 320, 200, 0, 0);
        windowSelectIndex(window);
        View3D* view = gameOpen3DView(0, 0, 320, 200);
        ASSERT_NE(view, nullptr);
        viewSetCurrent(view);
        if (resize)
            windowResize("SPACE", 0, 0, 160, 100);
        else
            windowDelete("Space");
        EXPECT_EQ(gameSpaceViewCamera(), -1) << resize;
        EXPECT_EQ(gameSpaceView(), nullptr) << resize;
        EXPECT_EQ(viewCurrent(), nullptr) << resize;
        EXPECT_EQ(gameSpaceViewWindow(), -1) << resize;

        // The next tick simulates and draws the frame without space.
        dev->clock.advance(20);
        setStepTraceSink(record);
        frameProcess();
        setStepTraceSink(nullptr);
        EXPECT_NE(find("shipUpdateAll"), nullptr) << resize;
        EXPECT_EQ(find("hwpolyBeginFrame"), nullptr) << resize;
        g_trace.clear();
        windowDelete("space");
    }
}

TEST_F(SpaceFlightTest, AnotherWindowLeavesTheViewAlone) {
    player();
    const int window = windowCreate("space", 0, 0, 320, 200, 0, 0);
    windowCreate("other", 0, 0, 50, 50, 0, 0);
    windowSelectIndex(window);
    View3D* view = gameOpen3DView(0, 0, 320, 200);
    windowDelete("other");
    EXPECT_EQ(gameSpaceView(), view);
    EXPECT_NE(gameSpaceViewCamera(), -1);
    // Drawing a picture over the view's window redraws the whole view.
    viewSetCurrent(view);
    view->fullRedrawCount = 0;
    putPicture("over.pcx", 320, 200, std::vector<u8>(320 * 200, 9));
    windowSelectIndex(window);
    windowDisplay("over.pcx");
    EXPECT_EQ(view->fullRedrawCount, 2);
    gameOpen3DView(0, 0, 0, 0);
}

TEST_F(SpaceFlightTest, FullscreenWindowsGetTheirFlags) {
    struct Case {
        const char* name;
        u32 given;
        u32 set, cleared;
    } cases[] = {
        {"FULLSCREEN", 0x80, 0x2 | 0x40, 0x1 | 0x80 | 0x100},
        {"fullscreen", 0x0, 0x2 | 0x40, 0x1 | 0x80 | 0x100},
        {"bridge", 0x80, 0x1 | 0x80, 0x100},
    };
    for (const Case& c : cases) {
        const int index = windowCreate(c.name, 0, 0, 64, 48, 0, c.given);
        ASSERT_GE(index, 0) << c.name;
        const u32 flags = windowSlotAt(index)->flags;
        EXPECT_EQ(flags & c.set, c.set) << c.name;
        EXPECT_EQ(flags & c.cleared, 0u) << c.name;
        windowDelete(c.name);
    }
}

// ---- the bridge interference over the space frame ----

class InterferenceTest : public SpaceFlightTest {
protected:
    void SetUp() override {
        SpaceFlightTest::SetUp();
        ship = player();
        ship->object = objectCreate();
        ship->sensors = resourceCreate("Sensors", 0, 1.0f, 2, kCreateEnable, nullptr, nullptr);
        ship->sensors->flags |= kResOn;
        shipAddResource(ship, ship->sensors);
        windowSelectIndex(windowCreate("space", 0, 0, 160, 100, 0, 0));
        view = gameOpen3DView(0, 0, 160, 100);
        ASSERT_NE(view, nullptr);
        viewAttachToShip(view, ship);
        shipBlockShieldsAll(1);
    }
    void TearDown() override {
        shipBlockShieldsAll(0);
        gameOpen3DView(0, 0, 0, 0);
        SpaceFlightTest::TearDown();
    }
    // One drawn frame: whether it called the interference effect.
    bool frame() {
        g_trace.clear();
        dev->clock.advance(20);
        setStepTraceSink(record);
        frameProcess();
        setStepTraceSink(nullptr);
        EXPECT_NE(find("hwpolyFlip"), nullptr) << "a frame of space was drawn";
        if (find("bitmapMergeDirty")) ++merged;
        return find("shipSensorGlitch") != nullptr;
    }
    ShipRecord* ship = nullptr;
    View3D* view = nullptr;
    int merged = 0;  // frames in which the effect drew
};

TEST_F(InterferenceTest, TheLevelRisesSlowlyToAQuarterThenFallsAndRisesByTheLargerStep) {
    // The level after each drawn frame: 100 frames up by 0.0025, then 50
    // down and 50 up by 0.005.
    struct Leg {
        int frames;
        float from, step;
    } legs[] = {{100, 0.0f, 0.0025f}, {50, 0.25f, -0.005f}, {50, 0.0f, 0.005f}};
    EXPECT_EQ(gameGlitchLevel(), 0.0f);
    EXPECT_EQ(gameGlitchStep(), 0.0025f);
    int drawn = 0;
    for (const Leg& leg : legs) {
        for (int i = 1; i <= leg.frames; ++i) {
            ASSERT_TRUE(frame()) << "the effect is called every frame";
            ++drawn;
            ASSERT_NEAR(gameGlitchLevel(), leg.from + leg.step * static_cast<float>(i), 1e-4f)
                << "frame " << drawn;
        }
        // The turn: clamped to the end of the range, the step reversed.
        const float end = leg.from + leg.step * static_cast<float>(leg.frames);
        EXPECT_EQ(gameGlitchLevel(), end) << "after frame " << drawn;
        EXPECT_EQ(gameGlitchStep(), end > 0.0f ? -0.005f : 0.005f) << "after frame " << drawn;
    }
    // The glitch soon starts and, having no end, draws from then on; a frame
    // it drew marks the view's tiles dirty.
    EXPECT_GT(merged, 0);
}

TEST_F(InterferenceTest, OnlyABlockedPlayerInTheViewChainHasInterference) {
    struct Case {
        const char* what;
        bool blocked, player, inChain;
    } cases[] = {
        {"shields not blocked", false, true, true},
        {"no player ship", true, false, true},
        {"the camera on another object", true, true, false},
    };
    for (const Case& c : cases) {
        shipBlockShieldsAll(c.blocked ? 1 : 0);
        shipSetPlayerPointer(c.player ? ship : nullptr);
        Object3D* elsewhere = nullptr;
        if (!c.inChain) {
            elsewhere = objectCreate();
            viewSetCamera(view, elsewhere);
        }
        EXPECT_FALSE(frame()) << c.what;
        EXPECT_EQ(gameGlitchLevel(), 0.0f) << c.what;
        if (elsewhere) {
            viewAttachToShip(view, ship);
            objectFree(elsewhere);
        }
    }
    // All three met: the level moves.
    shipBlockShieldsAll(1);
    shipSetPlayerPointer(ship);
    EXPECT_TRUE(frame());
    EXPECT_FLOAT_EQ(gameGlitchLevel(), 0.0025f);
}

}  // namespace
