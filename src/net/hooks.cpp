#include "net/hooks.h"

#include "net/netmisc.h"
#include "net/network.h"
#include "ship/hooks.h"

void netInstallHooks() {
    static constexpr ShipNetHooks kShip = {.isOpen = networkIsOpen,
                                           .isLocalShip = networkIsLocalShip,
                                           .damageShip = networkDamageShip,
                                           .damageResource = networkDamageResource,
                                           .shipDied = networkShipDied,
                                           .geometryLoss = networkGeometryLoss,
                                           .warpQss = networkWarpQss,
                                           .cloakUsed = networkCloakUsed,
                                           .tractorShip = networkTractorShip,
                                           .warpGfx = networkWarpGfx,
                                           .zeltorFire = networkZeltorFire,
                                           .zeltorFireAt = networkZeltorFireAt,
                                           .photonFireAt = networkPhotonFireAt,
                                           .alertChange = networkAlertChange,
                                           .disabling = networkDisabling,
                                           .targeting = networkTargeting,
                                           .fireProbe = networkFireProbe,
                                           .shipLeaving = networkShipLeaving,
                                           .billboardDraw = billboardDraw};
    shipSetNetHooks(&kShip);
}
