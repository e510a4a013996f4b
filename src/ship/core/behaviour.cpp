/*
 * Turns behaviour names into function pointers and implements the act, use and damage functions of
 * ship resources. The lookup functions search constant tables. Act functions answer a switch on or
 * off; use functions mostly pass through resourceUse, which checks the state, asks the script hook
 * and may start the recharge. In both kinds 0 means accepted and 1 refused. Damage functions wrap
 * the common damage step and add what follows from a loss, such as the life support countdown.
 */
#include "ship/core/behaviour.h"

#include <cmath>
#include <cstring>

#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "ship/combat/damage.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/cloak.h"
#include "ship/control/control.h"
#include "ship/control/sensors.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/effects/warp.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"
#include "toolkit/controls.h"

namespace {

// The name is stored inside the entry, so a literal that does not fit kBehaviourNameSize with its
// terminator fails to compile.
template <typename Fn>
struct Behaviour {
    Fn fn;
    char name[kBehaviourNameSize];
};

constexpr Behaviour<ResourceActFn> kActTable[] = {
    {actLife, "actLife"},       {actShields, "actShields"}, {actPhotons, "actPhotons"},
    {actZeltors, "actZeltors"}, {actImpulse, "actImpulse"}, {actSensors, "actSensors"},
    {actComm, "actComm"},       {actWarp, "actWarp"},       {actTractor, "actTractor"},
    {actCloak, "actCloak"},     {actProbe, "actProbe"},     {actDisabler, "actDisabler"},
};

// useTrans has no partner in kActTable, so looking up "actTrans" gives null.
constexpr Behaviour<ResourceUseFn> kUseTable[] = {
    {useLife, "useLife"},       {useShields, "useShields"}, {usePhotons, "usePhotons"},
    {useZeltors, "useZeltors"}, {useImpulse, "useImpulse"}, {useSensors, "useSensors"},
    {useComm, "useComm"},       {useWarp, "useWarp"},       {useTractor, "useTractor"},
    {useCloak, "useCloak"},     {useProbe, "useProbe"},     {useDisabler, "useDisabler"},
    {useTrans, "useTrans"},
};

// Several names share damResDefault. They still need their own rows, because a name not in the
// table looks up as null and not as the default.
constexpr Behaviour<ResourceDamageFn> kDamResTable[] = {
    {damResLife, "damResLife"},        {damResShields, "damResShields"},
    {damResDefault, "damResPhotons"},  {damResDefault, "damResZeltors"},
    {damResDefault, "damResImpulse"},  {damResSensors, "damResSensors"},
    {damResDefault, "damResComm"},     {damResDefault, "damResWarp"},
    {damResDefault, "damResHull"},     {damResDefault, "damResTractor"},
    {damResDefault, "damResCloak"},    {damResDefault, "damResProbe"},
    {damResDefault, "damResDisabler"}, {damResDefault, "damResTrans"},
};

constexpr Behaviour<ResourceRepairFn> kRepairTable[] = {
    {repairLife, "repairLife"},        {repairShields, "repairShields"},
    {repairDefault, "repairPhotons"},  {repairDefault, "repairZeltors"},
    {repairDefault, "repairImpulse"},  {repairDefault, "repairSensors"},
    {repairDefault, "repairComm"},     {repairDefault, "repairWarp"},
    {repairDefault, "repairHull"},     {repairDefault, "repairTractor"},
    {repairDefault, "repairCloak"},    {repairDefault, "repairProbe"},
    {repairDefault, "repairDisabler"}, {repairDefault, "repairTrans"},
};

constexpr Behaviour<SystemDamageFn> kSysDamageTable[] = {
    {damSysDefault, "damNav"},  {damSysDefault, "damHelm"}, {damSysDefault, "damScience"},
    {damSysDefault, "damComm"}, {damSysDefault, "damEng"},
};

constexpr Behaviour<SystemRepairFn> kSysRepairTable[] = {
    {repairSysDefault, "repairNav"},     {repairSysDefault, "repairHelm"},
    {repairSysDefault, "repairScience"}, {repairSysDefault, "repairComm"},
    {repairSysDefault, "repairEng"},
};

// Ignores case and returns null for a null or unknown name, so callers must test the result before
// calling it.
template <typename Fn, size_t N>
Fn lookup(const Behaviour<Fn> (&table)[N], const char* name) {
    if (!name) return nullptr;
    for (const auto& entry : table)
        if (host::equalNoCase(entry.name, name)) return entry.fn;
    return nullptr;
}

// Only the damage and repair lookups accept this word; lookupAct and lookupUse treat it as an
// unknown name.
bool isDefault(const char* name) { return name && host::equalNoCase(name, "default"); }

// Runs a resource's script hook with one integer; true when it gave a
// non-zero integer.
bool hookAllows(const ScriptHandler& hook, i32 argument) {
    ScriptArg result;
    result.kind = 0;  // stays so unless the procedure returns a value
    const ScriptArg arg = ScriptArg::integer(argument);
    interpretCallProcWithResult(hook.program, static_cast<u32>(hook.procedure), &result, &arg, 1);
    return result.kind == kArgInt && result.value != 0;
}

bool shipCloakedOrCloaking(const ShipRecord* ship) {
    return ship && (ship->flags & (kShipCloaked | kShipCloaking));
}

// The act behaviours of every sub-resource; 1 when any refused.
int actEverySub(ShipResource* r, int on) {
    int refused = 0;
    for (int i = 0; i < r->subCount; ++i) {
        ShipResource* sub = r->subResources[i];
        if (sub->act && sub->act(sub, on) != 0) refused = 1;
    }
    return refused;
}

// The act behaviour shared by most resources.
int actCommon(ShipResource* r, int on) {
    // The hook is asked first, so a refusal starts no recharge.
    if (!resourceActHook(r, on)) return 1;
    if (on) shipStartRecharge(r);
    return 0;
}

// A weapon without sub-resources is accepted before the hook is asked. The cloak check ignores
// `on`, so a cloaked ship refuses switching off as well as on.
int actWeapon(ShipResource* r, int on) {
    if (r->subCount == 0) return 0;
    if (!resourceActHook(r, on)) return 1;
    if (shipCloakedOrCloaking(r->ship)) return 1;
    return actEverySub(r, on);
}

void switchWeaponsShields(ShipRecord* ship, bool on) {
    for (ShipResource* r : {ship->primaryWeapon, ship->secondaryWeapon, ship->shields}) {
        if (!r) continue;
        if (on)
            shipTurnOnResource(r);
        else
            shipTurnOffResource(r);
    }
}

float objectDistance(const Object3D* a, const Object3D* b) {
    const float dx = a->position.x - b->position.x;
    const float dy = a->position.y - b->position.y;
    const float dz = a->position.z - b->position.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A transporter report and the failure handler; 1.
int transportFails(ShipResource* r, int id) {
    shipResourceReport(r, id);
    shipResourceFailure(r, id);
    return 1;
}

// The transporter's reach from the ship to its target.
bool transporterReaches(const ShipRecord* ship, const TargetRecord* target) {
    if (!ship->object) return false;
    if (target->type == 1) {
        const auto* other = static_cast<const ShipRecord*>(target->pointer);
        return other->object && objectDistance(ship->object, other->object) <= kTransporterRange;
    }
    const Object3D* object = objmgrGetObject3D(static_cast<const SpaceObject*>(target->pointer));
    return object && objectDistance(ship->object, object) <= 4.0f * object->radius;
}

}  // namespace

ResourceActFn lookupAct(const char* name) { return lookup(kActTable, name); }
ResourceUseFn lookupUse(const char* name) { return lookup(kUseTable, name); }

ResourceDamageFn lookupDamRes(const char* name) {
    return isDefault(name) ? damResDefault : lookup(kDamResTable, name);
}
ResourceRepairFn lookupRepair(const char* name) {
    return isDefault(name) ? repairDefault : lookup(kRepairTable, name);
}
SystemDamageFn lookupSysDamage(const char* name) {
    return isDefault(name) ? damSysDefault : lookup(kSysDamageTable, name);
}
SystemRepairFn lookupSysRepair(const char* name) {
    return isDefault(name) ? repairSysDefault : lookup(kSysRepairTable, name);
}

StationFn lookupDo(const char* name) {
    if (!name) return nullptr;
    return shipStationHooks().findStationFunction(name);
}

// ---- shared steps -----------------------------------------------------------

int resourceActHook(ShipResource* r, int on) {
    if (!r->actHook.program) return 1;
    return hookAllows(r->actHook, on) ? 1 : 0;
}

// The order of the tests sets the priority: a resource that is on but recharging reports
// recharging, and a destroyed one never reports ready. A pending activateEvent is looked at only
// when none of the three flags is set.
int resourceUseStatus(const ShipResource* r) {
    if (r->flags & kResRecharging) return kUseRecharging;
    if (r->flags & kResDestroyed) return kUseDestroyed;
    if (r->flags & kResOn) return kUseReady;
    if (r->activateEvent != kNoEvent) return kUseActivating;
    return kUseOff;
}

// The gate shared by the use functions. A firing or recharging resource refuses silently, without
// a report or failure call. When the resource is ready the hook gets the target handle, and the
// recharge starts only after the hook agrees.
int resourceUse(ShipResource* r, u32 targetHandle, int startRecharge) {
    if (r->flags & kResFiring) return 1;
    const int status = resourceUseStatus(r);
    if (status == kUseRecharging) return 1;
    if (status == kUseReady) {
        if (r->useHook.program && !hookAllows(r->useHook, static_cast<i32>(targetHandle))) return 1;
        if (startRecharge) shipStartRecharge(r);
        return 0;
    }
    if (shipGetPlayer()) {
        if (status == kUseOff)
            shipReportNotOn(r);
        else
            shipResourceReport(r, status);
    }
    // Only off, destroyed and activating get this far. Activating is reported above but is no
    // failure, so the script's handler is not called for it.
    if (status == kUseOff || status == kUseDestroyed) shipResourceFailure(r, status);
    return 1;
}

// Gives the ship's script handler the resource name and one integer. That integer is a status when
// it comes from resourceUse and a message id when it comes from transportFails, so a handler has
// to cope with both.
void shipResourceFailure(ShipResource* r, int code) {
    const ShipRecord* ship = r->ship;
    if (!ship || !ship->failureHandler.program) return;
    const ScriptArg args[2] = {ScriptArg::string(r->name), ScriptArg::integer(code)};
    interpretCallProc(ship->failureHandler.program,
                      static_cast<u32>(ship->failureHandler.procedure), args, 2);
    debug_printf("Failure callback called for resource %s\n", r->name);
}

// The whole resource and each of its sections must be on. A single section that is off gives 0,
// which is enough for useTrans to get through to that ship.
int shipShieldsUp(const ShipRecord* ship) {
    const ShipResource* shields = ship ? ship->shields : nullptr;
    if (!shields || !(shields->flags & kResOn)) return 0;
    for (int i = 0; i < shields->subCount; ++i)
        if (!(shields->subResources[i]->flags & kResOn)) return 0;
    return 1;
}

void shipWeaponsShieldsOff(ShipRecord* ship) {
    // Lives until the function returns and so spans the switching. The decloak branch of actCloak
    // calls switchWeaponsShields directly, without this object.
    CrewReportQuiet quiet;
    switchWeaponsShields(ship, false);
}

void shipWeaponsShieldsOn(ShipRecord* ship) {
    CrewReportQuiet quiet;
    switchWeaponsShields(ship, true);
}

// 0 stands for no target, a target without a pointer, or a type other than ship and space object.
u32 shipTargetHandle(const ShipRecord* ship) {
    const TargetRecord* target = ship ? ship->target : nullptr;
    if (!target || !target->pointer) return 0;
    if (target->type == 1)
        return interpretGetShipHandle(static_cast<const ShipRecord*>(target->pointer));
    if (target->type == 2)
        return interpretGetObjectHandle(static_cast<const SpaceObject*>(target->pointer));
    return 0;
}

// ---- act behaviours -----------------------------------------------------------

int actLife(ShipResource* r, int on) { return actCommon(r, on); }
int actImpulse(ShipResource* r, int on) { return actCommon(r, on); }
int actSensors(ShipResource* r, int on) { return actCommon(r, on); }
int actComm(ShipResource* r, int on) { return actCommon(r, on); }
int actTractor(ShipResource* r, int on) { return actCommon(r, on); }
int actProbe(ShipResource* r, int on) { return actCommon(r, on); }
int actDisabler(ShipResource* r, int on) { return actCommon(r, on); }
int actPhotons(ShipResource* r, int on) { return actWeapon(r, on); }
int actZeltors(ShipResource* r, int on) { return actWeapon(r, on); }

// Blocked shields refuse only switching on, while a cloak refuses both ways. Both tests come
// before the hook, so the script is not asked in those cases; actWeapon asks it before its cloak
// test.
int actShields(ShipResource* r, int on) {
    if (on && shipShieldsBlocked()) return 1;
    if (shipCloakedOrCloaking(r->ship)) return 1;
    if (r->subCount == 0) return 0;
    if (!resourceActHook(r, on)) return 1;
    return actEverySub(r, on);
}

int actWarp(ShipResource* r, int on) {
    if (!resourceActHook(r, on)) return 1;
    if (!on) return 0;
    shipStartRecharge(r);
    // A factor of 0 means none was chosen yet, so it starts at 1. An older choice is cut to what
    // the ship can do now: 9 with a maximum of 6 becomes 6. Switching off keeps the factor for the
    // next time.
    if (r->warpFactor == 0.0f) {
        r->warpFactor = 1.0f;
    } else {
        const float maximum = warpGetMaxFactor(r->ship);
        if (r->warpFactor > maximum) r->warpFactor = maximum;
    }
    return 0;
}

int actCloak(ShipResource* r, int on) {
    if (!resourceActHook(r, on)) return 1;
    ShipRecord* ship = r->ship;
    if (!on) {
        if (ship) {
            // The decloak comes before the switching because actWeapon and actShields refuse while
            // a cloak flag is set.
            shipDecloak(ship);
            switchWeaponsShields(ship, true);
        }
        return 0;
    }
    shipStartRecharge(r);
    if (ship) shipWeaponsShieldsOff(ship);
    return 0;
}

// ---- use behaviours -------------------------------------------------------------

int useLife(ShipResource* r) { return resourceUse(r, 0, 1); }
int useShields(ShipResource* r) { return resourceUse(r, 0, 1); }
int useImpulse(ShipResource* r) { return resourceUse(r, 0, 1); }
int useDisabler(ShipResource* r) { return resourceUse(r, 0, 1); }
// The two weapons pass the target to their hook and leave the recharge unstarted here, unlike the
// uses above.
int useZeltors(ShipResource* r) { return resourceUse(r, shipTargetHandle(r->ship), 0); }
int usePhotons(ShipResource* r) { return resourceUse(r, shipTargetHandle(r->ship), 0); }

int useSensors(ShipResource* r) {
    // Sounds before the check, so it is heard even when the use is refused.
    playBeepreSound();  // a selection beep
    return resourceUse(r, shipTargetHandle(r->ship), 0);
}

// Passes the selected ship's handle to the hook, or 0 when the selection is out of range, is no
// ship entry or has lost its pointer.
int useComm(ShipResource* r) {
    auto* list = static_cast<CommList*>(r->kindData);
    CommEntry* hailed = nullptr;
    if (list && list->selection >= 0 && list->selection < list->count &&
        list->entries[list->selection].type == kCommShip && list->entries[list->selection].pointer)
        hailed = &list->entries[list->selection];
    const u32 handle =
        hailed ? interpretGetShipHandle(static_cast<const ShipRecord*>(hailed->pointer)) : 0;
    const int result = resourceUse(r, handle, 1);
    // A refused hail clears the entry's pointer, so a later use with this selection passes 0 until
    // the entry is filled again. The entry itself stays in the list.
    if (result != 0 && hailed) hailed->pointer = nullptr;
    return result;
}

int useWarp(ShipResource* r) {
    ShipRecord* ship = r->ship;
    if (!ship) return resourceUse(r, 0, 1);
    // During a network session the ship lets go of what it tows before the checks below, so this
    // happens even if the warp is then refused.
    if (shipNetHooks().isOpen() && ship->tractorTarget) shipReleaseTractor(ship);
    if (ship->tractoredBy || (ship->flags & kShipDisabled)) return 1;
    // Scripts cannot hold the record itself: a destination is passed as 1.
    return resourceUse(r, ship->warpDestination ? 1u : 0u, 1);
}

// Works on ships only: a space object as target, or none, is refused without a report.
int useTractor(ShipResource* r) {
    const ShipRecord* ship = r->ship;
    const TargetRecord* target = ship ? ship->target : nullptr;
    if (!target || target->type != 1 || !target->pointer) return 1;
    const ShipRecord* player = shipGetPlayer();
    if (player && player->cloak && (player->flags & kShipCloaked)) return 1;
    return resourceUse(r, interpretGetShipHandle(static_cast<const ShipRecord*>(target->pointer)),
                       1);
}

int useCloak(ShipResource* r) {
    ShipRecord* ship = r->ship;
    // Weapons and shields go off before the cloak is tried and are switched on again if the use is
    // refused.
    if (ship) shipWeaponsShieldsOff(ship);
    const int result = resourceUse(r, 0, 1);
    if (result != 0) {
        if (ship) shipWeaponsShieldsOn(ship);
        return result;
    }
    shipStartRecharge(r);
    return 0;
}

// Only requests the launch by setting a flag. shipLaunchProbe later checks the torpedoes and the
// number of probes out, so 0 here does not promise a probe. An open network session refuses and
// reports the resource as empty.
int useProbe(ShipResource* r) {
    if (shipNetHooks().isOpen()) {
        shipResourceReport(r, kMsgEmpty);
        return 1;
    }
    ShipRecord* ship = r->ship;
    if (ship && ship->target && resourceUse(r, shipTargetHandle(ship), 0) != 0) return 1;
    if (ship) ship->flags |= kShipLaunchProbe;
    return 0;
}

// Checks in turn for a target, its shields and its distance; the first that fails picks the
// message. Only then are the ship's own shields touched.
int useTrans(ShipResource* r) {
    ShipRecord* ship = r->ship;
    const TargetRecord* target = ship ? ship->target : nullptr;
    if (!target || !target->pointer) return transportFails(r, kMsgTransportNoTarget);
    if (target->type == 1 && shipShieldsUp(static_cast<const ShipRecord*>(target->pointer)))
        return transportFails(r, kMsgTransportShieldsUp);
    if (!transporterReaches(ship, target)) return transportFails(r, kMsgTransportOutOfRange);
    ShipResource* shields = ship->shields;
    // The ship's own shields must be down during the use. They come back whatever the result, but
    // only if they were on before.
    const bool lowered = shields && (shields->flags & kResOn);
    if (lowered) shipTurnOffResource(shields);
    const int result = resourceUse(r, shipTargetHandle(ship), 0);
    if (lowered) shipTurnOnResource(shields);
    return result;
}

// ---- damage behaviours ------------------------------------------------------------

void damResLife(ShipResource* r, int amount, bool disabling) {
    // The state is taken before the damage, so only the hit that turns life support off starts the
    // countdown; later hits on a dead system do not start it again.
    const bool wasOn = r->flags & kResOn;
    damResDefault(r, amount, disabling);
    if (wasOn && !(r->flags & kResOn) && !shipNetHooks().isOpen() && r->ship)
        lifeSupportCountdown(r->ship, kLifeSupportFirstStage);
}

void damResSensors(ShipResource* r, int amount, bool disabling) {
    const bool wasOn = r->flags & kResOn;
    damResDefault(r, amount, disabling);
    // Losing the sensors changes the blur of the target's band, so it is refreshed at once.
    if (wasOn && !(r->flags & kResOn) && r->ship) shipSensorFlicker(r->ship);
}

void damResShields(ShipResource* r, int amount, bool disabling) {
    // In a network session the hook decides first; when it returns 0 nothing is changed here.
    if (shipNetHooks().isOpen() && !shipNetHooks().damageResource(r, amount, disabling)) return;
    if (!r->parent) {
        damResDefault(r, amount, disabling);
        return;
    }
    // A section: its damage, then the whole Shields resource's repair.
    const bool killed = amount != 0 && damResApply(r, amount, disabling);
    ShipRecord* ship = r->ship;
    if (!ship) return;
    // Queues the parent, not the section that was hit, so the Shields resource is repaired as one.
    resourceQueueRepair(ship, r->parent);
    // Runs only when damResApply did not return true and a section with the death condition flag
    // stands at exactly zero health.
    if (!killed && (r->flags & kResDeathCondition) && r->health == 0.0f)
        shipApplyDeathCondition(ship, disabling);
}

void damResShieldsEntry(ShipResource* r, int amount, bool disabling) {
    damResShields(r, amount, disabling);
}
