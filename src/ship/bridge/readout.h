// Ship-resource readouts: small computations over a resource and its
// power links that the engineering, helm and scan readouts show. A
// resource with sub-resources reads as their average. The level limit
// (`getResourceLevelLimit`) is the ship model's, in ship/core/resource.h.
#pragma once

#include "host/types.h"

struct ShipResource;

// The sum of the maxima of all the resource's links (0 without links).
i32 sumResourceLinks(const ShipResource* resource);
// 0.0 for null; the resource's efficiency, or the average over its
// sub-resources. A resource whose own flags have 0x20 (hidden) counts none
// of them and reads 0.0.
float getResourceEfficiency(const ShipResource* resource);
// Moves the requested level to `level`: the resource's own, or that of
// every sub-resource that is on.
void setResourceLevel(ShipResource* resource, i32 level);
// The current level (or the average of the sub-resources that are on),
// with the requested level, capacity, powered amount and level limit in
// the outputs that are given (each may be null); spare is always 0. -1
// for a null resource.
i32 getResourceReadout(const ShipResource* resource, i32* requested, i32* capacity, i32* powered,
                       i32* limit, i32* spare);
