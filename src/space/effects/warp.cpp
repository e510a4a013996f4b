/*
 * Keeps one maximum factor for all ships, initially 10; the init, exit and animation functions do
 * nothing.
 */
#include "space/effects/warp.h"

namespace {
float g_maxFactor = 10.0f;
}

void warpAnimateEffects(int /*pass*/) {}
float warpGetMaxFactor(const ShipRecord* /*ship*/) { return g_maxFactor; }
void warpStandInSetMaxFactor(float factor) { g_maxFactor = factor; }
void warpStandInReset() { g_maxFactor = 10.0f; }
void warpInit() {}
void warpExit() {}
