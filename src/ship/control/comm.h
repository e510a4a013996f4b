// The comm list: the ships and space objects that a ship's communications
// station can hail, held by its "Comm" resource (a CommList, made on the
// first entry), and the entry selected.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;

// Appends a ship (type 1) or space object (type 2) once; logs without a
// Comm resource or for another type.
void addCommEntry(ShipRecord* ship, void* pointer, i32 type);
// Removes the entry and closes the gap; the selection stays on an entry
// (0 when the list is empty).
void removeCommEntry(ShipRecord* ship, void* pointer, i32 type);
// Selects an entry; an index outside the list is refused with a debug line.
void shipSetCommSelection(ShipRecord* ship, i32 index);
// A ship that goes away leaves the comm list of every other ship.
void shipRemoveFromCommLists(ShipRecord* ship);
// Frees the resource's list (the ship is freed).
void shipFreeCommList(ShipResource* comm);
