#include "ship/combat/tractorbeam.h"

#include "media/sound.h"
#include "ship/control/shipsound.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/tractor.h"
#include "ship/hooks.h"

namespace {

// The beam sound loops from this frame of "tbm" to its end.
constexpr int kLoopStartFrame = 29765;
// The beam sound streams and loops until it is deleted; the switch-off
// sound streams once. Both are 16-bit and delete themselves when done.
constexpr u32 kTractorSoundType = kSoundTypeStreamed | kSoundTypeAutoDelete | kSoundTypeLoopForever;
constexpr u32 kOffSoundType = kSoundTypeStreamed | kSoundTypeAutoDelete;
constexpr u32 kEffectMode = kSoundMode16Bit;

ShipRecord* targetShip(const ShipRecord* ship) {
    const TargetRecord* target = ship->target;
    if (!target || target->type != 1) return nullptr;
    return static_cast<ShipRecord*>(target->pointer);
}

void storeHold(ShipRecord* ship, const float offset[3]) {
    for (int i = 0; i < 3; ++i) ship->tractorHold[i] = offset ? offset[i] : 0.0f;
}

// A refusal: the sound stops and the resource goes off.
void abandon(ShipResource* tractor) {
    shipStopTractorSound(tractor->ship);
    shipTurnOffResource(tractor);
}

// The resource is active: the owner takes its target ship, letting go of
// the one it held.
void holdTarget(ShipResource* tractor) {
    ShipRecord* ship = tractor->ship;
    if (ShipRecord* old = ship->tractorTarget) {
        // The old hold ends here (links, beam, notice); the resource, the
        // new beam's sound and its hold offset stay (a full release would
        // switch them off).
        if (old->tractoredBy == ship) old->tractoredBy = nullptr;
        ship->tractorTarget = nullptr;
        tractorDelete(ship);
        shipNetHooks().tractorShip(ship, nullptr);
    }
    ShipRecord* target = targetShip(ship);
    // A resource whose activation failed is off: without a use behaviour to
    // refuse, that refuses too.
    if (!target || (tractor->use && tractor->use(tractor) != 0) || !(tractor->flags & kResOn)) {
        abandon(tractor);
        return;
    }
    shipAddTractorEffect(ship, target);
}

// The resource is active after its delay: the target may have gone or
// changed meanwhile, so the test is made again.
void verifyTarget(ShipResource* tractor) {
    ShipRecord* ship = tractor->ship;
    if (!targetShip(ship)) {
        abandon(tractor);
        shipResourceReport(tractor, kTractorNoTarget);
        return;
    }
    const int code = shipCanTractor(ship);
    if (code == kTractorOk) {
        holdTarget(tractor);
        return;
    }
    shipResourceReport(tractor, code);
    abandon(tractor);
}

}  // namespace

int shipCanTractor(ShipRecord* ship) {
    if (!ship || !ship->target || !ship->target->pointer) return kTractorNoTarget;
    if (ship->tractoredBy) return kTractorHeldOrHolding;
    ShipRecord* target = targetShip(ship);
    if (!target) return kTractorNoTarget;
    if (target->tractoredBy) return kTractorTargetHeld;
    if (target->tractorTarget) return kTractorHeldOrHolding;
    int code = kTractorOk;
    if (shipAiHooks().canTractor(target, ship, &code)) return kTractorOk;
    return code;
}

int shipEngageTractor(ShipRecord* ship, const float offset[3]) {
    if (!ship || !ship->tractorBeam) return 0;
    storeHold(ship, offset);
    const int code = shipCanTractor(ship);
    if (code == kTractorOk) {
        shipStartTractorBeam(ship, offset, 1);
        return 1;
    }
    shipResourceReport(ship->tractorBeam, code);
    return 0;
}

void shipStartTractorBeam(ShipRecord* ship, const float offset[3], int verify) {
    ShipResource* tractor = ship ? ship->tractorBeam : nullptr;
    if (!tractor) return;
    storeHold(ship, offset);
    if (tractor->flags & kResOn) shipTurnOffResource(tractor);
    if (tractor->level == 0) tractor->level = tractor->capacity;
    shipTurnOnResourceThen(tractor, verify ? verifyTarget : holdTarget);
    // A switch-on refused at once, or a hold refused at once, leaves the
    // resource off with nothing pending: the beam sound would loop alone.
    if (!(tractor->flags & kResOn) && tractor->activateEvent == kNoEvent) return;
    shipPlayEffect(ship, "tbm", &ship->tractorSound, kTractorSoundType, kEffectMode, 1);
    if (ship->tractorSound) soundSetLoop(ship->tractorSound, -1, kLoopStartFrame, -1);
}

void shipReleaseTractor(ShipRecord* ship) {
    if (!ship || !ship->tractorTarget) return;
    if (ship->tractorBeam) shipTurnOffResource(ship->tractorBeam);
    shipUnlinkTractor(ship);
    storeHold(ship, nullptr);
}

void shipUnlinkTractor(ShipRecord* ship) {
    if (!ship) return;
    if (ShipRecord* held = ship->tractorTarget; held && held->tractoredBy == ship)
        held->tractoredBy = nullptr;
    ship->tractorTarget = nullptr;
    tractorDelete(ship);
    shipNetHooks().tractorShip(ship, nullptr);
    shipStopTractorSound(ship);
}

void shipToggleTractor(ShipRecord* ship) {
    if (!ship) return;
    const ShipRecord* held = ship->tractorTarget;
    const ShipRecord* target = targetShip(ship);
    shipReleaseTractor(ship);
    if (!target || held) return;
    const float radii = target->radius + ship->radius;
    const float offset[3] = {0.0f, kTractorToggleDrop, 2.0f * radii};
    shipEngageTractor(ship, offset);
}

ShipRecord* shipGetTractoredShip(const ShipRecord* ship) {
    return ship ? static_cast<ShipRecord*>(ship->tractorTarget) : nullptr;
}

void shipStopTractorSound(ShipRecord* ship) {
    if (!ship || !ship->tractorSound) return;
    SoundRecord* old = ship->tractorSound;
    ship->tractorSound = nullptr;
    shipPlayEffect(ship, "tbmoff", &ship->tractorSound, kOffSoundType, kEffectMode, 1);
    soundSetCallback(old, nullptr, nullptr);
    soundDelete(old);
}

void shipAddTractorEffect(ShipRecord* ship, ShipRecord* target) { tractorCreate(ship, target); }
