// The indexes of a ship's parts in its own lists: a resource among the
// ship's resources (or a sub-resource under one of them), a system among
// its systems, a shield resource among its shield sections. The combat
// records name parts by these indexes, so that they hold for every ship of
// a class and can be stored in files.
//
// HALF_PI and TWO_PI, which the combat processes use, come with the AI's
// vector types (aimath/vector3d.h).
#pragma once

#include "aimath/vector3d.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;

// 1 with the resource's index and -1 for a top-level resource, or the
// owning resource's index and the sub-resource's position under it (the
// first owner in list order); a resource listed at the top level counts as
// top-level. 0 when the ship does not hold it: both outputs -1 and "Resource
// not found for ship <name>" on the debug channel. -1 for a null resource,
// with nothing printed and the outputs left as they were.
int FindResourceIndex(const ShipRecord* ship, const ShipResource* resource, int& resourceIndex,
                      int& subIndex);
// The same for a system: 1 with its index; 0 with -1 and "System not found
// for ship <name>"; -1 for a null system (output untouched).
int FindSystemIndex(const ShipRecord* ship, const ShipSystem* system, int& systemIndex);
// The index of a shield resource in the ship's shield sections; -1 for a
// null resource, or with "Shield not found for ship <name>" when the list
// does not hold it (also when the ship has no shields).
int FindShieldIndex(const ShipRecord* ship, const ShipResource* shield);
