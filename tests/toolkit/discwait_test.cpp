// The disc waits of the data paths with the disc prompt that the toolkit
// installs: the prompt's input, the drive's poll, the movie directory's
// poll, and the missions whose voices are at hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/clock.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "shell/game_fixture.h"
#include "shell/paths.h"

namespace {

using gametest::GameDir;

class Discs : public GameDir {
protected:
    void SetUp() override {
        GameDir::SetUp();
        disc = dir.file("cdrom");
        dir.mkdir("cdrom");
        setPathSetting(PathSetting::MoviePath, disc);
        parseCdListLine(2, "m05");
        parseCdListLine(3, "dlg");
    }
    void label(const char* text) { dir.write("cdrom/Volume.Lbl", text); }
    std::string disc;
};

// The prompts read their events through the input poll; here the events
// come from the window manager's button check, which the poll asks once
// for each event read.
void promptEvents(int (*next)()) {
    InputWindowLink link;
    link.checkButtons = next;
    inputSetWindowLink(link);
}

// Inserts the wanted disc after a number of prompt events.
int g_events = 0;
int g_insertAfter = 0;
std::string g_labelPath;
int insertingEvents() {
    if (++g_events == g_insertAfter) {
        std::FILE* f = std::fopen(g_labelPath.c_str(), "wb");
        std::fputs("ZORCD_2", f);
        std::fclose(f);
    }
    return keycode::kEscape;
}

TEST_F(Discs, EscapeDoesNothingAtTheMissionDiscPrompt) {
    label("ZORCD_1");
    g_events = 0;
    g_insertAfter = 3;
    g_labelPath = dir.file("cdrom/Volume.Lbl");
    promptEvents(insertingEvents);
    // Background processes wait while the prompt is up.
    static int backgroundRuns = 0;
    backgroundRuns = 0;
    input_add_background([] { ++backgroundRuns; });
    const u32 start = host::ticks();
    input_push_key(keycode::kEnter);  // pending before the disc came: discarded
    checkMissionDisc(5);
    EXPECT_EQ(backgroundRuns, 0);
    EXPECT_EQ(input_pop_event(), -1);
    input_run_background();
    EXPECT_EQ(backgroundRuns, 1);
    EXPECT_TRUE(logHas("Waiting for proper cd 2...\n"));
    // The drive was tested at once and then half a second later, which
    // found the disc; events were taken on every pass in between.
    const u32 waited = host::ticks() - start;
    EXPECT_GE(waited, 500u);
    EXPECT_LT(waited, 1000u);
    EXPECT_GT(g_events, 3);
}

// Escape at a prompt that may be cancelled is answered on the pass that
// takes it, not on the drive's half-second beat; the drive is not tested
// more often for the many passes.
int g_escapeAfter = 0;
int escapingEvents() {
    ++g_events;
    if (g_events == g_insertAfter) {
        std::FILE* f = std::fopen(g_labelPath.c_str(), "wb");
        std::fputs("ZORCD_2", f);
        std::fclose(f);
    }
    return g_events == g_escapeAfter ? keycode::kEscape : -1;
}

TEST_F(Discs, EscapeAtTheMovieDiscPromptIsAnsweredAtOnce) {
    label("ZORCD_1");
    g_labelPath = dir.file("cdrom/Volume.Lbl");
    promptEvents(escapingEvents);
    struct Case {
        int insertAfter, escapeAfter;
        int result;
        u32 leastWait, mostWait;  // from the first pass
    };
    const Case cases[] = {
        {0, 2, 0, 0, 100},      // Escape on the second pass
        {0, 20, 0, 0, 500},     // many passes, all before the drive's next test
        {2, 0, 1, 500, 600},    // the disc is found on the next test only
        {2, 300, 1, 500, 600},  // ... which comes before a late Escape
    };
    for (const Case& c : cases) {
        label("ZORCD_1");
        g_events = 0;
        g_insertAfter = c.insertAfter;
        g_escapeAfter = c.escapeAfter;
        const u32 start = host::ticks();
        EXPECT_EQ(requireMovieDisc("m05intro", 0), c.result) << c.escapeAfter;
        const u32 waited = host::ticks() - start;
        EXPECT_GE(waited, c.leastWait) << c.escapeAfter;
        EXPECT_LT(waited, c.mostWait) << c.escapeAfter;
        if (c.escapeAfter && !c.result) {
            EXPECT_EQ(g_events, c.escapeAfter);
        }
    }
}

TEST_F(Discs, MissionVoicesAtHandNeedNoDisc) {
    label("ZORCD_1");
    dir.write("Sounds/M05/M05DLG01.OZX", "x");
    promptEvents([]() -> int {
        ADD_FAILURE() << "prompted";
        return keycode::kEnter;
    });
    checkMissionDisc(5);
    // A mission no disc lists: nothing to wait for.
    checkMissionDisc(9);
    EXPECT_TRUE(logHas("Didn't find cd number for movie M09XXXXX.XXX\n"));
}

TEST_F(Discs, EscapeCancelsTheMovieDiscPrompt) {
    label("ZORCD_1");
    // Enter does nothing, Escape cancels.
    static int prompts = 0;
    promptEvents([] { return ++prompts == 1 ? keycode::kEnter : keycode::kEscape; });
    EXPECT_EQ(requireMovieDisc("m05intro", 0), 0);
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(logHas("Waiting for proper cd 2...\n"));

    // The disc is there: no prompt.
    prompts = 0;
    label("ZORCD_2");
    EXPECT_EQ(requireMovieDisc("m05intro", 1), 1);
    EXPECT_EQ(requireMovieDisc("zzzintro", 1), 0);
    EXPECT_EQ(prompts, 0);
}

TEST_F(Discs, TheMovieDirectoryPromptWaitsForItsEntry) {
    label("ZORCD_1");
    dir.mkdir("cdrom/MOVIES/M05");
    EXPECT_EQ(moviesDirHasEntry("m05"), 1);
    EXPECT_EQ(checkMovieDisc("m05"), 1);
    // Unknown to the disc list: go on as if it were there.
    EXPECT_EQ(checkMovieDisc("m77"), 1);

    static int events = 0;
    events = 0;
    static std::string entry;
    entry = dir.file("cdrom/MOVIES/DLG");
    promptEvents([] {
        if (++events == 2) std::filesystem::create_directories(entry);
        return keycode::kEnter;
    });
    const u32 start = host::ticks();
    EXPECT_EQ(checkMovieDisc("dlg"), 1);
    EXPECT_EQ(events, 2);
    // Tested on every pass: found on the pass that made it.
    EXPECT_LT(host::ticks() - start, 100u);

    promptEvents([] { return keycode::kEscape; });
    EXPECT_EQ(checkMovieDisc("m06"), 1);  // m06 is on no disc
    parseCdListLine(2, "m06");
    EXPECT_EQ(checkMovieDisc("m06"), 0);
}

}  // namespace
