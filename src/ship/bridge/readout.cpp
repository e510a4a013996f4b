/*
 * Works out what a ship resource reads as: its own values when it has no sub-resources, otherwise
 * figures combined from theirs, skipping empty slots. Only setResourceLevel changes anything, and
 * it does so by handing shipAdjustResourceLevel a difference instead of storing the level.
 */
#include "ship/bridge/readout.h"

#include <algorithm>
#include <cstdint>

#include "ship/core/resource.h"

namespace {

bool isOn(const ShipResource* r) { return (r->flags & kResOn) != 0; }

void put(i32* out, i32 value) {
    if (out) *out = value;
}

// Values read from ship files are summed in 64 bits: a sum is held to the
// 32-bit range, an average of 32-bit values always fits.
i32 average(i64 sum, i32 n) { return static_cast<i32>(sum / n); }

}  // namespace

i32 sumResourceLinks(const ShipResource* r) {
    if (!r) return 0;
    i64 sum = 0;
    for (int i = 0; i < r->linkCount; ++i)
        if (const PowerLink* link = r->links[i]) sum += link->maximum;
    return saturateToI32(sum);
}

float getResourceEfficiency(const ShipResource* r) {
    if (!r) return 0.0f;
    if (r->subCount <= 0) return shipResourceEfficiency(r);
    // A hidden parent counts none of its sub-resources: 0.0 rather than 0 / 0.
    if (r->flags & kResHidden) return 0.0f;
    float sum = 0.0f;
    int counted = 0;
    for (int i = 0; i < r->subCount; ++i) {
        if (!r->subResources[i]) continue;
        sum += shipResourceEfficiency(r->subResources[i]);
        ++counted;
    }
    return counted ? sum / static_cast<float>(counted) : 0.0f;
}

void setResourceLevel(ShipResource* r, i32 level) {
    if (!r) return;
    if (r->subCount <= 0) {
        // The call takes a change, not a target: going from 30 to 50 passes 20.
        shipAdjustResourceLevel(r, level - r->currentLevel);
        return;
    }
    for (int i = 0; i < r->subCount; ++i) {
        ShipResource* sub = r->subResources[i];
        if (sub && isOn(sub)) shipAdjustResourceLevel(sub, level - sub->currentLevel);
    }
}

i32 getResourceReadout(const ShipResource* r, i32* requested, i32* capacity, i32* powered,
                       i32* limit, i32* spare) {
    if (!r) return -1;
    put(spare, 0);
    if (r->subCount <= 0) {
        put(requested, isOn(r) ? r->level : 0);
        put(capacity, isOn(r) ? r->capacity : 0);
        put(limit, getResourceLevelLimit(r));
        put(powered, shipResourcePoweredAmount(r));
        return r->currentLevel;
    }
    const i32 n = r->subCount;
    i64 poweredSum = 0, limitSum = 0;
    // Counts the sub-resources that are on; it is the divisor for the three sums below, while the
    // powered amount and the limit take in those that are off too.
    i32 on = 0;
    i64 requestedSum = 0, capacitySum = 0, levelSum = 0;
    for (int i = 0; i < n; ++i) {
        const ShipResource* sub = r->subResources[i];
        if (!sub) continue;
        poweredSum += shipResourcePoweredAmount(sub);
        limitSum += getResourceLevelLimit(sub);
        if (!isOn(sub)) continue;
        ++on;
        requestedSum += sub->level;
        capacitySum += sub->capacity;
        levelSum += sub->currentLevel;
    }
    // These two are divided by n, the others by the number that are on. With four sub-resources of
    // limit 100, two of them on at level 50, the limit reads 400 / 4 = 100 and the level 100 / 2 =
    // 50.
    put(powered, average(poweredSum, n));
    put(limit, average(limitSum, n));
    // Nothing on would mean dividing by zero. The powered amount and the limit have already been
    // written and stay valid.
    if (on == 0) {
        put(requested, 0);
        put(capacity, 0);
        return 0;
    }
    put(requested, average(requestedSum, on));
    put(capacity, average(capacitySum, on));
    return average(levelSum, on);
}
