// Polygon regions: the quadrant walk, the box, the closing point and the
// null-region reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "support/debug_capture.h"
#include "toolkit/region.h"

namespace {

// Builds a region ready for hit tests; the caller must delete it. The list must not be empty,
// since points[0] is read. regionAddPoint keeps a closing copy of its own, so adding the first
// point again leaves an edge of zero length, which the containment test has to tolerate.
Region* polygon(const std::vector<RegionPoint>& points) {
    Region* r = regionCreate(static_cast<int>(points.size()));
    for (const RegionPoint& p : points) regionAddPoint(r, p.x, p.y);
    // As windowEndRegion closes it: the first point once more.
    regionAddPoint(r, points[0].x, points[0].y);
    // Adding points does not update the box, so it must be computed after the last one.
    regionComputeBounds(r);
    return r;
}

// The left and top edges belong to the polygon, the right and bottom edges do not. Two regions
// sharing an edge therefore never both claim a point on it.
TEST(RegionTest, PointInPolygonAsATable) {
    const std::vector<RegionPoint> square = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // A U: the notch between x 14 and 16 reaches down to y 15.
    const std::vector<RegionPoint> notched = {{10, 10}, {14, 10}, {14, 15}, {16, 15},
                                              {16, 10}, {20, 10}, {20, 20}, {10, 20}};
    // A point is inside where |x - 10| + |y - 10| is below 10, which gives the answers for the
    // rows near the diagonals: (15, 6) makes 5 + 4 = 9 and is in, (16, 4) makes 6 + 6 = 12 and is
    // out.
    const std::vector<RegionPoint> diamond = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    struct Case {
        const char* what;
        const std::vector<RegionPoint>* shape;
        int x, y;
        int inside;
    } cases[] = {
        {"centre", &square, 15, 15, 1},
        {"top-left corner", &square, 10, 10, 1},
        {"left edge", &square, 10, 15, 1},
        {"top edge", &square, 15, 10, 1},
        {"top-right corner: right edge", &square, 20, 10, 0},
        {"right edge", &square, 20, 15, 0},
        {"bottom edge", &square, 15, 20, 0},
        {"bottom-left corner: bottom edge", &square, 10, 20, 0},
        {"bottom-right corner", &square, 20, 20, 0},
        {"left of the box", &square, 9, 15, 0},
        {"below the box", &square, 15, 21, 0},
        {"in the notch", &notched, 15, 12, 0},
        {"under the notch", &notched, 15, 17, 1},
        {"left arm", &notched, 12, 12, 1},
        {"right arm", &notched, 18, 12, 1},
        {"diamond centre", &diamond, 10, 10, 1},
        {"diamond inside near a diagonal", &diamond, 5, 8, 1},
        {"diamond box corner, outside the diagonal", &diamond, 2, 2, 0},
        {"diamond just outside the upper-right diagonal", &diamond, 16, 4, 0},
        {"diamond just inside the upper-right diagonal", &diamond, 15, 6, 1},
        {"diamond lower-right diagonal", &diamond, 14, 15, 1},
        {"diamond beyond the lower-right diagonal", &diamond, 17, 14, 0},
    };
    for (const Case& c : cases) {
        Region* r = polygon(*c.shape);
        EXPECT_EQ(regionContainsPoint(r, c.x, c.y), c.inside) << c.what;
        regionDelete(r);
    }
}

TEST(RegionTest, PointsCloseThePolygonAndTheBoxAndCentreFollowThem) {
    // A size of 0 is no limit: the region grows as points are added.
    Region* r = regionCreate(0);
    EXPECT_EQ(r->minX, kRegionOpenMin);
    EXPECT_EQ(r->maxY, kRegionOpenMax);
    EXPECT_EQ(regionContainsPoint(r, 0, 0), 0);  // no points
    regionAddPoint(r, 0, 0);
    regionAddPoint(r, 9, 0);
    regionAddPoint(r, 9, 5);
    EXPECT_EQ(r->pointCount, 3);
    // One more than pointCount: the closing copy is stored but not counted. The centre is divided
    // by the count, so 18 / 3 = 6 and not 18 / 4.
    ASSERT_EQ(r->points.size(), 4u);
    EXPECT_EQ(r->points[3].x, 0);  // the closing copy of the first
    EXPECT_EQ(r->points[3].y, 0);
    EXPECT_EQ(r->minX, kRegionOpenMin);  // the box waits for the computation
    regionComputeBounds(r);
    EXPECT_EQ(r->minX, 0);
    EXPECT_EQ(r->maxX, 9);
    EXPECT_EQ(r->maxY, 5);
    EXPECT_EQ(r->centreX, 6);  // 18 / 3
    EXPECT_EQ(r->centreY, 1);  // 5 / 3, truncated

    Region* empty = regionCreate(4);
    regionComputeBounds(empty);
    // With no points to narrow it, the computed box comes out turned round, its minimum at the
    // open maximum and its maximum at the open minimum.
    EXPECT_EQ(empty->minX, kRegionOpenMax);
    EXPECT_EQ(empty->maxX, kRegionOpenMin);
    regionDelete(empty);
    regionDelete(r);
}

TEST(RegionTest, NamesAndNullRegions) {
    testsupport::captureDebugOutput();
    // A reference, so it also shows what is logged by the calls further down.
    const std::string& log = testsupport::debugLog();
    Region* r = regionCreate(0);
    regionAddName(r, "a name that is far longer than thirty-one characters");
    // A name keeps 31 characters, here including the trailing space.
    EXPECT_EQ(std::string(regionGetName(r)), "a name that is far longer than ");
    // A null name clears the old one instead of leaving it in place.
    regionAddName(r, nullptr);
    EXPECT_EQ(std::string(regionGetName(r)), "");
    regionSetUserData(r, reinterpret_cast<intptr_t>(&log));
    EXPECT_EQ(regionGetUserData(r), reinterpret_cast<intptr_t>(&log));
    regionSetFlags(r, 1);
    // Flags are added to those already set: 1 and then 4 give 5. This call cannot clear one.
    regionSetFlags(r, 4);
    EXPECT_EQ(r->flags, 5u);
    regionDelete(r);

    // The getters still return something usable for a null region: a printable name and 0. The
    // calls that change or delete only report it.
    EXPECT_EQ(std::string(regionGetName(nullptr)), "<null>");
    EXPECT_EQ(regionGetUserData(nullptr), 0);
    regionAddPoint(nullptr, 1, 1);
    regionDelete(nullptr);
    EXPECT_NE(log.find("regionGetName(): null region ptr\n"), std::string::npos);
    EXPECT_NE(log.find("regionAddPoint(): null region ptr\n"), std::string::npos);
    EXPECT_NE(log.find("regionDelete(): null region ptr\n"), std::string::npos);
    debugReset();
}

}  // namespace
