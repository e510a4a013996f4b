/*
 * Keeps a per-ship queue of damaged parts and works it off with a timed event. Queueing a part
 * stamps its start tick, pushes an entry and makes sure a tick is pending; the tick calls each
 * part's repair callback, drops the parts that report themselves finished and schedules the next
 * tick while entries remain. The default behaviours compare the time since the part's stamp with
 * its repair time divided by the ship's repairRate, so a rate of 0 halts repair without emptying
 * the queue.
 */
#include "ship/core/repair.h"

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"

namespace {

constexpr float kNoRepairTime = 2147483648.0f;   // shown while repairRate is 0
constexpr float kShieldRepairPerMs = 0.000004f;  // health per ms of the step time

struct ShipBox {
    ShipRecord* ship;
};

// Milliseconds since a tick, across a wrap of the tick.

float stepTime(float time, float rate) { return rate == 0.0f ? kNoRepairTime : time / rate; }

void repairTickEvent(void* argument) {
    ShipRecord* ship = static_cast<ShipBox*>(argument)->ship;
    repairDriverTick(ship);
}

// The entry belongs to the queue from here on; repairQueueFinish or repairQueueClear frees it.
void pushEntry(ShipRecord* ship, void* part, int kind) {
    auto* entry = static_cast<RepairEntry*>(TRACKED_MALLOC(sizeof(RepairEntry)));
    *entry = RepairEntry{part, kind, nullptr, nullptr};
    repairQueuePush(ship, entry);
    repairDriverStart(ship);
}

// The resource or one of its parents was on when damage took it.
bool interrupted(const ShipResource* r) {
    // Looking at the parents too lets a section count as interrupted when only the resource above
    // it carries the flag.
    for (; r; r = r->parent)
        if (r->flags & kResInterrupted) return true;
    return false;
}

}  // namespace

void systemQueueRepair(ShipRecord* ship, ShipSystem* system) {
    // The queued flag keeps a part to one entry. A second one would restart its clock and run its
    // callback twice per tick; repairQueueFinish clears the flag.
    if (!system->repair || (system->flags & kSysRepairQueued)) return;
    system->flags |= kSysRepairQueued;
    system->repairStart = host::ticks();
    // A repair time of 30000 at rate 1.5 shows 20000 ms remaining.
    system->repairRemaining = stepTime(system->repairTime, ship->repairRate);
    pushEntry(ship, system, kRepairSystem);
}

void resourceQueueRepair(ShipRecord* ship, ShipResource* resource) {
    // Resources are queued only for the local ship, a test that systemQueueRepair does not make.
    if (!resource->repair || !shipNetHooks().isLocalShip(ship) ||
        (resource->flags & kResRepairQueued))
        return;
    resource->flags |= kResRepairQueued;
    resource->repairStart = host::ticks();
    resource->repairRemaining = stepTime(resource->repairTime, ship->repairRate);
    pushEntry(ship, resource, kRepairResource);
}

void repairDriverStart(ShipRecord* ship) {
    // At most one tick is pending per ship, so this may be called after every push.
    if (ship->repairEvent != kNoEvent) return;
    auto* box = static_cast<ShipBox*>(TRACKED_MALLOC(sizeof(ShipBox)));
    box->ship = ship;
    ship->repairEvent = EVENT_ADD(repairTickEvent, box, kRepairTick);
}

void repairDriverTick(ShipRecord* ship) {
    // The event that fired is spent. Forgetting it first lets repairDriverStart schedule again,
    // whether called by a callback or at the end of this tick.
    ship->repairEvent = kNoEvent;
    for (RepairEntry* entry = ship->repairQueue; entry;) {
        // Read before the callback runs, because repairQueueFinish frees the entry. Parts queued
        // during the loop go to the front and wait for the next tick.
        RepairEntry* next = entry->next;
        int finished;
        if (entry->kind == kRepairSystem) {
            auto* system = static_cast<ShipSystem*>(entry->part);
            finished = system->repair ? system->repair(ship, system) : 1;
        } else {
            auto* resource = static_cast<ShipResource*>(entry->part);
            finished = resource->repair ? resource->repair(resource) : 1;
        }
        if (finished) repairQueueFinish(ship, entry);
        entry = next;
    }
    if (ship->repairQueue) repairDriverStart(ship);
}

void repairQueuePush(ShipRecord* ship, RepairEntry* entry) {
    IList<RepairEntry>::pushFront(ship->repairQueue, entry);
}

// Only unlinks; the caller still owns the entry. Removing the last one also calls the emergency
// power hook.
void repairQueueRemove(ShipRecord* ship, RepairEntry* entry) {
    IList<RepairEntry>::unlink(ship->repairQueue, entry);
    if (!ship->repairQueue) shipStationHooks().emergencyPowerOff(ship);
}

void repairQueueFinish(ShipRecord* ship, RepairEntry* entry) {
    repairQueueRemove(ship, entry);
    if (entry->kind == kRepairSystem)
        static_cast<ShipSystem*>(entry->part)->flags &= ~kSysRepairQueued;
    else
        static_cast<ShipResource*>(entry->part)->flags &= ~kResRepairQueued;
    SHIP_FREE(entry);
}

// Goes past repairQueueRemove, so the hook is not called and the parts keep their queued flags;
// this suits only a ship that is going away. The event must be cancelled because its argument
// leads back to the ship.
void repairQueueClear(ShipRecord* ship) {
    if (ship->repairEvent != kNoEvent) eventRemove(ship->repairEvent);
    ship->repairEvent = kNoEvent;
    while (RepairEntry* entry = ship->repairQueue) {
        ship->repairQueue = entry->next;
        SHIP_FREE(entry);
    }
}

int repairSysDefault(ShipRecord* ship, ShipSystem* system) {
    if (ship->repairRate == 0.0f) return 0;
    const float total = system->repairTime / ship->repairRate;
    const float elapsed = resourceElapsedSince(system->repairStart);
    if (elapsed < total) {
        system->repairRemaining = total - elapsed;
        return 0;
    }
    // Whole steps are paid out at once and the rest is carried over. With a total of 5000 and
    // 12000 elapsed, 2 points come off the damage and the start moves on by 10000, leaving 2000
    // towards the next point.
    const auto points = static_cast<i32>(elapsed / total);
    system->repairStart += static_cast<u32>(static_cast<float>(points) * total);
    if (system->damage == 0) return 1;
    system->damage -= points;
    if (system->damage > 0) return 0;
    system->damage = 0;
    system->flags &= ~kSysDestroyed;
    return 1;
}

int repairDefault(ShipResource* resource) {
    const ShipRecord* ship = resource->ship;
    const float rate = ship ? ship->repairRate : 1.0f;
    if (rate == 0.0f) return 0;
    const float total = resource->repairTime / rate;
    const float elapsed = resourceElapsedSince(resource->repairStart);
    if (elapsed < total) {
        resource->repairRemaining = total - elapsed;
        return 0;
    }
    // Restarting from now gives one step per call and drops the surplus. With a total of 800 and
    // ticks at 500 and 1000, the step comes at 1000 and the extra 200 is lost.
    resource->repairStart = host::ticks();
    // A destroyed resource gains no health here and stays queued.
    if (resource->flags & kResDestroyed) return 0;
    // At 0.01 a step, going from no health to full takes about 100 steps.
    return shipRepairResourceBy(resource, 0.01f);
}

int shipRepairResourceBy(ShipResource* resource, float amount) {
    // Taken before the health changes, so the choice below rests on the state that damage left
    // behind.
    const bool wasInterrupted = interrupted(resource);
    resourceAdjustHealth(resource, amount);
    // A resource without capacity must be fully healed before it may come back; others need only
    // pass resourceCanRun.
    const bool powerOk =
        resource->capacity == 0 ? resource->health >= 1.0f : resourceCanRun(resource);
    if (wasInterrupted) {
        if (!(resource->flags & kResOn) && powerOk) {
            if (!(resource->flags & kResEnabled)) shipEnableResource(resource);
            if (resource->flags & kResEnabled) {
                // The quiet object lives just for the turn-on, so it is gone before the kMsgOnline
                // report below.
                CrewReportQuiet quiet;
                shipTurnOnResource(resource);
            }
            if (resource->flags & kResOn) {
                resource->flags &= ~kResInterrupted;
                shipResourceReport(resource, kMsgOnline);
            } else {
                // Marks the resource itself even if the flag came from a parent, so that a later
                // repair step tries again.
                resource->flags |= kResInterrupted;
            }
        }
    } else if (powerOk && !(resource->flags & kResEnabled)) {
        shipEnableResource(resource);
    }
    if (resource->health < 1.0f) return 0;
    if (resource->flags & kResDestroyed) return 1;
    shipResourceReport(resource, kMsgRepaired);
    return 1;
}

int repairLife(ShipResource* resource) {
    // Compared with the state after repairDefault, this shows whether this very step switched the
    // resource on; only then is the pending countdown cancelled.
    const bool wasOff = !(resource->flags & kResOn);
    const int finished = repairDefault(resource);
    ShipRecord* ship = resource->ship;
    if (wasOff && (resource->flags & kResOn) && ship && ship->lifeSupportEvent != kNoEvent) {
        eventRemove(ship->lifeSupportEvent);
        ship->lifeSupportEvent = kNoEvent;
        debug_printf("repair: Life support event deleted\n");
    }
    return finished;
}

int repairShields(ShipResource* shields) {
    const ShipRecord* ship = shields->ship;
    const float rate = ship ? ship->repairRate : 1.0f;
    if (rate == 0.0f) return 0;
    // Counts the sections that are whole plus one for the Shields themselves. With 4 sections the
    // result is 1 only when the count reaches 5 in a single call, which cannot happen while the
    // Shields are disabled, as sections are then skipped.
    int finished = 0;
    if (shields->flags & kResEnabled) {
        for (int i = 0; i < shields->subCount; ++i) {
            ShipResource* section = shields->subResources[i];
            finished += section->health < 1.0f ? repairDefault(section) : 1;
        }
    }
    const float total = shields->repairTime / rate;
    const float elapsed = resourceElapsedSince(shields->repairStart);
    if (elapsed < total) {
        shields->repairRemaining = total - elapsed;
        return 0;
    }
    shields->repairStart += static_cast<u32>(elapsed);
    if (shields->health < 1.0f) {
        // The gain uses the unscaled repair time: 5000 gives 0.02 health per step. A higher
        // repairRate shortens the wait between steps, not the size of a step.
        resourceAdjustHealth(shields, shields->repairTime * kShieldRepairPerMs);
        if (shields->health >= 1.0f) ++finished;
    } else {
        ++finished;
    }
    if (!(shields->flags & kResEnabled) && (shields->flags & kResInterrupted) &&
        resourceCanRun(shields))
        shipTurnOnResource(shields);
    return finished == shields->subCount + 1 ? 1 : 0;
}
