// The frame tick on the fake clock: the order of one tick, the 10 ms
// simulation step that keeps the elapsed time, pause, and the main loop's
// handling of Enter and the quit flag.
#include "game/gameloop.h"
#include "shell/frameclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine3d/poly.h"
#include "frontend/joystick.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"
#include "support/reset_all.h"

namespace {

// Filled by the trace sink during every traced call. Only tickAt empties it by itself; tests that
// call gamePause or mainLoopStep directly clear it by hand where earlier steps would mix in.
std::vector<std::string> g_steps;
std::vector<u32> g_eventTimes;

// The called function's name (the trace holds the whole call).
void recordStep(const char* step) {
    // A step without a parenthesis is kept whole, because find then gives npos and substr takes
    // everything.
    std::string s(step);
    g_steps.push_back(s.substr(0, s.find('(')));
}

// Notes the clock at the moment the event runs, which can be later than the moment it was due.
void recordEventTime(void*) { g_eventTimes.push_back(host::ticks()); }

using Steps = std::vector<std::string>;

bool has(const Steps& steps, const std::string& name) {
    for (const auto& s : steps)
        if (s == name) return true;
    return false;
}

class GameLoopTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        dev->clock.set(5000);
        g_steps.clear();
        g_eventTimes.clear();
        setStepTraceSink(recordStep);
    }
    // One tick at the given time; its steps.
    Steps tickAt(u32 at) {
        // The time is absolute, and the loop works with the difference from its last step, so a
        // test should pass times that do not go backwards.
        dev->clock.set(at);
        g_steps.clear();
        frameProcess();
        return g_steps;
    }
    // shipUpdateAll stands for the whole simulation part, as it is traced in ticks that simulate
    // and not in the others.
    static bool simulated(const Steps& s) { return has(s, "shipUpdateAll"); }
};

TEST_F(GameLoopTest, OneSimulatedTickRunsTheStepsInOrder) {
    const Steps expected = {"interpretUpdate", "voiceUpdate", "soundUpdate", "musicUpdate",
                            "hwpolySetPageFlip", "windowUpdate",
                            // The simulation.
                            "playerData", "TickSquadrons", "shipUpdateAll", "objmgrUpdateAll",
                            "shotUpdateAll", "zeltorUpdateAll", "eventUpdate", "fireUpdateAll",
                            "pointmgrUpdateAll", "networkFlushDamageQueue",
                            // No space view: the 2D frame of movie sprites.
                            "movieSpriteUpdateAll", "movieSpriteFlushAll",
                            "win_register_run_timers"};
    EXPECT_EQ(tickAt(5000), expected);
    EXPECT_EQ(gameGetFrameCount(), 1u);
    EXPECT_EQ(gameGetFrameDelta(), 10u) << "the first tick simulates 10 ms at once";
}

TEST_F(GameLoopTest, WithASpaceViewOpenTheTickDrawsAFrameOfSpace) {
    gameSetSpaceViewCamera(7);
    const Steps s = tickAt(5000);
    // networkFlushDamageQueue is the last simulation step, so what follows it is the drawing. The
    // assertion must stay in front of sim + 1, which would be invalid if the step were not found.
    const auto sim = std::find(s.begin(), s.end(), "networkFlushDamageQueue");
    ASSERT_NE(sim, s.end());
    const Steps drawing(sim + 1, s.end());
    const Steps expected = {
        "hwpolyBeginFrame", "movieSpriteUpdateAll", "viewSetCurrent", "renderEndFrame",
        "renderClearBackground", "shipPreDraw", "polySetCamera",
        // The starfield in fill mode 6, then the mode as it was.
        "polySetRenderMode", "showStarfield", "polySetRenderMode", "shipDrawAll", "objmgrDrawAll",
        "zeltorDrawAll", "pointmgrDrawAll", "fireDrawAll", "warpAnimateEffects", "shotQueueFlares",
        "shipDrawTargetMarkers", "renderFlushTranslucent", "spaceDrawFlares", "hwpolyEndScene",
        // The second pass.
        "warpAnimateEffects", "shotQueueFlares", "cloakDrawAll", "spaceDrawFlares",
        "renderDrawBackground", "shipDrawBridge", "movieSpriteRedrawRect", "hwpolyAddDirtyRect",
        "hwpolySyncBackBuffer", "hwpolyEndFrame", "hookViewBlits", "windowRefreshAbove",
        "unhookViewBlits", "hwpolyFlip", "win_register_run_timers"};
    EXPECT_EQ(drawing, expected);
    EXPECT_EQ(gameGetFrameCount(), 1u);
    // -1 closes the space view again, so the setting does not stay behind after the test.
    gameSetSpaceViewCamera(-1);
}

TEST_F(GameLoopTest, NothingIsSimulatedBelowTenMillisecondsAndNoTimeIsLost) {
    tickAt(5000);
    const u32 start = 5000;
    u32 simulatedTime = 0;
    int steps = 0;
    // Forty ticks 3 ms apart, from 5003 to 5120. The time since the last step grows 3, 6, 9 and
    // reaches 12 on the fourth tick, which is the first at or above 10 ms. That gives ten steps of
    // 12 ms, or 120 ms in all.
    for (u32 t = start + 3; t <= start + 120; t += 3) {
        const Steps s = tickAt(t);
        if (!simulated(s)) {
            // A tick without simulation still draws the movie sprites and runs the timers; its
            // delta is the time gathered so far.
            EXPECT_EQ(s.back(), "win_register_run_timers");
            EXPECT_TRUE(has(s, "movieSpriteFlushAll"));
            EXPECT_LT(gameGetFrameDelta(), kSimulationStep);
            continue;
        }
        ++steps;
        EXPECT_EQ(gameGetFrameDelta(), 12u) << "every fourth tick, at " << t;
        simulatedTime += gameGetFrameDelta();
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(simulatedTime, 120u) << "the deltas add up to the elapsed time";
    // Skipped ticks do not count as frames: the first tick and the ten simulated ones make 11.
    EXPECT_EQ(gameGetFrameCount(), 11u);
}

TEST_F(GameLoopTest, APauseLetsOnlyTheTimersRunAndResumeStepsByTenMilliseconds) {
    tickAt(5000);
    g_steps.clear();
    gamePause(1);
    // The pause reaches each of these parts at once, without waiting for the next tick.
    EXPECT_EQ(g_steps, (Steps{"interpretPauseBegin", "windowSuspendInput", "eventPause",
                              "shipPauseTimers", "mmSetSuspended"}));
    EXPECT_TRUE(gamePaused());
    for (u32 t = 5020; t <= 15000; t += 1000) {
        const Steps s = tickAt(t);
        EXPECT_FALSE(simulated(s));
        EXPECT_FALSE(has(s, "movieSpriteFlushAll"));
        EXPECT_EQ(s.back(), "win_register_run_timers");
    }
    // Ten ticks ran in the pause, at 5020, 6020 and on to 14020, and none of them was counted as a
    // frame.
    EXPECT_EQ(gameGetFrameCount(), 1u);
    dev->clock.set(15000);
    gamePause(0);
    EXPECT_FALSE(gamePaused());
    // The tick comes at the very time of the resume, so no time has passed; it simulates because
    // the resume restarts the frame timing.
    EXPECT_TRUE(simulated(tickAt(15000)));
    EXPECT_EQ(gameGetFrameDelta(), 10u) << "ten seconds of pause are not simulated";
}

TEST_F(GameLoopTest, PausesDoNotNest) {
    gamePause(1);
    g_steps.clear();
    gamePause(1);
    // The second pause traces nothing, and a single resume is enough to end both.
    EXPECT_TRUE(g_steps.empty());
    gamePause(0);
    EXPECT_FALSE(gamePaused());
    EXPECT_TRUE(simulated(tickAt(dev->clock.now())));
}

TEST_F(GameLoopTest, TimedEventsRunInTheSimulationStepAndStopWithTheGame) {
    tickAt(5000);
    // Added at 5000 and due at 5015. The pause at 5010 keeps the remaining 5 ms, so after the
    // resume at 9000 it is due at 9005.
    EVENT_ADD(recordEventTime, nullptr, 15);
    tickAt(5010);
    gamePause(1);
    tickAt(5020);
    tickAt(9000);
    EXPECT_TRUE(g_eventTimes.empty());
    gamePause(0);  // resumed at 9000 with 5 ms left
    tickAt(9004);  // simulates (the resume restarted the frame timing): not due yet
    EXPECT_TRUE(g_eventTimes.empty());
    tickAt(9010);  // 6 ms after the last step: no simulation, no events
    EXPECT_TRUE(g_eventTimes.empty());
    // Ten milliseconds after the step at 9004. The event runs only now, 9 ms after it was due,
    // because events are handled inside the simulation step.
    tickAt(9014);
    EXPECT_EQ(g_eventTimes, std::vector<u32>{9014});
}

TEST_F(GameLoopTest, AfterAResetOfTheFrameTimerTheNextTickSimulates) {
    tickAt(5000);
    // Only 2 ms after the last step, so without the reset below the next simulation would wait
    // until 5010.
    EXPECT_FALSE(simulated(tickAt(5002)));
    dev->clock.set(5004);
    gameResetFrameTimer();
    EXPECT_TRUE(simulated(tickAt(5004)));
    EXPECT_GE(gameGetFrameDelta(), 10u);
}

TEST_F(GameLoopTest, EnterNeverReachesTheKeyDispatcherAndOtherKeysDo) {
    input_push_key('a');
    EXPECT_EQ(mainLoopStep(), 0);
    EXPECT_TRUE(has(g_steps, "keyDispatch"));
    // mainLoopStep does not empty the list, and the keyDispatch of the 'a' would otherwise still
    // be found after Enter.
    g_steps.clear();
    input_push_key(13);
    EXPECT_EQ(mainLoopStep(), 0);
    EXPECT_FALSE(has(g_steps, "keyDispatch"));
    EXPECT_EQ(g_steps, (Steps{"intlibSetKeysEnabled", "netchatSetActive", "netchatHandleKey",
                              "netchatSetActive", "intlibSetKeysEnabled"}))
        << "outside a network game the chat line ends at once";
}

TEST_F(GameLoopTest, TheQuitFlagEndsTheMainLoop) {
    EXPECT_EQ(mainLoopStep(), 0);
    gameQuit();
    // A result of 1 asks the caller to leave the loop, while 0 means go on.
    EXPECT_EQ(mainLoopStep(), 1);
}

TEST_F(GameLoopTest, TheViewCopiesAreWrappedWhileHooked) {
    // Static, so that the lambda can use it without a capture; a lambda with captures does not
    // convert to a plain function pointer. It is set to 0 separately because the value outlives
    // one run of the test.
    static int calls = 0;
    calls = 0;
    VideoBlitFunction original = [](const u8*, int, int, int, int, int, int, int, int) { ++calls; };
    video_screen_blit = original;
    hookViewBlits();
    EXPECT_NE(video_screen_blit, original);
    const u8 pixel = 1;
    video_screen_blit(&pixel, 1, 1, 0, 0, 1, 1, 10, 10);
    EXPECT_EQ(calls, 1) << "the wrapper passes the copy on";
    unhookViewBlits();
    EXPECT_EQ(video_screen_blit, original);
    // The pointer is global, so the counting function must not stay installed for later tests.
    video_screen_blit = nullptr;
}

// ---- the collision pass, joystick steering, fill mode 0 ----

int countOf(const Steps& steps, const std::string& name) {
    return static_cast<int>(std::count(steps.begin(), steps.end(), name));
}

// A ship in the given star system (sector 1 1 1).
ShipRecord* shipIn(int system) {
    // All three axes of the system get the same number, and ships of one system share one
    // location, so only the system and the flags decide which pairs are tested.
    ShipRecord* ship = shipAlloc();
    ship->location = GalaxyLocation{{0, 0, 0}, {1, 1, 1}, {system, system, system}};
    return ship;
}

TEST_F(GameLoopTest, ShipsCollideOnlyInThePlayersSystemAndThePlayerWithPlanetsThere) {
    ShipRecord* player = shipIn(3);
    ShipRecord* near = shipIn(3);
    shipIn(4);  // another system: no collision with it
    ShipRecord* hidden = shipIn(3);
    hidden->flags |= kShipOutOfPlay;  // out of play: neither hit nor collides
    shipSetPlayerPointer(player);
    const i32 sector[3] = {1, 1, 1}, here[3] = {3, 3, 3}, there[3] = {4, 4, 4};
    struct Obj {
        int type;
        const i32* system;
    } objects[] = {{kObjPlanet, here}, {kObjPlanet, there},  {kObjSun, here},
                   {kObjMoon, here},   {kObjAsteroid, here}, {kObjZeltor, here}};
    for (const Obj& o : objects) {
        SpaceObject* object = objmgrAlloc();
        objmgrSetType(object, o.type);
        objmgrSetLocation(object, sector, o.system);
    }
    const Steps s = tickAt(5000);
    // The player, the near ship and the ship in system 4 make three; being in another system does
    // not exempt a ship from weapon hits, being out of play does.
    EXPECT_EQ(countOf(s, "shipCheckWeaponHits"), 3);            // every ship in play
    // The three ships in system 3 could form three pairs, but two of them include the hidden ship.
    EXPECT_EQ(countOf(s, "shipCollidePair"), 1);                // the player and the near ship
    // Six objects less the planet in system 4 and the kObjZeltor one. Only the player is tested
    // against them: with the near ship as well there would be eight calls.
    EXPECT_EQ(countOf(s, "shipCheckSpaceObjectCollision"), 4);  // planet, sun, moon, asteroid here
    (void)near;
}

TEST_F(GameLoopTest, WithoutAPlayerShipsCollideAnywhereButWithNoObject) {
    shipIn(3);
    shipIn(3);
    shipIn(4);
    shipIn(4);
    const Steps s = tickAt(5000);
    // Four ships could form six pairs; the four pairs across systems 3 and 4 are left out.
    EXPECT_EQ(countOf(s, "shipCollidePair"), 2);  // one pair in each system
    EXPECT_EQ(countOf(s, "shipCheckSpaceObjectCollision"), 0);
}

TEST_F(GameLoopTest, JoystickSteeringTurnsThePlayerAndTheToggleSwitchesIt) {
    ShipRecord* player = shipIn(3);
    shipSetPlayerPointer(player);
    player->maxAngularVelocity[0] = 2.0f;
    player->maxAngularVelocity[1] = 4.0f;
    // A stick calibrated over its whole travel, pushed right and forward:
    // 32 and -16 of a range of 64 each way.
    dev->joysticks.plug(0);
    // The stick is plugged in before joystickInit and calibrated before it moves, so the position
    // is read against known limits.
    joystickInit();
    joystickSetCalibration(0, 0, 0, 65535, 65535, 32768, 32768, 64, 64);
    dev->joysticks.move(dev->clock.now(), 0, 52432, 19648);
    tickAt(5000);
    EXPECT_EQ(player->angularVelocity[0], 0.0f) << "no steering while it is off";
    gameSetJoystickSteering(1);
    // Ten milliseconds on, so that this tick simulates again.
    tickAt(5010);
    // Pitch takes the stick's y with its sign turned: 16 / 64 of 2.0 is 0.5. Yaw takes x as it is:
    // 32 / 64 of 4.0 is 2.0.
    EXPECT_FLOAT_EQ(player->angularVelocity[0], 0.5f);  // -y / 64 of the pitch rate
    EXPECT_FLOAT_EQ(player->angularVelocity[1], 2.0f);  // x / 64 of the yaw rate
    // The toggle turns steering off, and on again without a calibration
    // since the stick has one.
    gameToggleJoystick(0);
    EXPECT_EQ(gameJoystickEnabled(), 0);
    gameToggleJoystick(0);
    EXPECT_EQ(gameJoystickEnabled(), 1);
}

TEST_F(GameLoopTest, FillModeZeroDrawsOnlyTheShipsTheBridgeAndTheMovieSprites) {
    gameSetSpaceViewCamera(7);
    polySetRenderMode(0);
    const Steps s = tickAt(5000);
    const auto sim = std::find(s.begin(), s.end(), "networkFlushDamageQueue");
    ASSERT_NE(sim, s.end());
    // No frame is begun or flipped in this mode, and the sprites come after the bridge. The tick
    // still counts as a frame.
    EXPECT_EQ(Steps(sim + 1, s.end()), (Steps{"shipDrawAll", "shipDrawBridge",
                                              "movieSpriteUpdateAll", "win_register_run_timers"}));
    EXPECT_EQ(gameGetFrameCount(), 1u);
    // Fill mode and camera are both set back, as each changes what later ticks draw.
    polySetRenderMode(6);
    gameSetSpaceViewCamera(-1);
}

}  // namespace
