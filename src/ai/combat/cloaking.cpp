/*
 * Keeps the decision to cloak apart from the act. The leaf routines and the two setters only
 * change wish bits in the agent's mode word; MonitorCloaking reads those bits with the ship's
 * flags and timers and calls shipCloak or shipDecloak. A wish therefore waits until the monitor
 * can act on it or the opposite wish replaces it.
 */
#include "ai/combat/cloaking.h"

#include <cmath>

#include "ai/flight/shipagent.h"
#include "ai/flight/timestep.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/control/cloak.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

bool cloakingOrCloaked(const ShipRecord* ship) {
    return (ship->flags & (kShipCloaking | kShipCloaked)) != 0;
}
bool decloakingOrVisible(const ShipRecord* ship) {
    return (ship->flags & (kShipDecloaking | kShipVisible)) != 0;
}

// Uncloaking hands the weapons back.
void decloakArmed(ShipRecord* ship) {
    shipDecloak(ship);
    if (ship->primaryWeapon) shipTurnOnResource(ship->primaryWeapon);
    if (ship->secondaryWeapon) shipTurnOnResource(ship->secondaryWeapon);
}

RShipIA* agentOf(ShipRecord* ship) { return ship ? GetShipAI(ship) : nullptr; }

}  // namespace

void SetCloakWanted(RShipIA* agent) {
    if (!agent) return;
    agent->mode = (agent->mode | kAIModeCloakWanted) & ~kAIModeUncloakWanted;
}

void SetUncloakWanted(RShipIA* agent) {
    if (!agent) return;
    // The monitor tests the cloak wish first, so a cloak bit left set here would keep the uncloak
    // wish from being reached.
    agent->mode = (agent->mode | kAIModeUncloakWanted) & ~kAIModeCloakWanted;
}

int IsCloseToSideways(const ShipRecord* ship, const ShipRecord* other) {
    if (!ship || !other || !ship->object || !other->object) return 0;
    const Vector3d forward = Matrix3d(ship->object->orientation.m).Column(2);
    const Point3D& a = ship->object->position;
    const Point3D& b = other->object->position;
    Vector3d u(b.x - a.x, b.y - a.y, b.z - a.z);
    u.Normalize();
    // The sign is dropped, so ahead and astern count alike. Two ships at the same point give a
    // zero direction and so a 1.
    return std::fabs(forward.Dot(u)) < 0.3 ? 1 : 0;
}

int CloakFadeSteps(const ShipRecord* ship) {
    if (!ship || !ship->cloak || (ship->flags & kShipVisible) || !ship->object) return 0;
    // The cast drops the fraction: opacity 0.51 gives 35.2, so 35 steps. Opacity 1.0 gives -4,
    // returned as 0.
    const int steps = static_cast<int>((0.95 - ship->object->opacity) * 80.0);
    return steps < 0 ? 0 : steps;
}

double TimeToVisible(const ShipRecord* ship) {
    if (!ship) return 0.0;
    double t = CloakFadeSteps(ship) * GetAITimeStep();
    // With 35 fade steps of 0.1 s, a 10 s recloak time and 4 s uncloaked, the answer is 3.5 + 6 =
    // 9.5 s.
    if (cloakingOrCloaked(ship) && ship->minTimeToRecloak > ship->secondsUncloaked)
        t += ship->minTimeToRecloak - ship->secondsUncloaked;
    return t;
}

i16 RCloakShip::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    SetCloakWanted(agentOf(LeafShip(input, 0)));
    return kSucceeded;
}

i16 RCloakShipWhenNotFacing::Routine(RRSVarList* input, RRSVarList* /*output*/,
                                     RProcess* /*self*/) {
    ShipRecord* ship = LeafShip(input, 0);
    if (!IsCloseToSideways(ship, LeafShip(input, 1))) return kRunning;
    SetCloakWanted(agentOf(ship));
    debug_printf("Cloak - CloseToSideways SUCCEEDED\n");
    return kSucceeded;
}

i16 RUncloakShip::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    SetUncloakWanted(agentOf(LeafShip(input, 0)));
    return kSucceeded;
}

i16 TimeToDecloak::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    const double t = TimeToVisible(LeafShip(input, 0));
    if (TimeToDecloak* me = Fields(self)) me->timeToVisible = t;
    return kRunning;
}

i16 MonitorCloaking::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->cloak) return kRunning;
    // The order of the tests is the priority. The two standing orders come before the time limit,
    // so a ship told to stay cloaked is not forced out by it, and they leave pending wishes
    // untouched.
    if (agent->mode & kAIModeStayCloaked) {
        if (decloakingOrVisible(ship)) shipCloak(ship);
    } else if (agent->mode & kAIModeStayUncloaked) {
        if (cloakingOrCloaked(ship)) decloakArmed(ship);
    } else if ((ship->flags & kShipCloaked) && ship->maxTimeCloaked <= ship->secondsCloaked) {
        decloakArmed(ship);
        debug_printf("%s cloaked too long (%7.2f > %7.2f) - cloaking turning off\n", ship->name,
                     static_cast<double>(ship->secondsCloaked),
                     static_cast<double>(ship->maxTimeCloaked));
    } else if (agent->mode & kAIModeCloakWanted) {
        // The bit is cleared only when acted on, so a wish made too early waits here until the
        // recloak time is up.
        if (decloakingOrVisible(ship) && ship->minTimeToRecloak <= ship->secondsUncloaked) {
            agent->mode &= ~kAIModeCloakWanted;
            shipCloak(ship);
        }
    } else if (agent->mode & kAIModeUncloakWanted) {
        if (cloakingOrCloaked(ship)) {
            agent->mode &= ~kAIModeUncloakWanted;
            decloakArmed(ship);
        }
    }
    return kRunning;
}
