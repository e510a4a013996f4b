/*
 * Takes ships apart and moves the player's view when that happens. shipKill only starts the timed
 * death; shipBreakUp ends it by moving the view, running the callbacks, launching the model's
 * pieces as debris and setting off a blast. shipBlowOffResource is the partial form: it swaps the
 * parts under one resource for damaged versions in the ship's range scenes and sends debris off.
 * User data of -1 marks such a replacement for later code. The camera ship, camera mode and player
 * death state are shared through g_death.
 */
#include "ship/combat/death.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/objcache.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/files/slist.h"
#include "shell/gamefile.h"
#include "ship/bridge/screen.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"
#include "ship/weapons/shot.h"
#include "space/effects/fire.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kSplitDepth = 1 << 16;  // every level of the tree
constexpr float kBreakUpSpeed = 37.5f;
constexpr float kBreakUpSpeedRange = 0.000763f;  // x randomNext(): up to 25 more
constexpr float kBlowOffSpeed = 2.5f;
constexpr float kBlowOffSpeedRange = 0.0000458f;  // up to 1.5 more
constexpr float kSpinZ = 0.0698f;                 // 4 degrees
constexpr float kSpinXY = 0.0349f;                // 2 degrees
constexpr i32 kPieceLifeBase = 1500;              // ms
constexpr int kBlastPenetration = 2;
constexpr float kBlastRadiusPerUnit = 0.0666667f;
// Differs from kWeaponTorpedo and kWeaponBeam, so a hit of this kind that reaches shipDamage isn't
// stopped by the immunities to those two.
constexpr int kBlastKind = 3;
constexpr float kCameraDistance = 3.0f;  // ship radii along (1, 1, 1)
constexpr float kCameraRadii = 5.0f;
constexpr float kStreakSpeed = 5.0f;
constexpr int kStreakLifetime = 4000;
constexpr float kStreakSpread = 0.5236f;  // 30 degrees
constexpr float kPieceExplosionScale = 2.5f;
constexpr int kPieceExplosionSounds = 6;
constexpr u32 kWarpStates = kShipWarpingOut | kShipWarpingIn | kShipHyperspace;

const Point3D kCameraOffsets[kCameraModes] = {
    {0.0f, 0.0f, 0.0f},   {-1.0f, 0.5f, -1.0f}, {-1.0f, -0.5f, 1.0f},
    {1.0f, -0.5f, -1.0f}, {1.0f, 0.5f, 1.0f},   {0.0f, 0.25f, -1.0f},
};

struct DeathState {
    // Null until a camera is set or created; shipGetExternalCamera then searches the ships by
    // name.
    ShipRecord* camera = nullptr;
    int cameraMode = 0;
    int playerDeathState = 0;
};

DeathState g_death;

// Gives 0 to 1 for a randomNext() between 0 and 32767.
float unitRandom() { return static_cast<float>(randomNext()) / 32767.0f; }

// The first range's name: its prefix without the '/' (empty for the
// default range).
std::string rangeName(const ShipRecord* ship) {
    if (ship->rangeCount <= 0 || !ship->rangePrefixes[0]) return {};
    std::string prefix = ship->rangePrefixes[0];
    // A prefix "near/" gives "near"; one without a slash is used whole.
    const size_t slash = prefix.find('/');
    if (slash != std::string::npos) prefix.resize(slash);
    return prefix;
}

LwScene* firstScene(const ShipRecord* ship) {
    return ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
}

int partIndex(const LwScene* scene, const Object3D* part) {
    for (int i = 0; i < scene->objectCount; ++i)
        if (scene->objects[i] == part) return i;
    return -1;
}

// The debris files of a part's pieces2 directory, ".lwo" then ".lwb".
std::vector<std::string> debrisFiles(const ShipRecord* ship, const LwScene* scene, int part) {
    const std::string directory =
        shipPieceFileName(ship, scene, part, rangeName(ship).c_str(), "pieces2", true);
    std::vector<std::string> files;
    for (const char kind : {'o', 'b'}) {
        // The file database lists with Windows separators.
        std::string pattern = directory + "/*.lw" + kind;
        std::replace(pattern.begin(), pattern.end(), '/', '\\');
        int count = 0;
        char** names = fileListFiles(pattern.c_str(), &count);
        // The names are copied into full paths before the list is freed. They are joined with '/'
        // again; the backslashes serve only the search pattern.
        for (int i = 0; i < count; ++i) files.push_back(directory + "/" + names[i]);
        if (names) fileListFree(names);
    }
    return files;
}

Object3D* loadPiece(const ShipRecord* ship, const std::string& path) {
    return objcacheLoad(path.c_str(), ship->textureDir[0] ? ship->textureDir : nullptr, 0.0f, 0.0f,
                        0.0f, ship->scale);
}

// Sends one piece off as debris: a space object of type 0 in the ship's
// star system, drifting away from the ship and spinning, for a lifetime.
void launchPiece(const ShipRecord* ship, Object3D* piece, float speedBase, float speedRange,
                 int spins) {
    objectComputeRadius(piece);
    // The pivot moves to the middle of the bounding box so that the piece spins about itself, and
    // the position moves along so that nothing jumps. With no rotation, position 100, pivot 0 and
    // a box from 4 to 6, the pivot becomes 5 and the position 105; the point at 6 stays at 106.
    const Point3D centre{(piece->boxMin.x + piece->boxMax.x) * 0.5f,
                         (piece->boxMin.y + piece->boxMax.y) * 0.5f,
                         (piece->boxMin.z + piece->boxMax.z) * 0.5f};
    const Point3D local{centre.x - piece->pivot.x, centre.y - piece->pivot.y,
                        centre.z - piece->pivot.z};
    Point3D world;
    vecMulMatrix(&local, &piece->orientation, &world);
    vecAdd(&world, &piece->position);
    piece->pivot = centre;
    piece->position = world;

    const Point3D shipAt = ship->object ? ship->object->position : Point3D{};
    Point3D direction{world.x - shipAt.x, world.y - shipAt.y, world.z - shipAt.z};
    // A piece centred exactly on the ship has no direction away from it, so its first point serves
    // as one.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f && piece->pointCount > 0)
        direction = piece->points[0];
    vecNormalize(&direction);
    const float speed = speedBase + static_cast<float>(randomNext()) * speedRange;
    vecScale(&direction, &direction, speed);

    for (int i = 0; i < spins; ++i) {
        // The z spin takes the sign opposite to the x direction, up to 4 degrees, and is zero when
        // x is zero. The x and y spins are centred on zero and reach about 1 degree either way.
        const float side = direction.x > 0.0f ? -1.0f : direction.x < 0.0f ? 1.0f : 0.0f;
        const float z = static_cast<float>(randomNext()) * side * kSpinZ / 32767.0f;
        const float x = (static_cast<float>(randomNext()) - 16383.0f) / 32767.0f * kSpinXY;
        const float y = (static_cast<float>(randomNext()) - 16383.0f) / 32767.0f * kSpinXY;
        objectSetSpinImpulse(piece, x, y, z);
    }

    Point3D velocity = direction;
    // The piece inherits the ship's motion. The local velocity has to be turned into world axes
    // before it can be added to the world velocity.
    if (const Object3D* o = ship->object) {
        Point3D carried;
        vecMulMatrix(&o->localVelocity, &o->orientation, &carried);
        vecAdd(&velocity, &carried);
        vecAdd(&velocity, &o->worldVelocity);
    }
    objectSetVelocityV(piece, &velocity);
    // Bigger pieces can last longer: a radius of 50 adds up to 500 ms to the base, giving 1500 to
    // 2000 ms.
    piece->life = static_cast<i32>(unitRandom() * piece->radius * 0.01f * 1000.0f) + kPieceLifeBase;

    SpaceObject* debris = objmgrAddExternal(piece, kObjExternal);
    objmgrSetLocation(debris, ship->location.sector, ship->location.system);
}

// Takes over the piece in either case: one without polygons is freed, others go to the object
// manager as debris.
void launchOrFree(const ShipRecord* ship, Object3D* piece, float speedBase, float speedRange,
                  int spins) {
    if (piece->polygonCount == 0) {
        objectFreeOne(piece);
        return;
    }
    launchPiece(ship, piece, speedBase, speedRange, spins);
}

// ---- break-up ------------------------------------------------------------------------

void breakIntoPieces(ShipRecord* ship) {
    std::vector<Object3D*> pieces;
    LwScene* scene = ship->currentScene;
    if (scene && ship->object) {
        // The scene hangs under the ship's object only while the tree is copied, and is detached
        // again only if it was attached here. The splitting works on the copy, so the ship's own
        // tree stays whole.
        const bool attach = !scene->root->parent;
        if (attach) objectAttach(ship->object, scene->root);
        Object3D* copy = objectCopyTree(ship->object);
        if (attach) objectDetach(scene->root);
        Object3D** parts = nullptr;
        int count = 0;
        objectSplitTree(copy, &parts, &count, kSplitDepth);
        for (int i = 0; i < count; ++i) {
            Object3D* part = parts[i];
            // The user data is taken as the part's index in the scene. Damaged replacements carry
            // -1 and fly off as they are, since an index outside the scene names no debris files.
            const std::intptr_t index = objectGetUserData(part);
            if (index == -1 || index < 0 || index >= scene->objectCount) {
                pieces.push_back(part);
                continue;
            }
            bool replaced = false;
            // Each debris file becomes a piece of its own at the part's placement. The part itself
            // is freed if there was at least one, otherwise it flies off whole.
            for (const std::string& file : debrisFiles(ship, scene, static_cast<int>(index))) {
                Object3D* debris = loadPiece(ship, file);
                debris->position = part->position;
                debris->pivot = part->pivot;
                debris->orientation = part->orientation;
                pieces.push_back(debris);
                replaced = true;
            }
            if (replaced)
                objectFreeOne(part);
            else
                pieces.push_back(part);
        }
        LIB3D_FREE(parts);
    } else if (ship->object) {
        pieces.push_back(objectCopyTree(ship->object));
    }
    for (Object3D* piece : pieces) launchOrFree(ship, piece, kBreakUpSpeed, kBreakUpSpeedRange, 2);
}

// ---- blow-off ------------------------------------------------------------------------

// The part of `other`'s tree at the place of `target` in `first`'s tree.
Object3D* matchPart(Object3D* first, Object3D* other, const Object3D* target) {
    // Walks both trees in step, siblings and children alike, so the match is by place and not by
    // name. If the other tree runs out of siblings first, the answer is null.
    for (; first; first = first->nextSibling, other = other->nextSibling) {
        if (!other) return nullptr;
        if (first == target) return other;
        if (Object3D* found = matchPart(first->firstChild, other->firstChild, target)) return found;
    }
    return nullptr;
}

void collectTree(Object3D* part, std::vector<Object3D*>& out) {
    // The part itself comes first, which freeBelow relies on when it starts at index 1. Siblings
    // of the starting part are not included.
    out.push_back(part);
    for (Object3D* child = part->firstChild; child; child = child->nextSibling)
        collectTree(child, out);
}

bool contains(const std::vector<Object3D*>& parts, const Object3D* part) {
    for (const Object3D* p : parts)
        if (p == part) return true;
    return false;
}

bool hasAreaOn(const ShipResource* r, const std::vector<Object3D*>& parts) {
    for (int i = 0; i < r->areaCount; ++i)
        if (r->areas[i].part && contains(parts, r->areas[i].part)) return true;
    return false;
}

void releaseAreas(PartArea* areas, int count, const std::vector<Object3D*>& parts) {
    for (int i = 0; i < count; ++i) {
        if (!areas[i].part || !contains(parts, areas[i].part)) continue;
        // The entry stays in the array with a null part and no polygons. Indexes therefore stay
        // valid for the loop in shipBlowOffResource, which skips null parts.
        areas[i].part = nullptr;
        SHIP_FREE(areas[i].polygons);
        areas[i].count = 0;
    }
}

void releaseMounts(WeaponMount* mounts, int count, const std::vector<Object3D*>& parts) {
    for (int i = 0; i < count; ++i)
        if (mounts[i].part && contains(parts, mounts[i].part)) mounts[i].part = nullptr;
}

// The resources on the part and the parts below it are destroyed, and
// nothing refers to those parts any longer.
void releaseTree(ShipRecord* ship, Object3D* part) {
    // Must run before the parts are freed. The resources are destroyed first, because hasAreaOn
    // finds them through the area entries that releaseAreas clears further down. One area on the
    // parts is enough for a resource to be destroyed.
    std::vector<Object3D*> parts;
    collectTree(part, parts);
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        if (hasAreaOn(r, parts)) shipDestroyResource(r);
        for (int j = 0; j < r->subCount; ++j)
            if (hasAreaOn(r->subResources[j], parts)) shipDestroyResource(r->subResources[j]);
    }
    for (Object3D* p : parts) fireReleaseObject(p);
    releaseMounts(ship->beamMounts, ship->beamCount, parts);
    releaseMounts(ship->tubes, ship->tubeCount, parts);
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        releaseAreas(r->areas, r->areaCount, parts);
        for (int j = 0; j < r->subCount; ++j)
            releaseAreas(r->subResources[j]->areas, r->subResources[j]->areaCount, parts);
    }
    for (int i = 0; i < ship->systemCount; ++i)
        releaseAreas(ship->systems[i]->areas, ship->systems[i]->areaCount, parts);
}

// Clears the scene's entries of the parts below `part` and frees them.
void freeBelow(LwScene* scene, Object3D* part) {
    std::vector<Object3D*> parts;
    collectTree(part, parts);
    // The scene entries are cleared while the tree is still intact, as they are found through its
    // pointers. The part's own entry stays, and replaceWithDamaged fills it with the new part.
    for (size_t k = 1; k < parts.size(); ++k) {
        const int index = partIndex(scene, parts[k]);
        if (index >= 0) scene->objects[index] = nullptr;
    }
    while (Object3D* child = part->firstChild) {
        objectDetach(child);
        objectFree(child);
    }
}

// The part gives way to its damaged version (pieces1), under the same
// parent with the same placement; the parts below it are freed. The old
// part is detached and returned (the caller frees it).
Object3D* replaceWithDamaged(ShipRecord* ship, LwScene* scene, Object3D* part,
                             Object3D** replacement) {
    const int index = partIndex(scene, part);
    const std::string path =
        shipPieceFileName(ship, scene, index, rangeName(ship).c_str(), "pieces1", false);
    // The damaged version is required: without its file the process ends with code 1.
    if (!gameFileExists(path.c_str())) {
        debug_printf("Couldn't load object %s\n", path.c_str());
        host::exitProcess(1);
    }
    Object3D* damaged = loadPiece(ship, path);
    damaged->pivot = part->pivot;
    damaged->orientation = part->orientation;
    damaged->position = part->position;
    // Marks a replacement. breakIntoPieces and blowAway then launch it whole and look for no
    // debris files.
    objectSetUserData(damaged, -1);
    freeBelow(scene, part);
    // Read before the detach, which is what takes the part out of its parent. A part with no
    // parent has its replacement hung under the scene's root.
    Object3D* parent = part->parent;
    objectDetach(part);
    objectAttach(parent ? parent : scene->root, damaged);
    if (index >= 0) scene->objects[index] = damaged;
    *replacement = damaged;
    return part;
}

// A replaced part's "ParticleStart" and "ParticleDir" surfaces start a
// streak of sparks and a small explosion.
void sparks(ShipRecord* ship, Object3D* part) {
    Point3D start{}, towards{};
    bool haveStart = false, haveDirection = false;
    for (int i = 0; i < part->surfaceCount; ++i) {
        const Surface3D& s = part->surfaces[i];
        if (s.polygonCount <= 0 || !s.polygonList) continue;
        const i32 polygon = s.polygonList[0];
        if (polygon < 0 || polygon >= part->polygonCount) continue;
        const Polygon3D& p = part->polygons[polygon];
        if (p.vertexCount == 0 || p.indices[0] >= part->pointCount) continue;
        // The first point of the first polygon on a surface stands for the surface. The guards
        // above skip surfaces whose polygon or point index doesn't fit the part.
        const Point3D at = part->points[p.indices[0]];
        // Compares only the first 13 characters, ignoring case, so a longer name such as
        // "particlestart2" matches too. The first match wins.
        if (!haveStart && strncasecmp(s.name, "ParticleStart", 13) == 0) {
            start = at;
            haveStart = true;
        } else if (!haveDirection && strncasecmp(s.name, "ParticleDir", 11) == 0) {
            towards = at;
            haveDirection = true;
        }
    }
    // Both surfaces are needed, one for the origin and one for the direction; with either missing
    // there is no effect at all.
    if (!haveStart || !haveDirection) return;
    Point3D velocity{towards.x - start.x, towards.y - start.y, towards.z - start.z};
    vecNormalize(&velocity);
    vecScale(&velocity, &velocity, kStreakSpeed);
    fireAddStreak(ship->object, part, &start, &velocity, 10.0f, kStreakSpread, 2.0f, -0.375f,
                  kStreakLifetime);
    Point3D world = start;
    // The streak takes the point in the part's own coordinates, but the explosion needs it in the
    // world. Each step up the parents subtracts the pivot, rotates and adds the position: without
    // rotation, 3 with pivot 1 and position 10 becomes 12. The part must already be attached for
    // the climb to reach the ship.
    for (const Object3D* o = part; o; o = o->parent) {
        const Point3D local{world.x - o->pivot.x, world.y - o->pivot.y, world.z - o->pivot.z};
        vecMulMatrix(&local, &o->orientation, &world);
        vecAdd(&world, &o->position);
    }
    const GalaxyLocation& l = ship->location;
    fireCreateExplosion(nullptr, nullptr, &world, l.quadrant, l.sector, l.system,
                        kPieceExplosionScale, 1, 0, kPieceExplosionSounds);
}

// The removed part's debris fly off, placed where it was; without debris
// files a part that is itself a damaged replacement flies off whole.
void blowAway(ShipRecord* ship, LwScene* scene, Object3D* removed, int index, const Point3D& where,
              const Matrix3& turned) {
    if (objectGetUserData(removed) == -1) {
        // The removed part is detached by now, so its own placement no longer includes its
        // parents; the world placement taken beforehand replaces it.
        removed->position = where;
        removed->orientation = turned;
        launchOrFree(ship, removed, kBlowOffSpeed, kBlowOffSpeedRange, 1);
        return;
    }
    if (index >= 0)
        for (const std::string& file : debrisFiles(ship, scene, index)) {
            Object3D* debris = loadPiece(ship, file);
            debris->position = where;
            debris->orientation = turned;
            debris->pivot = removed->pivot;
            launchOrFree(ship, debris, kBlowOffSpeed, kBlowOffSpeedRange, 1);
        }
    // The parts below it were freed by freeBelow, so only the part itself is left to free.
    objectFreeOne(removed);
}

}  // namespace

// ---- death -------------------------------------------------------------------------------

void shipKill(ShipRecord* ship) {
    // The camera ship can't die, and a ship already dying keeps its running countdown instead of
    // starting over.
    if (!ship || host::equalNoCase(ship->name, "external camera") || (ship->flags & kShipDying))
        return;
    // A false answer stops the death here, before any state has changed.
    if (!shipNetHooks().shipDied(ship)) return;
    ship->deathTotal = kDeathTime;
    ship->deathElapsed = 0;
    ship->smallExplosionTimer = 0;
    ship->flags |= kShipDying;
    // Pending death events are removed and their handles reset, so a handle can't be used after
    // its event is gone.
    for (EventHandle& event : ship->deathEvents) {
        if (event != kNoEvent) eventRemove(event);
        event = kNoEvent;
    }
}

void shipBreakUp(ShipRecord* ship) {
    if (!ship || (ship->flags & kShipBrokenUp)) return;
    ship->flags &= ~kShipDying;
    if (ship->flags & kShipOverlayPushed) {
        // Deferred until the overlay is popped; the died callbacks run once.
        // They forget the player's ship, which the break-up still needs to
        // pass the view to the camera: it stays the player's until then.
        if (!(ship->flags & kShipExplodeNow)) {
            const bool player = ship == shipGetPlayer();
            shipCallDiedCallbacks(ship);
            if (player && !shipGetPlayer()) shipSetPlayerPointer(ship);
        }
        ship->flags |= kShipExplodeNow;
        return;
    }
    // Comes first, because it acts only while this ship is still the player's.
    shipPlayerDied(ship, 1);
    // The record and its object are still read further down, so the code relies on both outliving
    // this call.
    shipDelete(ship);
    // kShipExplodeNow still being set means the deferred call above already ran these callbacks.
    if (!(ship->flags & kShipExplodeNow)) shipCallDiedCallbacks(ship);
    crewReportSayLine(ship->deathMessage, kMsgDestroyed);
    breakIntoPieces(ship);
    ship->flags |= kShipBrokenUp;
    ship->flags &= ~kShipExplodeNow;
    if (const ShipGenerator* generator = ship->primaryGenerator;
        generator && !shipNetHooks().isOpen()) {
        // The blast grows with the generator's output: 1500 units give a radius of about 100 and
        // an amount of 150. The integer division makes the amount 0 below 10 units. It is set off
        // only with the network closed, and the ship itself is excluded.
        const i32 units = generator->output;
        Blast blast;
        blast.position = ship->object ? ship->object->position : Point3D{};
        blast.location = ship->location;
        blast.radius = static_cast<float>(units) * kBlastRadiusPerUnit;
        blast.penetration = kBlastPenetration;
        blast.hit.amount = units / 10;
        blast.hit.attacker = ship;
        blast.hit.weaponKind = kBlastKind;
        blast.excluded = ship;
        shotBlastDamage(blast);
    }
}

void shipBlowOffResource(ShipResource* resource) {
    ShipRecord* ship = resource ? resource->ship : nullptr;
    if (!ship || !ship->currentScene) return;
    // While the ship has this flag nothing is cut from the model; the resource is just marked.
    if (ship->flags & kShipBlowOffPending) {
        resource->flags |= kResBlowOffPending;
        return;
    }
    debug_printf("Resource %s blowing up\n", resource->name);
    LwScene* first = firstScene(ship);
    if (!first) first = ship->currentScene;
    // The first child of the scene's root counts as the main body. Losing it kills the ship, but
    // shipKill only starts the countdown, so the parts are still replaced below.
    const Object3D* mainBody = first->root ? first->root->firstChild : nullptr;
    for (int i = 0; i < resource->areaCount; ++i)
        if (mainBody && resource->areas[i].part == mainBody) {
            shipKill(ship);
            debug_printf("Found main body, blowing up ship\n");
            break;
        }
    if (!shipNetHooks().geometryLoss(resource)) return;

    std::vector<LwScene*> attached;
    // World placements and the climb in sparks need the scenes to hang under the ship's object.
    // Those attached here are remembered, so that just these are detached at the end.
    for (int k = 0; k < ship->rangeCount; ++k)
        if (LwScene* scene = ship->rangeScenes[k]; scene && ship->object && !scene->root->parent) {
            objectAttach(ship->object, scene->root);
            attached.push_back(scene);
        }

    for (int a = 0; a < resource->areaCount; ++a) {
        Object3D* part = resource->areas[a].part;
        // Null when an earlier round already removed this part along with one above it.
        if (!part) continue;
        // The other ranges go first: matchPart finds the counterpart by the part's place in the
        // first scene's tree, and that place is lost once the part is replaced there. Debris and
        // sparks come from the first scene alone.
        for (int k = 1; k < ship->rangeCount; ++k) {
            LwScene* scene = ship->rangeScenes[k];
            Object3D* match =
                scene ? matchPart(first->root->firstChild, scene->root->firstChild, part) : nullptr;
            if (!match) {
                debug_printf("Couldn't find object at same level, detail level %d\n", k);
                host::exitProcess(1);
            }
            releaseTree(ship, match);
            Object3D* damaged = nullptr;
            objectFree(replaceWithDamaged(ship, scene, match, &damaged));
        }
        // The resources on the part (this one among them) are destroyed
        // and their areas on it cleared.
        releaseTree(ship, part);
        // The index and the world placement are taken before the swap, which gives the scene entry
        // to the damaged part and detaches the old one.
        const int index = partIndex(first, part);
        Point3D where;
        Matrix3 turned;
        objectWorldPlacement(part, &where, &turned);
        Object3D* damaged = nullptr;
        Object3D* removed = replaceWithDamaged(ship, first, part, &damaged);
        sparks(ship, damaged);
        blowAway(ship, first, removed, index, where, turned);
    }

    for (LwScene* scene : attached) objectDetach(scene->root);
    resource->flags |= kResBlowOffPending;
}

// ---- the player's view -----------------------------------------------------------------------

void shipPlayerDied(ShipRecord* ship, int state) {
    if (!ship || ship != shipGetPlayer()) return;
    debug_printf("Player ship died\n");
    shipStationHooks().markPowerDirty();
    shipStationHooks().holdDCValues();
    ShipRecord* camera = shipGetExternalCamera();
    if (!camera) {
        debug_printf("No external camera, creating a new one\n");
        // A camera made here is stored in g_death, so later calls find it without a search.
        camera = shipAlloc();
        camera->object = objectCreate();
        copyTextField(camera->name, "external camera");
        g_death.camera = camera;
    }
    // The game is paused while the view changes hands and released once the camera is both the
    // player's ship and on the bridge.
    shipGameHooks().pause(1);
    if (camera->object && ship->object) {
        // The distance is applied on all three axes: a ship of radius 10 puts the camera 30 away
        // on each, about 52 in a straight line.
        const float d = kCameraDistance * ship->radius;
        const Point3D& at = ship->object->position;
        camera->object->position = Point3D{at.x + d, at.y + d, at.z + d};
        objectAimAtObject(camera->object, ship->object, 2, 1, 0, -1);
    }
    shipMakePlayer(camera);
    shipEnterBridge(camera);
    shipGameHooks().pause(0);
    g_death.playerDeathState = state;
    shipFrontendHooks().enableKeyDispatch(1);
}

int shipGetPlayerDeathState() { return g_death.playerDeathState; }
void shipSetPlayerDeathState(int state) { g_death.playerDeathState = state; }

void shipSetExternalCamera(ShipRecord* ship) {
    if (!ship) return;
    shipMoveToHead(ship);
    g_death.camera = ship;
}

ShipRecord* shipGetExternalCamera() {
    // The stored camera wins over the search by name. A ship found by the search is returned but
    // not stored.
    if (g_death.camera) return g_death.camera;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(s->name, "external camera")) return s;
    return nullptr;
}

// Clears the pointer only if it is this ship, so that a ship going away isn't handed out as the
// camera afterwards.
void shipForgetExternalCamera(const ShipRecord* ship) {
    if (g_death.camera == ship) g_death.camera = nullptr;
}

int shipGetCameraMode() { return g_death.cameraMode; }
void shipResetCameraMode() { g_death.cameraMode = 0; }

void shipStepCameraMode() {
    // The last mode wraps round to 0. Without a player's ship the call resets the mode to 0
    // instead.
    shipSetCameraMode(shipGetPlayer(), (g_death.cameraMode + 1) % kCameraModes);
}

void shipSetCameraMode(ShipRecord* ship, int mode) {
    ShipRecord* camera = shipGetExternalCamera();
    if (!ship) {
        g_death.cameraMode = 0;
        if (camera) shipAiHooks().sendShipAIMessage(camera, "off");
        return;
    }
    const ShipRecord* player = shipGetPlayer();
    // The mode can't change while the player's ship is in one of the warp states. The reset for a
    // null ship comes earlier and isn't held back by this.
    if (player && (player->flags & kWarpStates)) return;
    if (mode < 0 || mode >= kCameraModes) mode = 0;
    g_death.cameraMode = mode;
    if (mode == 0) {
        shipEnterBridge(ship);
        if (camera) shipAiHooks().sendShipAIMessage(camera, "off");
        return;
    }
    Point3D offset = kCameraOffsets[mode];
    // Normalizing makes the distance five scene radii whatever the length of the table entry. Mode
    // 1, (-1, 0.5, -1), has length 1.5; for a radius of 10 the offset is about (-33.3, 16.7,
    // -33.3).
    vecNormalize(&offset);
    vecScale(&offset, &offset, kCameraRadii * shipSceneRadius(ship));
    shipAiHooks().makeCameraFollow2(ship, offset.x, offset.y, offset.z);
    if (camera) shipEnterBridge(camera);
    // The ship stays the player's while the view is the camera's, unlike in shipPlayerDied, where
    // the camera becomes the player's ship.
    shipMakePlayer(ship);
}

std::string shipPieceFileName(const ShipRecord* ship, const LwScene* scene, int part,
                              const char* range, const char* kind, bool cutExtension) {
    std::string name;
    if (scene && part >= 0 && part < scene->objectCount)
        name.assign(scene->names[part], strnlen(scene->names[part], kLwNameSize));
    if (cutExtension) {
        // Only the last extension goes: "a.b.lwo" becomes "a.b". An invalid part leaves the name
        // empty, which ends the process here but passes when the extension is kept.
        const size_t dot = name.find_last_of('.');
        if (dot == std::string::npos) {
            debug_printf("malformed name %s!\n", name.c_str());
            host::exitProcess(1);
        }
        name.resize(dot);
    }
    std::string path = std::string("ships/") + ship->classDir + "/";
    if (range && *range) path.append(range).append("/");
    path.append(kind).append("/").append(name);
    return path;
}

// Forgets the camera without freeing its ship.
void shipDeathReset() { g_death = DeathState{}; }
