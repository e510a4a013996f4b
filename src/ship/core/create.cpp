/*
 * Builds ship records from a class name, applies scale and decals to their models, and takes
 * models and ships apart again. Creation loads the definition, then one scene per distance range
 * with the clips appended in order, then a plain object that carries the model's bounds; later
 * steps read mounts, shield sections and icons from that model. Surface names drive much of this,
 * so surfaces are released only after they have been read, and kept longer when decals may still
 * be applied. Scenes are cached by class, which is why scaling is tracked per catalogue entry.
 * Release detaches a model from whatever refers to it before freeing it.
 */
#include "ship/core/create.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "engine3d/texture.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "media/sound.h"
#include "shell/event.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "ship/bridge/screen.h"
#include "ship/combat/damage.h"
#include "ship/control/alert.h"
#include "ship/control/cloak.h"
#include "ship/control/comm.h"
#include "ship/control/control.h"
#include "ship/control/probe.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "ship/core/shipmem.h"
#include "ship/effects/shield.h"
#include "ship/hooks.h"
#include "space/effects/chain.h"
#include "space/effects/fire.h"
#include "toolkit/icon.h"
#include "toolkit/winoutput.h"

namespace {

// Key of the status bar entry that the progress steps advance.
constexpr const char* kLoading = "loading";
// Section numbers are stored in a u8 and the mapping loop stops below this value, so 254 is the
// highest surface that can be recorded.
constexpr u8 kNoSurface = 255;

// The line comes from the caller because __LINE__ used here would be the same for every step.
// Creation reports 0.25, 0.5, 0.75 and 1.0 in that order.
void progress(float fraction, int line) {
    win_statusbar_increment(kLoading, __FILE__, fraction, line);
}

// Case is ignored. A text shorter than the prefix fails, because the comparison meets its
// terminator first.
bool startsWith(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The scenes of the ship's ranges, the first (the current scene's range)
// first; null entries are skipped by every walk.
template <typename Fn>
void forEachRangeScene(ShipRecord* ship, Fn&& fn) {
    for (int i = 0; i < ship->rangeCount; ++i)
        if (LwScene* scene = ship->rangeScenes[i]) fn(scene);
}

// The callback also gets the slot number, since per-part data such as shares, parents and frame
// positions sits in arrays indexed by that same slot.
template <typename Fn>
void forEachPart(LwScene* scene, Fn&& fn) {
    for (int i = 0; i < scene->objectCount; ++i)
        if (Object3D* part = scene->objects[i]) fn(part, i);
}

// The result points into the part's own surface array, so it is valid only until the part's
// surfaces are freed. With duplicate names the first one is returned.
const Surface3D* findSurface(const Object3D* part, const char* name) {
    for (int i = 0; i < part->surfaceCount; ++i)
        if (host::equalNoCase(part->surfaces[i].name, name)) return &part->surfaces[i];
    return nullptr;
}

// The first vertex of the surface's first polygon, in the part's frame.
bool firstPoint(const Object3D* part, const Surface3D& surface, Point3D* out) {
    // Each index is checked before it is followed, from surface to polygon to point. On false
    // `out` is left unwritten, so callers must test the result before using the point.
    if (surface.polygonCount <= 0 || !surface.polygonList) return false;
    const i32 polygon = surface.polygonList[0];
    if (polygon < 0 || polygon >= part->polygonCount) return false;
    const Polygon3D& p = part->polygons[polygon];
    if (p.vertexCount == 0 || !p.indices || p.indices[0] >= part->pointCount) return false;
    *out = part->points[p.indices[0]];
    return true;
}

// ---- clips and ranges ----------------------------------------------------------------

// The scene file of a clip: leading '-' or '+' skipped; a name that names a
// clip takes that clip's scene, and so on. Names that refer to one another
// in a circle would never end: the walk stops after as many steps as there
// are clips.
std::string clipFile(const ShipRecord* ship, int clip) {
    // The sign gives the play direction, not part of the file name. For example, with "red" set to
    // "-green" and "green" set to "wing.scs", "red" becomes "green", matches a clip, and ends as
    // "wing.scs". The sign of the clip named on the way is dropped too.
    auto skipSign = [](const char* s) { return (*s == '-' || *s == '+') ? s + 1 : s; };
    std::string name = skipSign(ship->clipScenes[clip]);
    for (int steps = 0;; ++steps) {
        int named = -1;
        for (int i = 0; i < ship->clipCount && named < 0; ++i)
            if (host::equalNoCase(ship->clipNames[i], name.c_str())) named = i;
        if (named < 0) break;
        // A chain without a circle visits each clip at most once, so needing more steps than there
        // are clips proves a circle. The name reached by then is returned as it is.
        if (steps >= ship->clipCount) {
            debug_printf("shipLoadClips: ship %s: clip names %s refer to one another in a circle\n",
                         ship->defName, name.c_str());
            break;
        }
        name = skipSign(ship->clipScenes[named]);
    }
    return name;
}

// Gives a ship without ranges one range at distance 0 with an empty prefix, so clip files are
// looked up under their plain names and later code can rely on range 0 existing.
void addDefaultRange(ShipRecord* ship) {
    ship->rangePrefixes = static_cast<char**>(TRACKED_MALLOC(sizeof(char*)));
    ship->rangeDistances = static_cast<float*>(TRACKED_MALLOC(sizeof(float)));
    ship->rangeScenes = static_cast<LwScene**>(TRACKED_MALLOC(sizeof(LwScene*)));
    ship->rangePrefixes[0] = TRACKED_STRDUP("");
    ship->rangeDistances[0] = 0.0f;
    ship->rangeScenes[0] = nullptr;
    ship->rangeCount = 1;
}

// Insertion sort by distance, smallest first; names and scenes move along.
void sortRanges(ShipRecord* ship) {
    // The strict comparison keeps ranges of equal distance in their given order. Distances 500, 0,
    // 200 become 0, 200, 500. The three arrays are parallel, so they have to be swapped together,
    // and the nearest range ends in slot 0, which becomes the current scene.
    for (int i = 1; i < ship->rangeCount; ++i)
        for (int j = i; j > 0 && ship->rangeDistances[j] < ship->rangeDistances[j - 1]; --j) {
            std::swap(ship->rangeDistances[j], ship->rangeDistances[j - 1]);
            std::swap(ship->rangePrefixes[j], ship->rangePrefixes[j - 1]);
            std::swap(ship->rangeScenes[j], ship->rangeScenes[j - 1]);
        }
}

// Loads the clips of one range into a single scene, passing the scene back in for each file. Clip
// c of the ship must end up as clip c of the scene, because the same index is used for both
// afterwards.
LwScene* loadRange(ShipRecord* ship, const char* prefix) {
    LwScene* scene = nullptr;
    const char* textures = ship->textureDir[0] ? ship->textureDir : nullptr;
    for (int c = 0; c < ship->clipCount; ++c) {
        const std::string file = std::string(prefix) + clipFile(ship, c);
        const int before = scene ? scene->clipCount : 0;
        scene = lwLoadSceneFile(scene, file.c_str(), textures);
        soundUpdate();
        // A file that adds no clip would shift the later clips out of step with the ship's clip
        // arrays, so a missing animation ends the program instead of being skipped.
        if (!scene || scene->clipCount == before) {
            debug_printf("Couldn't find animation %s\n", file.c_str());
            host::exitProcess(1);
        }
    }
    return scene;
}

// `tag` keeps the preview's one-clip scenes apart from a class's full ones.
int shipLoadClips(ShipRecord* ship, const char* classDir, const char* tag) {
    // Returns 0 when there is no clip, leaving the ship without scenes or model parts; callers
    // then do not make the model object.
    if (ship->clipCount <= 0) return 0;
    if (ship->rangeCount <= 0) addDefaultRange(ship);
    sortRanges(ship);
    for (int r = 0; r < ship->rangeCount; ++r) {
        // The range prefix is part of the key, so each range of a class is cached on its own.
        // Class "abc", prefix "high/" and tag "-def" give "abc-high/-def".
        const std::string key = std::string(classDir) + "-" + ship->rangePrefixes[r] + tag;
        LwScene* scene = nullptr;
        if (!lwFindScene(key.c_str(), &scene)) {
            scene = loadRange(ship, ship->rangePrefixes[r]);
            lwAddScene(key.c_str(), scene);
            lwApplyFrame(scene);
        }
        ship->rangeScenes[r] = scene;
    }
    // Runs after the loading, which works with or without signs because clipFile skips them. A '-'
    // sets the direction to -1 and is removed in place; a '+' stays in the text and means the
    // default direction 1.
    for (int c = 0; c < ship->clipCount; ++c) {
        char* name = ship->clipScenes[c];
        ship->clipDirection[c] = 1;
        if (name[0] == '-') {
            ship->clipDirection[c] = -1;
            // Moving strlen(name) bytes from the second character takes the terminator along:
            // "-abc" has length 4, and the 4 bytes moved are "abc" and its end.
            std::memmove(name, name + 1, std::strlen(name));
        }
    }
    // Copies from the cache keep the frame the cached scene was left at.
    forEachRangeScene(ship, [&](LwScene* scene) {
        lwSetClip(scene, 0, ship->clipDirection[0]);
        lwApplyFrame(scene);
    });
    ship->currentScene = ship->rangeScenes[0];
    // Borrowed from the scene, not copied: a part replaced in the scene's slot is seen here at
    // once, and the pointer must be cleared when the scenes go.
    ship->modelParts = ship->currentScene->objects;
    ship->modelPartCount = ship->currentScene->objectCount;
    return 1;
}

// The ship's own object takes the bounds of the current scene's root.
void makeModelObject(ShipRecord* ship) {
    // Needs the current scene that shipLoadClips sets. The default clip is applied before
    // measuring, so the radius and box describe the model in that pose.
    ship->object = objectCreate();
    objectSetUserData(ship->object, -1);
    shipSetClip(ship, "default");
    Object3D* root = ship->currentScene->root;
    objectComputeRadius(root);
    ship->object->radius = root->radius;
    ship->object->squaredRadius = root->squaredRadius;
    ship->object->boxMin = root->boxMin;
    ship->object->boxMax = root->boxMax;
}

// Puts the current clip of the current scene on its end for its direction.
void holdClipEnd(ShipRecord* ship, const char* name) {
    // Does nothing when the clip is unknown or absent from the scene, so classes without a "red"
    // or "green" clip keep their pose.
    const int clip = shipFindClip(ship, name);
    LwScene* scene = ship->currentScene;
    if (clip < 0 || !scene || clip >= scene->clipCount) return;
    shipSetClip(ship, name);
    LwClip& c = scene->clips[scene->currentClip];
    // A clip of 20 frames ends on frame 19 when played forward and on frame 0 when played in
    // reverse. The frame has to be applied afterwards to move the parts.
    c.currentFrame = static_cast<i16>(ship->clipDirection[clip] == 1 ? c.frameCount - 1 : 0);
    lwApplyFrame(scene);
}

// ---- scale -------------------------------------------------------------------------

void scaleScene(LwScene* scene, float s) {
    // Scales the geometry together with the animation data. Scaling the points alone would leave
    // the parts at their old distances from one another, since frames carry their own positions.
    forEachPart(scene, [&](Object3D* part, int i) {
        // A copy of an earlier part shares its points: scaled with it.
        if (scene->shared && scene->shared[i] != kLwNoShare) {
            // The pivot belongs to the part itself, so it still has to be scaled here; scaling the
            // shared points again would apply the factor twice.
            part->pivot.x *= s;
            part->pivot.y *= s;
            part->pivot.z *= s;
        } else {
            objectScale(part, s, s, s);
        }
    });
    for (int c = 0; c < scene->clipCount; ++c) {
        LwClip& clip = scene->clips[c];
        for (int f = 0; f < clip.frameCount; ++f)
            for (int i = 0; i < scene->objectCount; ++i) {
                Point3D& p = clip.frames[f].positions[i];
                p = Point3D{p.x * s, p.y * s, p.z * s};
            }
        // Pivots per clip are optional, both for the scene as a whole and for a single clip.
        if (scene->pivots && scene->pivots[c])
            for (int i = 0; i < scene->objectCount; ++i) {
                Point3D& p = scene->pivots[c][i];
                p = Point3D{p.x * s, p.y * s, p.z * s};
            }
    }
}

void shipApplyScale(ShipRecord* ship) {
    const float s = ship->scale;
    // Written as a negated test so that a NaN is turned away along with zero and negative scales.
    // A scale of 1 would change nothing.
    if (!(s > 0.0f) || s == 1.0f) return;
    if (ship->rangeCount > 0 && ship->rangeScenes[0]) {
        // The scenes are shared by the class: the first of its ships scales
        // them for all.
        u8* marks = shipGetCatalogueScaled();
        const int entry = shipFindCatalogueIndex(ship->defName);
        // A mark of 255 means the scenes of this entry have not been scaled yet. Clearing the
        // marks of all entries with the same class directory stops a second ship from scaling the
        // shared points again: a scale of 0.5 applied twice would leave a quarter of the size.
        if (marks && entry >= 0 && marks[entry] == 255) {
            for (int i = 0; i < shipGetCatalogueCount(); ++i)
                if (host::equalNoCase(shipGetCatalogueDir(i), ship->classDir)) marks[i] = 0;
            forEachRangeScene(ship, [&](LwScene* scene) { scaleScene(scene, s); });
        }
        // The parts' own boxes follow the shared (scaled) points.
        forEachRangeScene(ship, [&](LwScene* scene) {
            forEachPart(scene, [](Object3D* part, int) { objectComputeBox(part); });
        });
        // Pose first, then measure: the root's radius has to be taken with the scaled frame
        // positions in place before it is copied to the ship's object.
        LwScene* scene = ship->currentScene;
        lwApplyFrame(scene);
        objectComputeRadius(scene->root);
        ship->object->radius = scene->root->radius;
        ship->object->squaredRadius = scene->root->squaredRadius;
    } else if (ship->object) {
        objectScale(ship->object, s, s, s);
    }
    // The shield mesh is outside the scene marks, so it is scaled on each call, whichever way the
    // model was handled.
    if (ship->shield && ship->shield->object) {
        objectScale(ship->shield->object, s, s, s);
        objectComputeRadius(ship->shield->object);
    }
}

// ---- mounts --------------------------------------------------------------------------

WeaponMount* mountNumber(ShipRecord* ship, WeaponMount*& mounts, i16& count, const char* text) {
    // Finds the mount with the 1-based number in `text`, enlarging the array when needed. Text
    // without a leading number reads as 0 and is rejected. kMaxMountNumber has to fit in an i16,
    // because the number becomes the new count.
    const long number = std::strtol(text, nullptr, 10);
    if (number < 1 || number > kMaxMountNumber) {
        debug_printf("shipReadMounts: ship %s: bad mount number in %s\n", ship->defName, text);
        return nullptr;
    }
    // Numbers may arrive in any order and with gaps. With 2 mounts and number 5, the array grows
    // to 5, the first 2 are copied, the rest are zero, and entry 4 is returned. Growing moves the
    // array, so a mount pointer from an earlier call must not be kept.
    if (number > count) {
        auto* grown = static_cast<WeaponMount*>(
            TRACKED_MALLOC(sizeof(WeaponMount) * static_cast<size_t>(number)));
        std::memset(static_cast<void*>(grown), 0,
                    sizeof(WeaponMount) * static_cast<size_t>(number));
        if (count > 0)
            std::memcpy(static_cast<void*>(grown), mounts,
                        sizeof(WeaponMount) * static_cast<size_t>(count));
        SHIP_FREE(mounts);
        mounts = grown;
        count = static_cast<i16>(number);
    }
    return &mounts[number - 1];
}

// Collects mount points from specially named surfaces, using the first point of each as its
// position. Start and direction surfaces of one mount may come in either order, since the
// direction stays a plain point until finishMounts. If a name occurs twice, the later surface
// wins.
void readPartMounts(ShipRecord* ship, Object3D* part) {
    struct Kind {
        const char* prefix;
        bool beam;
        bool start;
    };
    // The blank at the end of each prefix is part of the match; what follows it is read as the
    // mount number.
    static constexpr Kind kKinds[] = {
        {"ZeltorStart ", true, true},
        {"ZeltorDir ", true, false},
        {"PhotonStart ", false, true},
        {"PhotonDir ", false, false},
    };
    for (int i = 0; i < part->surfaceCount; ++i) {
        const Surface3D& surface = part->surfaces[i];
        Point3D point;
        if (!firstPoint(part, surface, &point)) continue;
        if (host::equalNoCase(surface.name, "TractorStart")) {
            ship->tractorEmitter[0] = point.x;
            ship->tractorEmitter[1] = point.y;
            ship->tractorEmitter[2] = point.z;
            continue;
        }
        for (const Kind& kind : kKinds) {
            if (!startsWith(surface.name, kind.prefix)) continue;
            const char* number = surface.name + std::strlen(kind.prefix);
            WeaponMount* mount = kind.beam
                                     ? mountNumber(ship, ship->beamMounts, ship->beamCount, number)
                                     : mountNumber(ship, ship->tubes, ship->tubeCount, number);
            if (!mount) break;
            if (kind.start) {
                mount->start = point;
                // Only the start surface ties a mount to a part. The coordinates are in that
                // part's frame, so they follow the part when a clip moves it.
                mount->part = part;
            } else {
                mount->direction = point;
            }
            break;
        }
    }
}

// Each part, then its children, then its siblings.
void readMountsFrom(ShipRecord* ship, Object3D* part) {
    // Siblings are walked by the loop and children by recursion, so the recursion is only as deep
    // as the part tree.
    for (; part; part = part->nextSibling) {
        readPartMounts(ship, part);
        readMountsFrom(ship, part->firstChild);
    }
}

void shipReadMounts(ShipRecord* ship) {
    // Starts below the root, so surfaces on the root itself are not looked at.
    if (ship->currentScene && ship->currentScene->root)
        readMountsFrom(ship, ship->currentScene->root->firstChild);
}

// The direction point becomes the unit vector from the start; a mount with
// nothing to aim at (no direction surface at the part's origin) points
// forward.
void finishMounts(WeaponMount* mounts, int count, float arc) {
    // Run this once per mount: it overwrites the direction point with a vector, and a second run
    // would subtract the start again. Start (0,0,2) and direction point (0,0,5) give (0,0,3), then
    // the unit vector (0,0,1).
    for (int i = 0; i < count; ++i) {
        WeaponMount& m = mounts[i];
        Point3D d{m.direction.x - m.start.x, m.direction.y - m.start.y, m.direction.z - m.start.z};
        if (vecNormalize(&d) == 0.0f) d = Point3D{0.0f, 0.0f, 1.0f};
        m.direction = d;
        m.arc = arc;
    }
}

// Needs the unit directions from finishMounts. The test is made in world axes, so it depends on
// the pose of the parts at the time of the call. A mount aimed exactly sideways has z = 0 and
// counts as forward.
i16 countForward(WeaponMount* mounts, int count) {
    i16 forward = 0;
    for (int i = 0; i < count; ++i) {
        const Point3D d = chainDirectionToWorld(mounts[i].direction, mounts[i].part, nullptr);
        if (d.z >= 0.0f) {
            mounts[i].flags |= kMountForward;
            ++forward;
        }
    }
    return forward;
}

// ---- shield map, surfaces, icons, warnings -------------------------------------------

void buildShieldMap(ShipRecord* ship) {
    Object3D* mesh = ship->shield ? ship->shield->object : nullptr;
    if (!mesh) return;
    const LwScene* first = ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
    // Gives the shield the same pivot as the first part below the model's root.
    if (first && first->root && first->root->firstChild)
        mesh->pivot = first->root->firstChild->pivot;
    // A mesh with a single surface gets no section map. With more, each surface is matched by name
    // to a resource, and a name that matches none leaves a null entry that users of the array must
    // expect.
    if (mesh->surfaceCount > 1) {
        const auto sections = static_cast<size_t>(mesh->surfaceCount);
        ship->shieldSections =
            static_cast<ShipResource**>(TRACKED_MALLOC(sizeof(ShipResource*) * sections));
        ship->shieldSectionCount = mesh->surfaceCount;
        for (int i = 0; i < mesh->surfaceCount; ++i) {
            ship->shieldSections[i] = shipFindResource(ship, mesh->surfaces[i].name);
            if (!ship->shieldSections[i])
                debug_printf("Couldn't find shield surface %s\n", mesh->surfaces[i].name);
        }
        // At least one byte is allocated even for a mesh without polygons. Polygons that no
        // surface lists keep the value 0 and so belong to the first section.
        const size_t polygons = mesh->polygonCount > 0 ? mesh->polygonCount : 1;
        ship->shieldPolygonSurface = static_cast<u8*>(TRACKED_MALLOC(polygons));
        std::memset(ship->shieldPolygonSurface, 0, polygons);
        for (int i = 0; i < mesh->surfaceCount && i < kNoSurface; ++i) {
            const Surface3D& s = mesh->surfaces[i];
            for (int k = 0; k < s.polygonCount; ++k)
                if (s.polygonList[k] >= 0 && s.polygonList[k] < mesh->polygonCount)
                    ship->shieldPolygonSurface[s.polygonList[k]] = static_cast<u8>(i);
        }
    }
    // The names and polygon lists have been turned into the section arrays by now, so this has to
    // stay last.
    objectFreeSurfaces(mesh);
}

// Looks at the first range only and takes it to stand for the others.
bool hasDecalSurfaces(ShipRecord* ship) {
    LwScene* first = ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
    if (!first) return false;
    bool found = false;
    forEachPart(first, [&](Object3D* part, int) {
        if (findSurface(part, "decal_top") || findSurface(part, "decal_bottom")) found = true;
    });
    return found;
}

// After this no surface can be found by name, so mounts must have been read and decals applied
// beforehand.
void shipReleaseSurfaces(ShipRecord* ship) {
    if (ship->object) objectFreeSurfaces(ship->object);
    forEachRangeScene(ship, [](LwScene* scene) {
        forEachPart(scene, [](Object3D* part, int) { objectFreeSurfaces(part); });
    });
}

void loadIcons(ShipRecord* ship, float x, float y, float z) {
    // Frame 0000 stands for the whole set: if it exists under the class directory name, the
    // numbered pattern is built from that name, otherwise the default icons are used.
    const std::string probe = std::string(ship->classDir) + "0000.icn";
    const char* resolved = gameResolvePath(probe.c_str());
    const std::string pattern = resolved && gameFileExists(resolved)
                                    ? std::string(ship->classDir) + "%04d.icn"
                                    : std::string("def%04d.gfx");
    ship->icons = iconMgrLoad(0, pattern.c_str(), x, y, z, kShipIconScale);
}

void warnUndamageable(const ShipRecord* ship) {
    if (ship->impulse && ship->impulse->capacity == 0)
        debug_printf("Warning, ship %s (%s) doesn't have power to its impulse engines\n",
                     ship->name, ship->defName);
    // Built at run time because the primary and secondary weapon names come from the ship. Systems
    // the ship does not have are skipped without a message.
    const char* names[] = {
        "warp",         "shields",         "impulse",           "sensors", "comm", "life support",
        "tractor beam", ship->primaryName, ship->secondaryName, "hull",    "cloak"};
    for (const char* name : names) {
        const ShipResource* r = shipFindResource(ship, name);
        if (r && !shipStationHooks().systemFilter(r))
            debug_printf("Warning, ship %s's (%s) %s can't be damaged\n", ship->name, ship->defName,
                         name);
    }
}

// The steps after the model is there (steps 5 to 15 of the creation).
void finishShip(ShipRecord* ship, float x, float y, float z) {
    // Scale comes first, because the radius copied below and the mount points read later must be
    // those of the scaled model.
    shipApplyScale(ship);
    progress(0.5f, __LINE__);
    ship->radius = ship->object->radius;
    ship->squaredRadius = ship->object->squaredRadius;
    shipSetPosition(ship, x, y, z);
    soundUpdate();
    shipReadMounts(ship);
    setupDamageAreas(ship);
    progress(0.75f, __LINE__);
    soundUpdate();
    finishMounts(ship->tubes, ship->tubeCount, kTorpedoArc);
    finishMounts(ship->beamMounts, ship->beamCount, kBeamArc);
    buildShieldMap(ship);
    // Has to follow shipReadMounts, which finds mounts by surface name. Ships with decal surfaces
    // keep them so that shipApplyDecals can find them later.
    if (!hasDecalSurfaces(ship)) shipReleaseSurfaces(ship);
    ship->beamForwardCount = countForward(ship->beamMounts, ship->beamCount);
    ship->tubeForwardCount = countForward(ship->tubes, ship->tubeCount);
    shipSetPosition(ship, x, y, z);
    loadIcons(ship, x, y, z);
    // Crew reports were silenced when creation began; they are back on before the alert is set.
    crewReportSetQuiet(false);
    progress(1.0f, __LINE__);
    shipSetAlert(ship, kShipGreenAlert);
    // The camera ship has no class and skips this. For the others the attack record is loaded
    // while the model holds the end of its "red" clip, and the model is then left at the end of
    // "green".
    if (ship->classDir[0] && ship->defName[0]) {
        holdClipEnd(ship, "red");
        ship->attackLearning = shipAiHooks().loadAttackRecord(ship);
        holdClipEnd(ship, "green");
    }
    warnUndamageable(ship);
    shipRegisterSpeeds(ship);
}

void copyDefaultRotation(ShipRecord* ship) {
    for (int axis = 0; axis < 3; ++axis)
        ship->maxAngularVelocity[axis] = shipDefaults().maxAngularVelocity[axis];
}

// Common exit for a ship without a model. The ship is freed while crew reports are still quiet,
// and the bar is brought to 1.0 so that it does not stop midway. Returns null so callers can pass
// it on.
ShipRecord* failed(ShipRecord* ship, const char* name) {
    debug_printf("couldn't find object %s\n", name ? name : "");
    shipFree(ship);
    crewReportSetQuiet(false);
    progress(1.0f, __LINE__);
    return nullptr;
}

// ---- decals ----------------------------------------------------------------------------

void retargetAreas(PartArea* areas, int count, const Object3D* from, Object3D* to) {
    for (int i = 0; i < count; ++i)
        if (areas[i].part == from) areas[i].part = to;
}

// Replaces scene part `index` by a copy of its own (polygon data and user
// word kept); everything that named the old part names the copy.
Object3D* cloneDecalObject(ShipRecord* ship, LwScene* scene, int index) {
    // The part must already be detached, as shipApplyDecals does, because the old object is freed
    // at the end and the tree is rebuilt from the parent table. Mounts and the damage areas of
    // resources, their sub-resources and systems are moved to the copy first; one left out would
    // point at freed memory.
    Object3D* old = scene->objects[index];
    Object3D* copy = objectDuplicate(old);
    for (int p = 0; p < old->polygonCount; ++p)
        objectSetPolyData(copy, p, objectGetPolyData(old, p), nullptr);
    objectSetUserData(copy, objectGetUserData(old));
    for (int i = 0; i < ship->beamCount; ++i)
        if (ship->beamMounts[i].part == old) ship->beamMounts[i].part = copy;
    for (int i = 0; i < ship->tubeCount; ++i)
        if (ship->tubes[i].part == old) ship->tubes[i].part = copy;
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        retargetAreas(r->areas, r->areaCount, old, copy);
        for (int j = 0; j < r->subCount; ++j)
            retargetAreas(r->subResources[j]->areas, r->subResources[j]->areaCount, old, copy);
    }
    for (int i = 0; i < ship->systemCount; ++i)
        retargetAreas(ship->systems[i]->areas, ship->systems[i]->areaCount, old, copy);
    scene->objects[index] = copy;
    fireReleaseObject(old);
    objectFreeOne(old);
    return copy;
}

void texturePolygons(Object3D* part, const char* surfaceName, u32 texture, int width, int height) {
    const Surface3D* surface = findSurface(part, surfaceName);
    if (!surface) return;
    for (int k = 0; k < surface->polygonCount; ++k) {
        const i32 index = surface->polygonList[k];
        if (index < 0 || index >= part->polygonCount) continue;
        Polygon3D& p = part->polygons[index];
        // The caller holds its own reference to the new texture, so releasing the old one first
        // does no harm even if both are the same. Each polygon then owns one reference.
        if (p.texture) textureRelease(p.texture);
        p.texture = textureAddRef(texture);
        p.textureData = textureGetData(texture);
        // A size less one works as a wrapping mask only for powers of two, and has to fit a byte:
        // 256 gives 255 and 64 gives 63.
        p.uMask = static_cast<u8>(width - 1);
        p.vMask = static_cast<u8>(height - 1);
    }
}

}  // namespace

// ---- clips -------------------------------------------------------------------------------

int shipFindClip(const ShipRecord* ship, const char* name) {
    // Returns -1 for a null ship, a null name or an unknown clip; with duplicate names the first
    // clip is found.
    if (!ship || !name) return -1;
    for (int i = 0; i < ship->clipCount; ++i)
        if (host::equalNoCase(ship->clipNames[i], name)) return i;
    return -1;
}

// Switches the current scene to the named clip and applies its frame. An unknown name, or the clip
// already playing, changes no clip but still reapplies the frame. The result is 1 on every path,
// so it does not tell whether the clip was found.
int shipSetClip(ShipRecord* ship, const char* name) {
    LwScene* scene = ship ? ship->currentScene : nullptr;
    if (!scene) return 1;
    const int clip = shipFindClip(ship, name);
    const int old = scene->currentClip;
    if (clip >= 0 && clip != old && clip < scene->clipCount) {
        const int direction = ship->clipDirection[clip];
        // The same file: a scene name may name another clip, whose file it plays.
        const bool same =
            old >= 0 && old < ship->clipCount && old < scene->clipCount &&
            host::equalNoCase(clipFile(ship, old).c_str(), clipFile(ship, clip).c_str()) &&
            ship->clipDirection[old] == direction;
        // Read before lwSetClip changes the scene. When both clips play the same file in the same
        // direction, the model carries on where it was: at frame 12 it stays at 12 if the new clip
        // is longer than that, otherwise it keeps the frame lwSetClip chose.
        const i16 frame = old >= 0 && old < scene->clipCount ? scene->clips[old].currentFrame : 0;
        lwSetClip(scene, clip, direction);
        if (same && frame < scene->clips[clip].frameCount) scene->clips[clip].currentFrame = frame;
    }
    lwApplyFrame(scene);
    return 1;
}

// Radius of the posed scene as last computed, or 0 without a scene; nothing is measured here.
float shipSceneRadius(const ShipRecord* ship) {
    const LwScene* scene = ship ? ship->currentScene : nullptr;
    return scene && scene->root ? scene->root->radius : 0.0f;
}

const char* shipClipSceneName(const ShipRecord* ship, int clip) {
    // One buffer serves all calls, so the returned text is valid only until the next call and must
    // be copied to be kept. A bad clip number gives an empty text.
    static std::string name;
    name = ship && clip >= 0 && clip < ship->clipCount ? clipFile(ship, clip) : std::string();
    return name.c_str();
}

// ---- creation --------------------------------------------------------------------------

ShipRecord* shipCreate(const char* name, float x, float y, float z) {
    // The answer is kept for the whole function so that the push here is matched by exactly one
    // pop on both ways out, even if the interface state changes meanwhile.
    const bool palette = shipStationHooks().interfaceActive() != 0;
    if (palette) {
        color_push_palette();
        color_load_table("color.pal");
    }
    ShipRecord* ship = shipAlloc();
    crewReportSetQuiet(true);
    copyDefaultRotation(ship);
    const char* dir = name ? shipGetClassDir(name) : nullptr;
    if (dir) {
        copyTextField(ship->classDir, dir);
        copyTextField(ship->defName, name);
        const std::string definition = std::string("ships/") + dir + "/" + name + ".shp";
        // Must come before shipLoadClips, which works from the clip and range lists of the ship.
        loadShipSystems(ship, definition.c_str());
        if (shipLoadClips(ship, dir, "")) makeModelObject(ship);
        const std::string shield = std::string("ships/") + dir + "/shield.lwb";
        const Point3D at{x, y, z};
        ship->shield = shieldLoad(shield.c_str(), &at);
    } else {
        // A null name or one without a class directory does not fail: it yields a bare object with
        // no model, used as the camera.
        ship->object = objectCreate();
        copyTextField(ship->name, "External Camera");
    }
    progress(0.25f, __LINE__);
    // Reached without an object when the class is known but no model could be made from its clips.
    if (!ship->object) {
        failed(ship, name);
        if (palette) color_pop_palette();
        return nullptr;
    }
    finishShip(ship, x, y, z);
    if (palette) color_pop_palette();
    return ship;
}

ShipRecord* loadShipState(const char* name, u32 stateFlags, float x, float y, float z) {
    ShipRecord* ship = shipCreate(name, x, y, z);
    if (!ship) return nullptr;
    // The flags are applied to a finished ship. Asking for a cloak on a ship without the device is
    // reported, and the ship is returned uncloaked.
    if (stateFlags & kStateHidden) shipHide(ship, 1);
    if (stateFlags & kStateCloaked) {
        if (ship->cloak)
            shipCloakComplete(ship);
        else
            debug_printf("loadShipState: %s asked to load cloaked, no cloaking device\n",
                         ship->name);
    }
    return ship;
}

// Makes a light ship with the model alone: no definition is read, and there are no mounts, shield
// or icons. Unlike shipCreate, an unknown name gives null here, not a camera.
ShipRecord* shipCreateFromScene(const char* name, float x, float y, float z) {
    ShipRecord* ship = shipAlloc();
    crewReportSetQuiet(true);
    copyDefaultRotation(ship);
    if (const char* dir = name ? shipGetClassDir(name) : nullptr) {
        // Fills in by hand the one range and one clip that shipLoadClips needs. The file loaded is
        // the range prefix plus the clip scene, so class "abc" gives "high/abc_def.scs". The
        // arrays have room for exactly one entry, matching the two counts.
        ship->rangePrefixes = static_cast<char**>(TRACKED_MALLOC(sizeof(char*)));
        ship->rangeDistances = static_cast<float*>(TRACKED_MALLOC(sizeof(float)));
        ship->rangeScenes = static_cast<LwScene**>(TRACKED_MALLOC(sizeof(LwScene*)));
        ship->rangePrefixes[0] = TRACKED_STRDUP("high/");
        ship->rangeDistances[0] = 0.0f;
        ship->rangeScenes[0] = nullptr;
        ship->rangeCount = 1;
        ship->clipNames = static_cast<char**>(TRACKED_MALLOC(sizeof(char*)));
        ship->clipScenes = static_cast<char**>(TRACKED_MALLOC(sizeof(char*)));
        ship->clipNext = static_cast<u8*>(TRACKED_MALLOC(1));
        ship->clipDirection = static_cast<i8*>(TRACKED_MALLOC(1));
        ship->clipNames[0] = TRACKED_STRDUP("default");
        ship->clipScenes[0] = TRACKED_STRDUP((std::string(dir) + "_def.scs").c_str());
        ship->clipNext[0] = kNoClip;
        ship->clipDirection[0] = 1;
        ship->clipCount = 1;
        copyTextField(ship->textureDir, (std::string("ships/") + dir + "/texture").c_str());
        // Cached apart from the class's full scenes, which hold every clip.
        if (shipLoadClips(ship, dir, "-def")) makeModelObject(ship);
    }
    if (!ship->object) return failed(ship, name);
    shipApplyScale(ship);
    ship->radius = ship->object->radius;
    ship->squaredRadius = ship->object->squaredRadius;
    shipSetPosition(ship, x, y, z);
    crewReportSetQuiet(false);
    return ship;
}

// ---- decals --------------------------------------------------------------------------

void shipApplyDecals(ShipRecord* ship) {
    // Works on a complete model only: if one range has no scene, nothing is changed, so the ranges
    // cannot end up with different markings.
    if (!ship || ship->rangeCount <= 0 || !ship->textureDir[0]) return;
    for (int i = 0; i < ship->rangeCount; ++i)
        if (!ship->rangeScenes[i]) return;
    const char* name = ship->name;
    if (strncasecmp(name, "KVS ", 4) == 0) name += 4;
    // Up to four characters of the name, after the optional prefix, select the textures: "KVS
    // 2045" looks for "2045top.pcx" and "2045bot.pcx". Shorter names use what they have. One of
    // the two files is enough to go on.
    const std::string digits(name, strnlen(name, 4));
    int topWidth = 0, topHeight = 0, bottomWidth = 0, bottomHeight = 0;
    const std::string topName = std::string(ship->textureDir) + "/" + digits + "top.pcx";
    const std::string bottomName = std::string(ship->textureDir) + "/" + digits + "bot.pcx";
    const u32 top = textureLoad(topName.c_str(), &topWidth, &topHeight, 0);
    const u32 bottom = textureLoad(bottomName.c_str(), &bottomWidth, &bottomHeight, 0);
    if (!top && !bottom) return;
    bool applied = false;
    forEachRangeScene(ship, [&](LwScene* scene) {
        // The parts are taken apart before cloning, since a clone frees its original and links to
        // it from parents, children or siblings would be left dangling.
        forEachPart(scene, [](Object3D* part, int) { objectDetach(part); });
        for (int i = 0; i < scene->objectCount; ++i) {
            Object3D* part = scene->objects[i];
            if (!part) continue;
            const bool onTop = top && findSurface(part, "decal_top");
            const bool onBottom = bottom && findSurface(part, "decal_bottom");
            if (!onTop && !onBottom) continue;
            part = cloneDecalObject(ship, scene, i);
            if (onTop) texturePolygons(part, "decal_top", top, topWidth, topHeight);
            if (onBottom) texturePolygons(part, "decal_bottom", bottom, bottomWidth, bottomHeight);
            applied = true;
        }
        for (int i = 0; i < scene->objectCount; ++i) {
            Object3D* part = scene->objects[i];
            if (!part) continue;
            // Parents are stored as slot numbers, so looking them up now finds the clones. A
            // parent that is the root, out of range or an empty slot puts the part directly under
            // the root.
            const u8 parent = scene->parents[i];
            Object3D* to = parent == kLwRoot || parent >= scene->objectCount
                               ? nullptr
                               : scene->objects[parent];
            objectAttach(to ? to : scene->root, part);
        }
        objectComputeRadius(scene->root);
    });
    // Gives back the references from textureLoad; the polygons hold their own. If no part had a
    // matching surface, this leaves the textures without a user here.
    if (top) textureRelease(top);
    if (bottom) textureRelease(bottom);
    // The decal surfaces have served their purpose once applied; if nothing was applied they are
    // kept.
    if (applied) shipReleaseSurfaces(ship);
}

// ---- release -------------------------------------------------------------------------------

namespace {

// Clears what it frees, so it can run again from shipFree after shipReleaseModel.
void freeMountsObjectIcons(ShipRecord* ship) {
    SHIP_FREE(ship->beamMounts);
    SHIP_FREE(ship->tubes);
    ship->beamCount = ship->tubeCount = 0;
    // Children are detached first so that objectFree gets the ship's object alone and does not
    // reach objects attached to it.
    if (Object3D* object = ship->object) {
        while (object->firstChild) objectDetach(object->firstChild);
        objectFree(object);
        ship->object = nullptr;
    }
    if (ship->icons) iconMgrFree(ship->icons);
    ship->icons = nullptr;
}

void freeShieldMap(ShipRecord* ship) {
    // Frees the array of pointers only; the resources it names belong to the ship.
    SHIP_FREE(ship->shieldSections);
    SHIP_FREE(ship->shieldPolygonSurface);
    ship->shieldSectionCount = 0;
}

void freeBeamVisuals(ShipRecord* ship) {
    if (ship->beamVisual) objectFree(ship->beamVisual);
    if (ship->beamDisablingVisual) objectFree(ship->beamDisablingVisual);
    ship->beamVisual = ship->beamDisablingVisual = nullptr;
}

void freeScenes(ShipRecord* ship) {
    // The slots are nulled but the range count stays, so later walks over the ranges find nothing
    // to do. The model part fields pointed into the current scene and must go with it.
    forEachRangeScene(ship, [](LwScene* scene) { lwFreeScene(scene); });
    for (int i = 0; i < ship->rangeCount; ++i) ship->rangeScenes[i] = nullptr;
    ship->currentScene = nullptr;
    ship->modelParts = nullptr;
    ship->modelPartCount = 0;
}

}  // namespace

// Drops the model and its visuals but keeps the ship record. The probe list is freed without
// deleting the probes in it, whereas shipFree deletes them as well.
void shipReleaseModel(ShipRecord* ship) {
    if (!ship) return;
    if (ship->comm) shipFreeCommList(ship->comm);
    if (ShipResource* probe = ship->probe) {
        if (auto* list = static_cast<ProbeList*>(probe->kindData)) {
            SHIP_FREE(list->probes);
            SHIP_FREE(list);
            probe->kindData = nullptr;
        }
    }
    freeMountsObjectIcons(ship);
    shieldFree(ship->shield);
    ship->shield = nullptr;
    freeShieldMap(ship);
    freeBeamVisuals(ship);
    freeScenes(ship);
}

// Takes the ship out of other ships' lists and runs the delete callbacks first, while the record
// is still whole. Fires are released before the objects they refer to are freed.
void shipFree(ShipRecord* ship) {
    if (!ship) return;
    shipRemoveFromCommLists(ship);
    shipStationHooks().deleteObjectives(ship);
    shipCallDeleteCallbacks(ship);
    if (ship->object) fireReleaseObject(ship->object);
    forEachRangeScene(ship, [](LwScene* scene) {
        forEachPart(scene, [](Object3D* part, int) { fireReleaseObject(part); });
    });
    shipAiHooks().releaseShipAI(ship);
    freeMountsObjectIcons(ship);

    if (ship->comm) shipFreeCommList(ship->comm);
    // Must come before shipFreeParts, because the list is reached through the probe resource. The
    // count and entries are read before the list itself is freed.
    if (ShipResource* probe = ship->probe) {
        if (auto* list = static_cast<ProbeList*>(probe->kindData)) {
            for (int i = 0; i < list->count; ++i) shipDelete(list->probes[i]);
            SHIP_FREE(list->probes);
            SHIP_FREE(list);
            probe->kindData = nullptr;
        }
    }

    shieldFree(ship->shield);
    ship->shield = nullptr;
    shipFreeParts(ship);

    freeShieldMap(ship);
    // Pending events are removed so that none comes due for a ship that no longer exists.
    for (EventHandle* event :
         {&ship->repairEvent, &ship->deathEvents[0], &ship->deathEvents[1], &ship->deathEvents[2],
          &ship->primaryFireEvent, &ship->secondaryFireEvent, &ship->lifeSupportEvent}) {
        if (*event != kNoEvent) eventRemove(*event);
        *event = kNoEvent;
    }

    freeBeamVisuals(ship);
    shipFreeMessages(ship);
    for (SoundRecord** pair : ship->weaponSounds)
        if (pair)
            for (int i = 0; i < 2; ++i)
                if (SoundRecord* sound = pair[i]) {
                    // The slot is cleared before soundDelete, so code that runs during the
                    // deletion cannot reach the dying sound through the ship. The single sounds
                    // below follow the same order.
                    pair[i] = nullptr;
                    soundDelete(sound);
                }
    for (SoundRecord** slot : {&ship->cloakSound, &ship->collisionSound, &ship->warpSound,
                               &ship->tractorSound, &ship->rumbleSound})
        if (SoundRecord* sound = *slot) {
            *slot = nullptr;
            soundDelete(sound);
        }

    freeScenes(ship);
    SHIP_FREE(ship->warpDestination);
    // Has to be last: the record is given up here and `ship` must not be used afterwards.
    shipUnlinkAndRelease(ship);
}
