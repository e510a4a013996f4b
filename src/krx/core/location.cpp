/*
 * Builds galaxy locations from index triples and compares them, either exactly or by sector and
 * system alone.
 */
#include "krx/core/location.h"

namespace {

constexpr i32 kIndexMask = 15;  // every index is 0-15

}  // namespace

GalaxyLocation galaxyLocationOf(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    GalaxyLocation l;
    for (int i = 0; i < 3; ++i) {
        l.quadrant[i] = quadrant[i];
        l.sector[i] = sector[i];
        l.system[i] = system[i];
    }
    return l;
}

GalaxyLocation galaxyLocationKept(const i32 sector[3], const i32 system[3]) {
    GalaxyLocation l;
    for (int i = 0; i < 3; ++i) {
        l.quadrant[i] = 0;
        // Keeps the low four bits, so 17 becomes 1 and 16 becomes 0.
        l.sector[i] = sector[i] & kIndexMask;
        l.system[i] = system[i] & kIndexMask;
    }
    return l;
}

bool sameGalaxyLocation(const GalaxyLocation& a, const GalaxyLocation& b) {
    for (int i = 0; i < 3; ++i)
        if (a.quadrant[i] != b.quadrant[i] || a.sector[i] != b.sector[i] ||
            a.system[i] != b.system[i])
            return false;
    return true;
}

bool sameSectorAndSystem(const GalaxyLocation& a, const GalaxyLocation& b) {
    // Both copies get quadrant 0, so the quadrants cannot differ, and indices that agree in their
    // low four bits compare equal.
    return sameGalaxyLocation(galaxyLocationKept(a.sector, a.system),
                              galaxyLocationKept(b.sector, b.system));
}
