/*
 * Runs the time before a network game starts: it shows who has joined, lets a joiner wait for the
 * host's answer, and hands over once the game is syncing or running. An opening routine fills
 * g_wait and places the buttons, waitScreenUpdate then does one pass per call, and waitScreenClose
 * undoes the set-up for either screen. Within a pass packets are read first, then timed events
 * run, then the player list is refreshed. The connect time-out only raises a flag in g_wait, which
 * the same pass turns into the end of the session.
 */
#include "net/netwait.h"

#include <strings.h>

#include <string>
#include <vector>

#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/input/keyboard.h"
#include "net/netchat.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "net/netmission.h"
#include "net/netpanel.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/network.h"
#include "shell/event.h"
#include "shell/gamespeed.h"
#include "ship/core/shipalias.h"
#include "toolkit/history.h"
#include "toolkit/window.h"

namespace {

// Counts a terminator, so an entry keeps at most 79 characters.
constexpr int kTeamEntryChars = 80;

// Texts of "zor_".
constexpr int kTextHostWaits = 379;
constexpr int kTextHostWaitMessage = 371, kTextJoinerWaitMessage = 372;
constexpr int kTextStart = 321, kTextLeave = 320, kTextDrop = 344;
constexpr int kTextHostSelects = 359, kTextJoinerSelects = 360;
constexpr int kTextTeamsNeeded = 389, kTextPlayersNeeded = 365;
constexpr int kTextCannotDropSelf = 382;

// The state both screens share. names holds the players last shown, and refreshPlayers compares
// against it on the team screen to see whether anything changed.
struct WaitState {
    EventHandle timeout = kNoEvent;
    bool hostSilent = false;
    u32 lastRefresh = 0;
    std::vector<std::string> names;         // the players shown (screen 7: the list)
    std::vector<std::string> teamNames[2];  // the players of each team (screen 6)
    int teamMax[2] = {};
};
WaitState g_wait;

// Harmless when no time-out is pending, so opening, closing and the host's answer can all call it.
void removeTimeout() {
    if (g_wait.timeout != kNoEvent) eventRemove(g_wait.timeout);
    g_wait.timeout = kNoEvent;
}

// Comes before askToJoin, since it removes whatever time-out is pending. It also lets timed events
// run, without which the connect time-out would not fire; waitScreenClose pauses them again.
void startWaiting() {
    removeTimeout();
    g_wait.hostSilent = false;
    eventPause(0);
    g_wait.lastRefresh = host::ticks();
}

// Overwrites the stored time-out handle without removing an older event, so startWaiting must have
// run first.
void askToJoin(u32 timeout) {
    networkClearMaster();
    networkSendConnect(netfaceChosenGame());
    g_wait.timeout = EVENT_ADD(timeoutAtWaitScreen, nullptr, timeout);
}

void logEnabled() { debug_printf("network%senabled.\n", networkIsOpen() ? " " : " not "); }

// The players of each team as "name: ship class", at most the team's
// maximum each.
void sortTeams(const std::vector<std::string>& names, std::vector<std::string> texts[2]) {
    // texts and teamNames are filled in step, so a row number in a team's list is also the index
    // of the plain name; drop relies on this.
    for (int t = 0; t < 2; ++t) {
        g_wait.teamNames[t].clear();
        texts[t].clear();
    }
    for (const std::string& name : names) {
        const u32 team = networkGetTeam(name.c_str());
        const int t = team == kPlayerTeamA ? 0 : team == kPlayerTeamB ? 1 : -1;
        // Players of neither team are left out, as are those beyond the team's maximum: with a
        // maximum of 2, the third name is skipped.
        if (t < 0 || static_cast<int>(texts[t].size()) >= g_wait.teamMax[t]) continue;
        const char* ship = EnumShip(name.c_str());
        std::string entry = name + ": " + netmiscLoadnameToShipclass(ship ? ship : "");
        if (entry.size() >= kTeamEntryChars) entry.resize(kTeamEntryChars - 1);
        texts[t].push_back(entry);
        g_wait.teamNames[t].push_back(name);
    }
}

void waitTeamSelected(int /*team*/, int /*index*/) {
    netfacePrintMessage(
        netfaceText(netfaceHosting() ? kTextHostSelects : kTextJoinerSelects).c_str());
}

// keepTeam is 0 or 1. The first row of that team is selected, or of the other team when it is
// empty; with both empty, -1 selects nothing.
void showTeams(int keepTeam) {
    std::vector<std::string> texts[2];
    sortTeams(g_wait.names, texts);
    netfaceTeamListsCreate(texts[0], texts[1], waitTeamSelected);
    int team = keepTeam;
    if (g_wait.teamNames[team].empty()) team = 1 - team;
    if (!g_wait.teamNames[team].empty())
        netfaceTeamSelect(team, 0);
    else
        netfaceTeamSelect(keepTeam, -1);
}

void refreshPlayers() {
    std::vector<std::string> names = networkGetPlayerNames();
    if (netfaceCurrentScreen() == kScreenWait) {
        int selected = netfaceSelection();
        // The cast keeps the comparison signed, so a selection of -1 stays -1. With 3 names left,
        // a selection of 3 falls back to row 0.
        if (selected >= static_cast<int>(names.size())) selected = 0;
        g_wait.names = names;
        netfaceListRefresh(names);
        netfaceListSelect(selected);
        return;
    }
    // Rebuilding the team lists moves the selection back to a first row, so it is done only when
    // the names differ.
    if (names == g_wait.names) return;
    g_wait.names = names;
    showTeams(netfaceSelectedTeam());
    windowRefresh();
}

// Asks the network layer afresh instead of using g_wait.names, which may be up to a refresh
// interval old.
int countTeam(u32 team) {
    int n = 0;
    for (const std::string& name : networkGetPlayerNames())
        if (networkGetTeam(name.c_str()) == team) ++n;
    return n;
}

// Only the host gets through. On the team screen a closed game needs at least one player in each
// team, any other game one player at all; the other screen starts without a count.
void start(bool teamScreen) {
    if (!netfaceHosting()) {
        debug_printf("ERROR:  slave his hit the done button?!");
        return;
    }
    if (teamScreen) {
        if (networkGetType() & kNetClosedGame) {
            if (countTeam(kPlayerTeamA) < 1 || countTeam(kPlayerTeamB) < 1) {
                netfacePrintAlert(netfaceText(kTextTeamsNeeded).c_str());
                return;
            }
        } else if (networkGetPlayerNames().empty()) {
            netfacePrintAlert(netfaceText(kTextPlayersNeeded).c_str());
            return;
        }
    }
    networkStartgame();
}

void drop() {
    const int team = netfaceSelectedTeam();
    const int position = netfaceTeamSelection(team);
    const std::vector<std::string>& names = g_wait.teamNames[team];
    if (position < 0 || position >= static_cast<int>(names.size())) {
        debug_printf("Error!  netfaceDispatch:  no TEAM players selection! pos=%d\n", position);
        return;
    }
    // Refers into g_wait.teamNames, so the lists must not be sorted again before the kick has used
    // the name.
    const std::string& target = names[static_cast<size_t>(position)];
    const char* sign = netgame().settings.callSign;
    // Call signs are compared without regard to case, so "Ace" cannot drop "ACE".
    if (strcasecmp(sign, target.c_str()) == 0) {
        debug_printf("netfaceDispatch: can't drop self! [%s]\n", sign);
        netfacePrintMessage(netfaceText(kTextCannotDropSelf).c_str());
        return;
    }
    debug_printf("netfaceDispatch: callsign [%s] not equal to targetName [%s]\n", sign,
                 target.c_str());
    networkKickPlayer(target.c_str());
}

}  // namespace

// ---- the screens ---------------------------------------------------------------------------

void doWaitNTMode() {
    debug_printf("doWaitNTMode\n");
    netfaceDrawPicture("net_wait.gfx");
    netfaceClearMessage();
    g_wait.names = networkGetPlayerNames();
    netfaceListShow(g_wait.names, 0);
    startWaiting();
    if (netfaceHosting()) {
        netfacePrintMessage(netfaceText(kTextHostWaits).c_str());
        networkSetMaster();
        netfacePlaceButton(kTextStart, 288, kButtonWaitStart);
    } else {
        debug_printf("netface:  slave asking to join game(%d)...\n", netfaceChosenGame());
        askToJoin(kConnectTimeoutMs);
    }
    netfacePrintMessage(
        netfaceText(netfaceHosting() ? kTextHostWaitMessage : kTextJoinerWaitMessage).c_str());
    netfacePrintVersion();
    netfacePlaceButton(kTextLeave, 312, kButtonWaitLeave);
    netpanelBuild();
    windowRefresh();
    logEnabled();
}

void doWaitTMode() {
    debug_printf("INITING doWaitTMode.\n");
    netfaceDrawPicture("net_team.gfx");
    netfaceClearMessage();
    netfaceClearCaptions();
    const char* file = networkGetMissionFile();
    if (!file || !file[0]) {
        debug_printf("ERROR! addPlovekScrollList can't find a valid script file.\n");
        return;
    }
    // Must be set before showTeams: sortTeams lists nobody for a team whose maximum is 0.
    g_wait.teamMax[0] = netfaceTeamMaximum(kPlayerTeamA);
    g_wait.teamMax[1] = netfaceTeamMaximum(kPlayerTeamB);
    g_wait.names = networkGetPlayerNames();
    showTeams(0);
    startWaiting();
    if (!netfaceHosting()) {
        askToJoin(kTeamConnectTimeoutMs);
    } else {
        networkSetMaster();
        netfacePlaceButton(kTextStart, 288, kButtonTeamWaitStart, true);
        netfacePlaceButton(kTextDrop, 336, kButtonDrop, true);
    }
    netfacePlaceButton(kTextLeave, 312, kButtonTeamWaitLeave, true);
    const char* nameA = load_mission_data(file, kNdataTeamAName);
    const std::string teamA = netfaceText(kTextTeamA) + " " + (nameA ? nameA : "");
    const char* nameB = load_mission_data(networkGetMissionFile(), kNdataTeamBName);
    const std::string teamB = netfaceText(kTextTeamB) + " " + (nameB ? nameB : "");
    netfaceCaption(0, teamA.c_str());
    netfaceCaption(1, teamB.c_str());
    netfacePrintMessage(
        netfaceText(netfaceHosting() ? kTextHostWaitMessage : kTextJoinerWaitMessage).c_str());
    netfacePrintVersion();
    netpanelBuild();
    windowRefresh();
    logEnabled();
}

int waitScreenUpdate(int key) {
    const int screen = netfaceCurrentScreen();
    // Tested before any packet is read, so a start that arrives through listen is noticed on the
    // next call.
    if (networkIsSyncing() || networkIsRunning()) {
        debug_printf("netface:  not waitingForGameStart anymore...(gameSpeed=%f)\n",
                     static_cast<double>(netfaceGameSpeed()));
        netchatReset();
        netfaceSetProgress(kProgressStarted, true);
        if (!netfaceHosting()) setGameSpeed(netfaceGameSpeed());
        return kNetfaceGameStarts;
    }
    listen();
    // A packet handler may have changed the screen; the rest of the pass would then work on lists
    // and state that no longer belong to it.
    if (netfaceCurrentScreen() != screen) return key;
    // May run timeoutAtWaitScreen, so hostSilent is looked at only afterwards.
    eventUpdate();
    if (g_wait.hostSilent) {
        netfaceEndSession(kEndHostSilent);
        return key;
    }
    const u32 now = host::ticks();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 200 gives
    // 456 ms, not yet a refresh.
    if (now - g_wait.lastRefresh >= kPlayerListRefreshMs) {
        g_wait.lastRefresh = now;
        refreshPlayers();
    }
    netpanelUpdate();
    if (key == keycode::kEnter) netchatSetActive(1);
    // The Enter that opens the chat line is also handed to it in the same pass. An answer of 0
    // closes the line.
    if (netchatIsActive() && netchatHandleKey(key) == 0) netchatSetActive(0);
    return key;
}

// Serves both screens, so it takes down the plain list and the team lists alike, whichever was
// shown.
int waitScreenClose() {
    g_wait.names.clear();
    g_wait.teamNames[0].clear();
    g_wait.teamNames[1].clear();
    netfaceListRemove();
    netfaceTeamListsDestroy();
    removeTimeout();
    eventPause(1);
    netfaceAnimationStop();
    netfaceRemoveButtons();
    netpanelClose();
    historyClear();
    if (netchatIsActive()) {
        netchatReset();
        netchatSetActive(0);
    }
    return 1;
}

void waitScreenSelected(int /*index*/) {
    if (!netfaceHosting()) netfacePrintMessage(netfaceText(kTextJoinerSelects).c_str());
}

void netfaceWaitButton(int id) {
    switch (id) {
        case kButtonTeamWaitLeave:
        case kButtonWaitLeave:
            netfaceEndSession(kEndNone);
            break;
        case kButtonTeamWaitStart:
            start(true);
            break;
        case kButtonWaitStart:
            start(false);
            break;
        case kButtonDrop:
            if (netfaceHosting()) drop();
            break;
        default:
            break;
    }
}

// ---- the connect time-out ---------------------------------------------------------------------

void netwaitConfirmConnect() {
    // Cancels the time-out, so from here on the joiner may wait for the start without limit.
    removeTimeout();
    g_wait.hostSilent = false;
    debug_printf("netfaceConfirmConnect:  master has replied.\n");
}

void timeoutAtWaitScreen(void* /*argument*/) {
    // The event is gone once it has run.
    g_wait.timeout = kNoEvent;
    // Only a flag is set: the session is ended by waitScreenUpdate once eventUpdate has returned,
    // not from inside the event.
    g_wait.hostSilent = true;
    debug_printf("timeoutAtWaitScreen:  neverHeardBackFromMaster.\n");
}

bool netwaitTimeoutPending() { return g_wait.timeout != kNoEvent; }

// Forgets the time-out's handle without removing the event, so a pending one has to be removed
// beforehand, as waitScreenClose does.
void netwaitReset() { g_wait = WaitState{}; }
