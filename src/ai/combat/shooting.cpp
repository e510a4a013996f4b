/*
 * Picks a target, then a part of it, and hands the shot to the firing code, as flight processes
 * run every tick. For fire at enemies, ChooseTargetToShoot finds the nearest enemy that a ready
 * mount can hit, BestAttackEntry ranks the entries of the attack point nearest the ship, and the
 * winning part becomes the ship's sub-target before the shot goes out. An attack point without
 * entries is shot at its own aim point instead. The tail gunner makes no search and works with the
 * ship's current target. The routines answer kRunning in every case, so none of them ends its plan
 * by success or failure.
 */
#include "ai/combat/shooting.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "ai/combat/aim.h"
#include "ai/combat/fire.h"
#include "ai/combat/mountchoice.h"
#include "ai/flight/shipagent.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "ai/shipinfo/subtarget.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/bridge/target.h"
#include "ship/combat/damage.h"
#include "ship/combat/disable.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

// Both limits are held squared and compared with squared lengths, which saves a root for each ship
// tested: 8000 * 8000 = 64000000.
constexpr double kShootRangeSquared = 64000000.0;       // 8000 units
constexpr double kTailTorpedoRangeSquared = 9000000.0;  // 3000 units

Vector3d positionOf(const Object3D* object) { return Widen(object->position); }

bool beamsDisabling(const ShipRecord* ship) { return (ship->primaryFlags & kWeaponDisabling) != 0; }

// The relation that makes the other ship an enemy: none for a ship friendly
// to the player when the ship is the player's, else the agent's relation.
const EnemyRelation* enemyRelation(const ShipRecord* ship, const ShipRecord* other,
                                   const RShipIA* agent) {
    if (ship == shipGetPlayer() && (other->flags & kShipFriendly)) return nullptr;
    return agent->FindEnemy(other);
}

// How damaged a damage area of the ship is, 0..1: the mean damage of the
// parts it lists (a resource's lost health, a system's share of damage
// points taken); 0 for an index outside the list and for an area that
// lists nothing.
double areaDamage(const ShipRecord* ship, int index) {
    if (index < 0 || index >= ship->damageAreaCount || !ship->damageAreas) return 0.0;
    const DamageArea& area = ship->damageAreas[index];
    double sum = 0.0;
    int parts = 0;
    for (int i = 0; i < area.resourceCount; ++i) {
        // An empty slot counts neither in the sum nor in the number of parts, so it does not
        // dilute the mean.
        if (!area.resources || !area.resources[i]) continue;
        sum += 1.0 - area.resources[i]->health;
        ++parts;
    }
    for (int i = 0; i < area.systemCount; ++i) {
        const ShipSystem* s = area.systems ? area.systems[i] : nullptr;
        if (!s) continue;
        // Damage is a share of capacity, 30 of 120 giving 0.25. A system without capacity adds 0
        // but still counts as a part, which lowers the mean.
        sum += s->capacity > 0 ? static_cast<double>(s->damage) / s->capacity : 0.0;
        ++parts;
    }
    if (parts == 0) return 0.0;
    // A resource at health 0.4 and a system at 30 of 120 give (0.6 + 0.25) / 2 = 0.425. Health
    // above 1 would make the sum negative, hence the floor at 0.
    const double h = sum / parts;
    return h < 0.0 ? 0.0 : h;
}

// How damaged the area an attack entry aims at is: the entry's area index
// is a place in its part's own area list, and the polygon aimed at carries
// the number of the ship's damage area it lies in (numbered from 1; 0 none).
double entryAreaDamage(const ShipRecord* ship, const Subtarget& entry) {
    const PartArea* area = SubtargetArea(entry, ship);
    if (!area || !area->part) return 0.0;
    const auto number = objectGetPolyData(area->part, entry.polygon);
    // The upper test is inclusive because the numbers start at 1: with 5 areas, number 5 is the
    // last valid one and reads index 4.
    if (number == 0 || number > static_cast<std::uintptr_t>(ship->damageAreaCount)) return 0.0;
    return areaDamage(ship, static_cast<int>(number) - 1);
}

// The ship's sub-target becomes the entry's part.
void selectEntryPart(ShipRecord* ship, ShipRecord* target, const Subtarget& entry) {
    // SubtargetPart hands out a const pointer while the setter takes a plain one, hence the cast;
    // the entry's kind tells the setter what the pointer refers to.
    shipSetSubtarget(ship, const_cast<void*>(SubtargetPart(entry, target)), entry.kind);
}

// A target whose definition has no attack points gets no aimed shot.
void reportNoAttackPoints(const ShipRecord* ship, const ShipRecord* target) {
    debug_printf("%s: no attack points on %s, no aimed shot\n", ship->name, target->name);
}

using EntryShot = int (*)(ShipRecord*, ShipRecord*, const Subtarget&, int);
using PointShot = int (*)(ShipRecord*, int, ShipRecord*, const Vector3d&, LineOfFire, int);

// The one-shot fire of RShootZeltor1x and RShootPhoton1x: 1 when a shot
// was accepted.
int shootOnce(RShipIA* agent, ShipRecord* ship, bool torpedo) {
    ShipRecord* target = agent->TargetShip();
    // A target the agent already has is used without the range and relation tests of
    // ChooseTargetToShoot. Only without one is a search made, limited to the forward mounts of the
    // one family.
    if (!target) {
        int canBeam = 0, canTorpedo = 0;
        const int mask = (torpedo ? kFireSecondary : kFirePrimary) | kFireForward;
        target = ChooseTargetToShoot(agent, mask, canBeam, canTorpedo);
        // The flags stay 0 when no target was found, so this also keeps a null target from going
        // further.
        if (!(torpedo ? canTorpedo : canBeam)) return 0;
    }
    if (!target->object) return 0;
    // The ship's current target changes before the shot is tried, and stays changed when no shot
    // is accepted. The sub-target is set after it, because it names a part of this target.
    shipSetCurrentTarget(ship, target, kTargetShip);
    const AttackRecord* record = nullptr;
    const Subtarget* entry = nullptr;
    double value = 0.0;
    BestAttackEntry(agent, target, record, value, entry);
    const EntryShot atEntry = torpedo ? ShootPhotonAtSubtarget : ShootZeltorAtSubtarget;
    const PointShot atPoint = torpedo ? ShootPhotonAtShipPoint : ShootZeltorAtShipPoint;
    const bool logged = torpedo && std::strcmp(ship->name, "Durasque") == 0;
    int shot = 0;
    // Three cases: an entry gives a shot at its part; a record without entries gives one at the
    // record's own aim point, with -1 naming no mount; without a record there is only the debug
    // line, and 0 goes back so that the caller tries again.
    if (entry) {
        selectEntryPart(ship, target, *entry);
        shot = atEntry(ship, target, *entry, kFireForward);
        if (logged) {
            const char* part = SubtargetPartName(*entry, target);
            debug_printf("%s shooting at %s on %s\n", ship->name, part ? part : "", target->name);
        }
    } else if (record) {
        shot = atPoint(ship, -1, target, record->LocalAimPoint(target), LineOfFire::Checked,
                       kFireForward);
        if (logged) debug_printf("%s shooting at %s \n", ship->name, target->name);
    } else {
        reportNoAttackPoints(ship, target);
    }
    return shot;
}

// The one-shot fire at a space object.
int shootObjectOnce(ShipRecord* ship, SpaceObject* object, bool torpedo) {
    const Object3D* body = objmgrGetObject3D(object);
    if (!body) return 0;
    const int mask = (torpedo ? kFireSecondary : kFirePrimary) | kFireForward;
    int index = -1;
    const int ready = torpedo ? ReadyTubeForPoint(ship, positionOf(body), index, mask)
                              : ReadyBankForPoint(ship, positionOf(body), index, mask);
    // Tested before the target is changed, so the ship keeps its current target while no forward
    // mount of the family is ready and bears on the object.
    if (!ready) return 0;
    shipSetCurrentTarget(ship, object, kTargetObject);
    const int shot =
        torpedo ? ShootPhotonAtObject(ship, object, mask) : ShootZeltorAtObject(ship, object, mask);
    debug_printf(torpedo ? "%s shooting photon 1x at %s\n" : "%s shooting zeltor 1x at %s\n",
                 ship->name, object->name);
    return shot;
}

// Shared by the two one-shot processes against ships. The fired field of the process is set only
// when a shot was accepted, so a refused shot is tried again on the next tick, and after an
// accepted one the process idles.
template <class Process>
i16 oneShotRoutine(RRSVarList* input, RProcess* self, bool torpedo) {
    Process* me = Process::Fields(self);
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!me || me->fired || !ship || !ship->object) return kRunning;
    if (shootOnce(agent, ship, torpedo)) me->fired = 1;
    return kRunning;
}

// Works as oneShotRoutine does, but for a given object. A missing object keeps the process waiting
// instead of failing it.
template <class Process>
i16 oneShotObjectRoutine(RRSVarList* input, RProcess* self, bool torpedo) {
    Process* me = Process::Fields(self);
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    SpaceObject* object = LeafObject(input, 1);
    if (!me || me->fired || !ship || !ship->object || !object) return kRunning;
    if (shootObjectOnce(ship, object, torpedo)) me->fired = 1;
    return kRunning;
}

void tailGunAtShip(RShipIA* agent, ShipRecord* ship, ShipRecord* target, int mask) {
    if (!target->object || (target->flags & (kShipCloaked | kShipDisabled))) return;
    // The player's ship may fire at whatever is not friendly, while other ships need an enemy
    // relation in their agent's list.
    if (ship == shipGetPlayer()) {
        if (target->flags & kShipFriendly) return;
    } else if (!agent->FindEnemy(target)) {
        return;
    }
    const double d2 = (positionOf(target->object) - positionOf(ship->object)).LengthSquared();
    const int band = shipRangeBand(ship, target, 32);
    const Subtarget* photonEntry = nullptr;
    const Subtarget* beamEntry = nullptr;
    int photonIndex = -1, beamIndex = -1;
    // The null sub-target stands for the ship's current one. An entry left null sends the shot to
    // the fallback below, aimed at the nearest attack record's own point.
    ChooseFireMounts(ship, target, nullptr, mask, photonEntry, beamEntry, photonIndex, beamIndex);
    const AttackRecord* record = NearestAttackRecord(ship, target);
    Vector3d point;
    // Torpedoes need the closer band as well as the 3000 unit limit; beams below go by the band
    // alone, one step wider. The two blocks are independent, so both families can fire in one
    // tick.
    if ((mask & kFireSecondary) && PhotonRechargeLeft(ship) == 0 && band <= 2 &&
        d2 <= kTailTorpedoRangeSquared) {
        if (photonEntry && SubtargetAimPoint(*photonEntry, target, point))
            AimAndFireAtShip(ship, photonIndex, target, point, MountFamily::Tubes,
                             LineOfFire::Unchecked);
        else if (record)
            ShootPhotonAtShipPoint(ship, -1, target, record->LocalAimPoint(target),
                                   LineOfFire::Unchecked, mask);
        else
            reportNoAttackPoints(ship, target);
    }
    if ((mask & kFirePrimary) && band <= 3) {
        if (beamEntry && SubtargetAimPoint(*beamEntry, target, point))
            AimAndFireAtShip(ship, beamIndex, target, point, MountFamily::Banks,
                             LineOfFire::Unchecked);
        else if (record)
            ShootZeltorAtShipPoint(ship, -1, target, record->LocalAimPoint(target),
                                   LineOfFire::Unchecked, mask);
        else
            reportNoAttackPoints(ship, target);
    }
}

void tailGunAtObject(ShipRecord* ship, SpaceObject* object, int mask) {
    const Object3D* body = objmgrGetObject3D(object);
    if (!body) return;
    const Vector3d q = positionOf(body);
    Vector3d direction;
    int index = -1;
    // The cheap tests come first and the search for a mount last. Each shot depends on its own
    // search having returned 0 or more, as both searches share the one index.
    if ((mask & kFireSecondary) && PhotonRechargeLeft(ship) == 0 &&
        (q - positionOf(ship->object)).LengthSquared() < kTailTorpedoRangeSquared &&
        FindPhotonTubeForPoint(ship, index, q, direction, mask) >= 0)
        AimAndFireAtObject(ship, index, object, MountFamily::Tubes, LineOfFire::Checked);
    if ((mask & kFirePrimary) && ZeltorRechargeLeft(ship) == 0 &&
        FindZeltorBankForPoint(ship, index, q, direction, mask) >= 0)
        AimAndFireAtObject(ship, index, object, MountFamily::Banks, LineOfFire::Checked);
}

}  // namespace

// Keeps the nearest ship that passes all tests, going once through the list. The two flags belong
// to the ship returned: both are 0 with a null result, and at least one is set otherwise.
ShipRecord* ChooseTargetToShoot(RShipIA* agent, int mask, int& canBeam, int& canTorpedo) {
    canBeam = canTorpedo = 0;
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return nullptr;
    const Vector3d position = positionOf(ship->object);
    ShipRecord* best = nullptr;
    double bestDistance2 = 0.0;
    // Both objects find their ready mounts once and reuse them for every ship in the loop. That
    // holds only while this ship neither moves nor fires, so nothing in the loop may do either.
    ReadyMountsForShips banks(ship, mask, false), tubes(ship, mask, true);
    // With no mount ready no ship can be chosen.
    if (!((mask & kFirePrimary) && !banks.NoneReady()) &&
        !((mask & kFireSecondary) && !tubes.NoneReady()))
        return nullptr;
    // The list's ships in order from the one array.
    for (const ShipPathBox& entry : ShipPathBoxes()) {
        ShipRecord* other = entry.ship;
        if (other == ship || !other->object) continue;
        // The distance first: every test below only reads, so a ship out of
        // range or no nearer than the best so far is passed over before the
        // costlier ones, and the choice is the same.
        const Vector3d at = positionOf(other->object);
        const double d2 = (at - position).LengthSquared();
        if (d2 > kShootRangeSquared) continue;
        // Among ships at equal distance the earlier one in the list stays.
        if (best && !(d2 < bestDistance2)) continue;
        // Then the mounts' arcs, by a bound without roots: most ships lie
        // outside every ready mount's arc, where both mount tests below
        // would answer 0.
        if ((!(mask & kFirePrimary) || banks.SurelyNoneFor(at)) &&
            (!(mask & kFireSecondary) || tubes.SurelyNoneFor(at)))
            continue;
        // The relation next: most ships are no enemy, and its test is the
        // cheaper of the two.
        const EnemyRelation* relation = enemyRelation(ship, other, agent);
        // The external camera is kept in the ship list under a fixed name and is passed over even
        // when it has an enemy relation.
        if (!relation || std::strcmp(other->name, kExternalCameraName) == 0) continue;
        const bool disable = (relation->flags & kEnemyDisable) != 0;
        const int band = shipRangeBand(ship, other, 32);
        int index = -1;
        // An enemy that is to be disabled is shot only with disabling beams, and not with
        // torpedoes. ForShip stands last, so the exact search for a mount runs only for ships that
        // pass the rest; the index it finds is not used here.
        const int beam = (mask & kFirePrimary) && band <= 3 && (!disable || beamsDisabling(ship)) &&
                         banks.ForShip(other, index);
        const int torpedo =
            (mask & kFireSecondary) && band <= 2 && !disable && tubes.ForShip(other, index);
        // A ship that cannot be hit leaves the best so far in place, however near it is.
        if (!beam && !torpedo) continue;
        best = other;
        bestDistance2 = d2;
        // Both flags are replaced, not merged: when a ship at 3000 units open only to torpedoes
        // displaces one at 5000 open to both, canBeam goes back to 0.
        canBeam = beam;
        canTorpedo = torpedo;
    }
    return best;
}

// Multiplies the factors for harm weight, area damage, preference and health. With weight 0.5,
// area damage 0.4, the preferred part and health 0.5, the value is 1.5 * 0.8 * 10 * 1.2 = 14.4.
double AttackEntryValue(RShipIA* agent, ShipRecord* target, const Subtarget& entry) {
    if (!agent || !target) return 0.0;
    const HarmWeights& harm = agent->Weights();
    const int kind = entry.targetId;
    double v = 1.0;
    // An id outside the weight table adds nothing and leaves the base value of 1.
    if (kind >= 0 && kind < static_cast<int>(harm.weights.size())) v += harm.weights[kind];
    // Damage already done to the area lowers the value, by half at area damage 1, which steers
    // fire towards fresher areas.
    v *= 1.0 - 0.5 * entryAreaDamage(target, entry);

    const bool exclusive = (agent->mode & kAIModeExclusiveTarget) != 0;
    const char* part = SubtargetPartName(entry, target);
    // An entry whose part the target lacks names nothing the agent prefers.
    if (part && strcasecmp(part, agent->PreferredTarget()) == 0) {
        // In exclusive mode the preferred part gets a fixed value and other entries get 0, so
        // weights, damage and health play no role.
        if (exclusive) return 1000.0;
        v *= 10.0;
    } else if (exclusive) {
        return 0.0;
    }
    const double f = SubtargetHealth(entry, target);
    // Half health gives the largest factor, 1.2; health 0.75 or 0.25 gives 1.1, and towards 0 or 1
    // it falls to 1. A part at exactly 0 or 1 is left as it is.
    if (f > 0.0 && f < 1.0) v *= 1.0 + 0.2 * (1.0 - 2.0 * std::fabs(f - 0.5));
    return v;
}

// The record can come back set while the entry is null, when the attack point lists no entries;
// callers rely on that to aim at the record's own point.
void BestAttackEntry(RShipIA* agent, ShipRecord* target, const AttackRecord*& record, double& value,
                     const Subtarget*& entry) {
    record = nullptr;
    entry = nullptr;
    value = 0.0;
    if (!agent || !agent->Ship() || !target) return;
    record = NearestAttackRecord(agent->Ship(), target);
    if (!record) return;
    for (const Subtarget* s = record->subtargets; s; s = s->next) {
        const double v = AttackEntryValue(agent, target, *s);
        // The first entry is taken whatever its value, so a record with entries yields one even
        // when all are worth 0. Equal values keep the earlier entry.
        if (!entry || v > value) {
            entry = s;
            value = v;
        }
    }
}

i16 RShootAtEnemies::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return kRunning;
    int canBeam = 0, canTorpedo = 0;
    constexpr int kEitherFacing = kFireForward | kFireAft;
    ShipRecord* target = ChooseTargetToShoot(agent, kFirePrimary | kFireSecondary | kEitherFacing,
                                             canBeam, canTorpedo);
    // Past this line the target is not null, since a flag is set only together with a chosen ship.
    if (!canBeam && !canTorpedo) return kRunning;
    shipSetCurrentTarget(ship, target, kTargetShip);
    const AttackRecord* record = nullptr;
    const Subtarget* entry = nullptr;
    double value = 0.0;
    BestAttackEntry(agent, target, record, value, entry);
    if (entry) {
        selectEntryPart(ship, target, *entry);
        // Each family fires only if the search found a mount of it for this target; both may fire
        // in the same tick.
        if (canBeam) ShootZeltorAtSubtarget(ship, target, *entry, kEitherFacing);
        // In exclusive mode there is no substitute shot at the attack point when it has no
        // entries.
        if (canTorpedo) ShootPhotonAtSubtarget(ship, target, *entry, kEitherFacing);
    } else if (!(agent->mode & kAIModeExclusiveTarget)) {
        if (!record) {
            reportNoAttackPoints(ship, target);
            return kRunning;
        }
        const Vector3d point = record->LocalAimPoint(target);
        if (canBeam)
            ShootZeltorAtShipPoint(ship, -1, target, point, LineOfFire::Checked, kEitherFacing);
        if (canTorpedo)
            ShootPhotonAtShipPoint(ship, -1, target, point, LineOfFire::Checked, kEitherFacing);
    }
    return kRunning;
}

i16 RShootZeltor1x::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    return oneShotRoutine<RShootZeltor1x>(input, self, false);
}

i16 RShootPhoton1x::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    return oneShotRoutine<RShootPhoton1x>(input, self, true);
}

i16 RShootZeltor1xAtObject::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    return oneShotObjectRoutine<RShootZeltor1xAtObject>(input, self, false);
}

i16 RShootPhoton1xAtObject::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* self) {
    return oneShotObjectRoutine<RShootPhoton1xAtObject>(input, self, true);
}

// Chooses no target and tests neither range nor relation. The two families are timed apart, so one
// can fire while the other recharges.
i16 RBlindlyShoot::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship) return kRunning;
    constexpr int kForwardFire = kFirePrimary | kFireSecondary | kFireForward;
    if (PhotonRechargeLeft(ship) == 0) FireSecondaryAtTarget(ship, kForwardFire);
    if (ZeltorRechargeLeft(ship) == 0) FirePrimaryAtTarget(ship, kForwardFire);
    return kRunning;
}

i16 RTailGunner::Routine(RRSVarList* input, RRSVarList* /*output*/, RProcess* /*self*/) {
    RShipIA* agent = LeafAgent(input, 0);
    ShipRecord* ship = agent ? agent->Ship() : nullptr;
    if (!ship || !ship->object) return kRunning;
    // The aft mounts; no torpedoes while the beams disable.
    int mask = kFirePrimary | kFireAft | (beamsDisabling(ship) ? 0 : kFireSecondary);
    if (ship->torpedoes <= 0) mask &= ~kFireSecondary;
    // Aft banks exist only where the total exceeds the forward count: 6 banks with 4 forward keep
    // the beam bit, 4 with 4 lose it.
    if (ship->beamForwardCount >= ship->beamCount) mask &= ~kFirePrimary;
    // With both weapon bits gone only the facing is left, which selects no weapon.
    if ((mask & (kFirePrimary | kFireSecondary)) == 0) return kRunning;
    const TargetRecord* current = ship->target;
    if (!current || !current->pointer) return kRunning;
    // The type tells what the untyped pointer refers to, so it must be tested before the cast; a
    // target of another type gets no fire.
    if (current->type == kTargetShip)
        tailGunAtShip(agent, ship, static_cast<ShipRecord*>(current->pointer), mask);
    else if (current->type == kTargetObject)
        tailGunAtObject(ship, static_cast<SpaceObject*>(current->pointer), mask);
    return kRunning;
}
