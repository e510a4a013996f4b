// The ship module's start-up and shutdown, the ship catalogue and the
// sub-target order.
//
// shipInit (the once-only module set-up) registers the module's hooks and
// callbacks and fills its fixed tables; shipInitData reads the ship data:
// the defaults, the catalogue of "ships/*/*.shp" (sorted by display name
// without regard to case), the targeting graphics and "ships/suborder.txt".
// Each of the four runs once until its counterpart undoes it.
#pragma once

#include "host/types.h"

struct Object3D;
struct Sprite3D;

// Sub-target kinds.
constexpr i32 kSubtargetResource = 1;
constexpr i32 kSubtargetSystem = 2;

void shipInit();
void shipExit();
void shipInitData();
void shipExitData();

// Lists "ships": no directory there ends the program ("No ships
// directory!").
void shipScanCatalogue();

// The sub-target order: names, with their kinds and count.
const char* const* shipGetSubtargetOrder(const i32** kinds, int* count);

// What the bridge display takes from the start-up.
Sprite3D* shipBeamLockSprite();
Sprite3D* shipTorpedoLockSprite();
const u8* shipCrosshair(int* width, int* height);
Object3D* shipGhostObject();

// Everything back to the start without the shutdown's calls (tests).
void shipCatalogReset();
