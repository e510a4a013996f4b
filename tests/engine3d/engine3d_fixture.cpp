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

void* countingMalloc(size_t size, const char*, int) {
    ++g_live;
    return std::malloc(size ? size : 1);
}

void* countingRealloc(void* block, size_t size, const char*, int) {
    if (!block) ++g_live;
    return std::realloc(block, size ? size : 1);
}

void countingFree(void* block, const char*, int) {
    if (block) --g_live;
    std::free(block);
}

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

void resetLibrary() {
    objcacheFree();
    textureCloseAll();
    lightReset();
    objectReset();
    motionReset();
    lib3dReset();
}

}  // namespace

std::string& printed() { return g_printed; }
long liveBlocks() { return g_live; }
int pictureLoads() { return g_pictureLoads; }

u8 pictureTexel(const std::string& name, int x, int y) {
    return static_cast<u8>(x + 3 * y + static_cast<int>(name.size()));
}

void Engine3dTest::SetUp() {
    host::headless::install();
    resetLibrary();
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

void Engine3dTest::TearDown() {
    resetLibrary();
    host::headless::uninstall();
}

void Engine3dTest::useTempDir() { ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path())); }

}  // namespace e3dtest
