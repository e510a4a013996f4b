/*
 * Empty bodies let callers link and run with no squadron state changing.
 */
#include "ai/planner/squadron.h"

void TickSquadrons() {}

void RemoveShipFromSquadrons(ShipRecord* /*ship*/) {}
