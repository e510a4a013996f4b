#include "ship/weapons/zeltor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/location.h"
#include "krx/gfx/color.h"
#include "media/sound.h"
#include "shell/frameclock.h"
#include "ship/combat/damage.h"
#include "ship/control/shipsound.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"
#include "ship/ship.h"
#include "space/effects/fire.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/viewchain.h"

namespace {

constexpr const char* kZeltorTemplateTag = "Zelt";
constexpr float kBeamLightIntensity = 0.99f;
constexpr i32 kEndLightRange = 128;
constexpr i32 kMuzzleLightRange = 64;
constexpr int kBeamRayMode = 0x103;  // polygons, the ray handed back in the hit object's frame
constexpr float kHullExplosionScale = 0.25f;
constexpr int kZeltorExplosion = 2;
constexpr int kHitSoundSet = 0;
constexpr int kBeamShieldSoundSet = 2;
constexpr u32 kBeamSoundType = kSoundTypeStreamed;
constexpr u32 kBeamSoundMode = kSoundMode3D | kSoundModeVolume;

struct ZeltorState {
    ZeltorBeam* head = nullptr;
    ZeltorBeam* freeList = nullptr;
    int freeCount = 0;
    int freePeak = 0;
    SpaceObject* templ = nullptr;
    bool shuttingDown = false;
    bool objectCallback = false;
    bool shipCallback = false;
    u16 soundIndex = 0;  // the player's two beam sound slots, in turn
};

ZeltorState g_zeltor;

// The notices (see zeltorVersion): outside the state, which a reset clears.
struct ZeltorNotices {
    u64 fired = 0;
    u64 version = 0;
    u64 layout = 0;  // a bolt moved, left or was written from outside
};

ZeltorNotices g_notices;

GalaxyLocation beamLocation(const ZeltorBeam* b) {
    return galaxyLocationOf(b->quadrant, b->sector, b->system);
}

// The model tree of a template space object: its scene, or its own 3D
// object when the scene has no objects.
Object3D* templateTree(const SpaceObject* t) {
    if (!t) return nullptr;
    if (t->scene && t->scene->root && t->scene->objectCount > 0) return t->scene->root;
    return t->object && t->object->polygonCount > 0 ? t->object : nullptr;
}

void zeltorColourObject(Object3D* o, u8 colour) {
    for (; o; o = o->nextSibling) {
        for (int i = 0; i < o->polygonCount; ++i) o->polygons[i].colour = colour;
        zeltorColourObject(o->firstChild, colour);
    }
}

void zeltorTemplateDeleted(SpaceObject* object) {
    if (object == g_zeltor.templ) g_zeltor.templ = nullptr;
}

// A deleted ship leaves its bolts flying without an owner.
void zeltorShipDeleted(ShipRecord* ship) {
    ++g_notices.version;
    for (ZeltorBeam* b = g_zeltor.head; b; b = b->next) {
        if (b->owner == ship) b->owner = nullptr;
        if (b->ignoredShip == ship) b->ignoredShip = nullptr;
    }
}

void unlink(ZeltorBeam* b) { IList<ZeltorBeam>::unlink(g_zeltor.head, b); }

void zeltorRelease(ZeltorBeam* b) {
    ++g_notices.version;
    ++g_notices.layout;
    unlink(b);
    if (b->endLight) lightFree(b->endLight);
    if (b->muzzleLight) lightFree(b->muzzleLight);
    if (b->object) objectFree(b->object);
    b->endLight = b->muzzleLight = nullptr;
    b->object = nullptr;
    if (!g_zeltor.shuttingDown && g_zeltor.freeCount < kZeltorFreeMax) {
        b->next = g_zeltor.freeList;
        g_zeltor.freeList = b;
        ++g_zeltor.freeCount;
        g_zeltor.freePeak = std::max(g_zeltor.freePeak, g_zeltor.freeCount);
        return;
    }
    TRACKED_FREE(b);
}

void clearLists() {
    while (g_zeltor.head) zeltorRelease(g_zeltor.head);
    while (ZeltorBeam* b = g_zeltor.freeList) {
        g_zeltor.freeList = b->next;
        TRACKED_FREE(b);
    }
    g_zeltor.freeCount = 0;
}

Light3D* pointLight(const Point3D& at, i32 range, u8 colour) {
    Light3D* l = lightCreateV(&at, kBeamLightIntensity);
    lightMakePoint(l);
    lightSetRange(l, range);
    lightSetColour(l, colour);
    return l;
}

void playFireSound(ShipRecord* ship, const Point3D& at) {
    const bool player = ship == shipGetPlayer();
    SoundRecord** pair = ship->weaponSounds[1];
    if (!pair) return;
    const int index = player ? g_zeltor.soundIndex : 0;
    if (player) g_zeltor.soundIndex ^= 1;
    SoundRecord** slot = &pair[index];
    if (*slot) {
        soundRewindToPlayAt(*slot);
    } else {
        debug_printf("Didn't find zeltor sound, creating new one\n");
        SoundRecord* sound = soundAllocate(kBeamSoundType, kBeamSoundMode);
        if (!sound) return;
        char file[48];
        std::snprintf(file, sizeof file, "%s.efx", ship->primarySound);
        if (soundLoad(sound, file) != 0) {
            soundDelete(sound);
            return;
        }
        soundSetDeleteCallback(sound, shipSoundClearSlot, slot);
        *slot = sound;
    }
    if (player) soundSetGroup(*slot, kSoundGroupBeam);
    soundPlayAt(ship->location.quadrant, ship->location.sector, ship->location.system, &at, *slot);
}

bool mountReady(const ShipRecord* ship, int n) {
    if (!ship || n < 0 || n >= ship->beamCount || !ship->beamMounts || !ship->beamMounts[n].part)
        return false;
    const ShipResource* r = shipGetPrimaryMount(ship, n);
    return r && (r->flags & kResOn) && !(r->flags & kResRecharging);
}

bool mountExists(const ShipRecord* ship, int n) {
    return ship && ship->beamMounts && n >= 0 && n < ship->beamCount;
}

struct RayResult {
    float t = -1.0f;
    int polygon = -1;
    Object3D* met = nullptr;
    Point3D localHit{};  // in the frame of `met`
};

RayResult castRay(Object3D* object, const Point3D* origin, const Point3D* direction) {
    RayResult r;
    if (!object) return r;
    Point3D o = *origin, d = *direction;
    r.t = objectIntersectRay(&o, &d, object, &r.polygon, &r.met, kBeamRayMode);
    if (r.met) r.localHit = Point3D{o.x + d.x * r.t, o.y + d.y * r.t, o.z + d.z * r.t};
    return r;
}

Point3D along(const Point3D& p, const Point3D& d, float t) {
    return {p.x + d.x * t, p.y + d.y * t, p.z + d.z * t};
}

// A bound on vecDistance(a, b) without the root: the sum of the differences'
// sizes, a thousandth more for the rounding of the length.
float stretchBound(const Point3D& a, const Point3D& b) {
    return (std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z)) * 1.001f;
}

// The bolts a ship's hit test must look at: every other one surely misses
// it (raySurelyMissesSphere along one axis, for both the bolt and the
// stretch it flew) and does not ignore it. The bolts' rear ends and
// previous front ends are kept sorted along one axis while no bolt moves or
// leaves the list; a cut only shortens a bolt, and the bolts fired since
// are the first of the list, handed over one by one.
class HitIndex {
public:
    // The bolts to test against a sphere, in list order; false when the
    // index cannot answer (something not finite, a bolt ignoring the ship):
    // then every bolt is tested.
    bool Candidates(const ShipRecord* ship, const Point3D& centre, float radius,
                    std::vector<ZeltorBeam*>& out) {
        out.clear();
        if (!built_ || layout_ != g_notices.layout ||
            g_notices.fired - fired_ > kFiredBeforeRenewal)
            build();
        if (!usable_) return false;
        for (size_t i = 0; i < ignoring_.size();) {
            if (!ignoring_[i]->ignoredShip) {
                ignoring_[i] = ignoring_.back();
                ignoring_.pop_back();
                continue;
            }
            if (ignoring_[i]->ignoredShip == ship) return false;
            ++i;
        }
        const float c = (&centre.x)[axis_];
        const float nearStart = (longest_ + 2.0f * std::fabs(radius)) * 1.001f;
        const float nearEnd = (longestStretch_ + 2.0f * std::fabs(radius)) * 1.001f;
        if (!std::isfinite(c) || !std::isfinite(nearStart) || !std::isfinite(nearEnd)) return false;
        ZeltorBeam* b = g_zeltor.head;
        for (u64 k = g_notices.fired - fired_; k > 0 && b; --k, b = b->next) out.push_back(b);
        slots_.clear();
        addRange(starts_, c, nearStart);
        addRange(ends_, c, nearEnd);
        std::sort(slots_.begin(), slots_.end());
        slots_.erase(std::unique(slots_.begin(), slots_.end()), slots_.end());
        for (int slot : slots_) out.push_back(bolts_[static_cast<size_t>(slot)]);
        return true;
    }

    // A bolt that now ignores a ship's shield.
    void Ignoring(ZeltorBeam* b) { ignoring_.push_back(b); }

private:
    struct Key {
        float at;
        int slot;
    };
    // So many bolts fired since make it anew rather than hand them all over.
    static constexpr u64 kFiredBeforeRenewal = 32;
    static constexpr size_t kFewestIndexed = 32;

    void build() {
        built_ = true;
        usable_ = true;
        layout_ = g_notices.layout;
        fired_ = g_notices.fired;
        bolts_.clear();
        ignoring_.clear();
        longest_ = longestStretch_ = 0.0f;
        float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
        float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        for (ZeltorBeam* b = g_zeltor.head; b; b = b->next) {
            bolts_.push_back(b);
            if (b->ignoredShip) ignoring_.push_back(b);
            longest_ = std::max(longest_, std::fabs(b->length));
            longestStretch_ = std::max(longestStretch_, stretchBound(b->previousEnd, b->start));
            for (const Point3D* p : {&b->start, &b->previousEnd}) {
                for (int a = 0; a < 3; ++a) {
                    const float v = (&p->x)[a];
                    if (!std::isfinite(v)) usable_ = false;
                    lo[a] = std::min(lo[a], v);
                    hi[a] = std::max(hi[a], v);
                }
            }
        }
        if (!std::isfinite(longest_) || !std::isfinite(longestStretch_)) usable_ = false;
        // A short list is walked faster than searched.
        if (bolts_.size() < kFewestIndexed) usable_ = false;
        if (!usable_) return;
        axis_ = 0;
        for (int a = 1; a < 3; ++a)
            if (hi[a] - lo[a] > hi[axis_] - lo[axis_]) axis_ = a;
        starts_.clear();
        ends_.clear();
        for (size_t i = 0; i < bolts_.size(); ++i) {
            const int slot = static_cast<int>(i);
            starts_.push_back({(&bolts_[i]->start.x)[axis_], slot});
            ends_.push_back({(&bolts_[i]->previousEnd.x)[axis_], slot});
        }
        const auto byPlace = [](const Key& p, const Key& q) { return p.at < q.at; };
        std::sort(starts_.begin(), starts_.end(), byPlace);
        std::sort(ends_.begin(), ends_.end(), byPlace);
    }

    // The keys k with fabs(c - k) not beyond `reach`, as the sure-miss test
    // computes it: c - k falls as k grows, so they lie in one run.
    void addRange(const std::vector<Key>& keys, float c, float reach) {
        const auto first = std::partition_point(keys.begin(), keys.end(), [&](const Key& k) {
            return k.at < c && std::fabs(c - k.at) > reach;
        });
        const auto last = std::partition_point(first, keys.end(), [&](const Key& k) {
            return !(k.at > c && std::fabs(c - k.at) > reach);
        });
        for (auto k = first; k != last; ++k) slots_.push_back(k->slot);
    }

    bool built_ = false, usable_ = false;
    u64 layout_ = 0, fired_ = 0;
    int axis_ = 0;
    float longest_ = 0.0f, longestStretch_ = 0.0f;
    std::vector<ZeltorBeam*> bolts_;  // in list order
    std::vector<Key> starts_, ends_;  // by their place along the axis
    std::vector<ZeltorBeam*> ignoring_;
    std::vector<int> slots_;
};

HitIndex g_hitIndex;
std::vector<ZeltorBeam*> g_hitCandidates;

}  // namespace

void initZeltor() {
    clearLists();
    g_zeltor.shuttingDown = false;
    if (g_zeltor.templ) objmgrDelete(g_zeltor.templ);
    g_zeltor.templ = nullptr;
    if (!g_zeltor.objectCallback) {
        objmgrDeleteCallback(zeltorTemplateDeleted);
        g_zeltor.objectCallback = true;
    }
    // Creating an object without a definition ends the program: the
    // template is looked up first, and the module does without it.
    if (objmgrGetClassName(kZeltorTemplateTag)) {
        g_zeltor.templ = objmgrCreate(kZeltorTemplateTag, 0.0f, 0.0f, 0.0f);
        objmgrSetFlags(g_zeltor.templ, kObjHidden);
    } else {
        debug_printf("initZeltor: couldn't find zeltor copy\n");
    }
    if (!g_zeltor.shipCallback) {
        shipDeleteCallback(zeltorShipDeleted);
        g_zeltor.shipCallback = true;
    }
}

void zeltorExit() {
    g_zeltor.shuttingDown = true;
    clearLists();
    if (g_zeltor.templ) objmgrDelete(g_zeltor.templ);
    g_zeltor.templ = nullptr;
    if (g_zeltor.objectCallback) objmgrRemoveDeleteCallback(zeltorTemplateDeleted);
    if (g_zeltor.shipCallback) shipRemoveDeleteCallback(zeltorShipDeleted);
    g_zeltor.objectCallback = g_zeltor.shipCallback = false;
    debug_printf("Max free zeltors entries %d\n", g_zeltor.freePeak);
}

Point3D zeltorMountPoint(const ShipRecord* ship, const WeaponMount* mount) {
    Point3D p = mount->start;
    for (const Object3D* o = mount->part; o && o != ship->object; o = o->parent) {
        const Point3D q{p.x - o->pivot.x, p.y - o->pivot.y, p.z - o->pivot.z};
        vecMulMatrix(&q, &o->orientation, &p);
        vecAdd(&p, &o->position);
    }
    if (const Object3D* s = ship->object) {
        vecMulMatrix(&p, &s->orientation, &p);
        vecAdd(&p, &s->position);
    }
    return p;
}

Point3D zeltorMountDirection(const ShipRecord* ship, const WeaponMount* mount) {
    Point3D d = mount->direction;
    for (const Object3D* o = mount->part; o && o != ship->object; o = o->parent)
        vecMulMatrix(&d, &o->orientation, &d);
    if (ship->object) vecMulMatrix(&d, &ship->object->orientation, &d);
    return d;
}

void zeltorFire(ShipRecord* ship, int n, const Point3D* direction, float speed) {
    if (!mountExists(ship, n) || !direction) return;
    if (ShipResource* r = shipGetPrimaryMount(ship, n)) shipStartRecharge(r);
    const Point3D from = zeltorMountPoint(ship, &ship->beamMounts[n]);

    ZeltorBeam* b = g_zeltor.freeList;
    if (b) {
        g_zeltor.freeList = b->next;
        --g_zeltor.freeCount;
    } else {
        b = static_cast<ZeltorBeam*>(TRACKED_MALLOC(sizeof(ZeltorBeam)));
    }
    std::memset(b, 0, sizeof *b);

    const bool disabling = (ship->primaryFlags & kWeaponDisabling) != 0;
    const u8 colour = disabling ? ship->primaryDisablingColor : ship->primaryColor;
    Object3D*& visual = disabling ? ship->beamDisablingVisual : ship->beamVisual;
    if (!visual) {
        if (Object3D* tree = templateTree(g_zeltor.templ)) {
            // The ship's beam model is the ship's: its release frees it.
            visual = objectDuplicateTree(tree);
            zeltorColourObject(visual, colour);
        }
    }
    b->object = visual ? objectDuplicateTree(visual) : nullptr;
    b->colour = b->colour2 = colour;
    b->length = kZeltorLength;

    b->start = from;
    b->direction = *direction;
    vecNormalize(&b->direction);
    b->velocity = Point3D{direction->x * speed, direction->y * speed, direction->z * speed};
    b->end = along(b->start, b->direction, kZeltorLength);
    b->previousEnd = b->start;
    if (b->object) {
        objectSetPositionV(b->object, &b->start);
        matIdentity(&b->object->orientation);
        objectAimAt(b->object, &b->end, 2, 0, 1, -1);
    }
    b->endLight = pointLight(b->end, kEndLightRange, colour);
    b->muzzleLight = pointLight(b->start, kMuzzleLightRange, colour);

    b->power = b->initialPower = ship->primaryDamage;
    b->penetration = ship->primaryEfficiency;
    b->efficiency = shipResourceEfficiency(shipGetPrimaryMount(ship, n));
    b->lifetime = ship->primaryLifetime;
    if (ship->primaryFlags & kWeaponDissipation) b->flags |= kZeltorFading;
    if (disabling) b->flags |= kZeltorDisabling;
    b->owner = ship;
    // The bolt flies in its ship's place, the quadrant too, as a torpedo
    // does: else it would be drawn and meet ships only in the first quadrant.
    for (int i = 0; i < 3; ++i) {
        b->quadrant[i] = ship->location.quadrant[i];
        b->sector[i] = ship->location.sector[i] & 15;
        b->system[i] = ship->location.system[i] & 15;
    }
    IList<ZeltorBeam>::pushFront(g_zeltor.head, b);
    ++g_notices.fired;

    playFireSound(ship, from);
}

void zeltorFireRemote(ShipRecord* ship, int n, const Point3D* direction, float speed) {
    // A peer's event: the mount index is checked before the mount is read.
    if (!mountExists(ship, n)) return;
    zeltorFire(ship, n, direction, speed);
}

void zeltorFireIfReady(ShipRecord* ship, int n, const Point3D* direction, float speed) {
    if (mountReady(ship, n)) zeltorFire(ship, n, direction, speed);
}

void zeltorFireForward(ShipRecord* ship, int n) {
    if (!mountExists(ship, n)) return;
    const Point3D d = zeltorMountDirection(ship, &ship->beamMounts[n]);
    zeltorFireIfReady(ship, n, &d, ship->primaryVelocity);
}

void zeltorFireForwardIfReady(ShipRecord* ship, int n) {
    if (!mountReady(ship, n)) return;
    const Point3D d = zeltorMountDirection(ship, &ship->beamMounts[n]);
    zeltorFire(ship, n, &d, ship->primaryVelocity);
}

void zeltorUpdateAll() {
    ++g_notices.version;
    ++g_notices.layout;
    const i32 dt = static_cast<i32>(gameGetFrameDelta());
    for (ZeltorBeam *b = g_zeltor.head, *next = nullptr; b; b = next) {
        next = b->next;
        if (b->age >= b->lifetime || (b->flags & kZeltorCut)) {
            zeltorRelease(b);
            continue;
        }
        if (b->age > 0) {
            if (b->muzzleLight) lightFree(b->muzzleLight);
            b->muzzleLight = nullptr;
            if ((b->flags & kZeltorFading) && b->lifetime > 0)
                b->power = static_cast<u16>(static_cast<i64>(b->lifetime - b->age + 1) *
                                            b->initialPower / b->lifetime);
            b->previousEnd = b->end;
            const float s = static_cast<float>(dt) * 0.001f;
            const Point3D step{b->velocity.x * s, b->velocity.y * s, b->velocity.z * s};
            vecAdd(&b->start, &step);
            vecAdd(&b->end, &step);
            if (b->endLight) lightSetPositionV(b->endLight, &b->end);
            if (b->object) objectSetPositionV(b->object, &b->start);
        }
        b->age += dt;
    }
}

void zeltorDrawAll() {
    const int white = color_rgb15_to_index(kWhite15);
    for (ZeltorBeam* b = g_zeltor.head; b; b = b->next) {
        if (!spaceIsCurrentLocation(b->quadrant, b->sector, b->system)) continue;
        if (b->object) {
            polyDrawLine(&b->start, &b->end, b->colour);
            polyDrawObject(b->object, 0);
        } else {
            polyDrawLine(&b->start, &b->end, white);
        }
    }
}

namespace {

// A bolt meets the ship along a segment: the hit is applied; a bolt that
// struck is cut where it struck, one that passed a facing that is down
// ignores the ship's shield until it leaves the ship's sphere.
void zeltorHitShip(ZeltorBeam* b, ShipRecord* ship, Object3D* tested, const Point3D& from,
                   float length) {
    RayHit ray;
    ray.origin = from;
    ray.direction = b->direction;
    ray.reach = length;
    ray.efficiency = b->efficiency;
    ray.penetration = b->penetration;
    ray.hit.amount = b->power;
    ray.hit.attacker = b->owner;
    ray.hit.weaponKind = kWeaponBeam;
    ray.hit.disabling = (b->flags & kZeltorDisabling) != 0;
    float hit = 0.0f;
    const int result = zeltorApplyHit(ship, tested, ray, &hit);
    if (result >= 0) {
        b->end = along(from, b->direction, hit);
        b->length = hit;
        b->flags |= kZeltorCut;
        ++g_notices.version;
        zeltorCutObject(b->object, hit);
    } else if (result == kHitPassedFacing) {
        b->ignoredShip = ship;
        g_hitIndex.Ignoring(b);
    }
}

}  // namespace

namespace {

// Whether the rear of the bolt has passed where its front was a step ago.
// A slower bolt overlaps where it was, which the step before tested.
inline bool jumpedGap(const ZeltorBeam& b) {
    const Point3D gap{b.start.x - b.previousEnd.x, b.start.y - b.previousEnd.y,
                      b.start.z - b.previousEnd.z};
    return gap.x * b.direction.x + gap.y * b.direction.y + gap.z * b.direction.z > 0.0f;
}

// One bolt's hit test against the ship (inline: once for every ship and
// bolt the index leaves).
inline void checkHit(ZeltorBeam* b, ShipRecord* ship, Object3D* target) {
    if (b->flags & kZeltorCut) return;
    // Out of reach of both the bolt and the stretch it flew this step:
    // a miss, found without the location and ray tests.
    const Point3D& centre = ship->object->position;
    if (raySurelyMissesSphere(b->start, b->length, centre, ship->radius) &&
        raySurelyMissesSphere(b->previousEnd, stretchBound(b->previousEnd, b->start), centre,
                              ship->radius)) {
        if (b->ignoredShip == ship && b->owner != ship &&
            sameGalaxyLocation(beamLocation(b), ship->location))
            b->ignoredShip = nullptr;
        return;
    }
    if (!sameGalaxyLocation(beamLocation(b), ship->location) || b->owner == ship) return;
    Object3D* tested = b->ignoredShip == ship ? ship->object : target;
    const Point3D* origin = nullptr;
    float length = 0.0f;
    if (objectRayHitsSphere(&b->start, &b->direction, b->length, &ship->object->position,
                            ship->radius)) {
        origin = &b->start;
        length = b->length;
    } else if (jumpedGap(*b)) {
        // A bolt that moved further than its length in a step also tests
        // the gap between its front of the step before and its rear.
        const float gap = vecDistance(b->previousEnd, b->start);
        if (gap > 0.0f && objectRayHitsSphere(&b->previousEnd, &b->direction, gap,
                                              &ship->object->position, ship->radius)) {
            origin = &b->previousEnd;
            length = gap;
        }
    }
    if (!origin) {
        if (b->ignoredShip == ship) b->ignoredShip = nullptr;
        return;
    }
    zeltorHitShip(b, ship, tested, *origin, length);
}

bool sameBits(const Point3D& p, const Point3D& q) { return std::memcmp(&p, &q, sizeof p) == 0; }

}  // namespace

void zeltorCheckHits(ShipRecord* ship) {
    if (!ship || !ship->object) return;
    auto* shield = static_cast<ShieldRecord*>(ship->shield);
    const bool shieldUp =
        shield && shield->object && ship->shields && (ship->shields->flags & kResOn);
    Object3D* target = shieldUp ? shield->object : ship->object;
    ZeltorBeam* b = g_zeltor.head;
    const Object3D* object = ship->object;
    const Point3D centre = object->position;
    const float radius = ship->radius;
    if (g_hitIndex.Candidates(ship, centre, radius, g_hitCandidates)) {
        // The bolts passed over surely miss the sphere they were chosen
        // for; should a hit move the ship or change its sphere, the rest of
        // the list is tested one by one.
        b = nullptr;
        for (ZeltorBeam* candidate : g_hitCandidates) {
            ZeltorBeam* next = candidate->next;
            checkHit(candidate, ship, target);
            if (ship->object != object || !sameBits(ship->object->position, centre) ||
                std::memcmp(&ship->radius, &radius, sizeof radius) != 0) {
                b = next;
                break;
            }
        }
    }
    for (ZeltorBeam* next = nullptr; b; b = next) {
        next = b->next;
        checkHit(b, ship, target);
    }
}

void zeltorHitCandidates(const ShipRecord* ship, std::vector<ZeltorBeam*>& out) {
    if (!g_hitIndex.Candidates(ship, ship->object->position, ship->radius, out)) {
        out.clear();
        for (ZeltorBeam* b = g_zeltor.head; b; b = b->next) out.push_back(b);
    }
}

int zeltorPenetration(int penetration, float weaponEfficiency, float shieldEfficiency) {
    const int s = static_cast<int>(shieldEfficiency * 100.0f);
    const int b = static_cast<int>(weaponEfficiency * 100.0f);
    return penetration + (b - s) / 10 + 2;
}

int zeltorBleed(int damage, int n) {
    if (n <= 0) return 0;
    return static_cast<int>(static_cast<double>(n) * (n + 1) * damage * 0.0125);
}

int zeltorApplyHit(ShipRecord* ship, Object3D* object, const RayHit& ray, float* outDistance) {
    if (!ship || !object) return kHitMiss;
    const Point3D* origin = &ray.origin;
    const Point3D* direction = &ray.direction;
    const float maxDistance = ray.reach;
    const float efficiency = ray.efficiency;
    const bool disabling = ray.hit.disabling;
    auto* shield = static_cast<ShieldRecord*>(ship->shield);
    bool onShield = shield && object == shield->object;
    RayResult r = castRay(object, origin, direction);
    if (!r.met || r.t < 0.0f || r.t > maxDistance) return kHitMiss;
    ShipResource* facing = nullptr;
    if (onShield && ship->shieldPolygonSurface) {
        facing = shieldSectionAt(ship, object, r.polygon);
        if (!facing || !(facing->flags & kResOn)) {
            r = castRay(ship->object, origin, direction);
            if (!r.met || r.t < 0.0f || r.t > maxDistance) return kHitPassedFacing;
            onShield = false;
        }
    }
    if (outDistance) *outDistance = r.t;
    const int damage = static_cast<int>(static_cast<float>(ray.hit.amount) * efficiency);
    Hit hit = ray.hit;

    if (onShield) {
        shieldHit(ship, shield, r.polygon, kBeamShieldSoundSet);
        ShipResource* resource = ship->shieldPolygonSurface ? facing : ship->shields;
        if (resource) {
            const int n =
                zeltorPenetration(ray.penetration, efficiency, shipResourceEfficiency(resource));
            if (n > 0) {
                const int bleed = std::min(damage, zeltorBleed(damage, n));
                if (ShipResource* parent = resource->parent; parent && parent->damage)
                    parent->damage(parent, bleed, disabling);
                const RayResult hull = castRay(ship->object, origin, direction);
                hit.amount = bleed;
                if (hull.met && hull.t > 0.0f) shipBlastHit(ship, hull.polygon, hull.met, hit);
            }
            if (resource->damage) resource->damage(resource, damage, disabling);
            shipCallDamageCallbacks(ship, damage, hit.weaponKind, hit.attacker);
        }
        return kHitShield;
    }
    fireCreateExplosion(ship->object, r.met, &r.localHit, ship->location.quadrant,
                        ship->location.sector, ship->location.system, kHullExplosionScale, 1,
                        kZeltorExplosion, kHitSoundSet);
    hit.amount = damage;
    shipWeaponHit(ship, r.polygon, r.met, hit);
    return kHitHull;
}

void zeltorCutObject(Object3D* object, float vecDistance) {
    for (Object3D* o = object; o; o = o->nextSibling) {
        for (int i = 0; i < o->pointCount; ++i)
            if (o->points[i].z > vecDistance) o->points[i].z = vecDistance;
        zeltorCutObject(o->firstChild, vecDistance);
    }
}

ZeltorBeam* zeltorGetNext(ZeltorBeam* beam) { return beam ? beam->next : g_zeltor.head; }

u64 zeltorFiredCount() { return g_notices.fired; }
u64 zeltorVersion() { return g_notices.version; }
void zeltorChanged() {
    ++g_notices.version;
    ++g_notices.layout;
}

int zeltorFreeCount() { return g_zeltor.freeCount; }
int zeltorFreePeak() { return g_zeltor.freePeak; }
SpaceObject* zeltorTemplate() { return g_zeltor.templ; }

void zeltorReset() {
    ++g_notices.version;
    ++g_notices.layout;
    g_zeltor.shuttingDown = true;
    clearLists();
    g_zeltor = ZeltorState{};
}
