// Crew messages: the queue played by the frame tick one spoken line after
// another into the history and the info bar, the switches, messages said
// at once (logged, or in a box until their end or timeout), the info bar
// held back by option bit 8, and the history screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "flc/flc_writer.h"
#include "frontend/dialogmedia.h"
#include "frontend/historyscreen.h"
#include "frontend/key.h"
#include "frontend/message.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"
#include "png/png_writer.h"
#include "shell/config.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "station/systems.h"
#include "toolkit/history.h"
#include "toolkit/window.h"

namespace dialogtest {

namespace {

constexpr u32 kMessageCallback = 7;

class MessageTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        p = program();
        dialogSetMediaCallback(p, kMessageCallback);
    }
    // The frame ticks of `ms` milliseconds of play, 5 ms apart.
    void play(u32 ms) {
        for (u32 t = 0; t < ms; t += 5) {
            dev->clock.advance(5);
            input_get_event();
        }
    }
    static std::vector<std::string> logged() {
        int count = 0;
        char** lines = historyGetAll(&count);
        std::vector<std::string> out(lines, lines + count);
        historyFreeLines(lines, count);
        return out;
    }
    // The info bar's height (0 when there is none).
    static int infobarHeight() {
        for (int i = 0; i < kWindowSlots; ++i) {
            const WindowSlot* s = windowSlotAt(i);
            if (s && s->used() && windowNameEquals(s->name, "infobar")) return s->height;
        }
        return 0;
    }
    ScriptProgram* p = nullptr;
};

// A row of the font 100 (4 pixels) and one between rows.
constexpr int kRow = 5;

TEST_F(MessageTest, QueuedSpokenMessagesFollowOneAnotherIntoTheHistoryAndTheInfoBar) {
    sound("dlgone", 200);
    sound("dlgtwo", 200);
    mmQueueMessage("kirk", "one", "dlgone");
    mmQueueMessage("spock", "two", "dlgtwo");
    EXPECT_EQ(mmQueueLength(), 2);
    play(20);
    EXPECT_EQ(mmQueueLength(), 1);  // the first started, the second waits for it
    EXPECT_EQ(logged(), std::vector<std::string>{"kirk:  one"});
    EXPECT_EQ(infobarHeight(), kRow + 4);
    play(150);
    EXPECT_EQ(mmQueueLength(), 1);
    EXPECT_EQ(heard(), std::vector<std::string>{});
    play(100);  // the first line ended; the second started after it
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgone"});
    EXPECT_EQ(mmQueueLength(), 0);
    EXPECT_EQ(logged(), (std::vector<std::string>{"kirk:  one", "spock:  two"}));
    EXPECT_EQ(infobarHeight(), 2 * kRow + 4);
    play(250);
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:dlgone", "cb:dlgtwo"}));
    // The shown lines time out one by one, 5 s after each started: the
    // bar shrinks, then goes.
    play(4500);
    EXPECT_EQ(infobarHeight(), kRow + 4);
    play(300);
    EXPECT_EQ(infobarHeight(), 0);
}

TEST_F(MessageTest, MessagesWithoutSoundFollowFrameByFrame) {
    mmQueueMessage("a", "first", "empty");
    mmQueueMessage("b", "second", nullptr);
    play(5);
    EXPECT_EQ(logged(), std::vector<std::string>{"a:  first"});
    play(5);
    EXPECT_EQ(logged(), (std::vector<std::string>{"a:  first", "b:  second"}));
}

TEST_F(MessageTest, NothingStartsDuringAConversationOrThePause) {
    mmQueueMessage("a", "first", "empty");
    mmSetSuspended(1);
    play(20);
    EXPECT_TRUE(logged().empty());
    mmSetSuspended(0);
    ScriptProgram* q = program();
    sayStart(q);
    skipBoxes(true);
    sayReply(nullptr, "talk");
    EXPECT_EQ(sayEnd(-1), -1);  // its polls ran the tick: the queue held back
    EXPECT_TRUE(logged().empty());
    play(5);
    EXPECT_EQ(logged(), std::vector<std::string>{"a:  first"});
}

TEST_F(MessageTest, ADisabledSystemRunsOnlyTheCallbacks) {
    for (const int off : {0, 1}) {
        heard().clear();
        if (off == 0)
            mmSetEnabled(0);
        else
            mmSetHistoryMode(kHistoryOff);
        mmQueueMessage("a", "b", "queued");
        EXPECT_EQ(mmQueueLength(), 0);
        EXPECT_EQ(mmSayMessage("a", "b", "said", 0), 0);
        sayStart(p);
        sayReply(nullptr, "never shown");
        EXPECT_EQ(sayEnd(-1), -1);
        EXPECT_EQ(sayGetLevel(), -1);
        EXPECT_EQ(heard(), (std::vector<std::string>{"cb:queued", "cb:said"}));
        EXPECT_TRUE(logged().empty());
        EXPECT_TRUE(pauses().empty());
        mmSetHistoryMode(1);
        EXPECT_EQ(mmIsEnabled(), 1);
    }
}

TEST_F(MessageTest, SwitchingOffEmptiesTheQueue) {
    mmQueueMessage("a", "b", "c");
    mmQueueAdd("a", "b", "c");
    EXPECT_EQ(mmQueueLength(), 2);
    mmSetEnabled(0);
    EXPECT_EQ(mmQueueLength(), 0);
    mmQueueAdd("a", "b", "c");  // without the test
    EXPECT_EQ(mmQueueLength(), 1);
    mmStopAll();
    EXPECT_EQ(mmQueueLength(), 0);
}

TEST_F(MessageTest, ABoxWithoutMediaEndsAfterMoreThanItsWholeSeconds) {
    mmSetHistoryMode(0);
    fullscreen();
    int boxSeen = 0;
    static int* seen = nullptr;
    seen = &boxSeen;
    input_add_background([] {
        if (mmGetMessageBox() >= 0) ++*seen;
    });
    const u32 start = dev->clock.now();
    EXPECT_EQ(mmSayMessage("kirk", "hello", "empty", 3), 0);
    const u32 elapsed = dev->clock.now() - start;
    EXPECT_GE(elapsed, 4000u);  // 3 whole seconds are not more than 3
    EXPECT_LT(elapsed, 4100u);
    EXPECT_GT(boxSeen, 0);
    EXPECT_EQ(mmGetMessageBox(), -1);
    EXPECT_TRUE(logged().empty());  // history mode 0: not logged
}

// A message said while another waits in its box (a chat line arriving
// during a crew report): each box goes when its own message ends, and the
// first waits its whole time.
TEST_F(MessageTest, AMessageSaidWhileAnotherWaitsLeavesNoBoxBehind) {
    mmSetHistoryMode(0);
    fullscreen();
    struct Seen {
        int outerBox = -1, innerBox = -1;
        bool said = false;
    };
    static Seen seen;
    seen = Seen{};
    input_add_background([] {
        if (seen.said || mmGetMessageBox() < 0) return;
        seen.said = true;
        seen.outerBox = mmGetMessageBox();
        mmSayMessage("spock", "second", "empty", 1);
    });
    input_add_background([] {
        if (seen.said && seen.innerBox < 0 && mmGetMessageBox() != seen.outerBox)
            seen.innerBox = mmGetMessageBox();
    });
    const u32 start = dev->clock.now();
    EXPECT_EQ(mmSayMessage("kirk", "hello", "empty", 3), 0);
    EXPECT_GE(dev->clock.now() - start, 4000u) << "the first message waited its own time";
    ASSERT_TRUE(seen.said);
    ASSERT_GE(seen.outerBox, 0);
    ASSERT_GE(seen.innerBox, 0);
    EXPECT_NE(seen.innerBox, seen.outerBox);
    Rect r;
    EXPECT_NE(wm_get_rect(seen.outerBox, &r), 0) << "the first box is gone";
    EXPECT_NE(wm_get_rect(seen.innerBox, &r), 0) << "the second box is gone";
    EXPECT_EQ(mmGetMessageBox(), -1);
}

TEST_F(MessageTest, InHistoryModeAMessageIsLoggedAndNotWaitedFor) {
    sound("dlgline", 300);
    const u32 start = dev->clock.now();
    EXPECT_EQ(mmSayMessage("kirk", "hello", "dlgline", 3), 0);
    EXPECT_EQ(dev->clock.now(), start);
    EXPECT_EQ(logged(), std::vector<std::string>{"kirk:  hello"});
    EXPECT_EQ(infobarHeight(), kRow + 4);
    EXPECT_TRUE(mmIsSoundPlaying());
    EXPECT_TRUE(heard().empty());  // the callback comes at the line's end
    play(400);
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgline"});
    // Without a sound the callback comes at once.
    mmSayMessage("kirk", "again", "empty", 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:dlgline", "cb:empty"}));
}

TEST_F(MessageTest, OptionBit8HoldsTheInfoBarBack) {
    optionsSetFlag(kOptNoInfobar);
    EXPECT_EQ(mmInfobarSuppressed(), 1);
    mmQueueMessage("a", "b", "empty");
    play(5);
    EXPECT_EQ(logged(), std::vector<std::string>{"a:  b"});
    EXPECT_EQ(infobarHeight(), 0);
    optionsClearFlag(kOptNoInfobar);
    mmQueueMessage("a", "c", "empty");
    play(5);
    EXPECT_EQ(infobarHeight(), 2 * kRow + 4);  // both lines shown
}

TEST_F(MessageTest, LongMessagesAreLoggedAsTheirWrappedLines) {
    // 515 pixels of font 100 hold 171 letters (3 pixels each).
    const std::string text(200, 'a');
    EXPECT_EQ(mmLogMessage(text.c_str()), 2);
    EXPECT_EQ(historyMessageCount(), 2);
    EXPECT_EQ(mmLogMessage(""), 0);
    EXPECT_EQ(mmLogMessage(nullptr), 0);
}

TEST_F(MessageTest, PollingAMessageFromAnotherLoop) {
    mmSetHistoryMode(0);
    fullscreen();
    const struct {
        const char* media;
        int key;
        int poll;
    } cases[] = {
        {"empty", -1, kPollWaiting},  // a box, no click
        {"empty", ' ', kPollSkipKey},
        {"empty", 27, kPollSkipKey},
        {"nofile", -1, kPollWaiting},  // nothing found: a box
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mmStartMessage("kirk", "hello", c.media), kMediaNone);
        EXPECT_GE(mmGetMessageBox(), 0);
        EXPECT_EQ(mmPollMessage(c.key), c.poll) << c.media << " " << c.key;
        mmEndMessage(1);
        EXPECT_EQ(mmGetMessageBox(), -1);
    }
    // A spoken line with subtitles off: no box, nothing to wait for here.
    dialogSetFlags(kDialogSubtitlesOff, 1);
    sound("dlgline", 100);
    EXPECT_EQ(mmStartMessage("kirk", "hello", "dlgline"), kMediaSound);
    EXPECT_EQ(mmPollMessage(-1), kPollNothingToWaitFor);
    EXPECT_EQ(mmIsSoundPlaying(), 1);
    mmEndMessage(1);
    EXPECT_EQ(mmIsSoundPlaying(), 0);
}

// ---- the history screen ----------------------------------------------------------

class HistoryScreenTest : public MessageTest {
protected:
    void SetUp() override {
        MessageTest::SetUp();
        strings({{28, "no messages"}, {29, "message history"}, {30, "clear"}, {218, "done"}});
        // The background: a frame around a darker field.
        std::vector<u8> background(640 * 480, 30);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (x < 40 || y < 40 || x >= 600 || y >= 440)
                    background[static_cast<size_t>(y) * 640 + x] = 90;
        pictureFile("history.gfx", 640, 480, background);
        // The scroll bar's cells: arrows at (0, 0) and (14, 0), pressed a
        // row lower, the thumb at (0, 34).
        std::vector<u8> cells(28 * 48, 0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 28; ++x)
                cells[static_cast<size_t>(y) * 28 + x] = static_cast<u8>(y < 17   ? 160
                                                                         : y < 34 ? 110
                                                                                  : 220);
        pictureFile("mainbtns.gfx", 28, 48, cells);
        const std::vector<u8> icon(24 * 24, 200);
        dir.write("anims/mainicon.flc",
                  flcwriter::build(24, 24, 100, {{{flcwriter::copy(icon.data(), 24, 24)}}}));
        fullscreen();
    }
};

// The screen as a poll sees it (after some polls, for the animation to
// show), then Escape (when asked).
struct ScreenWatch {
    int polls = 150;
    bool seen = false;
    bool escape = true;
    bool exitStation = false;  // an exit request in place of Escape
    std::vector<u8> screen;
    int active = -1, fireKeys = -1;
    DialogFixture* fixture = nullptr;
};
ScreenWatch g_watch;
void watchScreen() {
    if (g_watch.seen || !g_watch.fixture || --g_watch.polls > 0) return;
    g_watch.seen = true;
    g_watch.screen = g_watch.fixture->screenBytes();
    g_watch.active = systemsIsActive();
    g_watch.fireKeys = keyFireKeysEnabled();
    if (g_watch.exitStation)
        systemsExitInterface();
    else if (g_watch.escape)
        input_push_key(27);
}

TEST_F(HistoryScreenTest, TheLogInAListWithItsScrollBar) {
    for (int i = 0; i < 60; ++i)
        historyAddMessage(
            ("message number " + std::string(1, static_cast<char>('a' + i % 26))).c_str());
    g_watch = ScreenWatch{};
    g_watch.fixture = this;
    input_add_background(watchScreen);
    doHistoryInterface();
    input_remove_background(watchScreen);
    EXPECT_MATCHES_REFERENCE("frontend/history_screen.png",
                             pngwriter::encodeGrey(g_watch.screen.data(), width, height, width));
    EXPECT_EQ(g_watch.active, 1);
    EXPECT_EQ(g_watch.fireKeys, 0);
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(keyFireKeysEnabled(), 1);
    EXPECT_EQ(pauses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(historyMessageCount(), 60);     // Escape keeps the log
    EXPECT_LT(windowGetButtonId("done"), 0);  // the buttons went
    EXPECT_LT(windowGetButtonId("clear"), 0);
}

TEST_F(HistoryScreenTest, AnEmptyLogShowsEntry28) {
    g_watch = ScreenWatch{};
    g_watch.fixture = this;
    input_add_background(watchScreen);
    doHistoryInterface();
    input_remove_background(watchScreen);
    // The list's place: the text of entry 28 and no scroll bar.
    EXPECT_MATCHES_REFERENCE(
        "frontend/history_empty.png",
        pngwriter::encodeGrey(g_watch.screen.data() + 99 * width + 58, 540, 280, width));
}

TEST_F(HistoryScreenTest, ClearEmptiesTheLogAndLeaves) {
    historyAddMessage("one");
    historyAddMessage("two");
    g_watch = ScreenWatch{};
    g_watch.fixture = this;
    g_watch.escape = false;
    g_watch.polls = 1;
    input_add_background(watchScreen);
    click(184 + 65, 384 + 13);  // the Clear button
    doHistoryInterface();
    input_remove_background(watchScreen);
    EXPECT_TRUE(g_watch.seen);
    EXPECT_EQ(historyMessageCount(), 0);
    EXPECT_EQ(systemsIsActive(), 0);
}

TEST_F(HistoryScreenTest, DoneLeavesAndAStationExitEndsItToo) {
    historyAddMessage("one");
    g_watch = ScreenWatch{};
    g_watch.fixture = this;
    g_watch.escape = false;
    g_watch.polls = 1;
    input_add_background(watchScreen);
    click(50 + 65, 384 + 13);  // the Done button
    doHistoryInterface();
    EXPECT_TRUE(g_watch.seen);
    EXPECT_EQ(historyMessageCount(), 1);
    // An exit request left from before is cleared as it starts; one made
    // while it is up ends it.
    systemsExitInterface();
    g_watch = ScreenWatch{};
    g_watch.fixture = this;
    g_watch.exitStation = true;
    g_watch.polls = 1;
    doHistoryInterface();
    input_remove_background(watchScreen);
    EXPECT_TRUE(g_watch.seen);
    EXPECT_EQ(g_watch.active, 1);
}

}  // namespace

}  // namespace dialogtest
