/*
 * Takes contact from detection to damage, message and sound, for two ships or for a ship and a
 * large body. A ship pair must pass a sphere test, then a test of box edges as segments against
 * the other's box; the collision response comes next, and its two impacts set the damage of a ray
 * cast from each centre towards the other. Bodies are tested by spheres alone. Round planets and
 * suns, a warning state, the rumble and the time of the next hull wear stay in the ship record
 * between calls.
 */
#include "ship/combat/collide.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "media/sound.h"
#include "ship/combat/death.h"
#include "ship/control/shipsound.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"
#include "ship/hooks.h"
#include "ship/weapons/collision.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/objmgr.h"

namespace {

// Either ship having one of these flags rules the pair out. Dying and hidden ships are not covered
// here, so they can still ram, unlike in the mask for space objects below.
constexpr u32 kNoContact = kShipLibraryModel | kShipHyperspace;
constexpr u32 kNoObjectContact = kShipDying | kShipHidden | kShipDeleted;
// The collision sound: loaded whole, deleted when done, 16-bit.
constexpr u32 kCollisionSoundType = kSoundTypeWhole | kSoundTypeAutoDelete;
constexpr u32 kCollisionSoundMode = kSoundMode16Bit;
constexpr int kRamPenetration = 1;
constexpr const char* kHullBody = "Hull Body";

// The faces in the order they are tried: bit, axis, which bound.
struct Face {
    u32 bit;
    int axis;
    bool max;
};
// A bit set in an outcode selects its entry here. One face that is hit settles the test, so the
// order does not change the answer.
constexpr Face kFaces[] = {{kAboveX, 0, true}, {kBelowX, 0, false}, {kBelowY, 1, false},
                           {kAboveY, 1, true}, {kAboveZ, 2, true},  {kBelowZ, 2, false}};

float component(const Point3D* p, int axis) { return vecComponent(p, axis); }

// The root part of the ship's first range: the object whose box collides.
Object3D* firstRoot(const ShipRecord* ship) {
    if (ship->rangeCount <= 0 || !ship->rangeScenes || !ship->rangeScenes[0]) return nullptr;
    return ship->rangeScenes[0]->root;
}

// Tested both ways round, since the launcher may be either ship of the pair.
bool launchedOneAnother(const ShipRecord* a, const ShipRecord* b) {
    return a->launcher == b || b->launcher == a;
}

// Hangs the root part on the ship's object for the hit tests; false when
// it hangs somewhere already (then it is left there).
bool attach(ShipRecord* ship, Object3D* root) {
    if (root->parent) return false;
    objectAttach(ship->object, root);
    return true;
}

// Damage from an impact's size, truncated (a size that is no number gives
// nothing).
int impactDamage(double impact) {
    const double damage = impact * kImpactDamage;
    // Written as a negated comparison so that NaN, which fails every comparison, ends here along
    // with zero and negative sizes. An impact of 10 gives 2.5 and so 2 points; one of 3 gives 0.
    if (!(damage > 0.0)) return 0;
    // The cap is a third of INT_MAX because ramHit may multiply the result by 3: 715827882 * 3
    // still fits an int. It also keeps the cast within range.
    return damage >= static_cast<double>(INT_MAX) / kNetworkImpactFactor
               ? INT_MAX / kNetworkImpactFactor
               : static_cast<int>(damage);
}

// The shield mesh while the shields are on, else the hull.
Object3D* hitObject(ShipRecord* ship) {
    const ShieldRecord* shield = ship->shield;
    if (shield && shield->object && ship->shields && (ship->shields->flags & kResOn))
        return shield->object;
    return ship->object;
}

// `ship` rammed by `rammer`: a ray from the rammer's centre along
// `direction`, no farther than `reach`, then the blast at the contact
// point (none in a network game, which takes three times the direct
// damage instead). zeltorApplyHit's result.
int ramHit(ShipRecord* ship, ShipRecord* rammer, const Point3D& origin, const Point3D& direction,
           float reach, double impact) {
    const int damage = impactDamage(impact);
    Object3D* target = hitObject(ship);
    RayHit ray;
    ray.origin = origin;
    ray.direction = direction;
    // The callers pass the distance between the two centres, so the ray ends at the centre of the
    // rammed ship.
    ray.reach = reach;
    ray.penetration = kRamPenetration;
    ray.hit.amount = damage;
    ray.hit.attacker = rammer;
    ray.hit.weaponKind = kCollisionKind;
    float t = 0.0f;
    if (shipNetHooks().isOpen()) {
        // Damage 2 becomes a direct hit of 6 here, and the return skips the blast below.
        ray.hit.amount = kNetworkImpactFactor * damage;
        return zeltorApplyHit(ship, target, ray, &t);
    }
    const int result = zeltorApplyHit(ship, target, ray, &t);
    // A negative result gets no blast. Otherwise the blast carries the same hit as the ray, so the
    // ship takes both.
    if (result >= 0) {
        // Backing off must not put the point behind the origin: a hit at 5.0 gives 4.9, while one
        // at 0.05 stays where it is.
        const float along = t > kContactBackOff ? t - kContactBackOff : t;
        Blast blast;
        blast.position = Point3D{origin.x + direction.x * along, origin.y + direction.y * along,
                                 origin.z + direction.z * along};
        blast.location = ship->location;
        blast.radius = rammer->radius;
        blast.penetration = kRamPenetration;
        blast.hit = ray.hit;
        shotBlastDamageShip(ship, blast);
    }
    return result;
}

void logCollision(const ShipRecord* a, const ShipRecord* b) {
    const Point3D pa = shipObjectPosition(a);
    const Point3D pb = shipObjectPosition(b);
    debug_printf("%s %s<%.2f,%.2f,%.2f> collided with %s %s<%.2f %.2f %.2f>\n", a->name,
                 (a->flags & kShipHidden) ? "(HIDDEN) " : "", static_cast<double>(pa.x),
                 static_cast<double>(pa.y), static_cast<double>(pa.z), b->name,
                 (b->flags & kShipHidden) ? "(HIDDEN) " : "", static_cast<double>(pb.x),
                 static_cast<double>(pb.y), static_cast<double>(pb.z));
}

// The hull takes damage as normal damage.
void hullDamage(ShipRecord* ship, int amount) {
    ShipResource* hull = shipFindResource(ship, kHullBody);
    if (hull && hull->damage) hull->damage(hull, amount, 0);
}

// The slot is emptied and the callback taken off before the delete, so that deleting the sound
// cannot call back into the ship record.
void deleteRumble(ShipRecord* ship) {
    if (SoundRecord* rumble = ship->rumbleSound) {
        ship->rumbleSound = nullptr;
        soundSetCallback(rumble, nullptr, nullptr);
        soundDelete(rumble);
    }
}

// Back to state 0, so the next approach is warned of afresh. The time of the next hull wear is
// left alone, so leaving and coming back does not bring it forward.
void forgetProximity(ShipRecord* ship) {
    deleteRumble(ship);
    ship->planetProximity = 0;
    ship->proximityObject = nullptr;
}

void startRumble(ShipRecord* ship, int volume) {
    SoundRecord* rumble = soundAllocate(0, 0);
    if (!rumble) return;
    soundSetChannels(rumble, kSoundStereo);
    soundSetLooping(rumble, 0xFFFF);
    soundVolume(rumble, volume);
    // A failed load leaves the ship's slot null, so the next call of rumble with the ship in the
    // band tries again.
    if (soundLoad(rumble, "rumble.sfx") != kSoundOk) {
        soundDelete(rumble);
        return;
    }
    ship->rumbleSound = rumble;
    soundSetCallback(rumble, shipSoundEmptySlot, &ship->rumbleSound);
    soundPlay(rumble);
}

// Louder the deeper the ship is in the band between 2.5 R and 2 R.
void rumble(ShipRecord* ship, float distance, float radius) {
    // With radius 100 the band is 50 wide, from 200 to 250. At distance 225 the depth is 25 and
    // the volume half of the loudest, 16383; at 200 or nearer the depth is held at 0 and the
    // volume is full.
    const float depth = std::max(0.0f, distance - kPlanetNear * radius);
    const float band = (kPlanetWarn - kPlanetNear) * radius;
    // Beyond the band the sound goes. The test of the band also keeps a radius of 0 from dividing
    // by zero.
    if (!(depth <= band) || band <= 0.0f) {
        deleteRumble(ship);
        return;
    }
    const int volume = static_cast<int>((band - depth) / band * static_cast<float>(kRumbleLoudest));
    if (ship->rumbleSound)
        soundVolume(ship->rumbleSound, volume);
    else
        startRumble(ship, volume);
}

void tooClose(ShipRecord* ship) {
    ship->planetProximity = 2;
    debug_printf("Too close to planet\n");
    crewReportSayLine(ship->planetTooCloseMessage, kMsgPlanetTooClose);
}

// planetProximity is 0 when clear, 1 after the first warning and 2 after the second;
// proximityObject is the body that gave the first. A ship that appears deep inside gets the first
// warning on this call and the second on a later one. State 2 does not fall back to 1, so crossing
// the inner limit again repeats nothing until the ship has left the outer one.
void proximity(ShipRecord* ship, SpaceObject* object, const Point3D& at, const Point3D& centre,
               float radius) {
    const bool inWarn = spheresOverlap(&at, &centre, ship->radius, kPlanetWarn * radius);
    const bool inNear = spheresOverlap(&at, &centre, ship->radius, kPlanetNear * radius);
    if (ship->planetProximity == 0) {
        if (inWarn) {
            ship->planetProximity = 1;
            ship->proximityObject = object;
            debug_printf("Getting too close to planet\n");
            crewReportSayLine(ship->planetNearMessage, kMsgPlanetNear);
        } else if (inNear) {
            tooClose(ship);
        }
    } else if (inNear) {
        if (ship->planetProximity == 1) tooClose(ship);
    } else if (!inWarn && ship->proximityObject == object) {
        // Other bodies are tested against the same ship, and a distant one must not clear the
        // state that belongs to this one.
        forgetProximity(ship);
    }
    // From here on just the body that holds the state acts, so two bodies close together do not
    // both wear the hull or fight over the rumble.
    if (ship->proximityObject != object || !inWarn) return;
    const u32 now = host::ticks();
    // The signed difference survives the wrap of the tick counter: now 5 against a due time of
    // 0xFFFFFFF0 gives 21, so the wear is due.
    if (static_cast<i32>(now - ship->planetDamageTime) >= 0) {
        hullDamage(ship, kHullWear);
        ship->planetDamageTime = now + kHullWearInterval;
    }
    if (ship->flags & kShipDisabled) shipKill(ship);
    const Point3D d{at.x - centre.x, at.y - centre.y, at.z - centre.z};
    // Distance is taken from the ship's centre, while the warning adds the ship's radius. A large
    // ship can therefore be warned before it hears anything.
    rumble(ship, static_cast<float>(vecLength(&d)), radius);
}

}  // namespace

// Spheres that just touch count as overlapping. The axis test is a quick way out and not enough
// alone: with radii summing to 5, offsets of 4 and 4 pass it, but 32 exceeds 25.
bool spheresOverlap(const Point3D* a, const Point3D* b, float radiusA, float radiusB) {
    if (spheresApartOnAnAxis(*a, *b, radiusA, radiusB)) return false;
    const float r = radiusA + radiusB;
    const float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    return dx * dx + dy * dy + dz * dz <= r * r;
}

// The comparisons are strict, so a point on a face counts as inside, and 0 means inside or on the
// surface.
u32 boxOutcode(const Point3D* min, const Point3D* max, const Point3D* p) {
    u32 code = 0;
    if (p->x < min->x) code |= kBelowX;
    if (p->x > max->x) code |= kAboveX;
    if (p->y < min->y) code |= kBelowY;
    if (p->y > max->y) code |= kAboveY;
    if (p->z < min->z) code |= kBelowZ;
    if (p->z > max->z) code |= kAboveZ;
    return code;
}

bool segmentHitsBox(const Point3D* min, const Point3D* max, const Point3D* p1, const Point3D* p2) {
    const u32 c1 = boxOutcode(min, max, p1);
    const u32 c2 = boxOutcode(min, max, p2);
    if (c1 == 0 && c2 == 0) return true;
    // Both ends lie beyond the same face, so no point between them can reach the box.
    if (c1 & c2) return false;
    // A segment with an end outside must cross one of the faces that end lies beyond, so trying
    // the faces of one outside end is enough.
    const u32 faces = c1 ? c1 : c2;
    for (const Face& f : kFaces) {
        if (!(faces & f.bit)) continue;
        // An end beyond this face and the other not: the two differ here.
        const float plane = component(f.max ? max : min, f.axis);
        const float from = component(p1, f.axis);
        // For a box from 0 to 1 and a segment from (-1, 0.5, 0.5) to (1, 4.5, 0.5), the plane x =
        // 0 gives t = 0.5. There y is 2.5, above 1, so this face is missed.
        const float t = (plane - from) / (component(p2, f.axis) - from);
        bool inside = true;
        for (int axis = 0; axis < 3 && inside; ++axis) {
            if (axis == f.axis) continue;
            const float v = component(p1, axis) + t * (component(p2, axis) - component(p1, axis));
            inside = v >= component(min, axis) && v <= component(max, axis);
        }
        if (inside) return true;
    }
    return false;
}

bool shipBoxEdgesHitBox(const Object3D* boxB, const Object3D* objectB, const Object3D* boxA,
                        const Object3D* objectA) {
    // A's two corners into world space, then into B's frame.
    Point3D corner[2];
    const Point3D* local[2] = {&boxA->boxMin, &boxA->boxMax};
    for (int i = 0; i < 2; ++i) {
        Point3D world;
        vecMulMatrix(local[i], &objectA->orientation, &world);
        vecAdd(&world, &objectA->position);
        Point3D relative{world.x - objectB->position.x, world.y - objectB->position.y,
                         world.z - objectB->position.z};
        // Multiplying by the transpose undoes B's rotation, which holds as long as the orientation
        // is a pure rotation without scale.
        vecMulMatrixTransposed(&relative, &objectB->orientation, &corner[i]);
    }
    auto vertex = [&](int x, int y, int z) {
        return Point3D{corner[x].x, corner[y].y, corner[z].z};
    };
    // Four edges along each axis, from the corners with that axis at 0.
    for (int axis = 0; axis < 3; ++axis)
        for (int u = 0; u < 2; ++u)
            for (int v = 0; v < 2; ++v) {
                int from[3], to[3];
                // The running axis goes from corner 0 to corner 1 while u and v fix the other two
                // in order. Axis 1 with u = 0 and v = 1 gives the edge from (0,0,1) to (0,1,1).
                for (int k = 0, other = 0; k < 3; ++k) {
                    if (k == axis) {
                        from[k] = 0;
                        to[k] = 1;
                    } else {
                        from[k] = to[k] = other++ == 0 ? u : v;
                    }
                }
                const Point3D p1 = vertex(from[0], from[1], from[2]);
                const Point3D p2 = vertex(to[0], to[1], to[2]);
                if (segmentHitsBox(&boxB->boxMin, &boxB->boxMax, &p1, &p2)) return true;
            }
    return false;
}

int shipCollidePair(ShipRecord* a, ShipRecord* b) {
    if (!a || !b || a == b || !a->currentScene || !b->currentScene || !a->object || !b->object)
        return 0;
    if (launchedOneAnother(a, b) || ((a->flags | b->flags) & kNoContact)) return 0;
    Point3D pa = shipObjectPosition(a);
    Point3D pb = shipObjectPosition(b);
    if (!spheresOverlap(&pa, &pb, a->radius, b->radius)) return 0;
    Object3D* rootA = firstRoot(a);
    Object3D* rootB = firstRoot(b);
    if (!rootA || !rootB) return 0;
    // Both directions are needed: when one box lies wholly inside the other, the edges of the
    // outer one miss the inner, and just the inner one's edges report the hit.
    if (!shipBoxEdgesHitBox(rootB, b->object, rootA, a->object) &&
        !shipBoxEdgesHitBox(rootA, a->object, rootB, b->object))
        return 0;
    // The camera is looked up last: the lookup may walk the ship list.
    const ShipRecord* camera = shipGetExternalCamera();
    if (a == camera || b == camera) return 0;

    double impactA = 0.0, impactB = 0.0;
    // The response has to come before the hits, which take their damage from its impacts. The rays
    // still start from the positions read before it.
    collisionResponse(a, b, &impactA, &impactB);
    Point3D d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const float length = vecNormalize(&d);
    // Remembers which roots were hung here, so that the detaching below leaves alone those that
    // had a parent already.
    const bool attachedA = attach(a, rootA);
    const bool attachedB = attach(b, rootB);
    const int hitB = ramHit(b, a, pa, d, length, impactB);
    const Point3D back{-d.x, -d.y, -d.z};
    const int hitA = ramHit(a, b, pb, back, length, impactA);
    logCollision(a, b);
    if (attachedA) objectDetach(rootA);
    if (attachedB) objectDetach(rootB);

    const char* sound = (hitA == kHitShield || hitB == kHitShield) ? "shldclld" : "collide";
    ShipRecord* player = shipGetPlayer();
    // The player's ship plays the sound when it is one of the two; otherwise it goes into the slot
    // of the first ship.
    ShipRecord* hears = (player == a || player == b) ? player : a;
    shipPlayEffect(hears, sound, &hears->collisionSound, kCollisionSoundType, kCollisionSoundMode,
                   1);
    return 1;
}

int shipCheckSpaceObjectCollision(ShipRecord* ship, SpaceObject* object) {
    if (!ship || !object || !ship->currentScene || !ship->object || !object->object) return 0;
    if ((ship->flags & kNoObjectContact) || ship == shipGetExternalCamera()) return 0;
    const u32 type = object->type;
    const bool body = type == kObjPlanet || type == kObjSun;
    if (!body && type != kObjAsteroid && type != kObjMoon) return 0;
    const float radius = object->object->radius;
    const Point3D at = shipObjectPosition(ship);
    const Point3D centre = object->object->position;
    // With a ship of radius 10 and a body of radius 100, a planet or sun is struck at a centre
    // distance of 160, an asteroid or moon at 110.
    const float contact = body ? kPlanetContact * radius : radius;
    if (spheresOverlap(&at, &centre, ship->radius, contact)) {
        debug_printf("Ran into %s\n", body ? "planet/sun" : "asteroid/moon");
        double impact = 0.0;
        collisionResponseObject(ship, object, &impact);
        hullDamage(ship, kContactDamage);
        shipKill(ship);
    }
    // Also runs straight after a contact, so the code in proximity must cope with a ship that
    // shipKill has just been called on.
    if (body) proximity(ship, object, at, centre, radius);
    return 0;
}
