/*
 * Launches probes from a ship, keeps the list of those that are out, and steps through that list.
 * shipLaunchProbe checks the resource and the torpedoes, then launch creates the probe, appends it
 * to the ProbeList behind ship->probe->kindData and sends it on its way. Stepping and removal work
 * on that same list. It exists only while it holds at least one probe, so a null kindData means
 * that none are out.
 */
#include "ship/control/probe.h"

#include <cstring>

#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"
#include "toolkit/controls.h"

namespace {

constexpr const char* kProbeDefinition = "prob";
constexpr const char* kMedia = "empty";

// Null covers three cases alike: no ship, no Probe resource, or no probe out yet.
ProbeList* probeListOf(const ShipRecord* ship) {
    return ship && ship->probe ? static_cast<ProbeList*>(ship->probe->kindData) : nullptr;
}

int indexOf(const ProbeList* list, const ShipRecord* probe) {
    for (int i = 0; i < list->count; ++i)
        if (list->probes[i] == probe) return i;
    return -1;
}

// Grows the array by exactly one slot per probe, creating the list on the first call. The resource
// owns both the ProbeList and its array, but not the ships the entries point to.
void append(ShipResource* resource, ShipRecord* probe) {
    auto* list = static_cast<ProbeList*>(resource->kindData);
    if (!list) {
        list = static_cast<ProbeList*>(TRACKED_MALLOC(sizeof(ProbeList)));
        *list = ProbeList{nullptr, 0};
        resource->kindData = list;
    }
    auto* grown = static_cast<ShipRecord**>(
        TRACKED_MALLOC(sizeof(ShipRecord*) * static_cast<size_t>(list->count + 1)));
    // On the first append list->probes is null, and memcpy must not be given a null source even
    // for zero bytes.
    if (list->count > 0)
        std::memcpy(static_cast<void*>(grown), list->probes,
                    sizeof(ShipRecord*) * static_cast<size_t>(list->count));
    grown[list->count] = probe;
    SHIP_FREE(list->probes);
    list->probes = grown;
    ++list->count;
}

// The current target's centre and the radius of its model's root; false
// without a target.
bool targetPlace(const ShipRecord* ship, Point3D* centre, float* radius) {
    // Type 1 points to a ship and type 2 to a space object; another type counts as no target. The
    // outputs are written only when the result is true.
    const TargetRecord* target = ship->target;
    if (!target || !target->pointer) return false;
    if (target->type == 1) {
        const auto* other = static_cast<const ShipRecord*>(target->pointer);
        *centre = shipObjectPosition(other);
        *radius = shipSceneRadius(other);
        return true;
    }
    if (target->type == 2) {
        const auto* object = static_cast<const SpaceObject*>(target->pointer);
        if (!object->object) return false;
        *centre = object->object->position;
        *radius = object->object->radius;
        return true;
    }
    return false;
}

void sayProbesOut() {
    const char* speaker = stringsGet("zor_", kProbesOutSpeaker);
    const char* text = stringsGet("zor_", kProbesOutText);
    shipFrontendHooks().sayMessage(speaker ? speaker : "", text ? text : "", kMedia, 0);
    playBeeperSound();
}

// Sends the probe to stand off the target on the launcher's side, or
// along the launcher's forward axis at its top speed.
void sendProbe(ShipRecord* ship, ShipRecord* probe) {
    Point3D centre;
    float radius = 0.0f;
    if (targetPlace(ship, &centre, &radius)) {
        const Point3D from = shipObjectPosition(ship);
        Point3D away{from.x - centre.x, from.y - centre.y, from.z - centre.z};
        vecNormalize(&away);  // coincident centres leave it zero: the centre itself
        // With a target radius of 10 the reach is 30: a target at (0, 0, 0) and a launcher at
        // (100, 0, 0) give the goal (30, 0, 0).
        const float reach = kProbeStandOff * radius;
        const float goal[3] = {centre.x + reach * away.x, centre.y + reach * away.y,
                               centre.z + reach * away.z};
        shipAiHooks().makeShipGoTo(probe, goal);
    } else {
        float forward[3] = {0.0f, 0.0f, 1.0f};
        if (ship->object) {
            // Elements 2, 5 and 8 are the matrix's third column, the ship's own z axis. An
            // identity orientation gives (0, 0, 1), the same as the default above.
            const float* m = ship->object->orientation.m;
            forward[0] = m[2];
            forward[1] = m[5];
            forward[2] = m[8];
        }
        shipAiHooks().makeShipFlyInDirection(probe, forward, probe->maxVelocity);
    }
    shipNetHooks().fireProbe(ship);
}

// Expects a ship with a Probe resource and a torpedo left, which shipLaunchProbe has checked. The
// torpedo is taken only after the probe exists, so a full list or a failed creation costs nothing.
void launch(ShipRecord* ship) {
    const ProbeList* list = probeListOf(ship);
    if (list && list->count >= kMaxProbes) {
        sayProbesOut();
        return;
    }
    const Point3D at = shipObjectPosition(ship);
    ShipRecord* probe = shipCreate(kProbeDefinition, at.x, at.y, at.z);
    if (!probe) {
        shipFrontendHooks().sayMessage("Game", "Couldn't load probe object", kMedia, 0);
        debug_printf("Couldn't load probe\n");
        return;
    }
    append(ship->probe, probe);
    probe->launcher = ship;
    --ship->torpedoes;
    probe->flags |= kShipFriendly | kShipIdentified;
    if (probe->object && ship->object) probe->object->orientation = ship->object->orientation;
    sendProbe(ship, probe);
}

}  // namespace

void shipLaunchProbe(ShipRecord* ship) {
    if (!ship) return;
    if (!ship->probe)
        debug_printf("No probe resource for ship %s\n", ship->name);
    else if (ship->torpedoes > 0)
        launch(ship);
    else
        shipResourceReport(ship->probe, kMsgEmpty);
    // Cleared after a refusal too, or the same request would be tried and reported again.
    ship->flags &= ~kShipLaunchProbe;
}

ShipRecord* shipNextProbe(ShipRecord* ship, ShipRecord* probe) {
    const ProbeList* list = probeListOf(ship);
    if (!list || list->count == 0) return nullptr;
    if (!probe) return list->probes[0];
    const int at = indexOf(list, probe);
    if (at < 0) {
        debug_printf("Probe passed to ship %s not found in probe list\n", ship->name);
        return nullptr;
    }
    // With three probes, index 2 steps to (2 + 1) % 3 = 0.
    return list->probes[(at + 1) % list->count];
}

ShipRecord* shipPrevProbe(ShipRecord* ship, ShipRecord* probe) {
    const ProbeList* list = probeListOf(ship);
    if (!list || list->count == 0) return nullptr;
    if (!probe) return list->probes[list->count - 1];
    const int at = indexOf(list, probe);
    if (at < 0) {
        debug_printf("Probe passed to ship %s not found in probe list\n", ship->name);
        return nullptr;
    }
    // Adding the count first keeps the left side from going negative, since -1 % 3 is -1 in C++.
    // With three probes, index 0 steps to (0 + 3 - 1) % 3 = 2.
    return list->probes[(at + list->count - 1) % list->count];
}

int shipUseProbe(ShipRecord* ship) {
    ShipResource* probe = ship ? ship->probe : nullptr;
    if (!probe || !probe->use) return 1;
    return probe->use(probe);
}

// Compares addresses only, so it may be called for a ship that was never a probe. Filling the gap
// with the last entry changes the order in which shipNextProbe and shipPrevProbe step.
void shipRemoveFromProbeLists(const ShipRecord* ship) {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        ProbeList* list = probeListOf(s);
        if (!list) continue;
        const int at = indexOf(list, ship);
        if (at < 0) continue;
        // The last entry takes its place.
        list->probes[at] = list->probes[list->count - 1];
        // The array is not shrunk, only the count. An emptied list is freed and kindData cleared
        // with it, so that probeListOf finds nothing and append starts afresh.
        if (--list->count == 0) {
            SHIP_FREE(list->probes);
            SHIP_FREE(list);
            s->probe->kindData = nullptr;
        }
    }
}
