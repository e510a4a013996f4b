// A place in the galaxy: quadrant, sector and star system, each a triple of
// indices 0-15 (x, y, z).
#pragma once

#include "host/types.h"

struct GalaxyLocation {
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
};
