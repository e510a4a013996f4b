/*
 * Advances every ship by one step and turns fire requests into shots. A request only sets bits on
 * a mount and on its ship; the next updateShip sees the ship's bit, serves the marked mounts and
 * clears both. The steps in updateShip run in a fixed order, and the explode-now, crew-dead and
 * final-explosion branches end it early. shipUpdateAll walks the ship list, updates a towed ship
 * from its holder's turn, and frees deleted ships only when no outer walk is running. Pausing
 * rewrites the start times, so that elapsed time survives until resuming.
 */
#include "ship/core/update.h"

#include <algorithm>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "ship/bridge/screen.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/cloak.h"
#include "ship/control/combatmusic.h"
#include "ship/control/control.h"
#include "ship/control/probe.h"
#include "ship/control/sensors.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "ship/core/shipmem.h"
#include "ship/effects/shield.h"
#include "ship/effects/tractor.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/chain.h"
#include "space/effects/fire.h"
#include "space/world/galaxy.h"
#include "space/world/viewchain.h"

namespace {

// A mount can hold both requests at once. They are cleared together when the mount has been
// handled, so no request is served twice.
constexpr u32 kMountRequests = kMountFireAlongAim | kMountFireAtPoint;
constexpr int kPartPicks = 11;  // tries to find a part with points for a small explosion
constexpr float kLargeExplosionScale = 10.0f;
constexpr int kLargeExplosionType = 1;
constexpr int kLargeExplosionSounds = 4;
constexpr float kSmallExplosionBase = 0.5f;
constexpr float kSmallExplosionGrowth = 4.0f;
constexpr int kSmallExplosionType = 0;
constexpr int kSmallExplosionSounds = 5;
// Fades move by 0.0125 per update, so going from 1 to below 0.05, or from 0 to 0.95, takes about
// 76 updates whatever the frame time.
constexpr float kCloakDone = 0.05f;
constexpr float kDecloakDone = 0.95f;

// The argument of a fire-done event.
struct FireDoneBox {
    // The whole weapon, not one of its sub-resources: shipWeaponFireDone compares it with the
    // ship's primary weapon to know which handle to clear.
    ShipResource* resource;
};

void fireDoneEvent(void* argument) {
    shipWeaponFireDone(static_cast<FireDoneBox*>(argument)->resource);
}

// The weapon's sub-resources fire for 100 ms. A pending end is replaced, so
// the ship never holds more than one event per weapon.
void startFiring(ShipResource* weapon, EventHandle& event) {
    // A weapon without sub-resources gets no firing bit, only the event.
    for (int i = 0; i < weapon->subCount; ++i) weapon->subResources[i]->flags |= kResFiring;
    // Without the cancel, a second shot 60 ms after the first would lose its firing bits at 100
    // ms, when the old event runs, instead of at 160 ms.
    eventCancel(event);
    auto* box = static_cast<FireDoneBox*>(TRACKED_MALLOC(sizeof(FireDoneBox)));
    box->resource = weapon;
    event = EVENT_ADD(fireDoneEvent, box, kFireDoneDelay);
}

// The index is held against subCount, which may differ from the ship's beam or tube count, so
// callers have to accept null for a valid mount.
ShipResource* mountResource(ShipResource* weapon, int mount) {
    if (!weapon || mount < 0) return nullptr;
    if (weapon->subCount == 0) return weapon;
    return mount < weapon->subCount ? weapon->subResources[mount] : nullptr;
}

// Worked out when the shot leaves, not when it was requested: a ship that turned or moved in
// between still aims at the stored world point.
Point3D aimDirection(const ShipRecord* ship, const WeaponMount& mount) {
    return shipMountAimDirection(ship, &mount, mount.aimPoint);
}

// The root part of the model scene (the first part under the scene root).
Object3D* rootPart(const ShipRecord* ship) {
    const LwScene* scene = ship->currentScene;
    return scene && scene->root ? scene->root->firstChild : nullptr;
}

void largeExplosion(ShipRecord* ship) {
    Object3D* part = rootPart(ship);
    // The point and the owner go together. With a root part the explosion sits at its pivot and is
    // given the ship's object and the part; without one both are null and the point is the ship's
    // own position, or zero when there is no object either.
    const Point3D at = part ? part->pivot : (ship->object ? ship->object->position : Point3D{});
    const GalaxyLocation& l = ship->location;
    fireCreateExplosion(part ? ship->object : nullptr, part, &at, l.quadrant, l.sector, l.system,
                        kLargeExplosionScale, 1, kLargeExplosionType, kLargeExplosionSounds);
}

void smallExplosion(ShipRecord* ship) {
    // The scene is used unchecked; deathOrCloakStep calls this only for a ship with a model.
    const LwScene* scene = ship->currentScene;
    // A coin toss: about half of the due steps make no explosion, which breaks up the 250 ms
    // rhythm.
    if (!(randomNext() & 1) || scene->objectCount <= 0) return;
    Object3D* part = nullptr;
    for (int pick = 0; pick < kPartPicks && !part; ++pick) {
        // Picks may land on null parts or parts without points. The number of tries is bounded, so
        // a model with few usable parts may skip an explosion but cannot stall the update.
        Object3D* candidate = scene->objects[randomNext() % scene->objectCount];
        if (candidate && candidate->pointCount > 0) part = candidate;
    }
    if (!part) return;
    const Point3D at = part->points[randomNext() % part->pointCount];
    // Explosions grow as death nears: at 1000 of 4000 ms the scale is 0.5 + 4 * 0.25 = 1.5. The
    // caller comes here only while deathElapsed is below deathTotal, which keeps the scale under
    // 4.5 and the divisor above zero.
    const float scale = kSmallExplosionBase + kSmallExplosionGrowth *
                                                  static_cast<float>(ship->deathElapsed) /
                                                  static_cast<float>(ship->deathTotal);
    const GalaxyLocation& l = ship->location;
    fireCreateExplosion(ship->object, part, &at, l.quadrant, l.sector, l.system, scale, 1,
                        kSmallExplosionType, kSmallExplosionSounds);
}

// Step 3: the crew died of life-support failure.
void crewDied(ShipRecord* ship) {
    ship->repairRate = 0.0f;
    ship->rechargeRate = 0.0f;
    // Read before the disabling and the callbacks, so it tells whose ship this was at the moment
    // the crew died.
    const bool wasPlayer = ship == shipGetPlayer();
    {
        // Lives to the end of this block, so it covers the mass disabling but not the died
        // callbacks that follow.
        CrewReportQuiet quiet;
        for (int i = 0; i < ship->resourceCount; ++i) {
            ShipResource* r = ship->resources[i];
            // The hull keeps its health: the ship loses its crew here but is not destroyed.
            if (r == ship->hull) continue;
            for (int j = 0; j < r->subCount; ++j) {
                ShipResource* sub = r->subResources[j];
                resourceAdjustHealth(sub, -sub->health);
                shipDisableResource(sub);
            }
            resourceAdjustHealth(r, -r->health);
            shipDisableResource(r);
        }
        shipDisable(ship);
        // A dead crew repairs nothing: the disabled ship's own rate would
        // bring its disabling resources back.
        ship->repairRate = 0.0f;
        // Clearing the bit makes this a one-time step; the next updateShip runs its full course
        // again.
        ship->flags &= ~kShipCrewDead;
    }
    shipCallDiedCallbacks(ship);
    if (wasPlayer) shipMakePlayer(ship);
    shipSetPlayerDeathState(2);
    debug_printf("Ship's dead, life support ran out.\n");
}

void lifeSupportStep(ShipRecord* ship) {
    ShipResource* life = ship->lifeSupport;
    // The event handle doubles as the state. No event means no countdown is running, and one
    // starts only if the resource exists, is switched off and no network game is open. With an
    // event pending, switching life support on again, or losing the resource, calls the countdown
    // off.
    if (ship->lifeSupportEvent == kNoEvent) {
        if (life && !(life->flags & kResOn) && !shipNetHooks().isOpen())
            lifeSupportCountdown(ship, kLifeSupportFirstStage);
    } else if (!life || (life->flags & kResOn)) {
        eventCancel(ship->lifeSupportEvent);
        debug_printf("updateShip: Life support event deleted\n");
    }
}

void fireSecondary(ShipRecord* ship) {
    ShipResource* weapon = ship->secondaryWeapon;
    if (weapon && ship->torpedoes == 0) {
        // The requests are dropped, not kept: a bit left on a tube would fire along with the next
        // request after a reload.
        shipResourceReport(weapon, kMsgEmpty);
        for (int n = 0; n < ship->tubeCount; ++n) ship->tubes[n].flags &= ~kMountRequests;
    } else {
        // With 2 torpedoes and three marked tubes, the first two reach the fire calls and the
        // third only loses its request.
        for (int n = 0; n < ship->tubeCount; ++n) {
            WeaponMount& tube = ship->tubes[n];
            if (!(tube.flags & kMountRequests)) continue;
            // A tube takes a torpedo only while one is left.
            if (ship->torpedoes > 0) {
                if (tube.flags & kMountFireAlongAim) shotFireForwardIfReady(ship, n);
                if (tube.flags & kMountFireAtPoint) {
                    const Point3D direction = aimDirection(ship, tube);
                    shotFireIfReady(ship, n, &direction);
                }
                --ship->torpedoes;
            }
            tube.flags &= ~kMountRequests;
        }
        if (weapon) startFiring(weapon, ship->secondaryFireEvent);
    }
    ship->flags &= ~kShipFireSecondary;
}

void firePrimary(ShipRecord* ship) {
    // The ship's bit does not say which mount asked, so all of them are looked at. No ammunition
    // is counted here, unlike for the secondary weapon.
    for (int n = 0; n < ship->beamCount; ++n) {
        WeaponMount& mount = ship->beamMounts[n];
        if (mount.flags & kMountFireAlongAim) zeltorFireForwardIfReady(ship, n);
        if (mount.flags & kMountFireAtPoint) {
            const Point3D direction = aimDirection(ship, mount);
            zeltorFireIfReady(ship, n, &direction, ship->primaryVelocity);
        }
        mount.flags &= ~kMountRequests;
    }
    if (ship->primaryWeapon) startFiring(ship->primaryWeapon, ship->primaryFireEvent);
    ship->flags &= ~kShipFirePrimary;
}

// Step 10; true when the step ends the update (the final explosion).
bool deathOrCloakStep(ShipRecord* ship) {
    // Dying comes before the cloak branches, so a ship that starts dying in the middle of a fade
    // stops fading.
    if (ship->flags & kShipDying) {
        // A timer of -1 marks the final explosion as made. From then on each update only asks for
        // the break-up again, until it goes through.
        if (ship->smallExplosionTimer == -1) {
            shipBreakUp(ship);
            return false;
        }
        const auto delta = static_cast<i32>(gameGetFrameDelta());
        // Two clocks run on the same delta: deathElapsed measures the whole death,
        // smallExplosionTimer the time since the last small explosion.
        ship->deathElapsed += delta;
        ship->smallExplosionTimer += delta;
        const bool over = ship->deathElapsed >= ship->deathTotal;
        if (!ship->currentScene) {
            // Without a model there is nothing to set small explosions on.
            if (over || ship->smallExplosionTimer >= kSmallExplosionStep) {
                // A ship without a model therefore does not wait out its death: with a deathTotal
                // of 4000 it goes as soon as the timer reaches 250.
                largeExplosion(ship);
                ship->smallExplosionTimer = -1;
                shipBreakUp(ship);
                return true;
            }
            return false;
        }
        if (over) {
            largeExplosion(ship);
            // The break-up is left to the next update, which finds the -1 and calls shipBreakUp.
            ship->smallExplosionTimer = -1;
            return true;
        }
        if (ship->smallExplosionTimer >= kSmallExplosionStep) {
            smallExplosion(ship);
            // Set to zero rather than reduced by the step, so a single long frame of 600 ms gives
            // one explosion and no backlog.
            ship->smallExplosionTimer = 0;
        }
    } else if (ship->flags & kShipCloaking) {
        // The opacity is tested before it is lowered, so the cloak completes on the update after
        // the one that took it below the limit.
        if (ship->object && objectGetOpacity(ship->object) < kCloakDone)
            shipCloakComplete(ship);
        else if (ship->object)
            objectAddOpacity(ship->object, -kCloakFadeStep);
    } else if (ship->flags & kShipDecloaking) {
        // A ship without an object has nothing to fade, so its decloak completes at once.
        if (ship->object && objectGetOpacity(ship->object) < kDecloakDone)
            objectAddOpacity(ship->object, kCloakFadeStep);
        else
            shipDecloakComplete(ship);
    }
    return false;
}

void cloakClocks(ShipRecord* ship) {
    if (!ship->cloak) return;
    const auto step = static_cast<float>(shipAiHooks().aiTimeStep());
    // The clock that is not running is held at zero, so the other tells how long the present state
    // has lasted. A ship still fading out counts as uncloaked until kShipCloaked is set.
    if (ship->flags & kShipCloaked) {
        ship->secondsUncloaked = 0.0f;
        ship->secondsCloaked += step;
    } else {
        ship->secondsUncloaked += step;
        ship->secondsCloaked = 0.0f;
    }
}

void animate(ShipRecord* ship) {
    LwScene* scene = ship->currentScene;
    if (!scene || scene->clipCount <= 0) return;
    const int clip = scene->currentClip;
    // The ship's clip tables hold clipCount entries, which need not match the model's clips. An
    // index outside them plays forward and has no follow-up clip.
    const bool known = clip >= 0 && clip < ship->clipCount;
    const int direction = known && ship->clipDirection ? ship->clipDirection[clip] : 1;
    const int ended = lwAdvance(scene, direction);
    if (ended && known && ship->clipNext && ship->clipNext[clip] != kNoClip) {
        const int next = ship->clipNext[clip];
        // The follow-up index comes from the ship's table, so it is checked against the model
        // before it is used there.
        if (next < scene->clipCount)
            lwSetClip(scene, next, ship->clipDirection ? ship->clipDirection[next] : 1);
    }
    if (ship == shipGetPlayer()) lwApplyFrame(scene);
    // The first range's model is the one shipCheckWeaponHits tests shots against. It has to take
    // the same pose even when another range is the current scene, or hits would be judged against
    // a stale shape.
    LwScene* first = ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
    if (first && first != scene && scene->currentClip < first->clipCount) {
        const int now = scene->currentClip;
        if (first->currentClip != now) lwSetClip(first, now, 1);
        // The ranges' clips may differ in length: the frame is held to the
        // first range's, as the range switch does.
        first->clips[now].currentFrame =
            std::min<i16>(scene->clips[now].currentFrame, first->clips[now].frameCount - 1);
        lwApplyFrame(first);
    }
}

void placeSounds(ShipRecord* ship) {
    if (!ship->object) return;
    const GalaxyLocation& l = ship->location;
    const Point3D* at = &ship->object->position;
    const bool player = ship == shipGetPlayer();
    // The player's own warp sound is left out of the placing; null entries are skipped in the
    // loop.
    SoundRecord* sounds[] = {ship->cloakSound, ship->collisionSound,
                             player ? nullptr : ship->warpSound, ship->tractorSound};
    for (SoundRecord* sound : sounds)
        if (sound) soundPlayAt(l.quadrant, l.sector, l.system, at, sound);
}

void blowOffPending(ShipRecord* ship) {
    // The ship's bit goes first, so a blow-off requested while the resources are being handled
    // stays marked for the next update instead of being wiped at the end.
    ship->flags &= ~kShipBlowOffPending;
    auto blow = [](ShipResource* r) {
        if (!(r->flags & kResBlowOffPending)) return;
        // Cleared before the call, so the same request cannot be served again if the call leads
        // back here.
        r->flags &= ~kResBlowOffPending;
        shipBlowOffResource(r);
    };
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        blow(r);
        for (int j = 0; j < r->subCount; ++j) blow(r->subResources[j]);
    }
}

void clipRate(ShipRecord* ship) {
    // A factor of exactly -1 means that this clip's rate does not follow the speed and is left as
    // it is.
    if (ship->animClipFactor == -1.0f || !ship->currentScene) return;
    // At speed 50 of 200 with a factor of 2 the rate is 0.25 * 2 = 0.5; a cap of 0.4 would hold it
    // to 0.4. A ship without a maximum velocity gets rate 0 instead of a division by zero.
    float rate =
        ship->maxVelocity > 0.0f ? ship->speed / ship->maxVelocity * ship->animClipFactor : 0.0f;
    if (rate > ship->animClipCap) rate = ship->animClipCap;
    lwSetClipRate(ship->currentScene, rate);
}

void shiftHistory(ShipRecord* ship) {
    // Index 2 is the newest entry and 0 the oldest. historyDelta[1] is the time between positions
    // 1 and 2, historyDelta[0] that between 0 and 1, so both arrays must shift together. Without
    // an object the newest position is simply repeated.
    for (int i = 0; i < 2; ++i) {
        ship->historyPosition[i] = ship->historyPosition[i + 1];
        ship->historyOrientation[i] = ship->historyOrientation[i + 1];
    }
    if (ship->object) {
        ship->historyPosition[2] = ship->object->position;
        ship->historyOrientation[2] = ship->object->orientation;
    }
    ship->historyDelta[0] = ship->historyDelta[1];
    ship->historyDelta[1] = static_cast<i32>(gameGetFrameDelta());
}

// The paused bit and the start times of one resource (and its direct
// sub-resources).
void pauseResource(ShipResource* r, int paused, u32 now, bool top) {
    // Only a top-level resource carries the paused bit; its sub-resources just have their start
    // times moved.
    if (top) {
        if (paused)
            r->flags |= kResPausedTimers;
        else
            r->flags &= ~kResPausedTimers;
    }
    // On pause the start becomes minus the elapsed time; on resume it is
    // put back relative to now. u32 arithmetic keeps it right across a wrap.
    if (r->flags & kResRecharging)
        r->rechargeStart = paused ? r->rechargeStart - now : r->rechargeStart + now;
    // A start of 1000 paused at 1600 becomes -600 as a wrapped u32; resuming at 9000 gives 8400,
    // so 600 ms have still elapsed.
    if (r->flags & kResRepairQueued)
        r->repairStart = paused ? r->repairStart - now : r->repairStart + now;
}

}  // namespace

// ---- mounts and fire requests ----------------------------------------------------

ShipResource* shipGetPrimaryMount(const ShipRecord* ship, int mount) {
    return ship ? mountResource(ship->primaryWeapon, mount) : nullptr;
}

ShipResource* shipGetSecondaryMount(const ShipRecord* ship, int mount) {
    return ship ? mountResource(ship->secondaryWeapon, mount) : nullptr;
}

Point3D shipMountWorldStart(const ShipRecord* ship, const WeaponMount* mount) {
    return chainToWorld(mount->start, mount->part, ship->object);
}

Point3D shipMountWorldDirection(const ShipRecord* ship, const WeaponMount* mount) {
    return chainDirectionToWorld(mount->direction, mount->part, ship->object);
}

Point3D shipMountAimDirection(const ShipRecord* ship, const WeaponMount* mount,
                              const Point3D& point) {
    const Point3D start = shipMountWorldStart(ship, mount);
    Point3D d{point.x - start.x, point.y - start.y, point.z - start.z};
    // The fallback keeps a shot from leaving with a zero vector when the aim point lies exactly on
    // the mount.
    if (vecNormalize(&d) == 0.0f) d = shipMountWorldDirection(ship, mount);
    return d;
}

namespace {

// The checks every request makes; the mount when they pass.
WeaponMount* acceptRequest(ShipRecord* ship, int n, bool primary) {
    // The plain checks come first and the use behaviour last, so that behaviour is not run for a
    // request that would fail anyway.
    if (!ship || n < 0) return nullptr;
    if (n >= (primary ? ship->beamCount : ship->tubeCount)) return nullptr;
    ShipResource* weapon = primary ? ship->primaryWeapon : ship->secondaryWeapon;
    if (!weapon) return nullptr;
    ShipResource* r = mountResource(weapon, n);
    // A nonzero result refuses the request. A mount without a resource of its own, or whose
    // resource has no use behaviour, is accepted.
    if (r && r->use && r->use(r) != 0) return nullptr;
    return primary ? &ship->beamMounts[n] : &ship->tubes[n];
}

}  // namespace

void shipFirePrimaryForward(ShipRecord* ship, int n) {
    WeaponMount* mount = acceptRequest(ship, n, true);
    if (!mount) return;
    mount->flags |= kMountFireAlongAim;
    ship->flags |= kShipFirePrimary;
    // The network hears of the request at once, while the ship's own bolt leaves in its next
    // update.
    shipNetHooks().zeltorFire(ship, n);
    shipCombatRegister(ship);
}

void shipFirePrimary(ShipRecord* ship, int n, const Point3D* point, float speed) {
    WeaponMount* mount = acceptRequest(ship, n, true);
    if (!mount) return;
    mount->flags |= kMountFireAtPoint;
    // Copied, so the caller's point need not outlive the call, but it must not be null. A second
    // request before the next update replaces the first aim point, and one shot leaves for both.
    mount->aimPoint = *point;
    ship->flags |= kShipFirePrimary;
    shipNetHooks().zeltorFireAt(ship, n, point, speed);
    shipCombatRegister(ship);
}

void shipFireSecondary(ShipRecord* ship, int n, const Point3D* point, i32 flightTime) {
    WeaponMount* mount = acceptRequest(ship, n, false);
    if (!mount) return;
    mount->flags |= kMountFireAtPoint;
    mount->aimPoint = *point;
    // Kept on the mount only; the network call below carries just the point.
    mount->flightTime = flightTime;
    ship->flags |= kShipFireSecondary;
    shipNetHooks().photonFireAt(ship, n, point);
    shipCombatRegister(ship);
}

void shipWeaponFireDone(ShipResource* resource) {
    if (!resource) return;
    if (ShipRecord* ship = resource->ship) {
        // A weapon that is not the ship's primary is taken as the secondary. The handle must be
        // cleared here, or the next startFiring would cancel an event that has already run.
        if (resource == ship->primaryWeapon)
            ship->primaryFireEvent = kNoEvent;
        else
            ship->secondaryFireEvent = kNoEvent;
    }
    for (int i = 0; i < resource->subCount; ++i) resource->subResources[i]->flags &= ~kResFiring;
}

// ---- the update ------------------------------------------------------------------

void updateShip(ShipRecord* ship) {
    if (!ship || (ship->flags & kShipDeleted)) return;
    if (ship->flags & kShipExplodeNow) {
        // While an overlay defers the break-up, the explosion is made once.
        if (ship->smallExplosionTimer != -1) {
            largeExplosion(ship);
            ship->smallExplosionTimer = -1;
        }
        shipBreakUp(ship);
        return;
    }
    if (ship->flags & kShipCrewDead) {
        // Nothing else happens in this update; the resources that the later steps rely on have
        // just been switched off.
        crewDied(ship);
        return;
    }
    lifeSupportStep(ship);
    // The AI comes before the fire steps, so a shot it asks for leaves in this same update.
    shipAiHooks().tickShipAI(ship);
    if (ship->flags & kShipLaunchProbe) shipLaunchProbe(ship);
    if (ship->flags & kShipFireSecondary) fireSecondary(ship);
    if (ship->flags & kShipFirePrimary) firePrimary(ship);
    // Motion follows firing, so shots start from where the ship stood before this step's motion.
    shipAiHooks().updateShipAIMotion(ship);
    // Placed after the motion step, so the crossing test sees the velocity which that step leaves.
    shipWrapSector(ship);
    shieldUpdate(ship->shield);
    // On the final explosion the animation, sounds and history are skipped.
    if (deathOrCloakStep(ship)) return;
    cloakClocks(ship);
    animate(ship);
    if (ship->icons) sprite3dUpdate(ship->icons);
    placeSounds(ship);
    if (ship->flags & kShipBlowOffPending) blowOffPending(ship);
    clipRate(ship);
    shipSensorFlicker(ship);
    shiftHistory(ship);
}

void shipUpdateAll() {
    // A walk inside a ship update or a ship event's handler (the frames of a
    // modal message) leaves the deleted ships to a later one.
    const bool mayFree = shipFreeAllowed();
    {
        // Taken only after mayFree was read: the hold is what tells nested walks not to free, and
        // reading the answer later would stop this walk from freeing too.
        const ShipFreeHold hold;
        for (ShipRecord* ship = shipGetNext(nullptr); ship;) {
            // Fetched before the update, because the ship may be freed below.
            ShipRecord* next = shipGetNext(ship);
            const ShipRecord* holder = ship->tractoredBy;
            // A ship held by another is passed over here and updated in its holder's turn, so it
            // follows the holder's new position whatever their order in the list.
            if (!holder || holder == ship) updateShip(ship);
            if (ship->flags & kShipDeleted) {
                if (mayFree) shipFree(ship);
            } else if (ShipRecord* held = ship->tractorTarget) {
                updateShip(held);
                if (mayFree && (held->flags & kShipDeleted)) {
                    shipFree(held);
                    // The freed ship may be the very one saved as next: if A holds B and B follows
                    // A, next would point at freed memory. It is read again from the holder, which
                    // is still in the list.
                    next = shipGetNext(ship);
                }
            }
            ship = next;
        }
    }
    // Runs after the walk, so both ends of a beam have already had this step's update.
    warpUpdateEffects();
    tractorUpdateAll();
    crewReportServe();
}

void shipCheckWeaponHits(ShipRecord* ship) {
    if (!ship || (ship->flags & kShipHidden)) return;
    LwScene* first = ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
    if (!first || !first->root || !ship->object) return;
    // The model hangs under the ship's object only during the two tests. Any new early return
    // belongs above this line, or the model would stay attached.
    objectAttach(ship->object, first->root);
    shotCheckHits(ship);
    zeltorCheckHits(ship);
    objectDetach(first->root);
}

void shipWrapSector(ShipRecord* ship) {
    Object3D* object = ship ? ship->object : nullptr;
    if (!object) return;
    const Point3D& v = object->localVelocity;
    // A ship that is not moving cannot cross a border.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return;
    Point3D world;
    vecMulMatrix(&v, &object->orientation, &world);
    float* position[3] = {&object->position.x, &object->position.y, &object->position.z};
    const float component[3] = {world.x, world.y, world.z};
    i32 offset[3] = {0, 0, 0};
    bool moved = false;
    for (int axis = 0; axis < 3; ++axis) {
        float& p = *position[axis];
        const float c = component[axis];
        // At p = 4194300 with c = 10 the sum passes 4194304, so p becomes -4194309, and the coming
        // move of 10 brings it to -4194299, inside the next sector. Testing the sign of c keeps
        // the ship from being sent straight back while it is briefly beyond the opposite border.
        if (c > 0.0f && p + c >= kSectorBound) {
            p -= kSectorShift;
            offset[axis] = 1;
            moved = true;
        } else if (c < 0.0f && p + c <= -kSectorBound) {
            p += kSectorShift;
            offset[axis] = -1;
            moved = true;
        }
    }
    if (!moved) return;
    // A copy takes the carry for all axes at once, so a crossing at a corner makes one location
    // change, not two or three.
    GalaxyLocation where = ship->location;
    spaceCarryLocation(offset, where.system, where.sector, where.quadrant);
    shipSetLocation(ship, where.quadrant, where.sector, where.system);
}

// Pause and resume must alternate: a second pause in a row would subtract the time twice and spoil
// the elapsed part.
void shipPauseTimers(int paused) {
    // One reading serves all the timers, so they keep their distance from each other.
    const u32 now = host::ticks();
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
        for (int i = 0; i < ship->resourceCount; ++i) {
            ShipResource* r = ship->resources[i];
            pauseResource(r, paused, now, true);
            for (int j = 0; j < r->subCount; ++j)
                pauseResource(r->subResources[j], paused, now, false);
        }
        for (int i = 0; i < ship->systemCount; ++i) {
            ShipSystem* s = ship->systems[i];
            if (paused)
                s->flags |= kSysPausedTimers;
            else
                s->flags &= ~kSysPausedTimers;
            if (s->flags & kSysRepairQueued)
                s->repairStart = paused ? s->repairStart - now : s->repairStart + now;
        }
    }
}
