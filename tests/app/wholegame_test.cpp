// The whole game on the sample data: zor's real start-up in a temporary
// copy of the built game directory, input scripted on the fake clock, the
// 640 x 480 frame compared with a reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZOR_LEAK_CHECK 1
#endif

#include "app/wholegame_fixture.h"
#include "asm/script_asm.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "frontend/message.h"
#include "game/spaceflight.h"
#include "host/headless/headless.h"
#include "krx/ui/wm.h"
#include "png/png_writer.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"

namespace wholegame {
namespace {

TEST_F(WholeGame, TheTitlePageShowsTheMenuAndQuitEndsWithStatusZero) {
    const auto builtBefore = snapshotBuiltGame();
    catcher.catchBefore = kStart + 3000;
    quitFromTitle(kStart + 4000);

    EXPECT_EQ(run({"-df"}), 0);

    EXPECT_MATCHES_REFERENCE("app/title_page.png", framePng());
    expectEveryFileFound(game.path());
    EXPECT_TRUE(snapshot(elsewhere.path()).empty()) << "nothing written where zor was started";
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";
}

// The title page plays the title theme: the music's stream, heard on the
// null sound device, holds well over a second of sound when the game
// closes its music at the end.
size_t g_audibleAtMusicClose = 0;

TEST_F(WholeGame, TheTitlePageIsNotSilent) {
    g_audibleAtMusicClose = 0;
    setStepTraceSink([](const char* step) {
        if (std::strcmp(step, "musicClose()") == 0) g_audibleAtMusicClose = audibleSamples();
    });
    quitFromTitle(kStart + 4000);
    ASSERT_EQ(run(), 0);
    EXPECT_GT(g_audibleAtMusicClose, 2u * 22050u);  // a second of stereo samples
}

// The mission list offers the sample's missions: Fly, Scene and the custom
// mission.
TEST_F(WholeGame, TheMissionListOffersTheSampleMissions) {
    clickAt(kStart + 1000, kColumnX, columnY(kMissionsSlot));
    catcher.catchBefore = kStart + 2500;
    quitFromTitle(kStart + 3000);  // Esc on the mission list goes to the quit page too
    ASSERT_EQ(run({"-df"}), 0);
    EXPECT_MATCHES_REFERENCE("app/mission_list.png", framePng());
    expectEveryFileFound(game.path());
}

// The multiplayer page on the sample data: the host's road to the wait
// screen of the network mission "Duel", with its two options; Escape then
// leaves the page and the quit page ends the game. The network's waits
// (the new master's check of its game id) poll the input until the clock
// has moved on: here each frame moves it 10 ms.
u32 g_lastFrame = 0;

TEST_F(WholeGame, TheMultiplayerPageHostsTheNetworkMission) {
    g_lastFrame = kStart;
    setStepTraceSink([](const char* step) {
        if (std::strcmp(step, "interpretUpdate()") != 0) return;
        host::FakeClock& clock = host::headless::devices().clock;
        g_lastFrame = std::max(clock.now(), g_lastFrame + 10);
        clock.set(g_lastFrame);
    });
    clickAt(kStart + 1000, kColumnX, columnY(4));  // Multiplayer
    clickAt(kStart + 2000, 334, 298);              // Host
    clickAt(kStart + 3000, 334, 298);              // the mission: Select
    // No call sign yet: one typed.
    const u8 kirin[] = {0x25, 0x17, 0x13, 0x17, 0x31};
    for (size_t i = 0; i < sizeof kirin; ++i) {
        dev->input.press(kStart + 3200 + 60 * static_cast<u32>(i), kirin[i]);
        dev->input.release(kStart + 3230 + 60 * static_cast<u32>(i), kirin[i]);
    }
    clickAt(kStart + 3600, 334, 298);  // the call sign: Accept
    clickAt(kStart + 4000, 334, 298);  // the ship: Accept
    catcher.catchBefore = kStart + 7000;
    dev->input.press(kStart + 7500, kEscape);
    dev->input.release(kStart + 7600, kEscape);
    // The scrubbed launch leaves the game on the multiplayer page: Esc goes
    // back to the title.
    dev->input.press(kStart + 8000, kEscape);
    dev->input.release(kStart + 8100, kEscape);
    quitFromTitle(kStart + 8500);
    ASSERT_EQ(run({"-df"}), 0);
    EXPECT_MATCHES_REFERENCE("app/multiplayer_wait.png", framePng());
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_NE(log.find("doWaitNTMode"), std::string::npos);
    EXPECT_NE(log.find("LAUNCH SCRUBBED.  CLOSING NETWORK."), std::string::npos);
    EXPECT_NE(testsupport::readText(game.path() + "/options.cfg").find("callsign = kirin\n"),
              std::string::npos);
    expectEveryFileFound(game.path());
}

// The main menu shows the screen once a frame at most, over the title page
// and over a flight alike: a simulated second of each, idle, is counted.
class PresentCounter final : public host::Presenter {
public:
    PresentCounter(u32 from, u32 to) : from_(from), to_(to) {}
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface&, const host::PaletteEntry*) override {
        const u32 now = host::headless::devices().clock.now();
        if (now >= from_ && now < to_) ++count;
    }
    int count = 0;

private:
    u32 from_, to_;
};

TEST_F(WholeGame, TheMenuPresentsOnceAFrameAtMost) {
    for (bool flying : {false, true}) {
        prepareRun();
        const u32 from = kStart + (flying ? 5000 : 2000);
        PresentCounter counter(from, from + 1000);
        dev->display.setPresenter(&counter);
        if (flying) {
            chooseMission(kStart + 1151, kFlyRow);
            dev->input.press(kStart + 4500, kEscape);
            dev->input.release(kStart + 4600, kEscape);
        }
        quitFromTitle(from + 1500);
        ASSERT_EQ(run(), 0);
        EXPECT_GT(counter.count, 0) << flying;
        EXPECT_LE(counter.count, static_cast<int>(1000 / kSimulationStep)) << flying;
    }
}

// "Fly": the sample system with the planet, the sun and its corona, the
// starfield, asteroids and the patrol ship, seen from the shuttle's bridge
// with its console a few seconds into the flight. The same frame is the
// README's picture. Escape opens the menu over the flight, whose quit page
// ends the game.
TEST_F(WholeGame, FlyShowsTheSampleSystemFromTheShuttlesBridgeTheSameOnEveryRun) {
    const auto fly = [&](std::vector<u16>& frame) {
        prepareRun();
        chooseMission(kStart + 1151, kFlyRow);
        catcher.catchBefore = kStart + 4000;
        dev->input.press(kStart + 4500, kEscape);
        dev->input.release(kStart + 4600, kEscape);
        quitFromTitle(kStart + 5000);
        ASSERT_EQ(run({"-df"}), 0);
        ASSERT_GT(catcher.frameTime, kStart + 3500) << "the flight's frames kept coming";
        frame = catcher.frame;
        expectEveryFileFound(game.path());
    };
    std::vector<u16> frames[2];
    fly(frames[0]);
    if (HasFatalFailure()) return;
    // The PNG of this run's frame, before a second run catches another.
    const std::vector<u8> png = framePng();
    frames[1] = anotherRun(frames[0], fly);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(frames[0] == frames[1]) << "two runs draw the same frame";
    EXPECT_MATCHES_REFERENCE("app/flight.png", png);
    // The README shows the same picture.
    if (const char* update = std::getenv("ZOR_UPDATE_REFERENCES");
        update && std::string(update) == "1")
        std::ofstream(std::string(ZOR_TEST_SOURCE_DIR) + "/../docs/flight.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(testsupport::readFile(std::string(ZOR_TEST_SOURCE_DIR) + "/../docs/flight.png"), png)
        << "docs/flight.png is the reference frame (ZOR_UPDATE_REFERENCES=1 writes both)";
}

// The frames shown in flight, each with the part of the space view outside
// the message box (when one is up) that is drawn (not black), and a hash of
// the view, to see it move.
struct ViewFrame {
    bool box = false;
    double drawn = 0.0;  // fraction of the view's pixels outside the box
    u64 hash = 0;
};

class ViewWatcher final : public host::Presenter {
public:
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface& front, const host::PaletteEntry*) override {
        const View3D* view = gameSpaceView();
        if (!view || front.width != kWidth || front.height != kHeight || front.format.bits != 16)
            return;
        int left = 0, top = 0, width = 0, height = 0;
        viewGetRect(view, &left, &top, &width, &height);
        Rect box{-1, -1, -2, -2};
        const int id = mmGetMessageBox();
        ViewFrame f;
        f.box = id >= 0 && wm_get_rect(id, &box) == 0;
        size_t drawn = 0, all = 0;
        u64 hash = 14695981039346656037ull;  // FNV-1a
        for (int y = std::max(top, 0); y < top + height && y < kHeight; ++y) {
            const u8* row = front.pixels + static_cast<size_t>(y) * front.pitch;
            for (int x = std::max(left, 0); x < left + width && x < kWidth; ++x) {
                if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) continue;
                u16 p;
                std::memcpy(&p, row + 2 * x, 2);
                ++all;
                if (p) ++drawn;
                hash = (hash ^ p) * 1099511628211ull;
            }
        }
        f.drawn = all ? static_cast<double>(drawn) / static_cast<double>(all) : 0.0;
        f.hash = hash;
        frames.push_back(f);
    }
    std::vector<ViewFrame> frames;
};

// A crew report said at once, with the history off as a network game
// leaves it: a box for three seconds over the first flight (the report of
// the duel and its chat lines show that way on every player's screen). The
// view goes on behind it: while the box is up, the view around it is drawn
// as before the box, and it moves.
TEST_F(WholeGame, TheFlightGoesOnBehindACrewReportsBox) {
    // "Fly" with the report said a second into the flight.
    const std::string folder = std::string(ZOR_TEST_SOURCE_DIR) + "/../content/scripts/";
    std::string source = testsupport::readText(folder + "fly.asm");
    const std::string drift = "    invoke drift\n    pop\n.end";
    ASSERT_NE(source.find(drift), std::string::npos);
    source.replace(source.find(drift), drift.size(),
                   "    push 0\n    op_history\n    push 2\n    sayMsgTimeout\n"
                   "    push 1000\n    wait\n    push \"Tactical\"\n"
                   "    push \"Shields at full power, Captain.\"\n    push \"empty\"\n"
                   "    mmSayMessage\n" +
                       drift);
    intlibInstall();
    interpretInit();
    const scriptasm::AsmResult script =
        scriptasm::assemble(source, "fly.asm", [&](const std::string& name) {
            return std::optional<std::string>(testsupport::readText(folder + name));
        });
    ASSERT_TRUE(script.ok) << (script.errors.empty() ? "" : script.errors[0]);
    std::ofstream(game.path() + "/scripts/fly.int", std::ios::binary)
        .write(reinterpret_cast<const char*>(script.image.data()),
               static_cast<std::streamsize>(script.image.size()));

    prepareRun();
    ViewWatcher watcher;
    dev->display.setPresenter(&watcher);
    chooseMission(kStart + 1151, kFlyRow);
    dev->input.press(kStart + 7500, kEscape);
    dev->input.release(kStart + 7600, kEscape);
    quitFromTitle(kStart + 8000);
    ASSERT_EQ(run({"-df"}), 0);

    // The frames of the flight before the box, then those with the box up.
    std::vector<ViewFrame> before, during;
    for (const ViewFrame& f : watcher.frames) {
        if (f.box)
            during.push_back(f);
        else if (during.empty())
            before.push_back(f);
    }
    ASSERT_GE(before.size(), 10u) << "the flight was shown before the report";
    ASSERT_GE(during.size(), 100u) << "the box was up for three seconds of frames";
    double least = 1.0;
    std::set<u64> pictures;
    for (const ViewFrame& f : during) {
        least = std::min(least, f.drawn);
        pictures.insert(f.hash);
    }
    const double first = before.back().drawn;
    EXPECT_GT(first, 0.3) << "the planet and the sun fill much of the view";
    EXPECT_GT(least, first * 0.8) << "every frame with the box shows the view around it";
    EXPECT_GT(pictures.size(), during.size() / 2) << "the view moves on behind the box";
}

// New Game: the first flight, on the shuttle's bridge. Turned toward the
// sun Kessra (keypad 4) and flown into it at full speed (0), the ship is
// lost: the crew warns near the sun and reports the break-up, the
// view passes outside beside the wreck (the external camera's screen), and
// a few seconds later the main menu's title page is back. Every file this
// asks for (the rumble, the crew's voices, the external camera's
// definition and screen) is there, on the first play and on a second one
// in the same game directory: the mission's voice files, cleared from the
// mission data folder when the game ends, are brought in again.
u32 g_lossDeadline = 0;
TurnToward g_turn;
FrameSeries* g_lossFrames = nullptr;
bool g_outside = false;

TEST_F(WholeGame, FlyingIntoTheSunLosesTheShipAndTheTitlePageComesBackOnEveryPlay) {
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        prepareRun();
        std::filesystem::remove(game.path() + "/zordbg.txt");
        FrameSeries frames;
        dev->display.setPresenter(&frames);
        clickAt(kStart + 1000, kColumnX, columnY(kNewGameSlot));
        // Keypad 4 held until the sun is ahead, then 0.
        constexpr u8 kPad4 = 0x4B, k0 = 0x0B;
        g_turn.start(kPad4, kStart + 4500, "Kessra", 0.2f);
        dev->input.press(kStart + 7500, k0);
        dev->input.release(kStart + 7560, k0);
        // The frame a second after the view passed outside the wreck.
        g_lossFrames = &frames;
        g_outside = false;
        frames.at(kStart + 44000, "title");
        quitFromTitle(kStart + 45000);
        // Should the title page not come back, the run ends anyway.
        g_lossDeadline = kStart + 52000;
        setStepTraceSink([](const char*) {
            g_turn.step();
            const u32 now = host::headless::devices().clock.now();
            endRunAfter(now, g_lossDeadline);
            const ShipRecord* player = shipGetPlayer();
            if (!g_outside && player && std::strcmp(player->name, "external camera") == 0) {
                g_outside = true;
                g_lossFrames->at(now + 1000, "lost");
            }
        });
        ASSERT_EQ(run({"-df"}), 0);
        setStepTraceSink(nullptr);
        dev->display.setPresenter(&catcher);
        frames.finish();
        const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
        EXPECT_NE(log.find("Getting too close to planet\n"), std::string::npos);
        EXPECT_NE(log.find("Ran into planet/sun\n"), std::string::npos);
        EXPECT_NE(log.find("Player ship died\n"), std::string::npos);
        EXPECT_NE(log.find("Copying mission 1 data files"), std::string::npos);
        EXPECT_TRUE(g_turn.done) << "the sun never came ahead";
        EXPECT_TRUE(g_outside) << "the view never passed outside the wreck";
        EXPECT_LT(host::headless::devices().clock.now(), g_lossDeadline)
            << "the quit page ended it";
        for (const char* name : {"lost", "title"}) {
            ASSERT_EQ(frames.frames.count(name), 1u) << name;
            EXPECT_MATCHES_REFERENCE(
                std::string("app/loss_") + name + ".png",
                pngwriter::encode565(frames.frames[name].data(), kWidth, kHeight, kWidth));
        }
        // The crew's voices were there to be said (a missing one is a line
        // of the log).
        expectEveryFileFound(game.path());
        EXPECT_FALSE(std::filesystem::exists(game.path() + "/data/helm.ozx"))
            << "the mission's files are cleared when the game ends";
    }
}

// A game saved in a mission made on the create-mission page (the shuttle
// in team 1, the patrol ship in team 2, the patrol ship flown) brings the
// player back into that mission after the game has quit and started again
// in the same game directory: loaded from the title page, the same two
// teams fly again and the player flies the patrol ship.
struct FlightSeen {
    std::string player;           // the player's ship
    std::set<std::string> ships;  // every ship in space
};
u32 g_lookAt = 0, g_saveDeadline = 0;
FlightSeen* g_seen = nullptr;

void lookAtTheFlight(const char*) {
    const u32 now = host::headless::devices().clock.now();
    endRunAfter(now, g_saveDeadline);
    const ShipRecord* player = shipGetPlayer();
    if (now < g_lookAt || !g_seen || !g_seen->player.empty() || !player) return;
    g_seen->player = player->name;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) g_seen->ships.insert(s->name);
}

TEST_F(WholeGame, AGameSavedInACreatedMissionLoadsBackIntoItAfterANewStart) {
    constexpr u8 kA = 0x1E;
    FlightSeen made, loaded;
    // The mission made: the catalogue's first ship added to team 1, its
    // second to team 2; Start, the patrol ship (team 2's row) picked, Start.
    createMission(kStart + 3000, true);
    // In flight: the menu, a save in the first slot (a name of one
    // letter), then the quit page, and C.
    saveInFlight(kStart + 10000, 0, kA);
    clickAt(kStart + 13600, kColumnX, columnY(kQuitSlot));
    key(kStart + 14500, kC);
    g_seen = &made;
    g_lookAt = kStart + 9000;
    g_saveDeadline = kStart + 20000;
    setStepTraceSink(lookAtTheFlight);
    ASSERT_EQ(run({"-df"}), 0);
    setStepTraceSink(nullptr);
    EXPECT_EQ(made.player, "Vesk") << "the patrol ship was picked";
    expectEveryFileFound(game.path());

    // A new start: the title page's load page, its first slot.
    prepareRun();
    std::filesystem::remove(game.path() + "/zordbg.txt");
    clickAt(kStart + 1500, kColumnX, columnY(kLoadSlot));
    key(kStart + 2400, kDown);
    key(kStart + 8000, kEscape);
    clickAt(kStart + 8900, kColumnX, columnY(kQuitSlot));
    key(kStart + 9800, kC);
    g_seen = &loaded;
    g_lookAt = kStart + 6000;
    g_saveDeadline = kStart + 15000;
    setStepTraceSink(lookAtTheFlight);
    ASSERT_EQ(run({"-df"}), 0);
    setStepTraceSink(nullptr);
    g_seen = nullptr;
    EXPECT_EQ(loaded.player, made.player) << "the same ship flown";
    EXPECT_EQ(loaded.ships, made.ships) << "the same teams in space";
    EXPECT_TRUE(loaded.ships.count("Aldebaran")) << "the other team's shuttle";
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_NE(log.find("Setting current mission to 30\n"), std::string::npos);
    expectEveryFileFound(game.path());
}

// "Scene": the shuttle and the patrol ship are ordered to attack each other
// and the crew reports it; the scene camera keeps the shuttle in view
// (the fight itself: fight_test.cpp).
TEST_F(WholeGame, TheSceneOpensTheFightWithTheCameraOnTheShuttle) {
    chooseMission(kStart + 1151, kSceneRow);
    catcher.catchBefore = kStart + 4500;
    dev->input.press(kStart + 5000, kEscape);
    dev->input.release(kStart + 5100, kEscape);
    quitFromTitle(kStart + 5500);
    ASSERT_EQ(run({"-df"}), 0);
    ASSERT_GT(catcher.frameTime, kStart + 4000) << "the scene's frames kept coming";
    EXPECT_MATCHES_REFERENCE("app/scene.png", framePng());
    expectEveryFileFound(game.path());
}

// The first flight holds no alert of its own: in the alert submenu (a)
// its letter r ("R: RED ALERT") turns the bridge from the mission's yellow
// alert to red.
u32 g_alertBefore = 0, g_alertAfter = 0;

TEST_F(WholeGame, TheAlertSubmenusRTurnsTheFirstFlightsAlertRed) {
    constexpr u8 kA = 0x1E, kR = 0x13;
    chooseMission(kStart + 1151, kFlyRow);
    key(kStart + 6000, kA);
    key(kStart + 6600, kR);
    g_alertBefore = g_alertAfter = 0;
    setStepTraceSink([](const char*) {
        const u32 now = host::headless::devices().clock.now();
        const ShipRecord* player = shipGetPlayer();
        if (player && now < kStart + 5900) g_alertBefore = player->flags & kShipAlertMask;
        if (player && now < kStart + 8000) g_alertAfter = player->flags & kShipAlertMask;
        endRunAfter(now, kStart + 9000);  // the game is asked to quit
    });
    run({"-df"});
    setStepTraceSink(nullptr);
    EXPECT_EQ(g_alertBefore, kShipYellowAlert);
    EXPECT_EQ(g_alertAfter, kShipRedAlert);
}

// "Fly" twice and then "Scene" in one run, the run left in the middle of
// the scene as a test that fails leaves it: the modules' resets free what
// the run held, the follow camera that the scene's view hangs from among
// it, and under the sanitizers nothing is left unfreed.
struct RunLeft {};

class LeftRun;
LeftRun* g_leftRun = nullptr;
Object3D* g_leftCamera = nullptr;
bool g_leftCameraFreed = false;

class LeftRun : public WholeGame {
public:
    int flights = 0;
    bool wasInSpace = false;
    u32 enteredAt = 0;

    void step(const char* step) {
        const u32 now = host::headless::devices().clock.now();
        endRunAfter(now, kStart + 120000);
        const bool inSpace = gameInSpace() != 0;
        if (inSpace && !wasInSpace) {
            ++flights;
            enteredAt = now;
            // The first two flights are left for the next through the
            // menu's mission list.
            if (flights <= 2) {
                key(now + 2000, kEscape);
                chooseMission(now + 5000, flights == 1 ? kFlyRow : kSceneRow);
            }
        }
        wasInSpace = inSpace;
        // Left from the main loop's key dispatch, outside the frame's work.
        if (flights == 3 && inSpace && now > enteredAt + 3000 &&
            std::strncmp(step, "keyDispatch", 11) == 0) {
            g_leftCamera = viewGetCamera(gameSpaceView());
            throw RunLeft{};
        }
    }
};

TEST_F(LeftRun, ARunLeftInTheSceneAfterTwoFlightsLeavesNothingBehind) {
    chooseMission(kStart + 1151, kFlyRow);
    g_leftRun = this;
    g_leftCamera = nullptr;
    setStepTraceSink([](const char* step) { g_leftRun->step(step); });
    EXPECT_THROW(run({"-df"}), RunLeft);
    setStepTraceSink(nullptr);
    ASSERT_EQ(flights, 3);
    ASSERT_NE(g_leftCamera, nullptr) << "the scene's view had its camera";

    g_leftCameraFreed = false;
    objectAddFreeCallback([](Object3D* object) {
        if (object == g_leftCamera) g_leftCameraFreed = true;
    });
    testsupport::resetAllModules();
    EXPECT_TRUE(g_leftCameraFreed) << "the follow camera was dropped, not freed";
    g_leftCamera = nullptr;
#ifdef ZOR_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the run left memory unfreed";
#endif
}

}  // namespace
}  // namespace wholegame
