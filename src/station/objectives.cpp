/*
 * Keeps a ship's objectives in one list block that hangs from the ship, with an array of entries
 * that own their copies of name and text. The calls that alter an entry find it by name first, and
 * each change marks the list as changed so that the station draws it again. The first add makes
 * the block; deleting single entries leaves it in place even when it is empty, and
 * commDeleteObjectives frees it and clears the ship's pointer.
 */
#include "station/objectives.h"

#include <cstdint>

#include "host/files.h"
#include "krx/core/alloc.h"
#include "ship/core/ship.h"

namespace {

ShipObjectives* listOf(const ShipRecord* ship) {
    return ship ? static_cast<ShipObjectives*>(ship->objectives) : nullptr;
}

// The result points into the array, so it holds only until the next add may move the array or a
// deletion shifts the entries.
ObjectiveEntry* find(ShipObjectives* list, const char* name) {
    if (!list || !name) return nullptr;
    for (int i = 0; i < list->count; ++i)
        if (host::equalNoCase(list->entries[i].name, name)) return &list->entries[i];
    return nullptr;
}

}  // namespace

ShipObjectives* commGetObjectives(const ShipRecord* ship) { return listOf(ship); }

int commAddObjective(ShipRecord* ship, const char* name, const char* text, int visible) {
    if (!ship || !name) return 0;
    ShipObjectives* list = listOf(ship);
    if (!list) {
        list = static_cast<ShipObjectives*>(TRACKED_CALLOC(1, sizeof(ShipObjectives)));
        list->changed = 1;
        ship->objectives = list;
    }
    if (!text) text = "";
    // A repeated name keeps the spelling it was first added with; only text, visibility and state
    // are set again.
    if (ObjectiveEntry* e = find(list, name)) {
        TRACKED_FREE(e->text);
        e->text = TRACKED_STRDUP(text);
        e->visible = static_cast<i16>(visible);
        e->state = kObjectiveAdded;
    } else {
        if (list->count == INT16_MAX) return 0;  // the count is 16-bit
        // An array emptied by deletions is grown again, not replaced.
        list->entries = static_cast<ObjectiveEntry*>(TRACKED_REALLOC(
            list->entries, static_cast<size_t>(list->count + 1) * sizeof(ObjectiveEntry)));
        ObjectiveEntry& added = list->entries[list->count];
        added.name = TRACKED_STRDUP(name);
        added.text = TRACKED_STRDUP(text);
        added.state = kObjectiveAdded;
        added.visible = static_cast<i16>(visible);
        ++list->count;
    }
    list->changed = 1;
    return 1;
}

int commDeleteObjective(ShipRecord* ship, const char* name) {
    ShipObjectives* list = listOf(ship);
    ObjectiveEntry* e = find(list, name);
    if (!e) return 0;
    TRACKED_FREE(e->name);
    TRACKED_FREE(e->text);
    const int index = static_cast<int>(e - list->entries);
    // Closes the gap and keeps the order: deleting entry 1 of 4 moves entries 2 and 3 down by one.
    // The array keeps its size until the next add.
    for (int i = index; i + 1 < list->count; ++i) list->entries[i] = list->entries[i + 1];
    --list->count;
    list->changed = 1;
    return 1;
}

int commSetObjectiveState(ShipRecord* ship, const char* name, int state) {
    ShipObjectives* list = listOf(ship);
    ObjectiveEntry* e = find(list, name);
    if (!e) return 0;
    e->state = static_cast<i16>(state);
    list->changed = 1;
    return 1;
}

int commSetObjectiveVisible(ShipRecord* ship, const char* name, int visible) {
    ShipObjectives* list = listOf(ship);
    ObjectiveEntry* e = find(list, name);
    if (!e) return 0;
    e->visible = static_cast<i16>(visible);
    list->changed = 1;
    return 1;
}

int commDeleteObjectives(ShipRecord* ship) {
    if (!ship) return 0;
    ShipObjectives* list = listOf(ship);
    if (!list) return 1;
    if (list->entries) {
        for (int i = list->count - 1; i >= 0; --i) {
            TRACKED_FREE(list->entries[i].name);
            TRACKED_FREE(list->entries[i].text);
        }
        TRACKED_FREE(list->entries);
    }
    TRACKED_FREE(list);
    // With the pointer cleared, the next add starts a new list.
    ship->objectives = nullptr;
    return 1;
}
