// 3D objects: points, polygons and surfaces in reference-counted arrays
// shared between copies, a tree of parent, first child and next sibling,
// orientation, position, motion, bounds, opacity and per-object hooks.
// Motion, placement and ray tests are in motion.h.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "host/types.h"

// Polygon flags.
constexpr u32 kPolyTextured = 0x1;
constexpr u32 kPolyLuminous = 0x4;
constexpr u32 kPolyTwoSided = 0x8;
constexpr u32 kPolyDoubleSided = 0x20;
constexpr u32 kPolyHidden = 0x40;
constexpr u32 kPolySmooth = 0x80;
constexpr u32 kPolyTranslucent = 0x100;

// Render kinds, the columns of the fill table.
constexpr u32 kKindDots = 0;
constexpr u32 kKindOutline = 1;
constexpr u32 kKindFlat = 2;
constexpr u32 kKindSmooth = 3;
constexpr u32 kKindTextured = 4;
constexpr u32 kKindTranslucent = 5;

constexpr int kMaxPolygonVertices = 32;

// Surface flags.
constexpr u32 kSurfDiffuseTexture = 1;
constexpr u32 kSurfColourTexture = 2;
constexpr u32 kSurfSmooth = 4;
constexpr u32 kSurfLuminous = 8;
constexpr u32 kSurfDoubleSided = 16;
constexpr u32 kSurfTranslucent = 32;
// Image-map flags: bits 0-2 the map axis, then the map kind.
constexpr u32 kMapAxisX = 1;
constexpr u32 kMapAxisY = 2;
constexpr u32 kMapAxisZ = 4;
constexpr u32 kMapPlanar = 16;
constexpr u32 kMapCylindrical = 32;
constexpr u32 kMapSpherical = 64;

// Object flags.
constexpr u32 kObjectCloaked = 1;

constexpr int kSurfaceNameSize = 64;
constexpr int kSurfaceImageSize = 32;

struct Polygon3D {
    u16* indices;  // vertexCount point indices inside the object's indexHeap
    Point3D centre;
    Point3D normal;
    float planeDistance;  // normal . p + planeDistance = 0 on the plane
    u32 flags;
    float* texCoords;  // u, v per vertex inside texCoordHeap; null when untextured
    u32 texture;       // texture handle; one reference held per polygon
    u8 colour;
    float diffuse;
    float specular;
    float polyLuminosity;
    u32 kind;
    u16 vertexCount;
    u8 uMask;
    u8 vMask;
    u32 textureData;  // the texture's serial, the Direct3D path's id
    // The object view's highlight colour and mode, written by it for a
    // renderer that marks highlighted parts; this renderer reads neither.
    i32 highlightColour;
    i32 highlightMode;
};

struct Surface3D {
    char name[kSurfaceNameSize];
    i32 polygonCount;
    i32 polygonCapacity;
    i32* polygonList;  // indices of the surface's polygons
    u8 colour;
    float specular;
    float reflection;
    float luminosity;
    u32 flags;
    u32 mapFlags;
    char textureName[kSurfaceImageSize];
    Point3D textureCentre;
    Point3D textureSize;
    u32 texture;  // texture handle; one reference held by the surface
};

struct Object3D;
using ObjectMoveCallback = void (*)(Object3D* object, const Point3D* displacement);
using ObjectFreeCallback = void (*)(Object3D* object);
using PolyDataRelease = void (*)(std::uintptr_t data);

struct PolyDataEntry {
    std::uintptr_t data;
    PolyDataRelease release;
};

struct Object3D {
    Surface3D* surfaces;  // shared
    i32 surfaceCount;
    u32 createdTime;
    Object3D* parent;
    Object3D* firstChild;
    Object3D* nextSibling;
    Polygon3D* polygons;    // shared
    Point3D* points;        // shared
    Point3D* pointNormals;  // shared; null until computed
    float* pointLight;      // owned
    i32* mirrorTable;       // owned; null until built
    i32 squaredRadius;
    float radius;
    u16 polygonCount;
    u16 pointCount;
    Point3D pivot;
    Matrix3 spinStep;
    Matrix3 orientation;
    Point3D spin;
    Point3D spinImpulse;
    Point3D worldVelocity;
    Point3D localVelocity;
    Point3D position;
    Point3D acceleration;
    Point3D centre;
    Point3D boxMin;
    Point3D boxMax;
    float opacity;
    float luminosity;
    i32 life;  // milliseconds left; -1 unlimited
    u32 renormCounter;
    u32 flags;
    ObjectMoveCallback moveCallback;
    PolyDataEntry* polyData;  // owned; polygonCount entries
    std::intptr_t userData;   // a word (or index) for the owner
    u8* indexHeap;            // shared
    u32 indexHeapSize;
    u8* texCoordHeap;  // shared
    u32 texCoordHeapSize;
};

// ---- creation, loading and freeing ---------------------------------------
Object3D* objectCreate();
void objectInitRecord(Object3D* object);
// Loads a LightWave object ("lwo" or "lwb", any case); null otherwise or
// when the reader fails. textureDirectory may be null.
Object3D* objectLoad(const char* path, const char* textureDirectory);
Object3D* objectLoadAt(const char* path, float x, float y, float z);
Object3D* objectLoadPositioned(const char* path, const char* textureDirectory, float x, float y,
                               float z);
void objectPrepare(Object3D* object);
// Frees the object's first child, its next sibling (each recursively) and
// then the object.
void objectFree(Object3D* object);
void objectFreeOne(Object3D* object);
int objectAddFreeCallback(ObjectFreeCallback function);
void objectFreeSurfaces(Object3D* object);

// ---- copies ------------------------------------------------------------
Object3D* objectCopy(const Object3D* object);
Object3D* objectDuplicate(const Object3D* object);
Object3D* objectCopyTree(const Object3D* object);
Object3D* objectDuplicateTree(const Object3D* object);

// ---- tree links -----------------------------------------------------------
void objectAttach(Object3D* parent, Object3D* child);
void objectDetach(Object3D* object);

// ---- geometry and bounds --------------------------------------------------
void objectComputeNormals(Object3D* object);
void objectComputeBox(Object3D* object);
void objectComputeCentres(Object3D* object);
void objectUpdateBounds(Object3D* object);
void objectComputeTreeBox(Object3D* object, Point3D* min, Point3D* max);
float objectComputeRadius(Object3D* object);
void objectPointToParent(const Object3D* object, int pointIndex, Point3D* out);
// The object's placement in the world: its position and orientation carried
// out through its parents (each parent's pivot, matrix and position).
void objectWorldPlacement(const Object3D* object, Point3D* position, Matrix3* orientation);
float objectMaxDistance(const Object3D* object);
float objectPointDistance(const Object3D* object, int pointIndex);
void objectScale(Object3D* object, float sx, float sy, float sz);
void objectBuildMirrorTable(Object3D* object);

// ---- per-object settings --------------------------------------------------
void objectSetOpacity(Object3D* object, float opacity);
float objectGetOpacity(const Object3D* object);
void objectAddOpacity(Object3D* object, float value);
void objectSetCloakFlag(Object3D* object);
void objectClearCloakFlag(Object3D* object);
void objectSetLuminosity(Object3D* object, float luminosity);
void objectSetUserData(Object3D* object, std::intptr_t data);
std::intptr_t objectGetUserData(const Object3D* object);
void objectPolySetFlags(Polygon3D* polygon, u32 bits);
void objectPolyClearFlags(Polygon3D* polygon, u32 bits);
int objectGetLoadDivisor();
void objectSetLoadDivisor(int divisor);
void objectSetPolyData(Object3D* object, int polygonIndex, std::uintptr_t data,
                       PolyDataRelease release);
std::uintptr_t objectGetPolyData(const Object3D* object, int polygonIndex);

// ---- reference-counted arrays ---------------------------------------------
// A 32-bit count stands just before the first element; a new array has
// count 1 and cleared elements; the last release frees it.
Point3D* objectAllocPoints(int n);
void objectRefPoints(Point3D* points);
void objectReleasePoints(Point3D* points);
Point3D* objectAllocNormals(int n);
void objectRefNormals(Point3D* normals);
void objectReleaseNormals(Point3D* normals);
u8* objectAllocBytes(u32 size);
void objectRefBytes(u8* bytes);
void objectReleaseBytes(u8* bytes);
Surface3D* objectAllocSurfaces(int n);
void objectRefSurfaces(Surface3D* surfaces);
// Keeps the count; entries beyond the old size are cleared.
Surface3D* objectResizeSurfaces(Surface3D* surfaces, int n);
// At the last reference each surface's polygon list and texture go too.
void objectReleaseSurfaces(Surface3D* surfaces, int count);
Polygon3D* objectAllocPolygons(int n);
void objectRefPolygons(Polygon3D* polygons);
Polygon3D* objectResizePolygons(Polygon3D* polygons, int n);
// At the last reference each polygon's texture reference goes too.
void objectReleasePolygons(Polygon3D* polygons, int count);
// The reference count of an array (for checks and tests).
i32 objectArrayRefCount(const void* array);

// ---- module -------------------------------------------------------------
int objectModuleInit();
void objectModuleExit();
const char* objectErrorText();
// Load divisor 1, no free callbacks.
void objectReset();
