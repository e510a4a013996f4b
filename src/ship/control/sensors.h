// The sensor flicker and the target band. While the shields are blocked
// (fog), the player's weak sensors lose the current target now and then:
// it moves to the saved slots and comes back after half a second or so.
// Every ship's target band is refreshed from the range and the sensors'
// efficiency, and a target that left the star system or became invalid
// is dropped.
#pragma once

#include "host/types.h"
#include "ship/core/ship.h"

// A target is hidden when randomNext() x efficiency / 32767 is below this.
constexpr float kFlickerChance = 0.05f;
constexpr u32 kFlickerMinHide = 500;  // ms, plus up to 500 more

// The flicker (player's ship only, while the shields are blocked), then
// shipUpdateTargetBand for the target and the saved target (every ship).
void shipSensorFlicker(ShipRecord* ship);
// `slot` is &ship->target or &ship->savedTarget.
void shipUpdateTargetBand(ShipRecord* ship, TargetRecord** slot);
void shipSensorsReset();
