// Scan readouts of the science station, over the distance and range band
// of ship/core/range.h (the science kinds of targets are there too).
// STAND-IN until the station is built: scanInitStrings and scanShutdown
// (the scanner texts) do nothing; scanGetTargetName gives the name as it
// stands (a ship's or a space object's).
// Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include "ship/core/range.h"

struct ShipRecord;

void scanInitStrings();
void scanShutdown();
// The target's name as the ship's sensors report it (kind 0x20 a ship,
// 0x80 a space object).
const char* scanGetTargetName(const ShipRecord* ship, const void* target, int kind);
