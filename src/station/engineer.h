// The engineering station.
// STAND-IN until the module is built: records its calls (for tests).
// Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

struct ShipRecord;

// Returns the ship's systems from emergency power (the repair queue emptied).
void engineerEmergencyPowerOff(ShipRecord* ship);
int engineerEmergencyPowerOffCalls();
// Gives the ship's systems emergency power (the key function; counted).
void engineerEmergencyPowerOn(ShipRecord* ship);
int engineerEmergencyPowerOnCalls();
// The engineering display's damage-control values back to the start.
void engineerResetDC();
// A new player ship's damage-control values come back (nothing yet).
void engineerRestoreDCValues(ShipRecord* ship);
// Marks the engineering power display for redraw (counted).
void engineerMarkPowerDirty();
int engineerMarkPowerDirtyCalls();
struct ShipResource;
// 1 when the resource has damage areas, is the "shields" resource, or has a
// sub-resource that passes.
int engineerSystemFilter(const ShipResource* resource);
void engineerReset();
