#include "frontend/mainmenu.h"

namespace {
MainMenuStandIn g_menu;
}  // namespace

MainMenuStandIn& mainMenuStandIn() { return g_menu; }
void mainMenuStandInReset() { g_menu = MainMenuStandIn{}; }

void mainMenuInit() {}
void menuFreeMissionFlags() {}

MainMenuChoice mainMenuStart(ScriptProgram* program, const u32 procedures[5], i32 variant,
                             int startPage) {
    std::string call = "mainMenuStart(";
    for (int i = 0; i < 5; ++i) call += std::to_string(procedures[i]) + ",";
    call += std::to_string(variant) + "," + std::to_string(startPage) + ")";
    g_menu.calls.push_back(call);
    if (g_menu.onRun) g_menu.onRun(program);
    return g_menu.choice;
}

void menuSetMissionAvailable(const char* name, int available) {
    g_menu.calls.push_back("menuSetMissionAvailable(" + std::string(name) + "," +
                           std::to_string(available) + ")");
}

int menuGetTeam1Handle() { return g_menu.team1; }
int menuGetTeam2Handle() { return g_menu.team2; }
