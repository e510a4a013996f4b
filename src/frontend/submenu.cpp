#include "frontend/submenu.h"

#include "frontend/key.h"
#include "station/scriptkey.h"

namespace {

KeySubmenuStandIn g_submenu;

void record(const char* routine, const std::string& args = "") {
    g_submenu.calls.push_back(std::string(routine) + "(" + args + ")");
}

// A list shown as a submenu goes on the key stack, and closing pops what
// lies above the bridge's list, so that no list is lost.
void popAbove() {
    while (keyStackDepth() > 1) keyFreeList(keyStackPop());
}

}  // namespace

void keyResetSubmenu() {
    record("keyResetSubmenu");
    popAbove();
    keyScriptClear();
}
void keyPopSubmenu() {
    record("keyPopSubmenu");
    popAbove();
}
void keySubmenuOpen(KeyList* list, int refresh) {
    record("keySubmenuOpen", std::to_string(refresh));
    if (!keyStackPush(list)) keyFreeList(list);
}
void keySubmenuAdjust() { record("keySubmenuAdjust"); }
void keySubmenuPrepare(const char* title) { record("keySubmenuPrepare", title ? title : ""); }
void keySubmenuForgetMode() { record("keySubmenuForgetMode"); }
ShipResource* keySubmenuResource() { return g_submenu.resource; }

void keyShieldsSubmenu() { record("keyShieldsSubmenu"); }
void keyDamageControlSubmenu() { record("keyDamageControlSubmenu"); }
void keyPowerSubmenu() { record("keyPowerSubmenu"); }
void keyCommSubmenu() { record("keyCommSubmenu"); }
void keyAlertSubmenu() { record("keyAlertSubmenu"); }
void keyStationsSubmenu() { record("keyStationsSubmenu"); }
void keySubtargetSubmenu() { record("keySubtargetSubmenu"); }
void keyWeaponsSubmenu() { record("keyWeaponsSubmenu"); }
void keySubmenuValueUp() { record("keySubmenuValueUp"); }
void keySubmenuValueDown() { record("keySubmenuValueDown"); }
void keyShieldFacing(int item) { record("keyShieldFacing", std::to_string(item)); }
void keyPowerItem(int item) { record("keyPowerItem", std::to_string(item)); }
void keyDamageControlItem(int item) { record("keyDamageControlItem", std::to_string(item)); }
void keySubtargetItem(int item) { record("keySubtargetItem", std::to_string(item)); }
void keySubmenuScroll(int down) { record("keySubmenuScroll", std::to_string(down)); }

KeySubmenuStandIn& keySubmenuStandIn() { return g_submenu; }
void keySubmenuStandInReset() { g_submenu = KeySubmenuStandIn{}; }
