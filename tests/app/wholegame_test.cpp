// The whole game on the sample data: zor's real start-up in a temporary
// copy of the built game directory, input scripted on the fake clock, the
// 640 x 480 frame compared with a reference picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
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

TEST_F(WholeGame, TheStartWindowShowsTheTitleAndItsButtonsAndEscapeEndsWithStatusZero) {
    const auto builtBefore = snapshotBuiltGame();
    catcher.catchBefore = kStart + 3000;
    dev->input.press(kStart + 4000, kEscape);
    dev->input.release(kStart + 4100, kEscape);

    EXPECT_EQ(run({"-df"}), 0);

    EXPECT_MATCHES_REFERENCE("app/start_window.png", framePng());
    expectEveryFileFound(game.path());
    EXPECT_TRUE(snapshot(elsewhere.path()).empty()) << "nothing written where zor was started";
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";
}

// The start window plays the title theme: the music's stream, heard on
// the null sound device, holds well over a second of sound when the game
// closes its music at the end.
size_t g_audibleAtMusicClose = 0;

TEST_F(WholeGame, TheStartWindowIsNotSilent) {
    g_audibleAtMusicClose = 0;
    setStepTraceSink([](const char* step) {
        if (std::strcmp(step, "musicClose()") == 0) g_audibleAtMusicClose = audibleSamples();
    });
    dev->input.press(kStart + 4000, kEscape);
    dev->input.release(kStart + 4100, kEscape);
    ASSERT_EQ(run(), 0);
    EXPECT_GT(g_audibleAtMusicClose, 2u * 22050u);  // a second of stereo samples
}

// The pointer over "Fly": the button shows its hover picture with its label.
TEST_F(WholeGame, AButtonUnderThePointerKeepsItsLabel) {
    moveTo(kStart + 1000, kFlyX - 70, kFlyY);  // on the button, left of its label
    catcher.catchBefore = kStart + 3000;
    dev->input.press(kStart + 4000, kEscape);
    dev->input.release(kStart + 4100, kEscape);
    ASSERT_EQ(run(), 0);
    EXPECT_MATCHES_REFERENCE("app/start_window_hover.png", framePng());
}

// "Fly": the sample system with the planet, the sun and its corona, the
// starfield, asteroids and both ships, seen from the scene camera a few
// seconds into the flight. The same frame is the README's picture.
TEST_F(WholeGame, FlyShowsTheSampleSystemWithBothShipsTheSameOnEveryRun) {
    std::vector<u16> frames[2];
    for (std::vector<u16>& frame : frames) {
        prepareRun();
        clickAt(kStart + 1000, kFlyX, kFlyY);
        catcher.catchBefore = kStart + 4000;
        dev->input.press(kStart + 4500, kEscape);
        dev->input.release(kStart + 4600, kEscape);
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

// "Scene": the shuttle turns on the patrol ship and closes in, the patrol
// ship turns away and blows up; the frame shows the explosion.
TEST_F(WholeGame, TheSceneEndsWithThePatrolShipBlowingUp) {
    clickAt(kStart + 1000, kSceneX, kSceneY);
    catcher.catchBefore = kStart + 4500;
    dev->input.press(kStart + 5000, kEscape);
    dev->input.release(kStart + 5100, kEscape);
    ASSERT_EQ(run({"-df"}), 0);
    ASSERT_GT(catcher.frameTime, kStart + 4000) << "the scene's frames kept coming";
    EXPECT_MATCHES_REFERENCE("app/scene.png", framePng());
    expectEveryFileFound(game.path());
}

}  // namespace
}  // namespace wholegame
