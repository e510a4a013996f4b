/*
 * Connects the AI to the layers below it by filling three constant tables of function pointers and
 * passing their addresses to the setters of the ship, world and ship-agent layers. Small wrappers
 * and lambdas stand between a hook and some of the AI functions. The script interpreter's name
 * mapping goes to the learning files in the same call, so aiInstallHooks has to run before
 * anything that relies on these hooks.
 */
#include "ai/hooks.h"

#include "ai/combat/fire.h"
#include "ai/flight/motion.h"
#include "ai/flight/photon.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tractor.h"
#include "ai/kernel/learning.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/objagent.h"
#include "ai/plans/orderwords.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/mounts.h"
#include "script/intrpret.h"
#include "ship/hooks.h"
#include "space/hooks.h"

namespace {

// The comparison turns the mode bit into 0 or 1. The result of GetShipAI is dereferenced at once,
// so the ship must already have its AI.
int shipImmovable(ShipRecord* ship) { return (GetShipAI(ship)->mode & kAIModeImmovable) != 0; }

int sendWord(ShipRecord* ship, const char* word) {
    // The default argument has kind 0, type None and a null pointer, so every typed getter gives
    // the receiver null. Only words that need no argument are useful here.
    return SendShipAIMessage(ship, word, AIArgument());
}

void* loadAttackPoints(ShipRecord* ship) { return LoadAttackRecord(ship); }

// The torpedo launch asks for a tube it has checked; its point is left as
// it was for any other.
void photonTubePoint(const ShipRecord* ship, int tube, Point3D* out) {
    PhotonTubeWorldPoint(ship, tube, out);
}

void tickTorpedo(ShotRecord* shot) { TickGuidedPhoton(shot); }

}  // namespace

void aiInstallHooks() {
    // Static storage keeps the table alive after this function returns, which matters because the
    // setter gets its address. The designated initializers must stand in the struct's declaration
    // order.
    static constexpr ShipAiHooks kShip = {.initAI = InitAI,
                                          .shutdownAI = ShutdownAI,
                                          .releaseShipAI = ReleaseShipAI,
                                          .loadAttackRecord = loadAttackPoints,
                                          .tickShipAI = TickShipAI,
                                          .updateShipAIMotion = UpdateShipAIMotion,
                                          .aiTimeStep = GetAITimeStep,
                                          .sendShipAIMessage = sendWord,
                                          .findShipByName = FindShipByName,
                                          .makeCameraFollow = MakeCameraFollow,
                                          .makeCameraFollow2 = MakeCameraFollow2,
                                          .makeCameraGoTo = MakeCameraGoTo,
                                          .makeShipGoTo = MakeShipGoTo,
                                          .makeShipFlyInDirection = MakeShipFlyInDirection,
                                          .makeShipWarpOut = MakeShipWarpOut,
                                          .makeShipWarpIn = MakeShipWarpIn,
                                          .shipImmovable = shipImmovable,
                                          .canTractor = CanTractor,
                                          .fireAtCurrentTarget = FireAtCurrentTarget,
                                          .weaponLockPoint = shipWeaponLockPoint,
                                          .startGuidedPhoton = StartGuidedPhoton,
                                          .tickGuidedPhoton = tickTorpedo,
                                          .deleteGuidedPhotonAI = DeleteGuidedPhotonAI,
                                          .photonTubeWorldPoint = photonTubePoint};
    // A lambda without captures converts to a plain function pointer, so it can sit in a constant
    // table.
    static constexpr WorldAiHooks kWorld = {.tickObject = [](SpaceObject* o) { TickObjectAI(o); },
                                            .makeObjectOrbit = MakeObjectOrbit,
                                            .deleteAllObjectAIs = DeleteAllObjectAIs};
    static constexpr ShipAgentHooks kAgent = {
        .orderWord = ShipOrderWord,
        .attackOrderEndPlan = [](RShipIA* agent) { return MakeWaitMidPlan(agent); },
        .registerDeleteHandlers = RegisterAIDeleteHandlers};
    shipSetAiHooks(&kShip);
    worldSetAiHooks(&kWorld);
    shipAgentSetHooks(&kAgent);
    // A learning file looked up before this call is opened under its unmapped path, and
    // FindLearningFile does not read a loaded file again.
    learningSetNameMap(interpretMapName);
}

void aiHooksReset() {
    aiSetStationHooks(nullptr);
    shipAgentSetHooks(nullptr);
    learningSetNameMap(nullptr);
}
