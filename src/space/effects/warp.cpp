#include "space/effects/warp.h"

void warpAnimateEffects(int /*pass*/) {}
float warpGetMaxFactor(const ShipRecord* /*ship*/) { return 10.0f; }
