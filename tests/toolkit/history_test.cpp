// The message history: the limit, the display timers on the fake clock,
// the display time and the copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_fake.h"
#include "shell/event.h"
#include "support/reset_all.h"
#include "toolkit/history.h"

namespace {

toolkittest::FrontendFake* g_frontend = nullptr;

int infobarShowCount() { return g_frontend->infobarShows; }

class HistoryTest : public testsupport::ModuleTest {
protected:
    // The fake goes in after the base SetUp, whose reset would take the hooks out again. The
    // history gets 3 display slots and a limit of 100 messages; -1 keeps the default display time.
    void SetUp() override {
        ModuleTest::SetUp();
        g_frontend = &toolkittest::installFrontendFake();
        historyInit(3, 100, -1);
    }
    void TearDown() override {
        historyShutdown();
        ModuleTest::TearDown();
    }
    // Copies the strings before the history frees them. An empty history gives a null pointer and
    // 0, which makes an empty vector.
    std::vector<std::string> take(char** lines, int count) {
        std::vector<std::string> out(lines, lines + count);
        historyFreeLines(lines, count);
        return out;
    }
    std::vector<std::string> all() {
        // Starts at -1 so that a call which failed to set the count would show.
        int count = -1;
        char** lines = historyGetAll(&count);
        return take(lines, count);
    }
    std::vector<std::string> shown() {
        int count = -1;
        char** lines = historyGetDisplayed(&count);
        return take(lines, count);
    }
    // Moving the clock alone fires nothing; the timers that are due run in eventUpdate.
    void after(u32 ms) {
        dev->clock.advance(ms);
        eventUpdate();
    }
};

TEST_F(HistoryTest, ALimitOfAHundredKeepsNinetyNine) {
    int count = -1;
    EXPECT_EQ(historyGetAll(&count), nullptr);
    EXPECT_EQ(count, 0);
    for (int i = 1; i <= 100; ++i) historyAddMessage(("m" + std::to_string(i)).c_str());
    EXPECT_EQ(historyMessageCount(), 99);
    const std::vector<std::string> lines = all();
    ASSERT_EQ(lines.size(), 99u);
    EXPECT_EQ(lines.front(), "m2");  // oldest first; m1 went
    EXPECT_EQ(lines.back(), "m100");
}

TEST_F(HistoryTest, EachShownLineHasItsTimerAndAFourthCancelsTheFirst) {
    for (const char* m : {"a", "b", "c", "d"}) historyAddMessage(m);
    EXPECT_EQ(historyShowLines(2), 2);
    EXPECT_EQ(historyShowLines(0), 0);
    // What is shown is a number of lines counted back from the newest message, not particular
    // messages, so a count of 2 gives "c" and "d".
    EXPECT_EQ(shown(), (std::vector<std::string>{"c", "d"}));
    after(1000);
    EXPECT_EQ(historyShowLines(2), 2);  // the fourth line: the first timer goes at once
    EXPECT_EQ(historyShownCount(), 3);
    EXPECT_EQ(eventCount(), 3);
    EXPECT_EQ(shown(), (std::vector<std::string>{"b", "c", "d"}));
    const int shows = infobarShowCount();
    after(4000);  // the second line's timer (started at 0) runs out
    EXPECT_EQ(historyShownCount(), 2);
    EXPECT_EQ(infobarShowCount(), shows + 1);
    // Now at 6000, when the two timers started at 1000 run out together.
    after(1000);
    EXPECT_EQ(historyShownCount(), 0);
    EXPECT_EQ(eventCount(), 0);
}

TEST_F(HistoryTest, DisplayTimes) {
    EXPECT_EQ(historyDisplayMs(), 5000);
    historySetLimits(-1, -1, 0.4f);
    // Times from 0.5 to 10 seconds are accepted, both ends included. One outside that range, as
    // here, gives 5000 ms, and -1 leaves the two other limits alone.
    EXPECT_EQ(historyDisplayMs(), 5000);
    historySetLimits(-1, -1, 10.0f);
    EXPECT_EQ(historyDisplayMs(), 10000);
    EXPECT_DOUBLE_EQ(historyGetDisplayTime(), 10.0);
    historySetLimits(-1, -1, 11.0f);
    EXPECT_EQ(historyDisplayMs(), 5000);  // the default stays 10 s
    // With -1 the stored default applies again, which the refused 11 did not replace.
    historyInit(3, 100, -1);
    EXPECT_EQ(historyDisplayMs(), 10000);
    historyInit(3, 100, 2.5f);
    EXPECT_EQ(historyDisplayMs(), 2500);
    historySetLimits(-1, -1, 0.5f);
    EXPECT_EQ(historyDisplayMs(), 500);
}

TEST_F(HistoryTest, LimitsOnlyGrow) {
    // The slots grow from 3 to 5, while the message limit of 3 is below the current 100 and is
    // ignored; otherwise the five messages could not all be kept.
    historySetLimits(5, 3, 1.0f);
    for (const char* m : {"a", "b", "c", "d", "e"}) historyAddMessage(m);
    EXPECT_EQ(historyShowLines(5), 5);
    EXPECT_EQ(historyShownCount(), 5);  // five slots now
    EXPECT_EQ(historyMessageCount(), 99 < 5 ? 0 : 5);
    historySetLimits(2, 3, 1.0f);
    historyClear();
    for (int i = 0; i < 200; ++i) historyAddMessage("x");
    EXPECT_EQ(historyMessageCount(), 99);  // the limit stayed 100
}

TEST_F(HistoryTest, MoreLinesShownThanKeptCopiesWhatThereIs) {
    historyAddMessage("only");
    // Three lines are shown with one message kept, so the copy has to stop at the messages there
    // are. Clearing must then cancel the timers still running and refresh the infobar once, not
    // once per line.
    historyShowLines(3);
    EXPECT_EQ(shown(), std::vector<std::string>{"only"});
    const int shows = infobarShowCount();
    historyClear();
    EXPECT_EQ(infobarShowCount(), shows + 1);
    EXPECT_EQ(eventCount(), 0);
    EXPECT_EQ(historyShownCount(), 0);
    EXPECT_TRUE(shown().empty());
}

}  // namespace
