/*
 * Runs the main menu as one modal loop over a single shared state, g_menu. mainMenuStart checks
 * the script's request and stores its procedures, mainMenuOpen loads the texts, and mainMenuRun
 * takes over the screen, loops and gives the screen back. Buttons, pages and the Esc rule only
 * write a wanted page or a result code into g_menu; the loop notices the change and calls
 * menuSwitchPage or ends. The script is called last, in handOver, after the screen has been
 * released, and the stored program and procedures are then forgotten.
 */
#include "frontend/mainmenu.h"

#include <cstring>
#include <vector>

#include "engine3d/view.h"
#include "frontend/hooks.h"
#include "frontend/key.h"
#include "frontend/keypage.h"
#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "frontend/message.h"
#include "frontend/optpages.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "krx/ui/wm.h"
#include "net/network.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"
#include "toolkit/winsys.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kSame = -1;     // the label uses the title's entry
constexpr int kNoLabel = -2;  // no label (no button)

// The column: slot i at (454, 101 + 32 i), 133 x 26.
constexpr int kMenuColumnX = 454;
constexpr int kMenuColumnY = 101;
constexpr int kMenuColumnStep = 32;
constexpr int kButtonWidth = 133;
constexpr int kButtonHeight = 26;
// Toggle, staying pressed, transparent images with the up image as the
// hit mask.
constexpr u32 kColumnButtonFlags = 37;

// The page's background and title band.
constexpr int kPageX = 43, kPageY = 94, kPageWidth = 367, kPageHeight = 336;
constexpr int kTitleX = 81, kTitleY = 62, kTitleWidth = 318, kTitleHeight = 20;

// The fixed part of a page. freshState copies the picture and callbacks into g_menu, while the two
// text entries are looked up each time the menu opens.
struct PageRow {
    int title;  // "zor_" entries
    // An entry number like the title's, or kSame or kNoLabel; mainMenuOpen resolves it.
    int label;
    const char* picture;
    MenuInitFn init;
    MenuUpdateFn update;
    MenuExitFn exit;
};

// The row index is the page number, so the order must match the kPage constants: row 16 holds the
// key page because kPageKeyOptions is 16. Pages 10 and 20 share their callbacks and differ only in
// the title entry.
const PageRow kPageRows[kMenuPageCount] = {
    {228, kSame, "mainmenu.gfx", mainPageInit, mainPageUpdate, mainPageExit},
    {231, kSame, nullptr, newGamePageInit, nullptr, newGamePageExit},
    {232, kSame, "loadgame.gfx", loadPageInit, loadPageUpdate, loadPageExit},
    {233, kSame, "savegame.gfx", savePageInit, savePageUpdate, savePageExit},
    {235, 234, "crewmenu.gfx", crewPageInit, nullptr, crewPageExit},
    {236, kSame, nullptr, optionsPageInit, nullptr, optionsPageExit},
    {237, kSame, nullptr, multiplayerPageInit, multiplayerPageUpdate, multiplayerPageExit},
    {238, kSame, nullptr, moviePageInit, moviePageUpdate, moviePageExit},
    {240, 239, "quitmenu.gfx", quitPageInit, quitPageUpdate, quitPageExit},
    {247, kSame, nullptr, creditsPageInit, creditsPageUpdate, nullptr},
    {245, kSame, nullptr, resumePageInit, resumePageUpdate, resumePageExit},
    {248, 249, "loadgame.gfx", gameLoadPageInit, gameLoadPageUpdate, gameLoadPageExit},
    {255, kSame, "quitmenu.gfx", quitMissionPageInit, quitMissionPageUpdate, quitMissionPageExit},
    {188, kSame, "opt_vid.gfx", optionsVideoInit, optionsVideoUpdate, optionsVideoExit},
    {189, kSame, "opt_snd.gfx", optionsSoundInit, optionsSoundUpdate, optionsSoundExit},
    {191, kSame, "opt_con.gfx", optionsControlsInit, optionsControlsUpdate, optionsControlsExit},
    {192, kSame, nullptr, optionsKeymapInit, optionsKeymapUpdate, optionsKeymapExit},
    {193, kSame, nullptr, optionsLeavePageInit, optionsLeavePageUpdate, optionsLeavePageExit},
    {242, 241, "quitmenu.gfx", quitGamePageInit, quitGamePageUpdate, quitGamePageExit},
    {271, kNoLabel, "createmi.gfx", createMissionPageInit, createMissionPageUpdate,
     createMissionPageExit},
    {246, kSame, nullptr, resumePageInit, resumePageUpdate, resumePageExit},
};

// Pages enabled when the table starts; page 19 never is.
constexpr i32 kInitialEnabled[kMenuPageCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};

// One row per button set, one column per slot from the top; the values are page numbers and -1
// leaves the slot empty. A page's place here also selects its Esc target in the table below, so
// the two tables must be changed together.
constexpr int kButtonSets[kMenuButtonSets][kMenuSlots] = {
    {1, 2, 11, 5, 6, 7, 9, 8},        {5, 10, 12, 18, -1, -1, -1, -1}, {2, 4, 11, 3, 5, 10, 8, -1},
    {13, 14, 15, 16, 17, -1, -1, -1}, {2, 4, 11, 3, 5, 20, 8, -1},
};

// Where Esc leads, at the same set and slot as the page in kButtonSets. In set 0, slot 1 holds
// page 2 and its target is 8, so Esc on the load page leads to the quit page. A target of -1
// leaves the choice to the previous page.
constexpr int kEscTargets[kMenuButtonSets][kMenuSlots] = {
    {8, 8, 8, 0, 8, -1, 8, -1},       {10, 10, 10, -1, 10, 10, -1, -1},
    {10, 10, 10, 10, 10, 10, -1, 10}, {17, 17, 17, 17, -1, -1, -1, -1},
    {10, 10, 10, 10, 10, 10, -1, 10},
};

// The five procedures, in the order the script gives them.
enum Procedure { kLoadProc, kMissionProc, kSaveProc, kLeaveProc, kNetworkProc, kProcCount };

// Everything the menu keeps between calls. There is one instance, so two menus cannot be up at
// once.
struct MenuState {
    MenuPage pages[kMenuPageCount];
    int currentPage = -1;
    int resultCode = kMenuRunning;
    int chosenSlot = -1;
    // One byte more than kMenuNameSize, for the terminator.
    char name[kMenuNameSize + 1] = {};
    u32 program = 0;  // program handle of the calling program
    u32 procedures[kProcCount] = {};
    int titleEscTarget = kPageQuit;
    int shownSet = -1;
    int stack[kMenuStackDepth] = {};
    int depth = 0;
    // Button ids by slot for the column on the screen; -1 marks an empty slot, and the whole array
    // is -1 once the column is deleted.
    int columnIds[kMenuSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int shownPage = -1;     // the page on the screen
    int previousPage = -1;  // the one shown before it (-1: none)
    bool open = false;
    bool paused = false;            // the menu paused the game
    int callerFont = 0;             // the font when the menu opened
    std::vector<int> pendingSaves;  // slots, in the order they were saved
    DisplayBuffer* icon = nullptr;
    DisplayBuffer* corner = nullptr;
};

// Builds a closed menu from the fixed tables. Titles and labels stay empty here, since
// mainMenuOpen fills them.
MenuState freshState() {
    MenuState s;
    for (int i = 0; i < kMenuPageCount; ++i) {
        MenuPage& p = s.pages[i];
        p.picture = kPageRows[i].picture;
        // Only the starting value: mainMenuStart overwrites the flags of the pages that depend on
        // the script's procedures.
        p.enabled = kInitialEnabled[i];
        p.init = kPageRows[i].init;
        p.update = kPageRows[i].update;
        p.exit = kPageRows[i].exit;
    }
    return s;
}

MenuState g_menu = freshState();

bool validPage(int page) { return page >= 0 && page < kMenuPageCount; }
bool validSet(int set) { return set >= 0 && set < kMenuButtonSets; }

u8 darkened(u8 colour) { return color_intensity_table[colour][kMenuDarkenColumn]; }

// A column button is named by its page's label; a page whose label is
// missing from the string database is named by its number.
std::string buttonName(int page) {
    // The name is worked out afresh for each use, so a label must not change between buildColumn
    // and deleteColumn, or the button would not be found again. mainMenuOpen therefore clears the
    // labels only after the run has ended.
    const std::string& label = g_menu.pages[page].label;
    return label.empty() ? "menupage" + std::to_string(page) : label;
}

// Creates the buttons of a set and records their ids by slot. It does not touch shownSet, which
// the callers keep in step, and it puts the caller's font and text flags back at the end.
void buildColumn(int set) {
    if (!validSet(set)) return;
    std::vector<u8> normal, highlighted;
    menuButtonImages(kButtonWidth, kButtonHeight, &normal, &highlighted);
    // The shaded image keeps square corners.
    const u8 shade = darkened(color_inverse_map[(3 << 10) | (18 << 5) | 3]);
    // One byte per pixel, 133 x 26 = 3458 bytes, all in the one shade.
    std::vector<u8> disabled(static_cast<size_t>(kButtonWidth) * kButtonHeight, shade);

    const int font = windowGetFont();
    const u32 flags = windowGetTextFlags();
    windowSetFont(103);
    menuSetLabelInk();
    windowSetTextFlags(kMenuTextFlags);
    // The ids without gaps, as the group call below takes a count and an array; columnIds cannot
    // serve because it has -1 entries.
    std::vector<int> ids;
    for (int slot = 0; slot < kMenuSlots; ++slot) {
        // Cleared before the test below, so that an empty slot does not keep the id of an earlier
        // column.
        g_menu.columnIds[slot] = -1;
        const int page = kButtonSets[set][slot];
        if (!validPage(page)) continue;
        const MenuPage& p = g_menu.pages[page];
        const std::string name = buttonName(page);
        // The position follows the slot and not the number of buttons made, so an empty slot
        // leaves a gap. Slot 2 lies at y = 101 + 32 * 2 = 165.
        windowAddButton(name.c_str(), kMenuColumnX, kMenuColumnY + kMenuColumnStep * slot,
                        kButtonWidth, kButtonHeight, kColumnButtonFlags);
        const int id = windowGetButtonId(name.c_str());
        if (p.enabled) {
            windowSetButtonImages(name.c_str(), highlighted.data(), normal.data(), nullptr,
                                  kButtonWidth, kButtonHeight, kButtonWidth);
        } else {
            // The same picture for both states, so a disabled button looks alike pressed or
            // released.
            windowSetButtonImages(name.c_str(), disabled.data(), disabled.data(), nullptr,
                                  kButtonWidth, kButtonHeight, kButtonWidth);
            windowEnableButton(name.c_str(), 0);
        }
        // The page number is the callback's code, which is how menuButtonCode knows the page that
        // was asked for.
        windowSetButtonCallback(name.c_str(), menuButtonCode, page);
        windowDrawButtonText(name.c_str(), p.label.c_str(), 0, 0, 0, 0);
        if (!p.enabled && id >= 0) {
            // Shaded in both states, and the mouse cannot press it.
            WinRecord* window = nullptr;
            // The images are taken from the button's own record, so the lookup must succeed first;
            // without a record the button is still disabled below.
            if (const ButtonRecord* b = buttonFind(id, &window))
                button_set_disabled_images(id, b->up, b->down, b->hover);
            button_disable(id);
        }
        g_menu.columnIds[slot] = id;
        if (id >= 0) ids.push_back(id);
    }
    if (!ids.empty()) button_make_radio_group(static_cast<int>(ids.size()), ids.data());
    windowSetFont(font);
    windowSetTextFlags(flags);
}

// Removes the buttons of a set by name and blacks out their places. It must be given the set that
// is on the screen, and the caller then has to set shownSet.
void deleteColumn(int set) {
    if (!validSet(set)) return;
    for (int slot = 0; slot < kMenuSlots; ++slot) {
        const int page = kButtonSets[set][slot];
        if (!validPage(page)) continue;
        windowDeleteButton(buttonName(page).c_str());
        // Slots used by this set are painted black, since the set shown next may leave them empty.
        windowFillRect(kMenuColumnX, kMenuColumnY + kMenuColumnStep * slot, kButtonWidth,
                       kButtonHeight, 0.0f, 0.0f, 0.0f);
    }
    for (int& id : g_menu.columnIds) id = -1;
}

// The column buttons of a page shown pressed or released, without
// notification.
void setPageButtons(int page, int on) {
    // No column is up before the menu is drawn or after it has closed, and then there is nothing
    // to press.
    if (!validSet(g_menu.shownSet)) return;
    for (int slot = 0; slot < kMenuSlots; ++slot)
        if (kButtonSets[g_menu.shownSet][slot] == page && g_menu.columnIds[slot] >= 0)
            button_set_state(g_menu.columnIds[slot], on, 0);
}

// Esc goes to the target of the shown set's slot that holds the current
// page. A page without one (the quit pages, a page of no slot) goes back
// to the page shown before it, unless the page is being left already.
void applyEscRule(int key) {
    if (key != keycode::kEscape || !validSet(g_menu.shownSet)) return;
    const int set = g_menu.shownSet;
    for (int slot = 0; slot < kMenuSlots; ++slot) {
        // Both conditions must hold: a slot with the page but a target of -1 does not end the
        // search, and the rule falls through to the previous page. In set 0, page 5 sits in slot 3
        // with target 0, so Esc on the options page leads to the title page.
        if (kButtonSets[set][slot] == g_menu.currentPage && kEscTargets[set][slot] != -1) {
            g_menu.currentPage = kEscTargets[set][slot];
            return;
        }
    }
    // With no previous page, as when the menu was opened directly on this one, Esc changes
    // nothing.
    if (g_menu.currentPage == g_menu.shownPage && validPage(g_menu.previousPage))
        g_menu.currentPage = g_menu.previousPage;
}

int inSpace() { return frontendGameHooks().inSpace(); }

// Draws what stays the same from page to page: the caption, the button column and two animations.
// It draws into the current window, so takeScreen must have selected it. mainMenuRun destroys both
// animation buffers after the loop.
void drawFrame() {
    windowSetFont(104);
    windowSetTextColor(0.22f, 1.0f, 0.22f);
    windowFillRect(458, 62, 124, 20, 0.0f, 0.0f, 0.0f);
    windowPrint(gameTextString(227).c_str(), 458, 62, 124, 20, kJustifyCentre);
    buildColumn(g_menu.shownSet);
    const int window = windowGetCurrentId();
    g_menu.icon = createFlicBuffer(window, "mainicon.flc", 52, 60, 24, 24);
    g_menu.corner = createFlicBuffer(window, "mainnern.flc", 450, 369, 141, 52);
}

// Makes the full-screen window current and draws the menu's backdrop. A non-null player means
// space flight, where the ship screen is pushed and the shared systems state is claimed;
// releaseScreen must be called with the same player to undo the matching half.
void takeScreen(ShipRecord* player) {
    SystemsState& s = systemsState();
    if (player) {
        infobarClose();
        windowSelect("fullscreen");
        shipPushScreen(player, -1, 0, 0, 0, 0);
        // Registered while the ship's screen is taken, so the death or deletion of the ship is
        // reported during the menu; releaseScreen removes both.
        shipDiedCallback(systemsShipDiedCallback);
        shipDeleteCallback(systemsShipDeletedCallback);
        s.systemsAbortFlag = 0;
        s.systemsActiveFlag = 1;
        s.systemsInterfaceShip = player;
        keySetFireKeysEnabled(0);
        s.systemsBridgeAfterWarp = 0;
        shipGameHooks().setStationView(nullptr);
        viewSetCurrent(nullptr);
        windowDeleteRegion(nullptr);
        color_push_palette();
        windowDisplay("main.gfx");
        return;
    }
    color_push_palette();
    windowSelect("fullscreen");
    // The inverse colour map is rebuilt from the picture's palette only if the picture was shown.
    // buildColumn looks its shade up in that map, so this has to come before drawFrame.
    if (windowDisplay("main.gfx")) color_build_inverse_map(pictureGetPalette(), nullptr);
    s.systemsAbortFlag = 0;
}

// Undoes takeScreen and selects the window that was current before the menu.
void releaseScreen(ShipRecord* player, int rememberedWindow) {
    SystemsState& s = systemsState();
    if (player) {
        // Read before the flag is cleared further down. On an abort the palette, the ship's screen
        // and the bridge are left alone here, and just the registrations and flags are undone.
        const bool aborted = s.systemsAbortFlag != 0;
        if (!aborted) color_pop_palette();
        s.systemsActiveFlag = 0;
        infobarClose();
        if (!aborted) {
            shipPopScreen(player);
            // A ship that is warping out or in hyperspace does not enter the bridge now;
            // systemsBridgeAfterWarp records that instead.
            if (player->flags & (kShipWarpingOut | kShipHyperspace))
                s.systemsBridgeAfterWarp = 1;
            else
                shipEnterBridge(player);
        }
        shipRemoveDiedCallback(systemsShipDiedCallback);
        shipRemoveDeleteCallback(systemsShipDeletedCallback);
        s.systemsAbortFlag = 0;
        s.systemsInterfaceShip = nullptr;
        keySetFireKeysEnabled(1);
        windowSelectIndex(rememberedWindow);
        return;
    }
    color_pop_palette();
    s.systemsAbortFlag = 0;
    // If the old window can no longer be selected, there is nothing to clear or redraw.
    if (!windowSelectIndex(rememberedWindow)) return;
    if (u8* buffer = windowGetBuffer()) {
        // Blanks the window, one byte per pixel, and draws it.
        std::memset(buffer, 0, static_cast<size_t>(windowGetWidth()) * windowGetHeight());
        wm_draw(windowGetCurrentId());
    }
}

// The choice to its procedure; then the saves made meanwhile, which start
// on top of it and so run first, the earliest first.
void handOver(int result) {
    // Looked up from the handle only now, after the menu has closed. A null result is harmless to
    // the calls below, as menuCallScriptProc returns at once without a program.
    ScriptProgram* program = interpretProgramFromHandle(g_menu.program);
    const u32* procs = g_menu.procedures;
    switch (result) {
        case kMenuResultQuit:
            mmSetEnabled(0);
            menuCallScriptProc(program, procs[kLeaveProc], 1, kMenuArgInt);
            break;
        // A new game is a load with slot -1, which menuButtonCode stores as the chosen slot.
        case kMenuResultLoad:
        case kMenuResultNewGame:
            debug_printf("Loading saved game\n");
            menuCallScriptProc(program, procs[kLoadProc], g_menu.chosenSlot, kMenuArgInt);
            break;
        case kMenuResultMission:
            menuCallScriptProc(program, procs[kMissionProc],
                               reinterpret_cast<intptr_t>(g_menu.name), kMenuArgText);
            break;
        case kMenuResultResume:
            menuCallScriptProc(program, procs[kLeaveProc], 0, kMenuArgInt);
            break;
        case kMenuResultQuitMission:
            menuCallScriptProc(program, procs[kLeaveProc], -1, kMenuArgInt);
            break;
        case kMenuResultNetwork:
            menuCallScriptProc(program, procs[kNetworkProc],
                               reinterpret_cast<intptr_t>(networkGetMissionFile()), kMenuArgText);
            break;
        // An unknown result starts no procedure of its own, but the queued saves below are still
        // started.
        default:
            break;
    }
    // Walks the queue backwards because the last one started runs first. With saves in slots 3 and
    // then 5, the start order is choice, 5, 3, and the run order is 3, 5, choice.
    for (auto it = g_menu.pendingSaves.rbegin(); it != g_menu.pendingSaves.rend(); ++it)
        menuCallScriptProc(program, procs[kSaveProc], *it, kMenuArgInt);
    g_menu.pendingSaves.clear();
}

// Drops the handles and queued saves, so that nothing of this script carries over to the next
// menu.
void forgetProgram() {
    g_menu.program = 0;
    for (u32& p : g_menu.procedures) p = 0;
    g_menu.pendingSaves.clear();
}

}  // namespace

void mainMenuInit() {}

// The checks come before the first write to g_menu, so a refused call leaves an open menu and its
// procedures as they were.
void mainMenuStart(ScriptProgram* program, u32 loadProc, u32 missionProc, u32 saveProc,
                   u32 leaveProc, u32 networkProc, i32 buttonSet, i32 startPage) {
    if (!validSet(buttonSet)) {
        debug_printf("mainmenu: no button set %d\n", buttonSet);
        return;
    }
    if (startPage != -1 && !validPage(startPage)) {
        debug_printf("mainmenu: no page %d to start on\n", startPage);
        return;
    }
    // A second menu from inside the first (a script of another program)
    // would share the one menu state.
    if (g_menu.open) {
        debug_printf("mainmenu: the menu is already open\n");
        return;
    }
    // The handle is kept in place of the pointer, and handOver resolves it again after the loop.
    g_menu.program = interpretProgramHandle(program);
    g_menu.procedures[kLoadProc] = loadProc;
    g_menu.procedures[kMissionProc] = missionProc;
    g_menu.procedures[kSaveProc] = saveProc;
    g_menu.procedures[kLeaveProc] = leaveProc;
    g_menu.procedures[kNetworkProc] = networkProc;
    MenuPage* pages = g_menu.pages;
    // The save page is enabled even without a save procedure; in that case menuQueueSave queues
    // nothing.
    pages[kPageSave].enabled = 1;
    // New game and load depend on the same procedure, so they are enabled or shaded together.
    pages[kPageNewGame].enabled = pages[kPageLoad].enabled = loadProc != 0;
    pages[kPageQuitGame].enabled = leaveProc != 0;
    pages[kPageMultiplayer].enabled = networkProc != 0;
    pages[kPageMissions].enabled = missionProc != 0;
    mainMenuOpen(startPage == -1 ? kPageTitle : startPage, buttonSet);
}

// Opens the menu without touching the procedures or the enabled flags, which must already be set.
// Bad arguments or a menu that is already open make it return silently.
void mainMenuOpen(int startPage, int buttonSet) {
    if (!validSet(buttonSet) || !validPage(startPage) || g_menu.open) return;
    for (int i = 0; i < kMenuPageCount; ++i) {
        MenuPage& p = g_menu.pages[i];
        p.title = gameTextString(kPageRows[i].title);
        // Page 4 has title entry 235 and label entry 234, page 1 uses entry 231 for both, and page
        // 19 gets an empty label.
        const int label = kPageRows[i].label;
        p.label =
            label == kNoLabel ? "" : gameTextString(label == kSame ? kPageRows[i].title : label);
    }
    g_menu.titleEscTarget = buttonSet == 1 ? kPageResume : kPageQuit;
    g_menu.shownSet = buttonSet;
    // Raised for exactly as long as the run lasts; it is what turns away a second menu opened from
    // inside the loop.
    g_menu.open = true;
    mainMenuRun(startPage);
    g_menu.open = false;
    for (MenuPage& p : g_menu.pages) {
        p.title.clear();
        p.label.clear();
    }
}

// Sets the screen up, loops until there is a result, then takes everything down before the script
// hears of it. Expects mainMenuOpen to have filled the texts and chosen shownSet.
void mainMenuRun(int startPage) {
    ShipRecord* player = nullptr;
    if (inSpace()) {
        player = shipGetPlayer();
        // In space without a player ship no menu is shown and no procedure is started.
        if (!player) {
            forgetProgram();
            return;
        }
    }
    // The screen is shown once a frame at most while the menu is up.
    const u32 presentInterval = video_set_present_interval(kSimulationStep);
    const int font = windowGetFont();
    g_menu.callerFont = font;
    windowSetTextFlags(kMenuTextFlags);
    g_menu.currentPage = startPage;
    g_menu.resultCode = kMenuRunning;
    g_menu.chosenSlot = -1;
    g_menu.name[0] = '\0';
    g_menu.paused = !networkIsOpen();
    if (g_menu.paused) menuPauseGame(1);

    // Remembered before takeScreen selects the full-screen window, so that releaseScreen can
    // return to it.
    const int rememberedWindow = windowGetCurrent();
    mouseLoad("default.mdf");
    mouseRefresh();
    mouse_show();
    takeScreen(player);
    drawFrame();

    g_menu.previousPage = -1;
    // A reference to the shared field, not a copy, because applyEscRule compares the current page
    // with it.
    int& shown = g_menu.shownPage;
    shown = g_menu.currentPage;
    menuSwitchPage(-1, shown);
    shown = g_menu.currentPage;
    windowRaise();
    windowRefresh();
    mouseRefresh();

    SystemsState& s = systemsState();
    // Cleared after the set-up, so that a flag left over from earlier does not end the loop on its
    // first pass.
    s.systemsAbortFlag = 0;
    s.systemsLeaveFlag = 0;
    s.systemsScreenExitFlag = 0;
    while (g_menu.resultCode == kMenuRunning) {
        // Taken before the poll, so the wait at the end of the pass counts from the start of the
        // pass and not from the end of its work.
        const u32 passStart = host::ticks();
        const int key = windowGetInput();
        // The game wants the screen back: this counts as a resume, and the page does not see the
        // key of this pass.
        if (s.systemsAbortFlag || s.systemsLeaveFlag) {
            g_menu.resultCode = kMenuResultResume;
            break;
        }
        // A result set during the poll ends the loop here, before a page change or the page's
        // update can act on it.
        if (g_menu.resultCode != kMenuRunning) break;
        if (g_menu.currentPage != shown) {
            // Input still queued was meant for the old page and is dropped before the new one
            // appears.
            while (input_get_event() != -1) {
            }
            const int left = shown;
            menuSwitchPage(shown, g_menu.currentPage);
            g_menu.previousPage = left;
            shown = g_menu.currentPage;
        }
        const MenuPage* page = menuPage(g_menu.currentPage);
        // A page without an update, or whose update returns 0, leaves the key to the Esc rule; any
        // other return value means the page has used it.
        if (!page || !page->update || page->update(key) == 0) applyEscRule(key);
        // Nothing waiting: the next pass comes with the next frame, or with
        // input before it.
        if (key == -1 && g_menu.resultCode == kMenuRunning)
            inputWaitForFrame(passStart, kSimulationStep);
    }

    s.systemsLeaveFlag = 0;
    s.systemsScreenExitFlag = 0;
    // The page's exit callback runs while the window, the column and the texts still exist.
    menuSwitchPage(shown, -1);
    shown = g_menu.previousPage = -1;
    color_set_black_palette();
    // Must come before shownSet is cleared, since the set tells which buttons to delete.
    deleteColumn(g_menu.shownSet);
    g_menu.shownSet = -1;
    destroyDisplayBuffer(&g_menu.icon);
    destroyDisplayBuffer(&g_menu.corner);
    // Forgets sets still on the stack when the menu closes from a replaced column; the next menu
    // must start with an empty stack.
    g_menu.depth = 0;
    releaseScreen(player, rememberedWindow);
    video_set_present_interval(presentInterval);
    menuPauseGame(0);
    mouseLoad("vondrake.mdf");
    // Called once the screen is back with its owner, and before forgetProgram clears the handles
    // it needs.
    handOver(g_menu.resultCode);
    forgetProgram();
    windowSetFont(font);
    windowResetTextStyle();
}

// The old page's exit comes first, then the new background and title, then the new page's init, so
// that what init draws lies on top. An invalid old or new page skips its half, which is how the
// loop opens and closes with -1.
void menuSwitchPage(int oldPage, int newPage) {
    if (validPage(oldPage)) {
        const MenuPage& p = g_menu.pages[oldPage];
        if (p.exit) p.exit();
        setPageButtons(oldPage, 0);
    }
    if (!validPage(newPage)) return;
    const MenuPage& p = g_menu.pages[newPage];
    const int font = windowGetFont();
    if (p.picture)
        menuShowPicture(p.picture, kPageX, kPageY);
    else
        windowFillRect(kPageX, kPageY, kPageWidth, kPageHeight, 0.0f, 0.0f, 0.0f);
    windowSetFont(104);
    windowSetTextFlags(kMenuTextFlags);
    windowSetTextColor(0.36f, 1.0f, 1.0f);
    windowFillRect(kTitleX, kTitleY, kTitleWidth, kTitleHeight, 0.0f, 0.0f, 0.0f);
    windowPrint(p.title.c_str(), kTitleX, kTitleY, kTitleWidth, kTitleHeight, kJustifyCentre);
    windowResetTextStyle();
    // The font is put back before init, so a page starts with the font that was current before the
    // title was printed.
    windowSetFont(font);
    if (p.init && p.init()) windowRefresh();
    // Done after init because an init may push or pop a button set, and the press has to reach the
    // column that is then shown. It sends no notification, so menuButtonCode is not triggered by
    // it.
    setPageButtons(newPage, 1);
}

// Acts on the press only and merely records the wish; the loop does the switching or closing.
void menuButtonCode(i32 code, int state) {
    if (state != 0) return;
    // A disabled page is refused here too, whatever state its button is in.
    if (validPage(code) && !g_menu.pages[code].enabled) return;
    // A new game has no page to visit from the column: it ends the menu at once, with slot -1 and
    // an empty name.
    if (code == kPageNewGame) {
        g_menu.chosenSlot = -1;
        g_menu.name[0] = '\0';
        g_menu.resultCode = kMenuResultNewGame;
    } else if ((code >= 2 && code <= 9) || (code >= 11 && code <= 18)) {
        g_menu.currentPage = code;
    } else if (code == kPageResume || code == kPageBackToGame) {
        g_menu.resultCode = kMenuResultResume;
    } else {
        debug_printf("No button code for %d\n", code);
    }
}

// A full stack refuses the new set and leaves the column as it is. Pushing set 3 over set 0 stores
// 0 in stack[0], makes the depth 1 and shows set 3.
void menuButtonStackPush(int set) {
    if (g_menu.depth >= kMenuStackDepth) {
        debug_printf("Button Stack overflow!\n");
        return;
    }
    if (!validSet(set)) return;
    // Without a shown set there is nothing to keep, so the depth stays the same.
    if (validSet(g_menu.shownSet)) {
        g_menu.stack[g_menu.depth] = g_menu.shownSet;
        deleteColumn(g_menu.shownSet);
        ++g_menu.depth;
    }
    g_menu.shownSet = set;
    buildColumn(set);
}

void menuButtonStackPop() {
    if (g_menu.depth == 0) {
        debug_printf("Button Stack Underflow!\n");
        return;
    }
    --g_menu.depth;
    // The shown set is deleted while shownSet still names it; only then is the kept set read back
    // and built.
    deleteColumn(g_menu.shownSet);
    g_menu.shownSet = g_menu.stack[g_menu.depth];
    buildColumn(g_menu.shownSet);
}

// For texts and floats the argument carries a pointer, which must not be null for a float since it
// is read here. An unknown kind starts nothing.
void menuCallScriptProc(ScriptProgram* program, u32 procedure, intptr_t argument, int kind) {
    if (!program || procedure == 0) return;
    ScriptArg arg;
    switch (kind) {
        case kMenuArgText:
            arg = ScriptArg::string(reinterpret_cast<const char*>(argument));
            break;
        case kMenuArgFloat:
            arg = ScriptArg::real(*reinterpret_cast<const float*>(argument));
            break;
        case kMenuArgInt:
            arg = ScriptArg::integer(static_cast<i32>(argument));
            break;
        default:
            debug_printf("menuCallScriptProc: no argument kind %d\n", kind);
            return;
    }
    interpretStartProc(program, procedure, &arg, 1);
}

int menuCurrentPage() { return g_menu.currentPage; }
// The number is not checked here; the loop picks it up on its next pass.
void menuSetCurrentPage(int page) { g_menu.currentPage = page; }
int menuResultCode() { return g_menu.resultCode; }
// Any value other than kMenuRunning ends the loop, and handOver then acts on it.
void menuSetResultCode(int code) { g_menu.resultCode = code; }
int menuChosenSlot() { return g_menu.chosenSlot; }
void menuSetChosenSlot(int slot) { g_menu.chosenSlot = slot; }
char* menuNameBuffer() { return g_menu.name; }

// Appending to the emptied buffer writes at most 64 characters and always a terminator, which fits
// its 65 bytes. A null text leaves the name empty.
void menuSetName(const char* text) {
    g_menu.name[0] = '\0';
    if (!text) return;
    std::strncat(g_menu.name, text, kMenuNameSize);
}

int menuTitleEscTarget() { return g_menu.titleEscTarget; }
u32 menuSaveProcedure() { return g_menu.procedures[kSaveProc]; }

// Without a save procedure the request is dropped. The same slot may be queued twice and is then
// started twice.
void menuQueueSave(int slot) {
    if (g_menu.procedures[kSaveProc] != 0) g_menu.pendingSaves.push_back(slot);
}

bool menuPausedGame() { return g_menu.paused; }
int menuCallerFont() { return g_menu.callerFont; }
bool menuIsOpen() { return g_menu.open; }
// Points into g_menu, so the record's texts are empty again once the menu has closed.
const MenuPage* menuPage(int page) { return validPage(page) ? &g_menu.pages[page] : nullptr; }
int menuShownSet() { return g_menu.shownSet; }

int menuColumnButtonId(int slot) {
    return slot >= 0 && slot < kMenuSlots ? g_menu.columnIds[slot] : -1;
}

int menuStackDepth() { return g_menu.depth; }

// The buffers are destroyed first, because the assignment below overwrites the only pointers
// g_menu has to them.
void mainMenuReset() {
    destroyDisplayBuffer(&g_menu.icon);
    destroyDisplayBuffer(&g_menu.corner);
    g_menu = freshState();
}
