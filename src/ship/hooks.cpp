#include "ship/hooks.h"

#include "shell/frameclock.h"
#include "ship/bridge/display.h"
#include "ship/bridge/target.h"
#include "ship/control/control.h"
#include "ship/control/viewdir.h"
#include "ship/core/condition.h"
#include "ship/core/range.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "space/hooks.h"
#include "space/world/objmgr.h"
#include "toolkit/history.h"

namespace {

// ---- the defaults: ships without agents ----

void noCall() {}
void noShipCall(ShipRecord* /*ship*/) {}
int noShipAnswer(ShipRecord* /*ship*/) { return 0; }
void* noAttackRecord(ShipRecord* /*ship*/) { return nullptr; }
// Without an agent only the ship's own conditions go.
void releaseConditions(ShipRecord* ship) { FreeShipAIConditions(ship); }
// The factor 0.001 turns the frame delta into the step's unit, so a delta of 50 gives 0.05. The
// cast comes first, so the product is formed in double.
double frameSeconds() { return static_cast<double>(gameGetFrameDelta()) * 0.001; }
int noOrder(ShipRecord* /*ship*/, const char* /*word*/) { return 0; }
ShipRecord* noShipNamed(const char* /*name*/) { return nullptr; }
void noFollow(ShipRecord* /*ship*/, double /*distance*/, double /*angle*/) {}
void noFollow2(ShipRecord* /*ship*/, double /*x*/, double /*y*/, double /*z*/) {}
void noGoToOffset(ShipRecord* /*ship*/, const double /*offset*/[3]) {}
void noGoTo(ShipRecord* /*ship*/, const float /*point*/[3]) {}
void noFly(ShipRecord* /*ship*/, const float /*direction*/[3], float /*speed*/) {}
// Neither routine is called or kept. A warp step that waits for the warp routine is therefore not
// reached through this default.
void noWarpOut(ShipRecord* /*ship*/, ShipTurnRoutine /*turn*/, double /*turnValue*/,
               double /*startDelay*/, double /*warp1*/, double /*warp2*/, double /*warp3*/,
               ShipWarpRoutine /*warp*/) {}
// As with noWarpOut, the done routine is not called, so nothing that depends on it follows from
// this call.
void noWarpIn(ShipRecord* /*ship*/, ShipWarpRoutine /*done*/, const double /*arrival*/[3],
              double /*first*/, double /*second*/) {}
// Answers yes for every pair of ships but leaves code unwritten, so a caller that reads it must
// have set it beforehand.
int everyHold(ShipRecord* /*target*/, ShipRecord* /*ship*/, int* /*code*/) { return 1; }
void noFire(ShipRecord* /*ship*/, ShipRecord* /*fallback*/, int /*mask*/) {}
// The answer 0 comes with point untouched; its contents mean something only if the caller filled
// them in itself.
int noLock(ShipRecord* /*ship*/, int /*weapon*/, Point3D* /*point*/) { return 0; }
// Target and tube are ignored. Clearing the agent marks the shot as unguided, which fits the tick
// default shotFlyStraight. A null shot is accepted.
void noGuidance(ShotRecord* shot, ShipRecord* /*target*/, int /*tube*/) {
    if (shot) shot->agent = nullptr;
}
// Drops the pointer without freeing what it points to. That is enough under these defaults, since
// noGuidance gives a shot no agent to own.
void dropGuidance(ShotRecord* shot) {
    if (shot) shot->agent = nullptr;
}

constexpr ShipAiHooks kAiDefaults = {.initAI = noCall,
                                     .shutdownAI = noCall,
                                     .releaseShipAI = releaseConditions,
                                     .loadAttackRecord = noAttackRecord,
                                     .tickShipAI = noShipAnswer,
                                     .updateShipAIMotion = noShipCall,
                                     .aiTimeStep = frameSeconds,
                                     .sendShipAIMessage = noOrder,
                                     .findShipByName = noShipNamed,
                                     .makeCameraFollow = noFollow,
                                     .makeCameraFollow2 = noFollow2,
                                     .makeCameraGoTo = noGoToOffset,
                                     .makeShipGoTo = noGoTo,
                                     .makeShipFlyInDirection = noFly,
                                     .makeShipWarpOut = noWarpOut,
                                     .makeShipWarpIn = noWarpIn,
                                     .shipImmovable = noShipAnswer,
                                     .canTractor = everyHold,
                                     .fireAtCurrentTarget = noFire,
                                     .weaponLockPoint = noLock,
                                     .startGuidedPhoton = noGuidance,
                                     .tickGuidedPhoton = shotFlyStraight,
                                     .deleteGuidedPhotonAI = dropGuidance,
                                     .photonTubeWorldPoint = shotTubeWorldPoint};

// ---- the defaults: a game for one player ----

int notOpen() { return 0; }
// The ship is not looked at, so every ship counts as local, the player's or not.
int localShip(const ShipRecord* /*ship*/) { return 1; }
// The answer 1 is all this gives: neither the ship nor the hit is changed here. The resource
// damage, death and geometry loss defaults below work the same way.
int applyDamage(ShipRecord* /*ship*/, const Hit& /*hit*/) { return 1; }
int applyResourceDamage(ShipResource* /*resource*/, int /*amount*/, bool /*disabling*/) {
    return 1;
}
int applyDeath(ShipRecord* /*ship*/) { return 1; }
int applyLoss(ShipResource* /*resource*/) { return 1; }
void noQss(ShipRecord* /*ship*/, const i32* /*sector*/, const i32* /*system*/) {}
void noShipFlag(ShipRecord* /*ship*/, int /*on*/) {}
void noTractor(ShipRecord* /*ship*/, ShipRecord* /*target*/) {}
void noMount(ShipRecord* /*ship*/, int /*mount*/) {}
void noBeamFireAt(ShipRecord* /*ship*/, int /*mount*/, const Point3D* /*point*/, float /*speed*/) {}
void noTorpedoFireAt(ShipRecord* /*ship*/, int /*mount*/, const Point3D* /*point*/) {}
void noAlert(ShipRecord* /*ship*/, u32 /*level*/) {}
void noTargeting(ShipRecord* /*ship*/, int /*weapon*/, int /*on*/) {}
// Returns 0 and leaves the panel's pixels as they were.
int noBillboard(u8* /*panel*/, int /*width*/, int /*height*/) { return 0; }

constexpr ShipNetHooks kNetDefaults = {.isOpen = notOpen,
                                       .isLocalShip = localShip,
                                       .damageShip = applyDamage,
                                       .damageResource = applyResourceDamage,
                                       .shipDied = applyDeath,
                                       .geometryLoss = applyLoss,
                                       .warpQss = noQss,
                                       .cloakUsed = noShipFlag,
                                       .tractorShip = noTractor,
                                       .warpGfx = noShipFlag,
                                       .zeltorFire = noMount,
                                       .zeltorFireAt = noBeamFireAt,
                                       .photonFireAt = noTorpedoFireAt,
                                       .alertChange = noAlert,
                                       .disabling = noShipFlag,
                                       .targeting = noTargeting,
                                       .fireProbe = noShipCall,
                                       .shipLeaving = noShipCall,
                                       .billboardDraw = noBillboard};

// ---- the defaults: no stations ----

int everySystem(const ShipResource* /*resource*/) { return 1; }
// The name as it stands: a ship's or a space object's.
const char* ownName(const ShipRecord* /*ship*/, const void* target, int kind,
                    float /*distanceSquared*/) {
    // The null test comes before the kind is considered, so no target gives an empty string
    // whatever the kind.
    if (!target) return "";
    // The kind alone decides how the untyped pointer is read: anything other than kScanShip is
    // taken for a SpaceObject. A kind that does not match the pointer would read the wrong type.
    // The ship's name is returned without a copy.
    if (kind == kScanShip) return static_cast<const ShipRecord*>(target)->name;
    return objmgrGetName(static_cast<const SpaceObject*>(target));
}
int noInterface() { return 0; }
// Finds nothing under any name, so callers have to expect a null function.
StationFn noStation(const char* /*name*/) { return nullptr; }

constexpr ShipStationHooks kStationDefaults = {.emergencyPowerOff = noShipCall,
                                               .resetDC = noCall,
                                               .restoreDCValues = noShipCall,
                                               .markPowerDirty = noCall,
                                               .holdDCValues = noCall,
                                               .systemFilter = everySystem,
                                               .targetName = ownName,
                                               .initScanStrings = noCall,
                                               .shutdownScan = noCall,
                                               .deleteObjectives = noShipCall,
                                               .interfaceActive = noInterface,
                                               .exitInterface = noCall,
                                               .findStationFunction = noStation};

// ---- the defaults: no front end ----

void noDispatch(int /*on*/) {}
// Returns 0 and drops speaker, text, media and timeout; nothing is shown or stored.
int noMessage(const char* /*speaker*/, const char* /*text*/, const char* /*media*/,
              int /*timeout*/) {
    return 0;
}
int notSuppressed() { return 0; }

// logMessage is the one entry with a real effect: logged messages still go to the history when
// there is no front end to show them.
constexpr ShipFrontendHooks kFrontendDefaults = {.enableKeyDispatch = noDispatch,
                                                 .suspendKeyDispatch = noDispatch,
                                                 .sayMessage = noMessage,
                                                 .logMessage = historyAddMessage,
                                                 .infobarSuppressed = notSuppressed,
                                                 .showInfobar = noCall};

// ---- the defaults: no game main ----

void noPause(int /*pause*/) {}
void noStationView(BridgeScreen* /*screen*/) {}
void noStationScreen(ShipRecord* /*ship*/, const u8* /*palette*/) {}

constexpr ShipGameHooks kGameDefaults = {.pause = noPause,
                                         .enterSpace = noCall,
                                         .setStationView = noStationView,
                                         .setupStationScreen = noStationScreen};

// The five tables in force. They start from compile-time constants, so the hooks can be called
// before any setter has run.
ShipAiHooks g_ai = kAiDefaults;
ShipNetHooks g_net = kNetDefaults;
ShipStationHooks g_station = kStationDefaults;
ShipFrontendHooks g_frontend = kFrontendDefaults;
ShipGameHooks g_game = kGameDefaults;

// ---- what the ship model gives the space world ----

float shipSpeed(const ShipRecord* ship) { return ship->speed; }

// Gives null both when the ship has no current target and when the target is of another type. The
// type test must come before pointer is handed out, because the caller gets an untyped pointer and
// could not tell a ship from a space object.
const void* targetedSpaceObject(const ShipRecord* ship) {
    const TargetRecord* target = shipGetCurrentTarget(ship);
    return target && target->type == kTargetObject ? target->pointer : nullptr;
}

}  // namespace

// The table is copied, so the caller's struct may go away afterwards, and later changes to it have
// no effect here. It replaces the old table whole: a null member is not filled in from the
// defaults, so a caller that wants to override a few hooks has to supply the others as well. The
// other four setters follow the same rule.
void shipSetAiHooks(const ShipAiHooks* hooks) { g_ai = hooks ? *hooks : kAiDefaults; }
void shipSetNetHooks(const ShipNetHooks* hooks) { g_net = hooks ? *hooks : kNetDefaults; }
void shipSetStationHooks(const ShipStationHooks* hooks) {
    g_station = hooks ? *hooks : kStationDefaults;
}
void shipSetFrontendHooks(const ShipFrontendHooks* hooks) {
    g_frontend = hooks ? *hooks : kFrontendDefaults;
}
void shipSetGameHooks(const ShipGameHooks* hooks) { g_game = hooks ? *hooks : kGameDefaults; }
// The reference is to the table itself, not to a snapshot. After a setter runs, a reference taken
// earlier shows the new functions, while a function pointer copied out of it still names the old
// one.
const ShipAiHooks& shipAiHooks() { return g_ai; }
const ShipNetHooks& shipNetHooks() { return g_net; }
const ShipStationHooks& shipStationHooks() { return g_station; }
const ShipFrontendHooks& shipFrontendHooks() { return g_frontend; }
const ShipGameHooks& shipGameHooks() { return g_game; }

// Null selects the defaults in each setter. The tables are independent, so the order of these
// calls does not matter. No hook is called on the way, so a replaced module gets no notice from
// here.
void shipHooksReset() {
    shipSetAiHooks(nullptr);
    shipSetNetHooks(nullptr);
    shipSetStationHooks(nullptr);
    shipSetFrontendHooks(nullptr);
    shipSetGameHooks(nullptr);
}

void shipInstallHooks() {
    // Static storage keeps the table's address good after this function returns, whether the
    // receiver copies the table or keeps the pointer. The two adapters shipSpeed and
    // targetedSpaceObject give the world plain values, so it need not know the layout of ship or
    // target records.
    static constexpr WorldShipHooks kWorld = {.player = shipGetPlayer,
                                              .shipObject = shipGetObject3D,
                                              .shipFlags = shipGetFlags,
                                              .shipSpeed = shipSpeed,
                                              .targetedSpaceObject = targetedSpaceObject,
                                              .addBlip = shipAddBlip,
                                              .blockShieldsAll = shipBlockShieldsAll,
                                              .addDeleteCallback = shipDeleteCallback,
                                              .removeDeleteCallback = shipRemoveDeleteCallback,
                                              .resetViewDirection = shipResetViewDirection};
    worldSetShipHooks(&kWorld);
}
