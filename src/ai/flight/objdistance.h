// The distance between two ships as the AI measures it: between the
// positions of their 3D objects, in double precision.
#pragma once

struct ShipRecord;

// Both ships must have their 3D objects.
double AIObjectDistance(const ShipRecord* a, const ShipRecord* b);
