#include "space/effects/warp.h"

void warpAnimateEffects(int /*pass*/) {}
