// The operations of flight and the bridge on a running window system:
// entering and leaving space flight with and without a station up, leaving
// a station, the bridge views and the captain's-log scene on the fake
// clock.
#include "winops_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/plans/plan_args.h"
#include "ai/plans/shipai.h"
#include "asm/script_asm.h"
#include "engine3d/object.h"
#include "frontend/dialog.h"
#include "frontend/message.h"
#include "game/scriptops/intcaptlog.h"
#include "game/spaceflight.h"
#include "krx/core/random.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"
#include "script/intship.h"
#include "shell/steptrace.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "station/systems.h"

namespace scriptopstest {

namespace {

class FlightOpsTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        windowSetHooks(gameWindowCreateHook, nullptr, gameWindowDeleteHook, gameWindowDisplayHook);
        windowSetResizeHook(gameWindowResizeHook);
    }
    void TearDown() override {
        gameLeaveSpace();
        WinOpsTest::TearDown();
    }
    // A listed program that runs only in the frames' budgeted slices.
    ScriptProgram* listed(const std::string& body) {
        scriptasm::AsmResult r = scriptasm::assemble(".main\n" + body + "\n.end\n", "flight");
        EXPECT_TRUE(r.ok);
        ScriptProgram* p = interpretLoadProgramImage("flight.int", std::move(r.image));
        interpretAddProgram(p);
        return p;
    }
    ShipRecord* ship(const char* name, float z = 0.0f, float radius = 10.0f) {
        ShipRecord* s = shipAlloc();
        std::strcpy(s->name, name);
        s->object = objectCreate();
        s->object->position = {0.0f, 0.0f, z};
        s->radius = radius;
        return s;
    }
    static std::string handleOf(const ShipRecord* s) {
        return std::to_string(static_cast<i32>(interpretGetShipHandle(s)));
    }
};

// The message box of the captain's log as the frame tick sees it: the
// highest top it had on the screen (-1 while none was up).
int g_boxTop = -1;
void watchBox() {
    Rect r;
    if (mmGetMessageBox() >= 0 && wm_get_rect(mmGetMessageBox(), &r) == 0)
        g_boxTop = std::max(g_boxTop, r.top);
}

// The reply window's settings, as "x,y,w,h,frame".
std::string replyWindow() {
    const SaySettingsView s = saySettings();
    return std::to_string(s.reply[0]) + "," + std::to_string(s.reply[1]) + "," +
           std::to_string(s.reply[2]) + "," + std::to_string(s.reply[3]) + "," + s.replyFrame;
}

TEST_F(FlightOpsTest, LeavingSpaceEndsTheSliceOrWaitsForTheStation) {
    ASSERT_EQ(errorOf("enterspace"), "");
    ASSERT_EQ(gameInSpace(), 1);

    // No station up: the flight is left at once and the slice ends there.
    ScriptProgram* p = listed("leavespace\npush 1\noptrace");
    interpretRun(p, 10);
    EXPECT_EQ(gameInSpace(), 0);
    EXPECT_TRUE(traced().empty());
    interpretRun(p, 10);
    EXPECT_EQ(traced(), std::vector<std::string>{"i:1"});

    // A station up: it is told to close, and the program waits for it.
    traced().clear();
    ASSERT_EQ(errorOf("enterspace"), "");
    systemsState().systemsActiveFlag = 1;
    p = listed("leavespace\npush 2\noptrace");
    for (int i = 0; i < 5; ++i) interpretRun(p, 10);
    EXPECT_EQ(systemsState().systemsAbortFlag, 1);
    EXPECT_EQ(gameInSpace(), 1);
    EXPECT_TRUE(traced().empty());
    systemsState().systemsActiveFlag = 0;
    interpretRun(p, 10);
    EXPECT_EQ(gameInSpace(), 0);
    EXPECT_EQ(traced(), std::vector<std::string>{"i:2"});
}

TEST_F(FlightOpsTest, ExitStationTellsTheStationAndEndsTheSlice) {
    ScriptProgram* p = listed("exitstation\npush 3\noptrace");
    interpretRun(p, 10);
    EXPECT_EQ(systemsState().systemsLeaveFlag, 1);
    EXPECT_EQ(systemsState().systemsScreenExitFlag, 1);
    EXPECT_TRUE(traced().empty());
    interpretRun(p, 10);
    EXPECT_EQ(traced(), std::vector<std::string>{"i:3"});
}

TEST_F(FlightOpsTest, BridgeViews) {
    ShipRecord* valiant = ship("Valiant");
    EXPECT_EQ(errorOf("push " + handleOf(valiant) + "\nshowview"), "");
    EXPECT_EQ(shipGetPlayer(), valiant);
    EXPECT_EQ(errorOf("push 12\nshowview"), "Error showing view");           // no tag
    EXPECT_EQ(errorOf("push -1073741815\nshowview"), "Error showing view");  // beyond the table
    EXPECT_EQ(errorOf("push \"x\"\nshowview"), "Error showing view");

    EXPECT_EQ(errorOf("push 0\npush \"helm\"\nshipsetbridgeview"), "");  // no ship: nothing
    EXPECT_EQ(errorOf("push 0\npush 1\nshipsetbridgeview"), "Invalid arg 2 to shipsetbridgeview\n");
    EXPECT_EQ(errorOf("push 1.0\npush \"helm\"\nshipsetbridgeview"),
              "Invalid arg 1 to shipsetbridgeview\n");

    // The viewport of the player's bridge in 640 x 480 units, scaled up to
    // the 800 x 600 screen.
    shipMakePlayer(nullptr);
    EXPECT_EQ(errorOf("push 1\npush 1\npush 320\npush 240\nshipsetviewport"), "");
    BridgeScreen* screen = shipFindScreen(valiant, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->view, nullptr);  // no player ship yet
    shipMakePlayer(valiant);
    EXPECT_EQ(errorOf("push 1\npush 1\npush 320\npush 240\nshipsetviewport"), "");
    ASSERT_NE(screen->view, nullptr);
    EXPECT_EQ(screen->view->x, 2);  // (800 + 639) / 640
    EXPECT_EQ(screen->view->y, 2);
    EXPECT_EQ(screen->view->width, 400);
    EXPECT_EQ(screen->view->height, 300);
}

TEST_F(FlightOpsTest, CaptainsLogTimesOutAfterAtLeastTwentySeconds) {
    ShipRecord* valiant = ship("Valiant", 0.0f, 10.0f);
    ShipRecord* camera = ship("External Camera", 500.0f);
    randomSeed(99);
    const int height = randomNext() % 40 - 20;  // the two draws of a radius of 10
    const int side = (randomNext() & 1) ? 40 : -40;
    randomSeed(99);
    g_boxTop = -1;
    input_add_background(watchBox);
    dev->clock.setAutoAdvance(5);
    const u32 start = dev->clock.now();
    ScriptProgram* p = run(".main\npush " + handleOf(valiant) +
                           "\npush \"Kirk\"\npush \"Stardate\"\npush \"log.wav\"\npush 5\npush 0\n"
                           "push 100.0\ndocaptainslog\n.end\n");
    dev->clock.setAutoAdvance(0);
    ASSERT_FALSE(p->flags & (kProgFailed | kProgBusy)) << wintest::debugLog();
    const u32 elapsed = dev->clock.now() - start;
    EXPECT_GT(elapsed, 20000u);
    EXPECT_LT(elapsed, 22000u);
    EXPECT_NE(wintest::debugLog().find("timeout 1\n"), std::string::npos);
    // Without another ship the goal is the player's place; it starts 4000 back.
    EXPECT_EQ(valiant->object->position.z, -4000.0f);
    // The player flew to the goal; the camera was placed beside its path
    // (the offset in the player's frame, which is the world's here) and
    // then followed it; the scene's end turned both agents off.
    EXPECT_TRUE(wintest::debugLog().find("Valiant ordered to goto (       0.0        0.0        "
                                         "0.0)\n") != std::string::npos);
    ASSERT_NE(valiant->ai, nullptr);
    EXPECT_EQ(static_cast<RShipIA*>(valiant->ai)->Planner()->CurrentPlan()->Name(),
              std::string("GoToPlan"));
    ASSERT_NE(camera->ai, nullptr);
    const RPlan* follow = static_cast<RShipIA*>(camera->ai)->Planner()->CurrentPlan();
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->Name(), std::string("CameraFollowPlan"));
    EXPECT_EQ(aitest::planArguments(follow).rfind("Valiant 200 ", 0), 0u)
        << aitest::planArguments(follow);
    EXPECT_EQ(valiant->aiFlags, 0u);
    EXPECT_EQ(camera->aiFlags, 0u);
    EXPECT_EQ(camera->object->position.x, static_cast<float>(side));
    EXPECT_EQ(camera->object->position.y, static_cast<float>(height));
    EXPECT_EQ(camera->object->position.z, -2000.0f);
    EXPECT_EQ(camera->maxVelocity, 200.0f);
    input_remove_background(watchBox);
    // The message, without media, had its box at the log's row 320; the
    // box went with the message, and the settings came back.
    EXPECT_EQ(g_boxTop, 320);
    EXPECT_EQ(mmGetMessageBox(), -1);
    EXPECT_EQ(replyWindow(), "0,0,0,0,dlg3x3.gfx");
    EXPECT_EQ(mmGetHistoryMode(), 1);
    EXPECT_EQ(shipGetPlayer(), valiant);  // the player's bridge again
    EXPECT_FALSE(intcaptlogRunning());
}

TEST_F(FlightOpsTest, SpaceSkipsTheCaptainsLogToItsFadeOut) {
    ShipRecord* valiant = ship("Valiant", 0.0f, 0.5f);  // a radius under 1 counts as 1
    ShipRecord* target = ship("Target", 5000.0f, 20.0f);
    ship("External Camera", 500.0f);
    wait(300);
    key(wmtest::scan::kSpace);
    const u32 start = dev->clock.now();
    dev->clock.setAutoAdvance(1);
    ScriptProgram* p = run(".main\npush " + handleOf(valiant) +
                           "\npush \"Kirk\"\npush \"Stardate\"\npush \"log.wav\"\npush 30\npush " +
                           handleOf(target) + "\npush 100.0\ndocaptainslog\n.end\n");
    dev->clock.setAutoAdvance(0);
    ASSERT_FALSE(p->flags & (kProgFailed | kProgBusy)) << wintest::debugLog();
    EXPECT_LT(dev->clock.now() - start, 5000u);
    EXPECT_EQ(wintest::debugLog().find("timeout 1\n"), std::string::npos);
    EXPECT_EQ(mmGetMessageBox(), -1);  // the message ended with the skip
    // In front of the target, clear of both ships and the distance:
    // 5000 - (2 x 20 + 0.5 + 100), then 4000 back.
    EXPECT_FLOAT_EQ(valiant->object->position.z, 5000.0f - 140.5f - 4000.0f);
}

TEST_F(FlightOpsTest, CaptainsLogArgumentsAndItsCamera) {
    ShipRecord* valiant = ship("Valiant");
    const std::string h = handleOf(valiant);
    const struct {
        std::string body;
        const char* error;
    } cases[] = {
        {"push " + h +
             "\npush \"K\"\npush \"T\"\npush \"v\"\npush 5\npush 0\npush \"d\"\ndocaptainslog",
         "Invalid type given to docaptainslog"},
        {"push " + h +
             "\npush \"K\"\npush \"T\"\npush \"v\"\npush 5\npush 0.0\npush 1\ndocaptainslog",
         "docaptainslog: invalid arg 6"},
        {"push " + h + "\npush \"K\"\npush \"T\"\npush 4\npush 5\npush 0\npush 1\ndocaptainslog",
         "docaptainslog: invalid arg 4"},
        {"push " + h + "\npush 2\npush \"T\"\npush \"v\"\npush 5\npush 0\npush 1\ndocaptainslog",
         "docaptainslog: invalid arg 2"},
        {"push 0\npush \"K\"\npush \"T\"\npush \"v\"\npush 5\npush 0\npush 1\ndocaptainslog",
         "docaptainslog: couldn't find player ship"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.body), c.error) << c.body;

    // Without the external camera the scene only writes a debug line.
    saySetReplyWindow(1, 2, 3, 4, "frame.gfx");
    EXPECT_EQ(
        errorOf("push " + h +
                "\npush \"K\"\npush \"T\"\npush \"v\"\npush 5\npush 0\npush 1\ndocaptainslog"),
        "");
    EXPECT_EQ(replyWindow(), "1,2,3,4,frame.gfx");  // no message: nothing changed
    EXPECT_EQ(mmGetMessageBox(), -1);
    EXPECT_NE(wintest::debugLog().find("docaptainslog: no External Camera"), std::string::npos);
}

// Leaving space flight closes the network game, and a leaving master
// waits for its heir with the frames ticking. Such a frame runs none of
// the leaving program: its next operations (a Quit Mission's main menu)
// would run inside the hand-over, before the other players hear it leave.
TEST_F(FlightOpsTest, AFrameTickedWhileTheFlightIsLeftRunsNoneOfTheLeavingProgram) {
    ASSERT_EQ(errorOf("enterspace"), "");
    ScriptProgram* p = listed("leavespace\npush 1\noptrace");
    setStepTraceSink([](const char* step) {
        if (std::strcmp(step, "networkClose()") == 0) interpretUpdate();
    });
    interpretRun(p, 10);
    setStepTraceSink(nullptr);
    EXPECT_EQ(gameInSpace(), 0);
    EXPECT_TRUE(traced().empty()) << "the program went on inside the leave";
    interpretRun(p, 10);
    EXPECT_EQ(traced(), std::vector<std::string>{"i:1"});
}

}  // namespace

}  // namespace scriptopstest
