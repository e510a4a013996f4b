// The network set-up screens on the main menu's fixture: the screens run
// on the process's own netgame in the menu's "fullscreen" window, with the
// set-up's texts, pictures and animation, two network missions ("Duel",
// no teams, with three options; "Teams", two closed teams, no options)
// with their string databases, and the ship aliases. Other machines of
// the test join over the in-memory hub (lan.h); their debug texts stay in
// their logs, the screens' go to the test's capture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/menu_fixture.h"
#include "lan.h"
#include "net/netface.h"

namespace nettest {

// The texts of "zor_" the set-up screens use.
const std::map<int, std::string>& netfaceTexts();

class NetfaceTest : public menutest::MenuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the page (the protocol screen).
    void openPage();
    // Passes of 10 ms: the other machines take their frames, then the page
    // its update with no key; the last result (kNetfaceGameStarts ends the
    // passes at once).
    int pump(u32 ms);
    // One update with a key.
    int key(int code);
    void press(int id) { netfaceDispatch(id, 0); }
    void choose(int index) { netfaceSelectedCallback(index); }

    // Hosts or joins from the protocol screen over IPX as `callSign`.
    void host(const char* callSign);
    void join(const char* callSign);
    // From the games screen on: the host picks the mission by its name, or
    // the joiner the first game; the call sign is accepted, the first ship
    // (of team `team` in a team game) taken.
    void hostThrough(const char* mission, int team = 0);
    void joinThrough(int team = 0);
    // The chosen entry taken, the call sign accepted, the ship chosen.
    void takeChosen(int team);

    // Another machine that hosts the mission (a master on its wait
    // screen: the mission's rules read, the ship chosen, the team set),
    // and one that joins the first game it finds.
    Machine& remoteHost(const char* name, const char* file, const char* ship, u32 team = 0);
    Machine& remoteJoiner(const char* name, const char* ship, u32 team = 0);

    // A mission file and its string database (entries by number).
    void mission(const std::string& file, const std::string& ndf,
                 const std::map<int, std::string>& texts);
    // The screen as a PNG now (what has been shown of the fullscreen
    // window, with the pointer).
    std::vector<u8> snapshot();
    // Whether the test's capture holds a text.
    static bool logged(const std::string& text);

    std::unique_ptr<Lan> lan;
};

}  // namespace nettest
