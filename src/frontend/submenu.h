// The bridge's key submenus: temporary ASCII key lists pushed over the
// bridge's list that bind digits or letters to item slots of the
// key-function table, shown on the bridge panel (shields, power, damage
// control, communications targets, alert, stations, sub-targets, weapons;
// the adjust submenu that steps a resource's level up and down).
// Stand-in until the module is built: every routine records its name in
// keySubmenuStandIn().calls ("keyShieldFacing(2)") and does nothing else,
// but a list opened as a submenu goes on the key stack, closing pops the
// lists above the bridge's and keyResetSubmenu clears the script keys;
// keySubmenuResource answers what a test sets. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

struct KeyList;
struct ShipResource;

// Closes any open submenu and clears the script keys (key slot 48).
void keyResetSubmenu();
// Closes the submenu when the key stack is deeper than 1.
void keyPopSubmenu();
// Shows a filled list as a submenu (refreshed every second when asked).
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

struct KeySubmenuStandIn {
    std::vector<std::string> calls;
    ShipResource* resource = nullptr;
};
KeySubmenuStandIn& keySubmenuStandIn();
void keySubmenuStandInReset();
