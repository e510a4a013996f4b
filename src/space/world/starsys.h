// Star-system files and the star-system catalogue. Authored systems are
// IFF files ".sys" (FORM "ZORS" with NAME, "QSS ", "SUN ", PLAN, MOON and
// BELT chunks, big-endian); at start-up every file is scanned into the
// catalogue, which records where each system lies, its star's kind, its
// name and the script procedures run on entering and leaving it. The body
// classes, star colours and the location hash live here too.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct SpaceObject;
struct ScriptProgram;

constexpr int kBodyClassCount = 15;
constexpr int kSystemNameSize = 32;
// The file name as listed, whole: a cut name would open no file and leave
// the system without bodies (as long as a database path can be).
constexpr int kSystemFileSize = 260;

// Body kinds: bits 16-23 palette index, 8-11 class, 0-7 variant.
u32 spacePackKind(u32 colour, u32 bodyClass, u32 variant);
void spaceUnpackKind(u32 kind, u32* colour, u32* bodyClass, u32* variant);

struct BodyClass {
    const char* name;
    const char* modelDirectory;
    const u8* variants;
    int variantCount;
    const u16* colours;  // 15-bit, paired with the variants by position
    int colourCount;
    int childLimit;
    float diameter;  // science-station units
    float radius;    // world units
    float density;
};
const BodyClass* spaceGetBodyClass(int bodyClass);  // null outside 0-14

struct StarSystemEntry {
    u32 key;  // spaceLocationHash of its location
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    u32 starKind;  // 0xFFFFFFFF when the file has no sun
    char name[kSystemNameSize];
    char file[kSystemFileSize];
    u32 enterProgram, exitProgram;  // program handles, 0 none
    u32 enterProcedure, exitProcedure;
};

// One body of a system, read or generated.
struct PlanetRecord {
    char* directory;  // objects-catalogue directory of its model; null none
    char* name;       // null for generated bodies
    Point3D position;
    float period;  // seconds
    float orbitA, orbitB;
    float tiltX, tiltZ;  // radians
    float centreOffset;
    u32 kind;
    u32 type;    // 4 sun, 1 planet, 3 moon, 6 belt
    i32 parent;  // index of the body it orbits, -1 none
    SpaceObject* object;
};

// Start-up: the clock's base, the hash table, the galaxy grid, the classes,
// the catalogue of "*.sys" files, the program-exit hook, the lens flares.
void spaceInstallSystems();
// Frees the catalogue, the lists and the flares (shutdown).
void spaceExit();
// Reads one system's bodies, suns first, then planets; null and 0 when the
// file cannot be read.
void spaceReadSystemFile(const char* file, PlanetRecord** records, int* count);
u32 spaceLocationHash(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
const StarSystemEntry* spaceFindEntry(const i32 quadrant[3], const i32 sector[3],
                                      const i32 system[3]);
const StarSystemEntry* spaceFindEntryByName(const char* name);
int spaceGetCatalogueCount();
const StarSystemEntry* spaceGetCatalogueEntry(int index);
// 1 and the location (quadrant zero), or 0.
int spaceFindSystem(const char* name, i32 quadrant[3], i32 sector[3], i32 system[3]);
// The system's name and star kind (-1 as 0xFFFFFFFF: no star).
const char* spaceGetSystemName(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                               u32* kind);
// A sorted copy of all names (case ignored).
void spaceGetSystemList(char*** list, int* count);
void spaceFreeSystemList(char** list, int count);
// Script hooks of one system (by name) and the defaults.
void spaceSetSystemEnterHook(const char* name, ScriptProgram* program, u32 procedure);
void spaceSetSystemExitHook(const char* name, ScriptProgram* program, u32 procedure);
void spaceSetDefaultEnterHook(ScriptProgram* program, u32 procedure);
void spaceSetDefaultExitHook(ScriptProgram* program, u32 procedure);
void spaceGetDefaultHooks(u32* enterProgram, u32* enterProcedure, u32* exitProgram,
                          u32* exitProcedure);
// Clears every hook of an ending program.
void spaceProgramExitHook(ScriptProgram* program);
float spaceClassDiameter(u32 kind);
float spaceClassDensity(u32 kind);
// The palette index of a star variant's colour.
int spaceGetStarColour(int variant);
// "sun%d" for variants 0-7, "pltxt%d" for 8-25; null outside.
const char* spaceGetTextureName(int variant);

// Everything back to the start (tests).
void starsysReset();
