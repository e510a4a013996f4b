/*
 * Decides from resource flags and recharge time whether a weapon mount can fire, and how long the
 * wait is if it cannot. A mount index is first resolved to the resource behind it, then
 * resourceReady judges that resource. The functions that cover a whole ship loop over its mount
 * count and take the per-mount tests as function pointers, so banks and tubes share the same
 * loops.
 */
#include "ai/shipinfo/readiness.h"

#include <cmath>

#include "ai/shipinfo/mounts.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// Returned while no mount is recharging.
constexpr int kNoRechargeMs = 1000;

ShipResource* mountResource(ShipResource* weapon, int index) {
    if (!weapon) return nullptr;
    // A weapon without sub-resources backs all its mounts together: they become ready, or go off,
    // as one. The index is not checked in this case.
    if (weapon->subCount <= 0 || !weapon->subResources) return weapon;
    return index >= 0 && index < weapon->subCount ? weapon->subResources[index] : nullptr;
}

int resourceReady(const ShipResource* r, int& msLeft) {
    msLeft = -1;
    if (!r || (r->flags & kResDestroyed) || !(r->flags & kResOn)) return 0;
    if (r->flags & kResRecharging) {
        // Rounded up, so that a fraction of a millisecond still waits.
        const double left = std::ceil(static_cast<double>(r->rechargeRemaining));
        // Limited to the largest int, since converting a larger double to int is undefined in C++.
        msLeft = left >= 2147483647.0 ? 2147483647 : static_cast<int>(left);
    } else {
        msLeft = 0;
    }
    // A resource still flagged as recharging is ready once its remaining time is 0.
    return msLeft == 0;
}

using ReadyFn = int (*)(const ShipRecord*, int, int&);
using ForwardFn = int (*)(const ShipRecord*, int);

// Facing is tested first, so readiness is looked up only for forward mounts.
int anyForwardReady(const ShipRecord* ship, int count, ForwardFn forward, ReadyFn ready) {
    for (int i = 0; i < count; ++i) {
        int msLeft = 0;
        if (forward(ship, i) && ready(ship, i, msLeft)) return 1;
    }
    return 0;
}

int rechargeLeft(const ShipRecord* ship, int count, ReadyFn ready) {
    if (count < 1) return kNoRechargeMs;
    int kept = -1;
    for (int i = 0; i < count; ++i) {
        int msLeft = 0;
        if (ready(ship, i, msLeft)) return 0;
        // Mounts that report -1 can never become the minimum. With 400, -1 and 250 the kept value
        // goes to 400, stays, then drops to 250.
        if (msLeft > 0 && (kept < 0 || msLeft < kept)) kept = msLeft;
    }
    return kept < 0 ? kNoRechargeMs : kept;
}

}  // namespace

ShipResource* ZeltorBankResource(const ShipRecord* ship, int bank) {
    return ship ? mountResource(ship->primaryWeapon, bank) : nullptr;
}

ShipResource* PhotonTubeResource(const ShipRecord* ship, int tube) {
    return ship ? mountResource(ship->secondaryWeapon, tube) : nullptr;
}

int ZeltorBankReady(const ShipRecord* ship, int bank, int& msLeft) {
    return resourceReady(ZeltorBankResource(ship, bank), msLeft);
}

int PhotonTubeReady(const ShipRecord* ship, int tube, int& msLeft) {
    return resourceReady(PhotonTubeResource(ship, tube), msLeft);
}

int IsZeltorBankReady(const ShipRecord* ship, int bank) {
    int msLeft = 0;
    return ZeltorBankReady(ship, bank, msLeft);
}

int IsPhotonTubeReady(const ShipRecord* ship, int tube) {
    int msLeft = 0;
    return PhotonTubeReady(ship, tube, msLeft);
}

int AnyForwardZeltorBankReady(const ShipRecord* ship) {
    if (!ship) return 0;
    return anyForwardReady(ship, ship->beamCount, IsForwardZeltorBank, ZeltorBankReady);
}

int AnyForwardPhotonTubeReady(const ShipRecord* ship) {
    if (!ship) return 0;
    return anyForwardReady(ship, ship->tubeCount, IsForwardPhotonTube, PhotonTubeReady);
}

int ZeltorRechargeLeft(const ShipRecord* ship) {
    return ship ? rechargeLeft(ship, ship->beamCount, ZeltorBankReady) : 0;
}

int PhotonRechargeLeft(const ShipRecord* ship) {
    return ship ? rechargeLeft(ship, ship->tubeCount, PhotonTubeReady) : 0;
}
