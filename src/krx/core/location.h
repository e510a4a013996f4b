// A place in the galaxy: quadrant, sector and star system, each a triple of
// indices 0-15 (x, y, z), and the two rules by which places are compared.
#pragma once

#include <cstring>

#include "host/types.h"

struct GalaxyLocation {
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
};

// Copies one triple of a place (its quadrant, sector or system).
inline void copyLocationTriple(i32 to[3], const i32 from[3]) {
    std::memcpy(to, from, 3 * sizeof(i32));
}

// The place of three triples given apart (as the galaxy's calls take them).
GalaxyLocation galaxyLocationOf(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// The place as ships, space objects and the current star system keep it:
// quadrant 0, 0, 0; sector and system each kept to its low four bits.
GalaxyLocation galaxyLocationKept(const i32 sector[3], const i32 system[3]);

// The same place word for word: all nine values equal (so a value beyond
// 0-15 or a quadrant other than 0 makes a difference).
bool sameGalaxyLocation(const GalaxyLocation& a, const GalaxyLocation& b);
// The same sector and star system by the low four bits of each value; the
// quadrant is not compared.
bool sameSectorAndSystem(const GalaxyLocation& a, const GalaxyLocation& b);
