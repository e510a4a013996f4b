#include "game/hooks.h"

#include "ai/hooks.h"
#include "frontend/hooks.h"
#include "game/spaceflight.h"
#include "media/hooks.h"
#include "ship/hooks.h"
#include "toolkit/hooks.h"

void gameInstallHooks() {
    static constexpr MediaGameHooks kMedia = {gameInSpace};
    mediaSetGameHooks(&kMedia);
}

void installLayerHooks() {
    toolkitInstallHooks();
    shipInstallHooks();
    aiInstallHooks();
    frontendInstallHooks();
    gameInstallHooks();
}
