// The main menu's create-mission page (page 19): the player sets up a
// custom battle by putting up to eight ships of the catalogue "cship.int"
// into two teams (phase 0), then picks the ship to fly (phase 1). The
// second Start makes one script array per team, holding each ship's load
// name and, last, the index chosen in that team's list ("-1" for none),
// and ends the menu with the mission "m30x.int"; the custom-mission script
// reads the arrays' handles through queryengine ("createHandles").
//
// The page has no button in the column: the mission list opens it when
// the player chooses "m30x.int". Esc does nothing here.
#pragma once

#include <string>
#include <vector>

constexpr int kCreateMaxShips = 8;
constexpr const char* kShipCatalogueFile = "cship.int";

int createMissionPageInit();
int createMissionPageUpdate(int key);
int createMissionPageExit();

// The two team arrays of the last start; -1 before the first one. They
// keep their values between openings of the menu.
int menuGetTeam1Handle();
int menuGetTeam2Handle();

// What the page holds (tests): the catalogue's class names, a team's
// ships (0 or 1), the phase, the team-button mode (0 none, 1 add, 2
// remove), the ships in both teams.
struct CreateMissionView {
    std::vector<std::string> catalogue;
    std::vector<std::string> team[2];
    int phase = 0;
    int buttonMode = 0;
    int total = 0;
};
CreateMissionView createMissionView();
// The page's button handler (codes 1-6, acting on the release, state 1).
void createMissionButton(int code, int state);
// Selects an entry of a list as the player would (0 team 1, 1 team 2,
// 2 the catalogue), with its effect on the page.
void createMissionSelect(int list, int index);

// Everything back to the start, the handles included (tests).
void menuCreateReset();
