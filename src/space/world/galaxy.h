// The current star system and the galaxy: the player's location with the
// script hooks of leaving and entering, the carrying of locations across
// system and sector borders, the build of the current system's space
// objects from its bodies (read from its file or generated from the
// location's hash), the queries about bodies and systems, and the galaxy
// grid "quadrant.qad".
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "krx/core/location.h"

struct SpaceObject;
struct PlanetRecord;
struct BodyClass;
struct Sprite3D;

// Body data of the current system's objects (their own delete function
// frees it).
struct SunData {
    u32 kind;
    i32 childCount;
    SpaceObject* corona;
    i32* flickerPoints;      // point indices of the corona's first scene object
    i32* flickerDirections;  // +1 or -1
    i32 flickerCount;
    u32 flickerTimer;  // ms
    SpaceObject** children;
};

struct PlanetData {
    u32 kind;
    i32 recordIndex;
    i32 childCount;
    float orbitA, orbitB, tiltX, tiltZ, centreOffset, period;
    SpaceObject* haze;
    SpaceObject** children;
};

struct MoonData {  // moons and belts
    u32 kind;
    i32 recordIndex;
    float orbitA, orbitB, tiltX, tiltZ, centreOffset, period;
};

constexpr int kGalaxySize = 16;
constexpr int kGalaxyCells = kGalaxySize * kGalaxySize * kGalaxySize;

// ---- the current location -------------------------------------------------
// Quadrant 0 and the sector and system masked to 0-15.
void spaceGetLocation(i32 quadrant[3], i32 sector[3], i32 system[3]);
// All nine components equal to the current ones.
int spaceIsCurrentLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// The same for a place's quadrant, sector and system.
inline bool spaceInCurrentSystem(const GalaxyLocation& l) {
    return spaceIsCurrentLocation(l.quadrant, l.sector, l.system) != 0;
}
// Fog off, the exit procedure, the build, the enter procedure, a fresh
// frame timer; only stores the location when it is the current one.
void spaceSetLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// Forgets the location, then sets 0,0,0 everywhere (space flight starts).
void spaceResetLocation();
// All -1, the view's background and the ambient light colour 0 (space
// flight ends).
void spaceForgetLocation();
// Moves a location by -1, 0 or +1 per axis with carries (the galaxy wraps at
// its sector edges), then builds the star system of the new location.
void spaceOffsetLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]);
// Only the carrying of spaceOffsetLocation.
void spaceCarryLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]);

// ---- bodies and systems ---------------------------------------------------
// Builds the objects of a system; the sun object (null when none).
SpaceObject* spaceBuildSystem(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// The bodies of a location (from its file, else generated) at the current
// game time. Free with spaceFreePlanetRecords.
void spaceGetSystemPlanets(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                           PlanetRecord** records, int* count);
void spaceFreePlanetRecords(PlanetRecord* records, int count);
// Generated bodies of a location without a file (the generator continues
// from the kind's draw); null when it has no star.
void spaceGenerateSystem(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                         PlanetRecord** records, int* count);
// The star's body kind, or -1 when the location has no star.
i32 spaceGetSystemKind(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// A random body kind of a category (4 star, 1 planet, 3 moon, 6 belt).
u32 spaceRandomKind(int category);
// 4096 entries [z][y][x] of spaceGetSystemKind over a sector's systems; the
// caller frees it with TRACKED_FREE.
i32* spaceGetSectorMap(const i32 quadrant[3], const i32 sector[3]);
const BodyClass* spaceGetPlanetInfo(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                                    int index);
void spaceGetPlanetPosition(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                            int index, Point3D* position);
int spaceGetPlanetCount();
SpaceObject* spaceGetSun();
float spaceGetSystemRadius(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// One icon per body placed at its position (records kept when asked).
void spaceGetSystemIcons(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                         Sprite3D*** icons, PlanetRecord** records, int* count);
void spaceFreeSystemObjects(PlanetRecord* records, Sprite3D** icons, int count);
// The orbit of a record: the normal (0,0,1), reversed for a negative centre
// offset, turned about X by tilt x; the major axis (1,0,0) turned about Z;
// both in the sense of vecRotateX and vecRotateZ.
void spaceOrbitAxes(const PlanetRecord* record, double normal[3], double major[3]);
// Where the record's body is on its orbit about the centre at a game date
// (OrbitPositionAtTime on the record's axes); false, with the place left
// as it was, where the record's numbers make no orbit.
bool spaceBodyOnOrbit(const PlanetRecord* record, const Point3D& centre, double date,
                      Point3D* place);

// ---- the galaxy grid ------------------------------------------------------
void spaceReadQuadrantMap();
const u8* spaceGetGalaxyGrid();  // [z][y][x]
int spaceGetSectorValue(const i32 quadrant[3], const i32 sector[3]);
// The palette index of a grid value's map colour (0 for others).
int spaceGetSectorColour(int value);

// Puts the location, the grid and the current sun back to the start (tests).
void galaxyReset();
