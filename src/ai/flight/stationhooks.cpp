/*
 * Keeps one shared table of shield-placing calls, which holds functions that do nothing until
 * others are set.
 */
#include "ai/flight/stationhooks.h"

namespace {

void noShieldPosition(ShieldRecord*, const Point3D&) {}
void noShieldOrientation(ShieldRecord*, const Matrix3&) {}

constexpr AiStationHooks kStationDefaults = {.shieldSetPosition = noShieldPosition,
                                             .shieldSetOrientation = noShieldOrientation};

AiStationHooks g_station = kStationDefaults;

}  // namespace

void aiSetStationHooks(const AiStationHooks* hooks) {
    // The table is copied, so the caller's own need not outlive the call.
    g_station = hooks ? *hooks : kStationDefaults;
}

const AiStationHooks& aiStationHooks() { return g_station; }
