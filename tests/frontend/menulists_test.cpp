// The main menu's list files and the load, save and mission pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "frontend/hooks.h"
#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "menu_fixture.h"
#include "support/test_support.h"
#include "toolkit/scrolllist.h"

namespace menutest {
namespace {

using wmtest::scan::kDown;
using wmtest::scan::kEnter;
using wmtest::scan::kEscape;
using wmtest::scan::kSpace;
using wmtest::scan::of;

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class MenuListTest : public MenuTest {
public:
    // The shown list's items.
    static std::vector<std::string> shown() {
        std::vector<std::string> out;
        const ListDevice* list = menuSharedList();
        for (int i = 0; list && i < list->count; ++i) out.push_back(list->items[i]);
        return out;
    }
    // Selects entry n of the shown list with the arrow key.
    void pick(int n) {
        for (int i = 0; i <= n; ++i) key(kDown, 60);
    }
    void clickChoose() { click(259 + 72, 321 + 15); }
    std::string saveList() { return testsupport::readText(dir.file("savegame/savegame.sav")); }
};

// The two-field reader: a line splits at its first colon; lines without
// one are bad; a line ends at its first line feed or carriage return; a
// first field of 64 characters or more is bad when first fields are
// wanted; the existence check drops lines whose file is missing.
TEST_F(MenuListTest, TheReaderSplitsLinesAtTheFirstColon) {
    const std::string name64(64, 'n');
    const std::string name63(63, 'n');
    const std::string longTitle(150, 't');
    file("scripts/there.int", "x");
    struct Case {
        const char* what;
        std::string content;
        bool firstFields;
        bool check;
        std::string titles, firsts;
        int count;
        std::string debug;
    };
    const Case cases[] = {
        {"a colon in the title", "1:Title: more\n", true, false, "Title: more", "1", 1, ""},
        {"an empty line", "\na:A\n", true, false, "A", "a", 1, "bad line in mission file ''\n"},
        {"CR LF", "a:A\r\nb:B\r\n", true, false, "A|B", "a|b", 2, ""},
        {"a lone CR ends the line", "a:A\rjunk\n", true, false, "A", "a", 1, ""},
        {"no colon", "nothing here\nb:B", true, false, "B", "b", 1,
         "bad line in mission file 'nothing here'\n"},
        {"a 64-character name", name64 + ":X\n" + name63 + ":Y\n", true, false, "Y", name63, 1,
         "bad line in mission file '" + name64 + ":X'\n"},
        {"a 64-character field, not wanted", name64 + ":X\n", false, false, "X", "", 1, ""},
        {"an over-long line, its rest dropped", "a:" + longTitle + "\nb:B\n", true, false,
         longTitle.substr(0, 125) + "|B", "a|b", 2, ""},
        {"the existence check", "missing.int:M\nthere.int:T\n", true, true, "T", "there.int", 1,
         ""},
        {"the check without first fields", "missing.int:M\n", false, true, "M", "", 1, ""},
    };
    for (const Case& c : cases) {
        file("scripts/list.txt", c.content);
        std::vector<std::string> titles, firsts;
        int count = -1;
        wintest::debugLog().clear();
        menuReadFileList("list.mfl", &titles, c.firstFields ? &firsts : nullptr, &count, c.check);
        EXPECT_EQ(join(titles), c.titles) << c.what;
        EXPECT_EQ(join(firsts), c.firsts) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(wintest::debugLog(), c.debug) << c.what;
    }
    std::vector<std::string> titles{"x"};
    int count = 5;
    menuReadFileList("none.mfl", &titles, nullptr, &count, 0);
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(count, 0);
}

// The checked reader is the reader with the existence check on: a line
// whose first field names a missing file is left out when the first
// fields are wanted.
TEST_F(MenuListTest, TheCheckedReaderLeavesOutMissingFiles) {
    file("scripts/there.int", "x");
    file("scripts/list.txt", "missing.int:M\nthere.int:T\nalso.int:A\n");
    struct Case {
        const char* what;
        bool firstFields;
        std::string titles, firsts;
        int count;
    };
    const Case cases[] = {
        {"with the first fields", true, "T", "there.int", 1},
        {"titles only: nothing to check", false, "M|T|A", "", 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles, firsts;
        int count = -1;
        menuReadFileListChecked("list.mfl", &titles, c.firstFields ? &firsts : nullptr, &count);
        EXPECT_EQ(join(titles), c.titles) << c.what;
        EXPECT_EQ(join(firsts), c.firsts) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

// A list of three saved games shows 48 slots on the save page; a save
// writes all 48 lines, and the save procedure runs after the menu closed,
// before the chosen procedure.
TEST_F(MenuListTest, SavingWritesAll48Slots) {
    file("savegame/savegame.sav", "0:Near Aveline\n1:Empty slot\n7:The long patrol\n");
    std::vector<std::string> whileUp;
    then([&] { whileUp = shown(); });
    pick(5);
    key(kEnter, 60);
    type("abc");
    key(kEnter, 60);
    capture("saved");
    key(kEscape, 60);  // page 3 of set 2: resume
    runMenu(2, kPageSave);
    ASSERT_EQ(whileUp.size(), 48u);
    EXPECT_EQ(whileUp[2], "The long patrol");  // the line's position is its slot
    EXPECT_EQ(whileUp[47], "Empty slot");
    const std::vector<std::string> written = lines(saveList());
    ASSERT_EQ(written.size(), 48u);
    EXPECT_EQ(written[0], "0:Near Aveline");
    EXPECT_EQ(written[2], "2:The long patrol");
    EXPECT_EQ(written[5], "5:abc");
    EXPECT_EQ(written[47], "47:Empty slot");
    EXPECT_EQ(calls(), (std::vector<std::string>{"save:i:5", "leave:i:0"}));
    EXPECT_MATCHES_REFERENCE("frontend/menu_saved.png", captured("saved"));
}

// Saving into a slot whose saved game exists asks first: the no-key
// cancels, the yes-key, the first letter of "Confirm", Enter or the
// question's button saves; another key is ignored.
TEST_F(MenuListTest, OverwritingAskesFirst) {
    file("savegame/saveg01.sav", "game");
    struct Case {
        const char* what;
        std::function<void(MenuListTest*)> answer;
        bool saved;
    };
    const Case cases[] = {
        {"n", [](MenuListTest* t) { t->key(of('n'), 60); }, false},
        {"Esc", [](MenuListTest* t) { t->key(kEscape, 60); }, false},
        {"y", [](MenuListTest* t) { t->key(of('y'), 60); }, true},
        {"c", [](MenuListTest* t) { t->key(of('c'), 60); }, true},
        {"Enter", [](MenuListTest* t) { t->key(kEnter, 60); }, true},
        {"the button", [](MenuListTest* t) { t->clickChoose(); }, true},
        {"x, then n",
         [](MenuListTest* t) {
             t->key(of('x'), 60);
             t->key(of('n'), 60);
         },
         false},
    };
    for (const Case& c : cases) {
        file("savegame/savegame.sav", "0:Zero\n1:One\n");
        calls().clear();
        int asking = -1;
        pick(1);
        key(kEnter, 60);
        type("new");
        key(kEnter, 60);
        then([&] { asking = menuSaveOverwriteState(); });
        if (c.what == std::string("the button")) capture("question", 0);
        c.answer(this);
        then([] { EXPECT_EQ(menuSaveEditingSlot(), -1); }, 60);
        key(kEscape, 60);
        runMenu(2, kPageSave);
        EXPECT_EQ(asking, 1) << c.what;
        const std::vector<std::string> written = lines(saveList());
        if (c.saved) {
            ASSERT_EQ(written.size(), 48u) << c.what;
            EXPECT_EQ(written[1], "1:Onenew") << c.what;  // typed after the old title
            EXPECT_EQ(calls(), (std::vector<std::string>{"save:i:1", "leave:i:0"})) << c.what;
        } else {
            EXPECT_EQ(written, (std::vector<std::string>{"0:Zero", "1:One"})) << c.what;
            EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"}) << c.what;
        }
    }
    EXPECT_MATCHES_REFERENCE("frontend/menu_save_question.png", captured("question"));
}

// A list that cannot be written keeps the old file; without a save
// procedure nothing is saved and nothing written.
TEST_F(MenuListTest, AFailedWriteOrNoSaveProcedureKeepsTheOldList) {
    const std::string old = "0:Zero\n1:One\n";
    file("savegame/savegame.sav", old);
    // The new file cannot be made: a directory stands in its place.
    std::filesystem::create_directories(dir.file("savegame/savegame.sav.new"));
    pick(0);
    key(kEnter, 60);
    type("x");
    key(kEnter, 60);
    key(kEscape, 60);
    runMenu(2, kPageSave);
    EXPECT_EQ(saveList(), old);
    EXPECT_NE(wintest::debugLog().find("Couldn't open savegame for write\n"), std::string::npos);
    EXPECT_EQ(calls(), (std::vector<std::string>{"save:i:0", "leave:i:0"}));

    std::filesystem::remove(dir.file("savegame/savegame.sav.new"));
    calls().clear();
    pick(0);
    key(kEnter, 60);
    type("x");
    key(kEnter, 60);
    key(kEscape, 60);
    runMenu(2, kPageSave, kLoad, kMission, 0);
    EXPECT_EQ(saveList(), old);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});
}

// A title of more than 64 characters is cut to the name buffer's 64 when
// it is edited.
TEST_F(MenuListTest, ALongTitleIsCutWhenEdited) {
    file("savegame/savegame.sav", "0:" + std::string(100, 'a') + "\n");
    std::string name;
    pick(0);
    key(kEnter, 60);
    then([&] { name = menuNameBuffer(); });
    key(kEnter, 60);
    key(kEscape, 60);
    runMenu(2, kPageSave);
    EXPECT_EQ(name, std::string(64, 'a'));
    EXPECT_EQ(lines(saveList())[0], "0:" + std::string(64, 'a'));
}

// On the save page Down picks a slot, and its name field opens once the
// arrows have rested for the list's activation delay (Enter opens it at
// once). A name typed into the field as soon as it has opened is the name
// saved; letters typed before it opened are the list's, which takes only
// the arrows, so they are not in the name.
TEST_F(MenuListTest, ANameTypedIntoTheFieldThatOpensAfterDownIsSaved) {
    struct Case {
        const char* what;
        bool enter;     // Enter right after Down
        u32 nameAfter;  // ms from Down to the name's first letter
        bool openBefore;
        const char* saved;
    };
    const Case cases[] = {
        {"typed as soon as the field has opened", false, kListDefaultActivateMs + 60, true,
         "0:Bob"},
        {"typed after Enter opened the field", true, 120, true, "0:Bob"},
        {"typed before the field opened", false, 100, false, "0:"},
    };
    for (const Case& c : cases) {
        file("savegame/savegame.sav", "");
        calls().clear();
        int editing = -2;
        std::string field = "?";
        wait(100);
        key(kDown, 0);
        const u32 down = when;
        if (c.enter) key(kEnter, 60);
        // Just before the name: the field open (or not), and empty.
        then(
            [&] {
                editing = menuSaveEditingSlot();
                field = menuNameBuffer();
            },
            down + c.nameAfter - 30 - when);
        wait(10);
        type("Bob");  // the first letter 20 ms on
        // Enter saves once the field is open in every case.
        key(kEnter, std::max<u32>(60, down + 1000 - when));
        key(kEscape, 60);  // page 3 of set 2: resume
        runMenu(2, kPageSave);
        EXPECT_EQ(editing, c.openBefore ? 0 : -1) << c.what;
        EXPECT_EQ(field, "") << c.what;
        EXPECT_EQ(lines(saveList())[0], c.saved) << c.what;
        EXPECT_EQ(calls(), (std::vector<std::string>{"save:i:0", "leave:i:0"})) << c.what;
    }
}

// Choosing a saved game loads it; choosing an empty slot does nothing, and
// Esc afterwards goes to the quit page rather than loading that slot.
TEST_F(MenuListTest, AnEmptySlotIsNeverLoaded) {
    file("savegame/savegame.sav", "0:Game A\n1:EMPTY SLOT\n");
    pick(1);
    clickChoose();
    then([] { EXPECT_EQ(menuResultCode(), kMenuRunning); });
    key(kEscape, 60);
    then([] { EXPECT_EQ(menuCurrentPage(), kPageQuit); }, 60);
    key(of('c'), 60);
    runMenu(0, kPageLoad);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:1"});

    calls().clear();
    pick(0);
    clickChoose();
    runMenu(0, kPageLoad);
    EXPECT_EQ(calls(), std::vector<std::string>{"load:i:0"});
}

// The slots whose saved games the game was asked about; it refuses slot 0.
std::vector<int> g_askedSlots;
int refuseSlotZero(int slot) {
    g_askedSlots.push_back(slot);
    return slot != 0;
}

// A saved game the game refuses is not chosen: the box says so over the
// page, which stays up once the box is closed, and another slot is chosen
// after it.
TEST_F(MenuListTest, ARefusedSavedGameIsToldOverThePage) {
    file("savegame/savegame.sav", "0:Game A\n1:Game B\n");
    FrontendGameHooks game = frontendGameHooks();
    game.savedGameLoadable = refuseSlotZero;
    frontendSetGameHooks(&game);
    g_askedSlots.clear();
    int beforeBox = -2, underBox = -2, result = -2, afterBox = -2, page = -2;
    pick(0);
    then([&] { beforeBox = wm_find_at(320, 240); }, 0);
    clickChoose();
    // The box's wait runs the frame tick: the page is still up beneath it.
    then(
        [&] {
            underBox = wm_find_at(320, 240);
            result = menuResultCode();
        },
        300);
    key(kSpace, 60);
    then([&] {
        afterBox = wm_find_at(320, 240);
        page = menuCurrentPage();
    });
    key(kDown, 60);
    clickChoose();
    runMenu(0, kPageLoad);
    EXPECT_EQ(g_askedSlots, (std::vector<int>{0, 1}));
    EXPECT_NE(underBox, beforeBox) << "the box over the page";
    EXPECT_EQ(result, kMenuRunning);
    EXPECT_EQ(afterBox, beforeBox) << "the box closed";
    EXPECT_EQ(page, kPageLoad);
    EXPECT_EQ(calls(), std::vector<std::string>{"load:i:1"});
}

// The refusal's box closes on any key or a click of either button
// anywhere; nothing pressed while it stood acts once it is gone: the load
// page stays, no slot is chosen and the menu does not end.
TEST_F(MenuListTest, TheRefusalBoxClosesOnAnyInputAndDropsWhatWasPressedBehindIt) {
    struct Case {
        const char* what;
        std::function<void(MenuListTest&)> steps;  // with the box up
    };
    const Case cases[] = {
        {"a letter", [](MenuListTest& t) { t.key(of('a')); }},
        {"a left click beside the box", [](MenuListTest& t) { t.click(20, 20); }},
        {"a right click on the box",
         [](MenuListTest& t) {
             t.moveTo(320, 240);
             t.rightDown();
             t.rightUp();
         }},
        // The click on New Game is the one that closes the box.
        {"New Game clicked behind it", [](MenuListTest& t) { t.click(slotX(), slotY(0)); }},
        // The press went down behind the box; the key closed it before the
        // release came.
        {"New Game pressed behind it, released after a key",
         [](MenuListTest& t) {
             t.moveTo(slotX(), slotY(0));
             t.leftDown();
             t.key(of('a'), 60);
             t.leftUp(60);
         }},
    };
    file("savegame/savegame.sav", "0:Game A\n1:Game B\n");
    FrontendGameHooks game = frontendGameHooks();
    game.savedGameLoadable = refuseSlotZero;
    frontendSetGameHooks(&game);
    int running = -1;  // the case whose menu is up
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        running = index;
        calls().clear();
        int beforeBox = -2, underBox = -2, afterBox = -2, page = -2, result = -2;
        pick(0);
        then([&] { beforeBox = wm_find_at(320, 240); }, 0);
        clickChoose();
        then([&] { underBox = wm_find_at(320, 240); }, 300);
        c.steps(*this);
        then(
            [&] {
                afterBox = wm_find_at(320, 240);
                page = menuCurrentPage();
                result = menuResultCode();
            },
            200);
        // A box still up goes with the space bar; then the menu ends, unless
        // something pressed behind the box ended it already.
        key(kSpace, 60);
        then(
            [&running, index] {
                if (running == index) menuSetResultCode(kMenuResultResume);
            },
            100);
        runMenu(0, kPageLoad);
        running = -1;
        EXPECT_NE(underBox, beforeBox) << c.what << ": the box over the page";
        EXPECT_EQ(afterBox, beforeBox) << c.what << ": the box closed";
        EXPECT_EQ(page, kPageLoad) << c.what;
        EXPECT_EQ(result, kMenuRunning) << c.what;
        EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"}) << c.what;
    }
}

// A list row takes a click whose press and release fall between two polls,
// as a button does, however soon after the last one it comes; Enter then
// chooses the picked entry as the page's button would.
TEST_F(MenuListTest, AQuickClickPicksARowAndEnterChoosesIt) {
    struct Case {
        int page;
        const char* call;
    };
    const Case cases[] = {
        {kPageLoad, "load:i:2"},
        {kPageMissions, "mission:s:c.int"},
    };
    file("savegame/savegame.sav", "0:Game A\n1:Game B\n2:Game C\n");
    file("scripts/missions.txt", "a.int:A\nb.int:B\nc.int:C\n");
    for (const char* f : {"a.int", "b.int", "c.int"}) {
        file(std::string("scripts/") + f, "x");
        menuSetMissionAvailable(f, 1);
    }
    const int font = windowGetFont();
    windowSetFont(101);
    const int line = text_height();
    windowSetFont(font);
    int running = -1;  // the case whose menu is up
    for (const Case& c : cases) {
        const int index = static_cast<int>(&c - cases);
        running = index;
        calls().clear();
        std::vector<int> picked;
        wait(100);
        for (int row = 0; row < 3; ++row) {
            moveTo(60, 99 + row * line + line / 2, 5);
            script().mouseButtons(when + 1, true, false);
            script().mouseButtons(when + 2, false, false);
            then([&] { picked.push_back(menuChosenSlot()); }, 14);
        }
        key(kEnter, 20);
        // Should Enter not end the menu, this case's menu ends all the same.
        then(
            [&running, index] {
                if (running == index) menuSetResultCode(kMenuResultResume);
            },
            200);
        runMenu(0, c.page);
        running = -1;
        EXPECT_EQ(picked, (std::vector<int>{0, 1, 2})) << c.page;
        EXPECT_EQ(calls(), std::vector<std::string>{c.call}) << c.page;
    }
}

// The mission list offers the missions marked available whose files exist;
// "m30x.int" in any case opens the create-mission page.
TEST_F(MenuListTest, TheMissionListOffersAvailableMissionsThatExist) {
    // Marked before the list grew: the later lines start unavailable.
    file("scripts/missions.txt", "fly.int:Fly\n");
    menuSetMissionAvailable("FLY.INT", 1);
    file("scripts/missions.txt",
         "fly.int:Fly\nscene.int:Scene\ngone.int:Gone\nM30X.INT:Custom\nlate.int:Late\n"
         "new.int:New\n");
    for (const char* f : {"fly.int", "scene.int", "m30x.int", "late.int", "new.int"})
        file(std::string("scripts/") + f, "x");
    for (const char* f : {"gone.int", "m30x.int", "late.int"}) menuSetMissionAvailable(f, 1);
    std::vector<std::string> offered;
    then([&] { offered = shown(); });
    pick(0);
    clickChoose();
    runMenu(0, kPageMissions);
    EXPECT_EQ(offered, (std::vector<std::string>{"Fly", "Custom", "Late"}));
    EXPECT_EQ(calls(), std::vector<std::string>{"mission:s:fly.int"});

    calls().clear();
    pick(1);
    clickChoose();
    then([] { EXPECT_EQ(menuCurrentPage(), kPageCreateMission); }, 60);
    then([] { menuSetResultCode(kMenuResultResume); });
    runMenu(0, kPageMissions);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});
}

}  // namespace
}  // namespace menutest
