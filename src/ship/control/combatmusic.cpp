/*
 * Keeps a growable table of the ships fighting the player and steers the music level from it by
 * timed events. shipCombatRegister turns a shot into shipCombatAdd, which renews the ship's expiry
 * and makes sure an evaluation is due. evaluate drops expired slots, sets a level and schedules
 * itself again; once the table is empty it waits, may raise the level once more and hands over to
 * calmDown. They share g_combat, whose evaluation handle tells shipCombatAdd whether to start an
 * evaluation or move the pending one.
 */
#include "ship/control/combatmusic.h"

#include <cstring>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "media/music.h"
#include "shell/event.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"

namespace {

constexpr u32 kVital = kResDeathCondition;
constexpr float kWinning = 0.5f;
constexpr float kLosing = -0.2f;
constexpr int kHighBase = 5;
constexpr int kLowBase = 1;

struct CombatSlot {
    ShipRecord* ship;  // null: free
    u32 expiry;        // ms of the system tick
};

struct CombatState {
    CombatSlot* slots = nullptr;
    int capacity = 0;
    EventHandle evaluation = kNoEvent;
    EventHandle calmDown = kNoEvent;
    bool waiting = false;
    int remembered = -1;  // the level before the fight; -1 none
    u32 delay = 0;
};

CombatState g_combat;

// The signed difference survives a wrap of the tick counter: with expiry 0x10 and now 0xFFFFFFF0
// it is -32, so the slot still lives, where a plain now >= expiry would drop it.
bool expired(const CombatSlot& slot, u32 now) { return static_cast<i32>(now - slot.expiry) >= 0; }

// The mean health of the ship's vital resources and sub-resources; a ship
// without any counts as whole.
float vitalHealth(const ShipRecord* ship) {
    float sum = 0.0f;
    int count = 0;
    // A sub-resource counts by its own flag, even under a parent that is not vital, and weighs the
    // same as a resource: 1.0 and 0.5 give 0.75.
    auto add = [&](const ShipResource* r) {
        if (!(r->flags & kVital)) return;
        sum += r->health;
        ++count;
    };
    for (int i = 0; i < ship->resourceCount; ++i) {
        const ShipResource* r = ship->resources[i];
        add(r);
        for (int j = 0; j < r->subCount; ++j) add(r->subResources[j]);
    }
    return count > 0 ? sum / static_cast<float>(count) : 1.0f;
}

bool calm(int level) { return level <= kLowBase || level == kHighBase; }

void evaluate(void*);
void calmDown(void*);

void scheduleEvaluation(u32 delay) { g_combat.evaluation = EVENT_ADD(evaluate, nullptr, delay); }

void evaluate(void*) {
    g_combat.evaluation = kNoEvent;
    const u32 now = host::ticks();
    int live = 0;
    float sum = 0.0f;
    for (int i = 0; i < g_combat.capacity; ++i) {
        CombatSlot& slot = g_combat.slots[i];
        if (!slot.ship) continue;
        if (expired(slot, now)) {
            slot.ship = nullptr;
            continue;
        }
        ++live;
        sum += vitalHealth(slot.ship);
    }
    const int playing = musicGetCurrentLevel();
    // Stays in the set of levels now playing: 6 to 8 from above 4, otherwise 2 to 4.
    const int base = playing > 4 ? kHighBase : kLowBase;
    if (live == 0) {
        // An empty table is handled over several passes. The first waits out the delay; a later
        // one that finds base + 2 raises it to base + 3 for kCombatFinale ms, and one that finds
        // another level schedules calmDown and no further evaluation.
        if (!g_combat.waiting) {
            g_combat.waiting = true;
            scheduleEvaluation(g_combat.delay);
        } else if (playing == base + 2) {
            musicSetLevel(base + 3);
            scheduleEvaluation(kCombatFinale);
        } else {
            g_combat.calmDown = EVENT_ADD(calmDown, nullptr, kCombatCalmDown);
            g_combat.waiting = false;
        }
        return;
    }
    if (playing <= 0 || playing == kLowBase || playing == kHighBase) {
        musicSetLevel(base + 2);
    } else {
        const float mean = sum / static_cast<float>(live);
        const ShipRecord* player = shipGetPlayer();
        // Without a player ship nobody is ahead.
        const float d = (player ? vitalHealth(player) : mean) - mean;
        // Both limits are strict. A player at 0.9 against a mean of 0.3 is 0.6 ahead and gets base
        // + 3; 0.4 against 0.7 is -0.3 and gets base + 1.
        musicSetLevel(d > kWinning ? base + 3 : d < kLosing ? base + 1 : base + 2);
    }
    scheduleEvaluation(kCombatEvaluation);
    g_combat.waiting = false;
}

void calmDown(void*) {
    g_combat.calmDown = kNoEvent;
    // When the two readings of the level differ, the music is left alone; the remembered level is
    // forgotten either way.
    if (musicGetLevel() == musicGetCurrentLevel()) {
        if (g_combat.remembered >= 0)
            musicSetLevel(g_combat.remembered);
        else
            musicSetMaxLevel();
    }
    g_combat.remembered = -1;
}

CombatSlot* slotOfShip(const ShipRecord* ship) {
    for (int i = 0; i < g_combat.capacity; ++i)
        if (g_combat.slots[i].ship == ship) return &g_combat.slots[i];
    return nullptr;
}

CombatSlot* freeSlot() {
    // Null marks a free slot, so a search for null finds one to reuse before the table grows.
    // Growth moves the table, which makes slot pointers taken earlier invalid.
    if (CombatSlot* slot = slotOfShip(nullptr)) return slot;
    const int grown = g_combat.capacity + kCombatTableGrowth;
    auto* slots =
        static_cast<CombatSlot*>(TRACKED_MALLOC(sizeof(CombatSlot) * static_cast<size_t>(grown)));
    for (int i = 0; i < grown; ++i) slots[i] = CombatSlot{nullptr, 0};
    if (g_combat.capacity > 0)
        std::memcpy(slots, g_combat.slots,
                    sizeof(CombatSlot) * static_cast<size_t>(g_combat.capacity));
    SHIP_FREE(g_combat.slots);
    g_combat.slots = slots;
    const int first = g_combat.capacity;
    g_combat.capacity = grown;
    return &g_combat.slots[first];
}

}  // namespace

void shipCombatRegister(ShipRecord* firer) {
    const TargetRecord* target = firer ? firer->target : nullptr;
    if (!target || target->type != 1 || !target->pointer) return;
    auto* other = static_cast<ShipRecord*>(target->pointer);
    const ShipRecord* player = shipGetPlayer();
    if (firer == player)
        shipCombatAdd(other);
    else if (other == player)
        shipCombatAdd(firer);
}

void shipCombatAdd(ShipRecord* ship) {
    if (!ship || ship == shipGetPlayer() || (ship->flags & kShipFriendly)) return;
    const u32 expiry = host::ticks() + kCombatLifetime;
    if (CombatSlot* slot = slotOfShip(ship)) {
        slot->expiry = expiry;
    } else {
        *freeSlot() = CombatSlot{ship, expiry};
    }
    if (g_combat.evaluation == kNoEvent) {
        const int playing = musicGetCurrentLevel();
        // A fight that starts while fight music still plays must not overwrite the remembered
        // level, or the music would later calm down to a fight level.
        if (calm(playing)) g_combat.remembered = playing;
        scheduleEvaluation(kCombatEvaluation);
    } else {
        // The pending evaluation may be waiting out a long delay; a new shot moves it to one
        // second from now.
        EVENT_RESCHEDULE(g_combat.evaluation, kCombatEvaluation);
    }
    g_combat.waiting = false;
    eventCancel(g_combat.calmDown);
}

void shipCombatRemove(const ShipRecord* ship) {
    if (!ship) return;
    // The events stay as they are: the next evaluation finds the slot empty.
    if (CombatSlot* slot = slotOfShip(ship)) slot->ship = nullptr;
}

void shipSetCombatMusicDelay(u32 ms) { g_combat.delay = ms; }
u32 shipGetCombatMusicDelay() { return g_combat.delay; }

int shipCombatCount() {
    int n = 0;
    for (int i = 0; i < g_combat.capacity; ++i)
        if (g_combat.slots[i].ship) ++n;
    return n;
}

void shipCombatFree() {
    eventCancel(g_combat.evaluation);
    eventCancel(g_combat.calmDown);
    SHIP_FREE(g_combat.slots);
    // The loops over the slots are bounded by capacity alone, so it must drop to 0 with the table.
    g_combat.capacity = 0;
    g_combat.waiting = false;
}

// The event module's reset frees the events themselves.
void shipCombatReset() {
    SHIP_FREE(g_combat.slots);
    g_combat = CombatState{};
}
