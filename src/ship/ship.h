// The ship model as the game main and the frame tick call it: the update
// (ship/core/update.h), the module's start-up (ship/core/catalog.h),
// creation (ship/core/create.h), death (ship/combat/death.h), the drawing
// (ship/bridge/shipdraw.h, ship/bridge/display.h) and collisions
// (ship/combat/collide.h).
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/bridge/display.h"
#include "ship/bridge/shipdraw.h"
#include "ship/bridge/target.h"
#include "ship/combat/collide.h"
#include "ship/combat/death.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
