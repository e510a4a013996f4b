// Conversations run with a choice function and the fake mouse: the
// look-ahead through replies that only pass on, options taken by
// themselves, option procedures that move the talk on or end it, the
// refusals (sayEnd inside an option, a fifth level, presets outside the
// conversation), the choice packed for scripts, scrolling, transition
// movies, and the reply box and option window against reference pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "frontend/message.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "media/movie.h"
#include "shell/config.h"

namespace dialogtest {

namespace {

constexpr u32 kNote1 = 1, kNote2 = 2, kCallback = 7, kGoNext = 8, kNestedSayEnd = 9;

class DialogTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        windowSetFont(100);  // replies and options take it
        p = program();
        dialogSetMediaCallback(p, kCallback);
    }
    ScriptProgram* p = nullptr;
};

TEST_F(DialogTest, ASingleGotoChainEndingAtAMovieJumpsStraightThere) {
    movie("G00KI002", 3);
    int chosenAt = -1;
    choose([&](const SayReplyView& r) {
        chosenAt = sayLevels().back().toRun;
        (void)r;
        return 0;
    });
    skipBoxes(true);
    ASSERT_EQ(sayStart(p), 0);
    sayReply(nullptr, "first text");  // the reply to run
    sayAddOptionGoto("on", "second");
    sayReply("second", "second text");
    sayAddOptionGoto("on", "movie");
    mmDialogOption("movie", "the movie reply", "G00KI002");
    sayAddOptionProc("one", kNote1);
    sayAddOptionProc("two", kNote2);
    EXPECT_EQ(sayEnd(-1), 1);
    EXPECT_EQ(chosenAt, 2);
    EXPECT_TRUE(shownReplies().empty());  // neither text reply had a box
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:G00KI002", "p1"}));
    EXPECT_EQ(sayGetLevel(), -1);
    EXPECT_EQ(pauses(), (std::vector<int>{1, 0}));
}

TEST_F(DialogTest, ATextChainIsShownReplyByReply) {
    skipBoxes(true);
    sayStart(p);
    sayReply(nullptr, "first");
    sayAddOptionGoto("on", "second");
    sayReply("second", "second");
    sayAddOptionGoto("on", "third");
    sayReply("third", "third");
    EXPECT_EQ(sayEnd(-1), -1);  // the last reply has no option
    EXPECT_EQ(shownReplies(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sayGetChoice(), 2 << 16);
}

void quitAfterFourBoxes() {
    if (shownReplies().size() >= 4 && sayRunDepth() > 0) sayQuit();
}

TEST_F(DialogTest, ARingOfPassingRepliesIsShownStepByStepUntilTheQuitRequest) {
    // Two replies that only pass on to each other: the look-ahead gives up
    // after a round, and they are shown in turn.
    skipBoxes(true);
    input_add_background(quitAfterFourBoxes);
    sayStart(p);
    sayReply("a", "a");
    sayAddOptionGoto("on", "b");
    sayReply("b", "b");
    sayAddOptionGoto("on", "A");
    EXPECT_EQ(sayEnd(0), -1);
    input_remove_background(quitAfterFourBoxes);
    // Shown in turn until the request (the box of the poll that made it
    // may count once more).
    const std::vector<int>& shown = shownReplies();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_LE(shown.size(), 5u);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], static_cast<int>(i % 2)) << i;
    EXPECT_EQ(sayGetLevel(), -1);
    EXPECT_FALSE(sayQuitRequested());  // gone with the run
}

TEST_F(DialogTest, AOneOptionReplyIsTakenWhenItsSpokenLineEnds) {
    dialogSetFlags(kDialogSubtitlesOff, 0);  // subtitles on: a box and a line
    sound("dlgline", 100);
    sayStart(p);
    mmDialogOption(nullptr, "spoken", "dlgline");
    sayAddOptionProc("only", kNote1);
    const u32 start = dev->clock.now();
    EXPECT_EQ(sayEnd(-1), 1);
    EXPECT_GE(dev->clock.now() - start, 100u);
    // Closed with subtitles on: the media callback at once; the line's own
    // end waited for the game to run again.
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:dlgline", "p1"}));
    EXPECT_EQ(dialogPendingCallbackCount(), 1);
    input_get_event();  // a frame: the queue's step runs what waited
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:dlgline", "p1", "cb:dlgline"}));
}

TEST_F(DialogTest, WithSubtitlesOffASpokenReplyShowsNoBoxAndEndsWithItsSound) {
    dialogSetFlags(kDialogSubtitlesOff, 1);
    sound("dlgline", 200);
    skipBoxes(true);  // a box would be answered at once
    sayStart(p);
    mmDialogOption(nullptr, "spoken", "dlgline");
    const u32 start = dev->clock.now();
    EXPECT_EQ(sayEnd(-1), -1);
    EXPECT_GE(dev->clock.now() - start, 200u);
    EXPECT_TRUE(shownReplies().empty());
    input_get_event();
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgline"});  // once: no box to close
}

TEST_F(DialogTest, AnOptionProcedureGoingToAReplyContinuesOtherwiseTheTalkEnds) {
    const struct {
        int option;
        int result;
        std::vector<int> shown;
        std::vector<std::string> heard;
    } cases[] = {
        {0, -1, {0, 1}, {"p8"}},  // sayGotoReply("next"): the talk goes on there
        {1, 1, {0}, {"p1"}},      // stays at the reply: the talk ends
    };
    for (const auto& c : cases) {
        heard().clear();
        shownReplies().clear();
        skipBoxes(true);
        choose([&](const SayReplyView&) { return c.option; });
        sayStart(p);
        sayReply(nullptr, "ask");
        sayAddOptionProc("go", kGoNext);
        sayAddOptionProc("stay", kNote1);
        sayReply("next", "there");
        EXPECT_EQ(sayEnd(-1), c.result) << c.option;
        EXPECT_EQ(shownReplies(), c.shown) << c.option;
        EXPECT_EQ(heard(), c.heard) << c.option;
        EXPECT_EQ(sayGetLevel(), -1);
    }
}

TEST_F(DialogTest, SayEndInsideAnOptionProcedureFailsAndKeepsTheLevel) {
    choose([](const SayReplyView&) { return 0; });
    sayStart(p);
    sayReply(nullptr, "ask");
    sayAddOptionProc("again", kNestedSayEnd);
    sayAddOptionProc("other", kNote1);
    EXPECT_EQ(sayEnd(-1), 1);
    EXPECT_EQ(heard(), std::vector<std::string>{"sayEnd:-1 level 0"});
    EXPECT_EQ(sayGetLevel(), -1);
}

TEST_F(DialogTest, FourLevelsAtMost) {
    for (int i = 0; i < kDialogLevels; ++i) EXPECT_EQ(sayStart(p), 0) << i;
    EXPECT_EQ(sayStart(p), 1);
    EXPECT_EQ(sayGetLevel(), 3);
    for (int i = kDialogLevels - 1; i >= 0; --i) {
        EXPECT_EQ(sayQuit(), 0);
        EXPECT_EQ(sayGetLevel(), i - 1);
    }
    EXPECT_EQ(sayQuit(), 1);  // no level left
}

TEST_F(DialogTest, NestedConversationsRunInsideTheOuterOne) {
    // An option procedure's conversation runs its own loop inside the
    // outer one's: the game is paused once and resumed once.
    skipBoxes(true);
    choose([&](const SayReplyView& r) {
        if (r.text == "outer") {
            // The inner conversation, built and run as a script would.
            sayStart(p);
            sayReply(nullptr, "inner");
            EXPECT_EQ(sayGetLevel(), 1);
        }
        return 0;
    });
    sayStart(p);
    sayReply(nullptr, "outer");
    sayAddOptionProc("talk", kNestedSayEnd);
    sayAddOptionProc("other", kNote1);
    EXPECT_EQ(sayEnd(-1), 1);
    EXPECT_EQ(heard(), std::vector<std::string>{"sayEnd:-1 level 0"});
    EXPECT_EQ(pauses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(sayGetLevel(), -1);
}

TEST_F(DialogTest, TheChoicePacksTheReplyAndItsFirstShownOption) {
    choose([](const SayReplyView&) { return 3; });
    sayStart(p);
    sayReply("zero", "zero");
    sayReply("one", "one");
    for (int i = 0; i < 4; ++i) sayAddOptionProc("option", kNote1);
    EXPECT_EQ(sayEnd((1 << 16) | 2), 1);
    EXPECT_EQ(sayGetChoice(), (1 << 16) | 2);
}

TEST_F(DialogTest, PresetsOutsideTheConversationPopItUnseen) {
    const struct {
        int preset;
        const char* what;
    } cases[] = {
        {-2, "a negative reply (-1 << 16 | 0xFFFE)"},
        {-5, "a negative reply"},
        {2 << 16, "the reply count"},
        {(1 << 16) | 2, "an option position past the options"},
        {INT32_MIN, "the most negative"},
    };
    skipBoxes(true);
    for (const auto& c : cases) {
        shownReplies().clear();
        sayStart(p);
        sayReply("zero", "zero");
        sayReply("one", "one");
        sayAddOptionProc("a", kNote1);
        sayAddOptionProc("b", kNote2);
        EXPECT_EQ(sayEnd(c.preset), -1) << c.what;
        EXPECT_EQ(sayGetLevel(), -1) << c.what;
        EXPECT_TRUE(shownReplies().empty()) << c.what;
        EXPECT_TRUE(pauses().empty()) << c.what;
    }
    EXPECT_TRUE(heard().empty());
}

TEST_F(DialogTest, ScrollCodesKeepTheOptionsInRange) {
    // Room for two options of font 100 (4 rows): 2 x 7 + 2 x 4 + 5.
    saySetOptionWindow(0, 0, 0, 27, nullptr);
    const struct {
        int from;
        std::vector<int> codes;
        int pick;
        int first;  // the first option shown at the end
    } cases[] = {
        {0, {1024, 1024, 1024, 1024, 1024}, 3, 2},  // never past the last one shown
        {2, {512, 512, 512}, 0, 0},                 // never below 0
        {0, {1024, 512, 1024}, 2, 1},
    };
    for (const auto& c : cases) {
        size_t sent = 0;
        choose([&](const SayReplyView&) {
            if (sent < c.codes.size()) {
                input_push_key(c.codes[sent++]);
                return -1;
            }
            return c.pick;
        });
        sayStart(p);
        sayReply(nullptr, "pick");
        for (int i = 0; i < 4; ++i) sayAddOptionProc("option", kNote1);
        EXPECT_EQ(sayEnd(c.from), 1) << c.first;
        EXPECT_EQ(sayGetChoice(), c.first) << c.first;
    }
}

TEST_F(DialogTest, ATransitionMovieReplacesTheNextRepliesMedium) {
    movie("G00TR", 2);
    movie("G00TRABCD", 2);  // the reply's name followed by the option's from its sixth
    skipBoxes(true);
    choose([](const SayReplyView&) { return 0; });
    sayStart(p);
    sayReply(nullptr, "ask");
    mmDialogOptionGoto("yes", "answer", "optmvABCD");
    sayAddOptionProc("no", kNote1);
    mmDialogOption("answer", "the answer", "G00TR");
    EXPECT_EQ(sayEnd(-1), -1);
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:G00TRABCD"});  // not the reply's own
    EXPECT_EQ(shownReplies(), std::vector<int>{0});
    EXPECT_EQ(dialogPendingOptionMedia(), std::string());
}

TEST_F(DialogTest, AnOptionMediumShorterThanTheCutGivesNoTransition) {
    movie("G00TR", 2);
    skipBoxes(true);
    choose([](const SayReplyView&) { return 0; });
    sayStart(p);
    sayReply(nullptr, "ask");
    mmDialogOptionGoto("yes", "answer", "abcd");
    sayAddOptionProc("no", kNote1);
    mmDialogOption("answer", "the answer", "G00TR");
    EXPECT_EQ(sayEnd(-1), -1);
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:G00TR"});  // the reply's own movie
}

TEST_F(DialogTest, TheReplyBoxAndTheOptionWindowWithItsCutMark) {
    strings({{kContinuationEntry, "more"}});
    // A 3 x 3 frame: a light edge with see-through corners over a dark
    // middle.
    std::vector<u8> frame(12 * 12, 60);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            if (x < 2 || y < 2 || x > 9 || y > 9) frame[static_cast<size_t>(y * 12 + x)] = 200;
            if ((x == 0 || x == 11) && (y == 0 || y == 11))
                frame[static_cast<size_t>(y * 12 + x)] = 0;
        }
    pictureFile("dlg3x3.gfx", 12, 12, frame);
    saySetReplyWindow(0, 0, 0, 0, "dlg3x3.gfx");
    saySetOptionWindow(0, 0, 0, 0, "dlg3x3.gfx");
    fullscreen();
    std::vector<u8> options, popup;
    int calls = 0;
    choose([&](const SayReplyView& r) {
        if (calls++ == 0) {
            options = screenPicture();
            // The pointer over the long option: highlighted, with the
            // whole text above the window.
            Rect w;
            wm_get_rect(sayOptionWindow(), &w);
            placeMouse(w.left + 30, w.top + r.options[1].top + 2);
            return -1;
        }
        if (calls == 3) {
            popup = screenPicture();
            return 0;
        }
        return -1;
    });
    saySetTitle("captain");
    sayStart(p);
    sayReply(nullptr, "we have lost the shields and the warp engines are down");
    sayAddOptionProc("short option", kNote1);
    sayAddOptionProc(
        "a long option that does not fit in two lines of the option window and so is cut "
        "with the mark at the end of its second line while the whole of it shows in the box "
        "above the window when the pointer rests on it for as long as it stays there",
        kNote2);
    sayAddOptionProc("last", kNote1);
    EXPECT_EQ(sayEnd(-1), 1);
    EXPECT_MATCHES_REFERENCE("frontend/dialog_options.png", options);
    EXPECT_MATCHES_REFERENCE("frontend/dialog_options_popup.png", popup);
    EXPECT_EQ(sayOptionWindow(), -1);
    EXPECT_EQ(sayOptionPopup(), -1);
}

TEST_F(DialogTest, TheOptionCallbackHearsEveryChoice) {
    static std::vector<std::string> choices;
    choices.clear();
    saySetOptionCallback([](const char* reply, int option, int score) {
        choices.push_back(std::string(reply ? reply : "-") + ":" + std::to_string(option) + ":" +
                          std::to_string(score));
    });
    choose([](const SayReplyView&) { return 1; });
    sayStart(p);
    sayReply("ask", "ask");
    sayAddScoredOptionGoto("a", "ask", 3);
    sayAddScoredOptionProc("b", kNote1, 7);
    EXPECT_EQ(sayEnd(0), 1);
    EXPECT_EQ(choices, std::vector<std::string>{"ask:1:7"});
    saySetOptionCallback(nullptr);
}

}  // namespace

}  // namespace dialogtest
