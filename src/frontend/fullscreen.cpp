/*
 * Takes the whole screen from the bridge and gives it back, using the shared systems state. Each
 * fullscreenTake needs one fullscreenRelease with the same ship, since palette, screen level and
 * callbacks are stacked or registered in the one and undone in the other. An abort in between
 * changes what the release undoes.
 */
#include "frontend/fullscreen.h"

#include "engine3d/view.h"
#include "frontend/hooks.h"
#include "frontend/key.h"
#include "frontend/message.h"
#include "krx/gfx/color.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"

void fullscreenTake(ShipRecord* ship, const char* window, bool setActive) {
    SystemsState& s = systemsState();
    infobarClose();
    windowSelect(window);
    if (ship) {
        shipPushScreen(ship, -1, 0, 0, 0, 0);
        shipDiedCallback(systemsShipDiedCallback);
        shipDeleteCallback(systemsShipDeletedCallback);
    }
    s.systemsAbortFlag = 0;
    if (setActive) s.systemsActiveFlag = 1;
    s.systemsInterfaceShip = ship;
    keySetFireKeysEnabled(0);
    s.systemsBridgeAfterWarp = 0;
    frontendGameHooks().closeSpaceView();
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    color_push_palette();
}

void fullscreenRelease(ShipRecord* ship, bool lostWhenDying) {
    SystemsState& s = systemsState();
    // Read before the flag is cleared below. After an abort the ship pointer is only tested for
    // null, not followed.
    const bool aborted = s.systemsAbortFlag != 0;
    if (!aborted) {
        color_pop_palette();
        if (ship) shipPopScreen(ship);
    }
    s.systemsActiveFlag = 0;
    infobarClose();
    if (!aborted && ship) {
        // Dying is tested before warping, so a ship doing both is marked lost.
        if (lostWhenDying && (ship->flags & kShipDying))
            s.systemsShipLostFlag = 1;
        else if (ship->flags & (kShipWarpingOut | kShipHyperspace))
            s.systemsBridgeAfterWarp = 1;
        else
            shipEnterBridgeScreen(ship, color_table_palette);
    }
    if (ship) {
        shipRemoveDiedCallback(systemsShipDiedCallback);
        shipRemoveDeleteCallback(systemsShipDeletedCallback);
    }
    s.systemsAbortFlag = 0;
    s.systemsInterfaceShip = nullptr;
    keySetFireKeysEnabled(1);
}
