/*
 * Gathers the operations that scripts and the player's controls apply to a ship, mostly by editing
 * the ship record or its resources and passing the rest to other modules or hooks. The Impulse
 * functions share one scale: kImpulseFullPower units at full health give the top speed, and damage
 * raises the power needed. Script handlers and crew messages each go through one helper that
 * replaces the old value. The only state kept here is whether shields are blocked, which outlasts
 * the call so that it can be asked for later.
 */
#include "ship/control/control.h"

#include <algorithm>

#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/core/crewmsg.h"
#include "ship/core/repair.h"
#include "ship/core/resource.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "space/effects/pointmgr.h"
#include "space/world/galaxy.h"

namespace {

constexpr float kMaxWarpRead = 9.9f;
constexpr i32 kImpulseFullPower = 2000;
constexpr float kImpulseScale = 0.0005f;  // 1 / 2000

struct ControlState {
    bool shieldsBlocked = false;
};

ControlState g_control;

ShipRecord* externalCamera() {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(s->name, "external camera")) return s;
    return nullptr;
}

// The member pointer picks which hook is set, so use and activate handlers share this code.
// Procedure 0 clears the hook, whatever program is given.
void setHandler(ShipResource* r, ScriptHandler ShipResource::*hook, ScriptProgram* program,
                i32 procedure) {
    r->*hook = ScriptHandler{procedure != 0 ? program : nullptr, procedure};
}

int setResourceHandler(ShipRecord* ship, const char* name, ScriptHandler ShipResource::*hook,
                       ScriptProgram* program, i32 procedure) {
    ShipResource* r = shipFindResource(ship, name);
    if (!r) return 0;
    setHandler(r, hook, program, procedure);
    // The direct sub-resources get the same handler, replacing any they had of their own.
    for (int i = 0; i < r->subCount; ++i) setHandler(r->subResources[i], hook, program, procedure);
    return 1;
}

// The transporter's completion step: use it, then switch it off again.
void transportThenOff(ShipResource* transporter) {
    if (transporter->use) transporter->use(transporter);
    shipTurnOffResource(transporter);
}

// The old line goes before the new one is built, so the strings passed in must not belong to it.
void replaceLine(CrewMessageLine*& line, const char* speaker, const char* text, const char* voice) {
    crewLineFree(line);
    line = crewLineCreate(speaker, text, voice);
}

}  // namespace

void shipSetLocation(ShipRecord* ship, const i32* quadrant, const i32* sector, const i32* system) {
    if (!ship) return;
    // The ship and the hook below get the kept location, while spaceSetLocation receives the
    // caller's values unchanged.
    ship->location = galaxyLocationKept(sector, system);
    if (ship == shipGetPlayer()) {
        spaceSetLocation(quadrant, sector, system);
        if (ShipRecord* camera = externalCamera()) {
            camera->location = ship->location;
        }
    }
    shipNetHooks().warpQss(ship, ship->location.sector, ship->location.system);
}

void shipStopMotion(ShipRecord* ship) {
    if (!ship) return;
    if (ship->object) {
        ship->object->spin = Point3D{0.0f, 0.0f, 0.0f};
        ship->object->worldVelocity = Point3D{0.0f, 0.0f, 0.0f};
        ship->object->localVelocity = Point3D{0.0f, 0.0f, 0.0f};
    }
    // Motion is held both in the 3D object and in the ship record, so both are cleared; a ship
    // without an object still has its record stopped.
    shipSetAngularVelocities(ship, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) ship->velocity[i] = ship->motionA[i] = ship->motionB[i] = 0.0f;
}

// The power a resource gets now plus what it could still draw. The extra is limited by the room on
// its connected links and by what the primary generator has left: with 300 supplied on a link of
// 500, and 1000 put out, 900 in use and rate 1, the result is 300 + min(200, 100) = 400. Without a
// generator only the present supply counts.
i32 shipGetResourcePower(const ShipRecord* ship, const ShipResource* r) {
    if (!r) return 0;
    i32 supplied = 0;
    i32 spare = 0;
    for (int i = 0; i < r->linkCount; ++i) {
        const PowerLink* link = r->links[i];
        if (!link || !(link->flags & kLinkConnected)) continue;
        supplied += link->supply;
        spare += link->maximum - link->supply;
    }
    i32 generatorSpare = 0;
    if (const ShipGenerator* g = ship ? ship->primaryGenerator : nullptr)
        generatorSpare = static_cast<i32>(static_cast<float>(g->output - g->unitsInUse) * g->rate);
    return supplied + std::min(spare, generatorSpare);
}

float shipGetMaxSpeed(const ShipRecord* ship) {
    if (!ship) return 0.0f;
    const ShipResource* impulse = ship->impulse;
    if (!impulse) return ship->maxVelocity;
    if (!(impulse->flags & kResOn) || impulse->health <= 0.0f) return 0.0f;
    // Damage raises the power that is of use: at health 0.5 the cap is 4000. With 3000 available,
    // s is 1500 and the ship reaches 0.75 of its top speed. The check above keeps a health of 0
    // out of the division.
    const i32 cap = impulse->health == 1.0f
                        ? kImpulseFullPower
                        : static_cast<i32>(static_cast<float>(kImpulseFullPower) / impulse->health);
    const i32 power = std::min(shipGetResourcePower(ship, impulse), cap);
    const auto s = static_cast<i32>(static_cast<float>(power) * impulse->health);
    if (s < kImpulseFullPower) return static_cast<float>(s) * ship->maxVelocity * kImpulseScale;
    return ship->maxVelocity;
}

// Sets the Impulse power level for the speed asked and returns the speed that this level really
// gives. With a top speed of 100, health 0.5 and speed 50, 2000 units are wanted; if only 1500 are
// available, the level is 1500 and the result 37.5. A ship without Impulse gets its top speed back
// whatever was asked.
float shipSetImpulseSpeed(ShipRecord* ship, float speed) {
    if (!ship) return 0.0f;
    ShipResource* impulse = ship->impulse;
    if (!impulse) return ship->maxVelocity;
    if (!(impulse->flags & kResOn) || impulse->health == 0.0f) return 0.0f;
    speed = std::min(speed, ship->maxVelocity);
    // The power for a share of the top speed. A top speed of 0 asks for no
    // power (its share would be 0/0); a share beyond the power available
    // (a nearly dead Impulse) is held to it before it becomes an integer.
    const i32 available = shipGetResourcePower(ship, impulse);
    i32 level = 0;
    if (ship->maxVelocity > 0.0f) {
        const float wanted =
            speed * static_cast<float>(kImpulseFullPower) / (impulse->health * ship->maxVelocity);
        level = wanted < static_cast<float>(available) ? static_cast<i32>(wanted) : available;
    }
    impulse->level = impulse->currentLevel = level;
    resourceAdjustHealth(impulse, 0.0f);
    return static_cast<float>(level) * impulse->health * ship->maxVelocity * kImpulseScale;
}

float shipGetWarpFactor(ShipRecord* ship) {
    if (!ship || !ship->warp) return 0.0f;
    const float maximum = warpGetMaxFactor(ship);
    // This limit affects only the value returned, so the stored factor counts again when the
    // maximum rises. The kMaxWarpRead limit below is written back to the resource.
    if (ship->warp->warpFactor > maximum) return maximum;
    if (ship->warp->warpFactor > kMaxWarpRead) ship->warp->warpFactor = kMaxWarpRead;
    return ship->warp->warpFactor;
}

void shipPlayerFire(ShipRecord* ship, int mode) {
    if (!ship) return;
    // A mask that asks for both weapons needs both: one missing resource stops the whole command.
    if ((mode & kFirePrimary) && !ship->primaryWeapon) return;
    if ((mode & kFireSecondary) && !ship->secondaryWeapon) return;
    shipAiHooks().fireAtCurrentTarget(ship, nullptr, mode);
}

void shipHide(ShipRecord* ship, int on) {
    if (!ship) return;
    if (on)
        ship->flags |= kShipHidden;
    else
        ship->flags &= ~kShipHidden;
    // The point manager keeps its own hidden mark for the object, so it is told along with the
    // ship's flag.
    if (ship->object) pointmgrSetHidden(ship->object, on);
}

void shipMarkUnscannable(ShipRecord* ship, int on) {
    if (!ship) return;
    ship->flags = on ? (ship->flags | kShipUnscannable) : (ship->flags & ~kShipUnscannable);
}

void shipSetFriendly(ShipRecord* ship, int on) {
    if (!ship) return;
    ship->flags = on ? (ship->flags | kShipFriendly) : (ship->flags & ~kShipFriendly);
}

void shipSetPhotonColor(ShipRecord* ship, u8 colour) {
    if (ship) ship->secondaryColor = colour;
}
void shipSetZeltorColor(ShipRecord* ship, u8 colour) {
    if (ship) ship->primaryColor = colour;
}

void shipSetFailureHandler(ShipRecord* ship, ScriptProgram* program, i32 procedure) {
    if (!ship) return;
    // A handler is stored only when program and procedure are both given; otherwise both fields
    // are cleared.
    if (!program || procedure == 0)
        ship->failureHandler = ScriptHandler{nullptr, 0};
    else
        ship->failureHandler = ScriptHandler{program, procedure};
}

int shipSetResourceUseHandler(ShipRecord* ship, const char* name, ScriptProgram* program,
                              i32 procedure) {
    return setResourceHandler(ship, name, &ShipResource::useHook, program, procedure);
}

int shipSetResourceActivateHandler(ShipRecord* ship, const char* name, ScriptProgram* program,
                                   i32 procedure) {
    return setResourceHandler(ship, name, &ShipResource::actHook, program, procedure);
}

void shipSetDeathMessage(ShipRecord* ship, const char* speaker, const char* text,
                         const char* voice) {
    if (ship) replaceLine(ship->deathMessage, speaker, text, voice);
}

void shipSetDisabledMessage(ShipRecord* ship, const char* speaker, const char* text,
                            const char* voice) {
    if (ship) replaceLine(ship->disabledMessage, speaker, text, voice);
}

void shipSetPlanetMessages(ShipRecord* ship, const char* speaker1, const char* text1,
                           const char* voice1, const char* speaker2, const char* text2,
                           const char* voice2) {
    if (!ship) return;
    replaceLine(ship->planetNearMessage, speaker1, text1, voice1);
    replaceLine(ship->planetTooCloseMessage, speaker2, text2, voice2);
}

void shipFreeMessages(ShipRecord* ship) {
    // Clearing each pointer keeps a later replaceLine or a second call from freeing the same line
    // again.
    for (CrewMessageLine** line : {&ship->deathMessage, &ship->disabledMessage,
                                   &ship->planetNearMessage, &ship->planetTooCloseMessage}) {
        crewLineFree(*line);
        *line = nullptr;
    }
}

void shipBlockShieldsAll(int on) {
    // Set before the loop, so that code run by switching the shields already reads the new state
    // from shipShieldsBlocked.
    g_control.shieldsBlocked = on != 0;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        ShipResource* shields = s->shields;
        if (!shields) continue;
        if (on) {
            // Every ship's shields come back when the fog lifts, those that
            // were off before it too.
            shipTurnOffResource(shields);
            shields->flags |= kResInterrupted;
        } else if (shields->flags & kResInterrupted) {
            // Only shields marked kResInterrupted are switched on, so lifting a block that was
            // never set leaves unmarked shields as they are.
            shields->flags &= ~kResInterrupted;
            shipTurnOnResource(shields);
        }
    }
}

int shipShieldsBlocked() { return g_control.shieldsBlocked ? 1 : 0; }

void shipRepairResourceTo(ShipResource* resource, int percent) {
    if (!resource) return;
    if (resource->flags & kResDestroyed) {
        debug_printf("%s is destroyed, can't repair\n", resource->name);
        return;
    }
    // The repair takes a difference, not a target: 75 percent at health 0.5 asks for 0.25. A
    // percentage above 100 counts as 100.
    shipRepairResourceBy(resource,
                         static_cast<float>(std::min(percent, 100)) * 0.01f - resource->health);
}

void shipUseTransporter(ShipRecord* ship) {
    ShipResource* transporter = shipFindResource(ship, "Transporter");
    if (!transporter) return;
    if (transporter->flags & kResOn) {
        if (transporter->use) transporter->use(transporter);
        return;
    }
    // The use is left to transportThenOff, which is handed over as the step to run after switching
    // on; a transporter that was already on is used at once and stays on.
    shipTurnOnResourceThen(transporter, transportThenOff);
}

void shipControlReset() { g_control = ControlState{}; }
