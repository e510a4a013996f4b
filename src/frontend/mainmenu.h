// The main menu: a modal screen that a script opens (the operations
// mainmenu and mainmenubutton) and that hands the player's choice back to
// one of five procedures of that script once it has closed. It shows one
// page at a time on the left, from a fixed table of 21 pages, and a column
// of up to eight page buttons on the right, from one of five button sets;
// a stack of eight keeps the sets the options column replaced.
//
// The loop polls input (the frame tick runs inside the poll); outside a
// network game the game is paused meanwhile. In space flight the menu
// takes the interface state of the full-screen screens as a station does.
// Pages change the current page, which is shown on the loop's next pass
// after the pending input has been dropped, and end the menu by setting a
// result code:
//
//   0 quit (leave procedure, 1)       4 resume (leave procedure, 0)
//   1 load (load procedure, slot)     5 quit the mission (leave procedure, -1)
//   2 mission (mission procedure, name)  6 network game (network procedure, file)
//   3 new game (load procedure, -1)
//
// The script program that opened the menu carries the interpreter's busy
// mark while the menu is up (the caller's part); the chosen procedure is
// started on it after the menu has closed and runs in its later time
// slices. So do the save procedures of the save page: the program cannot
// run while the menu is up, so each save is started at the close, in the
// order the saves were made, before the chosen procedure.
#pragma once

#include <cstdint>
#include <string>

#include "host/types.h"

struct ScriptProgram;

constexpr int kMenuPageCount = 21;
constexpr int kMenuButtonSets = 5;
constexpr int kMenuSlots = 8;
constexpr int kMenuStackDepth = 8;
// The name buffer holds this many characters and a terminator.
constexpr int kMenuNameSize = 64;

// Pages.
constexpr int kPageTitle = 0;
constexpr int kPageNewGame = 1;
constexpr int kPageLoad = 2;
constexpr int kPageSave = 3;
constexpr int kPageCrew = 4;
constexpr int kPageOptions = 5;
constexpr int kPageMultiplayer = 6;
constexpr int kPageMovie = 7;
constexpr int kPageQuit = 8;
constexpr int kPageCredits = 9;
constexpr int kPageResume = 10;
constexpr int kPageMissions = 11;
constexpr int kPageQuitMission = 12;
constexpr int kPageVideoOptions = 13;
constexpr int kPageSoundOptions = 14;
constexpr int kPageControlOptions = 15;
constexpr int kPageKeyOptions = 16;
constexpr int kPageLeaveOptions = 17;
constexpr int kPageQuitGame = 18;
constexpr int kPageCreateMission = 19;
constexpr int kPageBackToGame = 20;

// Result codes (-1 while the menu runs).
constexpr int kMenuRunning = -1;
constexpr int kMenuResultQuit = 0;
constexpr int kMenuResultLoad = 1;
constexpr int kMenuResultMission = 2;
constexpr int kMenuResultNewGame = 3;
constexpr int kMenuResultResume = 4;
constexpr int kMenuResultQuitMission = 5;
constexpr int kMenuResultNetwork = 6;

// The button set of the options column.
constexpr int kMenuOptionsSet = 3;

// Argument kinds of menuCallScriptProc.
constexpr int kMenuArgText = 1;
constexpr int kMenuArgFloat = 2;
constexpr int kMenuArgInt = 3;

// A page's callbacks: init runs when it is shown (non-zero: the window is
// copied to the screen once more), update once per pass with the key of
// the pass (0 passes the key on to the Esc rule), exit when it is left.
using MenuInitFn = int (*)();
using MenuUpdateFn = int (*)(int key);
using MenuExitFn = int (*)();

// A page: its title and button label (filled from "zor_" while the menu is
// open; empty for none), its background picture (null: black), whether
// its button works, and its callbacks (null for none).
struct MenuPage {
    std::string title;
    std::string label;
    const char* picture = nullptr;
    i32 enabled = 0;
    MenuInitFn init = nullptr;
    MenuUpdateFn update = nullptr;
    MenuExitFn exit = nullptr;
};

// ---- the operations -----------------------------------------------------------

// Start-up: nothing to do.
void mainMenuInit();
// Runs the menu for the program with its five procedures (0: none; a
// missing load, leave, network or mission procedure shades the pages tied
// to it), the button set (0-4) and the start page (-1 for the title page,
// else 0-20); returns when the menu has closed and the choice has been
// handed over. A button set or start page out of range is refused with a
// debug line: nothing is shown and no procedure is started.
void mainMenuStart(ScriptProgram* program, u32 loadProc, u32 missionProc, u32 saveProc,
                   u32 leaveProc, u32 networkProc, i32 buttonSet, i32 startPage);
// Fills the titles and labels, chooses the set, runs the loop, frees them.
void mainMenuOpen(int startPage, int buttonSet);
void mainMenuRun(int startPage);
// Leaves one page and shows another; either may be -1.
void menuSwitchPage(int oldPage, int newPage);
// The callback of every column button (code: its page; state 0 press).
void menuButtonCode(i32 code, int state);
// Replace the column: a push keeps the shown set (eight at most), a pop
// shows the kept one again.
void menuButtonStackPush(int set);
void menuButtonStackPop();
// Starts a procedure of the program (when it is non-zero) with one
// argument: kind 1 a text (the argument points to it), 3 an integer (the
// argument is the value), 2 a float (the argument points to it). It runs
// in the program's later time slices.
void menuCallScriptProc(ScriptProgram* program, u32 procedure, intptr_t argument, int kind);

// ---- what the pages share --------------------------------------------------------

int menuCurrentPage();
void menuSetCurrentPage(int page);
int menuResultCode();
void menuSetResultCode(int code);
int menuChosenSlot();
void menuSetChosenSlot(int slot);
// kMenuNameSize characters and a terminator.
char* menuNameBuffer();
void menuSetName(const char* text);  // cut to kMenuNameSize characters
// The title page's Esc target: 10 with button set 1, else 8.
int menuTitleEscTarget();
// The save procedure the script gave (0: none), and a save to start at the
// close with the slot as its argument.
u32 menuSaveProcedure();
void menuQueueSave(int slot);
// Whether the menu paused the game when it opened (not in a network game).
bool menuPausedGame();
// The font current when the menu opened, which the menu puts back when it
// closes (with white text and the default flags).
int menuCallerFont();
// Whether the menu is open, and the page records (null outside 0-20).
bool menuIsOpen();
const MenuPage* menuPage(int page);
// The shown button set (-1 none) and its buttons' platform ids by slot
// (-1 for an empty slot); the stack's depth.
int menuShownSet();
int menuColumnButtonId(int slot);
int menuStackDepth();

// Everything back to the start, the enabled flags included (tests).
void mainMenuReset();
