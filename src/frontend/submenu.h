// The bridge's key submenus: temporary key lists pushed over the bridge's
// list that bind digit or letter keys to item slots of the key-function
// table, shown on the bridge panel that can show mode 8 (shields, power,
// damage control, communications targets, alert, stations, sub-targets,
// weapons). While one is shown the interface "main" is in mode 8; it gets
// its mode back when the submenu closes: after the display time of a
// message line, on Esc (slot 48), when an item is chosen or when the ship
// that owns its resource dies (the key-function table's died callback).
// The adjust submenu shows one resource's power or damage-control priority
// as bars and binds two keys that step it up and down (and 't' that
// switches it on or off). Script key sets use the same panel
// (station/scriptkey.h).
#pragma once

#include <string>

#include "host/types.h"

struct KeyList;
struct ShipRecord;
struct ShipResource;

constexpr int kSubmenuPanelMode = 0x8;
constexpr int kSubmenuNames = 32;     // the names table
constexpr int kSubmenuNameSize = 32;  // 31 characters and the terminator
constexpr int kSubmenuStep = 50;
constexpr int kDamageControlStep = 500000;

// Closes any open submenu and clears the script keys (key slot 48).
void keyResetSubmenu();
// Closes the submenu when the key stack is deeper than 1.
void keyPopSubmenu();
// Shows a filled list as a submenu (refreshed every second when asked);
// Esc is bound to close it.
void keySubmenuOpen(KeyList* list, int refresh);
// Turns the submenu on top into the adjust submenu of its resource.
void keySubmenuAdjust();
// The submenu of a script key set: the close timer cancelled, its title
// (copied), no resource.
void keySubmenuPrepare(const char* title);
// Forgets any saved interface mode of the submenu panel (the key-function
// table's start).
void keySubmenuForgetMode();
// The resource the open submenu adjusts, or null.
ShipResource* keySubmenuResource();
// Redraws the panel; the timed refresh and the close timer's routine.
void keySubmenuDraw();
void keySubmenuRefresh();
void keySubmenuTimeout();

// The key functions that open a submenu.
void keyShieldsSubmenu();        // slot 40
void keyDamageControlSubmenu();  // 41
void keyPowerSubmenu();          // 42
void keyCommSubmenu();           // 43
void keyAlertSubmenu();          // 44
void keyStationsSubmenu();       // 45
void keySubtargetSubmenu();      // 46
void keyWeaponsSubmenu();        // 133
// The items of the submenus: the adjust submenu's value up and down (49,
// 50), a shield facing 0-5 (55-60), a power item 0-9 (61-70), a
// damage-control item 0-9 (71-80), a sub-target item 0-7 (92-99), the
// communications list scrolled down (1, slot 154) or up (0, slot 155).
void keySubmenuValueUp();
void keySubmenuValueDown();
void keyShieldFacing(int item);
void keyPowerItem(int item);
void keyDamageControlItem(int item);
void keySubtargetItem(int item);
void keySubmenuScroll(int down);

// The open submenu as tests see it.
struct KeySubmenuView {
    int kind = 0;  // 0 list, 1 adjust
    const char* title = nullptr;
    ShipResource* resource = nullptr;
    int step = kSubmenuStep;
    int toggleShown = 1;
    i32 savedMode = -1;
    int scroll = 0;
    bool closeTimer = false;
    bool refreshTimer = false;
};
KeySubmenuView keySubmenuView();
// The names table's entry (item order of the power and damage-control
// submenus).
const char* keySubmenuName(int item);

// A seam for tests: every entry point above names its call to the sink
// ("keyPowerItem(3)", "keySubmenuOpen(1)"); none by default.
using KeySubmenuTraceSink = void (*)(const std::string& call);
void keySubmenuSetTraceSink(KeySubmenuTraceSink sink);

// Everything back to the start, timers cancelled, no sink (tests).
void keySubmenuReset();
