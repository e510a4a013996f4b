/*
 * Fills tables of game functions and hands their addresses to the media, front end and ship
 * layers, so that those layers can call up into the game through pointers. installLayerHooks runs
 * the other layers' installers first and the game's own last. The tables are constant, and nothing
 * else is kept here.
 */
#include "game/hooks.h"

#include "ai/hooks.h"
#include "frontend/hooks.h"
#include "game/gameloop.h"
#include "game/screen.h"
#include "game/scriptops/savecheck.h"
#include "game/spaceflight.h"
#include "media/hooks.h"
#include "net/hooks.h"
#include "ship/hooks.h"
#include "station/hooks.h"
#include "toolkit/hooks.h"

void gameInstallHooks() {
    // Static storage keeps the tables in place after the return, so the addresses passed below
    // stay valid for the whole run.
    static constexpr MediaGameHooks kMedia = {.inSpace = gameInSpace};
    static constexpr FrontendGameHooks kFrontend = {
        .inSpace = gameInSpace,
        .enterSpace = gameEnterSpace,
        .leaveSpace = gameLeaveSpace,
        .quit = gameQuit,
        .joystickEnabled = gameJoystickEnabled,
        .pause = gamePause,
        .closeSpaceView = [] { gameOpen3DView(0, 0, 0, 0); },
        .toggleJoystick = gameToggleJoystick,
        .savedGameLoadable = [](int slot) { return savedGameSlotLoadable(slot) ? 1 : 0; }};
    static constexpr ShipGameHooks kShip = {.pause = gamePause,
                                            .enterSpace = gameEnterSpace,
                                            .setStationView = setStationView,
                                            .setupStationScreen = setupStationScreen};
    mediaSetGameHooks(&kMedia);
    frontendSetGameHooks(&kFrontend);
    shipSetGameHooks(&kShip);
}

void installLayerHooks() {
    toolkitInstallHooks();
    shipInstallHooks();
    aiInstallHooks();
    netInstallHooks();
    stationInstallHooks();
    frontendInstallHooks();
    gameInstallHooks();
}
