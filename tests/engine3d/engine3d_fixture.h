// Shared set-up for the 3D library tests: headless host, every module of
// the library reset, the print hook captured, counting allocation hooks
// (so tests can check that everything made is freed), and picture loaders
// that make pictures from their names.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/objcache.h"
#include "engine3d/object.h"
#include "engine3d/texture.h"
#include "host/headless/headless.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace e3dtest {

// Everything printed through the library's print hook.
std::string& printed();
// Blocks handed out and not yet freed through the library's hooks.
long liveBlocks();
// Picture loaders: a name containing "WxH" (for example "hull_64x32.pcx")
// gives a W x H picture whose pixel (x, y) is (x + 3 y + seed) & 255, seed
// being the name's length; any other name gives nothing. Every call is
// counted.
int pictureLoads();
u8 pictureTexel(const std::string& name, int x, int y);

// An object made in code from points and polygons (vertex index lists),
// prepared like a loaded one.
Object3D* build(const std::vector<Point3D>& points, const std::vector<std::vector<u16>>& polygons);
// An axis-aligned cube of side 2 about the origin with outward faces.
Object3D* cube();

class Engine3dTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the temporary directory the current (game) directory.
    void useTempDir();
    testsupport::TempDir tmp;
};

inline bool near(float a, float b, float tolerance = 1e-5f) {
    return std::fabs(a - b) <= tolerance;
}

}  // namespace e3dtest

#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol) \
    do {                                    \
        EXPECT_NEAR((v).x, (ex), (tol));    \
        EXPECT_NEAR((v).y, (ey), (tol));    \
        EXPECT_NEAR((v).z, (ez), (tol));    \
    } while (0)
