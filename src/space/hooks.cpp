/*
 * Holds two tables of function pointers through which the space world calls the ship and AI
 * layers. Both start out filled with functions that do nothing or return null or zero, so a
 * default can be called without a null check. Setting a table replaces the current one, and the
 * accessors return references to the live tables.
 */
#include "space/hooks.h"

namespace {

ShipRecord* noPlayer() { return nullptr; }
Object3D* noObject(const ShipRecord* /*ship*/) { return nullptr; }
u32 noFlags(const ShipRecord* /*ship*/) { return 0; }
float noSpeed(const ShipRecord* /*ship*/) { return 0.0f; }
const void* noTarget(const ShipRecord* /*ship*/) { return nullptr; }
void noBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
            int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}
void noShields(int /*on*/) {}
void noCallback(void (* /*callback*/)(ShipRecord* ship)) {}
void noViewDirection() {}

void noTick(SpaceObject* /*object*/) {}
void noOrbit(SpaceObject* /*object*/, SpaceObject* /*centre*/, const Point3D* /*axis*/,
             const Point3D* /*reference*/, float /*a*/, float /*b*/, float /*ignored*/,
             float /*period*/, const Point3D* /*spinAxis*/, float /*spinPeriod*/) {}
void noAgents() {}

constexpr WorldShipHooks kShipDefaults = {.player = noPlayer,
                                          .shipObject = noObject,
                                          .shipFlags = noFlags,
                                          .shipSpeed = noSpeed,
                                          .targetedSpaceObject = noTarget,
                                          .addBlip = noBlip,
                                          .blockShieldsAll = noShields,
                                          .addDeleteCallback = noCallback,
                                          .removeDeleteCallback = noCallback,
                                          .resetViewDirection = noViewDirection};
constexpr WorldAiHooks kAiDefaults = {
    .tickObject = noTick, .makeObjectOrbit = noOrbit, .deleteAllObjectAIs = noAgents};

// Copied from constant tables, so the hooks are ready before any run-time initialiser could call
// them.
WorldShipHooks g_ship = kShipDefaults;
WorldAiHooks g_ai = kAiDefaults;

}  // namespace

// Copies the whole struct, so the caller's table need not outlive the call. Members are not merged
// with the defaults: one left null stays null.
void worldSetShipHooks(const WorldShipHooks* hooks) { g_ship = hooks ? *hooks : kShipDefaults; }
void worldSetAiHooks(const WorldAiHooks* hooks) { g_ai = hooks ? *hooks : kAiDefaults; }
const WorldShipHooks& worldShipHooks() { return g_ship; }
const WorldAiHooks& worldAiHooks() { return g_ai; }

void worldHooksReset() {
    worldSetShipHooks(nullptr);
    worldSetAiHooks(nullptr);
}
