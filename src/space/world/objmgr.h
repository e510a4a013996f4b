// The registry of objects in space: everything in space that is not a ship
// (suns, coronas, planets with their haze, moons, asteroids, backdrops, the
// hidden beam and tractor templates, wrapped outside objects such as
// debris). One doubly linked list; new objects go to the head, coronas and
// objects later made asteroids to the tail. Up to 32 registered functions
// hear of every deletion before anything is freed, so no module keeps a
// pointer to a freed object.
//
// Creation from definition files is in objdef.h; the per-tick update and
// the per-frame drawing are in objframe.h.
#pragma once

#include <cstdint>

#include "host/types.h"
#include "krx/core/location.h"

struct RunImage;

struct Object3D;
struct Sprite3D;
struct LwScene;
struct RunImage;
struct SpaceObject;

// Types.
constexpr int kObjExternal = 0;
constexpr int kObjPlanet = 1;
constexpr int kObjAsteroid = 2;
constexpr int kObjMoon = 3;
constexpr int kObjSun = 4;
constexpr int kObjBackground = 5;
constexpr int kObjBelt = 6;
constexpr int kObjZeltor = 7;
constexpr int kObjCorona = 8;

// Flags.
constexpr u32 kObjEveryLocation = 0x2;
constexpr u32 kObjHidden = 0x4;
constexpr u32 kObjNoBlip = 0x8;
constexpr u32 kObjInSystem = 0x80000000;  // deleted when the star system is rebuilt

constexpr int kObjNameSize = 32;
constexpr int kObjDirectorySize = 12;
constexpr int kObjMaxDeleteCallbacks = 32;
constexpr int kScriptHandleSpaceObject = 2;

using SpaceObjectDeleteHook = void (*)(SpaceObject* object, std::uintptr_t argument);
using ObjmgrDeleteCallback = void (*)(SpaceObject* object);

// A named part for targeting (the script operation "objsettarget").
struct SpaceObjectPart {
    char name[32];
    u32 sceneObject;
    u32 polygon;
};

struct SpaceObject {
    char name[kObjNameSize];
    char className[kObjNameSize];       // "Name:" of its catalogue entry
    char directory[kObjDirectorySize];  // its directory under "objects"
    u32 flags;
    u32 drawFlags;  // handed to the 3D drawing
    u32 type;
    float scale;
    // Screen rectangle of the last drawing, one pixel larger on each side.
    i32 rectLeft, rectRight, rectTop, rectBottom;
    Object3D* object;  // root 3D object, owned
    Sprite3D* icon;    // owned (the icon manager's)
    u32 animationRunning;
    SpaceObjectPart* parts;
    i32 partCount;
    RunImage* radarPicture;  // runs of the asteroid radar picture, owned
    u32 radarWidth, radarHeight;
    // Animations, one entry per "animation" line.
    i32 animationCount;
    char** animationNames;
    char** animationScenes;  // scene file names (".sco"), '-' kept
    i8* nextAnimation;       // -1 none
    i8* direction;           // +1, or -1 for a scene file named with '-'
    LwScene* scene;          // the current detail level's scene
    // Detail levels, sorted by range, ascending.
    i32 levelCount;
    LwScene** levelScenes;  // owned copies
    char** levelDirectories;
    float* levelRanges;
    GalaxyLocation location;
    SpaceObjectDeleteHook deleteHook;
    std::uintptr_t deleteArgument;
    void* bodyData;  // SunData, PlanetData or MoonData of star-system objects
    void* agent;     // its AI agent (an orbit), or null
    SpaceObject* next;
    SpaceObject* prev;
};

// ---- delete callbacks -------------------------------------------------
// Puts fn in the first empty slot; with none "Couldn't add
// objmgrDeleteCallback function\n" and the program ends with status 1.
void objmgrDeleteCallback(ObjmgrDeleteCallback fn);
// Empties the first slot holding fn.
void objmgrRemoveDeleteCallback(ObjmgrDeleteCallback fn);

// ---- records and the list -------------------------------------------------
// A cleared record, type 0, linked at the head.
SpaceObject* objmgrAlloc();
// Links at the head and enters the object in the script handles (kind 2).
void objmgrLink(SpaceObject* object);
void objmgrUnlink(SpaceObject* object);
// Moves a linked object to the tail.
void objmgrMoveToTail(SpaceObject* object);
// Wraps an outside 3D object (owned from now on) in a new linked record.
SpaceObject* objmgrAddExternal(Object3D* object3d, int type);
// Calls the delete callbacks in slot order, then the object's own delete
// function, then frees everything it owns and the record.
void objmgrDelete(SpaceObject* object);
// Deletes the head object until the list is empty, then unregisters the
// registry's own notification (objmgrInit registers it again).
void objmgrDeleteAll();

// The first object for null; null after the last.
SpaceObject* objmgrGetNext(const SpaceObject* object);
// The last object for null.
SpaceObject* objmgrGetPrev(const SpaceObject* object);
// The first object of the type after `after` (from the head for null).
SpaceObject* objmgrFindType(const SpaceObject* after, int type);

// ---- accessors ------------------------------------------------------------
int objmgrGetType(const SpaceObject* object);
// Objects made asteroids move to the tail.
void objmgrSetType(SpaceObject* object, int type);
const char* objmgrGetName(const SpaceObject* object);
void objmgrSetName(SpaceObject* object, const char* name);  // at most 31 characters
Object3D* objmgrGetObject3D(const SpaceObject* object);
void* objmgrGetPlanetData(const SpaceObject* object);
void objmgrSetPlanetData(SpaceObject* object, void* data);
// Quadrant zero; sector and system masked to 0-15.
void objmgrSetLocation(SpaceObject* object, const i32 sector[3], const i32 system[3]);
const GalaxyLocation* objmgrGetLocation(const SpaceObject* object);
void objmgrSetDrawFlags(SpaceObject* object, u32 flags);
void objmgrSetFlags(SpaceObject* object, u32 bits);
void objmgrClearFlags(SpaceObject* object, u32 bits);
void objmgrSetDeleteHook(SpaceObject* object, SpaceObjectDeleteHook fn, std::uintptr_t argument);
void objmgrAddPart(SpaceObject* object, const char* name, u32 sceneObject, u32 polygon);

// ---- start and end --------------------------------------------------------
// Once at start-up: scans the objects catalogue and registers the
// registry's own delete notification.
void objmgrStartup();
// Makes sure the notification is registered.
void objmgrInit();
// Frees the catalogue, then objmgrDeleteAll.
void objmgrShutdown();

// Frees every object without callbacks and puts the module back to its
// starting state (tests).
void objmgrReset();
