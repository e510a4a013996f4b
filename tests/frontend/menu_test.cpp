// The main menu's run loop, page table, button column and stack, and its
// own pages (title, crew, movie, quit, options, network, credits, resume),
// with a reference picture of every page that stays up.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "frontend/message.h"
#include "krx/ui/button.h"
#include "menu_fixture.h"
#include "net/netface.h"
#include "net/network.h"
#include "script/export.h"
#include "script/intrpret.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "support/test_support.h"

namespace menutest {
namespace {

using wmtest::scan::kEscape;
using wmtest::scan::of;

// An exported variable of the script with its value.
void defineVariable(const char* name, u16 tag, u32 value, const char* text = nullptr) {
    exportDefineVariable("crew.int", name);
    exportSetVariableC(name, tag, value, text);
}

bool disabledButton(int slot) {
    WinRecord* window = nullptr;
    const ButtonRecord* b = buttonFind(menuColumnButtonId(slot), &window);
    return b && (b->flags & kButtonDisabled);
}

class MenuRunTest : public MenuTest {
public:
    void escThenC() {
        key(kEscape, 100);
        key(of('c'), 100);
    }
    void endSoon(u32 after = 300) {
        then([] { menuSetResultCode(kMenuResultResume); }, after);
    }
};

// With no procedure the pages tied to them are shaded and their buttons
// do nothing; the quit page still ends the menu, with the message system
// switched off and no procedure to call.
TEST_F(MenuRunTest, WithoutProceduresTheirPagesAreShadedAndQuitCallsNothing) {
    std::vector<int> shaded;
    then([&] {
        for (int slot = 0; slot < kMenuSlots; ++slot)
            if (disabledButton(slot)) shaded.push_back(slot);
    });
    for (int slot : {0, 1, 2, 4}) click(slotX(), slotY(slot));
    then([] {
        EXPECT_EQ(menuCurrentPage(), kPageTitle);
        EXPECT_EQ(menuResultCode(), kMenuRunning);
    });
    capture("title_shaded");
    escThenC();
    runMenu(0, -1, 0, 0, 0, 0, 0);
    // Set 0: New Game, Load, Missions, Options, Multiplayer, Intro, Credits, Quit.
    EXPECT_EQ(shaded, (std::vector<int>{0, 1, 2, 4}));
    for (int page : {1, 2, 6, 11, 18}) EXPECT_FALSE(menuPage(page)->enabled) << page;
    EXPECT_TRUE(menuPage(kPageSave)->enabled);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(mmIsEnabled());  // quitting turns the crew messages off
    EXPECT_MATCHES_REFERENCE("frontend/menu_title_shaded.png", captured("title_shaded"));
}

// Esc on the title page goes to its target: page 10 with button set 1
// (which resumes at once), else the quit page.
TEST_F(MenuRunTest, EscOnTheTitlePageFollowsTheButtonSet) {
    struct Case {
        int set;
        int page;               // after Esc (and the last page shown)
        const char* procedure;  // what the menu handed over
    };
    const Case cases[] = {
        {0, kPageQuit, "leave:i:1"},    // the main menu
        {1, kPageResume, "leave:i:0"},  // in flight, short: resume
        {2, kPageQuit, "leave:i:1"},    // in flight
        {3, kPageQuit, "leave:i:1"},    // the options column, opened as it is
        {4, kPageQuit, "leave:i:1"},
    };
    for (const Case& c : cases) {
        calls().clear();
        key(kEscape, 100);
        if (c.set != 1) key(of('c'), 100);
        runMenu(c.set);
        EXPECT_EQ(menuCurrentPage(), c.page) << "set " << c.set;
        EXPECT_EQ(calls(), std::vector<std::string>{c.procedure}) << "set " << c.set;
    }
}

// Esc on a quit page answers no: with no target of its own it goes back to
// the page shown before, whichever page Esc or a button came from. The
// pages a case shows: after its button (if any), after a first Esc (if
// any), after the Esc on the quit page.
TEST_F(MenuRunTest, EscOnAQuitPageGoesBack) {
    struct Case {
        int set;
        int slot;  // the column button pressed first, -1 none
        bool escFirst;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {0, -1, true, {kPageTitle, kPageQuit, kPageTitle}},         // from the title page
        {0, 1, true, {kPageLoad, kPageQuit, kPageLoad}},            // from the load page
        {0, 2, true, {kPageMissions, kPageQuit, kPageMissions}},    // from the mission list
        {0, 7, false, {kPageQuit, kPageQuit, kPageTitle}},          // the quit button
        {2, 6, false, {kPageQuit, kPageQuit, kPageTitle}},          // the same in flight
        {1, 3, false, {kPageQuitGame, kPageQuitGame, kPageTitle}},  // the quit-game button
    };
    for (const Case& c : cases) {
        calls().clear();
        std::vector<int> pages;
        const auto note = [&] { pages.push_back(menuCurrentPage()); };
        if (c.slot >= 0) click(slotX(), slotY(c.slot));
        then(note, 100);
        if (c.escFirst) key(kEscape, 100);
        then(note, 100);
        key(kEscape, 100);
        then(note, 100);
        endSoon(100);
        runMenu(c.set);
        EXPECT_EQ(pages, c.pages) << c.set << " " << c.slot;
        EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"}) << c.set << " " << c.slot;
    }
}

// A page switch asked for in a pass happens on the next pass, after the
// input still waiting has been dropped: a 'c' typed with the Esc that
// opened the quit page does not end the menu.
TEST_F(MenuRunTest, APageSwitchDropsTheInputWaiting) {
    key(kEscape, 100);
    key(of('c'), 0);
    then([] {
        EXPECT_EQ(menuCurrentPage(), kPageQuit);
        EXPECT_EQ(menuResultCode(), kMenuRunning);
    });
    key(of('c'), 100);
    runMenu(0);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:1"});
}

// Eight pushes of the button stack work, the ninth reports the overflow
// and keeps the column; eight pops bring the first column back, a ninth
// reports the underflow.
TEST_F(MenuRunTest, TheButtonStackHoldsEightColumns) {
    then([&] {
        for (int i = 0; i < kMenuStackDepth; ++i) menuButtonStackPush(i % 2 ? 1 : kMenuOptionsSet);
        EXPECT_EQ(menuStackDepth(), 8);
        const int shown = menuShownSet();
        const int first = menuColumnButtonId(0);
        wintest::debugLog().clear();
        menuButtonStackPush(2);
        EXPECT_EQ(wintest::debugLog(), "Button Stack overflow!\n");
        EXPECT_EQ(menuShownSet(), shown);
        EXPECT_EQ(menuColumnButtonId(0), first);
        EXPECT_EQ(menuStackDepth(), 8);
        for (int i = 0; i < kMenuStackDepth; ++i) menuButtonStackPop();
        EXPECT_EQ(menuShownSet(), 0);
        wintest::debugLog().clear();
        menuButtonStackPop();
        EXPECT_EQ(wintest::debugLog(), "Button Stack Underflow!\n");
        EXPECT_EQ(menuShownSet(), 0);
    });
    escThenC();
    runMenu(0);
    EXPECT_EQ(menuStackDepth(), 0);
}

// The choice is handed over once the menu has closed: nothing of the
// program runs while the menu is up.
TEST_F(MenuRunTest, TheChosenProcedureRunsAfterTheMenuClosed) {
    size_t whileUp = 99;
    click(slotX(), slotY(0));  // New Game
    then([&] { whileUp = calls().size(); }, 0);
    mainMenuStart(program, kLoad, kMission, kSave, kLeave, kNetwork, 0, -1);
    EXPECT_TRUE(calls().empty());
    runProgram(program);
    EXPECT_EQ(whileUp, 0u);
    EXPECT_EQ(calls(), std::vector<std::string>{"load:i:-1"});
    EXPECT_NE(wintest::debugLog().find("Loading saved game\n"), std::string::npos);
    // The game was paused while the menu was up, and resumed after.
    EXPECT_EQ(pauses(), (std::vector<int>{1, 0}));
}

// A button set or start page that does not exist is refused: nothing is
// shown and nothing handed over.
TEST_F(MenuRunTest, ABadButtonSetOrStartPageIsRefused) {
    struct Case {
        int set, page;
        const char* message;
    };
    const Case cases[] = {
        {7, -1, "mainmenu: no button set 7\n"},
        {-1, 0, "mainmenu: no button set -1\n"},
        {0, 40, "mainmenu: no page 40 to start on\n"},
        {0, -2, "mainmenu: no page -2 to start on\n"},
    };
    for (const Case& c : cases) {
        wintest::debugLog().clear();
        runMenu(c.set, c.page);
        EXPECT_EQ(wintest::debugLog(), c.message);
        EXPECT_TRUE(pauses().empty());
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(windowGetCurrent(), start);
    }
}

// In space flight without a player ship the menu does not open.
TEST_F(MenuRunTest, InFlightWithoutAPlayerShipNothingHappens) {
    inSpace(true);
    runMenu(0);
    EXPECT_TRUE(pauses().empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(windowGetCurrent(), start);
}

// In flight the menu takes the interface state; the player's ship deleted
// meanwhile ends it with a resume, and the ship is not touched again.
TEST_F(MenuRunTest, APlayerShipDeletedInFlightEndsTheMenuWithAResume) {
    inSpace(true);
    ShipRecord* ship = shipAlloc();
    shipSetPlayerPointer(ship);
    int active = -1;
    then([&] {
        active = systemsState().systemsActiveFlag;
        systemsShipDeletedCallback(ship);
    });
    runMenu(2);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});
    EXPECT_EQ(systemsState().systemsActiveFlag, 0);
    EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr);
    shipSetPlayerPointer(nullptr);
    shipFree(ship);
}

// ---- the pages -------------------------------------------------------------------------

// Every page that stays up, against its reference picture.
TEST_F(MenuRunTest, EveryPageMatchesItsPicture) {
    file("savegame/savegame.sav", "0:Near Aveline\n1:Empty slot\n2:The long patrol\n");
    file("scripts/missions.txt", "fly.int:Fly\nscene.int:Scene\n");
    file("scripts/fly.int", "x");
    file("scripts/scene.int", "x");
    file("scripts/cship.int", "1:Aldebaran\n2:Vesk\n3:Camera\n");
    file("ships/alias.txt", "alias=Zeltor:Zeltor Probe\n");
    menuSetMissionAvailable("fly.int", 1);
    menuSetMissionAvailable("scene.int", 1);
    defineVariable("captain", kTagHeapString, 0, "Halloran");
    defineVariable("captinScore", kTagInt, 70000);
    const struct {
        int page;
        int set;
        const char* reference;
    } pages[] = {
        {kPageTitle, 0, "menu_title"},
        {kPageTitle, 2, "menu_title_in_flight"},
        {kPageLoad, 0, "menu_load"},
        {kPageSave, 2, "menu_save"},
        {kPageCrew, 2, "menu_crew"},
        {kPageOptions, 0, "menu_options"},
        {kPageMultiplayer, 0, "menu_multiplayer"},
        {kPageQuit, 0, "menu_quit"},
        {kPageMissions, 0, "menu_missions"},
        {kPageQuitMission, 2, "menu_quit_mission"},
        {kPageQuitGame, 1, "menu_quit_game"},
        {kPageCreateMission, 0, "menu_create"},
    };
    for (const auto& p : pages) {
        capture(p.reference, 300);
        then([] { menuSetResultCode(kMenuResultResume); });
        runMenu(p.set, p.page);
        EXPECT_MATCHES_REFERENCE(std::string("frontend/") + p.reference + ".png",
                                 captured(p.reference));
    }
}

// With no saved games the load page says so; with no missions available
// the mission list says so.
TEST_F(MenuRunTest, EmptyListsSaySo) {
    file("scripts/missions.txt", "fly.int:Fly\n");
    capture("load_empty", 300);
    endSoon(10);
    runMenu(0, kPageLoad);
    capture("missions_empty", 300);
    endSoon(10);
    runMenu(0, kPageMissions);
    EXPECT_MATCHES_REFERENCE("frontend/menu_load_empty.png", captured("load_empty"));
    EXPECT_MATCHES_REFERENCE("frontend/menu_missions_empty.png", captured("missions_empty"));
}

// The crew rows: names and scores of exported variables, the low 16 bits
// of a score, the fixed texts without a variable.
TEST_F(MenuRunTest, TheCrewPageShowsExportedNamesAndScores) {
    defineVariable("captain", kTagHeapString, 0, "Halloran");
    defineVariable("captinScore", kTagInt, 70000);
    defineVariable("engineer", kTagInt, 5);  // not a name
    float score = 12.9f;
    u32 bits;
    std::memcpy(&bits, &score, sizeof bits);
    defineVariable("engineerScore", kTagFloat, bits);
    defineVariable("helmsmanScore", kTagInt, static_cast<u32>(-1));
    EXPECT_EQ(menuCrewTexts(),
              (std::vector<std::string>{"Captain Halloran", "4464%",         // 70000 = 0x11170
                                        "No Science Officer", "Not Found!",  // no variables
                                        "No Engineer", "12%",                // a number as a name
                                        "No Weap Officer", "Not Found!",     //
                                        "No Helmsman", "65535%",  // the low 16 bits of -1
                                        "No Comm Officer", "Not Found!"}));
}

// The quit pages: 'c' in either case ends the quit and quit-mission pages;
// on the quit-game page it does nothing and Esc follows the Esc rule (no
// target there), so only its button ends it.
TEST_F(MenuRunTest, TheLetterCEndsTheQuitPagesButNotTheQuitGamePage) {
    struct Case {
        int page, set;
        u8 letter;
        bool shift;
        const char* procedure;
    };
    const Case cases[] = {
        {kPageQuit, 0, of('c'), false, "leave:i:1"},
        {kPageQuit, 0, of('c'), true, "leave:i:1"},
        {kPageQuitMission, 2, of('c'), false, "leave:i:-1"},
        {kPageQuitMission, 4, of('c'), true, "leave:i:-1"},
    };
    for (const Case& c : cases) {
        calls().clear();
        wait(100);
        if (c.shift) script().press(when, wmtest::scan::kLeftShift);
        key(c.letter, 10);
        if (c.shift) script().release(when + 20, wmtest::scan::kLeftShift);
        runMenu(c.set, c.page);
        EXPECT_EQ(calls(), std::vector<std::string>{c.procedure}) << c.page;
    }
    calls().clear();
    key(of('c'), 100);
    key(kEscape, 100);
    then([] { EXPECT_EQ(menuCurrentPage(), kPageQuitGame); });
    click(143 + 83, 320 + 16);
    runMenu(1, kPageQuitGame);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:1"});
}

// The options button pushes the options column and shows the first
// options page; Esc there leads to the leave page, which pops the column
// and returns to the title page.
TEST_F(MenuRunTest, OptionsPushTheirColumnAndEscPopsIt) {
    click(slotX(), slotY(3));
    then([] {
        EXPECT_EQ(menuShownSet(), kMenuOptionsSet);
        EXPECT_EQ(menuStackDepth(), 1);
        EXPECT_EQ(menuCurrentPage(), kPageVideoOptions);
    });
    click(slotX(), slotY(2));  // the controls page
    then([] { EXPECT_EQ(menuCurrentPage(), kPageControlOptions); });
    key(kEscape, 100);
    then(
        [] {
            EXPECT_EQ(menuShownSet(), 0);
            EXPECT_EQ(menuStackDepth(), 0);
            EXPECT_EQ(menuCurrentPage(), kPageTitle);
        },
        100);
    escThenC();
    runMenu(0);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:1"});
}

// The intro movie without an entry in the disc list is skipped: the page
// returns to the title page with the interpreter running again, the
// messages' history mode as the page found it (later crew lines reach the
// history and the info bar), and the game stays paused under the menu.
TEST_F(MenuRunTest, TheMovieWithoutADiscReturnsToTheTitle) {
    mmSetHistoryMode(1);
    click(slotX(), slotY(5));
    then(
        [] {
            EXPECT_EQ(menuCurrentPage(), kPageTitle);
            EXPECT_TRUE(interpretEnabled());
            EXPECT_EQ(mmGetHistoryMode(), 1);
            EXPECT_TRUE(mmIsEnabled());
        },
        100);
    escThenC();
    runMenu(0);
    EXPECT_NE(wintest::debugLog().find("Didn't find cd number for movie G00KI002"),
              std::string::npos);
    EXPECT_EQ(pauses(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(windowSelect("movie window"), -1);
}

// The network set-up runs inside the multiplayer page; when it starts the
// game the menu hands the network mission file to the network procedure,
// and the netgame stays open for it.
TEST_F(MenuRunTest, TheNetworkSetUpStartsTheGame) {
    // The network's waits (the new master's check of its game id) let the
    // clock run.
    networkSetPassHook([this] { dev->clock.advance(10); });
    click(slotX(), slotY(4));
    then(
        [] {
            EXPECT_EQ(netfaceCurrentScreen(), kScreenProtocol);
            netfaceDispatch(kButtonHost, 0);
            EXPECT_EQ(netfaceCurrentScreen(), kScreenGames);
            networkStorScriptInfo("Duel", "duel.int");
            netfaceSwitchScreen(kScreenWait);
            netfaceDispatch(kButtonWaitStart, 0);
        },
        200);
    runMenu(0);
    EXPECT_EQ(calls(), std::vector<std::string>{"network:s:duel.int"});
    EXPECT_EQ(netfaceCurrentScreen(), kScreenNone);
    EXPECT_TRUE(networkIsOpen());
    networkSetPassHook(nullptr);
}

// Credits run and return to the title page with the game still paused;
// the resume buttons resume.
TEST_F(MenuRunTest, CreditsReturnAndResumeResumes) {
    click(slotX(), slotY(1));  // set 1: Resume
    runMenu(1);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});

    calls().clear();
    click(slotX(), slotY(6));  // set 0: Credits
    then(
        [] {
            EXPECT_EQ(menuCurrentPage(), kPageTitle);
            // The credits resume the game when they end; the menu's pause
            // holds while it is up.
            ASSERT_FALSE(pauses().empty());
            EXPECT_EQ(pauses().back(), 1);
        },
        100);
    escThenC();
    runMenu(0);
    // The credits ran (the menu's data holds none of their files).
    EXPECT_NE(wintest::debugLog().find("Couldn't find file gfx\\credits\\credits.lst"),
              std::string::npos);

    calls().clear();
    click(slotX(), slotY(5));  // set 4: Back to Game
    runMenu(4);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});
}

// The numbered names share one buffer.
TEST_F(MenuRunTest, NumberedNamesShareOneBuffer) {
    const char* a = menuFormatNumbered("Add", 1);
    const char* b = menuFormatNumbered("Remove", 2);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "Remove 2");
}

}  // namespace
}  // namespace menutest
