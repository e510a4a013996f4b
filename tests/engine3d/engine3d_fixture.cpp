/*
 * Gives the 3D library's tests hooks that record what the library does: printed text, a count of
 * live blocks and a count of picture loads, held in file-level variables. SetUp resets that state
 * before installing the hooks, so whatever the module inits print or allocate through them is
 * recorded. Test meshes are built from plain vectors through the library's own allocators and end
 * in objectPrepare.
 */
#include "engine3d_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e3dtest {

namespace {

std::string g_printed;
long g_live = 0;
int g_pictureLoads = 0;

int capturePrint(const char* text) {
    g_printed += text;
    return 0;
}

// A zero size asks for one byte, because malloc(0) may return null and the caller could take that
// for a failure.
void* countingMalloc(size_t size, const char*, int) {
    ++g_live;
    return std::malloc(size ? size : 1);
}

// A null block makes this an allocation, so it counts; resizing a live block leaves the count
// alone. Size zero becomes one, since realloc to zero may free the block and put the count out.
void* countingRealloc(void* block, size_t size, const char*, int) {
    if (!block) ++g_live;
    return std::realloc(block, size ? size : 1);
}

void countingFree(void* block, const char*, int) {
    if (block) --g_live;
    std::free(block);
}

// Tries sscanf at the start of each digit run. In "hull2_64x32" the 2 fails on the underscore,
// then 64x32 matches.
bool sizeFromName(const char* name, int* w, int* h) {
    for (const char* p = name; *p; ++p) {
        int a, b, n = 0;
        if (*p >= '0' && *p <= '9' && (p == name || p[-1] < '0' || p[-1] > '9') &&
            std::sscanf(p, "%dx%d%n", &a, &b, &n) == 2 && n > 0) {
            *w = a;
            *h = b;
            return true;
        }
    }
    return false;
}

u8* loadPicture(const char* name, int* width, int* height) {
    ++g_pictureLoads;
    int w, h;
    if (!sizeFromName(name, &w, &h) || w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
    auto* pixels = static_cast<u8*>(LIB3D_MALLOC(static_cast<size_t>(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = pictureTexel(name, x, y);
    *width = w;
    *height = h;
    return pixels;
}

}  // namespace

std::string& printed() { return g_printed; }
long liveBlocks() { return g_live; }
int pictureLoads() { return g_pictureLoads; }

u8 pictureTexel(const std::string& name, int x, int y) {
    return static_cast<u8>(x + 3 * y + static_cast<int>(name.size()));
}

Object3D* build(const std::vector<Point3D>& pts, const std::vector<std::vector<u16>>& polys) {
    Object3D* o = objectCreate();
    o->pointCount = static_cast<u16>(pts.size());
    o->points = objectAllocPoints(static_cast<int>(pts.size()));
    if (!pts.empty()) std::memcpy(o->points, pts.data(), sizeof(Point3D) * pts.size());
    u32 heap = 0;
    // Two bytes per index: the cube's six quads need 6 * 4 * 2 = 48.
    for (const auto& p : polys) heap += 2u * static_cast<u32>(p.size());
    o->indexHeap = objectAllocBytes(heap);
    o->indexHeapSize = heap;
    o->polygonCount = static_cast<u16>(polys.size());
    o->polygons = objectAllocPolygons(static_cast<int>(polys.size()));
    auto* cursor = reinterpret_cast<u16*>(o->indexHeap);
    for (size_t i = 0; i < polys.size(); ++i) {
        Polygon3D& p = o->polygons[i];
        // All polygons share one heap, so the cube's second face starts at index 4.
        p.indices = cursor;
        p.vertexCount = static_cast<u16>(polys[i].size());
        for (u16 v : polys[i]) *cursor++ = v;
        p.diffuse = p.specular = 1.0f;
    }
    objectPrepare(o);
    return o;
}

Object3D* cube() {
    // Point i has x, y, z = -1 or +1 by its bits 0, 1, 2.
    std::vector<Point3D> pts;
    for (int i = 0; i < 8; ++i)
        pts.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    // Crossing a face's first edge with its second gives the outward normal: 0, 2, 3 gives (0, 0,
    // -4).
    return build(pts, {{0, 2, 3, 1},    // -z
                       {4, 5, 7, 6},    // +z
                       {0, 1, 5, 4},    // -y
                       {2, 6, 7, 3},    // +y
                       {0, 4, 6, 2},    // -x
                       {1, 3, 7, 5}});  // +x
}

void Engine3dTest::SetUp() {
    ModuleTest::SetUp();
    g_printed.clear();
    g_live = 0;
    g_pictureLoads = 0;
    lib3dSetAllocHooks(countingMalloc, countingRealloc, countingFree);
    lib3dSetPrintHook(capturePrint);
    lib3dSetImageLoader(loadPicture);
    lib3dSetRawImageLoader(loadPicture);
    textureModuleInit();
    lightModuleInit();
}

void Engine3dTest::TearDown() { ModuleTest::TearDown(); }

void Engine3dTest::useTempDir() { ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path())); }

}  // namespace e3dtest
