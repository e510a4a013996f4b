#include "space/world/galaxy.h"

#include <cstring>

#include "game/shell/gameloop.h"
#include "space/world/objmgr.h"

namespace {

struct GalaxyState {
    GalaxyLocation current = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    SpaceObject* sun = nullptr;
};

GalaxyState g_galaxy;

// One component moved by a delta with wrap at 16; the carry out.
int carryComponent(i32& value, int delta) {
    value += delta;
    if (value >= kGalaxySize) {
        value -= kGalaxySize;
        return 1;
    }
    if (value < 0) {
        value += kGalaxySize;
        return -1;
    }
    return 0;
}

}  // namespace

void spaceGetLocation(i32 quadrant[3], i32 sector[3], i32 system[3]) {
    for (int i = 0; i < 3; ++i) {
        quadrant[i] = 0;
        sector[i] = g_galaxy.current.sector[i] & 15;
        system[i] = g_galaxy.current.system[i] & 15;
    }
}

int spaceIsCurrentLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    const GalaxyLocation& c = g_galaxy.current;
    for (int i = 0; i < 3; ++i)
        if (quadrant[i] != c.quadrant[i] || sector[i] != c.sector[i] || system[i] != c.system[i])
            return 0;
    return 1;
}

void spaceSetLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    const bool same = spaceIsCurrentLocation(quadrant, sector, system);
    for (int i = 0; i < 3; ++i) {
        g_galaxy.current.quadrant[i] = 0;
        g_galaxy.current.sector[i] = sector[i] & 15;
        g_galaxy.current.system[i] = system[i] & 15;
    }
    if (same) return;
    spaceBuildSystem(quadrant, sector, system);
    gameResetFrameTimer();
}

void spaceResetLocation() {
    g_galaxy.current = GalaxyState{}.current;
    const i32 zero[3] = {0, 0, 0};
    spaceSetLocation(zero, zero, zero);
}

void spaceCarryLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        if (!delta[axis]) continue;
        const int toSector = carryComponent(system[axis], delta[axis]);
        if (!toSector) continue;
        const int toQuadrant = carryComponent(sector[axis], toSector);
        if (!toQuadrant) continue;
        // The galaxy wraps at its sector edges: the quadrant steps back
        // towards 0.
        const i32 q = quadrant[axis] + toQuadrant;
        quadrant[axis] = q >= 1 ? q - 1 : q + 1;
    }
}

void spaceOffsetLocation(const i32 delta[3], i32 system[3], i32 sector[3], i32 quadrant[3]) {
    spaceCarryLocation(delta, system, sector, quadrant);
    spaceBuildSystem(quadrant, sector, system);
}

SpaceObject* spaceBuildSystem(const i32* /*quadrant*/, const i32* /*sector*/, const i32* /*system*/) {
    SpaceObject* next = nullptr;
    for (SpaceObject* object = objmgrGetNext(nullptr); object; object = next) {
        next = object->next;
        if (object->flags & kObjInSystem) {
            objmgrDelete(object);
            next = objmgrGetNext(nullptr);
        }
    }
    g_galaxy.sun = objmgrFindType(nullptr, kObjSun);
    return g_galaxy.sun;
}

SpaceObject* spaceGetSun() { return g_galaxy.sun; }

void galaxyReset() { g_galaxy = GalaxyState{}; }
