// The network set-up screens: the road from the protocol screen to the
// wait screens for the host and a joiner, with other machines over the
// hub; the end reasons; the layout's scaling; the connection settings'
// defaults and inputs; call signs, teams and the wait screens' rules; the
// games and wait screens as pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "net/netface.h"
#include "net/netfacegames.h"
#include "net/netgame.h"
#include "net/netmission.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netsettings.h"
#include "net/netwait.h"
#include "net/network.h"
#include "netface_fixture.h"
#include "shell/gamespeed.h"
#include "support/test_support.h"
#include "toolkit/window.h"

namespace nettest {
namespace {

constexpr int kBackspace = 8;
// The joiner's games screen searches again every 2000 ms.
constexpr u32 kSearch = 2100;

// Steps of a road: a button id, or kChoose + n for choosing entry n of the
// shared list.
constexpr int kChoose = 100;

// Both input helpers make no hub passes, so a road walked with them shows what the page does by
// itself, without news from other machines.
class SetUpScreens : public NetfaceTest {
protected:
    // A step of 100 or more is a choice in the list, so button ids used here must stay below
    // kChoose: 101 chooses entry 1, 22 is pressed as a button.
    void walk(const std::vector<int>& steps) {
        for (int step : steps) {
            if (step >= kChoose)
                choose(step - kChoose);
            else
                press(step);
        }
    }
    // Reads the file afresh at each call, so it shows what has been written so far. A missing file
    // gives an empty text, and a search in it then fails the test.
    std::string optionsFile() {
        std::ifstream in(dir.path() + "/options.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // One page update for each character, with no Enter at the end; the text is added to what the
    // input already holds.
    void typeText(const char* text) {
        for (const char* p = text; *p; ++p) key(*p);
    }
};

// Where no entry is chosen, Select takes the one preselected, entry 0, which is Duel and has no
// teams. kChoose + 1 switches to Teams, and the same call sign button then leads to the team
// screen instead of the ship screen.
TEST_F(SetUpScreens, EachButtonLeadsToItsScreen) {
    struct Case {
        const char* what;
        std::vector<int> steps;
        int screen;
        bool open;  // the netgame is open afterwards
    };
    const Case cases[] = {
        {"the settings", {kButtonSettings}, kScreenSettings, false},
        {"back from the settings", {kButtonSettings, kButtonSettingsBack}, kScreenProtocol, false},
        {"hosting opens the games", {kButtonHost}, kScreenGames, true},
        {"back from the games ends the netgame",
         {kButtonHost, kButtonGamesBack},
         kScreenProtocol,
         false},
        {"a mission chosen", {kButtonHost, kButtonSelect}, kScreenCallSign, true},
        {"back to the games",
         {kButtonHost, kButtonSelect, kButtonCallSignBack},
         kScreenGames,
         true},
        {"a game without teams: the ship",
         {kButtonHost, kButtonSelect, kButtonCallSignAccept},
         kScreenShip,
         true},
        {"back from the ship",
         {kButtonHost, kButtonSelect, kButtonCallSignAccept, kButtonShipBack},
         kScreenCallSign,
         true},
        {"the ship taken: the wait screen",
         {kButtonHost, kButtonSelect, kButtonCallSignAccept, kButtonShipAccept},
         kScreenWait,
         true},
        {"leaving the wait screen",
         {kButtonHost, kButtonSelect, kButtonCallSignAccept, kButtonShipAccept, kButtonWaitLeave},
         kScreenProtocol,
         false},
        {"a team game: the team",
         {kButtonHost, kChoose + 1, kButtonSelect, kButtonCallSignAccept},
         kScreenTeam,
         true},
        {"back from the team",
         {kButtonHost, kChoose + 1, kButtonSelect, kButtonCallSignAccept, kButtonTeamBack},
         kScreenCallSign,
         true},
        {"the team taken: the team wait screen",
         {kButtonHost, kChoose + 1, kButtonSelect, kButtonCallSignAccept, kButtonTeamAccept},
         kScreenTeamWait,
         true},
        {"leaving the team wait screen",
         {kButtonHost, kChoose + 1, kButtonSelect, kButtonCallSignAccept, kButtonTeamAccept,
          kButtonTeamWaitLeave},
         kScreenProtocol,
         false},
        {"an unknown id changes nothing", {22}, kScreenProtocol, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored again for each case, because the roads past the call sign screen need a valid
        // sign without typing one.
        netfaceSetCallSign("Kirin");
        openPage();
        walk(c.steps);
        EXPECT_EQ(netfaceCurrentScreen(), c.screen);
        EXPECT_EQ(networkIsOpen(), c.open ? 1 : 0);
        // Leaving the page without a started game must close the netgame, which also gives the
        // next case a closed one to begin with.
        netfaceMenuExit();
        EXPECT_EQ(networkIsOpen(), 0) << "the page closed before the start";
    }
    EXPECT_TRUE(logged("netface ERROR: invalid arg to dispatch 22.\n"));
    // Comes from the exits with the netgame still open. The test of a joiner whose game starts
    // expects this text to be absent.
    EXPECT_TRUE(logged("LAUNCH SCRUBBED.  CLOSING NETWORK.\n"));
}

TEST_F(SetUpScreens, TheProtocolScreenTellsWhyTheLastNetgameEnded) {
    struct Case {
        int reason;
        const char* message;
        bool alert;
    };
    const Case cases[] = {
        {0, "IPX channel 0", false},           // the settings
        {1, "The connection was lost", true},  // disconnected
        {2, "The start was cancelled", true},  // the clock's sync cancelled
        {3, "The start timed out", true},      // the clock's sync gave up
        {4, "The host did not answer", true},  // the joiner's time-out
        {5, "The host has left", true},        // the master left
        {9, "", false},                        // no such reason
    };
    // One page serves all the cases, so each round also shows that hosting works again after the
    // netgame before it was ended.
    openPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        host("Kirin");
        ASSERT_EQ(netfaceCurrentScreen(), kScreenGames);
        // Emptied so that the message read below can come from netfaceEndSession alone. Reason 9
        // depends on it: there the message must stay empty, and a text left by the games screen
        // would hide that.
        netfaceClearMessage();
        netfaceEndSession(c.reason);
        EXPECT_EQ(netfaceCurrentScreen(), kScreenProtocol);
        EXPECT_EQ(networkIsOpen(), 0);
        EXPECT_EQ(netfaceMessage(), c.message);
        EXPECT_EQ(netfaceMessageIsAlert(), c.alert);
    }
    EXPECT_TRUE(logged("netface:  ERROR!!  Wrong postmortem type 9!!"));
    EXPECT_TRUE(logged("Scrubbing game..."));
}

TEST_F(SetUpScreens, TheLayoutScalesWithTheScreenRoundingUp) {
    struct Case {
        int width, height;
        int x, scaledX;
        int y, scaledY;
    };
    // The sum is (size * value + frame - 1) / frame in whole numbers. The last case tells rounding
    // up from rounding to the nearest: 200 * 94 / 480 is 39.17, which must give 40 and not 39.
    const Case cases[] = {
        {640, 480, 259, 259, 288, 288},  // the frame itself
        {800, 600, 259, 324, 288, 360},  // (800 * 259 + 639) / 640 = 324
        {800, 600, 43, 54, 94, 118},     // 53.75 and 117.5 round up
        {320, 200, 259, 130, 94, 40},
    };
    for (const Case& c : cases) {
        windowSetScreenSize(c.width, c.height);
        EXPECT_EQ(netfaceScaleX(c.x), c.scaledX) << c.width;
        EXPECT_EQ(netfaceScaleY(c.y), c.scaledY) << c.height;
    }
    // The buttons of a page opened on an 800 x 600 screen stand where the
    // frame puts them, scaled.
    windowSetScreenSize(800, 600);
    // The size has to be set before the page opens, as this test looks at the places the buttons
    // get when they are made.
    openPage();
    // Without the flag a page that has no "Host" button would pass, since the loop would check
    // nothing.
    bool found = false;
    for (const WindowButton& b : windowGetCurrentSlot()->buttons)
        if (std::string(b.name) == "Host") {
            found = true;
            EXPECT_EQ(b.x, 324);
            EXPECT_EQ(b.y, 360);
            // A width of 150 in the frame becomes 187.5 and is rounded up like the places.
            EXPECT_EQ(b.width, 188);
        }
    EXPECT_TRUE(found);
    netfaceMenuExit();
    // Set back to the frame's own size, which snapshot also counts on.
    windowSetScreenSize(640, 480);
}

TEST_F(SetUpScreens, TheDefaultsButtonRestoresEachProtocolsSettings) {
    struct Case {
        int protocol;
        const char* message;
        const char* optionsLine;  // written when the screen closes (null: none)
    };
    // The modem's line holds the phone number, the port and the speed, the serial cable's the port
    // and the speed.
    const Case cases[] = {
        {kProtocolIpx, "IPX channel 0", nullptr},
        {kProtocolModem, "COM1 at 28800, 123-4567 (ATZS0=0)", "comm = 123-4567 1 28800\n"},
        {kProtocolSerial, "Cable on COM2 at 28800", "serial = 2 28800\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        // All four settings start away from their defaults, so a default seen afterwards must have
        // come from the button. They are set in each round, whichever protocol is tested.
        netfaceSetCommSettings("555 3 9600");
        netfaceSetSerialSettings("1 4800");
        netfaceSetModemInit("ATX");
        netfaceSetIpxChannel(7);
        openPage();
        choose(c.protocol);
        press(kButtonSettings);
        ASSERT_EQ(netfaceCurrentScreen(), kScreenSettings);
        press(kButtonDefaults);
        EXPECT_EQ(netfaceMessage(), c.message);
        // The way back from the settings is what writes the options file; the button alone just
        // changes the values.
        press(kButtonSettingsBack);
        netfaceMenuExit();
        if (c.optionsLine) {
            EXPECT_NE(optionsFile().find(c.optionsLine), std::string::npos);
        }
    }
    // The last round set 7 and then pressed Defaults for the serial cable, which must leave the
    // other protocols' settings alone.
    EXPECT_EQ(netfaceGetIpxChannel(), 7)
        << "the last case's channel: the IPX channel is not stored";
    // The line feed shows that the text was made anew; the one set above had none.
    EXPECT_STREQ(netfaceGetSerialText(), "2 28800\n") << "written back from the values";
}

// The list has five speeds: 28800 is entry 1, 57600 entry 3 and 115200 entry 4. 12345 is not among
// them, so the selection falls to entry 0 instead of pointing nowhere.
TEST_F(SetUpScreens, TheSpeedListPicksItsFirstEntryForAnUnlistedSpeed) {
    struct Case {
        const char* settings;
        int selected;
    };
    const Case cases[] = {{"2 57600", 3}, {"2 12345", 0}, {"2 115200", 4}};
    for (const Case& c : cases) {
        netfaceSetSerialSettings(c.settings);
        openPage();
        choose(kProtocolSerial);
        press(kButtonSettings);
        press(kButtonSpeed);
        EXPECT_EQ(netfaceSelection(), c.selected) << c.settings;
        EXPECT_EQ(netfaceListTexts().size(), 5u);
        // Choosing an entry takes its speed at once, and the port, COM2 in all three cases, stays
        // as it was.
        choose(1);
        EXPECT_EQ(netfaceMessage(), "Cable on COM2 at 28800") << "the speed taken from the list";
        netfaceMenuExit();
    }
}

// The settings begin as phone, COM number and speed. Once the port input has been used they hold
// four parts: phone, address in hexadecimal, IRQ and speed.
TEST_F(SetUpScreens, APortAddressThatDoesNotParseKeepsTheOldOne) {
    struct Case {
        const char* typed;
        const char* settings;
        bool anomalous;
    };
    const Case cases[] = {
        {"zz", "123-4567 2f8 3 28800\n", true},    // kept: the input's 0x2F8
        {"3e8", "123-4567 3e8 3 28800\n", false},  // taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The captured log outlives a round, so without this the second case would find the first
        // one's "Anomolous" line.
        testsupport::clearDebugLog();
        netfaceSetCommSettings("123-4567 1 28800");
        openPage();
        choose(kProtocolModem);
        press(kButtonSettings);
        press(kButtonPort);
        choose(0);  // the port address: the input opens with 0x2F8 and IRQ 3
        // windowSelect gives -1 for a window that does not exist and otherwise makes it the
        // current one, hence the return to the fullscreen window before any key.
        ASSERT_NE(windowSelect("port input"), -1);
        windowSelectIndex(fullscreen);
        // Two more than the three digits of 2f8, so the field is surely empty before typing.
        for (int i = 0; i < 5; ++i) key(kBackspace);
        typeText(c.typed);
        // The typed text is read as a number when the input closes. "zz" has no hexadecimal digit
        // and leaves 2f8 in place, while "3e8" replaces it.
        press(kButtonSettingsBack);
        EXPECT_STREQ(netfaceGetCommText(), c.settings);
        EXPECT_EQ(logged("Anomolous port address string (zz), addr now 2f8.\n"), c.anomalous);
        EXPECT_EQ(windowSelect("port input"), -1) << "the input closed with the screen";
        windowSelectIndex(fullscreen);
        netfaceMenuExit();
    }
}

// The input opens with the stored string and typing adds to it: "ATZ" and "M1" give "ATZM1".
TEST_F(SetUpScreens, TheModemsSetUpStringIsStoredWhenItsInputCloses) {
    netfaceSetModemInit("ATZ");
    openPage();
    choose(kProtocolModem);
    press(kButtonSettings);
    press(kButtonModemInit);
    ASSERT_NE(windowSelect("init modem"), -1);
    windowSelectIndex(fullscreen);
    EXPECT_TRUE(netfaceListTexts().empty()) << "the list emptied";
    typeText("M1");
    key(13);  // Enter closes the input
    EXPECT_EQ(windowSelect("init modem"), -1);
    windowSelectIndex(fullscreen);
    char init[80];
    netfaceGetModemInit(init, sizeof init);
    EXPECT_STREQ(init, "ATZM1\n") << "saved with its line feed";
    EXPECT_NE(optionsFile().find("initModem = ATZM1\n"), std::string::npos);
    // The phone number's input: only one input is open at a time.
    press(kButtonPhone);
    // Pressed while the phone input is still open, which must close that one and not leave two
    // inputs to share the keys.
    press(kButtonModemInit);
    EXPECT_EQ(windowSelect("phone input"), -1);
    EXPECT_NE(windowSelect("init modem"), -1);
    windowSelectIndex(fullscreen);
}

// ---- the games screen ---------------------------------------------------------------------

TEST_F(SetUpScreens, AHostWithoutMissionsGoesNowhere) {
    // Both mission files are removed before the page opens, so that the host's list finds none.
    std::remove((dir.path() + "/scripts/duel.ndf").c_str());
    std::remove((dir.path() + "/scripts/teams.ndf").c_str());
    openPage();
    host("Kirin");
    EXPECT_TRUE(netfaceListTexts().empty());
    // With nothing listed, Select must report this and stay on the screen rather than go on to the
    // call sign.
    press(kButtonSelect);
    EXPECT_EQ(netfaceCurrentScreen(), kScreenGames);
    EXPECT_EQ(netfaceMessage(), "No game to join");
}

// The ships appear in the order of the mission file, not by the alphabet. The list and the message
// use the alias, while the netgame keeps the load name, as the last check shows.
TEST_F(SetUpScreens, TheShipScreenNamesTheChosenClass) {
    openPage();
    host("Kirin");
    choose(0);  // Duel
    press(kButtonSelect);
    press(kButtonCallSignAccept);
    ASSERT_EQ(netfaceCurrentScreen(), kScreenShip);
    EXPECT_EQ(netfaceListTexts(), (std::vector<std::string>{"Shuttle", "Patrol Ship"}));
    EXPECT_EQ(netfaceMessage(), "Choose a ship");
    choose(1);
    EXPECT_EQ(netfaceMessage(), "Patrol Ship chosen; press Back to choose again.");
    press(kButtonShipAccept);
    EXPECT_EQ(netfaceCurrentScreen(), kScreenWait);
    EXPECT_STREQ(EnumShip("Kirin"), "vesk") << "the load name";
}

TEST_F(SetUpScreens, TheHostListsTheMissionsAndTheJoinerTheGamesFound) {
    // It comes first in the list and moves the fixture's missions to entries 1 and 2, so Duel is
    // chosen with 1 below.
    dir.write("scripts/broken.ndf", "");  // listed by its file, but nameless
    openPage();
    host("Kirin");
    EXPECT_EQ(netfaceListTexts(), (std::vector<std::string>{"", "Duel", "Teams"}));
    choose(1);
    EXPECT_EQ(netfaceMessage(), "Two ships, one winner") << "the mission's description";
    EXPECT_MATCHES_REFERENCE("net/netface_games_host.png", snapshot());
    // The host's page is closed before the remote hosts appear, so the second half starts on a
    // fresh page as a joiner.
    netfaceMenuExit();

    remoteHost("Mara", "duel.int", "vesk");
    remoteHost("Ivo", "gone.int", "shtl");  // a mission this machine lacks
    openPage();
    join("Kirin");
    pump(kSearch);
    // The first title is readable because this machine has the mission; for the other one the file
    // name sent by its host is shown.
    EXPECT_EQ(netfaceListTexts(),
              (std::vector<std::string>{"Mara: Duel", "Ivo: gone.int (not here)"}));
    // One key belongs to each listed game, also to the one that cannot be joined.
    EXPECT_EQ(netfaceGameKeys().size(), 2u);
    EXPECT_MATCHES_REFERENCE("net/netface_games_joiner.png", snapshot());
    // The missing mission cannot be joined.
    choose(1);
    // The check comes at Select, so a missing mission may be chosen in the list but leads to an
    // alert instead of the call sign screen.
    press(kButtonSelect);
    EXPECT_EQ(netfaceCurrentScreen(), kScreenGames);
    EXPECT_EQ(netfaceMessage(), "The mission gone.int is not here");
    EXPECT_TRUE(netfaceMessageIsAlert());
    EXPECT_TRUE(logged("MISSION NOT FOUND!!!!!\n"));
}

// Every screen as the player sees it, on the roads of the host, of a
// joiner and of a team game, each taken after a visit to the settings
// (whose return once left the protocol screen without its buttons): each
// button with its label, the call sign as it is typed.
TEST_F(SetUpScreens, EveryScreenIsShownWholeAfterAReturnFromSettings) {
    struct Step {
        const char* picture;  // null: no picture after this step
        std::function<void()> act;
    };
    // The first road's pictures of the settings and of the protocol screen
    // (the fixture's page keeps what a road left outside the screens).
    bool first = true;
    auto viaSettings = [&] {
        openPage();
        press(kButtonSettings);
        EXPECT_EQ(netfaceCurrentScreen(), kScreenSettings);
        if (first) {
            EXPECT_MATCHES_REFERENCE("net/netface_settings.png", snapshot());
        }
        press(kButtonSettingsBack);
        EXPECT_EQ(netfaceCurrentScreen(), kScreenProtocol);
        if (first) {
            EXPECT_MATCHES_REFERENCE("net/netface_protocol.png", snapshot());
        }
        first = false;
    };
    // Plays one road on a fresh page: through the settings first, then each step, a short pump and
    // the step's picture, if it has one. The page is closed at the end, so the roads do not run
    // into each other.
    auto roadOf = [&](const char* name, const std::vector<Step>& steps) {
        SCOPED_TRACE(name);
        viaSettings();
        for (const Step& step : steps) {
            step.act();
            // A few frames, for the animation to show.
            pump(200);
            if (step.picture) {
                EXPECT_MATCHES_REFERENCE(std::string("net/netface_") + step.picture + ".png",
                                         snapshot());
            }
        }
        netfaceMenuExit();
    };
    // No other machine exists yet, so the wait screen at the end shows the host alone.
    roadOf("host", {{"games_host_list", [&] { host("Kirin"); }},
                    {"callsign", [&] { choose(0), press(kButtonSelect); }},
                    {"callsign_typed", [&] { typeText("HOST"); }},
                    {"ship", [&] { press(kButtonCallSignAccept); }},
                    {"wait_host_after_settings", [&] { press(kButtonShipAccept), pump(1100); }}});
    // The screen opened with the stored "Kirin" and the four keys were appended. The next road
    // stores "Kirin" again through join.
    EXPECT_STREQ(netfaceGetCallSign(), "KirinHOST") << "the text entry adds to the stored sign";
    // Mara has to be there before the joiner's road, whose first step searches for games, and is
    // closed again before the team road, whose last picture shows a host alone.
    Machine& mara = remoteHost("Mara", "duel.int", "vesk");
    roadOf("joiner",
           {{"games_joiner_list", [&] { join("Kirin"), pump(kSearch); }},
            {nullptr, [&] { choose(0), press(kButtonSelect); }},
            {"ship_joiner", [&] { press(kButtonCallSignAccept); }},
            {"wait_joiner_after_settings", [&] { press(kButtonShipAccept), pump(1300); }}});
    lan->on(mara, [] { networkClose(); });
    roadOf("team", {{nullptr, [&] { host("Kirin"), choose(1), press(kButtonSelect); }},
                    {"team", [&] { press(kButtonCallSignAccept); }},
                    {"teamwait_alone", [&] { press(kButtonTeamAccept), pump(1100); }}});
}

// Entry 1 is chosen because a list rebuilt from scratch would fall back to entry 0, which would go
// unnoticed had 0 been chosen.
TEST_F(SetUpScreens, AnUnchangedSearchKeepsTheSelection) {
    remoteHost("Mara", "duel.int", "vesk");
    remoteHost("Ivo", "duel.int", "shtl");
    openPage();
    join("Kirin");
    pump(kSearch);
    ASSERT_EQ(netfaceListTexts().size(), 2u);
    choose(1);
    // With the log emptied, the search text found below proves that another search ran during the
    // 2500 ms, more than one interval of 2000 ms.
    testsupport::clearDebugLog();
    pump(2500);
    EXPECT_TRUE(logged("Looking for games..."));
    EXPECT_EQ(netfaceSelection(), 1);
    EXPECT_EQ(netfaceListTexts().size(), 2u);
}

TEST_F(SetUpScreens, SelectNeedsAGameStillListed) {
    openPage();
    join("Kirin");
    // No pump has run since joining, so no game can have been found.
    press(kButtonSelect);
    EXPECT_EQ(netfaceMessage(), "No game to join") << "nothing found";
    netfaceMenuExit();

    remoteHost("Mara", "duel.int", "vesk");
    openPage();
    join("Kirin");
    pump(kSearch);
    ASSERT_EQ(netfaceListTexts().size(), 1u);
    // The game leaves the netgame's list after the search showed it.
    netgame().games[0].master.state = kSlotFree;
    press(kButtonSelect);
    EXPECT_EQ(netfaceCurrentScreen(), kScreenGames);
    EXPECT_EQ(netfaceMessage(), "You must select a game first!\n");
    // The second way to lose the game: now the selection points past the end of an empty list,
    // which must end in the same message.
    networkClearGameList();
    press(kButtonSelect);
    EXPECT_EQ(netfaceMessage(), "You must select a game first!\n");
    EXPECT_STREQ(networkGetMissionFile(), "") << "nothing was stored";
}

// ---- the call sign ------------------------------------------------------------------------

TEST_F(SetUpScreens, CallSignsAreCheckedBeforeTheyAreTaken) {
    struct Case {
        const char* start;  // the stored call sign
        const char* typed;  // replaces it (null: none typed)
        const char* message;
        int screen;
    };
    // The order matters at the end: Vela is the last sign accepted, and the options file and the
    // stored sign are checked for it after the loop.
    const Case cases[] = {
        {"!no name!", nullptr, "Enter a call sign first", kScreenCallSign},  // none, any case
        {"", "!NO NAME!", "Enter a call sign first", kScreenCallSign},
        {"", "traitor", "That call sign is refused", kScreenCallSign},  // the mission's badname
        {"Kirin", nullptr, "", kScreenShip},
        {"", "Vela", "", kScreenShip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        netfaceSetCallSign(c.start);
        openPage();
        choose(kProtocolIpx);
        press(kButtonHost);
        // Takes Duel, the preselected entry, whose file refuses "Traitor". The typed "traitor"
        // shows that case makes no difference.
        press(kButtonSelect);
        ASSERT_EQ(netfaceCurrentScreen(), kScreenCallSign);
        if (c.typed) {
            // More backspaces than the stored signs have characters, so the typed sign stands
            // alone; the surplus must do nothing.
            for (int i = 0; i < 20; ++i) key(kBackspace);
            typeText(c.typed);
        }
        netfaceClearMessage();
        press(kButtonCallSignAccept);
        EXPECT_EQ(netfaceCurrentScreen(), c.screen);
        // The message is compared where the sign was refused; an accepted one leads to the ship
        // screen, which sets its own.
        if (c.screen == kScreenCallSign) {
            EXPECT_EQ(netfaceMessage(), c.message);
        }
        netfaceMenuExit();
    }
    EXPECT_TRUE(logged("doCallsignMode:  Warning, no callsign assigned.\n"));
    EXPECT_NE(optionsFile().find("callsign = Vela\n"), std::string::npos);
    EXPECT_STREQ(netfaceGetCallSign(), "Vela");
}

// ---- the wait screens ---------------------------------------------------------------------

TEST_F(SetUpScreens, AJoinerIsAdmittedAndTheHostsStartEndsThePage) {
    Machine& mara = remoteHost("Mara", "duel.int", "vesk");
    lan->on(mara, [] { setGameSpeed(1.0f); });
    mara.ng().games.clear();
    openPage();
    join("Kirin");
    pump(kSearch);
    joinThrough();
    ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
    // The time-out starts with the wait screen and must end as soon as the host replies. If it
    // stayed pending, an admitted joiner would be thrown out while waiting for the start.
    EXPECT_TRUE(netwaitTimeoutPending());
    pump(200);
    EXPECT_FALSE(netwaitTimeoutPending()) << "the host admitted the joiner";
    EXPECT_TRUE(logged("netfaceConfirmConnect:  master has replied.\n"));
    // Gives the wait screen time to show both players, the host first and the joiner after it.
    pump(1100);
    EXPECT_EQ(netfaceListTexts(), (std::vector<std::string>{"Mara", "Kirin"}));
    EXPECT_MATCHES_REFERENCE("net/netface_wait_joiner.png", snapshot());
    // A joiner's start does nothing.
    press(kButtonWaitStart);
    EXPECT_TRUE(logged("ERROR:  slave his hit the done button?!"));
    // The start is given on Mara's machine and reaches the page through the hub, so the page
    // learns of it during the pump that follows, which then stops early.
    lan->on(mara, [] { networkStartgame(); });
    EXPECT_EQ(pump(500), kNetfaceGameStarts);
    EXPECT_TRUE(netfaceProgress() & kProgressStarted);
    netfaceMenuExit();
    // The exit must tell a started game from an abandoned one: here the same call that closes the
    // netgame in other tests leaves it open.
    EXPECT_EQ(networkIsOpen(), 1) << "the netgame goes on into the game";
    EXPECT_FALSE(logged("LAUNCH SCRUBBED"));
}

TEST_F(SetUpScreens, AHostThatNeverAnswersEndsTheNetgameWithReasonFour) {
    struct Case {
        const char* file;
        u32 team;
        u32 timeout;
    };
    // A game without teams waits 5 seconds for the host's answer, a team game 30.
    const Case cases[] = {{"duel.int", 0, 5000}, {"teams.int", kPlayerTeamA, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Machine& mara = remoteHost("Mara", c.file, "vesk", c.team);
        openPage();
        join("Kirin");
        pump(kSearch);
        // Frozen after the search, because the host has to be found first; from here on the
        // joiner's request gets no answer.
        mara.frozen = true;  // the host goes quiet
        joinThrough();
        ASSERT_TRUE(netfaceCurrentScreen() == kScreenWait ||
                    netfaceCurrentScreen() == kScreenTeamWait);
        // The two pumps stand on both sides of the limit: 4900 ms must still wait and 5200 ms must
        // have given up, or 29900 and 30200 in the team game.
        pump(c.timeout - 100);
        EXPECT_NE(netfaceCurrentScreen(), kScreenProtocol) << "still waiting";
        pump(300);
        EXPECT_EQ(netfaceCurrentScreen(), kScreenProtocol);
        EXPECT_EQ(netfaceEndReason(), kEndHostSilent);
        EXPECT_EQ(netfaceMessage(), "The host did not answer");
        EXPECT_EQ(networkIsOpen(), 0);
        netfaceMenuExit();
        // Closed so that the next round's search does not find this game too; joinThrough takes
        // entry 0, whichever game that is.
        lan->on(mara, [] { networkClose(); });
    }
    EXPECT_TRUE(logged("timeoutAtWaitScreen:  neverHeardBackFromMaster.\n"));
}

// Names are compared without regard to case, so "mara" clashes with "Mara". The joiner reaches the
// wait screen first, and the refusal comes during the last pump and takes it back to the games,
// not to the protocol screen.
TEST_F(SetUpScreens, ARefusedJoinerGoesBackToTheGames) {
    remoteHost("Mara", "duel.int", "vesk");
    openPage();
    join("mara");  // the host's own name
    pump(kSearch);
    joinThrough();
    pump(200);
    EXPECT_EQ(netfaceCurrentScreen(), kScreenGames);
    EXPECT_EQ(netfaceMessage(), "Mara knows your name already");
    EXPECT_TRUE(netfaceMessageIsAlert());
}

// Teams has the closed flag, so the start depends on both teams being filled. The test tries it
// with one player, and again when each team has exactly one.
TEST_F(SetUpScreens, TheTeamWaitScreenListsTeamsAndGuardsTheStart) {
    openPage();
    host("Kirin");
    hostThrough("Teams", 0);
    ASSERT_EQ(netfaceCurrentScreen(), kScreenTeamWait);
    // The host's own entry is there at once, without a pump.
    EXPECT_EQ(netfaceTeamTexts(0), (std::vector<std::string>{"Kirin: Shuttle"}));
    EXPECT_TRUE(netfaceTeamTexts(1).empty());
    // A closed game starts only with both teams.
    press(kButtonTeamWaitStart);
    EXPECT_EQ(netfaceMessage(), "Both teams need a player");
    EXPECT_EQ(networkIsSyncing(), 0);
    // Dropping oneself drops nobody.
    netfaceTeamSelect(0, 0);
    press(kButtonDrop);
    EXPECT_EQ(netfaceMessage(), "You cannot drop yourself");
    EXPECT_TRUE(logged("netfaceDispatch: can't drop self! [Kirin]\n"));

    // The remote machines take the kPlayerTeam values, which the page shows as lists 0 and 1: Uma
    // joins the host in list 0, Ivo stands alone in list 1.
    Machine& ivo = remoteJoiner("Ivo", "vesk", kPlayerTeamB);
    Machine& uma = remoteJoiner("Uma", "shtl", kPlayerTeamA);
    pump(1100);
    EXPECT_EQ(netfaceTeamTexts(0), (std::vector<std::string>{"Kirin: Shuttle", "Uma: Shuttle"}));
    EXPECT_EQ(netfaceTeamTexts(1), (std::vector<std::string>{"Ivo: Patrol Ship"}));
    EXPECT_MATCHES_REFERENCE("net/netface_teamwait_host.png", snapshot());
    // Dropping another player expels it.
    netfaceTeamSelect(0, 1);
    press(kButtonDrop);
    EXPECT_TRUE(logged("netfaceDispatch: callsign [Kirin] not equal to targetName [Uma]\n"));
    pump(1100);
    EXPECT_EQ(netfaceTeamTexts(0), (std::vector<std::string>{"Kirin: Shuttle"}));
    // An expelled player does not just vanish from the host's list: the netgame on its own machine
    // is closed as well.
    EXPECT_EQ(lan->on(uma, [] { return networkIsOpen(); }), 0);
    // Without Uma each team still has one player, so the closed game may start now. Ivo's machine
    // must take part in the clock's sync, which shows that the start also reached the joiner.
    press(kButtonTeamWaitStart);
    EXPECT_EQ(pump(100), kNetfaceGameStarts);
    EXPECT_EQ(lan->on(ivo, [] { return networkIsSyncing(); }), 1);
}

// With list A empty the selection cannot rest on its first entry, so it must begin in list B;
// otherwise the selection would point at a player who does not exist.
TEST_F(SetUpScreens, AJoinerWhoseTeamAIsEmptyStartsInTeamB) {
    remoteHost("Mara", "teams.int", "vesk", kPlayerTeamB);
    openPage();
    join("Kirin");
    pump(kSearch);
    joinThrough(1);
    ASSERT_EQ(netfaceCurrentScreen(), kScreenTeamWait);
    EXPECT_TRUE(netfaceTeamTexts(0).empty());
    EXPECT_EQ(netfaceSelectedTeam(), 1);
    EXPECT_EQ(netfaceTeamSelection(1), 0);
    // Once the host's entry has come in, both players stand in list B, the host first, and the
    // selection must not have moved to the other team.
    pump(1100);
    EXPECT_EQ(netfaceTeamTexts(1),
              (std::vector<std::string>{"Mara: Patrol Ship", "Kirin: Patrol Ship"}));
    EXPECT_EQ(netfaceSelectedTeam(), 1);
}

}  // namespace
}  // namespace nettest
