/*
 * Maintains a ship's comm list as an exactly sized array of type and pointer pairs, hung on the
 * kindData of its comm resource. addCommEntry makes the list when needed and reallocates the array
 * for each new entry, while removeCommEntry closes the gap in place and corrects the selection.
 * Both set dirty when the entries change. The entries only refer to ships and objects, so
 * shipRemoveFromCommLists has to run before a ship's memory goes.
 */
#include "ship/control/comm.h"

#include <cstring>

#include "krx/core/debug.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "space/world/objmgr.h"

namespace {

CommList* listOf(const ShipRecord* ship) {
    return ship && ship->comm ? static_cast<CommList*>(ship->comm->kindData) : nullptr;
}

bool validType(i32 type) { return type == kCommShip || type == kCommObject; }

}  // namespace

void addCommEntry(ShipRecord* ship, void* pointer, i32 type) {
    if (!ship) return;
    if (!ship->comm) {
        debug_printf("Ship %s doesn't have communications\n", ship->name);
        return;
    }
    auto* list = listOf(ship);
    if (!list) {
        list = static_cast<CommList*>(TRACKED_MALLOC(sizeof(CommList)));
        *list = CommList{nullptr, 0, 0, 0};
        ship->comm->kindData = list;
    }
    // An entry is the same only if both type and pointer match; a repeat returns quietly and
    // leaves dirty unchanged.
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].type == type && list->entries[i].pointer == pointer) return;
    if (!validType(type)) {
        debug_printf("Invalid comm target given\n");
        return;
    }
    auto* grown = static_cast<CommEntry*>(
        TRACKED_MALLOC(sizeof(CommEntry) * static_cast<size_t>(list->count + 1)));
    if (list->count)
        std::memcpy(grown, list->entries, sizeof(CommEntry) * static_cast<size_t>(list->count));
    grown[list->count] = CommEntry{type, pointer};
    SHIP_FREE(list->entries);
    list->entries = grown;
    ++list->count;
    list->dirty = 1;
    if (type == kCommShip)
        debug_printf("Adding %s ship to comm list\n",
                     pointer ? static_cast<ShipRecord*>(pointer)->name : "");
    else
        debug_printf("Adding %s object to comm list\n",
                     pointer ? objmgrGetName(static_cast<SpaceObject*>(pointer)) : "");
}

void removeCommEntry(ShipRecord* ship, void* pointer, i32 type) {
    CommList* list = listOf(ship);
    if (!list || !validType(type)) return;
    for (int i = 0; i < list->count; ++i) {
        if (list->entries[i].type != type || list->entries[i].pointer != pointer) continue;
        list->dirty = 1;
        // Moves the entries behind the gap down by one: with 4 entries and i = 1, two are moved.
        // For the last entry the size is 0.
        std::memmove(&list->entries[i], &list->entries[i + 1],
                     sizeof(CommEntry) * static_cast<size_t>(list->count - i - 1));
        --list->count;
        break;
    }
    // Selection is an index, so it must stay below count: with 3 entries and selection 2, removing
    // one leaves selection 1.
    if (list->count == 0) {
        SHIP_FREE(list->entries);
        list->selection = 0;
    } else if (list->selection >= list->count) {
        // The selection stays on an entry.
        list->selection = list->count - 1;
    }
}

void shipSetCommSelection(ShipRecord* ship, i32 index) {
    if (!ship) return;
    if (!ship->comm) {
        debug_printf("Ship %s doesn't have communications\n", ship->name);
        return;
    }
    CommList* list = listOf(ship);
    // A ship without a list counts as having 0 entries, so every index is refused and the null
    // list is not reached below.
    const i32 count = list ? list->count : 0;
    if (index < 0 || index >= count) {
        debug_printf("shipSetCommSelection: ship %s: no entry %d in its comm list of %d\n",
                     ship->name, index, count);
        return;
    }
    list->selection = index;
}

void shipRemoveFromCommLists(ShipRecord* ship) {
    // Only entries of type kCommShip are looked for, and the departing ship's own list is left to
    // shipFreeCommList.
    for (ShipRecord* other = shipGetNext(nullptr); other; other = shipGetNext(other))
        if (other != ship && other->comm) removeCommEntry(other, ship, kCommShip);
}

void shipFreeCommList(ShipResource* comm) {
    auto* list = comm ? static_cast<CommList*>(comm->kindData) : nullptr;
    if (!list) return;
    SHIP_FREE(list->entries);
    SHIP_FREE(list);
    comm->kindData = nullptr;
}
