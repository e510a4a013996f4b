/*
 * Builds polygon regions point by point and answers whether a point lies inside one. Points go in
 * through regionAddPoint, regionComputeBounds then derives the box and centre from them, and
 * regionContainsPoint rejects by that box before it walks the edges. The bounds are not updated as
 * points arrive, so they have to be computed again after the last one. The remaining functions
 * keep a name, user data and flags on the region, and a null region is tolerated throughout.
 */
#include "toolkit/region.h"

#include <algorithm>

#include "krx/core/debug.h"

namespace {

// Reserving for a point count a script gave stops here; more points still
// fit, the array just grows.
constexpr int kMaxReservedPoints = 1024;

// Quadrant of a vertex around the point: 0 right and below (greater y),
// 1 left of or on x and below, 2 left of or on both, 3 right and on or
// above.
int quadrant(const RegionPoint& v, int x, int y) {
    // Strict comparisons put a vertex level with the point into the left or upper quadrants, which
    // settles the edge cases. In a square from (0, 0) to (10, 10), the point (0, 0) sees quadrants
    // 2, 3, 0, 1 and is inside, while (10, 10) sees only 2 and is outside.
    if (v.y > y) return v.x > x ? 0 : 1;
    return v.x > x ? 3 : 2;
}

}  // namespace

// The caller owns the result and gives it back through regionDelete.
Region* regionCreate(int n) {
    auto* region = new Region;
    if (n > 0) region->points.reserve(static_cast<size_t>(std::min(n, kMaxReservedPoints)) + 1);
    return region;
}

void regionAddPoint(Region* region, int x, int y) {
    if (!region) {
        debug_printf("regionAddPoint(): null region ptr\n");
        return;
    }
    std::vector<RegionPoint>& p = region->points;
    // With A, B, A stored and pointCount 2, adding C cuts back to A, B and ends as A, B, C, A.
    p.resize(static_cast<size_t>(region->pointCount));  // drop the old closing copy
    p.push_back({x, y});
    ++region->pointCount;
    p.push_back(p.front());
}

void regionComputeBounds(Region* region) {
    if (!region) return;
    if (region->pointCount <= 0) {
        // The inverted box fails the bounds test for any point; the centre keeps its old value.
        region->minX = region->minY = kRegionOpenMax;
        region->maxX = region->maxY = kRegionOpenMin;
        return;
    }
    // 64-bit sums, since adding many 32-bit coordinates could overflow. The closing copy is left
    // out, or the first point would weigh double in the centre.
    i64 sumX = 0, sumY = 0;
    region->minX = region->minY = kRegionOpenMax;
    region->maxX = region->maxY = kRegionOpenMin;
    for (int i = 0; i < region->pointCount; ++i) {
        const RegionPoint& v = region->points[static_cast<size_t>(i)];
        region->minX = std::min(region->minX, v.x);
        region->minY = std::min(region->minY, v.y);
        region->maxX = std::max(region->maxX, v.x);
        region->maxY = std::max(region->maxY, v.y);
        sumX += v.x;
        sumY += v.y;
    }
    region->centreX = static_cast<i32>(sumX / region->pointCount);
    region->centreY = static_cast<i32>(sumY / region->pointCount);
}

int regionContainsPoint(const Region* region, int x, int y) {
    if (!region || region->pointCount <= 0) return 0;
    if (x < region->minX || x > region->maxX || y < region->minY || y > region->maxY) return 0;
    const RegionPoint* p = region->points.data();
    int sum = 0;
    int previous = quadrant(p[0], x, y);
    for (int i = 0; i < region->pointCount; ++i) {
        const RegionPoint& a = p[i];
        // For the last point, i + 1 reaches the closing copy, so the final edge needs no special
        // case.
        const RegionPoint& b = p[i + 1];
        const int next = quadrant(b, x, y);
        int d = next - previous;
        // Quadrants 3 and 0 are neighbours, so a jump of 3 is really one step the other way.
        if (d == -3) {
            d = 1;
        } else if (d == 3) {
            d = -1;
        } else if (d == 2 || d == -2) {
            // Opposite quadrants: the side of the crossing decides. The
            // quadrants differ in y, so the edge is not horizontal.
            const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
            // For the point (2, 5) and the edge (0, 0) to (10, 10), d is -2 and the crossing is 5;
            // the edge passes on the right, so d becomes 2.
            const double crossing = (ax - bx) / (ay - by) * (y - by) + bx;
            if (x < crossing) d = -d;
        }
        sum += d;
        previous = next;
    }
    // One full turn is four quadrant steps; either sign counts, so points may run clockwise or
    // anticlockwise.
    return sum == 4 || sum == -4 ? 1 : 0;
}

void regionDelete(Region* region) {
    if (!region) {
        debug_printf("regionDelete(): null region ptr\n");
        return;
    }
    delete region;
}

void regionAddName(Region* region, const char* name) {
    if (!region) {
        debug_printf("regionAddName(): null region ptr\n");
        return;
    }
    region->name[0] = '\0';
    if (!name) return;
    size_t i = 0;
    // Longer names are cut to fit, leaving room for the terminator.
    for (; i + 1 < sizeof region->name && name[i]; ++i) region->name[i] = name[i];
    region->name[i] = '\0';
}

const char* regionGetName(const Region* region) {
    if (!region) {
        debug_printf("regionGetName(): null region ptr\n");
        return "<null>";
    }
    return region->name;
}

intptr_t regionGetUserData(const Region* region) {
    if (!region) {
        debug_printf("regionGetUserData(): null region ptr\n");
        return 0;
    }
    return region->userData;
}

void regionSetUserData(Region* region, intptr_t value) {
    if (!region) {
        debug_printf("regionSetUserData(): null region ptr\n");
        return;
    }
    region->userData = value;
}

void regionSetFlags(Region* region, u32 flags) {
    // Bits are only added here; existing ones stay set.
    if (region) region->flags |= flags;
}
