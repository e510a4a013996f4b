// Cloaking and decloaking a ship. The fades run in the ship update, which
// calls the completions when they finish; cloaking starts when the Cloak
// resource is on (at once, or when its activation completes) and its use
// behaviour allows it.
#pragma once

struct ShipRecord;

// Whether the ship has a Cloak resource at all (false for none).
bool shipHasCloak(const ShipRecord* ship);
void shipCloak(ShipRecord* ship);
void shipDecloak(ShipRecord* ship);
void shipCloakComplete(ShipRecord* ship);
void shipDecloakComplete(ShipRecord* ship);
