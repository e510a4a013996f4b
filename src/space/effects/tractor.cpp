#include "space/effects/tractor.h"

#include "ship/core/ship.h"

namespace {
int g_updates = 0;
int g_marker = 0;  // what a ship's visual points at while it has one
}

void tractorInit() {}
void tractorExit() {}
void tractorCreate(ShipRecord* ship, ShipRecord* /*target*/) {
    if (ship) ship->tractorVisual = &g_marker;
}
void tractorDelete(ShipRecord* ship) {
    if (ship) ship->tractorVisual = nullptr;
}
void tractorUpdateAll() { ++g_updates; }
void tractorDrawAll() {}
int tractorStandInUpdates() { return g_updates; }
void tractorStandInReset() { g_updates = 0; }
