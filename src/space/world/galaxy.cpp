/*
 * Builds and describes star systems, and keeps the current location. A system is a list of
 * PlanetRecords, read from a file when the catalogue has an entry and otherwise generated from a
 * random seed hashed from the location, so the same place yields the same bodies. spaceSetLocation
 * runs the exit hook, has spaceBuildSystem turn the records into live objects, then runs the enter
 * hook. Queries about the current system use those objects, while queries about other places make
 * a temporary record list and free it. g_galaxy holds the location, the live sun and the quadrant
 * grid.
 */
#include "space/world/galaxy.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "aimath/orbit.h"
#include "engine3d/bitmap.h"
#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "space/hooks.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/starsys.h"
#include "toolkit/icon.h"
#include "toolkit/winoutput.h"

namespace {

// A hundredth of a degree in radians.
constexpr float kSpinImpulse = 0.00017453292f;  // about Z, of hazes and coronas
constexpr float kHazeScale = 0.9f;
constexpr u32 kFlickerStart = 125;
constexpr int kKindIconRate = 7;
// Planet orbits are generated up to this distance from the sun, and moons stay within 15 radii of
// their planet.
constexpr float kOuterOrbit = 4184304.0f;
constexpr const char* kHazeDirectory = "crna";

struct GalaxyState {
    // All -1 means no location is set, which makes the next spaceSetLocation count as a move.
    GalaxyLocation current = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    SpaceObject* sun = nullptr;
    u8 grid[kGalaxyCells] = {};  // [z][y][x]
};

GalaxyState g_galaxy;

// One component moved by a delta with wrap at 16; the carry out.
int carryComponent(i32& value, int delta) {
    value += delta;
    // One wrap is enough only while value starts in 0 to 15 and delta stays within -16 to 16. For
    // example 14 + 3 = 17 becomes 1 with carry 1, and 0 - 1 becomes 15 with carry -1.
    if (value >= kGalaxySize) {
        value -= kGalaxySize;
        return 1;
    }
    if (value < 0) {
        value += kGalaxySize;
        return -1;
    }
    return 0;
}

}  // namespace

// The quadrant is reported as 0 whatever is stored. The masks keep the rest in 0 to 15, so an
// unset location of -1 reads as 15.
void spaceGetLocation(i32 quadrant[3], i32 sector[3], i32 system[3]) {
    for (int i = 0; i < 3; ++i) {
        quadrant[i] = 0;
        sector[i] = g_galaxy.current.sector[i] & 15;
        system[i] = g_galaxy.current.system[i] & 15;
    }
}

int spaceIsCurrentLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    return sameGalaxyLocation(galaxyLocationOf(quadrant, sector, system), g_galaxy.current) ? 1 : 0;
}

namespace {

// A handle that no longer resolves to a program is skipped without a message.
void callHook(u32 programHandle, u32 procedure) {
    if (ScriptProgram* program = interpretProgramFromHandle(programHandle))
        interpretInterruptNow(program, procedure);
}

// Leaving or entering a location: its system's own procedure, else the
// default one.
void runLocationHook(const GalaxyLocation& l, bool enter) {
    const StarSystemEntry* e = spaceFindEntry(l.quadrant, l.sector, l.system);
    const u32 program = e ? (enter ? e->enterProgram : e->exitProgram) : 0;
    // An entry whose program handle is 0 or no longer resolves falls through to the default hook,
    // so a system without its own procedure still gets the general one.
    if (program && interpretProgramFromHandle(program)) {
        callHook(program, enter ? e->enterProcedure : e->exitProcedure);
        return;
    }
    u32 enterProgram = 0, enterProcedure = 0, exitProgram = 0, exitProcedure = 0;
    spaceGetDefaultHooks(&enterProgram, &enterProcedure, &exitProgram, &exitProcedure);
    if (enter)
        callHook(enterProgram, enterProcedure);
    else
        callHook(exitProgram, exitProcedure);
}

// The copy belongs to the record that stores it and is released by spaceFreePlanetRecords. Null
// stays null, which later marks a body without a model or a name.
char* dupText(const char* text) { return text ? TRACKED_STRDUP(text) : nullptr; }

// Unpacks just the class part of a kind. Callers test the result for null before reading it.
const BodyClass* classOf(u32 kind) {
    u32 bodyClass = 0;
    spaceUnpackKind(kind, nullptr, &bodyClass, nullptr);
    return spaceGetBodyClass(static_cast<int>(bodyClass));
}

// The variant is the low byte of a kind: 0x1234 gives 0x34, or 52.
int variantOf(u32 kind) { return static_cast<int>(kind & 0xFF); }

// The catalogue directory of a class's model (case ignored), or null.
const char* spaceGetClassModel(const BodyClass* bodyClass, const char** className) {
    // The returned strings belong to the catalogue, so a record must take copies. When nothing
    // matches, className is left as it was, so callers set it to null beforehand.
    const int count = objmgrGetCatalogueCount();
    char** directories = objmgrGetCatalogueDirectories();
    for (int i = 0; i < count; ++i) {
        if (!strcasecmp(directories[i], bodyClass->modelDirectory)) {
            if (className) *className = objmgrGetCatalogueNames()[i];
            return directories[i];
        }
    }
    return nullptr;
}

// A growing array without a destructor: the records outlive the list, and spaceGenerateSystem
// passes them on to its caller.
struct RecordList {
    PlanetRecord* records = nullptr;
    int count = 0;
    int capacity = 0;

    // Capacity runs 8, 16, 32 and so on. A later add may move the array, so a returned reference
    // must not be used after the next one.
    PlanetRecord& add() {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 8;
            const size_t size = sizeof(PlanetRecord) * static_cast<size_t>(capacity);
            records = static_cast<PlanetRecord*>(records ? TRACKED_REALLOC(records, size)
                                                         : TRACKED_MALLOC(size));
        }
        PlanetRecord& r = records[count++];
        // Zeroing gives a new record null strings, a null object and a position at the origin. The
        // sun relies on this, as no orbit is computed for it.
        std::memset(&r, 0, sizeof r);
        return r;
    }
};

// Bodies of a category on orbits between inner and outer, at most limit.
void spaceGenerateOrbits(RecordList& list, int parent, int category, float inner, float outer,
                         int limit) {
    // Also keeps the step below from dividing by 0.
    if (limit < 1) return;
    float r = inner;
    // Both axes scale with the far distance r. With a = 0.71125r and b = 0.65r, r - a = 0.28875r
    // equals sqrt(a² - b²), the distance from the ellipse's centre to its focus, so r is the
    // farthest point as seen from that focus.
    float a = inner * 0.71125f;
    float b = inner * 0.65f;
    // Splits the range into limit slots. Inner 100, outer 500 and limit 4 give a step of 100 and
    // slots at 100, 200, 300 and 400.
    const float step = (outer - inner) / static_cast<float>(limit);
    int made = 0;
    while (r < outer && made < limit) {
        // A slot is filled for 96 of the 256 low-byte values, or 37.5 percent. The draws form one
        // seeded sequence, so adding, removing or reordering one changes the generated systems.
        if ((randomNext() & 255) < 96) {
            const u32 kind = spaceRandomKind(category);
            PlanetRecord& body = list.add();
            body.kind = kind;
            const BodyClass* bodyClass = classOf(kind);
            const char* className = nullptr;
            const char* directory = bodyClass ? spaceGetClassModel(bodyClass, &className) : nullptr;
            body.directory = dupText(directory);
            body.name = dupText(className);
            body.type = static_cast<u32>(category);
            body.parent = parent;
            // In degrees before the conversion to radians: a draw of 0 gives 17.5 and a draw of
            // 32767 gives 17.5 - 33 = -15.5.
            body.tiltX = (static_cast<float>(randomNext()) * -0.0010071108f + 17.5f) * 0.017453292f;
            body.tiltZ = (static_cast<float>(randomNext()) * -0.0010071108f + 17.5f) * 0.017453292f;
            // For 15 of 256 values the orbit is tilted strongly: 17.5 degrees becomes 87.5 about X
            // and -87.5 about Z.
            if ((randomNext() & 255) < 15) {
                body.tiltX *= 5.0f;
                body.tiltZ *= -5.0f;
            }
            body.orbitA = a;
            body.orbitB = b;
            body.centreOffset = r - a;
            // A draw of 0 gives 100 times 86400 and a draw of 32767 gives about 1100 times 86400.
            body.period = (static_cast<float>(randomNext()) * 0.03051851f + 100.0f) * 86400.0f;
            ++made;
        }
        // Moves on whether or not the slot was filled, so empty slots leave gaps between orbits.
        a += step * 0.71125f;
        b += step * 0.65f;
        r += step;
    }
}

// Frees the pointer array but not the children, which are objects of their own. The references
// reset the owner's fields too.
void freeChildren(SpaceObject**& children, i32& count) {
    if (children) TRACKED_FREE(children);
    children = nullptr;
    count = 0;
}

// The parent must already have its body data, so buildPlanet or buildSun has to run on it first.
// The array grows by one pointer a call.
void spaceAddChild(SpaceObject* parent, SpaceObject* child) {
    SpaceObject*** children = nullptr;
    i32* count = nullptr;
    if (parent->type == kObjSun && parent->bodyData) {
        auto* sun = static_cast<SunData*>(parent->bodyData);
        children = &sun->children;
        count = &sun->childCount;
    } else if (parent->type == kObjPlanet && parent->bodyData) {
        auto* planet = static_cast<PlanetData*>(parent->bodyData);
        children = &planet->children;
        count = &planet->childCount;
    } else {
        debug_printf("Can't add child to a moon or asteroid belt.\n");
        return;
    }
    const size_t size = sizeof(SpaceObject*) * static_cast<size_t>(*count + 1);
    *children = static_cast<SpaceObject**>(*children ? TRACKED_REALLOC(*children, size)
                                                     : TRACKED_MALLOC(size));
    (*children)[(*count)++] = child;
}

// A haze or corona that goes first tells its body, so the body does not
// delete it a second time.
void attachmentDeleted(SpaceObject* object, std::uintptr_t owner) {
    auto* body = reinterpret_cast<SpaceObject*>(owner);
    if (!body || !body->bodyData) return;
    if (body->type == kObjPlanet) {
        auto* planet = static_cast<PlanetData*>(body->bodyData);
        // Cleared only if it still names this object, so a different attachment is not forgotten.
        if (planet->haze == object) planet->haze = nullptr;
    } else if (body->type == kObjSun) {
        auto* sun = static_cast<SunData*>(body->bodyData);
        if (sun->corona == object) sun->corona = nullptr;
    }
}

// Delete hook of the bodies made by spaceBuildSystem. It frees the data hung on the object and
// takes a haze or corona along with its body.
void spaceSystemObjectDeleted(SpaceObject* object, std::uintptr_t /*argument*/) {
    switch (object->type) {
        case kObjPlanet: {
            auto* planet = static_cast<PlanetData*>(object->bodyData);
            if (!planet) break;
            freeChildren(planet->children, planet->childCount);
            if (SpaceObject* haze = planet->haze) {
                // The pointer and the hook are cleared before the delete, so attachmentDeleted
                // does not call back into a planet that is halfway through being freed.
                planet->haze = nullptr;
                objmgrSetDeleteHook(haze, nullptr, 0);
                objmgrDelete(haze);
            }
            TRACKED_FREE(planet);
            break;
        }
        case kObjMoon:
        case kObjBelt:
            if (object->bodyData) TRACKED_FREE(object->bodyData);
            break;
        case kObjSun: {
            auto* sun = static_cast<SunData*>(object->bodyData);
            if (!sun) break;
            freeChildren(sun->children, sun->childCount);
            if (sun->flickerPoints) TRACKED_FREE(sun->flickerPoints);
            if (sun->flickerDirections) TRACKED_FREE(sun->flickerDirections);
            if (SpaceObject* corona = sun->corona) {
                sun->corona = nullptr;
                objmgrSetDeleteHook(corona, nullptr, 0);
                objmgrDelete(corona);
            }
            TRACKED_FREE(sun);
            // Keeps spaceGetSun and the planet queries from reaching a deleted sun.
            if (g_galaxy.sun == object) g_galaxy.sun = nullptr;
            break;
        }
        default:
            debug_printf("Invalid object %s %d\n", object->name, static_cast<int>(object->type));
            break;
    }
    object->bodyData = nullptr;
}

// Every polygon of every scene of the object in one colour.
void spaceColourObject(SpaceObject* object, int colour) {
    // Covers each detail level, not just the scene in use, so the colour holds when the level
    // changes. Empty levels and parts are skipped.
    for (int level = 0; level < object->levelCount; ++level) {
        const LwScene* scene = object->levelScenes[level];
        if (!scene) continue;
        for (int i = 0; i < scene->objectCount; ++i) {
            Object3D* part = scene->objects[i];
            if (!part) continue;
            for (int p = 0; p < part->polygonCount; ++p)
                part->polygons[p].colour = static_cast<u8>(colour);
        }
    }
}

int bodyColour(const PlanetRecord& record) {
    static const u8 kPlanetRgb[7][3] = {{7, 31, 31}, {12, 5, 2},  {3, 11, 5}, {0, 15, 15},
                                        {21, 0, 21}, {0, 20, 20}, {1, 1, 14}};
    u32 bodyClass = 0;
    spaceUnpackKind(record.kind, nullptr, &bodyClass, nullptr);
    switch (record.type) {
        case kObjPlanet:
            // Classes 8 to 14 map to rows 0 to 6, so class 10 takes row 2, {3, 11, 5}.
            if (bodyClass >= 8 && bodyClass <= 14) {
                const u8* c = kPlanetRgb[bodyClass - 8];
                return colorIndexOfRgb(c[0], c[1], c[2]);
            }
            return colorIndexOfRgb(8, 8, 8);  // class 7 is drawn like a moon
        case kObjMoon:
        case kObjBelt:
            return colorIndexOfRgb(8, 8, 8);
        case kObjSun:
            return spaceGetStarColour(variantOf(record.kind));
        default:
            return 7;
    }
}

// The "%02d%s" pair of a variant's radar picture and icon.
void variantPair(int variant, int* number, const char** word) {
    // Variants 0 to 7 become 1 to 8 with "sun", and from 8 on the count restarts at 1 with "plt":
    // variant 7 gives 08sun and variant 9 gives 02plt.
    if (variant < 8) {
        *number = variant + 1;
        *word = "sun";
    } else {
        *number = variant - 7;
        *word = "plt";
    }
}

Sprite3D* spaceLoadKindIcon(int variant) {
    int number = 0;
    const char* word = nullptr;
    variantPair(variant, &number, &word);
    char name[32];
    std::snprintf(name, sizeof name, "%02d%s000.icn", number, word);
    char pattern[32];
    // The file is opened just to learn whether the first frame exists. Variant 9 probes
    // 02plt000.icn.
    if (DbFile* file = db_fopen(gameResolvePath(name), "rb")) {
        db_fclose(file);
        // The doubled percent sign survives as a single one, leaving a frame pattern such as
        // 02plt%03d.icn for iconMgrLoad to fill in.
        std::snprintf(pattern, sizeof pattern, "%02d%s%%03d.icn", number, word);
    } else {
        debug_printf("Couldn't find %s\n", name);
        std::snprintf(pattern, sizeof pattern, "def%%04d.gfx");
    }
    Sprite3D* icon = iconMgrLoad(1, pattern, 0.0f, 0.0f, 0.0f, 1.0f);
    // The load can yield null, which is passed on; callers must accept a body without an icon.
    if (icon) sprite3dSetRate(icon, kKindIconRate);
    return icon;
}

// Variant 8 loads rdr01plt.gfx. The old picture is released only after the new one has loaded, so
// a failed load leaves the object as it was.
void loadRadarPicture(SpaceObject* object, int variant) {
    int number = 0;
    const char* word = nullptr;
    variantPair(variant, &number, &word);
    char name[32];
    std::snprintf(name, sizeof name, "rdr%02d%s.gfx", number, word);
    int width = 0, height = 0;
    u8* picture = pictureLoad(name, &width, &height);
    if (!picture) {
        debug_printf("Couldn't load %s\n", gameResolvePath(name));
        return;
    }
    if (object->radarPicture) runImageFree(object->radarPicture);
    object->radarPicture = bitmapMakeRuns(picture, width, height);
    object->radarWidth = static_cast<u32>(width);
    object->radarHeight = static_cast<u32>(height);
    // The object keeps the run-encoded form, so the raw pixels can go.
    TRACKED_FREE(picture);
}

// The first object of a space object's current scene.
Object3D* firstSceneObject(const SpaceObject* object) {
    const LwScene* scene = object->scene;
    return scene && scene->objectCount > 0 ? scene->objects[0] : nullptr;
}

// A haze or corona: the "crna" model around a body, its points within the
// radius lit, slowly spinning, unlit.
SpaceObject* makeAttachment(SpaceObject* body, float scale, float radius, const GalaxyLocation& l,
                            const char* missing) {
    // Checked first so that a catalogue without the model costs the body its haze or corona and
    // nothing more.
    if (!objmgrGetClassName(kHazeDirectory)) {
        debug_printf("%s", missing);
        return nullptr;
    }
    SpaceObject* attachment = objmgrCreateTextured(kHazeDirectory, nullptr, 0.0f, 0.0f, 0.0f);
    objmgrSetFlags(attachment, kObjInSystem | kObjNoBlip);
    // The body travels as the hook's argument, which is how attachmentDeleted finds the pointer to
    // clear.
    objmgrSetDeleteHook(attachment, attachmentDeleted, reinterpret_cast<std::uintptr_t>(body));
    if (Object3D* first = firstSceneObject(attachment)) {
        objectScale(first, scale, scale, scale);
        for (int p = 0; p < first->pointCount; ++p) {
            // Light is set point by point: 1 within the radius, 0 outside. buildSun later picks
            // its flickering points by this mark.
            if (first->pointLight)
                first->pointLight[p] = objectPointDistance(first, p) <= radius ? 1.0f : 0.0f;
        }
        // Scaling changes the extent, so the bounds are recomputed and then copied to the
        // attachment's outer object.
        objectUpdateBounds(first);
        attachment->object->radius = first->radius;
        attachment->object->squaredRadius = first->squaredRadius;
    }
    objectSetSpinImpulse(attachment->object, 0.0f, 0.0f, kSpinImpulse);
    objmgrSetDrawFlags(attachment, 1);
    objmgrSetLocation(attachment, l.sector, l.system);
    return attachment;
}

// Asked for planets only; these are values of the kind's low byte.
bool hasHaze(int variant) {
    return variant == 13 || variant == 15 || variant == 23 || variant == 25;
}

// Copies the orbit out of the record because spaceBuildSystem frees the records once the objects
// exist.
void buildPlanet(SpaceObject* object, const PlanetRecord& record, int index,
                 const GalaxyLocation& l) {
    auto* data = static_cast<PlanetData*>(TRACKED_CALLOC(1, sizeof(PlanetData)));
    data->kind = record.kind;
    data->recordIndex = index;
    data->orbitA = record.orbitA;
    data->orbitB = record.orbitB;
    data->tiltX = record.tiltX;
    data->tiltZ = record.tiltZ;
    data->centreOffset = record.centreOffset;
    data->period = record.period;
    object->bodyData = data;
    if (!hasHaze(variantOf(record.kind))) return;
    const float radius = object->object->radius;
    // The model is scaled to 0.9 of the planet's radius, while points are lit up to the full
    // radius.
    SpaceObject* haze =
        makeAttachment(object, kHazeScale * radius, radius, l, "couldn't find planet haze\n");
    // Without a haze the planet is still complete, and its haze pointer stays null from the
    // calloc.
    if (!haze) return;
    spaceColourObject(haze, colorIndexOfRgb(12, 12, 22));
    data->haze = haze;
}

void buildSun(SpaceObject* object, const PlanetRecord& record, const GalaxyLocation& l) {
    auto* data = static_cast<SunData*>(TRACKED_CALLOC(1, sizeof(SunData)));
    data->kind = record.kind;
    data->flickerTimer = kFlickerStart;
    // Set before the corona is made, so the sun has its data even when the function returns early.
    object->bodyData = data;
    objmgrSetDrawFlags(object, 1);
    objectSetLuminosity(object->object, 1.0f);
    const float radius = object->object->radius;
    SpaceObject* corona = makeAttachment(object, radius, radius, l, "couldn't find sun corona\n");
    if (!corona) return;
    data->corona = corona;
    Object3D* first = firstSceneObject(corona);
    if (first && first->pointLight && first->pointCount > 0) {
        const size_t n = static_cast<size_t>(first->pointCount);
        // Sized for every point of the model, though just the first flickerCount entries are used.
        data->flickerPoints = static_cast<i32*>(TRACKED_CALLOC(n, sizeof(i32)));
        data->flickerDirections = static_cast<i32*>(TRACKED_CALLOC(n, sizeof(i32)));
        for (int p = 0; p < first->pointCount; ++p) {
            // Unlit points are left out and the rest packed together: if points 0, 3 and 4 are
            // lit, flickerPoints starts 0, 3, 4 and flickerCount ends at 3.
            if (first->pointLight[p] <= 0.0f) continue;
            // Splits the range 0 to 32767 in half, so about as many points start upwards at full
            // light as downwards at 0.33.
            const bool up = crtRand() < 16384;
            data->flickerPoints[data->flickerCount] = p;
            data->flickerDirections[data->flickerCount] = up ? 1 : -1;
            first->pointLight[p] = up ? 1.0f : 0.33f;
            ++data->flickerCount;
        }
    }
    // The corona takes the star's own colour, chosen by the same variant as the sun's body in
    // bodyColour.
    spaceColourObject(corona, spaceGetStarColour(variantOf(record.kind)));
}

}  // namespace

// Moves to a location. The order matters: the exit hook runs while the old location is still
// current, and the enter hook runs once the new one is stored and its objects exist. Naming the
// current location again rebuilds nothing and runs no hook.
void spaceSetLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    const bool same = spaceIsCurrentLocation(quadrant, sector, system);
    const GalaxyLocation old = g_galaxy.current;
    if (!same) {
        spaceSetFog(0);
        // Runs on the first move too, when the old location is still all -1.
        runLocationHook(old, false);
    }
    g_galaxy.current = galaxyLocationKept(sector, system);
    if (same) return;
    spaceBuildSystem(quadrant, sector, system);
    runLocationHook(g_galaxy.current, true);
    // Comes last, after the build and the enter hook, which may both take long.
    gameResetFrameTimer();
}

// Runs no hooks and deletes no objects; it makes the next spaceSetLocation a real move, even to
// the same place.
void spaceForgetLocation() {
    g_galaxy.current = GalaxyState{}.current;
    if (viewCurrent()) viewSetBackgroundColour(0);
    lightSetAmbientColour(0);
}

void spaceResetLocation() {
    // Unsetting the location first forces a full rebuild even when the current place is already
    // all zeros. The exit hook then sees the unset location, not the one being left.
    g_galaxy.current = GalaxyState{}.current;
    const i32 zero[3] = {0, 0, 0};
    spaceSetLocation(zero, zero, zero);
}

// Takes system, sector and quadrant in that order, the reverse of the other functions here. Each
// axis carries by itself: system 15 plus 1 becomes 0 and adds 1 to the sector, and a sector of 15
// then becomes 0 and carries to the quadrant.
void spaceCarryLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!delta[axis]) continue;
        const int toSector = carryComponent(system[axis], delta[axis]);
        if (!toSector) continue;
        const int toQuadrant = carryComponent(sector[axis], toSector);
        if (!toQuadrant) continue;
        // The galaxy wraps at its sector edges: the quadrant steps back
        // towards 0.
        const i32 q = quadrant[axis] + toQuadrant;
        // From quadrant 0, a carry of 1 gives q = 1 and returns to 0, and a carry of -1 gives q =
        // -1 and also returns to 0.
        quadrant[axis] = q >= 1 ? q - 1 : q + 1;
    }
}

// Updates the caller's arrays in place and builds the system found there, without running hooks or
// changing the stored current location.
void spaceOffsetLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]) {
    spaceCarryLocation(delta, system, sector, quadrant);
    spaceBuildSystem(quadrant, sector, system);
}

// Null when the system has no sun, or after the sun was deleted or the galaxy reset.
SpaceObject* spaceGetSun() { return g_galaxy.sun; }

// Draws a class, then a variant. Suns use classes 0 to 6, moons class 7, planets 8 to 14 and belts
// 0 to 4. The number and order of draws belong to the result, since generated systems replay them
// from a seed.
u32 spaceRandomKind(int category) {
    u32 bodyClass = 0, variant = 0, colour = 0;
    switch (category) {
        case kObjSun: {
            bodyClass = static_cast<u32>(randomNext() % 7);
            const BodyClass* c = spaceGetBodyClass(static_cast<int>(bodyClass));
            // One index picks both the variant and its colour, so a class's colours must run
            // parallel to its variants.
            const int i = randomNext() % c->variantCount;
            variant = c->variants[i];
            colour = static_cast<u32>(c->colourCount ? color_rgb15_to_index(c->colours[i])
                                                     : color_rgb15_to_index(0x7FFF));
            break;
        }
        case kObjPlanet: {
            bodyClass = static_cast<u32>(randomNext() % 7 + 8);
            const BodyClass* c = spaceGetBodyClass(static_cast<int>(bodyClass));
            variant = c->variants[randomNext() % c->variantCount];
            break;
        }
        case kObjMoon: {
            randomNext();  // one draw is discarded
            bodyClass = 7;
            const BodyClass* c = spaceGetBodyClass(7);
            // Takes one of seven variants whatever the class's variantCount says, so class 7 must
            // keep at least seven.
            variant = c->variants[randomNext() % 7];
            break;
        }
        case kObjBelt:
            bodyClass = static_cast<u32>(randomNext() % 5);
            break;
        default:
            break;
    }
    return spacePackKind(colour, bodyClass, variant);
}

// The catalogue wins; otherwise the location decides by its seeded draw. -1 means there is no
// system.
i32 spaceGetSystemKind(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    if (const StarSystemEntry* e = spaceFindEntry(quadrant, sector, system))
        return static_cast<i32>(e->starKind);
    // Reseeds the shared generator as a side effect. spaceGenerateSystem relies on it, because its
    // own draws continue this sequence.
    randomSeed(spaceLocationHash(quadrant, sector, system));
    // Values 0 and 1 of 256 pass, one place in 128, or about 32 of the 4096 systems of a sector.
    if ((randomNext() & 255) > 1) return -1;
    return static_cast<i32>(spaceRandomKind(kObjSun));
}

// Fills a list with the sun at index 0, then its planets, then the moons. The caller owns the
// result and frees it with spaceFreePlanetRecords. An empty place or a missing sun model gives
// null and 0.
void spaceGenerateSystem(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                         PlanetRecord** records, int* count) {
    *records = nullptr;
    *count = 0;
    const i32 kind = spaceGetSystemKind(quadrant, sector, system);
    if (kind == -1) return;
    const BodyClass* sunClass = classOf(static_cast<u32>(kind));
    const char* className = nullptr;
    const char* directory = sunClass ? spaceGetClassModel(sunClass, &className) : nullptr;
    if (!directory) {
        debug_printf("Couldn't load sun\n");
        return;
    }
    RecordList list;
    // This reference is good only until spaceGenerateOrbits adds records, which may move the
    // array.
    PlanetRecord& sun = list.add();
    sun.kind = static_cast<u32>(kind);
    sun.directory = dupText(directory);
    sun.name = dupText(className);
    sun.type = kObjSun;
    sun.parent = -1;
    // Planets start at 50 sun radii: a radius of 1000 puts the first slot at 50000.
    spaceGenerateOrbits(list, 0, kObjPlanet, sunClass->radius * 50.0f, kOuterOrbit,
                        sunClass->childLimit);
    // The count is fixed before moons are appended to the same list; otherwise the loop would go
    // on to give moons their own moons.
    const int planets = list.count;
    for (int i = 1; i < planets; ++i) {
        const BodyClass* planetClass = classOf(list.records[i].kind);
        if (!planetClass) continue;
        // Moons lie between 5 and 15 planet radii, and i becomes their parent index.
        spaceGenerateOrbits(list, i, kObjMoon, planetClass->radius * 5.0f,
                            planetClass->radius * 15.0f, planetClass->childLimit);
    }
    *records = list.records;
    *count = list.count;
}

// Gives the plane's normal and the direction of the long axis. Without tilt they are +Z and +X, so
// the orbit lies in the XY plane. A negative centreOffset flips the normal, which reverses the
// sense of travel.
void spaceOrbitAxes(const PlanetRecord* record, double normal[3], double major[3]) {
    Point3D n = {0.0f, 0.0f, record->centreOffset < 0.0f ? -1.0f : 1.0f};
    vecRotateX(&n, record->tiltX);
    Point3D m = {1.0f, 0.0f, 0.0f};
    vecRotateZ(&m, record->tiltZ);
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
    major[0] = m.x;
    major[1] = m.y;
    major[2] = m.z;
}

bool spaceBodyOnOrbit(const PlanetRecord* record, const Point3D& centre, double date,
                      Point3D* place) {
    double normal[3], major[3];
    spaceOrbitAxes(record, normal, major);
    const float c[3] = {centre.x, centre.y, centre.z};
    const float u[3] = {static_cast<float>(normal[0]), static_cast<float>(normal[1]),
                        static_cast<float>(normal[2])};
    const float v[3] = {static_cast<float>(major[0]), static_cast<float>(major[1]),
                        static_cast<float>(major[2])};
    float out[3];
    // On failure the place is left untouched, and spaceGetSystemPlanets counts on that.
    if (!OrbitPositionAtTime(c, u, v, record->orbitA, record->orbitB, 0.0, record->period, date,
                             out))
        return false;
    *place = {out[0], out[1], out[2]};
    return true;
}

// Gives the records of a place with positions for the present game time. The caller frees them
// with spaceFreePlanetRecords.
void spaceGetSystemPlanets(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                           PlanetRecord** records, int* count) {
    if (const StarSystemEntry* e = spaceFindEntry(quadrant, sector, system))
        spaceReadSystemFile(e->file, records, count);
    else
        spaceGenerateSystem(quadrant, sector, system, records, count);
    // Read once, so that the bodies are placed for the same moment.
    const double now = static_cast<double>(spaceGetChrondel());
    for (int i = 0; i < *count; ++i) {
        PlanetRecord& r = (*records)[i];
        r.object = nullptr;
        if (r.type == kObjSun) continue;
        // A parent must come before its children in the list, or its position is not yet computed.
        // Generated lists keep this order, and a parent of -1 centres the orbit on the origin.
        const Point3D centre = r.parent >= 0 && r.parent < *count ? (*records)[r.parent].position
                                                                  : Point3D{0.0f, 0.0f, 0.0f};
        // A body whose file gives it no orbit stays where the file puts it.
        if (!spaceBodyOnOrbit(&r, centre, now, &r.position))
            debug_printf("spaceGetSystemPlanets: no orbit for body %d\n", i);
    }
}

// Null is accepted, so callers can use this on a place without a system.
void spaceFreePlanetRecords(PlanetRecord* records, int count) {
    if (!records) return;
    for (int i = 0; i < count; ++i) {
        if (records[i].directory) TRACKED_FREE(records[i].directory);
        if (records[i].name) TRACKED_FREE(records[i].name);
    }
    TRACKED_FREE(records);
}

// Replaces the objects of the present system with those of the given place and returns the new
// sun, or null if there is none. It neither reads nor sets the current location; spaceSetLocation
// does that.
SpaceObject* spaceBuildSystem(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    for (SpaceObject* object = objmgrGetNext(nullptr); object;) {
        SpaceObject* next = object->next;
        if (object->flags & kObjInSystem) {
            objmgrDelete(object);
            // Deleting a planet also deletes its haze, which could be the saved next object, so
            // the walk restarts from the head. Objects without kObjInSystem are passed over and
            // survive.
            next = objmgrGetNext(nullptr);  // a body's hook may delete others
        }
        object = next;
    }
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &records, &count);
    // Seeded again because reading a file and generating a system leave the generator in different
    // states. The starfield thus starts from the same seed on each visit.
    randomSeed(spaceLocationHash(quadrant, sector, system));
    spaceBuildStarfield();
    const GalaxyLocation l = galaxyLocationKept(sector, system);
    for (int i = 0; i < count; ++i) {
        win_statusbar_increment("loading", __FILE__,
                                static_cast<float>(i + 1) / static_cast<float>(count), __LINE__);
        PlanetRecord& record = records[i];
        if (!record.directory) {
            debug_printf("spaceBuildSystem: no model for body %d\n", i);
            // The record's object stays null, so bodies that orbit this one are created but not
            // attached to it.
            continue;
        }
        const int variant = variantOf(record.kind);
        SpaceObject* object = nullptr;
        // A named body gets its variant's texture and radar picture; an unnamed one uses the model
        // as it is.
        if (record.name) {
            char texture[48];
            const char* textureName = spaceGetTextureName(variant);
            std::snprintf(texture, sizeof texture, "planets/%s", textureName ? textureName : "");
            object = objmgrCreateTextured(record.directory, texture, 0.0f, 0.0f, 0.0f);
            objmgrSetName(object, record.name);
            loadRadarPicture(object, variant);
        } else {
            object = objmgrCreate(record.directory, 0.0f, 0.0f, 0.0f);
        }
        objmgrSetFlags(object, kObjInSystem);
        objmgrSetType(object, static_cast<int>(record.type));
        objmgrSetDeleteHook(object, spaceSystemObjectDeleted, 0);
        objectSetPositionV(object->object, &record.position);
        // The icon is exchanged only where the model came with one, and the new one may be null.
        if (object->icon) {
            iconMgrFree(object->icon);
            object->icon = spaceLoadKindIcon(variant);
        }
        // Later records find their parent through this pointer, so parents have to come first here
        // as well.
        record.object = object;
        // These calls set the body data that spaceAddChild needs when this body becomes a parent.
        if (record.type == kObjPlanet)
            buildPlanet(object, record, i, l);
        else if (record.type == kObjSun)
            buildSun(object, record, l);
        else
            object->bodyData = TRACKED_CALLOC(1, sizeof(MoonData));
        if (record.type == kObjMoon || record.type == kObjBelt) {
            auto* moon = static_cast<MoonData*>(object->bodyData);
            moon->kind = record.kind;
            moon->recordIndex = i;
            moon->orbitA = record.orbitA;
            moon->orbitB = record.orbitB;
            moon->tiltX = record.tiltX;
            moon->tiltZ = record.tiltZ;
            moon->centreOffset = record.centreOffset;
            moon->period = record.period;
        }
        // Passes over the sun, whose parent is -1, and children whose parent was not created.
        if (record.parent >= 0 && record.parent < count && records[record.parent].object) {
            SpaceObject* parent = records[record.parent].object;
            spaceAddChild(parent, object);
            double normal[3], major[3];
            spaceOrbitAxes(&record, normal, major);
            const Point3D n = {static_cast<float>(normal[0]), static_cast<float>(normal[1]),
                               static_cast<float>(normal[2])};
            const Point3D m = {static_cast<float>(major[0]), static_cast<float>(major[1]),
                               static_cast<float>(major[2])};
            const Point3D spin = {0.0f, 1.0f, 0.0f};
            // From here on the orbit is run by the hook, using the same axes and period that gave
            // the starting position.
            worldAiHooks().makeObjectOrbit(object, parent, &n, &m, record.orbitA, record.orbitB,
                                           0.0f, record.period, &spin, 0.0f);
        }
        // Colours the body's own scenes; a haze or corona is a separate object and keeps the
        // colour it was given.
        spaceColourObject(object, bodyColour(record));
    }
    // The live objects hold their own copies of the orbit data, so nothing points into the records
    // any more.
    spaceFreePlanetRecords(records, count);
    win_statusbar_increment("loading", __FILE__, 1.0f, __LINE__);
    g_galaxy.sun = objmgrFindType(nullptr, kObjSun);
    return g_galaxy.sun;
}

// The caller owns the map and releases it with TRACKED_FREE. Filling it reseeds the random
// generator for each system that is not in the catalogue.
i32* spaceGetSectorMap(const i32 quadrant[3], const i32 sector[3]) {
    auto* map = static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * kGalaxyCells));
    for (int z = 0; z < kGalaxySize; ++z)
        for (int y = 0; y < kGalaxySize; ++y)
            for (int x = 0; x < kGalaxySize; ++x) {
                const i32 system[3] = {x, y, z};
                // x runs fastest: cell x 1, y 2, z 3 is (3 * 16 + 2) * 16 + 1 = 801. Empty places
                // hold -1.
                map[(z * kGalaxySize + y) * kGalaxySize + x] =
                    spaceGetSystemKind(quadrant, sector, system);
            }
    return map;
}

namespace {

// The record of a body: in the current system by its live objects (index 0
// the sun, n the planet of record index n), elsewhere by record index.
const PlanetRecord* selectRecord(const PlanetRecord* records, int count, int index) {
    return index >= 0 && index < count ? &records[index] : nullptr;
}

SpaceObject* currentBody(int index) {
    if (index == 0) return g_galaxy.sun;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        // The type test must come before the cast below, since bodyData has a different layout for
        // other bodies. Moons and belts are therefore not found here, while selectRecord accepts
        // their index.
        if (o->type != kObjPlanet || !(o->flags & kObjInSystem) || !o->bodyData) continue;
        if (static_cast<PlanetData*>(o->bodyData)->recordIndex == index) return o;
    }
    return nullptr;
}

}  // namespace

// Uses the live objects for the current system and a temporary record list elsewhere. Null means
// no such body, with a debug message saying why.
const BodyClass* spaceGetPlanetInfo(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                                    int index) {
    if (spaceIsCurrentLocation(quadrant, sector, system)) {
        SpaceObject* body = currentBody(index);
        if (!body || !body->bodyData) {
            if (index == 0)
                debug_printf("spaceGetPlanetInfo: Couldn't find sun\n");
            else
                debug_printf("spaceGetPlanetInfo: Couldn't find planet %d\n", index);
            return nullptr;
        }
        // Index 0 is the sun and the others are planets, so the index alone tells which data type
        // the pointer holds.
        const u32 kind = index == 0 ? static_cast<SunData*>(body->bodyData)->kind
                                    : static_cast<PlanetData*>(body->bodyData)->kind;
        return classOf(kind);
    }
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &records, &count);
    const BodyClass* result = nullptr;
    if (!records) {
        debug_printf("spaceGetPlanetInfo: Couldn't find system\n");
    } else if (const PlanetRecord* r = selectRecord(records, count, index)) {
        // Looked up from the kind value, so the class does not depend on the records freed below.
        result = classOf(r->kind);
    } else {
        debug_printf("spaceGetPlanetInfo: %d out of range for number of planets %d\n", index,
                     count);
    }
    spaceFreePlanetRecords(records, count);
    return result;
}

// The position is zeroed first, so each failure leaves the origin. In the current system the
// answer is where the live object is now, elsewhere where the orbit puts the body at the present
// game time.
void spaceGetPlanetPosition(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                            int index, Point3D* position) {
    *position = {0.0f, 0.0f, 0.0f};
    if (spaceIsCurrentLocation(quadrant, sector, system)) {
        SpaceObject* body = currentBody(index);
        if (!body || !body->object) {
            if (index == 0)
                debug_printf("spaceGetPlanetPosition: Couldn't find sun\n");
            else
                debug_printf("spaceGetPlanetPosition: Couldn't find planet %d\n", index);
            return;
        }
        *position = body->object->position;
        return;
    }
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &records, &count);
    if (!records) {
        debug_printf("spaceGetPlanetPosition: Couldn't find system\n");
    } else if (const PlanetRecord* r = selectRecord(records, count, index)) {
        *position = r->position;
    } else {
        debug_printf("spaceGetPlanetPosition: %d out of range %d\n", index, count);
    }
    spaceFreePlanetRecords(records, count);
}

// Counts the bodies attached directly to the current sun; moons hang on their planets and are not
// included. Without a sun it is 0.
int spaceGetPlanetCount() {
    if (!g_galaxy.sun || !g_galaxy.sun->bodyData) return 0;
    return static_cast<SunData*>(g_galaxy.sun->bodyData)->childCount;
}

float spaceGetSystemRadius(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &records, &count);
    float radius = 0.0f;
    for (int i = 0; i < count; ++i) {
        const PlanetRecord& r = records[i];
        const BodyClass* c = classOf(r.kind);
        const float a = r.orbitA, b = r.orbitB;
        // The far end of the ellipse from its focus, plus the body's own radius: a = 5 and b = 4
        // give 3 + 5 = 8. The clamp avoids the root of a negative number when b exceeds a. A
        // generated sun has no axes and counts with its radius alone, and a moon's reach is
        // measured from its planet.
        const float extent = std::sqrt(std::fmax(a * a - b * b, 0.0f)) + a + (c ? c->radius : 0.0f);
        if (extent > radius) radius = extent;
    }
    spaceFreePlanetRecords(records, count);
    return radius;
}

// Icons and records share their indexes. Both can be released with spaceFreeSystemObjects; passing
// null for records makes this function free them itself.
void spaceGetSystemIcons(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                         Sprite3D*** icons, PlanetRecord** records, int* count) {
    PlanetRecord* list = nullptr;
    int n = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &list, &n);
    *icons = n ? static_cast<Sprite3D**>(TRACKED_CALLOC(static_cast<size_t>(n), sizeof(Sprite3D*)))
               : nullptr;
    for (int i = 0; i < n; ++i) {
        Sprite3D* icon = spaceLoadKindIcon(variantOf(list[i].kind));
        // An icon that could not be loaded stays as a null entry, so the indexes still match the
        // records.
        if (icon) sprite3dSetPosition(icon, &list[i].position);
        (*icons)[i] = icon;
    }
    *count = n;
    if (records) {
        *records = list;
    } else {
        spaceFreePlanetRecords(list, n);
    }
}

// The count must be the one spaceGetSystemIcons returned, as it bounds both arrays. Either array
// may be null.
void spaceFreeSystemObjects(PlanetRecord* records, Sprite3D** icons, int count) {
    if (icons) {
        for (int i = 0; i < count; ++i)
            if (icons[i]) iconMgrFree(icons[i]);
        TRACKED_FREE(icons);
    }
    spaceFreePlanetRecords(records, count);
}

void spaceReadQuadrantMap() {
    // Cleared before the file is opened, so a missing or short file leaves an empty grid, not the
    // previous one.
    std::memset(g_galaxy.grid, 0, sizeof g_galaxy.grid);
    const std::string name = interpretMapName("quadrant.qad");
    DbFile* file = db_fopen(name.c_str(), "rb");
    if (!file) return;
    u8 bytes[kGalaxyCells];
    // Read into a buffer first because the file's axis order differs from the grid's: x 1, y 2, z
    // 3 is byte 256 + 32 + 3 = 291 but grid cell 801.
    const size_t got = db_fread(bytes, 1, sizeof bytes, file);
    db_fclose(file);
    if (got < sizeof bytes) {
        debug_printf("spaceReadQuadrantMap: %s is too short\n", name.c_str());
        return;
    }
    // Byte 256x + 16y + z goes to [z][y][x].
    for (int x = 0; x < kGalaxySize; ++x)
        for (int y = 0; y < kGalaxySize; ++y)
            for (int z = 0; z < kGalaxySize; ++z)
                g_galaxy.grid[(z * kGalaxySize + y) * kGalaxySize + x] =
                    bytes[256 * x + 16 * y + z];
}

const u8* spaceGetGalaxyGrid() { return g_galaxy.grid; }

int spaceGetSectorValue(const i32* /*quadrant*/, const i32 sector[3]) {
    // The masks wrap coordinates into the grid: 16 reads cell 0 and -1 reads cell 15.
    return g_galaxy
        .grid[((sector[2] & 15) * kGalaxySize + (sector[1] & 15)) * kGalaxySize + (sector[0] & 15)];
}

int spaceGetSectorColour(int value) {
    static const u8 kColours[8][3] = {{0, 0, 31},  {31, 0, 0},   {0, 31, 0},  {23, 11, 8},
                                      {0, 31, 31}, {31, 31, 31}, {31, 31, 0}, {20, 20, 20}};
    // Values 1 to 8 use rows 0 to 7. The rest, including the 0 of an empty cell, give colour 0.
    if (value < 1 || value > 8) return 0;
    const u8* c = kColours[value - 1];
    return colorIndexOfRgb(c[0], c[1], c[2]);
}

// Unsets the location, drops the sun pointer and clears the grid. The assignment deletes no space
// objects; those go through objmgrDelete.
void galaxyReset() {
    worldAiHooks().deleteAllObjectAIs();
    g_galaxy = GalaxyState{};
}
