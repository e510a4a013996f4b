// Squadrons of computer ships.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

struct ShipRecord;

void TickSquadrons();
// The deleted ship leaves the squadron it belongs to.
void RemoveShipFromSquadrons(ShipRecord* ship);
