/*
 * Builds two teams of ships from a catalogue and turns them into two script arrays for the custom
 * mission. The state sits in g_create, and the three scroll lists show pointers into the strings
 * kept there, so a change to a ship vector has to be followed by a reload. Choosing in a list runs
 * onSelect, which decides the team buttons on the page; a button runs createMissionButton, which
 * passes on to addShip, removeShip, back or start. Init makes the lists and buttons, update polls
 * them, and exit takes them down before it clears the strings.
 */
#include "frontend/menucreate.h"

#include "frontend/mainmenu.h"
#include "frontend/menulists.h"
#include "frontend/menupages.h"
#include "krx/core/debug.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "ship/core/shipalias.h"
#include "toolkit/controls.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kListFont = 100;
constexpr u32 kButtonFlags = 32;

// The lists: team 1 (the menu's shared list), team 2, the catalogue.
enum { kTeam1, kTeam2, kCatalogue, kLists };
struct ListPlace {
    int x, y, width, height;
};
// Indexed by the enum above, whose first two values also index g_create.team. The catalogue box
// ends level with team 2's: 118 + 207 = 239 + 86 = 325.
constexpr ListPlace kPlaces[kLists] = {
    {56, 118, 158, 86}, {56, 239, 158, 86}, {243, 118, 145, 207}};

// Button codes.
constexpr int kAddTeam1 = 1, kAddTeam2 = 2, kRemoveTeam1 = 3, kRemoveTeam2 = 4, kBack = 5,
              kStart = 6;

// Start-button bits.
constexpr int kStartShown = 2, kBackShown = 1;

struct CreateState {
    std::vector<std::string> catalogue;  // ship class names
    std::vector<std::string> team[2];
    // Bare pointers into the catalogue and team strings, good until those vectors next change.
    std::vector<const char*> items[kLists];
    int total = 0;
    int phase = 0;
    // Page init and exit leave both handles alone, so they outlive the page they were made on.
    int team1Handle = -1;
    int team2Handle = -1;
    int buttonMode = 0;
    int startBits = 0;
    bool shown = false;  // the page is up
    ScrollDevice* scroll[kLists] = {};
    ListDevice* list[kLists] = {};
    TextBox message;
    // An empty name means the button is not on the page; removeButton and showBack go by that.
    std::string teamButtons[4];  // add 1, add 2, remove 1, remove 2 (names)
    std::string startName, backName;
};
CreateState g_create;

// 31 << 5 = 992 sets the five green bits and leaves red and blue at zero.
u32 green() { return color_inverse_map[31 << 5] | kTextFlagTransparent; }

void showMessage(int entry) {
    textBoxPrint(&g_create.message, gameTextString(entry).c_str(), green());
}

// Has to run again after a push_back or an erase: either can move the strings, and a short string
// keeps its characters inside the object, so an old c_str() may dangle.
void fillItems(int which) {
    std::vector<const char*>& items = g_create.items[which];
    items.clear();
    const std::vector<std::string>& source =
        which == kCatalogue ? g_create.catalogue : g_create.team[which];
    for (const std::string& s : source) items.push_back(s.c_str());
}

// The list shows its items again, from the top.
void reload(int which, bool empty = false) {
    // Blanks the list but keeps the strings: start() hides the catalogue this way, and a plain
    // reload in back() restores it.
    if (empty)
        g_create.items[which].clear();
    else
        fillItems(which);
    setScrollListItems(g_create.scroll[which], g_create.list[which], g_create.items[which].data(),
                       static_cast<int>(g_create.items[which].size()), 0, kListFont);
    scrollSetPosition(g_create.scroll[which], 0);
    scrollListDraw(g_create.list[which]);
}

void topAndFirst(int which) {
    scrollListDrawAt(g_create.list[which], 0);
    scrollSetPosition(g_create.scroll[which], 0);
    // An empty list has no row 0 to select, so it is just scrolled.
    if (!g_create.items[which].empty()) scrollListSelect(g_create.list[which], 0);
}

void clearSelection(int which) { scrollListClearSelection(g_create.list[which]); }

// ---- buttons ------------------------------------------------------------------------------

void buttonCallback(i32 code, int state) { createMissionButton(code, state); }

// The same name ties together the window button, its label and its callback, and is kept through
// the pointer so that removeButton can find the button later. The number gives the two add
// buttons, and the two remove buttons, names of their own.
void addButton(std::string* name, const std::string& label, int font, int x, int y, int width,
               int height, int code, bool numbered, int number) {
    *name = numbered ? menuFormatNumbered(label.c_str(), number) : label;
    // An empty name would read as no button, so a missing text gets a name made from the code,
    // such as createbutton5 for Back.
    if (name->empty()) *name = "createbutton" + std::to_string(code);
    windowAddButton(name->c_str(), x, y, width, height, kButtonFlags);
    menuAddButton(name->c_str(), label.c_str(), font, x, y, width, height);
    windowSetButtonCallback(name->c_str(), buttonCallback, code);
}

void removeButton(std::string* name) {
    if (name->empty()) return;
    windowDeleteButton(name->c_str());
    // Clearing the name makes a second call do nothing, which lets setMode and the exit run over
    // all four team buttons whichever are up.
    name->clear();
}

// The team buttons of a mode: the add buttons (1), the remove buttons (2)
// or none (0).
void setMode(int mode) {
    // Moving between the two team lists keeps the buttons standing. The test relies on buttonMode
    // matching the page, so init sets it to 0 before its setMode(1).
    if (g_create.buttonMode == mode) return;
    for (std::string& name : g_create.teamButtons) removeButton(&name);
    // The places are wiped after the old buttons go and before new ones are added; later, the wipe
    // would erase the new labels.
    windowFillRect(141, 209, 70, 15, 0.0f, 0.0f, 0.0f);
    windowFillRect(141, 329, 70, 15, 0.0f, 0.0f, 0.0f);
    g_create.buttonMode = mode;
    if (mode == 1) {
        addButton(&g_create.teamButtons[0], gameTextString(276), 100, 141, 209, 70, 15, kAddTeam1,
                  true, 1);
        addButton(&g_create.teamButtons[1], gameTextString(277), 100, 141, 329, 70, 15, kAddTeam2,
                  true, 2);
    } else if (mode == 2) {
        addButton(&g_create.teamButtons[2], gameTextString(278), 100, 141, 209, 70, 15,
                  kRemoveTeam1, true, 1);
        addButton(&g_create.teamButtons[3], gameTextString(279), 100, 141, 329, 70, 15,
                  kRemoveTeam2, true, 2);
    }
    // The refresh takes the far corner, not a size: 141 + 70 - 1 = 210 and 209 + 15 - 1 = 223.
    windowRefreshRect(141, 209, 141 + 70 - 1, 209 + 15 - 1);
    windowRefreshRect(141, 329, 141 + 70 - 1, 329 + 15 - 1);
}

void showBack(bool on) {
    if (on && g_create.backName.empty()) {
        addButton(&g_create.backName, gameTextString(281), 101, 289, 392, 116, 20, kBack, false, 0);
        g_create.startBits |= kBackShown;
    } else if (!on && !g_create.backName.empty()) {
        removeButton(&g_create.backName);
        windowFillRect(289, 392, 116, 20, 0.0f, 0.0f, 0.0f);
        windowRefreshRect(289, 392, 289 + 116 - 1, 392 + 20 - 1);
        g_create.startBits &= ~kBackShown;
    }
}

// ---- the lists' callbacks ---------------------------------------------------------------

void onSelect(int which) {
    // One selection across the three lists. This runs in phase 1 too, so picking a ship in one
    // team takes the pick away from the other, and teamArray then has a real index for one team.
    for (int other = 0; other < kLists; ++other)
        if (other != which) clearSelection(other);
    // In phase 1 the message and the absent team buttons must stay as start() left them.
    if (g_create.phase != 0) return;
    showMessage(273);
    if (which == kCatalogue) {
        setMode(1);
        return;
    }
    setMode(2);
    // Follows setMode, which fills in the names. Just the chosen team's button is enabled, as the
    // other list has no selection to remove.
    windowEnableButton(g_create.teamButtons[2].c_str(), which == kTeam1);
    windowEnableButton(g_create.teamButtons[3].c_str(), which == kTeam2);
}

void selectTeam1(int) { onSelect(kTeam1); }
void selectTeam2(int) { onSelect(kTeam2); }
void selectCatalogue(int) { onSelect(kCatalogue); }

// The list number is a template argument because the callback receives a position and nothing
// else. This and listScrolled keep bar and list in step, one for each direction.
template <int Which>
void scrollMoved(int position) {
    if (g_create.list[Which]) scrollListDrawAt(g_create.list[Which], position);
}

template <int Which>
void listScrolled(int top) {
    if (g_create.scroll[Which]) scrollSetPosition(g_create.scroll[Which], top);
}

void makeList(int which, ScrollListPosition scrolled, ListIndexCallback topChanged,
              ScrollListIndex select) {
    fillItems(which);
    const ListPlace& p = kPlaces[which];
    createScrollList(&g_create.scroll[which], &g_create.list[which], p.x, p.y, p.width, p.height,
                     g_create.items[which].data(), static_cast<int>(g_create.items[which].size()),
                     scrolled, nullptr, select, nullptr, kListFont, 0);
    // createScrollList was given the callback from bar to list; this adds the one from list to
    // bar.
    scrollListSetScrollCallback(g_create.list[which], topChanged);
}

// ---- the buttons' work ------------------------------------------------------------------

void addShip(int team) {
    // The limit is for both teams together: with 7 ships in one and 1 in the other, a ninth is
    // refused with a message.
    if (g_create.total >= kCreateMaxShips) {
        showMessage(282);
        return;
    }
    const int chosen = scrollListGetSelected(g_create.list[kCatalogue]);
    if (chosen < 0 || chosen >= static_cast<int>(g_create.catalogue.size())) return;
    // The name is copied and the catalogue keeps its entry, so a team may hold the same class
    // several times.
    g_create.team[team].push_back(g_create.catalogue[static_cast<size_t>(chosen)]);
    reload(team);
    ++g_create.total;
}

void removeShip(int team) {
    std::vector<std::string>& ships = g_create.team[team];
    if (g_create.phase != 0 || ships.empty()) return;
    const int chosen = scrollListGetSelected(g_create.list[team]);
    if (chosen < 0 || chosen >= static_cast<int>(ships.size())) return;
    // Erased by position, not by name, so of two equal ships the chosen row is the one that goes.
    ships.erase(ships.begin() + chosen);
    reload(team);
    --g_create.total;
    if (!ships.empty()) {
        // Row 0 is selected again so the remove button has a ship to act on at the next press.
        topAndFirst(team);
        return;
    }
    // The team is empty and has nothing left to remove, so the choice moves to the catalogue and
    // the add buttons return.
    topAndFirst(kCatalogue);
    setMode(1);
}

void back() {
    g_create.phase = 0;
    // Comes before topAndFirst, which selects a row only if the list has items; start() had
    // emptied it. The teams keep their ships.
    reload(kCatalogue);
    showMessage(273);
    showBack(false);
    clearSelection(kTeam1);
    clearSelection(kTeam2);
    topAndFirst(kCatalogue);
    setMode(1);
}

// A team's array: each ship's load name, then the index chosen in its list.
int teamArray(int team) {
    const int handle = arrayNew();
    // A failed allocation is handed back as the negative handle, with nothing added.
    if (handle < 0) return handle;
    for (const std::string& ship : g_create.team[team])
        arrayAdd(handle, netmiscShipclassToLoadname(ship.c_str()));
    // With two ships and the second one picked, the array is both load names followed by "1".
    arrayAdd(handle, std::to_string(scrollListGetSelected(g_create.list[team])).c_str());
    return handle;
}

void start() {
    const bool bothTeams = !g_create.team[0].empty() && !g_create.team[1].empty();
    if (g_create.phase == 0 && bothTeams) {
        // First press: the selections made while building are dropped, then team 1's first ship is
        // offered as the pick.
        for (int which = 0; which < kLists; ++which) clearSelection(which);
        topAndFirst(kTeam1);
        reload(kCatalogue, true);
        showMessage(272);
        showBack(true);
        setMode(0);
        g_create.phase = 1;
        windowRefresh();
        return;
    }
    // In phase 0 this line is reached when a team is empty, and the press does nothing. In phase 1
    // the arrays are made now, so they hold the selection as it stands at this press.
    if (g_create.phase != 1) return;
    g_create.team1Handle = teamArray(kTeam1);
    g_create.team2Handle = teamArray(kTeam2);
    debug_printf("Team1Handle %d Team2Handle %d\n", g_create.team1Handle, g_create.team2Handle);
    menuSetName(kCustomMissionFile);
    menuSetResultCode(kMenuResultMission);
}

}  // namespace

void createMissionButton(int code, int state) {
    // The handlers below use the page's lists, which exist only while it is shown.
    if (state != 1 || !g_create.shown) return;
    switch (code) {
        case kAddTeam1:
            addShip(kTeam1);
            break;
        case kAddTeam2:
            addShip(kTeam2);
            break;
        case kRemoveTeam1:
            removeShip(kTeam1);
            break;
        case kRemoveTeam2:
            removeShip(kTeam2);
            break;
        case kBack:
            back();
            break;
        case kStart:
            start();
            break;
        default:
            break;
    }
}

void createMissionSelect(int list, int index) {
    if (!g_create.shown || list < 0 || list >= kLists) return;
    // An index the list turns down changes nothing else on the page.
    if (!scrollListSelect(g_create.list[list], index)) return;
    onSelect(list);
}

int createMissionPageInit() {
    menuSetName("");
    g_create.team[0].clear();
    g_create.team[1].clear();
    g_create.total = 0;
    g_create.phase = 0;
    g_create.buttonMode = 0;
    g_create.startBits = 0;
    menuReadFileList(kShipCatalogueFile, &g_create.catalogue, nullptr, nullptr, 0);
    // The file's titles are load names; the page shows class names, and teamArray converts them
    // back.
    for (std::string& ship : g_create.catalogue) ship = netmiscLoadnameToShipclass(ship.c_str());
    g_create.shown = true;
    makeList(kTeam1, scrollMoved<kTeam1>, listScrolled<kTeam1>, selectTeam1);
    makeList(kTeam2, scrollMoved<kTeam2>, listScrolled<kTeam2>, selectTeam2);
    makeList(kCatalogue, scrollMoved<kCatalogue>, listScrolled<kCatalogue>, selectCatalogue);
    // Team 1's list is the menu's shared one while the page is up.
    menuSharedScroll() = g_create.scroll[kTeam1];
    menuSharedList() = g_create.list[kTeam1];
    if (!g_create.catalogue.empty()) scrollListSelect(g_create.list[kCatalogue], 0);
    addButton(&g_create.startName, gameTextString(280), 101, 289, 367, 116, 20, kStart, false, 0);
    g_create.startBits |= kStartShown;
    // Matches the catalogue row selected above, so a ship can be added at once.
    setMode(1);
    TextBox label;
    const u32 colour = green();
    textBoxSet(&label, 54, 97, 66, 17, 102);
    textBoxPrint(&label, gameTextString(274).c_str(), colour);
    textBoxSet(&label, 54, 219, 66, 17, 102);
    textBoxPrint(&label, gameTextString(275).c_str(), colour);
    textBoxSet(&g_create.message, 59, 367, 212, 55, 102);
    showMessage(273);
    // The page covers the whole page area and the title: the switch copies
    // it to the screen, or the page left behind would stay in view there.
    return 1;
}

int createMissionPageUpdate(int key) {
    for (int which = 0; which < kLists; ++which) {
        scrollPollMouse(g_create.scroll[which]);
        scrollListPollMouse(g_create.list[which]);
    }
    // Tested at each update, so adding and removing need not touch the Start button.
    windowEnableButton(g_create.startName.c_str(),
                       !g_create.team[0].empty() && !g_create.team[1].empty());
    // The key is kept from the Esc rule: the column leaves the page.
    return key;
}

int createMissionPageExit() {
    // The shared pointers go first, so that the menu is not left holding a destroyed list.
    menuSharedScroll() = nullptr;
    menuSharedList() = nullptr;
    for (int which = 0; which < kLists; ++which)
        destroyScrollList(&g_create.scroll[which], &g_create.list[which]);
    for (std::string& name : g_create.teamButtons) removeButton(&name);
    removeButton(&g_create.startName);
    removeButton(&g_create.backName);
    // Cleared after the lists are destroyed, because their items point into these strings.
    g_create.catalogue.clear();
    g_create.team[0].clear();
    g_create.team[1].clear();
    for (std::vector<const char*>& items : g_create.items) items.clear();
    g_create.buttonMode = 0;
    g_create.startBits = 0;
    g_create.shown = false;
    return 0;
}

int menuGetTeam1Handle() { return g_create.team1Handle; }
int menuGetTeam2Handle() { return g_create.team2Handle; }

CreateMissionView createMissionView() {
    CreateMissionView v;
    v.catalogue = g_create.catalogue;
    v.team[0] = g_create.team[0];
    v.team[1] = g_create.team[1];
    v.phase = g_create.phase;
    v.buttonMode = g_create.buttonMode;
    v.total = g_create.total;
    return v;
}

void menuCreateReset() {
    // Team 1's list may be the shared list: it goes once, from here.
    if (menuSharedList() == g_create.list[kTeam1]) {
        menuSharedScroll() = nullptr;
        menuSharedList() = nullptr;
    }
    for (int which = 0; which < kLists; ++which)
        destroyScrollList(&g_create.scroll[which], &g_create.list[which]);
    // Overwrites the list pointers, so the lists have to be destroyed first. The handles return to
    // -1 here.
    g_create = CreateState{};
}
