/*
 * Runs torpedoes from launch to burst. shotFire fills a record and puts it on the pending list;
 * shotUpdateAll steps the shots in flight and then lets the pending ones join them. Each step goes
 * through the guidance hook, with shotFlyStraight as the plain flight, and leaves a start point,
 * direction and length that shotCheckHits tests against one ship at a time. A shield hit, a hull
 * hit or the end of the lifetime removes the shot, and the last two also send a blast to the ships
 * around. g_shot holds both lists and the sprite and sound caches.
 */
#include "ship/weapons/shot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/location.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "media/sound.h"
#include "shell/frameclock.h"
#include "shell/framesequence.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "ship/combat/damage.h"
#include "ship/combat/disable.h"
#include "ship/control/shipsound.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"
#include "ship/hooks.h"
#include "ship/ship.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/fire.h"
#include "space/world/galaxy.h"
#include "space/world/starfield.h"
#include "space/world/viewchain.h"

namespace {

constexpr float kLaunchSpeedShare = 0.25f;
constexpr i32 kSpriteRate = 12;
constexpr float kSpriteScale = 0.25f;
constexpr float kLightIntensity = 0.99f;
constexpr i32 kLightRange = 128;
// After its first reset the light repeats every seven steps: it drops to 0.25, rises six times by
// 0.0625 to 0.625, then drops again.
constexpr u16 kPulseSteps = 8;
constexpr float kPulseLow = 0.25f;
constexpr float kPulseRise = 0.0625f;
constexpr i32 kRequestMargin = 100;   // ms added to a requested burst time
constexpr float kHitBackOff = 0.04f;  // of the step, before the hit polygon
constexpr float kExplosionScale = 0.5f;
constexpr int kFireExplosion = 0;
constexpr int kBurstSoundSet = 6;
constexpr int kHullSoundSet = 1;
constexpr int kShieldSoundSet = 3;
constexpr int kBlastSoundSet = 2;
constexpr int kRayMode = 0x103;   // polygons, the ray handed back in the hit object's frame
constexpr int kBlastRayMode = 3;  // polygons, world frame
constexpr u32 kShotSoundType = kSoundTypeStreamed;
constexpr u32 kShotSoundMode = kSoundMode3D | kSoundModeVolume;
constexpr u32 kBlastMarks = kResBlastHit | kResBlastOnce;

struct CachedSprite {
    char name[kTorpedoNameSize + 1];
    Sprite3D* sprite;
};

// A file that could not be read keeps its entry with null data, so it is not looked for again at
// the next request.
struct CachedSound {
    char name[kEffectNameSize];
    u8* data;  // null for a missing file
    u32 size;
};

// head holds the shots in flight and pending those fired since the last shotUpdateAll; a shot is
// on one list at a time. shipCallback records that shotShipDeleted is registered, so it is not
// registered twice.
struct ShotState {
    ShotRecord* head = nullptr;
    ShotRecord* pending = nullptr;
    std::vector<CachedSprite> sprites;
    std::vector<CachedSound> sounds;
    bool shipCallback = false;
    u16 soundIndex = 0;  // the player's two torpedo sound slots, in turn
    ShotAllocator allocate = trackedTryCalloc;
};

ShotState g_shot;

// The name is copied into a key of the same size as the stored one before comparing, so a lookup
// and shotLoadSprite treat a long name alike.
Sprite3D* cachedSprite(const char* name) {
    char key[kTorpedoNameSize + 1];
    copyTextField(key, name);
    for (const CachedSprite& c : g_shot.sprites)
        if (std::strcmp(c.name, key) == 0) return c.sprite;
    return nullptr;
}

void unlinkFrom(ShotRecord*& head, ShotRecord* s) { IList<ShotRecord>::unlink(head, s); }

void linkAtHead(ShotRecord*& head, ShotRecord* s) { IList<ShotRecord>::pushFront(head, s); }

// Takes a shot that is already off its list, or whose list is being dropped. The guidance hook
// runs while the record still exists, because it is handed the record itself.
void freeShot(ShotRecord* s) {
    if (s->light) lightFree(s->light);
    if (s->sprite) sprite3dFreeCopy(s->sprite);
    shipAiHooks().deleteGuidedPhotonAI(s);
    TRACKED_FREE(s);
}

// Only for shots in flight: a pending shot hangs on the other list head and must be unlinked from
// there. The record is gone afterwards, so callers return at once or have read next beforehand.
void release(ShotRecord* s) {
    unlinkFrom(g_shot.head, s);
    freeShot(s);
}

// A deleted ship leaves its shots flying without an owner.
void shotShipDeleted(ShipRecord* ship) {
    for (ShotRecord* list : {g_shot.head, g_shot.pending}) {
        for (ShotRecord* s = list; s; s = s->next) {
            if (s->owner == ship) s->owner = nullptr;
            if (s->ignoredShip == ship) s->ignoredShip = nullptr;
        }
    }
}

// The player's launches alternate between two sound slots, so a second torpedo does not cut off
// the sound of the first. Other ships use slot 0 and restart it. A ship without a slot pair, or
// whose sound cannot be allocated or loaded, launches silently.
void playLaunchSound(ShipRecord* ship, const Point3D& at) {
    SoundRecord** pair = ship->weaponSounds[0];
    if (!pair) return;
    const bool player = ship == shipGetPlayer();
    const int index = player ? g_shot.soundIndex : 0;
    if (player) g_shot.soundIndex ^= 1;
    SoundRecord** slot = &pair[index];
    if (*slot) {
        soundRewindToPlayAt(*slot);
    } else {
        SoundRecord* sound = soundAllocate(kShotSoundType, kShotSoundMode);
        if (!sound) return;
        char file[48];
        std::snprintf(file, sizeof file, "%s.efx", ship->secondarySound);
        if (soundLoad(sound, file) != 0) {
            soundDelete(sound);
            return;
        }
        // The callback gets the slot's address, since the ship keeps this pointer for later
        // launches and must not reuse it once the sound is deleted.
        soundSetDeleteCallback(sound, shipSoundClearSlot, slot);
        *slot = sound;
    }
    if (player) soundSetGroup(*slot, kSoundGroupShot);
    soundPlayAt(ship->location.quadrant, ship->location.sector, ship->location.system, &at, *slot);
}

bool tubeExists(const ShipRecord* ship, int n) {
    return ship && ship->tubes && n >= 0 && n < ship->tubeCount;
}

// Stricter than tubeExists: the tube needs a part, the ship a secondary weapon, and the mount must
// be switched on and not recharging. shotFire itself asks only whether the tube exists.
bool tubeReady(const ShipRecord* ship, int n) {
    if (!tubeExists(ship, n) || !ship->tubes[n].part || !ship->secondaryWeapon) return false;
    const ShipResource* r = shipGetSecondaryMount(ship, n);
    return r && (r->flags & kResOn) && !(r->flags & kResRecharging);
}

GalaxyLocation shotLocation(const ShotRecord* s) {
    return galaxyLocationOf(s->quadrant, s->sector, s->system);
}

// Null unless the shield has both a record and an object and the ship's shields resource is
// switched on. Callers then treat the hull as bare.
ShieldRecord* raisedShield(const ShipRecord* ship) {
    auto* shield = static_cast<ShieldRecord*>(ship->shield);
    const bool up = shield && shield->object && ship->shields && (ship->shields->flags & kResOn);
    return up ? shield : nullptr;
}

struct SegmentHit {
    bool hit = false;
    float t = 0.0f;
    int polygon = -1;
    Object3D* met = nullptr;
    Point3D localPoint{};  // just before the polygon, in the frame of `met`
};

// The shot's step segment against an object's polygons.
SegmentHit shotRayHit(const ShotRecord* s, Object3D* object) {
    SegmentHit h;
    if (!object) return h;
    Point3D o = s->previousPosition, d = s->direction;
    // The direction has unit length, so t is a distance and can be compared with stepLength. The
    // ray goes in as copies because kRayMode hands it back in the frame of the object met.
    h.t = objectIntersectRay(&o, &d, object, &h.polygon, &h.met, kRayMode);
    if (!h.met || h.t < 0.0f || h.t > s->stepLength) return h;
    // Backs off by 4 percent of the step, so the explosion sits just in front of the surface: with
    // a step of 50 and a hit at 30 the point lies at 28.
    const float back = h.t - kHitBackOff * s->stepLength;
    h.localPoint = Point3D{o.x + d.x * back, o.y + d.y * back, o.z + d.z * back};
    h.hit = true;
    return h;
}

// A torpedo's burst where it is, with the hit given; `excluded` is the ship
// it struck, which takes the direct hit instead.
Blast torpedoBlast(const ShotRecord* s, const Hit& hit, ShipRecord* excluded) {
    Blast blast;
    blast.position = s->position;
    blast.location = galaxyLocationOf(s->quadrant, s->sector, s->system);
    blast.radius = kShotBlastRadius;
    blast.efficiency = s->efficiency;
    blast.hit = hit;
    blast.excluded = excluded;
    return blast;
}

void shotHitShip(ShipRecord* ship, ShotRecord* s, Object3D* object) {
    SegmentHit h = shotRayHit(s, object);
    if (!h.hit) return;
    // The fraction is dropped: 150 damage at an efficiency of 0.75 gives 112.
    const int damage = static_cast<int>(static_cast<float>(s->damage) * s->efficiency);
    const bool disabling = (s->flags & kShotDisabling) != 0;
    Hit hit;
    hit.attacker = s->owner;
    hit.weaponKind = kWeaponTorpedo;
    hit.disabling = disabling;
    ShieldRecord* shield = static_cast<ShieldRecord*>(ship->shield);
    bool onShield = shield && object == shield->object;
    ShipResource* facing = nullptr;
    if (onShield && ship->shieldPolygonSurface) {
        // With sections, only the one behind the struck polygon matters. If it is missing or off,
        // the torpedo goes through and the same step is tested again, now against the hull.
        facing = shieldSectionAt(ship, object, h.polygon);
        if (!facing || !(facing->flags & kResOn)) {
            h = shotRayHit(s, ship->object);
            if (!h.hit) {
                // The step ended between shield and hull. The mark makes shotCheckHits test the
                // hull directly from now on; otherwise the shield around the torpedo could be met
                // again.
                s->ignoredShip = ship;
                return;
            }
            onShield = false;
        }
    }
    if (onShield) {
        shieldHit(ship, shield, h.polygon, kShieldSoundSet);
        ShipResource* resource = ship->shieldPolygonSurface ? facing : ship->shields;
        if (resource) {
            // A shot whose owner has been deleted flies on, but has no penetration value left to
            // take from it.
            const int penetration = s->owner ? s->owner->secondaryEfficiency : 0;
            const int n =
                zeltorPenetration(penetration, s->efficiency, shipResourceEfficiency(resource));
            if (n > 0) {
                // What leaks through is capped at the torpedo's own damage. The same amount goes
                // to the shield resource's parent and, if the ray below finds one, to a hull
                // polygon.
                const int bleed = std::min(damage, zeltorBleed(damage, n));
                if (ShipResource* parent = resource->parent; parent && parent->damage)
                    parent->damage(parent, bleed, disabling);
                // The hull is searched from the torpedo's present position along its flight, with
                // no limit to the step length, since the leak reaches the hull even when the
                // torpedo does not.
                Point3D o = s->position, d = s->direction;
                int polygon = -1;
                Object3D* met = nullptr;
                const float t = objectIntersectRay(&o, &d, ship->object, &polygon, &met, kRayMode);
                hit.amount = bleed;
                if (met && t > 0.0f) shipWeaponHit(ship, polygon, met, hit);
            }
            // The shield takes its damage last, so the penetration above was worked out from its
            // efficiency before this hit.
            if (resource->damage) resource->damage(resource, damage, disabling);
        }
        release(s);
        return;
    }
    fireCreateExplosion(ship->object, h.met, &h.localPoint, ship->location.quadrant,
                        ship->location.sector, ship->location.system, kExplosionScale, 1,
                        kFireExplosion, kHullSoundSet);
    hit.amount = damage;
    // Neighbouring ships get the blast while the struck ship is excluded, so it is not hurt twice
    // by one torpedo. The shot must still exist here, because the blast is built from its record.
    shotBlastDamage(torpedoBlast(s, hit, ship));
    shipWeaponHit(ship, h.polygon, h.met, hit);
    release(s);
}

// Moves the shot first, then ages it, so light and sprite are placed at the new position. It may
// release the shot, after which the caller must not touch it.
void shotStep(ShotRecord* s) {
    shipAiHooks().tickGuidedPhoton(s);
    if (s->sprite) sprite3dUpdate(s->sprite);
    if (++s->pulse == kPulseSteps) {
        lightSetIntensity(s->light, kPulseLow);
        s->pulse = 1;
    } else {
        lightAddIntensity(s->light, kPulseRise);
    }
    s->age += static_cast<i32>(gameGetFrameDelta());
    // The burst uses the damage left by the previous step, because fading is worked out further
    // down. With no ship struck, none is excluded, and the firing ship can be caught in its own
    // blast.
    if (s->age >= s->lifetime) {
        fireCreateExplosion(nullptr, nullptr, &s->position, s->quadrant, s->sector, s->system,
                            kExplosionScale, 1, kFireExplosion, kBurstSoundSet);
        Hit hit;
        hit.amount = s->damage;
        hit.attacker = s->owner;
        hit.weaponKind = kWeaponTorpedo;
        shotBlastDamage(torpedoBlast(s, hit, nullptr));
        release(s);
        return;
    }
    // Damage falls in a straight line with age: 200 at launch with a lifetime of 1000 is 200 * 500
    // / 1000 = 100 at age 501. It starts from initialDamage each time, so rounding does not add
    // up.
    if ((s->flags & kShotFading) && s->lifetime > 0)
        s->damage = static_cast<u16>(static_cast<u32>(s->initialDamage) *
                                     static_cast<u32>(s->lifetime - s->age + 1) /
                                     static_cast<u32>(s->lifetime));
    lightSetPositionV(s->light, &s->position);
    if (s->sprite) sprite3dSetPosition(s->sprite, &s->position);
}

// Covers the ship's resources, their sub-resources and its systems. Bits are cleared before others
// are set, so a bit named in both masks ends up set.
void forEachPart(ShipRecord* ship, u32 resourceSet, u32 resourceClear) {
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        r->flags = (r->flags & ~resourceClear) | resourceSet;
        for (int k = 0; k < r->subCount; ++k)
            r->subResources[k]->flags = (r->subResources[k]->flags & ~resourceClear) | resourceSet;
    }
    for (int i = 0; i < ship->systemCount; ++i)
        ship->systems[i]->flags = (ship->systems[i]->flags & ~resourceClear) | resourceSet;
}

// Every polygon of the tree that faces the blast point and whose centre is
// within the radius takes its share; the point is carried into each
// object's frame on the way down.
void shotBlastPolygons(ShipRecord* ship, Object3D* o, const Point3D& point, float radius,
                       const Hit& hit) {
    for (; o; o = o->nextSibling) {
        // Moves the point relative to this object, turns it by the transposed matrix, which undoes
        // the object's rotation, and adds the pivot, giving the frame in which the polygons are
        // stored.
        const Point3D rel{point.x - o->position.x, point.y - o->position.y,
                          point.z - o->position.z};
        Point3D local;
        vecMulMatrixTransposed(&rel, &o->orientation, &local);
        vecAdd(&local, &o->pivot);
        const float r2 = radius * radius;
        for (int i = 0; i < o->polygonCount; ++i) {
            const Polygon3D& p = o->polygons[i];
            if (!p.indices || p.vertexCount == 0) continue;
            const Point3D& first = o->points[p.indices[0]];
            // Positive when the point lies on the side the normal points to; polygons turned away
            // from the burst or edge-on to it take nothing.
            const float facing = p.normal.x * (local.x - first.x) +
                                 p.normal.y * (local.y - first.y) +
                                 p.normal.z * (local.z - first.z);
            if (!(facing > 0.0f)) continue;
            const float dx = p.centre.x - local.x, dy = p.centre.y - local.y,
                        dz = p.centre.z - local.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (!(d2 < r2)) continue;
            Hit share = hit;
            // The share falls with the square of the distance: 100 damage with a radius of 10
            // gives 75 at distance 5 and nears nothing at 10.
            share.amount = static_cast<int>(static_cast<float>(hit.amount) * (1.0f - d2 / r2));
            shipBlastHit(ship, i, o, share);
        }
        // Children get the point in this object's frame, because their positions are relative to
        // it. Siblings are handled by the loop, so the recursion goes only as deep as the tree.
        shotBlastPolygons(ship, o->firstChild, local, radius, hit);
    }
}

void shotBlastDamageTree(ShipRecord* ship, const Point3D& position, float radius, const Hit& hit) {
    // The marks belong to one blast: they are set fresh before the polygon walk and both are
    // cleared after it, so nothing carries over into the next.
    forEachPart(ship, kResBlastOnce, kResBlastHit);
    ship->flags |= kShipBlowOffPending;
    // The ship's object is the root; its own frame holds the scene.
    shotBlastPolygons(ship, ship->object, position, radius, hit);
    forEachPart(ship, 0, kBlastMarks);
    // The callbacks run once per blast with the whole amount, not the sum of the polygons' shares.
    shipCallDamageCallbacks(ship, hit.amount, hit.weaponKind, hit.attacker);
}

}  // namespace

void shotFlyStraight(ShotRecord* shot) {
    if (!shot) return;
    const float seconds = static_cast<float>(gameGetFrameDelta()) * 0.001f;
    const float before = shot->speed;
    // The drive speed is kept apart from velocity, which also carries the launching ship's motion.
    // At speed 50, with an acceleration of 20 and a frame of 100 ms, the speed becomes 52 and the
    // gain 2.
    shot->speed = std::min(shot->speed + shot->acceleration * seconds, shot->maxSpeed);
    if (shot->speed < before) shot->speed = before;  // above its top speed from the start: kept
    // Straight on: the drive adds its gain along the line of flight.
    const float gain = shot->speed - before;
    shot->velocity.x += shot->direction.x * gain;
    shot->velocity.y += shot->direction.y * gain;
    shot->velocity.z += shot->direction.z * gain;
    // Must be saved before the move: the hit test starts its segment here and follows direction
    // for stepLength, so a fast torpedo cannot jump over a ship between frames.
    shot->previousPosition = shot->position;
    shot->position.x += shot->velocity.x * seconds;
    shot->position.y += shot->velocity.y * seconds;
    shot->position.z += shot->velocity.z * seconds;
    shot->direction = shot->velocity;
    vecNormalize(&shot->direction);
    shot->stepLength = static_cast<float>(vecLength(&shot->velocity)) * seconds;
}

// Falls back in steps: the tube's mount point, then the centre of the ship's object, then the
// origin when there is no ship or object. A null out is ignored.
void shotTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out) {
    if (!out) return;
    *out = Point3D{0.0f, 0.0f, 0.0f};
    if (!ship) return;
    if (ship->tubes && tube >= 0 && tube < ship->tubeCount) {
        *out = zeltorMountPoint(ship, &ship->tubes[tube]);
        return;
    }
    if (ship->object) *out = ship->object->position;
}

// May be called again without harm; the callback is registered once until shotExit removes it.
void shotInit() {
    if (!g_shot.shipCallback) {
        shipDeleteCallback(shotShipDeleted);
        g_shot.shipCallback = true;
    }
}

// Shots go before the cached sprites, since theirs are copies made from the cache. Pending shots
// are unlinked from their own list, which release does not handle.
void shotExit() {
    while (g_shot.head) release(g_shot.head);
    while (ShotRecord* s = g_shot.pending) {
        unlinkFrom(g_shot.pending, s);
        freeShot(s);
    }
    for (CachedSprite& c : g_shot.sprites) sprite3dFree(c.sprite);
    g_shot.sprites.clear();
    if (g_shot.shipCallback) shipRemoveDeleteCallback(shotShipDeleted);
    g_shot.shipCallback = false;
    for (CachedSound& c : g_shot.sounds)
        if (c.data) TRACKED_FREE(c.data);
    g_shot.sounds.clear();
    g_shot.allocate = trackedTryCalloc;
}

// A replacement must return zeroed memory, because shotFire leaves some fields untouched and adds
// to flags with an or, and memory that TRACKED_FREE can release. Null brings back the default.
void shotSetAllocator(ShotAllocator allocator) {
    g_shot.allocate = allocator ? allocator : trackedTryCalloc;
}

// aim is a world direction and should have unit length, since it is multiplied by the launch
// speed. Neither readiness nor recharge is checked here; that is left to the IfReady versions.
void shotFire(ShipRecord* ship, int n, const Point3D* aim) {
    if (!tubeExists(ship, n) || !aim) return;
    // Out of memory, the torpedo is not launched and the tube does not
    // recharge; the game goes on.
    auto* s = static_cast<ShotRecord*>(g_shot.allocate(1, sizeof(ShotRecord), __FILE__, __LINE__));
    if (!s) {
        debug_printf("Error allocating shot\n");
        return;
    }
    s->owner = ship;
    s->damage = s->initialDamage = ship->secondaryDamage;
    // A torpedo whose sprite could not be loaded flies without one.
    if (Sprite3D* cached = cachedSprite(ship->secondaryType)) {
        s->sprite = sprite3dCopy(cached, nullptr);
        sprite3dSetRate(s->sprite, kSpriteRate);
    }
    // A torpedo leaves at a quarter of its top speed and accelerates from there: a top speed of
    // 400 means 100 at launch.
    s->speed = ship->secondaryVelocity * kLaunchSpeedShare;
    s->maxSpeed = ship->secondaryVelocity;
    s->acceleration = ship->secondaryAcceleration;
    s->angularVelocity = ship->secondaryAngularVelocity;
    s->angularAcceleration = ship->secondaryAngularAcceleration;
    if (ship->secondaryFlags & kWeaponTracking) {
        // The guidance starts with the speeds and turning values filled in, but before the
        // position, velocity and direction are. A target that is not of type 1 is passed as null,
        // because its pointer is not a ship.
        const TargetRecord* target = shipGetCurrentTarget(ship);
        shipAiHooks().startGuidedPhoton(
            s, target && target->type == 1 ? static_cast<ShipRecord*>(target->pointer) : nullptr,
            n);
    }
    if (ship->secondaryFlags & kWeaponDisabling) {
        s->flags |= kShotDisabling;
        s->colour = ship->secondaryDisablingColor;
    } else {
        s->colour = ship->secondaryColor;
    }
    if (s->sprite) sprite3dSetShade(s->sprite, s->colour);
    linkAtHead(g_shot.pending, s);
    // The torpedo flies in its ship's place: the quadrant too, or it would
    // meet only ships of the first quadrant.
    for (int i = 0; i < 3; ++i) {
        s->quadrant[i] = ship->location.quadrant[i];
        // The mask keeps sector and system coordinates within 0 to 15.
        s->sector[i] = ship->location.sector[i] & 15;
        s->system[i] = ship->location.system[i] & 15;
    }

    ShipResource* tube = shipGetSecondaryMount(ship, n);
    if (tube) shipStartRecharge(tube);
    s->efficiency = shipResourceEfficiency(tube);
    s->pulse = 0;

    shipAiHooks().photonTubeWorldPoint(ship, n, &s->position);
    s->previousPosition = s->position;

    // The ship's own velocity is turned into the world and added to the launch speed: 100 along
    // the aim from a ship moving 30 the same way gives 130.
    Point3D carried{0.0f, 0.0f, 0.0f};
    if (ship->object)
        vecMulMatrix(&ship->object->localVelocity, &ship->object->orientation, &carried);
    s->velocity = Point3D{aim->x * s->speed + carried.x, aim->y * s->speed + carried.y,
                          aim->z * s->speed + carried.z};
    s->direction = s->velocity;
    vecNormalize(&s->direction);
    // Set already at launch, because the shot can join the list in flight and be tested by
    // shotCheckHits before its first step. The segment then reaches ahead from the launch point.
    s->stepLength = static_cast<float>(gameGetFrameDelta()) *
                    static_cast<float>(vecLength(&s->velocity)) * 0.001f;
    s->aimDirection = *aim;

    s->light = lightCreateV(&s->position, kLightIntensity);
    lightMakePoint(s->light);
    lightSetColour(s->light, s->colour);
    lightSetRange(s->light, kLightRange);
    if (s->sprite) sprite3dSetPosition(s->sprite, &s->position);

    playLaunchSound(ship, s->position);

    s->lifetime = ship->secondaryLifetime;
    // An unguided torpedo may be asked to burst earlier: the time stored
    // with the tube's fire request.
    const i32 requested = ship->tubes[n].flightTime;
    // A request of 2000 with a lifetime of 5000 makes the torpedo burst at 2100. Zero, negative
    // and later requests leave the lifetime alone, and tracking torpedoes ignore them.
    if (!(ship->secondaryFlags & kWeaponTracking) && requested >= 1 && requested < s->lifetime)
        s->lifetime = requested + kRequestMargin;
    s->age = 0;
    if (ship->secondaryFlags & kWeaponDissipation) s->flags |= kShotFading;
    if (ship->secondaryFlags & kWeaponTracking) s->flags |= kShotGuided;
}

void shotFireAt(ShipRecord* ship, int n, const Point3D* aim) {
    // A peer's event: the tube index is checked before the tube is read.
    if (!tubeExists(ship, n)) return;
    shotFire(ship, n, aim);
}

void shotFireIfReady(ShipRecord* ship, int n, const Point3D* aim) {
    if (tubeReady(ship, n)) shotFire(ship, n, aim);
}

void shotFireForward(ShipRecord* ship, int n) {
    if (!tubeExists(ship, n)) return;
    const Point3D d = zeltorMountDirection(ship, &ship->tubes[n]);
    shotFire(ship, n, &d);
}

// The mount's direction is computed only after the readiness test, which also makes sure that the
// tube index can be read.
void shotFireForwardIfReady(ShipRecord* ship, int n) {
    if (!tubeReady(ship, n)) return;
    const Point3D d = zeltorMountDirection(ship, &ship->tubes[n]);
    shotFire(ship, n, &d);
}

void shotUpdateAll() {
    for (ShotRecord *s = g_shot.head, *next = nullptr; s; s = next) {
        // Read before the step, which may free the shot. A ship deleted by a burst only clears
        // pointers in the shots, so the walk stays intact.
        next = s->next;
        shotStep(s);
    }
    // Joining after the loop means a torpedo first moves on the next call, and one fired during a
    // step does not disturb the walk above.
    while (ShotRecord* s = g_shot.pending) {
        unlinkFrom(g_shot.pending, s);
        linkAtHead(g_shot.head, s);
    }
}

// Handles one ship, so it has to be called for each ship after the shots have moved. A ship is not
// struck by its own torpedoes.
void shotCheckHits(ShipRecord* ship) {
    if (!ship || !ship->object) return;
    ShieldRecord* shield = raisedShield(ship);
    Object3D* target = shield ? shield->object : ship->object;
    const float radius = shield ? shield->object->radius : ship->radius;
    for (ShotRecord *s = g_shot.head, *next = nullptr; s; s = next) {
        next = s->next;
        if (s->owner == ship) continue;
        // A torpedo marked as past this ship's shield is already inside it, so it is tested
        // against the hull.
        Object3D* tested = s->ignoredShip == ship ? ship->object : target;
        // Out of reach of the step: a miss, found without the location and
        // ray tests.
        if (raySurelyMissesSphere(s->previousPosition, s->stepLength, tested->position, radius)) {
            // The step is clear of the ship, so the mark is lifted and the shield counts again.
            // Positions mean something only within the same location, hence the test before
            // clearing.
            if (s->ignoredShip == ship && sameGalaxyLocation(shotLocation(s), ship->location))
                s->ignoredShip = nullptr;
            continue;
        }
        if (!sameGalaxyLocation(shotLocation(s), ship->location)) continue;
        if (objectRayHitsSphere(&s->previousPosition, &s->direction, s->stepLength,
                                &tested->position, radius))
            shotHitShip(ship, s, tested);
        else if (s->ignoredShip == ship)
            s->ignoredShip = nullptr;
    }
}

void shotQueueFlares() {
    if (!viewCurrent()) return;
    for (ShotRecord* s = g_shot.head; s; s = s->next) {
        if (!s->sprite || !spaceIsCurrentLocation(s->quadrant, s->sector, s->system)) continue;
        if (!sprite3dDraw(s->sprite, 0)) continue;
        // The sprite is already drawn at this point; only the flare is left out when the view
        // contains the ship that fired. A shot without an owner keeps its flare.
        if (s->owner && viewContains(s->owner->object)) continue;
        Point3D at;
        // The call names no sprite, so it has to follow the draw it asks about.
        sprite3dGetDrawnPosition(&at);
        spaceQueueFlare(&at);
    }
}

// Ships that are dying, broken up or hidden are passed over, as is the one that already took the
// direct hit. The attacker is not spared.
void shotBlastDamage(const Blast& blast) {
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
        if (ship == blast.excluded || (ship->flags & (kShipDying | kShipBrokenUp | kShipHidden)))
            continue;
        shotBlastDamageShip(ship, blast);
    }
}

void shotBlastDamageShip(ShipRecord* ship, const Blast& blast) {
    const float radius = blast.radius;
    if (!ship || !ship->object || !(radius > 0.0f)) return;
    if (!sameGalaxyLocation(blast.location, ship->location)) return;
    const Point3D* position = &blast.position;
    const int damage = blast.hit.amount;
    const bool disabling = blast.hit.disabling;
    auto* scene = static_cast<LwScene*>(ship->currentScene);
    if (!scene) return;
    // A first test by spheres: the blast must reach into the ship's radius before shield and
    // polygons are looked at.
    const float d = vecDistance(*position, ship->object->position);
    if (!(d < ship->radius + radius)) return;

    int amount = damage;
    ShieldRecord* shield = ship != blast.excluded ? raisedShield(ship) : nullptr;
    if (shield) {
        Point3D o = *position;
        Point3D dir{ship->object->position.x - o.x, ship->object->position.y - o.y,
                    ship->object->position.z - o.z};
        vecNormalize(&dir);
        int polygon = -1;
        Object3D* met = nullptr;
        // The ray runs from the burst towards the ship's centre, and the shield polygon it meets
        // stands for the whole shield's answer to this blast.
        const float t = objectIntersectRay(&o, &dir, shield->object, &polygon, &met, kBlastRayMode);
        ShipResource* facing = met && ship->shieldPolygonSurface
                                   ? shieldSectionAt(ship, shield->object, polygon)
                                   : nullptr;
        // A shield without sections counts as up as a whole. If the section met is down, or the
        // shield lies out of reach, the hull takes the full amount.
        const bool facingUp = !ship->shieldPolygonSurface || (facing && (facing->flags & kResOn));
        if (met && t >= 0.0f && t < radius && polygon >= 0 && facingUp) {
            shieldHit(ship, shield, polygon, kBlastSoundSet);
            // The loss is linear in the distance to the shield: 100 damage with a radius of 200
            // and the shield 50 away leaves 75.
            const int reduced = damage - static_cast<int>(static_cast<float>(damage) / radius * t);
            ShipResource* resource = ship->shieldPolygonSurface ? facing : ship->shields;
            if (!resource) return;
            if (resource->damage) resource->damage(resource, reduced, disabling);
            const int n = zeltorPenetration(blast.penetration, blast.efficiency,
                                            shipResourceEfficiency(resource));
            // The shield held everything back, so the hull polygons are not visited.
            if (n <= 0) return;
            // Unlike a direct hit, a shielded blast's bleed is not capped by
            // its reduced damage.
            amount = zeltorBleed(reduced, n);
        }
    }
    Object3D* root = scene->root;
    // The polygon walk starts at the ship's object and only goes downwards, so the scene has to
    // hang below it. A scene that already has a parent is left where it is, and only an attachment
    // made here is undone.
    const bool attach = root && root->parent == nullptr;
    if (attach) objectAttach(ship->object, root);
    Hit hit = blast.hit;
    hit.amount = amount;
    shotBlastDamageTree(ship, *position, radius, hit);
    if (attach) objectDetach(root);
}

// Null starts the walk. Pending shots are not part of it, and a shot that has been released must
// not be passed in.
ShotRecord* shotGetNext(ShotRecord* shot) { return shot ? shot->next : g_shot.head; }

// Returns 1 when the sprite is in the cache, whether loaded now or before. The cache owns it;
// shotFire gives each torpedo a copy.
int shotLoadSprite(const char* name) {
    if (!name) return 0;
    if (cachedSprite(name)) return 1;
    const std::string pattern = std::string(name) + "%02d.gfx";
    Sprite3D* sprite = loadFrameSequence(pattern.c_str(), kSpriteCoverage | kSpriteLoop, nullptr,
                                         nullptr, kSpriteScale);
    if (!sprite) return 0;
    CachedSprite c{};
    copyTextField(c.name, name);
    c.sprite = sprite;
    g_shot.sprites.push_back(c);
    return 1;
}

// The cache owns the returned data, which stays valid until shotExit or shotReset. With sound
// switched off nothing is loaded or remembered, so a later call can still read the file.
const u8* shotGetSoundData(const char* name, u32* size, ShotSoundLoader loader) {
    if (size) *size = 0;
    if (!name || !optionsTestFlag(kOptSoundEnable)) return nullptr;
    char key[kEffectNameSize];
    copyTextField(key, name);
    for (const CachedSound& c : g_shot.sounds) {
        if (std::strcmp(c.name, key) == 0) {
            if (size) *size = c.size;
            return c.data;
        }
    }
    CachedSound entry{};
    std::memcpy(entry.name, key, sizeof key);
    // The cut name is what is read, so a later lookup finds what it loaded.
    if (DbFile* file = db_fopen(gameResolvePath(key), "rb")) {
        const long length = db_filelength(file);
        if (length > 0) {
            entry.data = static_cast<u8*>(TRACKED_MALLOC(static_cast<size_t>(length)));
            entry.size =
                static_cast<u32>(db_fread(entry.data, 1, static_cast<size_t>(length), file));
        }
        db_fclose(file);
        // A file that yields no bytes is treated like a missing one, so callers do not get a
        // buffer of size zero.
        if (entry.data && entry.size == 0) {
            TRACKED_FREE(entry.data);
            entry.data = nullptr;
        }
        // The loader runs only when the file is first read, not when the data comes from the
        // cache.
        if (entry.data && loader) loader(key, entry.data, entry.size);
    }
    g_shot.sounds.push_back(entry);
    if (size) *size = entry.size;
    return entry.data;
}

ShotRecord* shotFirstPending() { return g_shot.pending; }
Sprite3D* shotCachedSprite(const char* name) { return cachedSprite(name); }

void shotReset() {
    // The ships may be gone: only the module's own records are freed.
    for (ShotRecord* list : {g_shot.head, g_shot.pending}) {
        // next is read before the record is freed. The shots are not unlinked one by one, because
        // both lists are dropped as a whole at the end.
        while (list) {
            ShotRecord* next = list->next;
            freeShot(list);
            list = next;
        }
    }
    for (CachedSprite& c : g_shot.sprites) sprite3dFree(c.sprite);
    for (CachedSound& c : g_shot.sounds)
        if (c.data) TRACKED_FREE(c.data);
    // Replacing the whole state clears the list heads, which still point at freed records, and
    // brings back the default allocator.
    g_shot = ShotState{};
}
