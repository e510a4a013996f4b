/*
 * Turns a pointer to a resource, system or shield section into its place in a ship's lists, by
 * linear search. Matching is by address, so another object with the same name is not found. A null
 * ship or null list counts as empty, so those searches end in the not-found message.
 */
#include "ai/shipinfo/lookup.h"

#include "krx/core/debug.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

const char* shipName(const ShipRecord* ship) { return ship ? ship->name : ""; }

}  // namespace

int FindResourceIndex(const ShipRecord* ship, const ShipResource* resource, int& resourceIndex,
                      int& subIndex) {
    // Tested before the search so that a null entry in the list cannot pass for a match.
    if (!resource) return -1;
    const int count = ship && ship->resources ? ship->resourceCount : 0;
    // A resource at the top level is reported there even when some resource
    // also lists it as a sub-resource.
    for (int i = 0; i < count; ++i) {
        if (ship->resources[i] == resource) {
            resourceIndex = i;
            subIndex = -1;
            return 1;
        }
    }
    // Example: a resource that is second under resources[0] and third under resources[3] gives
    // resourceIndex 0 and subIndex 1.
    for (int i = 0; i < count; ++i) {
        const ShipResource* owner = ship->resources[i];
        if (!owner || !owner->subResources) continue;
        for (int j = 0; j < owner->subCount; ++j) {
            if (owner->subResources[j] == resource) {
                resourceIndex = i;
                subIndex = j;
                return 1;
            }
        }
    }
    debug_printf("Resource not found for ship %s\n", shipName(ship));
    resourceIndex = -1;
    subIndex = -1;
    return 0;
}

int FindSystemIndex(const ShipRecord* ship, const ShipSystem* system, int& systemIndex) {
    if (!system) return -1;
    const int count = ship && ship->systems ? ship->systemCount : 0;
    for (int i = 0; i < count; ++i) {
        if (ship->systems[i] == system) {
            systemIndex = i;
            return 1;
        }
    }
    debug_printf("System not found for ship %s\n", shipName(ship));
    systemIndex = -1;
    return 0;
}

// The return value carries both index and failure, so only the debug message tells a shield that
// was not found from a null one.
int FindShieldIndex(const ShipRecord* ship, const ShipResource* shield) {
    if (!shield) return -1;
    const int count = ship && ship->shieldSections ? ship->shieldSectionCount : 0;
    for (int i = 0; i < count; ++i)
        if (ship->shieldSections[i] == shield) return i;
    debug_printf("Shield not found for ship %s\n", shipName(ship));
    return -1;
}
