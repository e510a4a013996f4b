/*
 * Takes ships through a warp jump in timed stages. A destination is stored first; engage lets a
 * script refuse, waits, and passes the ship to the AI with warpThem and warpVanish as its
 * functions. warpVanish hides the ship and starts a timer, after which warpArrive moves it to the
 * new system, and warpInStart flies it in until warpComplete ends the jump. Timers, targets,
 * script callbacks and the flashes shown at both ends live in g_warp, and the ship-deletion
 * callback cancels timers that would otherwise reach a dead ship.
 */
#include "ship/effects/warp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/location.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "media/sound.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "shell/framesequence.h"
#include "ship/control/control.h"
#include "ship/control/shipsound.h"
#include "ship/core/behaviour.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "ship/ship.h"
#include "space/world/galaxy.h"
#include "space/world/starsys.h"

namespace {

// A ship with any of these flags is somewhere in a jump, and engage refuses to start another.
constexpr u32 kWarpFlags = kShipWarpingOut | kShipHyperspace | kShipWarpingIn;
// States in which a ship can no longer jump: doWarp refuses it, and warpVanish does no more than
// give the player's keys back.
constexpr u32 kShipGone = kShipDying | kShipBrokenUp | kShipDeleted | kShipCrewDead;
constexpr double kTurnValue = 200.0;
constexpr double kWarpValue1 = 4000.0;
constexpr double kWarpValue2 = 500000.0;
constexpr double kWarpValue3 = 3.0;
constexpr double kWarpInValue1 = 20000.0;
constexpr double kWarpInValue2 = 600000.0;
constexpr double kCameraFollowShare = 0.75;
constexpr double kCameraAngle = 0.78539816339744830962;  // pi / 4
// This and kPowerPerFactor are reciprocals: 500 units of power make one whole warp factor.
constexpr float kFactorPerPower = 0.002f;
constexpr float kPowerPerFactor = 500.0f;
constexpr float kPlanetRadii = 5.0f;
// The start delay of the warp-out order: the Warp resource's activation
// delay less the engage delay already waited.
constexpr double kEngageSeconds = 0.75;
// The ship's warp sounds: loaded whole, deleted when done, 16-bit.
constexpr u32 kWarpSoundType = kSoundTypeWhole | kSoundTypeAutoDelete;
constexpr u32 kWarpSoundMode = kSoundMode16Bit;

// A script procedure with its program's handle, so that a callback of a
// program that has gone calls nothing.
struct Callback {
    // Zero means no program; warpProgramExited relies on this to pass over empty callbacks.
    u32 program = 0;
    u32 procedure = 0;
};

Callback callbackOf(ScriptProgram* program, u32 procedure) {
    // A null program or a zero procedure gives an empty callback, which is how a caller removes
    // one set earlier.
    if (!program || !procedure) return Callback{};
    return Callback{interpretProgramHandle(program), procedure};
}

// What the module keeps per ship beyond its destination: the two timers
// and the target and point of its last jump.
struct WarpShip {
    ShipRecord* ship;
    // Each handle is kNoEvent unless its timer is pending. The timer callbacks reset it as they
    // run, so that a spent handle is not cancelled later.
    EventHandle warpEvent;
    EventHandle arriveEvent;
    GalaxyLocation target;
    i32 targetPlanet;
    Point3D arrivalPoint;
    // Set once warpArrive has chosen a point. It tells a real arrival apart from a point that was
    // merely stored by warpSetArrivalPoint.
    bool jumped;
};

// The argument of a timed event, allocated anew by schedule for each one. The callbacks copy it
// and do not free it themselves.
struct ShipEvent {
    ShipRecord* ship;
    i32 now;
};

struct WarpState {
    Sprite3D* animation = nullptr;
    WarpFlash* flashes = nullptr;
    i32 serial = 0;
    Callback prewarp, success, complete;
    // Pointers from stateOf and references from stateFor point into this vector, so they hold only
    // until an entry is added or erased. Look the ship up again after calling anything that may do
    // either, such as a script.
    std::vector<WarpShip> ships;
    // Lets warpReset free the records without going through ships that may already be gone.
    std::vector<WarpDestination*> destinations;  // every record the ships hold
    bool hooked = false;
    bool shipCallback = false;
};

WarpState g_warp;

WarpDestination* destinationOf(const ShipRecord* ship) {
    return ship ? static_cast<WarpDestination*>(ship->warpDestination) : nullptr;
}

// Does nothing for a ship without a destination. The record leaves the list before it is freed,
// since warpReset would otherwise free it a second time.
void freeDestination(ShipRecord* ship) {
    WarpDestination* d = destinationOf(ship);
    if (!d) return;
    auto& list = g_warp.destinations;
    list.erase(std::remove(list.begin(), list.end(), d), list.end());
    TRACKED_FREE(d);
    ship->warpDestination = nullptr;
}

WarpShip* stateOf(const ShipRecord* ship) {
    for (WarpShip& s : g_warp.ships)
        if (s.ship == ship) return &s;
    return nullptr;
}

void shipDeleted(ShipRecord* ship);

// Finds or creates the ship's entry. It registers the deletion callback itself if warpInit has
// not, because an entry without it would outlive its ship and leave timers holding a dead pointer.
WarpShip& stateFor(ShipRecord* ship) {
    if (WarpShip* s = stateOf(ship)) return *s;
    if (!g_warp.shipCallback) {
        shipDeleteCallback(shipDeleted);
        g_warp.shipCallback = true;
    }
    g_warp.ships.push_back(WarpShip{ship, kNoEvent, kNoEvent, {}, 0, {}, false});
    return g_warp.ships.back();
}

void cancelIfPending(EventHandle& event) {
    // The event may have run already, so the handle is checked before removal. It is cleared in
    // either case, and a second call does nothing.
    if (event != kNoEvent && eventExists(event)) eventRemove(event);
    event = kNoEvent;
}

// A deleted ship takes its timers, its state and its destination along.
void shipDeleted(ShipRecord* ship) {
    if (WarpShip* s = stateOf(ship)) {
        // Both timers go before the entry is erased: the handles are stored in it, and the events'
        // arguments hold the pointer to this ship.
        cancelIfPending(s->warpEvent);
        cancelIfPending(s->arriveEvent);
        g_warp.ships.erase(g_warp.ships.begin() + (s - g_warp.ships.data()));
    }
    freeDestination(ship);
}

EventHandle schedule(EventCallback callback, ShipRecord* ship, int now, u32 delay) {
    auto* arg = static_cast<ShipEvent*>(TRACKED_MALLOC(sizeof(ShipEvent)));
    *arg = ShipEvent{ship, now};
    return EVENT_ADD(callback, arg, delay);
}

bool isPlayer(const ShipRecord* ship) { return ship && ship == shipGetPlayer(); }

i32 handleOf(const ShipRecord* ship) { return static_cast<i32>(interpretGetShipHandle(ship)); }

void callScript(const Callback& c, const ScriptArg* args, int count) {
    if (ScriptProgram* program = interpretProgramFromHandle(c.program))
        interpretCallProc(program, c.procedure, args, count);
}

void cameraOff() {
    // Without an external camera there is nothing to switch off, and the call has no effect.
    if (ShipRecord* camera = shipAiHooks().findShipByName("external camera"))
        shipAiHooks().sendShipAIMessage(camera, "off");
}

void report(ShipResource* r, int id) {
    if (r) shipResourceReport(r, id);
}

// The player looks from the external camera while the ship leaves.
void warpPlayerCamera(ShipRecord* ship) {
    shipSetCameraMode(ship, 0);
    // The game is paused while the view is rearranged, but not when a net session is open. The
    // same answer is kept for the matching call at the end.
    const bool paused = !shipNetHooks().isOpen();
    if (paused) shipGameHooks().pause(1);
    shipEnterBridge(ship);
    if (ShipRecord* camera = shipAiHooks().findShipByName("external camera")) {
        // The camera is a ship with a location of its own and has to be in the same system as the
        // ship it watches.
        if (!sameGalaxyLocation(camera->location, ship->location))
            shipSetLocation(camera, ship->location.quadrant, ship->location.sector,
                            ship->location.system);
    }
    const double r = ship->radius;
    const double s1 = (randomNext() & 1) ? 1.0 : -1.0;
    const double s2 = (randomNext() & 1) ? 1.0 : -1.0;
    // The camera's place relative to the ship, on a randomly chosen side and height. With radius
    // 10 it may be (40, -5, 40), about 56.8 away, which makes the follow distance about 42.6.
    const double offset[3] = {s1 * 4.0 * r, s2 * 0.5 * r, 4.0 * r};
    shipAiHooks().makeCameraGoTo(ship, offset);
    const double length =
        std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
    shipAiHooks().makeCameraFollow(ship, kCameraFollowShare * length, kCameraAngle);
    shipMakePlayer(ship);
    // Keys stay suspended until warpInStart brings the player in, or until one of the failure
    // paths releases them.
    shipFrontendHooks().suspendKeyDispatch(1);
    if (paused) shipGameHooks().pause(0);
}

void warpOutStart(ShipRecord* ship, int now) {
    // The destination can be cleared between engaging and this call, for instance by
    // warpSetDestination with a null sector. What engage set up is then undone, or the ship would
    // stay marked as warping and the player's keys blocked.
    if (!destinationOf(ship)) {
        if (isPlayer(ship)) shipFrontendHooks().suspendKeyDispatch(0);
        ship->flags &= ~(kShipWarpingOut | kShipHyperspace);
        return;
    }
    if (shipStationHooks().interfaceActive()) {
        // The jump cannot start inside an interface screen. The screen is closed and the same step
        // runs again from an event with no delay, with its now value carried along.
        shipStationHooks().exitInterface();
        stateFor(ship).warpEvent = schedule(
            [](void* a) {
                const ShipEvent e = *static_cast<ShipEvent*>(a);
                // The event is running, so its handle is spent; it is cleared first because
                // warpOutStart may store a new one.
                if (WarpShip* s = stateOf(e.ship)) s->warpEvent = kNoEvent;
                warpOutStart(e.ship, e.now);
            },
            ship, now, 0);
        debug_printf("Aborting interface screen\n");
        return;
    }
    if (isPlayer(ship)) warpPlayerCamera(ship);
    // With an activation delay of 3000 ms the order waits 3.0 - 0.75 = 2.25 seconds. An immediate
    // warp does not wait.
    const double startDelay =
        now ? 0.0 : (ship->warp ? ship->warp->activateDelay : 0) * 0.001 - kEngageSeconds;
    // The order carries two functions of this module: warpThem, which tries the jump and answers 1
    // or 0, and warpVanish, which hides the ship and starts the time in hyperspace.
    shipAiHooks().makeShipWarpOut(ship, warpThem, kTurnValue, startDelay, kWarpValue1, kWarpValue2,
                                  kWarpValue3, warpVanish);
    warpPlayShipSound(ship, &ship->warpSound, now ? "warpent2" : "warpent1");
}

// Starts the warp-out, or quietly does nothing if the ship has no destination or warp resource or
// is already in a jump.
void engage(ShipRecord* ship, int now) {
    if (!ship || !destinationOf(ship) || !ship->warp || (ship->flags & kWarpFlags)) return;
    if (ScriptProgram* program = interpretProgramFromHandle(g_warp.prewarp.program)) {
        ScriptArg result;
        result.kind = 0;  // stays so unless the procedure returns a value
        const ScriptArg arg = ScriptArg::integer(handleOf(ship));
        interpretCallProcWithResult(program, g_warp.prewarp.procedure, &result, &arg, 1);
        // The script has to agree explicitly: a zero, a result of another kind or no result at all
        // calls the warp off. With no prewarp program the jump goes ahead.
        if (result.kind != kArgInt || result.value == 0) return;
    }
    if (now) {
        warpOutStart(ship, 1);
    } else {
        if (!(ship->warp->flags & kResOn) && shipGetPlayer()) report(ship->warp, kMsgActivate);
        WarpShip& s = stateFor(ship);
        // Each ship has one warp timer, so an older one is cancelled before its handle is
        // overwritten and lost.
        cancelIfPending(s.warpEvent);
        s.warpEvent = schedule(
            [](void* a) {
                const ShipEvent e = *static_cast<ShipEvent*>(a);
                if (WarpShip* st = stateOf(e.ship)) st->warpEvent = kNoEvent;
                warpOutStart(e.ship, e.now);
            },
            ship, 0, kWarpEngageDelay);
    }
    // This flag makes further calls to engage return early while the ship is waiting or leaving.
    ship->flags |= kShipWarpingOut;
    if (isPlayer(ship)) shipFrontendHooks().suspendKeyDispatch(1);
}

void arriveStep(void* argument) {
    const ShipEvent e = *static_cast<ShipEvent*>(argument);
    WarpShip* s = stateOf(e.ship);
    // Without an entry there is no target to go to, and the ship is left alone.
    if (!s) return;
    s->arriveEvent = kNoEvent;
    shipHide(e.ship, 0);
    // Copied out because warpArrive reads it through pointers and also runs a script, which may
    // add entries and so move the vector's storage.
    const GalaxyLocation target = s->target;
    warpArrive(e.ship, target.quadrant, target.sector, target.system, s->targetPlanet);
}

// The bodies around the sun of a system other than the current one.
int bodiesAroundSun(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    PlanetRecord* records = nullptr;
    int count = 0;
    spaceGetSystemPlanets(quadrant, sector, system, &records, &count);
    int bodies = 0;
    // Only bodies whose parent is 0 count: records with parents 0, 0 and 2 give 2.
    for (int i = 0; i < count; ++i) bodies += records[i].parent == 0;
    spaceFreePlanetRecords(records, count);
    return bodies;
}

// The caller unlinks the flash first; this frees the sprite copy and the record but leaves the
// list alone.
void freeFlash(WarpFlash* flash) {
    if (flash->sprite) sprite3dFreeCopy(flash->sprite);
    TRACKED_FREE(flash);
}

Point3D carryOut(const Matrix3& m, const Point3D& v) {
    Point3D out;
    vecMulMatrix(&v, &m, &out);
    return out;
}

}  // namespace

// May be called again: it drops running flashes, but loads the animation and registers the two
// callbacks only if that has not been done.
void warpInit() {
    while (g_warp.flashes) {
        WarpFlash* f = g_warp.flashes;
        g_warp.flashes = f->next;
        freeFlash(f);
    }
    if (!g_warp.animation) {
        g_warp.animation =
            loadFrameSequence("warp%02d.gfx", kSpriteCoverage, nullptr, nullptr, 1.0f);
        // The frame sequence may fail to load. Jumps still work then, as warpStartEffect simply
        // adds no flash.
        if (g_warp.animation) {
            sprite3dSetShade(g_warp.animation, color_rgb15_to_index(kBlue15));
            sprite3dSetRate(g_warp.animation, g_warp.animation->frameCount);
        }
    }
    if (!g_warp.hooked) {
        intlibAddExitHook(warpProgramExited);
        g_warp.hooked = true;
    }
    if (!g_warp.shipCallback) {
        shipDeleteCallback(shipDeleted);
        g_warp.shipCallback = true;
    }
}

void warpExit() {
    // The flashes hold copies of the animation's sprite, so they are freed before the animation
    // itself.
    while (g_warp.flashes) {
        WarpFlash* f = g_warp.flashes;
        g_warp.flashes = f->next;
        freeFlash(f);
    }
    if (g_warp.animation) sprite3dFree(g_warp.animation);
    g_warp.animation = nullptr;
    if (g_warp.hooked) intlibRemoveExitHook(warpProgramExited);
    g_warp.hooked = false;
    if (g_warp.shipCallback) shipRemoveDeleteCallback(shipDeleted);
    g_warp.shipCallback = false;
    g_warp.prewarp = g_warp.success = g_warp.complete = Callback{};
}

void warpSetSuccessCallback(ScriptProgram* program, u32 procedure) {
    g_warp.success = callbackOf(program, procedure);
}
void warpSetPrewarpCallback(ScriptProgram* program, u32 procedure) {
    g_warp.prewarp = callbackOf(program, procedure);
}
void warpSetCompleteCallback(ScriptProgram* program, u32 procedure) {
    g_warp.complete = callbackOf(program, procedure);
}

// Clears the callbacks of a program that is ending. The handle identifies it, so callbacks set by
// other programs stay.
void warpProgramExited(ScriptProgram* program) {
    const u32 handle = interpretProgramHandle(program);
    for (Callback* c : {&g_warp.prewarp, &g_warp.success, &g_warp.complete})
        if (c->program != 0 && c->program == handle) *c = Callback{};
}

void warpSetDestination(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet) {
    if (!ship) return;
    // The old destination goes first, so a null sector or system simply clears it.
    freeDestination(ship);
    if (!sector || !system) return;
    stateFor(ship);  // the ship-delete callback frees the record with the ship
    auto* d = static_cast<WarpDestination*>(TRACKED_CALLOC(1, sizeof(WarpDestination)));
    for (int i = 0; i < 3; ++i) {
        // Keeps each coordinate within 0 to 15 by wrapping: 17 becomes 1 and -1 becomes 15.
        d->sector[i] = sector[i] & 15;
        d->system[i] = system[i] & 15;
    }
    // A negative number is kept as it is; warpArrive later replaces it with a body of the target
    // system.
    d->planet = planet;
    g_warp.destinations.push_back(d);
    ship->warpDestination = d;
}

void warpEngageTo(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet) {
    warpSetDestination(ship, sector, system, planet);
    warpEngage(ship);
}

void warpEngageToNow(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet) {
    warpSetDestination(ship, sector, system, planet);
    warpEngageNow(ship);
}

void warpEngage(ShipRecord* ship) { engage(ship, 0); }
void warpEngageNow(ShipRecord* ship) { engage(ship, 1); }

// The highest factor that the resource's power, scaled by its health, allows. Below
// kWarpPowerFloor it is 0, at the floor it is 1, and each 500 units above add 1, so 1000 over the
// floor give 3, up to kWarpMaxFactor. A ship without a warp resource gets 0.
float warpGetMaxFactor(const ShipRecord* ship) {
    const ShipResource* warp = ship ? ship->warp : nullptr;
    if (!warp) return 0.0f;
    const float x = static_cast<float>(shipGetResourcePower(ship, warp)) * warp->health;
    if (x < kWarpPowerFloor) return 0.0f;
    return std::fmin((x - kWarpPowerFloor) * kFactorPerPower + 1.0f, kWarpMaxFactor);
}

// Converts the factor to power and back with the health applied. A permitted factor of 3 becomes
// 3500, which gives 3 at full health and 2 at half. Factors of 1 or less, including a maximum of
// 0, are stored as 1; doWarp applies the limit again at the jump.
void warpSetFactor(ShipRecord* ship, float factor) {
    ShipResource* warp = ship ? ship->warp : nullptr;
    if (!warp) return;
    factor = std::fmin(factor, warpGetMaxFactor(ship));
    const i32 power =
        factor > 1.0f ? static_cast<i32>((factor - 1.0f) * kPowerPerFactor) + 2500 : 2500;
    warp->warpFactor = static_cast<float>(power - 2500) * warp->health * kFactorPerPower + 1.0f;
}

// Adds a flash at the ship for either value of stop. Zero also starts the explosion sound, as on
// leaving; any other value ends the ship's warp sound instead, as on arrival.
void warpStartEffect(ShipRecord* ship, int stop) {
    if (!ship) return;
    if (g_warp.animation) {
        auto* f = static_cast<WarpFlash*>(TRACKED_CALLOC(1, sizeof(WarpFlash)));
        const Point3D at = ship->object ? ship->object->position : Point3D{0.0f, 0.0f, 0.0f};
        f->sprite = sprite3dCopy(g_warp.animation, &at);
        for (int i = 0; i < 3; ++i) {
            f->sector[i] = ship->location.sector[i] & 15;
            f->system[i] = ship->location.system[i] & 15;
        }
        // Holds the flash back until a counting pass of warpAnimateEffects has brought this to 0.
        f->delay = 1;
        f->serial = g_warp.serial++;
        f->next = g_warp.flashes;
        g_warp.flashes = f;
    }
    if (!stop) {
        warpPlayShipSound(ship, &ship->warpSound, "warpexp");
    } else if (ship->warpSound) {
        soundDelete(ship->warpSound);
        ship->warpSound = nullptr;
    }
}

void warpUpdateEffects() {
    // Walking the links rather than the records lets a finished flash be taken out in the same way
    // at the head and in the middle. After a removal the link already names the next flash, so it
    // does not advance.
    for (WarpFlash** link = &g_warp.flashes; *link;) {
        WarpFlash* f = *link;
        if (sprite3dUpdate(f->sprite)) {
            *link = f->next;
            freeFlash(f);
        } else {
            link = &f->next;
        }
    }
}

// Draws the flashes of the current system. A new flash has delay 1: the first pass with countDown
// set only lowers it to 0, and the pass after that draws it. Passes without countDown leave the
// delay alone.
void warpAnimateEffects(int countDown) {
    for (WarpFlash* f = g_warp.flashes; f; f = f->next) {
        if (f->delay == 0 && spaceIsCurrentLocation(f->quadrant, f->sector, f->system))
            sprite3dDrawScaled(f->sprite, 0, 1.0f);
        else if (countDown && f->delay != 0)
            --f->delay;
    }
}

// Tries the jump for the AI's warp-out order and returns 1 on success. On failure it undoes the
// engagement but keeps the destination, so the ship can be engaged again without setting a new
// one.
int warpThem(ShipRecord* ship) {
    const WarpDestination* d = destinationOf(ship);
    ShipResource* warp = ship->warp;
    if (d) {
        if (warp) {
            CrewReportQuiet quiet;
            shipTurnOnResource(warp);
        }
        // Turning the resource on can fail, so its flag is read again. A ship without a warp
        // resource passes this test but is refused by doWarp.
        if (!warp || (warp->flags & kResOn)) {
            if (doWarp(ship)) {
                WarpShip& s = stateFor(ship);
                // The target is copied into the ship's entry because the destination may be
                // replaced or freed before arriveStep needs it.
                s.target = galaxyLocationKept(d->sector, d->system);
                s.targetPlanet = d->planet;
                ship->flags |= kShipHyperspace;
                shipNetHooks().warpGfx(ship, 1);
                if (warp) shipTurnOffResource(warp);
                return 1;
            }
        } else {
            debug_printf("warpThem failed, %s\n", ship->name);
            if (isPlayer(ship)) report(warp, kMsgNotOn);
            shipResourceFailure(warp, kMsgNotOn);
        }
    }
    // Shared by all failures: it clears the flags, gives the player back the keys and the bridge,
    // and turns the external camera off.
    ship->flags &= ~(kShipWarpingOut | kShipHyperspace);
    if (isPlayer(ship)) {
        shipFrontendHooks().suspendKeyDispatch(0);
        shipEnterBridge(ship);
    }
    cameraOff();
    return 0;
}

// Checks whether the ship can warp at this moment and runs the resource's use behaviour. Returns 1
// if the jump may go ahead; it does not move the ship.
int doWarp(ShipRecord* ship) {
    if (!ship || (ship->flags & kShipGone) || !ship->warp) return 0;
    ShipResource* warp = ship->warp;
    if (!(warp->flags & kResOn)) {
        report(warp, kMsgNotOn);
        shipResourceFailure(warp, kMsgNotOn);
        return 0;
    }
    // Power or health may have dropped since the factor was set, so it is limited again here.
    warp->warpFactor = std::fmin(warp->warpFactor, warpGetMaxFactor(ship));
    // The fraction is cut off, so 3.7 becomes 3; anything below 1 counts as 0.
    const i32 whole = warp->warpFactor < 1.0f ? 0 : static_cast<i32>(warp->warpFactor);
    // The factor stands in the power requests for the use behaviour's
    // sake; they are given back afterwards whatever it answers.
    const i32 level = warp->level, current = warp->currentLevel;
    warp->level = warp->currentLevel = whole;
    if (shipGetWarpFactor(ship) == 0.0f) {
        // The power requests are put back on this path too, before the resource is turned off, or
        // the factor would remain in them.
        warp->level = level;
        warp->currentLevel = current;
        report(warp, kMsgWarpNoPower);
        shipResourceFailure(warp, kMsgWarpNoPower);
        shipTurnOffResource(warp);
        return 0;
    }
    // A resource without a use behaviour counts as accepting; any nonzero answer is a refusal.
    const int refused = warp->use ? warp->use(warp) : 0;
    warp->level = level;
    warp->currentLevel = current;
    if (refused == 0) return 1;
    debug_printf("doWarp failed, %s\n", "use() returned nonzero ");
    return 0;
}

void warpVanish(ShipRecord* ship) {
    if (!ship) return;
    // The ship may have been lost while flying out. It is then neither hidden nor given a timer,
    // but a player must still get the keys back.
    if (ship->flags & kShipGone) {
        if (isPlayer(ship)) shipFrontendHooks().suspendKeyDispatch(0);
        return;
    }
    shipHide(ship, 1);
    if (ship->object) {
        // The object still exists while the ship is hidden, so its motion is stopped to keep it
        // from drifting.
        ship->object->worldVelocity = Point3D{0.0f, 0.0f, 0.0f};
        ship->object->localVelocity = Point3D{0.0f, 0.0f, 0.0f};
    }
    warpStartEffect(ship, 0);
    WarpShip& s = stateFor(ship);
    // A timer left from an earlier jump would make the ship arrive twice.
    cancelIfPending(s.arriveEvent);
    s.arriveEvent = schedule(arriveStep, ship, 0, kWarpHyperspaceTime);
}

void warpArrive(ShipRecord* ship, const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                int planet) {
    if (!ship) return;
    // The coordinate arguments must not point into the ship's own destination record, since it is
    // freed here before they are read; arriveStep passes a copy.
    freeDestination(ship);
    ship->flags &= ~(kShipWarpingOut | kShipHyperspace);

    // A towed ship keeps its place in the holder's frame.
    ShipRecord* towed = ship->tractorTarget;
    Point3D offset{0.0f, 0.0f, 0.0f};
    if (towed && towed->object && ship->object) {
        const Point3D d{towed->object->position.x - ship->object->position.x,
                        towed->object->position.y - ship->object->position.y,
                        towed->object->position.z - ship->object->position.z};
        // The offset is taken before either ship moves and is expressed in the holder's axes. A
        // ship towed 50 units straight behind thus ends up 50 units behind again, whichever way
        // the holder faces on arrival.
        vecMulMatrixTransposed(&d, &ship->object->orientation, &offset);
    }
    shipSetLocation(ship, quadrant, sector, system);
    if (towed) shipSetLocation(towed, quadrant, sector, system);

    int index = planet;
    // A negative planet is replaced by the number of bodies, used as an index. The current system
    // has its own count; for any other, those around the sun are counted, so two such bodies give
    // index 2.
    if (index < 0)
        index = spaceIsCurrentLocation(quadrant, sector, system)
                    ? spaceGetPlanetCount()
                    : bodiesAroundSun(quadrant, sector, system);
    Point3D point{0.0f, 0.0f, 0.0f};
    if (const BodyClass* info = spaceGetPlanetInfo(quadrant, sector, system, index)) {
        spaceGetPlanetPosition(quadrant, sector, system, index, &point);
        // The arrival point lies five radii before the body along the third axis: for a radius of
        // 100 and a centre at z = 1000 it is at 500. Without planet information the point stays at
        // the origin.
        point.z -= kPlanetRadii * info->radius;
    } else {
        debug_printf("Couldn't get planet info %d,%d,%d planet %d\n", system[0], system[1],
                     system[2], index);
    }
    WarpShip& s = stateFor(ship);
    // Stored before the script runs, so that the procedure can replace it. The reference s must
    // not be used after that call, as the script may cause entries to be added or removed.
    s.arrivalPoint = point;
    s.jumped = true;

    // The procedure hears the body arrived at (a negative index replaced).
    const ScriptArg args[2] = {ScriptArg::integer(handleOf(ship)), ScriptArg::integer(index)};
    callScript(g_warp.success, args, 2);
    // The success procedure may have moved the arrival point (setwarpposition).
    if (const WarpShip* now = stateOf(ship)) point = now->arrivalPoint;
    debug_printf("Calling warp success for ship %s pos (%f,%f,%f)\n", ship->name,
                 static_cast<double>(point.x), static_cast<double>(point.y),
                 static_cast<double>(point.z));

    if (ship->object) {
        // The ship starts kWarpArrivalBehind short of the point, which leaves it a stretch to fly
        // in. A coordinate at or below the bound is replaced by kWarpArrivalLimit.
        float z = point.z - kWarpArrivalBehind;
        if (z <= -4194304.0f) z = kWarpArrivalLimit;
        objectSetPosition(ship->object, point.x, point.y, z);
    }
    // Comes after the new position is set, because the flash is placed where the ship's object is.
    warpStartEffect(ship, 1);
    warpInStart(ship);
    // Has to follow warpInStart, which may turn the holder towards the arrival point; the offset
    // is turned by that new orientation.
    if (towed && towed->object && ship->object) {
        const Point3D turned = carryOut(ship->object->orientation, offset);
        objectSetPosition(towed->object, ship->object->position.x + turned.x,
                          ship->object->position.y + turned.y, ship->object->position.z + turned.z);
    }
}

// In the current system the ship is aimed at its arrival point and flown there, and warpComplete
// is handed to the AI to end the jump. In any other system the ship is put on the point at once,
// without a flight or kShipWarpingIn.
void warpInStart(ShipRecord* ship) {
    if (!ship) return;
    const WarpShip* s = stateOf(ship);
    const Point3D point = s ? s->arrivalPoint : Point3D{0.0f, 0.0f, 0.0f};
    if (spaceIsCurrentLocation(ship->location.quadrant, ship->location.sector,
                               ship->location.system)) {
        ship->flags |= kShipWarpingIn;
        if (ship->object) {
            // The aim starts from the identity, so the heading the ship left with does not affect
            // it.
            matIdentity(&ship->object->orientation);
            objectAimAt(ship->object, &point, 2, 0, 1, -1);
        }
        const double arrival[3] = {point.x, point.y, point.z};
        shipAiHooks().makeShipWarpIn(ship, warpComplete, arrival, kWarpInValue1, kWarpInValue2);
        if (isPlayer(ship)) {
            shipEnterBridge(ship);
            shipFrontendHooks().suspendKeyDispatch(0);
        }
        warpPlayShipSound(ship, &ship->warpSound, "warpdown");
        return;
    }
    if (shipNetHooks().isOpen()) warpComplete(ship);
    if (ship->object) objectSetPosition(ship->object, point.x, point.y, point.z);
}

// Ends the jump: clears the flag, turns the warp resource off and tells the net hook and the
// script. It also runs for ships that never had the flag, when warpInStart calls it directly.
void warpComplete(ShipRecord* ship) {
    if (!ship) return;
    ship->flags &= ~kShipWarpingIn;
    if (ship->warp) shipTurnOffResource(ship->warp);
    shipNetHooks().warpGfx(ship, 0);
    debug_printf("in warp complete callback\n");
    const ScriptArg arg = ScriptArg::integer(handleOf(ship));
    callScript(g_warp.complete, &arg, 1);
    cameraOff();
}

void warpPlayShipSound(ShipRecord* ship, SoundRecord** slot, const char* name) {
    if (!ship || !slot) return;
    // The slot's address is passed on for shipSoundEmptySlot, so it has to stay valid as long as
    // the sound does; the callers here pass a field of the ship.
    shipPlaySound(ship, name, slot, kWarpSoundType, kWarpSoundMode, 1, shipSoundEmptySlot, slot,
                  nullptr);
}

const WarpFlash* warpFirstFlash() { return g_warp.flashes; }
Sprite3D* warpFlashAnimation() { return g_warp.animation; }

Point3D warpGetArrivalPoint(const ShipRecord* ship) {
    const WarpShip* s = stateOf(ship);
    return s ? s->arrivalPoint : Point3D{0.0f, 0.0f, 0.0f};
}

// Creates the ship's entry if needed. Called from the success procedure, it changes where the
// current arrival ends, because warpArrive reads the point again afterwards.
void warpSetArrivalPoint(ShipRecord* ship, const Point3D& point) {
    if (ship) stateFor(ship).arrivalPoint = point;
}

bool warpArrivalPoint(const ShipRecord* ship, Point3D* out) {
    const WarpShip* s = stateOf(ship);
    // Reports false until the ship has jumped once, which warpGetArrivalPoint cannot show, as it
    // returns the origin in that case. A null out is allowed for callers that only want the
    // answer.
    if (!s || !s->jumped) return false;
    if (out) *out = s->arrivalPoint;
    return true;
}

void warpReset() {
    // The ships may be gone already: only the module's own records are
    // freed; the timed events' reset frees their arguments.
    while (g_warp.flashes) {
        WarpFlash* f = g_warp.flashes;
        g_warp.flashes = f->next;
        freeFlash(f);
    }
    if (g_warp.animation) sprite3dFree(g_warp.animation);
    // The list gives access to the records without reading any ship, so the ships' warpDestination
    // pointers are not cleared here.
    for (WarpDestination* d : g_warp.destinations) TRACKED_FREE(d);
    // This also resets the registration flags, so the next warpInit registers its callbacks anew.
    g_warp = WarpState{};
}
