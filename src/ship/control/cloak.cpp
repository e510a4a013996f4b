/*
 * Moves a ship between visible and cloaked through two passing states, cloaking and decloaking,
 * held as bits in its flags. shipCloak and shipDecloak start a change and its sound; the
 * completion functions set the final opacity and flags and delete that sound. Either change can be
 * turned round midway, since each start clears the bits of the opposite direction.
 */
#include "ship/control/cloak.h"

#include "engine3d/object.h"
#include "media/sound.h"
#include "ship/control/shipsound.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"

namespace {

// The cloak sounds: loaded whole, deleted when done, 16-bit.
constexpr u32 kCloakSoundType = kSoundTypeWhole | kSoundTypeAutoDelete;
constexpr u32 kCloakSoundMode = kSoundMode16Bit;

void playCloakSound(ShipRecord* ship, const char* file) {
    // A ship without an object has no position to give, so its sound is placed at the origin of
    // its location.
    const Point3D origin{0.0f, 0.0f, 0.0f};
    shipPlayEffectAt(file, ship->location.quadrant, ship->location.sector, ship->location.system,
                     ship->object ? &ship->object->position : &origin, &ship->cloakSound,
                     kCloakSoundType, kCloakSoundMode);
}

void deleteCloakSound(ShipRecord* ship) {
    if (ship->cloakSound) soundDelete(ship->cloakSound);
    ship->cloakSound = nullptr;
}

// The cloak start: the Cloak resource's completion step, or at once when it
// is already on.
void cloakStart(ShipResource* cloak) {
    ShipRecord* ship = cloak->ship;
    if (!ship || (ship->flags & (kShipCloaked | kShipCloaking))) return;
    // Cloaking needs a use behaviour that returns 0; a resource without one refuses. Nothing has
    // been changed or sent by then, so a refusal leaves the ship's flags as they were.
    if (!cloak->use || cloak->use(cloak) != 0) return;
    shipNetHooks().cloakUsed(ship, 1);
    ship->flags &= ~(kShipDecloaking | kShipVisible);
    ship->flags |= kShipCloaking;
    playCloakSound(ship, "cloak.efx");
}

}  // namespace

bool shipHasCloak(const ShipRecord* ship) {
    return ship && shipFindResource(ship, "Cloak") != nullptr;
}

void shipCloak(ShipRecord* ship) {
    if (!ship || !ship->cloak) return;
    // With the resource off, cloakStart is handed over as the step to run once it is on, so the
    // ship may not be cloaking yet on return.
    if (!(ship->cloak->flags & kResOn)) {
        shipTurnOnResourceThen(ship->cloak, cloakStart);
        return;
    }
    cloakStart(ship->cloak);
}

void shipDecloak(ShipRecord* ship) {
    if (!ship || !ship->cloak || (ship->flags & (kShipDecloaking | kShipVisible))) return;
    shipNetHooks().cloakUsed(ship, 0);
    ship->flags &= ~(kShipCloaking | kShipCloaked);
    if (!(ship->flags & kShipDecloaking)) {
        // The object's cloak flag goes at the start of the decloak but is set only at the end of
        // the cloak, so it is off during both fades.
        if (ship->object) objectClearCloakFlag(ship->object);
        ship->flags |= kShipDecloaking;
    }
    playCloakSound(ship, "decloak.efx");
    shipTurnOffResource(ship->cloak);
}

void shipCloakComplete(ShipRecord* ship) {
    if (!ship) return;
    if (ship->object) {
        objectSetOpacity(ship->object, 0.0f);
        objectSetCloakFlag(ship->object);
    }
    ship->flags &= ~(kShipCloaking | kShipDecloaking | kShipVisible);
    ship->flags |= kShipCloaked;
    deleteCloakSound(ship);
}

// The object's cloak flag is not touched here, because shipDecloak has cleared it already.
void shipDecloakComplete(ShipRecord* ship) {
    if (!ship) return;
    if (ship->object) objectSetOpacity(ship->object, 1.0f);
    ship->flags &= ~(kShipCloaking | kShipCloaked | kShipDecloaking);
    ship->flags |= kShipVisible;
    deleteCloakSound(ship);
}
