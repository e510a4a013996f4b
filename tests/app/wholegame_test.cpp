// The whole game on the sample data: zor's real start-up in a temporary
// copy of the built game directory, input scripted on the fake clock, the
// 640 x 480 frame compared with a reference picture.
#include <gtest/gtest.h>

#include "app/wholegame_fixture.h"

namespace wholegame {
namespace {

TEST_F(WholeGame, TheStartWindowShowsTheTitleAndItsButtonsAndEscapeEndsWithStatusZero) {
    const auto builtBefore = snapshotBuiltGame();
    catcher.catchBefore = kStart + 3000;
    dev->input.press(kStart + 4000, kEscape);
    dev->input.release(kStart + 4100, kEscape);

    EXPECT_EQ(run(), 0);

    EXPECT_MATCHES_REFERENCE("app/start_window.png", framePng());
    EXPECT_TRUE(snapshot(elsewhere.path()).empty()) << "nothing written where zor was started";
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";
}

}  // namespace
}  // namespace wholegame
