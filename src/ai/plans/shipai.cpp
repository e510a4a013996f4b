/*
 * Gives ships their AI agents, runs and removes those agents, and turns requests from the rest of
 * the game into plans installed on them. A ship reaches its agent through its ai pointer, and its
 * aiFlags word decides whether TickShipAI runs it. g_ships marks the agent whose tick is running,
 * so a release requested from inside that tick is only noted, and TickShipAI carries it out once
 * the agent's code has returned. The delete handlers walk the list of agents and make them drop
 * their pointers to the ship or object that goes. The movement, warp and camera-follow requests
 * fetch an agent first and then install a plan on it.
 */
#include "ai/plans/shipai.h"

#include <cstring>
#include <exception>

#include "ai/flight/controller.h"
#include "ai/flight/photon.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/aikernel.h"
#include "ai/kernel/learning.h"
#include "ai/kernel/plan.h"
#include "ai/kernel/procvar.h"
#include "ai/plans/cameraplans.h"
#include "ai/plans/flightplans.h"
#include "ai/plans/objagent.h"
#include "ai/plans/squadron.h"
#include "ai/plans/warpplans.h"
#include "ai/shipinfo/atkfile.h"
#include "aimath/airandom.h"
#include "aimath/vector3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "ship/core/condition.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

// The generator's argument is bit 30 of the frame count, negated: frame 5 gives 0, frame
// 0x40000005 gives -0x40000000. The masked value fits an int, so neither the cast nor the negation
// can overflow.
void InitAI() {
    aiKernelInit();
    RegisterAIDeleteHandlers();
    // Re-seeds only after 2^30 frames: every run sees the same sequence.
    AIRandom(-static_cast<int>(gameGetFrameCount() & 0x40000000u));
}

// The leak report has to stay last, because it counts what the steps before it have left alive.
void ShutdownAI() {
    RRSVar::DestroyPool();
    SaveAllAttackFiles();
    SaveAllLearningFiles();
    DeleteAllPhotonAIs();
    DeleteAllObjectAIs();
    squadronsReset();
    aiKernelReportLeaks();
}

// ---- ships ------------------------------------------------------------------

namespace {

// What happens to the ticking agent when its tick ends.
enum class AfterTick : u8 { Keep, Release, ReleaseKeepConditions };

struct ShipAgents {
    bool registered = false;
    // The agent whose tick runs, and whether its ship released it meanwhile.
    RShipIA* ticking = nullptr;
    // Has a meaning only while an agent ticks; TickShipAI resets it to Keep before each tick and
    // reads it straight after.
    AfterTick afterTick = AfterTick::Keep;
};

ShipAgents g_ships;

// Deletes the ship's agent; its flee and attack conditions go too unless
// they are kept.
void releaseAgent(ShipRecord* ship, bool keepConditions) {
    // A ship without an agent returns here with its conditions untouched, which is why
    // OnShipDeletedAI frees them itself as well.
    if (!ship || !ship->ai) return;
    auto* agent = static_cast<RShipIA*>(ship->ai);
    // A noted full release is not weakened: once afterTick is Release, a later request that keeps
    // the conditions leaves it so, while the reverse order upgrades it to Release.
    if (agent == g_ships.ticking) {
        // Its processes are running: it goes when the tick ends.
        if (g_ships.afterTick != AfterTick::Release)
            g_ships.afterTick =
                keepConditions ? AfterTick::ReleaseKeepConditions : AfterTick::Release;
        return;
    }
    // The usage is read from the agent's current plan, so it must be printed before the agent is
    // deleted.
    if ((agent->mode & kAIModePrintUsage) && agent->Planner() && agent->Planner()->CurrentPlan())
        PrintNodeUsage(agent->Planner()->CurrentPlan());
    DeleteShipAgent(agent, !keepConditions);
    ship->ai = nullptr;
    ship->aiFlags = 0;
    if (!keepConditions) FreeShipAIConditions(ship);
}

}  // namespace

void ReleaseShipAgentsOfObject(const SpaceObject* object) {
    if (!object) return;
    RShipIA* older = nullptr;
    // The next agent is fetched before the body runs, since releaseAgent may delete the current
    // one and its link with it.
    for (RShipIA* agent = RShipIA::Newest(); agent; agent = older) {
        older = agent->Older();
        // Read before the references are cleared; afterwards the agent has forgotten the object
        // and the test would fail.
        const bool attacking = agent->AttackObject() == object;
        agent->ClearReferencesTo(object);
        // Its ship keeps its flee and attack conditions.
        if (attacking && agent->Ship()) releaseAgent(agent->Ship(), true);
    }
}

void RegisterAIDeleteHandlers() {
    if (g_ships.registered) return;
    shipDeleteCallback(OnShipDeletedAI);
    objmgrDeleteCallback(OnObjectDeletedAI);
    g_ships.registered = true;
}

namespace {

// The words a ship without an agent ignores, compared with case.
bool ignoredWithoutAgent(const char* word) {
    for (const char* w : {"+", "-", "learn", "on", "off", "save"})
        if (std::strcmp(word, w) == 0) return true;
    return false;
}

// The camera's agent, or null after "Camera not found in <where>!".
RShipIA* cameraAgent(const char* where) {
    // The camera is an ordinary ship looked up by name on each call, so no pointer to it is kept
    // that could outlive it.
    ShipRecord* camera = FindShipByName(kExternalCameraName);
    if (!camera) {
        debug_printf("Camera not found in %s!\n", where);
        return nullptr;
    }
    return GetShipAI(camera);
}

}  // namespace

void OnShipDeletedAI(ShipRecord* ship) {
    if (!ship) return;
    // If the deleted ship's own agent is ticking, this only notes the release. The agent is then
    // still in the list, and the loop below has to step over it.
    ReleaseShipAI(ship);
    FreeShipAIConditions(ship);
    DeletePhotonAIsOfShip(ship);  // its torpedoes fly on unguided
    RemoveShipFromSquadrons(ship);
    RShipIA* next = nullptr;
    for (RShipIA* agent = RShipIA::Newest(); agent; agent = next) {
        next = agent->Older();
        ShipRecord* own = agent->Ship();
        if (own == ship) continue;  // released when its own tick ends
        // The ship its plan was ordered against counts as its target too.
        const bool targeted = agent->TargetShip() == ship || agent->OrderedAgainst() == ship;
        agent->ClearReferencesTo(ship);
        if (!targeted) continue;
        // A steering ship keeps its agent, and passing its own aiFlags back leaves them unchanged.
        // An agent without a ship takes the other branch, where releaseAgent returns at once on
        // null.
        if (own && (own->aiFlags & kShipAISteers))
            agent->InstallPlan(MakeWaitAfarPlan(agent), nullptr, own->aiFlags);
        else
            releaseAgent(own, true);  // its ship keeps its flee and attack conditions
    }
}

// Between ticks the mark is null, so without the first test a null agent would count as ticking.
bool shipAIAgentTicking(const RShipIA* agent) { return agent && agent == g_ships.ticking; }

namespace {

// Logs the failure and drops the agent's plan with its processes and
// messages; the agent and its AI flags stay.
void dropPlan(RShipIA* agent, const char* what) {
    const ShipRecord* ship = agent->Ship();
    debug_printf("AI for %s stopped by %s: its plan is dropped.\n", ship ? ship->name : "", what);
    // The queue is emptied too, so that a plan sent by InstallPlan before the failure is not taken
    // up by a later tick.
    agent->Planner()->FreeMessages();
    agent->SetPlan(nullptr);
    agent->rewardThisTick = 0.0;
}

}  // namespace

int TickShipAI(ShipRecord* ship) {
    if (!ship || !ship->ai || !(ship->aiFlags & kShipAITicked)) return 0;
    auto* agent = static_cast<RShipIA*>(ship->ai);
    // A tick inside another agent's tick is not expected; the outer one
    // keeps its mark.
    RShipIA* outer = g_ships.ticking;
    const AfterTick outerAfter = g_ships.afterTick;
    g_ships.ticking = agent;
    g_ships.afterTick = AfterTick::Keep;
    // The named types come before std::exception so that the log shows their names; the last
    // handler takes whatever is thrown that is not derived from it.
    try {
        agent->Tick(0x7FFFFFFF);
    } catch (const DivideByZero&) {
        dropPlan(agent, "DivideByZero");
    } catch (const IndexRangeError&) {
        dropPlan(agent, "IndexRangeError");
    } catch (const MathError&) {
        dropPlan(agent, "MathError");
    } catch (const RRSVarList::IndexOutOfRange&) {
        dropPlan(agent, "RRSVarList::IndexOutOfRange");
    } catch (const MemoryExhausted&) {
        dropPlan(agent, "MemoryExhausted");
    } catch (const std::exception& e) {
        dropPlan(agent, e.what());
    } catch (...) {
        dropPlan(agent, "an exception");
    }
    const AfterTick after = g_ships.afterTick;
    // The mark is put back before the release: with this agent still marked, releaseAgent would
    // only note the request again and delete nothing. If the outer tick belongs to the same agent,
    // the request passes on to that tick.
    g_ships.ticking = outer;
    g_ships.afterTick = outerAfter;
    if (after != AfterTick::Keep) releaseAgent(ship, after == AfterTick::ReleaseKeepConditions);
    return 1;
}

void ReleaseShipAI(ShipRecord* ship) { releaseAgent(ship, false); }

ShipRecord* FindShipByName(const char* name) {
    if (!name) return nullptr;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(s->name, name)) return s;
    return nullptr;
}

int SendShipAIMessage(ShipRecord* ship, const char* word, const AIArgument& argument) {
    if (!ship || !word) return 0;
    if (!ship->ai && ignoredWithoutAgent(word)) return 0;
    return GetShipAI(ship)->Message(word, argument);
}

void MakeShipGoTo(ShipRecord* ship, const float point[3]) {
    RShipIA* agent = GetShipAI(ship);
    if (!agent) return;
    // The plan is given no point of its own, so the destination has to be in the agent.
    agent->destination = Vector3d(point[0], point[1], point[2]);
    agent->InstallPlan(MakeGoToPlan(agent), nullptr, kShipAITicked | kShipAISteers);
    debug_printf("%s ordered to goto (%10.1f %10.1f %10.1f)\n", ship->name,
                 static_cast<double>(point[0]), static_cast<double>(point[1]),
                 static_cast<double>(point[2]));
}

void MakeShipFlyInDirection(ShipRecord* ship, const float direction[3], float speed) {
    RShipIA* agent = GetShipAI(ship);
    if (!agent) return;
    Vector3d d(direction[0], direction[1], direction[2]);
    if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0 && ship->object)
        d = Matrix3d(ship->object->orientation.m).Column(2);  // straight on
    // The length of the direction does not matter, as speed is separate: (0, 0, 2) becomes (0, 0,
    // 1).
    d.Normalize();
    agent->OrderFlyInDirection(d, speed);
}

void MakeShipWarpOut(ShipRecord* ship, ShipTurnRoutine turn, double turnValue, double startDelay,
                     double warp1, double warp2, double warp3, ShipWarpRoutine warp) {
    RShipIA* agent = GetShipAI(ship);
    if (!agent) return;
    agent->InstallPlan(
        new WarpOutPlan(agent, turn, turnValue, startDelay, warp1, warp2, warp3, warp), nullptr,
        kShipAITicked | kShipAISteers);
    // Set at once, even when the plan itself waits in the planner's queue.
    ship->flags |= kShipWarpingOut;
    debug_printf("%s ordered to warp out\n", ship->name);
}

void MakeShipWarpIn(ShipRecord* ship, ShipWarpRoutine done, const double arrival[3], double first,
                    double second) {
    RShipIA* agent = GetShipAI(ship);
    if (!agent || !arrival) return;
    agent->InstallPlan(
        new WarpInPlan(agent, Vector3d(arrival[0], arrival[1], arrival[2]), first, second, done),
        nullptr, kShipAITicked | kShipAISteers);
    ship->flags |= kShipWarpingIn;
}

void MakeCameraFollow(ShipRecord* ship, double distance, double angle) {
    RShipIA* camera = cameraAgent("MakeCameraFollow");
    if (!camera) return;
    // The followed ship is also passed as the one ordered against, so if it is deleted,
    // OnShipDeletedAI finds the camera and gives it another plan.
    camera->InstallPlan(MakeCameraFollowPlan(camera, ship, distance, angle), ship,
                        kShipAITicked | kShipAISteers);
}

void MakeCameraFollow2(ShipRecord* ship, double x, double y, double z) {
    RShipIA* camera = cameraAgent("MakeCameraFollow2");
    if (camera) camera->OrderCameraFollow2(ship, x, y, z);
}

void MakeCameraGoTo(ShipRecord* ship, const double offset[3]) {
    RShipIA* camera = cameraAgent("MakeCameraGoTo");
    if (!camera || !ship || !ship->object) return;
    const Vector3d position(ship->object->position.x, ship->object->position.y,
                            ship->object->position.z);
    const Matrix3d orientation(ship->object->orientation.m);
    // The offset is given in the ship's frame.
    const Vector3d point = orientation * Vector3d(offset[0], offset[1], offset[2]) + position;
    // With an unrotated ship at (100, 0, 0) and offset (0, 0, -50), the point is (100, 0, -50) and
    // the view direction becomes (0, 0, 1). No plan is installed here, so this does not make the
    // camera follow.
    Vector3d toShip = position - point;
    toShip.Normalize();
    PlaceShipTowardsGoal(camera->Ship(), ship, point, toShip);
}

void shipAIReset() {
    shipAgentsReset();
    g_ships = ShipAgents{};
}
