/*
 * Defines the effect animation entry with an empty body that ignores its pass.
 */
#include "space/warp.h"

void warpAnimateEffects(int /*pass*/) {}
