/*
 * Creates, loads, copies, links, measures and frees 3D objects. Points, normals, polygons,
 * surfaces and byte heaps sit in counted blocks, so a plain copy shares them and a duplicate gets
 * its own, while the mirror table and point light belong to one object. After loading,
 * objectPrepare derives the normals, mirror table and bounds that other code reads. Functions that
 * change points have to bring the derived data up to date. The load divisor and the free callbacks
 * are shared by the whole module.
 */
#include "engine3d/object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/lwob.h"
#include "engine3d/texture.h"
#include "host/files.h"
#include "host/process.h"

namespace {

constexpr int kMaxFreeCallbacks = 16;

struct ObjectState {
    int loadDivisor = 1;
    ObjectFreeCallback freeCallbacks[kMaxFreeCallbacks] = {};
    int freeCallbackCount = 0;
};

ObjectState g_obj;

// ---- counted arrays --------------------------------------------------------
// Block layout: byte size (8 bytes), padding (4), count (4), then the
// elements, which start 16 bytes in and so keep any alignment.
constexpr size_t kCountHeader = 16;

// The array must come from countedAlloc or countedResize and must not be null, as the header is
// found by stepping back 16 bytes.
u8* blockOf(const void* array) {
    return const_cast<u8*>(static_cast<const u8*>(array)) - kCountHeader;
}

i32 readCount(const void* array) {
    i32 c;
    std::memcpy(&c, blockOf(array) + 12, sizeof c);
    return c;
}

void writeCount(void* array, i32 c) { std::memcpy(blockOf(array) + 12, &c, sizeof c); }

u64 readBytes(const void* array) {
    u64 n;
    std::memcpy(&n, blockOf(array), sizeof n);
    return n;
}

// The elements start zeroed and the count at 1, held by the caller. A size of zero still gives a
// non-null array that has to be released.
void* countedAlloc(size_t bytes) {
    auto* block = static_cast<u8*>(LIB3D_MALLOC(kCountHeader + bytes));
    std::memset(block, 0, kCountHeader + bytes);
    u64 n = bytes;
    std::memcpy(block, &n, sizeof n);
    void* array = block + kCountHeader;
    writeCount(array, 1);
    return array;
}

// The count survives because it lies in the header that is moved along, and bytes gained are
// zeroed. The block may move, which leaves other holders with an old pointer, so only an array
// with a single holder should be resized.
void* countedResize(void* array, size_t bytes) {
    if (!array) return countedAlloc(bytes);
    u64 old = readBytes(array);
    auto* block = static_cast<u8*>(LIB3D_REALLOC(blockOf(array), kCountHeader + bytes));
    if (bytes > old) std::memset(block + kCountHeader + old, 0, bytes - old);
    u64 n = bytes;
    std::memcpy(block, &n, sizeof n);
    return block + kCountHeader;
}

void countedRef(void* array) {
    if (array) writeCount(array, readCount(array) + 1);
}

// Drops one reference; true when the array is to be freed now.
bool countedDrop(void* array, bool fatalBelowZero) {
    i32 c = readCount(array) - 1;
    if (c < 0 && fatalBelowZero) {
        std::printf("Bad reference count!\n");
        std::fflush(stdout);
        host::exitProcess(1);
    }
    writeCount(array, c);
    return c <= 0;
}

void countedFree(void* array) { LIB3D_FREE(blockOf(array)); }

void releaseCounted(void* array) {
    if (array && countedDrop(array, true)) countedFree(array);
}

// Typed forms of the above for arrays of n elements.
template <class T>
T* countedArray(int n) {
    return static_cast<T*>(countedAlloc(sizeof(T) * static_cast<size_t>(n)));
}

template <class T>
T* countedArrayResize(T* array, int n) {
    return static_cast<T*>(countedResize(array, sizeof(T) * static_cast<size_t>(n)));
}

// Drops one reference; on the last, cleans up each of the count elements and
// frees the array.
template <class T, class F>
void releaseCountedArray(T* array, int count, F&& cleanup) {
    // The elements are cleaned up once, by the last holder, since copies of an object share them
    // and what they own. The count must match the number of elements in use, as it is not taken
    // from the header.
    if (!array || !countedDrop(array, false)) return;
    for (int i = 0; i < count; ++i) cleanup(array[i]);
    countedFree(array);
}

// Null stays null, but an empty array that exists gives a one-byte block, so the copy is non-null
// just as its source is.
template <class T>
T* copyArray(const T* src, size_t count) {
    if (!src) return nullptr;
    auto* dst = static_cast<T*>(LIB3D_MALLOC(count ? count * sizeof(T) : 1));
    if (count) std::memcpy(dst, src, count * sizeof(T));
    return dst;
}

// Sets only the fields whose start value is not plain zero, along with the spin vectors. The rest
// of the record must be cleared beforehand, as objectCreate does.
void initMotionFields(Object3D* o) {
    matIdentity(&o->spinStep);
    matIdentity(&o->orientation);
    vecZero(&o->spin);
    vecZero(&o->spinImpulse);
    o->life = -1;
    o->renormCounter = 101;
    o->opacity = 1.0f;
    o->createdTime = lib3dGetTime();
}

// The part of objectCopy shared with objectDuplicate: the record with its
// own links cleared and its owned per-point arrays copied.
Object3D* copyRecord(const Object3D* src) {
    auto* o = static_cast<Object3D*>(LIB3D_MALLOC(sizeof(Object3D)));
    // The counted arrays are still the source's pointers after this, without a reference of their
    // own. The caller must either add references, as objectCopy does, or replace the pointers, as
    // objectDuplicate does.
    std::memcpy(o, src, sizeof *o);
    o->life = -1;
    o->renormCounter = 0;
    o->parent = o->firstChild = o->nextSibling = nullptr;
    // The per-polygon data stays with the source. Sharing the table would run its release routines
    // and free it once for each object.
    o->polyData = nullptr;
    o->mirrorTable = copyArray(src->mirrorTable, src->pointCount);
    o->pointLight = src->pointCount ? copyArray(src->pointLight, src->pointCount) : nullptr;
    return o;
}

using CopyFunction = Object3D* (*)(const Object3D*);

// Copies the children and also the later siblings of the starting object, which then hang on the
// copy's nextSibling. At the top level their parent is null. The recursion goes one deeper for
// each sibling, so long lists use stack.
Object3D* copyTree(const Object3D* src, Object3D* parent, CopyFunction copy) {
    Object3D* o = copy(src);
    o->parent = parent;
    o->firstChild = src->firstChild ? copyTree(src->firstChild, o, copy) : nullptr;
    o->nextSibling = src->nextSibling ? copyTree(src->nextSibling, parent, copy) : nullptr;
    return o;
}

// Looks at the text after the last dot, so "a.b/ship" has the extension "b/ship" and matches
// nothing. A path without a dot never matches.
bool extensionIs(const char* path, const char* ext) {
    const char* dot = std::strrchr(path, '.');
    return dot && host::equalNoCase(dot + 1, ext);
}

// Grows min and max to take in the box lo to hi. Passing the same point twice adds one point, and
// an inverted box, as an object without points has, changes nothing.
void mergeBox(Point3D* min, Point3D* max, const Point3D* lo, const Point3D* hi) {
    for (int i = 0; i < 3; ++i) {
        if (vecComponent(lo, i) < vecComponent(min, i)) vecComponent(min, i) = vecComponent(lo, i);
        if (vecComponent(hi, i) > vecComponent(max, i)) vecComponent(max, i) = vecComponent(hi, i);
    }
}

}  // namespace

// ---- creation, loading and freeing -------------------------------------------

Object3D* objectCreate() {
    auto* o = static_cast<Object3D*>(LIB3D_MALLOC(sizeof(Object3D)));
    std::memset(o, 0, sizeof *o);
    objectInitRecord(o);
    return o;
}

void objectInitRecord(Object3D* object) { initMotionFields(object); }

Object3D* objectLoad(const char* path, const char* textureDirectory) {
    // The extension is checked before the file is touched; other types return null just like a
    // failed load.
    if (!path || !(extensionIs(path, "lwo") || extensionIs(path, "lwb"))) return nullptr;
    Object3D* o = lwobLoad(path, textureDirectory);
    if (!o) return nullptr;
    objectPrepare(o);
    return o;
}

Object3D* objectLoadAt(const char* path, float x, float y, float z) {
    Object3D* o = objectLoad(path, nullptr);
    if (o) vecSet(&o->position, x, y, z);
    return o;
}

Object3D* objectLoadPositioned(const char* path, const char* textureDirectory, float x, float y,
                               float z) {
    Object3D* o = objectLoad(path, textureDirectory);
    if (!o) return nullptr;
    vecSet(&o->position, x, y, z);
    objectUpdateBounds(o);
    return o;
}

void objectPrepare(Object3D* object) {
    // The normals are computed for children and siblings too, while the mirror table and the
    // bounds cover this object alone.
    objectComputeNormals(object);
    objectBuildMirrorTable(object);
    objectUpdateBounds(object);
}

// Frees the children and also the later siblings, so detach an object first to free it with its
// subtree alone. The links are followed before objectFreeOne destroys the record that holds them.
void objectFree(Object3D* object) {
    if (!object) return;
    if (object->firstChild) objectFree(object->firstChild);
    if (object->nextSibling) objectFree(object->nextSibling);
    objectFreeOne(object);
}

// Frees a single record and its share of the arrays. Its children are left alone and would keep a
// parent pointer to the freed record, so free or detach them first.
void objectFreeOne(Object3D* object) {
    if (!object) return;
    objectDetach(object);
    // The callbacks run after the object has left its parent but before its arrays go, so they can
    // still read its geometry.
    for (int i = 0; i < g_obj.freeCallbackCount; ++i)
        if (g_obj.freeCallbacks[i]) g_obj.freeCallbacks[i](object);
    if (object->polyData) {
        // The release routines need polygonCount to match the table made by objectSetPolyData, so
        // the count must not grow once that table exists.
        for (int i = 0; i < object->polygonCount; ++i) {
            PolyDataEntry& e = object->polyData[i];
            if (e.release) {
                e.release(e.data);
                e.data = 0;
                e.release = nullptr;
            }
        }
        LIB3D_FREE(object->polyData);
    }
    objectReleasePolygons(object->polygons, object->polygonCount);
    objectReleaseBytes(object->indexHeap);
    objectReleaseBytes(object->texCoordHeap);
    objectReleaseNormals(object->pointNormals);
    objectReleasePoints(object->points);
    LIB3D_FREE(object->pointLight);
    LIB3D_FREE(object->mirrorTable);
    objectFreeSurfaces(object);
    LIB3D_FREE(object);
}

// Sixteen callbacks fit; after that the call returns 0 and stores nothing. A function added twice
// is called twice for each object.
int objectAddFreeCallback(ObjectFreeCallback function) {
    if (g_obj.freeCallbackCount >= kMaxFreeCallbacks) return 0;
    g_obj.freeCallbacks[g_obj.freeCallbackCount++] = function;
    return 1;
}

// Gives up this object's reference only; surfaces shared with copies live on. Clearing the pointer
// and count keeps a later objectFreeOne from releasing them again.
void objectFreeSurfaces(Object3D* object) {
    objectReleaseSurfaces(object->surfaces, object->surfaceCount);
    object->surfaces = nullptr;
    object->surfaceCount = 0;
}

// ---- copies ------------------------------------------------------------------

Object3D* objectCopy(const Object3D* object) {
    // The copy has its own placement and motion, but its points, polygons and surfaces are the
    // same memory as the source's, so an edit through one shows in the other. Each reference added
    // here is matched by a release in objectFreeOne.
    Object3D* o = copyRecord(object);
    objectRefSurfaces(o->surfaces);
    objectRefPolygons(o->polygons);
    objectRefPoints(o->points);
    objectRefNormals(o->pointNormals);
    objectRefBytes(o->indexHeap);
    objectRefBytes(o->texCoordHeap);
    return o;
}

Object3D* objectDuplicate(const Object3D* src) {
    Object3D* o = copyRecord(src);
    int polys = src->polygonCount;

    // The vertex index and texture-coordinate heaps, filled polygon by
    // polygon; sized for what the polygons hold.
    u32 indexBytes = 0, texBytes = 0;
    // An index takes 2 bytes and a pair of texture coordinates 8. A triangle and a quad, both with
    // coordinates, have 7 vertices and need 14 and 56 bytes. The source's heap size is used when
    // it is larger, so the duplicate never has less room.
    for (int i = 0; i < polys; ++i) {
        indexBytes += 2u * src->polygons[i].vertexCount;
        if (src->polygons[i].texCoords) texBytes += 8u * src->polygons[i].vertexCount;
    }
    if (indexBytes < src->indexHeapSize) indexBytes = src->indexHeapSize;
    if (texBytes < src->texCoordHeapSize) texBytes = src->texCoordHeapSize;
    o->indexHeap = src->indexHeap || indexBytes ? objectAllocBytes(indexBytes) : nullptr;
    o->indexHeapSize = o->indexHeap ? indexBytes : 0;
    o->texCoordHeap = src->texCoordHeap || texBytes ? objectAllocBytes(texBytes) : nullptr;
    o->texCoordHeapSize = o->texCoordHeap ? texBytes : 0;

    o->polygons = src->polygons ? objectAllocPolygons(polys) : nullptr;
    u8* indexCursor = o->indexHeap;
    u8* texCursor = o->texCoordHeap;
    for (int i = 0; i < polys; ++i) {
        const Polygon3D& s = src->polygons[i];
        Polygon3D& d = o->polygons[i];
        d = s;
        // The plain assignment left the pointers aimed at the source's heap; they are moved to the
        // same polygon's stretch of the new one. The cursor advances by exactly the bytes counted
        // above, so the stretches neither overlap nor run past the end.
        d.indices = reinterpret_cast<u16*>(indexCursor);
        if (s.vertexCount && s.indices) std::memcpy(d.indices, s.indices, 2u * s.vertexCount);
        indexCursor += 2u * s.vertexCount;
        if (s.texCoords) {
            d.texCoords = reinterpret_cast<float*>(texCursor);
            std::memcpy(d.texCoords, s.texCoords, 8u * s.vertexCount);
            texCursor += 8u * s.vertexCount;
            d.texture = textureAddRef(s.texture);
        } else {
            d.texCoords = nullptr;
        }
    }

    o->points = nullptr;
    if (src->points) {
        o->points = objectAllocPoints(src->pointCount);
        std::memcpy(o->points, src->points, sizeof(Point3D) * src->pointCount);
    }
    o->pointNormals = nullptr;
    if (src->pointNormals) {
        o->pointNormals = objectAllocNormals(src->pointCount);
        std::memcpy(o->pointNormals, src->pointNormals, sizeof(Point3D) * src->pointCount);
    }
    o->surfaces = nullptr;
    if (src->surfaces) {
        // Each surface takes its own texture reference and its own polygon list, because
        // objectReleaseSurfaces gives up both for each element. The list is trimmed, so the
        // capacity equals the count.
        o->surfaces = objectAllocSurfaces(src->surfaceCount);
        for (int i = 0; i < src->surfaceCount; ++i) {
            const Surface3D& s = src->surfaces[i];
            Surface3D& d = o->surfaces[i];
            d = s;
            d.texture = textureAddRef(s.texture);
            d.polygonList = nullptr;
            d.polygonCapacity = s.polygonCount;
            if (s.polygonCount > 0)
                d.polygonList = copyArray(s.polygonList, static_cast<size_t>(s.polygonCount));
            else
                d.polygonCapacity = 0;
        }
    }
    return o;
}

Object3D* objectCopyTree(const Object3D* object) { return copyTree(object, nullptr, objectCopy); }

Object3D* objectDuplicateTree(const Object3D* object) {
    return copyTree(object, nullptr, objectDuplicate);
}

// ---- tree links ----------------------------------------------------------------

void objectAttach(Object3D* parent, Object3D* child) {
    // An object can be in one child list at a time, so it leaves the old one first. It goes in at
    // the front: attaching A and then B gives the order B, A. Its position is not converted and is
    // from now on read in the new parent's frame.
    if (child->parent) objectDetach(child);
    child->parent = parent;
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
}

void objectDetach(Object3D* object) {
    Object3D* parent = object->parent;
    if (!parent) return;
    // Walks the links themselves and not the objects, so removing the first child needs no
    // separate case. The object's placement stays as numbers relative to its former parent.
    Object3D** link = &parent->firstChild;
    while (*link && *link != object) link = &(*link)->nextSibling;
    if (!*link) return;  // not in its parent's list: keeps its links
    *link = object->nextSibling;
    object->parent = nullptr;
    object->nextSibling = nullptr;
}

// ---- geometry and bounds -----------------------------------------------------

void objectComputeNormals(Object3D* object) {
    if (object->firstChild) objectComputeNormals(object->firstChild);
    if (object->nextSibling) objectComputeNormals(object->nextSibling);
    // Without points there is nothing to hold a normal, so the array is given up and the polygons
    // are not visited.
    if (!object->pointCount || !object->points) {
        objectReleaseNormals(object->pointNormals);
        object->pointNormals = nullptr;
        return;
    }
    int n = object->pointCount;
    auto* counts = static_cast<i32*>(LIB3D_MALLOC(sizeof(i32) * n));
    std::memset(counts, 0, sizeof(i32) * n);
    if (!object->pointNormals) object->pointNormals = objectAllocNormals(n);
    const Point3D* p = object->points;
    for (int i = 0; i < object->polygonCount; ++i) {
        Polygon3D& poly = object->polygons[i];
        bool found = false;
        if (poly.vertexCount >= 3) {
            // Takes the first three consecutive vertices that do not lie on one line. For (0,0,0),
            // (1,0,0), (2,0,0), (2,1,0) the first two edges are equal, d is 1 and the triple is
            // skipped; the next has d = 0 and gives a normal along z. The test is exact, so edges
            // that are merely close to parallel still count.
            for (int k = 0; k + 2 < poly.vertexCount; ++k) {
                const Point3D& a = p[poly.indices[k]];
                const Point3D& b = p[poly.indices[k + 1]];
                const Point3D& c = p[poly.indices[k + 2]];
                Point3D e1{b.x - a.x, b.y - a.y, b.z - a.z};
                Point3D e2{c.x - b.x, c.y - b.y, c.z - b.z};
                vecNormalize(&e1);
                vecNormalize(&e2);
                float d = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
                if (d == 1.0f || d == -1.0f) continue;
                vecCross(&e1, &e2, &poly.normal);
                vecNormalize(&poly.normal);
                // Chosen so that normal . p + planeDistance is 0 for points of the plane, the form
                // rayPolygons solves.
                poly.planeDistance =
                    -(poly.normal.x * a.x + poly.normal.y * a.y + poly.normal.z * a.z);
                found = true;
                break;
            }
            if (!found) lib3dPrintf("All points colinear in polygon, couldn't find normal\n");
        }
        if (!found) {
            // A polygon with no direction is hidden and gets a zero normal, which rayPolygons then
            // skips as parallel. It adds nothing to its points.
            poly.flags |= kPolyHidden;
            vecZero(&poly.normal);
            continue;
        }
        for (int v = 0; v < poly.vertexCount; ++v) {
            int idx = poly.indices[v];
            // A point's normal is the sum of the unit normals of the polygons using it, scaled
            // back to length one at the end. Large and small polygons weigh the same.
            vecAdd(&object->pointNormals[idx], &poly.normal);
            ++counts[idx];
        }
    }
    // Points that no polygon with a normal uses are passed over, so they are not normalized.
    for (int i = 0; i < n; ++i)
        if (counts[i] > 0) vecNormalize(&object->pointNormals[i]);
    LIB3D_FREE(counts);
}

void objectComputeBox(Object3D* object) {
    // Starts inside out so that the first point sets both ends. An object without points keeps the
    // inverted box, which no ray can hit, while rayTree still goes on to its children.
    vecSet(&object->boxMin, 1e10f, 1e10f, 1e10f);
    vecSet(&object->boxMax, -1e10f, -1e10f, -1e10f);
    for (int i = 0; i < object->pointCount; ++i)
        mergeBox(&object->boxMin, &object->boxMax, &object->points[i], &object->points[i]);
}

// The centre is the mean of the points, but the radius is measured from the origin of the object's
// frame. Points (0,0,0) and (3,4,0) give centre (1.5,2,0) and radius 5.
void objectComputeCentres(Object3D* object) {
    int n = object->pointCount;
    Point3D sum{0, 0, 0};
    float radius = 0.0f;
    i32 squared = 0;
    for (int i = 0; i < n; ++i) {
        const Point3D* p = &object->points[i];
        vecAdd(&sum, p);
        float d = static_cast<float>(vecLength(p));
        if (d > radius) {
            radius = d;
            squared = vecLengthSquaredInt(p);
        }
    }
    // With no points the centre keeps its old value and the division by zero is avoided; both
    // radii become 0.
    if (n) vecScale(&sum, &object->centre, 1.0f / static_cast<float>(n));
    object->radius = radius;
    object->squaredRadius = squared;
    for (int i = 0; i < object->polygonCount; ++i) {
        Polygon3D& poly = object->polygons[i];
        if (!poly.vertexCount) continue;
        Point3D c{0, 0, 0};
        for (int v = 0; v < poly.vertexCount; ++v) vecAdd(&c, &object->points[poly.indices[v]]);
        vecScale(&c, &poly.centre, 1.0f / poly.vertexCount);
    }
}

void objectUpdateBounds(Object3D* object) {
    objectComputeBox(object);
    objectComputeCentres(object);
}

// Gathers the points of the object, its later siblings and everything below them into one box in
// the frame of the topmost ancestor. On the way it recomputes the own box and centres of each
// object visited.
void objectComputeTreeBox(Object3D* object, Point3D* min, Point3D* max) {
    objectComputeBox(object);
    objectComputeCentres(object);
    vecSet(min, 1e6f, 1e6f, 1e6f);
    vecSet(max, -1e6f, -1e6f, -1e6f);
    for (int i = 0; i < object->pointCount; ++i) {
        Point3D p;
        objectPointToParent(object, i, &p);
        mergeBox(min, max, &p, &p);
    }
    Point3D lo, hi;
    if (object->nextSibling) {
        objectComputeTreeBox(object->nextSibling, &lo, &hi);
        mergeBox(min, max, &lo, &hi);
    }
    if (object->firstChild) {
        objectComputeTreeBox(object->firstChild, &lo, &hi);
        mergeBox(min, max, &lo, &hi);
    }
}

// Replaces the object's own box and radius with those of the whole tree. A later
// objectUpdateBounds on the object narrows them to its own points again, so the order of the two
// calls matters.
float objectComputeRadius(Object3D* object) {
    Point3D min, max;
    objectComputeTreeBox(object, &min, &max);
    object->boxMin = min;
    object->boxMax = max;
    object->radius = objectMaxDistance(object);
    double sq = double(object->radius) * object->radius;
    // The square is formed in double and capped at the largest i32, since converting a larger
    // value is undefined. A radius of 50000 gives 2.5e9 and is capped.
    object->squaredRadius = sq < 2147483647.0 ? static_cast<i32>(sq) : 0x7FFFFFFF;
    return object->radius;
}

void objectPointToParent(const Object3D* object, int pointIndex, Point3D* out) {
    *out = object->points[pointIndex];
    // Climbs to the topmost ancestor and stops before applying that one's placement, so the result
    // is in the root's own frame. For a root the point comes back unchanged. A point (1,0,0) of an
    // unturned child at (5,0,0) with zero pivot, directly below the root, becomes (6,0,0).
    for (const Object3D* o = object; o->parent; o = o->parent) {
        Point3D local{out->x - o->pivot.x, out->y - o->pivot.y, out->z - o->pivot.z};
        vecMulMatrix(&local, &o->orientation, out);
        vecAdd(out, &o->position);
    }
}

// Unlike objectPointToParent this includes the root's placement. Each ancestor's orientation goes
// on the left of the matrix gathered so far, because it acts after those below it.
void objectWorldPlacement(const Object3D* object, Point3D* position, Matrix3* orientation) {
    Point3D p = object->position;
    Matrix3 m = object->orientation;
    for (const Object3D* o = object->parent; o; o = o->parent) {
        const Point3D local{p.x - o->pivot.x, p.y - o->pivot.y, p.z - o->pivot.z};
        vecMulMatrix(&local, &o->orientation, &p);
        vecAdd(&p, &o->position);
        matMultiplySafe(&m, &o->orientation, &m);
    }
    *position = p;
    *orientation = m;
}

// The farthest point of the object, its later siblings and their subtrees, measured from the
// origin of the root's frame. Nothing is changed, and a tree without points gives 0.
float objectMaxDistance(const Object3D* object) {
    float best = 0.0f;
    for (int i = 0; i < object->pointCount; ++i) {
        float d = objectPointDistance(object, i);
        if (d > best) best = d;
    }
    if (object->nextSibling) {
        float d = objectMaxDistance(object->nextSibling);
        if (d > best) best = d;
    }
    if (object->firstChild) {
        float d = objectMaxDistance(object->firstChild);
        if (d > best) best = d;
    }
    return best;
}

float objectPointDistance(const Object3D* object, int pointIndex) {
    Point3D p;
    objectPointToParent(object, pointIndex, &p);
    return static_cast<float>(vecLength(&p));
}

void objectScale(Object3D* object, float sx, float sy, float sz) {
    float f[3] = {sx, sy, sz};
    for (int axis = 0; axis < 3; ++axis) {
        // A factor of zero leaves its axis as it is, so (2,0,0) stretches x alone.
        if (f[axis] == 0.0f) continue;
        for (int i = 0; i < object->pointCount; ++i)
            vecComponent(&object->points[i], axis) *= f[axis];
        // The pivot is scaled with the points, so the object still turns about the same spot of
        // its shape. Its position and its children are not scaled. Points shared with copies
        // change for them as well, but their pivots and bounds do not.
        vecComponent(&object->pivot, axis) *= f[axis];
    }
    objectComputeNormals(object);
    objectComputeBox(object);
    objectComputeCentres(object);
}

void objectBuildMirrorTable(Object3D* object) {
    LIB3D_FREE(object->mirrorTable);
    object->mirrorTable = nullptr;
    int n = object->pointCount;
    if (!n) return;
    auto* table = static_cast<i32*>(LIB3D_MALLOC(sizeof(i32) * n));
    // During the build -2 means not yet handled. In the finished table an entry is -1 for no
    // partner or the partner's index, and partners name each other.
    for (int i = 0; i < n; ++i) table[i] = -2;
    const Point3D* p = object->points;

    // Each point in index order takes the first point still unpaired (the
    // lowest index) at its mirror position (x negated, exact equality).
    // The points are sorted by position so the search is a binary one; a
    // point with a NaN coordinate equals nothing.
    auto* order = static_cast<i32*>(LIB3D_MALLOC(sizeof(i32) * n));
    auto* skip = static_cast<i32*>(LIB3D_MALLOC(sizeof(i32) * n));
    int sorted = 0;
    for (int i = 0; i < n; ++i) {
        if (std::isnan(p[i].x) || std::isnan(p[i].y) || std::isnan(p[i].z))
            table[i] = -1;
        else
            order[sorted++] = i;
    }
    // Orders by x, y, z and then index, so equal positions stand together with the lowest index
    // first. Points with NaN were left out above because they would break the ordering that the
    // sort relies on.
    auto less = [](const Point3D& a, int ia, const Point3D& b, int ib) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        if (a.z != b.z) return a.z < b.z;
        return ia < ib;
    };
    std::sort(order, order + sorted, [&](i32 a, i32 b) { return less(p[a], a, p[b], b); });
    for (int k = 0; k < sorted; ++k) skip[k] = k;
    // The first sorted position at or after k whose point is still unpaired;
    // paired points stay paired, so the jumps are remembered.
    auto live = [&](int k) {
        // Paired points are stepped over, and the skip entries passed on the way are then set to
        // the place found. Many points at one position would otherwise be walked again for each
        // search.
        int r = k;
        while (r < sorted && table[order[r]] != -2) r = skip[r] > r ? skip[r] : r + 1;
        while (k < r) {
            int next = skip[k] > k ? skip[k] : k + 1;
            skip[k] = r;
            k = next;
        }
        return r;
    };
    for (int i = 0; i < n; ++i) {
        if (table[i] != -2) continue;
        Point3D target{-p[i].x, p[i].y, p[i].z};
        // The index -1 sorts before any real one, so the search lands on the first point at the
        // mirror position, or on the next position when there is none.
        i32* first = std::lower_bound(order, order + sorted, -1,
                                      [&](i32 a, i32) { return less(p[a], a, target, -1); });
        // Marked as handled before the search, so a point on the plane x = 0 cannot become its own
        // partner. For (1,0,0), (-1,0,0), (0,5,0) the table is 1, 0, -1.
        table[i] = -1;
        int k = live(static_cast<int>(first - order));
        if (k == sorted) continue;
        const Point3D& c = p[order[k]];
        // Passing over paired points may have led beyond the wanted position, so the coordinates
        // are compared again. A mismatch leaves the entry at -1.
        if (c.x == target.x && c.y == target.y && c.z == target.z) {
            table[i] = order[k];
            table[order[k]] = i;
        }
    }
    LIB3D_FREE(order);
    LIB3D_FREE(skip);
    object->mirrorTable = table;
}

// ---- per-object settings --------------------------------------------------------

void objectSetOpacity(Object3D* object, float opacity) { object->opacity = opacity; }
float objectGetOpacity(const Object3D* object) { return object->opacity; }
// Neither this nor objectSetOpacity limits the value, so the caller keeps it in range; a new
// object starts at 1.
void objectAddOpacity(Object3D* object, float value) { object->opacity += value; }
void objectSetCloakFlag(Object3D* object) { object->flags |= kObjectCloaked; }
void objectClearCloakFlag(Object3D* object) { object->flags &= ~kObjectCloaked; }
void objectSetLuminosity(Object3D* object, float luminosity) { object->luminosity = luminosity; }
void objectSetUserData(Object3D* object, std::intptr_t data) { object->userData = data; }
std::intptr_t objectGetUserData(const Object3D* object) { return object->userData; }
void objectPolySetFlags(Polygon3D* polygon, u32 bits) { polygon->flags |= bits; }
void objectPolyClearFlags(Polygon3D* polygon, u32 bits) { polygon->flags &= ~bits; }
int objectGetLoadDivisor() { return g_obj.loadDivisor; }

void objectSetLoadDivisor(int divisor) {
    // Point coordinates are divided by it: zero or a negative divisor would
    // turn every model inside out or to infinity.
    if (divisor >= 1) g_obj.loadDivisor = divisor;
}

void objectSetPolyData(Object3D* object, int polygonIndex, std::uintptr_t data,
                       PolyDataRelease release) {
    if (polygonIndex < 0 || polygonIndex >= object->polygonCount) return;
    // The table is made on first use with one entry per polygon. Zeroing gives unset entries the
    // value 0 and no release routine, which objectFreeOne passes over.
    if (!object->polyData) {
        size_t bytes = sizeof(PolyDataEntry) * object->polygonCount;
        object->polyData = static_cast<PolyDataEntry*>(LIB3D_MALLOC(bytes));
        std::memset(object->polyData, 0, bytes);
    }
    object->polyData[polygonIndex] = PolyDataEntry{data, release};
}

std::uintptr_t objectGetPolyData(const Object3D* object, int polygonIndex) {
    // A bad index or a missing table reads as 0, the same as an entry that was never set.
    if (polygonIndex < 0 || polygonIndex >= object->polygonCount || !object->polyData) return 0;
    return object->polyData[polygonIndex].data;
}

// ---- reference-counted arrays ---------------------------------------------------

Point3D* objectAllocPoints(int n) { return countedArray<Point3D>(n); }
void objectRefPoints(Point3D* points) { countedRef(points); }
void objectReleasePoints(Point3D* points) { releaseCounted(points); }

Point3D* objectAllocNormals(int n) { return objectAllocPoints(n); }
void objectRefNormals(Point3D* normals) { countedRef(normals); }
void objectReleaseNormals(Point3D* normals) { releaseCounted(normals); }

u8* objectAllocBytes(u32 size) { return static_cast<u8*>(countedAlloc(size)); }
void objectRefBytes(u8* bytes) { countedRef(bytes); }
void objectReleaseBytes(u8* bytes) { releaseCounted(bytes); }

Surface3D* objectAllocSurfaces(int n) { return countedArray<Surface3D>(n); }
void objectRefSurfaces(Surface3D* surfaces) { countedRef(surfaces); }

// Store the result in place of the old pointer, as the block may have moved. Added elements are
// zero, and a null array starts a new one with a count of 1.
Surface3D* objectResizeSurfaces(Surface3D* surfaces, int n) {
    return countedArrayResize(surfaces, n);
}

void objectReleaseSurfaces(Surface3D* surfaces, int count) {
    releaseCountedArray(surfaces, count, [](Surface3D& s) {
        // The polygon list is a plain block belonging to its surface, so it goes with the surface,
        // and the texture loses one reference.
        LIB3D_FREE(s.polygonList);
        s.polygonList = nullptr;
        if (s.texture) textureRelease(s.texture);
    });
}

Polygon3D* objectAllocPolygons(int n) { return countedArray<Polygon3D>(n); }
void objectRefPolygons(Polygon3D* polygons) { countedRef(polygons); }

Polygon3D* objectResizePolygons(Polygon3D* polygons, int n) {
    return countedArrayResize(polygons, n);
}

void objectReleasePolygons(Polygon3D* polygons, int count) {
    releaseCountedArray(polygons, count, [](Polygon3D& p) {
        if (p.texture) textureRelease(p.texture);
    });
}

// Null counts as 0 references; other pointers must be counted arrays.
i32 objectArrayRefCount(const void* array) { return array ? readCount(array) : 0; }

// ---- module ---------------------------------------------------------------------

int objectModuleInit() { return 1; }
void objectModuleExit() {}
const char* objectErrorText() { return "object: No errors.\n"; }
// Forgets the registered callbacks without calling them and sets the load divisor back to 1.
void objectReset() { g_obj = ObjectState{}; }
