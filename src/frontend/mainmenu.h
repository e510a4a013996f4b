// The main menu.
// Stand-in until the module is built: mainMenuStart records its call and
// runs what a test sets in place of the menu's modal loop; the mission
// flags are recorded; the team handles are what a test sets. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;

void mainMenuInit();
void menuFreeMissionFlags();

// The player's choice: the procedure of the calling program to start once
// the menu has closed (0: none), with its one argument.
struct MainMenuChoice {
    u32 procedure = 0;
    i32 argument = 0;
};
// Runs the main menu for the program with its five choice procedures (0
// turns off the entries tied to one), the menu variant and the start page
// (-1: page 0); returns the choice when the menu closes. The choice is not
// started by the menu: the caller starts it after the menu has closed, so
// that no procedure of the program runs while the menu is up.
MainMenuChoice mainMenuStart(ScriptProgram* program, const u32 procedures[5], i32 variant,
                             int startPage);
// Marks a mission of the mission list available (non-zero) or not.
void menuSetMissionAvailable(const char* name, int available);
// The script array handles of the custom mission's two teams.
int menuGetTeam1Handle();
int menuGetTeam2Handle();

// The stand-in's log and answers (tests).
struct MainMenuStandIn {
    std::vector<std::string> calls;  // "mainMenuStart(p1,p2,p3,p4,p5,variant,page)"
    std::function<void(ScriptProgram* program)> onRun;  // the menu's loop
    MainMenuChoice choice;                              // what the player chooses
    int team1 = 0;
    int team2 = 0;
};
MainMenuStandIn& mainMenuStandIn();
void mainMenuStandInReset();
