// The network chat: the line's keys as a table, sending to the chosen
// receivers (through the receiver buttons, also when the slots have a
// gap), the self-destruct line, the macros (played, recorded, kept when
// recorded empty, stored in "options.cfg"), and the script keys beside
// them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "krx/input/input.h"
#include "net/hooks.h"
#include "net/netchat.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "net/netplayers.h"
#include "net/netsettings.h"
#include "net/nettraffic.h"
#include "net/network.h"
#include "netface_fixture.h"
#include "script/intlib.h"
#include "ship/core/ship.h"
#include "toolkit/window.h"

namespace nettest {
namespace {

constexpr int kEnter = 13, kEscape = 27, kChatBackspace = 8, kDelete = 127;

// The lines shown in the crew-message bar, with the machine they showed on.
struct Said {
    const NetGame* game;
    std::string line;
};
std::vector<Said>& said() {
    static std::vector<Said> lines;
    return lines;
}
int noteSaid(const char* speaker, const char* text, const char* /*media*/, int /*timeout*/) {
    said().push_back({netgameCurrent(), std::string(speaker) + ": " + text});
    return 0;
}

class Chat : public NetfaceTest {
protected:
    void SetUp() override {
        NetfaceTest::SetUp();
        said().clear();
        NetFrontendHooks hooks = netFrontendHooks();
        hooks.sayMessage = noteSaid;
        netSetFrontendHooks(&hooks);
    }
    // The process's own netgame open (the chat needs one), not on any screen.
    void openNetgame() {
        netfaceSetCallSign("Kirin");
        ASSERT_EQ(initNetwork(1), nullptr);
    }
    int type(const std::string& keys) {
        int result = 1;
        for (char c : keys) result = netchatHandleKey(static_cast<unsigned char>(c));
        return result;
    }
    std::string optionsFile() {
        std::ifstream in(dir.path() + "/options.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool saidOn(const NetGame& game, const std::string& line) {
        for (const Said& s : said())
            if (s.game == &game && s.line == line) return true;
        return false;
    }
};

TEST_F(Chat, TheLinesKeysAsATable) {
    struct Case {
        const char* what;
        std::vector<int> keys;  // given in order; the last one's result is checked
        int result;
        int length;  // -1: the window is closed
        std::string line;
    };
    const std::string seventy(70, 'a');
    std::vector<int> full = {kEnter};
    for (char c : seventy) full.push_back(c);
    std::vector<int> overfull = full;
    overfull.push_back('b');
    std::vector<int> backAfterFull = overfull;
    backAfterFull.push_back(kChatBackspace);
    const Case cases[] = {
        {"Enter opens the window", {kEnter}, 1, 0, ""},
        {"Enter on an empty line closes it", {kEnter, kEnter}, 0, -1, ""},
        {"letters go in", {kEnter, 'h', 'i'}, 1, 2, "hi"},
        {"Backspace takes the last back", {kEnter, 'h', 'i', kChatBackspace}, 1, 1, "h"},
        {"so does Delete", {kEnter, 'h', 'i', kDelete}, 1, 1, "h"},
        {"Backspace on an empty line does nothing", {kEnter, kChatBackspace}, 1, 0, ""},
        {"the 70th character goes in", full, 1, 70, seventy},
        {"the 71st is refused", overfull, 1, 70, seventy},
        {"Backspace then takes the 70th", backAfterFull, 1, 69, std::string(69, 'a')},
        {"keys that print nothing are ignored", {kEnter, 'x', 9, 200, 1, -2}, 1, 1, "x"},
        {"the idle code redraws and goes on", {kEnter, 'x', -1}, 1, 1, "x"},
        {"Esc cancels", {kEnter, 'h', kEscape}, 0, -1, ""},
        {"a key before Enter opens nothing", {'q'}, 1, -1, ""},
    };
    openNetgame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netchatReset();
        int result = 0;
        for (int k : c.keys) result = netchatHandleKey(k);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(netchatLength(), c.length);
        EXPECT_EQ(netchatLine(), c.line);
        EXPECT_EQ(windowSelect("chat input") != -1, c.length >= 0) << "the window";
        windowSelectIndex(fullscreen);
    }
    // Esc drops the keys still waiting.
    netchatReset();
    netchatHandleKey(kEnter);
    input_push_key('z');
    EXPECT_EQ(netchatHandleKey(kEscape), 0);
    EXPECT_EQ(input_get_event(), -1);
    // Without a netgame the line takes nothing.
    networkClose();
    EXPECT_EQ(netchatHandleKey(kEnter), 0);
}

TEST_F(Chat, ALineGoesToTheChosenReceiversEvenWithAGapInTheSlots) {
    openPage();
    host("Kirin");
    hostThrough("Duel");
    ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
    Machine& ann = remoteJoiner("Ann", "shtl");
    Machine& bob = remoteJoiner("Bob", "shtl");
    Machine& cy = remoteJoiner("Cy", "shtl");
    // Bob leaves: slot 2 is free, so Cy, in slot 3, is second in the names.
    lan->on(bob, [] { networkClose(); });
    pump(200);
    EXPECT_EQ(networkGetPlayerNames(), (std::vector<std::string>{"Kirin", "Ann", "Cy"}));

    // The communications station's receiver buttons in a window of its own.
    ASSERT_GE(windowCreate("comms", 0, 0, 240, 160, 0, 0), 0);
    windowSelect("comms");
    EXPECT_EQ(netfaceAddReceiverButtons(10, 20, 216, 140), 1);
    const WindowSlot* comms = windowGetCurrentSlot();
    const WindowButton* cyButton = nullptr;
    for (const WindowButton& b : comms->buttons)
        if (std::string(b.name) == "Cy") cyButton = &b;
    ASSERT_NE(cyButton, nullptr);
    EXPECT_EQ(cyButton->x, 10 + 100 + 8) << "the second button: the right column";
    EXPECT_EQ(cyButton->argument, 3) << "Cy's own slot, not its place in the names";
    // Every player receives at first; the player chooses Cy alone.
    EXPECT_EQ(networkGetReceiver(1), 1);
    for (const WindowButton& b : comms->buttons)
        if (b.callback) b.callback(b.argument, 1);
    cyButton->callback(cyButton->argument, 0);
    EXPECT_EQ(networkGetReceiver(3), 1);
    EXPECT_EQ(networkGetReceiver(1), 0);
    EXPECT_EQ(networkGetReceiver(2), 1) << "the free slot between them is untouched";
    netfaceRemoveReceiverButtons();
    EXPECT_TRUE(windowGetCurrentSlot()->buttons.empty());
    windowSelectIndex(fullscreen);
    windowDelete("comms");

    // Enter on the wait screen opens the line; Enter again sends it.
    key(kEnter);
    EXPECT_TRUE(netchatIsActive());
    for (char c : std::string("hello")) key(c);
    key(kEnter);
    EXPECT_FALSE(netchatIsActive());
    pump(200);
    EXPECT_TRUE(saidOn(netgame(), "Kirin: hello")) << "shown here too";
    EXPECT_TRUE(saidOn(cy.ng(), "Kirin: hello"));
    EXPECT_FALSE(saidOn(ann.ng(), "Kirin: hello"));
}

TEST_F(Chat, TheReceiverButtonsFillTwoColumns) {
    openPage();
    host("Kirin");
    hostThrough("Teams");
    ASSERT_EQ(netfaceCurrentScreen(), kScreenTeamWait);
    remoteJoiner("Ann", "shtl", kPlayerTeamA);
    remoteJoiner("Bob", "vesk", kPlayerTeamB);
    remoteJoiner("A very long call sign", "vesk", kPlayerTeamB);
    ASSERT_GE(windowCreate("comms", 0, 0, 240, 160, 0, 0), 0);
    windowSelect("comms");
    EXPECT_EQ(netfaceAddReceiverButtons(10, 20, 216, 140), 1);
    struct Place {
        const char* name;
        int x, y;
    };
    // Columns of (216 - 16) / 2 = 100, rows of 140 / 7 - 4 = 16, 20 apart;
    // the team buttons below the fourth row.
    const Place places[] = {
        {"Ann", 14, 28},
        {"Bob", 118, 28},
        {"A very long call sign", 14, 48},  // the third: left, second row
        {"My team", 14, 20 + 4 * 16 + 32},
        {"The others", 118, 20 + 4 * 16 + 32},
    };
    for (const Place& p : places) {
        bool found = false;
        for (const WindowButton& b : windowGetCurrentSlot()->buttons)
            if (std::string(b.name) == p.name) {
                found = true;
                EXPECT_EQ(b.x, p.x) << p.name;
                EXPECT_EQ(b.y, p.y) << p.name;
                EXPECT_EQ(b.width, 100) << p.name;
                EXPECT_EQ(b.height, 16) << p.name;
            }
        EXPECT_TRUE(found) << p.name;
    }
    // "My team" makes exactly the own team the receivers.
    for (const WindowButton& b : windowGetCurrentSlot()->buttons)
        if (std::string(b.name) == "My team") b.callback(b.argument, 0);
    EXPECT_EQ(networkGetReceiver(1), 1);  // Ann, team A
    EXPECT_EQ(networkGetReceiver(2), 0);
    EXPECT_TRUE(logged("netchat Comm List inited (n=3).\n"));
    windowSelectIndex(fullscreen);
    windowDelete("comms");
}

TEST_F(Chat, MacrosAreSentRecordedAndKeptWhenRecordedEmpty) {
    netchatSetMacro(2, "Regroup at the gate");
    EXPECT_TRUE(netchatMacrosReady());
    EXPECT_EQ(netchatMacro(0), "Hello") << "made from the texts";
    EXPECT_EQ(netchatMacro(2), "Regroup at the gate");
    netchatSetMacro(3, std::string(80, 'm').c_str());
    EXPECT_EQ(netchatMacro(3).size(), 69u);
    // The script keys stay on beside the macros.
    EXPECT_EQ(intlibKeysEnabled(), 1);

    openNetgame();
    netchatPlayMacro(2);
    EXPECT_TRUE(saidOn(netgame(), "Kirin: Regroup at the gate"));
    EXPECT_EQ(netchatLength(), -1);

    // Recorded anew: the old text shows, the line opens for the new one.
    netchatRecordMacro(1);
    EXPECT_EQ(netchatRecording(), 1);
    EXPECT_TRUE(netchatIsActive());
    type("Cover me");
    EXPECT_EQ(netchatHandleKey(kEnter), 0);
    EXPECT_EQ(netchatMacro(1), "Cover me");
    EXPECT_NE(optionsFile().find("chat1 = Cover me\n"), std::string::npos);
    // Recorded as an empty line, or cancelled: the macro keeps its text.
    netchatRecordMacro(1);
    EXPECT_EQ(netchatHandleKey(kEnter), 0);
    EXPECT_EQ(netchatMacro(1), "Cover me");
    netchatRecordMacro(1);
    type("Never mind");
    EXPECT_EQ(netchatHandleKey(kEscape), 0);
    EXPECT_EQ(netchatMacro(1), "Cover me");
    EXPECT_EQ(intlibKeysEnabled(), 1);
    // The netgame's end frees them.
    networkClose();
    EXPECT_FALSE(netchatMacrosReady());
}

TEST_F(Chat, TheSelfDestructLineDestroysTheOwnShip) {
    openNetgame();
    ShipRecord* ship = shipAlloc();
    netgame().ships[static_cast<size_t>(networkGetLocalSlot())] = ship;
    netchatHandleKey(kEnter);
    type("Self destructing");
    EXPECT_EQ(netchatHandleKey(kEnter), 0);
    EXPECT_FALSE(ship->flags & kShipDying) << "only the line itself";
    netchatHandleKey(kEnter);
    type("Self Destruct");  // the text of "zor_" 374, in any case
    EXPECT_EQ(netchatHandleKey(kEnter), 0);
    EXPECT_TRUE(ship->flags & kShipDying);
    EXPECT_TRUE(saidOn(netgame(), "Kirin: Self Destruct")) << "the line is said first";
}

TEST_F(Chat, ReceivedLinesOutsideAGameAndTheScreensAreDropped) {
    netchatRelayMessage("Ann", "anyone?");
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(logged("netchatRelayMessage:  squelching [Ann: anyone?]\n"));
    openPage();
    netchatRelayMessage("Ann", "hi");
    EXPECT_TRUE(saidOn(netgame(), "Ann: hi"));
}

}  // namespace
}  // namespace nettest
