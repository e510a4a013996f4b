/*
 * Carries a player through four set-up screens: choosing a mission to host or a game to join,
 * entering a call sign, then picking a ship, on the team screen if the game type asks for teams.
 * The opening functions fill lists and place buttons; netfaceGamesButton passes a press to an
 * accept function, which checks the choice, stores it through the network calls, marks progress
 * and switches screen. g_games holds what the visible rows do not show, such as game ids and ship
 * load names, in row order. The mission must be stored on the first screen before the later ones
 * open, since they read from its file.
 */
#include "net/netfacegames.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "net/netbanner.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "net/netmission.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "shell/config.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "ship/core/shipalias.h"
#include "toolkit/widget.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr u32 kSearchIntervalMs = 2000;
constexpr i32 kAnnouncedState = kSlotJoining;  // a game's master at this state or more
constexpr const char* kErroneous = "!ERRONEOUS!";
constexpr int kCallSignChars = 20;
constexpr int kFlavourFirst = 345;

// Texts of "zor_".
constexpr int kTextSelect = 335, kTextGamesBack = 334;
constexpr int kTextHostMessage = 367, kTextJoinMessage = 368, kTextModemNote = 593;
constexpr int kTextGameFound = 390, kTextGameMissing = 378;
constexpr int kTextGameDescription = 602;
constexpr int kTextNoGames = 333, kTextMissionMissing = 601;
constexpr int kTextCallSignAccept = 337, kTextCallSignBack = 336;
constexpr int kTextNoCallSign = 369, kTextCallSignGreeting = 327, kTextCallSignTitle = 315;
constexpr int kTextCallSignEmpty = 362, kTextCallSignRefused = 332;
constexpr int kTextTeamAccept = 343, kTextTeamBack = 340;
constexpr int kTextTeamMessage = 328;
constexpr int kTextShipAccept = 339, kTextShipBack = 338, kTextShipMessage = 329;
// Appended in this order after the ship's class, so the order of the numbers matters.
constexpr int kTextShipChosen[] = {356, 319, 357};

// Unscaled positions and sizes; drawDamage puts them through netfaceScaleX and netfaceScaleY.
constexpr int kDamageX = 263, kDamageY = 180, kDamageWidth = 140, kDamageHeight = 84;

// Rows of a shown list are matched to these vectors by index, so a list and its vector must be
// filled together and in the same order. A screen's close function empties what that screen
// filled.
struct GamesState {
    std::vector<u32> gameKeys;  // the joiner's list's game ids
    // Value of host::ticks() at the joiner's latest search.
    u32 lastSearch = 0;
    // Names the mission bars as call signs, loaded when the call-sign screen opens.
    std::vector<std::string> refusedNames;
    std::vector<std::string> loadNames[2];  // ship screen: [0]; team screen: A and B
    // Label of the call-sign entry field, or -1 while there is none, which keeps the update and
    // close functions away from text entry.
    int callLabel = -1;
};
GamesState g_games;

// An empty sign and the placeholder kNetNoName, in any letter case, both count as having none.
bool noCallSign(const char* sign) { return !sign[0] || strcasecmp(sign, kNetNoName) == 0; }

// The first game announced by its master (state 52 or more) with the id.
const GameAnnouncement* findGame(u32 gameId, int* index) {
    int count = 0;
    const GameAnnouncement* games = networkGetGameList(&count);
    if (!games) return nullptr;
    // Walks the whole array and lets the state test pass over slots without an announced game, so
    // the index handed back is a slot and not a list row. With games in slots 0 and 2, the list
    // shows rows 0 and 1, and the second one gives index 2.
    for (int i = 0; i < static_cast<int>(netgame().games.size()); ++i) {
        const GameAnnouncement& g = games[i];
        if (g.master.state >= kAnnouncedState && g.gameId == gameId) {
            if (index) *index = i;
            return &g;
        }
    }
    return nullptr;
}

// A text that fills its field has no closing zero, so the length is capped at size.
std::string field(const char* text, int size) { return std::string(text, strnlen(text, size)); }

// Reads the mission's rules and its game maximum into the netgame.
void readMissionRules(const char* file) {
    // The returned text is ignored; the call is made for its effect on the netgame.
    load_mission_data(file, kNdataFlags);
    const char* most = load_mission_data(file, kNdataGameMax);
    const int n = most ? textToInt(most) : 0;
    // A missing maximum counts as 0, and 0 leaves the netgame's present maximum as it is.
    if (n != 0) networkSetMaxPlayers(n);
    debug_printf("game max = %d\n", n);
}

// Both branches of selectGame end here, so the later screens need not know where the mission came
// from. Progress is marked last, once script, file and rules are in place.
void storeScript(const char* script, const char* file) {
    debug_printf("STORING script: %s, file: %s\n", script, file);
    networkStorScriptInfo(script, file);
    readMissionRules(file);
    netfaceSetProgress(kProgressMission, true);
}

// The host's missions: the name of every ".ndf" file, sorted.
std::vector<std::string> missionList() {
    std::vector<std::string> names;
    for (const std::string& f : gameListFiles(gameResolvePath("*.ndf"), host::PathOrigin::Game)) {
        const char* name = load_mission_data(f.c_str(), kNdataName);
        // A file whose name cannot be read still gets a row, under the placeholder.
        names.emplace_back(name ? name : kErroneous);
    }
    // Sorting breaks the link between row and file order, which is why selectGame turns a chosen
    // row back into its file by name.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// A joiner's row is resolved through its game id, a host's through its text. The file is checked
// before anything is stored, so a failed choice prints a message and leaves the player on this
// screen.
void selectGame() {
    const int index = netfaceSelection();
    const std::vector<std::string>& list = netfaceListTexts();
    if (!netfaceHosting()) {
        if (list.empty()) {
            netfacePrintMessage(netfaceText(kTextNoGames).c_str());
            return;
        }
        int count = 0;
        networkGetGameList(&count);
        int chosen = 0;
        const GameAnnouncement* game =
            index >= 0 && index < static_cast<int>(g_games.gameKeys.size())
                ? findGame(g_games.gameKeys[static_cast<size_t>(index)], &chosen)
                : nullptr;
        // A game that has left the list meanwhile cannot be joined: going
        // on would run without its mission.
        if (count == 0 || !game) {
            netfacePrintMessage("You must select a game first!\n");
            return;
        }
        const std::string script = field(game->scriptName, kNetNameBytes);
        const std::string file = field(game->missionFile, kNetNameBytes);
        // The joiner needs the mission on this machine too. A file without a readable name counts
        // as absent, the same test that picks the row's text in netfaceSearchGames.
        if (!load_mission_data(file.c_str(), kNdataName)) {
            debug_printf("MISSION NOT FOUND!!!!!\n");
            netfacePrintAlert(
                netFormatText(netfaceText(kTextMissionMissing).c_str(), {script.c_str()}).c_str());
            return;
        }
        netfaceSetChosenGame(chosen, static_cast<float>(game->speed));
        storeScript(script.c_str(), file.c_str());
    } else {
        const std::string name = index >= 0 && index < static_cast<int>(list.size())
                                     ? list[static_cast<size_t>(index)]
                                     : "";
        const std::string file = netfaceFindMissionFile(name.c_str());
        // A mission without a script file (no missions, or one that could
        // not be read) leads nowhere.
        if (file.empty()) {
            netfacePrintMessage(netfaceText(kTextNoGames).c_str());
            return;
        }
        storeScript(name.c_str(), file.c_str());
    }
    // Reached only after storeScript has run, because the call-sign screen stops early when no
    // mission file is set.
    netfaceSwitchScreen(kScreenCallSign);
}

// ---- the call sign ----

char* callSign() { return netgame().settings.callSign; }

// Reads the netgame's own buffer, the one handed to the entry field, so nothing has to be fetched
// from the field first. Both checks come before the first lasting effect: a refused sign is
// neither written to the options file nor passed to the network.
void acceptCallSign() {
    char* sign = callSign();
    if (noCallSign(sign)) {
        netfacePrintMessage(netfaceText(kTextCallSignEmpty).c_str());
        return;
    }
    // The whole name must match, apart from letter case: a refused "Baron" also bars "BARON" but
    // not "Baron2".
    for (const std::string& refused : g_games.refusedNames)
        if (strcasecmp(refused.c_str(), sign) == 0) {
            netfacePrintMessage(netfaceText(kTextCallSignRefused).c_str());
            return;
        }
    netfaceSetProgress(kProgressCallSign, true);
    writeConfigLine(kOptionsFile, (std::string("callsign = ") + sign + "\n").c_str());
    networkSetLocalName(sign);
    netfaceSetCallSign(sign);
    netfaceSwitchScreen((networkGetType() & kNetTeamGame) ? kScreenTeam : kScreenShip);
}

// ---- the team and ship screens ----

// The ships of a list kind of the mission, as load names.
std::vector<std::string> missionShips(int kind) {
    // The load leaves its names in the netgame and networkGetShipChoices collects them, so no
    // other list may be loaded between the two calls. The call-sign screen fetches its refused
    // names the same way.
    load_mission_data(networkGetMissionFile(), kind);
    return networkGetShipChoices();
}

// Gives one class per load name, in the same order and with duplicates kept. Two load names of one
// class make two equal rows, and the row number still leads to the right load name.
std::vector<std::string> shipClasses(const std::vector<std::string>& loadNames) {
    std::vector<std::string> classes;
    for (const std::string& name : loadNames)
        classes.emplace_back(netmiscLoadnameToShipclass(name.c_str()));
    return classes;
}

// On false the screen functions return early, before any list is shown or button placed.
bool haveMission(const char* message) {
    const char* file = networkGetMissionFile();
    if (file && file[0]) return true;
    debug_printf("%s", message);
    return false;
}

void drawDamage(const std::string& loadName) {
    netfaceDrawDamagePicture(loadName.c_str(), netfaceScaleX(kDamageX), netfaceScaleY(kDamageY),
                             netfaceScaleX(kDamageWidth), netfaceScaleY(kDamageHeight),
                             kColourMessage);
}

// The row number counts within the selected team's list, so row 1 can mean a different ship for
// each team. netfaceSelectedTeam has to give 0 or 1, the two entries of loadNames.
void acceptTeam() {
    const int team = netfaceSelectedTeam();
    const int index = netfaceTeamSelection(team);
    const std::vector<std::string>& ships = g_games.loadNames[team];
    // A team without a ship chosen cannot be joined.
    if (index < 0 || index >= static_cast<int>(ships.size())) {
        netfacePrintMessage(netfaceText(kTextTeamMessage).c_str());
        return;
    }
    networkSetTeam(callSign(), team == 0 ? kPlayerTeamA : kPlayerTeamB);
    networkChooseShip(ships[static_cast<size_t>(index)].c_str());
    netfaceSetProgress(kProgressShip, true);
    netfaceSwitchScreen((networkGetType() & kNetTeamGame) ? kScreenTeamWait : kScreenWait);
}

// The list shows classes, so the choice is made by row from the load names. With no ships the
// range test turns down index 0 as well, and the player stays here.
void acceptShip() {
    const int index = netfaceSelection();
    const std::vector<std::string>& ships = g_games.loadNames[0];
    if (index < 0 || index >= static_cast<int>(ships.size())) {
        netfacePrintMessage(netfaceText(kTextShipMessage).c_str());
        return;
    }
    networkChooseShip(ships[static_cast<size_t>(index)].c_str());
    netfaceSetProgress(kProgressShip, true);
    netfaceSwitchScreen(kScreenWait);
}

// Serves the call-sign, team and ship screens, where a joiner has nothing to do at this point. The
// games screen flushes by itself, since its joiners search and listen instead.
void drainLink() {
    if (netfaceHosting()) networkFlush();
}

}  // namespace

// ---- screen 2: the games ---------------------------------------------------------------------

void doMissionMode() {
    // Returning to this screen takes back the later steps as well, so they have to be gone through
    // again from the mission on.
    netfaceSetProgress(kProgressMission | kProgressCallSign | kProgressShip | kProgressStarted,
                       false);
    netfaceDrawPicture("net_pro.gfx");
    netfaceClearMessage();
    netfaceSetSelection(0);
    std::string message;
    if (netfaceHosting()) {
        netfaceListShow(missionList(), 0);
        message = netfaceText(kTextHostMessage);
    } else {
        g_games.gameKeys.clear();
        // The empty list must be up before the search, which compares its finds with the shown
        // rows and replaces them only on a difference.
        netfaceListShow({}, -1);
        netfaceSearchGames();
        netfaceListSelect(0);
        // Counts the interval from the search just made, so that gamesScreenUpdate does not repeat
        // it at once.
        g_games.lastSearch = host::ticks();
        message = netfaceText(kTextJoinMessage);
    }
    if (networkGetType() & kNetModem) message = netfaceText(kTextModemNote) + "  " + message;
    netfacePlaceButton(kTextSelect, 288, kButtonSelect);
    netfacePlaceButton(kTextGamesBack, 312, kButtonGamesBack);
    netfacePrintVersion();
    netfacePrintMessage(message.c_str());
    debug_printf("doMissionMode7\n");
    netfaceAnimationStart();
}

// Rows are built from the game list as it stands right after the query; what arrives later shows
// at the next search.
int netfaceSearchGames() {
    networkOpenGame();
    int count = 0;
    const GameAnnouncement* games = networkGetGameList(&count);
    std::vector<std::string> fresh;
    std::vector<u32> keys;
    for (int i = 0; games && i < static_cast<int>(netgame().games.size()); ++i) {
        const GameAnnouncement& g = games[i];
        if (g.master.state < kAnnouncedState) continue;
        const std::string file = field(g.missionFile, kNetNameBytes);
        // A game whose mission is not on this machine is still listed, with another text, and
        // selectGame refuses it when chosen.
        const bool here = load_mission_data(file.c_str(), kNdataName) != nullptr;
        const std::string master = field(g.master.name, kNetNameBytes);
        const std::string script = field(g.scriptName, kNetNameBytes);
        // The peer's names are arguments, never the format.
        fresh.push_back(netFormatText(netfaceText(here ? kTextGameFound : kTextGameMissing).c_str(),
                                      {master.c_str(), script.c_str()}));
        // Grows in step with fresh, so the id of a row is found at the same index.
        keys.push_back(g.gameId);
    }
    // Ids are compared as well as texts: a master who closes a game and opens another with the
    // same script gives an equal row but a new id, and the old id would no longer be found.
    if (fresh == netfaceListTexts() && keys == g_games.gameKeys) return 0;
    g_games.gameKeys = keys;
    netfaceListRefresh(fresh);
    return 1;
}

int gamesScreenUpdate(int key) {
    if (netfaceHosting()) {
        networkFlush();
        return key;
    }
    const u32 now = host::ticks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000700
    // it gives 0x800, or 2048, so the search is due.
    if (now - g_games.lastSearch >= kSearchIntervalMs) {
        g_games.lastSearch = now;
        debug_printf("Looking for games...");
        // Read before the search, since a refresh replaces the rows; the selection is then put
        // back by row number.
        const int selected = netfaceSelection();
        if (netfaceSearchGames()) netfaceListSelect(selected);
    }
    // Joiners listen at each update, whether or not a search was due.
    listen();
    return key;
}

int gamesScreenClose() {
    // The ids go with the rows they belong to, so netfaceGameKeys gives an empty vector from here
    // on.
    g_games.gameKeys.clear();
    netfaceListRemove();
    netfaceAnimationStop();
    netfaceRemoveButtons();
    return 1;
}

// Changes the message only and stores no choice; that waits for selectGame. A host sees the
// mission's description, or keeps the old message if there is none, while a joiner sees a text
// built from the row and the game's speed.
void gamesScreenSelected(int index) {
    const std::vector<std::string>& list = netfaceListTexts();
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    if (netfaceHosting()) {
        const char* file = netfaceFindMissionFile(list[static_cast<size_t>(index)].c_str());
        const char* description = file[0] ? load_mission_data(file, kNdataText) : nullptr;
        if (description && description[0]) netfacePrintMessage(description);
        return;
    }
    // Stands when the game has left the list since the row was drawn, so 10 goes into the text. A
    // game at speed 1.5 gives 15.
    double speed = 1.0;
    if (index < static_cast<int>(g_games.gameKeys.size()))
        if (const GameAnnouncement* g =
                findGame(g_games.gameKeys[static_cast<size_t>(index)], nullptr))
            speed = g->speed;
    // The mask leaves 0 to 7, so one of the entries 345 to 352 is picked.
    const std::string flavour = netfaceText(kFlavourFirst + (randomNext() & 7));
    netfacePrintMessage(
        netFormatText(netfaceText(kTextGameDescription).c_str(),
                      {flavour.c_str(), list[static_cast<size_t>(index)].c_str(), speed * 10.0})
            .c_str());
}

// ---- screen 3: the call sign ---------------------------------------------------------------

void doCallsignMode() {
    netfaceDrawPicture("net_sel.gfx");
    netfaceClearMessage();
    netfaceSetSelection(0);
    if (!haveMission("ERROR! doCallsign can't find a valid script file.\n")) return;
    netfaceListShow({networkGetScriptName()}, 0);
    g_games.refusedNames = missionShips(kNdataBadNames);
    netfacePlaceButton(kTextCallSignAccept, 288, kButtonCallSignAccept);
    netfacePlaceButton(kTextCallSignBack, 312, kButtonCallSignBack);
    char* sign = callSign();
    // Cuts a longer sign to 20 characters, indexes 0 to 19, to agree with the limit given to the
    // entry field. The buffer must hold at least 21 bytes.
    sign[kCallSignChars] = '\0';  // the field's characters
    std::string message;
    if (noCallSign(sign)) {
        debug_printf("doCallsignMode:  Warning, no callsign assigned.\n");
        // Empties the buffer so that the field opens blank instead of showing the placeholder.
        sign[0] = '\0';
        message = netfaceText(kTextNoCallSign);
    } else {
        // A sign already present counts as progress at once; the refused names are not consulted
        // until the player accepts.
        netfaceSetProgress(kProgressCallSign, true);
        networkSetLocalName(sign);
        message = std::string(sign) + netfaceText(kTextCallSignGreeting);
    }
    windowDrawTextFont(netfaceText(kTextCallSignTitle).c_str(), netfaceScaleX(150),
                       netfaceScaleX(259), netfaceScaleY(94), netfaceColour(kColourMessage), 102);
    g_games.callLabel = windowAddTextLabel(
        netfaceScaleX(260), netfaceScaleY(115), netfaceScaleX(147), 101, kJustifyLeft,
        netfaceColour(kColourField) & 0xFF, netfaceColour(kColourInput) & 0xFF);
    win_text_entry_start(g_games.callLabel, sign, kCallSignChars, nullptr, 0);
    netfaceAnimationStart();
    netfacePrintVersion();
    netfacePrintMessage(message.c_str());
}

// Without a mission the screen was left unbuilt and the label is still -1, so keys go past the
// entry field. The key is returned unchanged either way.
int callSignScreenUpdate(int key) {
    if (g_games.callLabel >= 0) win_text_entry_key(key);
    drainLink();
    return key;
}

int callSignScreenClose() {
    netfaceListRemove();
    g_games.refusedNames.clear();
    netfaceAnimationStop();
    netfaceRemoveButtons();
    // Text entry may already be over by now, so it is ended only if still active; the label is
    // forgotten in any case.
    if (g_games.callLabel >= 0 && win_text_entry_active()) win_text_entry_end();
    g_games.callLabel = -1;
    return 1;
}

// ---- screen 4: the team --------------------------------------------------------------------

void teamScreenInit() {
    netfaceDrawPicture("net_team.gfx");
    netfaceClearMessage();
    netfaceClearCaptions();
    if (!haveMission("ERROR! addPlovekScrollList can't find a valid script file.\n")) return;
    g_games.loadNames[0] = missionShips(kNdataShipsTeamA);
    g_games.loadNames[1] = missionShips(kNdataShipsTeamB);
    netfaceTeamListsCreate(shipClasses(g_games.loadNames[0]), shipClasses(g_games.loadNames[1]),
                           nullptr);
    // Only team A gets a row selected here; if it has no ships, no selection is made.
    if (!g_games.loadNames[0].empty()) netfaceTeamSelect(0, 0);
    networkSetTeam(callSign(), 0);
    netfacePlaceButton(kTextTeamAccept, 288, kButtonTeamAccept);
    netfacePlaceButton(kTextTeamBack, 312, kButtonTeamBack);
    const char* file = networkGetMissionFile();
    const char* nameA = load_mission_data(file, kNdataTeamAName);
    // Copies the first name before the second is loaded, so it does not matter whether both calls
    // answer from the same buffer.
    const std::string teamA = netfaceText(kTextTeamA) + " " + (nameA ? nameA : "");
    const char* nameB = load_mission_data(file, kNdataTeamBName);
    const std::string teamB = netfaceText(kTextTeamB) + " " + (nameB ? nameB : "");
    netfaceCaption(0, teamA.c_str());
    netfaceCaption(1, teamB.c_str());
    netfaceAnimationStart();
    netfacePrintVersion();
    netfacePrintMessage(netfaceText(kTextTeamMessage).c_str());
}

int teamScreenUpdate(int key) {
    drainLink();
    return key;
}

int teamScreenClose() {
    g_games.loadNames[0].clear();
    g_games.loadNames[1].clear();
    netfaceTeamListsDestroy();
    netfaceRemoveButtons();
    netfaceAnimationStop();
    return 1;
}

// ---- screen 5: the ship --------------------------------------------------------------------

void shipScreenInit() {
    netfaceDrawPicture("net_ship.gfx");
    netfaceClearMessage();
    if (!haveMission("ERROR! addPlovekScrollList can't find a valid script file.\n")) return;
    // Shares entry 0 with team A of the team screen, which works because both screens empty it on
    // closing.
    g_games.loadNames[0] = missionShips(kNdataShips);
    netfaceListShow(shipClasses(g_games.loadNames[0]), 0);
    if (g_games.loadNames[0].empty())
        debug_printf("ERROR! addPlovekScrollList can't find a valid ship choices.\n");
    netfacePlaceButton(kTextShipAccept, 288, kButtonShipAccept);
    netfacePlaceButton(kTextShipBack, 312, kButtonShipBack);
    // The first row starts out selected, so its picture is drawn here without waiting for
    // shipScreenSelected.
    if (!g_games.loadNames[0].empty()) drawDamage(g_games.loadNames[0][0]);
    netfacePrintVersion();
    netfacePrintMessage(netfaceText(kTextShipMessage).c_str());
}

int shipScreenUpdate(int key) {
    drainLink();
    return key;
}

int shipScreenClose() {
    g_games.loadNames[0].clear();
    netfaceListRemove();
    netfaceAnimationStop();
    netfaceRemoveButtons();
    return 1;
}

// Builds the message from the ship's class and the kTextShipChosen entries, but draws the picture
// from the load name. Nothing is passed to the network until acceptShip.
void shipScreenSelected(int index) {
    const std::vector<std::string>& ships = g_games.loadNames[0];
    if (index < 0 || index >= static_cast<int>(ships.size())) return;
    const std::string shipClass =
        netmiscLoadnameToShipclass(ships[static_cast<size_t>(index)].c_str());
    std::string message = shipClass;
    for (int entry : kTextShipChosen) message.append(" ").append(netfaceText(entry));
    netfacePrintMessage(message.c_str());
    drawDamage(ships[static_cast<size_t>(index)]);
}

// ---- the buttons -----------------------------------------------------------------------------

void netfaceGamesButton(int id) {
    switch (id) {
        case kButtonGamesBack:
            netfaceEndSession(kEndNone);
            break;
        case kButtonSelect:
            selectGame();
            break;
        case kButtonCallSignBack:
            // Drops the games heard of, so a joiner's list is built anew by the search in
            // doMissionMode.
            networkClearGameList();
            netfaceSwitchScreen(kScreenGames);
            break;
        case kButtonCallSignAccept:
            acceptCallSign();
            break;
        // Both screens that can follow the call sign go back to it, and the stored mission stays.
        case kButtonTeamBack:
        case kButtonShipBack:
            netfaceSwitchScreen(kScreenCallSign);
            break;
        case kButtonTeamAccept:
            acceptTeam();
            break;
        case kButtonShipAccept:
            acceptShip();
            break;
        // Ids belonging to other screens have no effect here.
        default:
            break;
    }
}

const std::vector<u32>& netfaceGameKeys() { return g_games.gameKeys; }

// Resets the data only, with callLabel back at -1; lists and fields on the screen are left as they
// are.
void netfaceGamesReset() { g_games = GamesState{}; }
