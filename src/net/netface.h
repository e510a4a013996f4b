// The network set-up screens: the multiplayer page of the main menu. A
// chain of eight screens takes the player from the transport (IPX, modem,
// serial cable) and its settings through hosting or joining a netgame, the
// mission or game, the call sign, the team and ship, to the wait screens
// where the host starts the game:
//
//   0 protocol   1 connection settings   2 games   3 call sign
//   4 team       5 ship                  6 team wait   7 wait
//
// One screen is current at a time (-1 while the page is closed). Switching
// closes the current screen and runs the init of the next. Every set-up
// button calls netfaceDispatch with its id (below); the lists call
// netfaceSelectedCallback. When the netgame starts synchronising, the wait
// screens return kNetfaceGameStarts and the main menu closes the page
// with the netgame left open for the game.
//
// Screens are laid out in a 640 x 480 frame and scaled to the screen:
// x becomes (width * x + 639) / 640 and y (height * y + 479) / 480, so
// scaled values round up. The screens, the wait screens, the games and the
// option panel share the state and helpers of the second half of this
// header (netfacegames.h, netwait.h, netpanel.h).
//
// The screens belong to the netgame that was current when the page opened:
// the netgame protocol's calls (a joiner admitted or refused, a netgame
// ended) reach them only from that netgame. Other netgames of the process
// (the machines of a test) only close themselves.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "toolkit/controls.h"

struct DisplayBuffer;
struct ListDevice;
struct NetGame;
struct ScrollDevice;

// What the wait screens return when the game starts.
constexpr int kNetfaceGameStarts = 51496;

// Screens.
constexpr int kScreenNone = -1;
constexpr int kScreenProtocol = 0;
constexpr int kScreenSettings = 1;
constexpr int kScreenGames = 2;
constexpr int kScreenCallSign = 3;
constexpr int kScreenTeam = 4;
constexpr int kScreenShip = 5;
constexpr int kScreenTeamWait = 6;
constexpr int kScreenWait = 7;
constexpr int kNetfaceScreens = 8;

// Button ids of netfaceDispatch.
enum NetfaceButton : int {
    kButtonHost = 0,
    kButtonJoin = 1,
    kButtonSettings = 2,
    kButtonPhone = 3,
    kButtonPort = 4,
    kButtonSpeed = 5,
    kButtonModemInit = 6,
    kButtonDefaults = 7,
    kButtonSettingsBack = 8,
    kButtonGamesBack = 9,
    kButtonSelect = 10,
    kButtonCallSignBack = 11,
    kButtonCallSignAccept = 12,
    kButtonTeamBack = 13,
    kButtonTeamAccept = 14,
    kButtonShipBack = 15,
    kButtonShipAccept = 16,
    kButtonTeamWaitLeave = 17,
    kButtonTeamWaitStart = 18,
    kButtonDrop = 19,
    kButtonWaitLeave = 20,
    kButtonWaitStart = 21,
};

// Progress flags.
constexpr u32 kProgressMission = 0x1;
constexpr u32 kProgressCallSign = 0x2;
constexpr u32 kProgressShip = 0x4;
constexpr u32 kProgressStarted = 0x8;

// Roles.
constexpr int kRoleHost = 0;
constexpr int kRoleJoiner = 1;

// End reasons (shown by the protocol screen).
constexpr int kEndNone = 0;
constexpr int kEndHostSilent = 4;

// ---- the main menu's page -------------------------------------------------------------
// Opens the page on the protocol screen: 1.
int netfaceMenuInit();
// One pass with the menu's key: the current screen's update (the key
// itself, or kNetfaceGameStarts).
int netfaceMenuUpdate(int key);
// Closes the page; the netgame is closed unless the game started. 1, or
// the current screen's close result.
int netfaceMenuExit();

// ---- the screens' callbacks -----------------------------------------------------------
// Every set-up button (acts on the press, state 0). Unknown ids are logged.
void netfaceDispatch(i32 buttonId, int state);
// The shared list's selection.
void netfaceSelectedCallback(int index);
// Makes another screen current: the current one closes, the new one inits.
void netfaceSwitchScreen(int screen);

// ---- what the netgame protocol calls -------------------------------------------------
// The role: 0 host, 1 joiner.
int netfaceGetRole();
// Whether this machine hosts the game being set up.
bool netfaceHosting();
// Prints a text into the message box in the ordinary colour (green).
void netfacePrintMessage(const char* text);
// The host admitted this joiner: the connect time-out goes.
void netfaceConfirmConnect();
// The connect time-out's callback: the host stayed silent.
void timeoutAtWaitScreen(void* argument);
// The host refused this joiner: the games screen with the text in red.
void netfaceAbortToGames(const char* text);
void netfaceSetEndReason(int reason);
// Ends a netgame that has not started: the reason is kept, the protocol
// screen shows it, the netgame closes.
void netfaceEndSession(int reason);

// ---- for tests and the other screens ---------------------------------------------------
int netfaceCurrentScreen();
u32 netfaceProgress();
int netfaceEndReason();
int netfaceSelection();
// The texts of the shared list as the screen built them.
const std::vector<std::string>& netfaceListTexts();
// The message box's last text (empty after a clear).
const std::string& netfaceMessage();
// Whether the last message was printed in the alert colour.
bool netfaceMessageIsAlert();

// Everything back to the start (tests).
void netfaceReset();

// ============ what the screens share ===================================================

// Texts of "zor_".
std::string netfaceText(int entry);
// The two teams' names in "zor_".
constexpr int kTextTeamA = 341, kTextTeamB = 342;

// A layout coordinate scaled to the screen, rounded up.
int netfaceScaleX(int x);
int netfaceScaleY(int y);

// The palette index of a 15-bit colour, with the transparent text flag.
u32 netfaceColour(u32 rgb15);
constexpr u32 kColourMessage = 0x03E0;
constexpr u32 kColourAlert = 0x7C00;
constexpr u32 kColourInput = 0x0000;  // the input windows, behind the edit fields
constexpr u32 kColourField = 0x6739;  // the edit fields' text
constexpr u32 kColourCaption = 0x0240;
constexpr u32 kColourOption = 0x001F;

// The message box and the team captions (each prints its text alone).
void netfacePrintAlert(const char* text);
void netfaceClearMessage();
void netfaceCaption(int team, const char* text);
void netfaceClearCaptions();
void netfacePrintVersion();
// A screen's picture at (43, 94), scaled.
void netfaceDrawPicture(const char* file);

// A set-up button of 150 x 20 at x 259 and y, its text the entry of
// "zor_", named by that text ("%s 2" of it when numbered), calling
// netfaceDispatch with the id. The screens' buttons are removed together.
void netfacePlaceButton(int entry, int y, int id, bool numbered = false);
void netfaceRemoveButtons();

// The shared scroll list at (43, 94), showing the texts (kept here) with
// the entry `select` selected (none when out of range). netfaceListRemove
// destroys it and forgets the texts; netfaceListRefresh shows new texts in
// place.
void netfaceListShow(const std::vector<std::string>& texts, int select);
void netfaceListRefresh(const std::vector<std::string>& texts);
void netfaceListSelect(int index);
void netfaceListRemove();

// The animation "netflic.flc" at (259, 166), 150 x 119.
void netfaceAnimationStart();
void netfaceAnimationStop();

// The two team lists of the team screens: team A at (50, 118), team B at
// (50, 250), each 178 x 104 in font 100 with a scroll bar. Selecting in one
// clears the other's selection, makes that team the selected one and calls
// the handler with the team and the index. The texts are kept here.
using NetfaceTeamSelect = void (*)(int team, int index);
void netfaceTeamListsCreate(const std::vector<std::string>& teamA,
                            const std::vector<std::string>& teamB, NetfaceTeamSelect onSelect);
void netfaceTeamListsDestroy();
const std::vector<std::string>& netfaceTeamTexts(int team);
int netfaceSelectedTeam();
// Selects entry `index` of a team's list (and makes that team selected).
void netfaceTeamSelect(int team, int index);
// The selected entry of a team's list, or -1.
int netfaceTeamSelection(int team);

// The game speed the joiner's chosen game announced, the chosen game's
// index in the netgame's list; set by the games screen.
void netfaceSetChosenGame(int index, float speed);
int netfaceChosenGame();
float netfaceGameSpeed();
void netfaceSetProgress(u32 flags, bool on);
void netfaceSetRole(int role);
void netfaceSetSelection(int index);
