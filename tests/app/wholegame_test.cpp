// The whole game on the sample data: zor's real start-up in a temporary
// copy of the built game directory, input scripted on the fake clock, the
// 640 x 480 frame compared with a reference picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
#include "host/headless/headless.h"
#include "shell/frameclock.h"
#include "shell/steptrace.h"

namespace wholegame {
namespace {

// A debug line that reports a file the game could not find, open or load.
// A file the game makes when it lacks it (the default key bindings, written
// on the first entry to space flight) is not missing.
bool missingFileLine(const std::string& line) {
    if (line.find("...creating.") != std::string::npos) return false;
    static const char* const kSigns[] = {"ouldn't find", "ouldn't open", "ouldn't load",
                                         "not found",    "No such file", "missing"};
    for (const char* sign : kSigns)
        if (line.find(sign) != std::string::npos) return true;
    return false;
}

// Every file the sample game asked for was there: the debug log of a run
// started with "-df" holds no line about a file it could not find, open
// or load.
void expectEveryFileFound(const std::string& gameDirectory) {
    const std::string log = testsupport::readText(gameDirectory + "/zordbg.txt");
    EXPECT_FALSE(log.empty()) << "no debug log";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(missingFileLine(line)) << line;
}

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
    quitFromTitle(kStart + 8000);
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
// starfield, asteroids and both ships, seen from the scene camera a few
// seconds into the flight. The same frame is the README's picture. Escape
// opens the menu over the flight, whose quit page ends the game.
TEST_F(WholeGame, FlyShowsTheSampleSystemWithBothShipsTheSameOnEveryRun) {
    std::vector<u16> frames[2];
    for (std::vector<u16>& frame : frames) {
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
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "two runs draw the same frame";
    const std::vector<u8> png = framePng();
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

}  // namespace
}  // namespace wholegame
