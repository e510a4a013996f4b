/*
 * Models how ship resources draw power from generators and how they are switched, damaged,
 * recharged and freed. A PowerLink joins one resource to one generator; the generator counts units
 * and its rate converts them to power. Switching, level changes and damage end in
 * resourceAdjustHealth, which makes the links ask for or give back power through powerLinkRequest.
 * Delays run as timed events whose handles are kept in the resource or ship, so they can be
 * cancelled before their target is freed. State changes are announced through shipResourceReport.
 */
#include "ship/core/resource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine3d/lw.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "ship/combat/damage.h"
#include "ship/combat/disable.h"
#include "ship/core/crewmsg.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/core/shipmem.h"

namespace {

constexpr u32 kRechargeTick = 62;  // ms
constexpr u32 kAlertUseBits = kResRedAlert | kResYellowAlert | kResGreenAlert;
constexpr int kLifeSupportLastStage = 21;

// Stops rebalances from re-entering through their own calls.
bool g_rebalancing = false;

// Callers build on the zero bytes: unset pointers are null, flags are off and counts start at 0.
// It therefore suits plain structs only.
template <typename T>
T* allocZeroed(size_t count = 1) {
    auto* block = static_cast<T*>(TRACKED_MALLOC(sizeof(T) * count));
    std::memset(static_cast<void*>(block), 0, sizeof(T) * count);
    return block;
}

// Timed events own their argument; these boxes carry what the callbacks need.
struct ResourceBox {
    ShipResource* resource;
    ResourceThen callback;
};
struct CountdownBox {
    ShipRecord* ship;
    int stage;
};

// Milliseconds since a tick, across a wrap of the tick.

i32 unitsFor(i32 power, float rate) {
    // The division truncates: power 10 at rate 3 takes 3 units. A rate of 0 gets a fixed large
    // answer instead of a division by zero.
    return rate == 0.0f ? kUnlimitedUnits : static_cast<i32>(static_cast<float>(power) / rate);
}

// Sums of values read from ship files are taken in 64 bits and held to
// the 32-bit range.

i32 generatorSpare(const ShipGenerator* g) {
    // The answer is in power, not units: output 100 with 40 units in use at rate 0.5 leaves 30. It
    // is held at 0 if more units are in use than the output.
    const i32 spare = static_cast<i32>(static_cast<float>(g->output - g->unitsInUse) * g->rate);
    return std::max(spare, 0);
}

// Clearing the handle lets this be called again without removing the same event twice.
void cancelEvent(EventHandle& event) {
    if (event != kNoEvent) eventRemove(event);
    event = kNoEvent;
}

bool anySubOn(const ShipResource* r) {
    for (int i = 0; i < r->subCount; ++i)
        if (r->subResources[i]->flags & kResOn) return true;
    return false;
}

// The "not on" or "destroyed" report of a failed activation; a sub-resource
// stays silent while a sub-resource of the reporting resource is on.
void reportActivationFailure(ShipResource* r) {
    if (r->flags & kResDestroyed)
        shipResourceReport(r, kMsgDestroyed);
    else
        shipReportNotOn(r);
}

void switchSubsOn(ShipResource* r) {
    for (int i = 0; i < r->subCount; ++i) shipTurnOnResource(r->subResources[i]);
}

// The activation proper: on, level, rebalance, and the power test. Returns
// 0 when the resource runs; otherwise it is off again and reported.
int activate(ShipResource* r, ResourceThen callback, bool quietSubs) {
    // The flag comes first for two reasons: resourceAdjustHealth draws power only for a resource
    // that is on, and a sub-resource whose parent is off would switch the parent instead of
    // itself.
    r->flags |= kResOn;
    // A resource that was turned down to 0 comes back at full capacity.
    if (r->level == 0) r->level = r->capacity;
    r->currentLevel = r->level;
    resourceAdjustHealth(r, 0.0f);
    if (resourceCanRun(r)) {
        // Under the quiet flag the sub-resources skip their own delay and come on within this
        // call, without reports.
        if (quietSubs) {
            CrewReportQuiet quiet;
            switchSubsOn(r);
        } else {
            switchSubsOn(r);
        }
        if (callback) callback(r);
        r->flags &= ~kResInterrupted;
        return 0;
    }
    // With the flag off again, the second rebalance hands back the power drawn for the test. The
    // callback is not run on this path; resourceActivateTimer does that itself.
    r->flags &= ~kResOn;
    resourceAdjustHealth(r, 0.0f);
    reportActivationFailure(r);
    return 1;
}

// Runs the callback once on each path: directly if the resource is already on or not enabled,
// inside activate on success, and here after a failed activation.
void resourceActivateTimer(void* argument) {
    auto* box = static_cast<ResourceBox*>(argument);
    ShipResource* r = box->resource;
    const ResourceThen callback = box->callback;
    // The event has fired, so its handle is dropped before anything below could try to cancel it.
    r->activateEvent = kNoEvent;
    if (r->flags & kResOn) {
        if (callback) callback(r);
        return;
    }
    if (r->flags & kResEnabled) {
        if (activate(r, callback, true) != 0 && callback) callback(r);
        return;
    }
    reportActivationFailure(r);
    if (callback) callback(r);
}

void resourceRechargeTick(void* argument);

void scheduleRecharge(ShipResource* r) {
    auto* box = static_cast<ResourceBox*>(TRACKED_MALLOC(sizeof(ResourceBox)));
    *box = ResourceBox{r, nullptr};
    r->rechargeEvent = EVENT_ADD(resourceRechargeTick, box, kRechargeTick);
}

void resourceRechargeTick(void* argument) {
    ShipResource* r = static_cast<ResourceBox*>(argument)->resource;
    r->rechargeEvent = kNoEvent;
    const float rate = r->ship ? r->ship->rechargeRate : 1.0f;
    if (rate == 0.0f) return;
    // A higher rate shortens the whole recharge, not just the rest of it: 1000 ms at rate 2 takes
    // 500 ms. Since elapsed counts from the start, late ticks do not add up; with exact ticks of
    // 62 ms the ninth, at 558 ms, ends it.
    const float total = r->rechargeTime / rate;
    const float elapsed = resourceElapsedSince(r->rechargeStart);
    if (elapsed >= total) {
        r->flags &= ~kResRecharging;
        r->rechargeRemaining = 0.0f;
        return;
    }
    r->rechargeRemaining = total - elapsed;
    scheduleRecharge(r);
}

// Tells whether the ship still lacks another resource it depends on, sub-resources included. The
// caller passes the resource it is changing as except, so that one's own state does not count.
bool shipHasOtherDisabledLoss(const ShipRecord* ship, const ShipResource* except) {
    const u32 mask = kResDisableShip | kResDisableWithShip;
    for (int i = 0; i < ship->resourceCount; ++i) {
        const ShipResource* r = ship->resources[i];
        if (r != except && (r->flags & mask) && !(r->flags & kResEnabled)) return true;
        for (int j = 0; j < r->subCount; ++j) {
            const ShipResource* s = r->subResources[j];
            if (s != except && (s->flags & mask) && !(s->flags & kResEnabled)) return true;
        }
    }
    return false;
}

// The counterpart for a loss: is there another working resource that keeps the ship going? Only
// top-level resources with kResDisableShip count.
bool shipHasOtherEnabledDisabler(const ShipRecord* ship, const ShipResource* except) {
    for (int i = 0; i < ship->resourceCount; ++i) {
        const ShipResource* r = ship->resources[i];
        if (r != except && (r->flags & kResDisableShip) && (r->flags & kResEnabled)) return true;
    }
    return false;
}

// Grows the array by one and keeps the order. The old block is freed, so a pointer into the array
// held across this call becomes invalid.
template <typename T>
void appendPointer(T**& array, i32& count, T* item) {
    auto** grown = static_cast<T**>(TRACKED_MALLOC(sizeof(T*) * static_cast<size_t>(count + 1)));
    // An empty list may have a null array, which must not reach memcpy.
    if (count > 0)
        std::memcpy(static_cast<void*>(grown), array, sizeof(T*) * static_cast<size_t>(count));
    grown[count] = item;
    SHIP_FREE(array);
    array = grown;
    ++count;
}

void freeAreas(PartArea*& areas, i32& count) {
    for (int i = 0; i < count; ++i) SHIP_FREE(areas[i].polygons);
    SHIP_FREE(areas);
    count = 0;
}

}  // namespace

void shipReportNotOn(ShipResource* r) {
    // A top-level resource always goes on to report. For a sub-resource the search for a message
    // table starts at the resource itself and climbs.
    if (r->parent) {
        const ShipResource* reporter = r;
        while (reporter && !reporter->messages) reporter = reporter->parent;
        if (reporter && anySubOn(reporter)) return;
    }
    shipResourceReport(r, kMsgNotOn);
}

// A delay of 0 makes shipTurnOnResourceThen activate within the call instead of through a timer.
i32 resourceDefaultActivateDelay(const char* name) {
    if (host::equalNoCase(name, "warp")) return 3000;
    if (host::equalNoCase(name, "impulse")) return 0;
    return 1000;
}

ShipResource* resourceCreate(const char* name, i32 capacity, float health, u16 slots, u32 flags,
                             ResourceActFn act, ResourceUseFn use) {
    auto* r = allocZeroed<ShipResource>();
    copyTextField(r->name, name);
    r->linkSlots = slots == 0 ? kDefaultResourceSlots : slots;
    r->links = allocZeroed<PowerLink*>(r->linkSlots);
    r->level = r->capacity = capacity;
    r->health = health;
    r->act = act;
    r->use = use;
    r->repairTime = r->repairTimeNominal = 1000.0f;
    r->damageModifier = 1.0f;
    r->shieldRate = 1.0f;
    r->activateDelay = resourceDefaultActivateDelay(r->name);
    // Comes last because switching on reads act and activateDelay. The new resource has no links
    // yet; with a delay the power test waits for the timer, which leaves time to attach them.
    // Switching on also enables, so kCreateEnable then changes nothing.
    if (flags & kCreateSwitchOn) shipTurnOnResource(r);
    if (flags & kCreateEnable) shipEnableResource(r);
    return r;
}

// Frees the sub-resources first. It does not take r out of its parent's or ship's array, so the
// caller must drop that pointer.
void resourceFree(ShipResource* r) {
    if (!r) return;
    for (int i = 0; i < r->subCount; ++i) resourceFree(r->subResources[i]);
    SHIP_FREE(r->subResources);
    // Both timers hold r in their boxes and must not fire after it is gone.
    cancelEvent(r->rechargeEvent);
    cancelEvent(r->activateEvent);
    crewReportForget(r);
    for (int i = 0; i < r->linkSlots; ++i)
        if (r->links[i]) {
            PowerLink* link = r->links[i];
            // Returns the units to the generator. The link itself belongs to the generator and is
            // freed in generatorFree, so here it only loses its resource.
            powerLinkDisconnect(link);
            link->resource = nullptr;
        }
    SHIP_FREE(r->links);
    freeAreas(r->areas, r->areaCount);
    crewTableFree(r->messages);
    lwFreeScene(static_cast<LwScene*>(r->scene));
    SHIP_FREE(r);
}

// The parent takes ownership: resourceFree on it frees sub too. The ship is copied now, and
// shipAddResource sets it again for direct sub-resources, so the two calls can come in either
// order.
void resourceAddSubResource(ShipResource* parent, ShipResource* sub) {
    sub->parent = parent;
    sub->ship = parent->ship;
    appendPointer(parent->subResources, parent->subCount, sub);
}

void shipAddResource(ShipRecord* ship, ShipResource* resource) {
    resource->ship = ship;
    for (int i = 0; i < resource->subCount; ++i) resource->subResources[i]->ship = ship;
    appendPointer(ship->resources, ship->resourceCount, resource);
}

ShipSystem* systemCreate(const char* name, i32 capacity) {
    auto* s = allocZeroed<ShipSystem>();
    copyTextField(s->name, name);
    s->capacity = capacity;
    s->repairTime = 1000.0f;
    s->damageModifier = 1.0f;
    return s;
}

void shipAddSystem(ShipRecord* ship, ShipSystem* system) {
    system->ship = ship;
    appendPointer(ship->systems, ship->systemCount, system);
}

// links and units are parallel arrays, both indexed by a link's generatorIndex. output counts
// units, and rate is the power each unit gives.
ShipGenerator* generatorCreate(const char* name, i32 output, float rate, u16 slots,
                               GeneratorDamageFn damage) {
    auto* g = allocZeroed<ShipGenerator>();
    copyTextField(g->name, name);
    g->output = output;
    g->rate = rate;
    g->linkSlots = slots == 0 ? kDefaultResourceSlots : slots;
    g->links = allocZeroed<PowerLink*>(g->linkSlots);
    g->units = allocZeroed<i32>(g->linkSlots);
    g->damageModifier = 1.0f;
    g->damage = damage;
    return g;
}

void generatorFree(ShipGenerator* g) {
    if (!g) return;
    for (int i = 0; i < g->linkCount; ++i) {
        PowerLink* link = g->links[i];
        // Leaves a null slot behind without lowering the resource's linkCount, which is why loops
        // over a resource's links test for null.
        if (link->resource) link->resource->links[link->resourceIndex] = nullptr;
        SHIP_FREE(link);
    }
    SHIP_FREE(g->links);
    SHIP_FREE(g->units);
    SHIP_FREE(g);
}

// Returns null when the slots are full. The connected flag is stripped because only
// powerLinkConnect may set it, together with the units it books.
PowerLink* generatorAddLink(ShipGenerator* g, i32 maximum, u16 flags) {
    auto* link = allocZeroed<PowerLink>();
    if (g->linkCount >= g->linkSlots) {
        SHIP_FREE(link);
        return nullptr;
    }
    link->generator = g;
    link->maximum = maximum;
    link->flags = static_cast<u16>(flags & ~kLinkConnected);
    link->generatorIndex = g->linkCount;
    g->links[g->linkCount] = link;
    g->units[g->linkCount] = 0;
    ++g->linkCount;
    return link;
}

// Returns 1 and leaves the link alone when the resource has no free slot. Whether the link also
// connects depends on the flags passed here, not on those of the link.
int resourceAttachLink(ShipResource* r, PowerLink* link, u16 flags) {
    if (r->linkCount >= r->linkSlots) return 1;
    link->resource = r;
    link->resourceIndex = r->linkCount;
    r->links[r->linkCount++] = link;
    if (flags & kLinkConnected) powerLinkConnect(link);
    return 0;
}

int powerLinkConnect(PowerLink* link) {
    if (link->flags & kLinkConnected) return kLinkAlreadyConnected;
    ShipResource* r = link->resource;
    if (!r) return kLinkNotAttached;
    ShipGenerator* g = link->generator;
    // The link is not marked connected yet, so its own supply does not count as already supplied.
    // With demand 50, 20 supplied and 25 to spare, it gets 25, which is 50 units at rate 0.5.
    const i32 need = std::max(resourcePowerDemand(r) - resourcePowerSupplied(r), 0);
    const i32 spare = generatorSpare(g);
    link->supply = std::min(need, spare);
    const i32 units = unitsFor(link->supply, g->rate);
    // units and unitsInUse must change together, since disconnecting subtracts exactly what is
    // stored here.
    g->units[link->generatorIndex] = units;
    g->unitsInUse += units;
    link->flags |= kLinkConnected;
    return kLinkOk;
}

int powerLinkDisconnect(PowerLink* link) {
    if (!(link->flags & kLinkConnected)) return kLinkNotConnected;
    ShipGenerator* g = link->generator;
    // Uses the stored units instead of working them out from supply, because truncation and rate
    // changes could give another number.
    g->unitsInUse -= g->units[link->generatorIndex];
    g->units[link->generatorIndex] = 0;
    link->supply = 0;
    link->flags &= static_cast<u16>(~kLinkConnected);
    return kLinkOk;
}

// Moves a link's supply by delta, which is negative to give power back, and books the units with
// the generator. The link's maximum is applied first, then the generator's output. With output
// 100, 90 units in use and rate 2, a request for 30 wants 15 units, gets 10 and adds 20 to the
// supply.
void powerLinkRequest(PowerLink* link, i32 delta) {
    ShipGenerator* g = link->generator;
    if (link->supply + delta > link->maximum) delta = link->maximum - link->supply;
    i32 units = unitsFor(delta, g->rate);
    if (g->unitsInUse + units > g->output) units = g->output - g->unitsInUse;
    link->supply += static_cast<i32>(static_cast<float>(units) * g->rate);
    if (link->supply < 0) {
        // Give back every unit the link held.
        units = -g->units[link->generatorIndex];
        link->supply = 0;
    }
    g->units[link->generatorIndex] += units;
    g->unitsInUse += units;
}

i32 resourcePowerSupplied(const ShipResource* r) {
    // Summed in 64 bits so that large values from links saturate instead of overflowing.
    i64 sum = 0;
    for (int i = 0; i < r->linkCount; ++i) {
        const PowerLink* link = r->links[i];
        if (link && (link->flags & kLinkConnected)) sum += link->supply;
    }
    return saturateToI32(sum);
}

i32 resourcePowerMaximum(const ShipResource* r) {
    i64 sum = 0;
    for (int i = 0; i < r->linkCount; ++i) {
        const PowerLink* link = r->links[i];
        if (link && (link->flags & kLinkConnected)) sum += link->maximum;
    }
    return saturateToI32(sum);
}

i32 shipResourcePoweredAmount(const ShipResource* r) { return r ? resourcePowerMaximum(r) : 0; }

// Damage raises the demand: level 50 at health 0.5 asks for 100. Health 0 would divide by zero and
// gets the fixed large value.
i32 resourcePowerDemand(const ShipResource* r) {
    if (r->health == 0.0f) return kUnlimitedUnits;
    return static_cast<i32>(static_cast<float>(r->level) / r->health);
}

float shipResourceEfficiency(const ShipResource* r) {
    if (!r) return 0.0f;
    if (r->capacity == 0) return (r->flags & kResOn) ? r->health : 0.0f;
    // x is the supplied share of the capacity scaled by health: capacity 100 with 200 supplied at
    // full health gives 2.
    const float x =
        r->health / static_cast<float>(r->capacity) * static_cast<float>(resourcePowerSupplied(r));
    if (x <= 1.0f) return x;
    // Above 1 extra power pays off less and less. The curve joins the straight part at x = 1,
    // where the root is 10 and the result 1; x = 2 gives about 1.16.
    return (std::sqrt(36100.0f - 400.0f * (94.0f - 4.0f * x)) + 190.0f) * 0.005f;
}

// The highest supply the resource could reach now: what it has plus the spare power of one
// generator, but no more than its links can carry. Maxima of 80, supply 30 and spare 20 give 50.
i32 getResourceLevelLimit(const ShipResource* r) {
    if (!r || r->linkCount == 0) return 0;
    i64 maxima = 0;
    i64 supply = 0;
    const PowerLink* secondary = nullptr;
    const PowerLink* primary = nullptr;
    for (int i = 0; i < r->linkCount; ++i) {
        const PowerLink* link = r->links[i];
        if (!link) continue;
        maxima += link->maximum;
        supply += link->supply;
        if (!(link->flags & kLinkConnected)) continue;
        if (!secondary && (link->flags & kLinkSecondary)) secondary = link;
        if (!primary && (link->flags & kLinkPrimary)) primary = link;
    }
    // A connected secondary link is preferred to a primary one. With neither, there is no spare to
    // count and the limit rests on the present supply.
    const PowerLink* source = secondary ? secondary : primary;
    const i32 spare = source ? generatorSpare(source->generator) : 0;
    return saturateToI32(std::min(maxima, supply + spare));
}

// Tests against capacity, not the chosen level: capacity 50 at health 0.5 needs a limit of 100. A
// capacity of 0 passes even without links.
bool resourceCanRun(const ShipResource* r) {
    return static_cast<float>(r->capacity) <=
           static_cast<float>(getResourceLevelLimit(r)) * r->health;
}

// Changes health and rebalances; a delta of 0 only rebalances. Returns 0 if the resource is on and
// 1 if it is off. A call made while another rebalance runs, for whichever resource, changes
// nothing and drops its delta.
int resourceAdjustHealth(ShipResource* r, float delta) {
    if (g_rebalancing) return (r->flags & kResOn) ? 0 : 1;
    g_rebalancing = true;
    r->health = std::clamp(r->health + delta, 0.0f, 1.0f);
    int result;
    if (r->flags & kResOn) {
        // Demand and supply are read afresh for each link, so a later link is asked only for what
        // the earlier ones left open. The difference is negative when there is too much power, and
        // the link then gives some back.
        for (int i = 0; i < r->linkCount; ++i) {
            PowerLink* link = r->links[i];
            if (link && (link->flags & kLinkConnected))
                powerLinkRequest(link, resourcePowerDemand(r) - resourcePowerSupplied(r));
        }
        result = 0;
    } else {
        for (int i = 0; i < r->linkCount; ++i) {
            PowerLink* link = r->links[i];
            if (link && (link->flags & kLinkConnected) && link->supply != 0)
                powerLinkRequest(link, -link->supply);
        }
        result = 1;
    }
    g_rebalancing = false;
    return result;
}

// Level 40 with step 30 and a maximum of 60 ends at 60. Reaching 0 switches a running resource
// off, except one with capacity 0, and raising the level can switch it on.
void shipAdjustResourceLevel(ShipResource* r, i32 step) {
    const i32 m = resourcePowerMaximum(r);
    r->level = std::clamp(r->level + step, 0, std::max(m, 0));
    if (r->flags & kResOn) r->currentLevel = r->level;
    resourceAdjustHealth(r, 0.0f);
    if (r->level == 0) {
        if (r->capacity != 0 && (r->flags & kResOn)) shipTurnOffResource(r);
    } else if (!(r->flags & kResOn) && resourceCanRun(r)) {
        shipTurnOnResource(r);
    }
}

// Keeps each connected link's supply as far as possible at the new rate, in link order, so the
// last links go short. With output 100 and the rate falling from 1 to 0.5, two links of 40 want 80
// units each; they get 80 and 20, and supply 40 and 10.
void generatorAdjust(ShipGenerator* g, float delta) {
    g->rate = std::max(g->rate + delta, 0.0f);
    i32 sum = 0;
    for (int i = 0; i < g->linkCount; ++i) {
        PowerLink* link = g->links[i];
        if (!(link->flags & kLinkConnected)) continue;
        i32 units = unitsFor(link->supply, g->rate);
        units = std::min(units, g->output - sum);
        const i32 supply = static_cast<i32>(static_cast<float>(units) * g->rate);
        link->supply = supply > 0 ? supply : 0;
        g->units[i] = units;
        sum += units;
    }
    // Set before the second pass, because there each resource asks again and powerLinkRequest
    // checks against unitsInUse.
    g->unitsInUse = sum;
    for (int i = 0; i < g->linkCount; ++i) {
        PowerLink* link = g->links[i];
        if ((link->flags & kLinkConnected) && link->resource)
            resourceAdjustHealth(link->resource, 0.0f);
    }
}

// amount counts hundredths of rate: 10 with modifier 1 lowers the rate by 0.1.
void generatorDamage(ShipGenerator* g, int amount) {
    generatorAdjust(g, -static_cast<float>(amount) * g->damageModifier * 0.01f);
}

bool resourceIsOn(const ShipResource* r) { return r && (r->flags & kResOn); }
bool resourceIsEnabled(const ShipResource* r) { return r && (r->flags & kResEnabled); }

void resourceCancelActivation(ShipResource* r) { cancelEvent(r->activateEvent); }

int shipTurnOnResource(ShipResource* r) { return shipTurnOnResourceThen(r, nullptr); }

// Returns 1 if the resource is already on or the alert forbids it, and the callback does not run
// then. With a delay, 0 means only that the activation is scheduled.
int shipTurnOnResourceThen(ShipResource* r, ResourceThen callback) {
    if (r->flags & kResOn) return 1;
    if (const ShipRecord* ship = r->ship) {
        // No alert bits at all means usable in any alert. A resource with only the green bit is
        // refused on red and yellow.
        const u32 use = r->flags & kAlertUseBits;
        if ((ship->flags & kShipRedAlert) && use && !(use & kResRedAlert)) {
            shipResourceReport(r, kMsgCantUseRed);
            return 1;
        }
        if ((ship->flags & kShipYellowAlert) && use && !(use & kResYellowAlert)) {
            shipResourceReport(r, kMsgCantUseYellow);
            return 1;
        }
        if ((ship->flags & kShipGreenAlert) && use && !(use & kResGreenAlert)) {
            shipResourceReport(r, kMsgCantUseGreen);
            return 1;
        }
    }
    // The parent is switched on instead; once it runs, activate brings its sub-resources up
    // through switchSubsOn.
    if (r->parent && !(r->parent->flags & kResOn))
        return shipTurnOnResourceThen(r->parent, nullptr);
    // shipEnableResource refuses a destroyed resource, so that one stays disabled, and after a
    // delay the timer reports it as destroyed.
    if (!(r->flags & kResEnabled)) shipEnableResource(r);
    // A nonzero answer from act ends the call here, before any timer or power test.
    if (r->act && r->act(r, 1) != 0) return 0;
    if (crewReportQuiet() || r->activateDelay == 0) return activate(r, callback, false);
    shipResourceReport(r, kMsgActivate);
    // Drops a pending activation, so a repeated call starts the delay again and its callback
    // replaces the earlier one.
    cancelEvent(r->activateEvent);
    auto* box = static_cast<ResourceBox*>(TRACKED_MALLOC(sizeof(ResourceBox)));
    *box = ResourceBox{r, callback};
    r->activateEvent = EVENT_ADD(resourceActivateTimer, box, static_cast<u32>(r->activateDelay));
    return 0;
}

int shipTurnOffResource(ShipResource* r) { return shipTurnOffResourceThen(r, nullptr); }

int shipTurnOffResourceThen(ShipResource* r, ResourceThen callback) {
    // Sub-resources go off first, even when r itself is already off and the call returns 1.
    for (int i = 0; i < r->subCount; ++i) shipTurnOffResource(r->subResources[i]);
    if (!(r->flags & kResOn)) return 1;
    if (r->act && r->act(r, 0) != 0) {
        cancelEvent(r->activateEvent);
        return 0;
    }
    // Must precede the rebalance, which gives the power back only when the flag is off.
    r->flags &= ~kResOn;
    resourceAdjustHealth(r, 0.0f);
    if (shipGetPlayer()) shipResourceReport(r, kMsgOffline);
    if (callback) callback(r);
    cancelEvent(r->activateEvent);
    return 0;
}

int shipEnableResource(ShipResource* r) {
    if (r->flags & (kResEnabled | kResDestroyed)) return 1;
    r->flags |= kResEnabled;
    r->currentLevel = r->level;
    debug_printf("Enabling resource %s\n", r->name);
    resourceAdjustHealth(r, 0.0f);
    ShipRecord* ship = r->ship;
    if (ship && (r->flags & (kResDisableShip | kResDisableWithShip))) {
        // The last missing resource brings the ship back at the nominal repair rate. While others
        // are still missing the rate only rises by a quarter, up to nominal: 81 of 100 becomes
        // 100, since 101.25 is capped.
        if (!shipHasOtherDisabledLoss(ship, r)) {
            shipEnable(ship);
            ship->repairRate = ship->repairRateNominal;
        } else {
            ship->repairRate = std::min(ship->repairRate * 1.25f, ship->repairRateNominal);
        }
    }
    return 0;
}

int shipDisableResource(ShipResource* r) {
    if (r->flags & kResOn) {
        shipTurnOffResource(r);
        // Marks that it was running when it was lost; the next successful activation clears the
        // mark.
        r->flags |= kResInterrupted;
    }
    if (!(r->flags & kResEnabled)) return 1;
    r->flags &= ~kResEnabled;
    shipResourceReport(r, kMsgDamaged);
    ShipRecord* ship = r->ship;
    if (ship && (r->flags & kResDisableShip)) {
        // The ship is disabled only when no other working resource of this kind is left. Otherwise
        // each loss takes a tenth off the repair rate: 100, 90, 81.
        if (!shipHasOtherEnabledDisabler(ship, r))
            shipDisable(ship);
        else
            ship->repairRate *= 0.9f;
    }
    r->currentLevel = 0;
    resourceAdjustHealth(r, 0.0f);
    return 0;
}

int shipDestroyResource(ShipResource* r) {
    if (r->flags & kResDestroyed) return 1;
    if (r->flags & kResEnabled) {
        // Recorded before shipDisableResource clears kResEnabled, which would lose the
        // information. That call also reports "damaged"; the "destroyed" report below is more
        // urgent, 0 against 5.
        r->flags |= kResDestroyedEnabled;
        shipDisableResource(r);
    }
    r->flags |= kResDestroyed;
    r->health = 0.0f;
    resourceAdjustHealth(r, 0.0f);
    shipResourceReport(r, kMsgDestroyed);
    return 0;
}

// Ignores case and returns the first match, trying each resource before its direct sub-resources.
// Deeper levels are not searched.
ShipResource* shipFindResource(const ShipRecord* ship, const char* name) {
    if (!ship || !name) return nullptr;
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        if (host::equalNoCase(r->name, name)) return r;
        for (int j = 0; j < r->subCount; ++j)
            if (host::equalNoCase(r->subResources[j]->name, name)) return r->subResources[j];
    }
    return nullptr;
}

ShipSystem* shipFindSystem(const ShipRecord* ship, const char* name) {
    if (!ship || !name) return nullptr;
    for (int i = 0; i < ship->systemCount; ++i)
        if (host::equalNoCase(ship->systems[i]->name, name)) return ship->systems[i];
    return nullptr;
}

void shipStartRecharge(ShipResource* r) {
    // A recharge time of 0 means there is nothing to wait for. A second call during a recharge
    // does not restart it.
    if (r->rechargeTime == 0.0f || (r->flags & kResRecharging) || r->rechargeEvent != kNoEvent)
        return;
    r->flags |= kResRecharging;
    r->rechargeStart = host::ticks();
    r->rechargeRemaining = r->rechargeTime;
    scheduleRecharge(r);
}

namespace {

void lifeSupportEvent(void* argument) {
    const auto* box = static_cast<CountdownBox*>(argument);
    // Cleared first, because lifeSupportCountdown begins by cancelling the stored handle and this
    // event has already fired.
    box->ship->lifeSupportEvent = kNoEvent;
    lifeSupportCountdown(box->ship, box->stage);
}

}  // namespace

// The stage is also the message id reported. Each stage schedules the next one; from 18 on the
// waits are 60, 30 and 30 s, so stage 21 comes 120 s later and sets kShipCrewDead. Once life
// support is on, the next stage returns before scheduling and the chain ends.
void lifeSupportCountdown(ShipRecord* ship, int stage) {
    cancelEvent(ship->lifeSupportEvent);
    ShipResource* life = ship->lifeSupport;
    if (!life || (life->flags & kResOn)) return;
    shipResourceReport(life, stage);
    u32 delay;
    switch (stage) {
        case kLifeSupportFirstStage:
            delay = 180000;
            break;
        case 18:
            delay = 60000;
            break;
        case 19:
        case 20:
            delay = 30000;
            break;
        default:
            if (stage >= kLifeSupportLastStage) ship->flags |= kShipCrewDead;
            return;
    }
    auto* box = static_cast<CountdownBox*>(TRACKED_MALLOC(sizeof(CountdownBox)));
    *box = CountdownBox{ship, stage + 1};
    ship->lifeSupportEvent = EVENT_ADD(lifeSupportEvent, box, delay);
}

// Cancels the countdown first, since its box points at the ship. Resources go before generators,
// so resourceFree can still reach the links that generatorFree then releases.
void shipFreeParts(ShipRecord* ship) {
    cancelEvent(ship->lifeSupportEvent);
    repairQueueClear(ship);
    shipFreeDamageAreas(ship);
    for (int i = 0; i < ship->resourceCount; ++i) resourceFree(ship->resources[i]);
    SHIP_FREE(ship->resources);
    ship->resourceCount = 0;
    for (int i = 0; i < ship->systemCount; ++i) {
        ShipSystem* s = ship->systems[i];
        freeAreas(s->areas, s->areaCount);
        SHIP_FREE(s);
    }
    SHIP_FREE(ship->systems);
    ship->systemCount = 0;
    generatorFree(ship->primaryGenerator);
    generatorFree(ship->secondaryGenerator);
    ship->primaryGenerator = ship->secondaryGenerator = nullptr;
    // The named pointers are cleared too; lifeSupportCountdown, for one, tests lifeSupport for
    // null before using it.
    ship->primaryWeapon = ship->secondaryWeapon = ship->impulse = ship->warp = nullptr;
    ship->sensors = ship->comm = ship->lifeSupport = ship->shields = ship->hull = nullptr;
    ship->tractorBeam = ship->probe = ship->cloak = nullptr;
}
