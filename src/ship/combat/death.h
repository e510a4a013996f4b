// Death of a ship and blowing resources off its model.
// STAND-IN until the module is built: the functions only record their calls
// (for tests). Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

struct ShipRecord;
struct ShipResource;

void shipKill(ShipRecord* ship);
void shipBlowOffResource(ShipResource* resource);

struct ShipDeathCall {
    const char* function;
    const void* subject;  // the ship or the resource
};
const std::vector<ShipDeathCall>& shipDeathCalls();
void shipDeathReset();
