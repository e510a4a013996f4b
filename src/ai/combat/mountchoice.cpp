/*
 * Chooses which mount fires and at which entry of the target's attack records. ChooseFireMounts
 * picks, per family, the mount and entry that bear best on the sub-target, whereas the Ready
 * functions settle for the first ready mount in the agent's lists that bears on a point.
 * ReadyMountsForShips gives that second kind of answer for many targets from one gathered list of
 * ready mounts.
 */
#include "ai/combat/mountchoice.h"

#include <array>
#include <vector>

#include "ai/flight/shipagent.h"
#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/readiness.h"
#include "ai/shipinfo/subtarget.h"
#include "engine3d/object.h"
#include "ship/bridge/target.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

using MatchFn = int (*)(const ShipRecord*, int, int);
using ReadyFn = int (*)(const ShipRecord*, int);
using BearsFn = int (*)(const ShipRecord*, const Vector3d&, int, double&);

// The three tests of a mount, gathered so that one walk serves both families: facing against the
// mask, readiness, and whether it bears on a point, with the cosine handed back.
struct FamilyTests {
    MatchFn matches;
    ReadyFn ready;
    BearsFn bears;
};

FamilyTests familyOf(MountFamily family) {
    if (family == MountFamily::Tubes)
        return {PhotonTubeMatches, IsPhotonTubeReady, TubeBearsOnPoint};
    return {ZeltorBankMatches, IsZeltorBankReady, BankBearsOnPoint};
}

int mountCount(const ShipRecord* ship, MountFamily family) {
    return family == MountFamily::Tubes ? ship->tubeCount : ship->beamCount;
}

// Step 2 of the entry choice over one record's entries: the best so far
// carries over from record to record.
void bestEntryOf(const ShipRecord* ship, int mount, const FamilyTests& f, const ShipRecord* target,
                 const AttackRecord* record, const SubtargetRecord* subtarget,
                 const Subtarget*& entry, double& bearing) {
    for (const Subtarget* e = record ? record->subtargets : nullptr; e; e = e->next) {
        Vector3d point;
        double cosine = 0.0;
        // The order matters: SubtargetAimPoint fills point before bears reads it.
        if (!SubtargetMatches(*e, target, subtarget) || !SubtargetAimPoint(*e, target, point) ||
            !f.bears(ship, point, mount, cosine))
            continue;
        // The null test lets the first entry in even when its cosine does not exceed the starting
        // 0. After that only a strictly better one wins, so cosines 0.90, 0.95 and 0.95 leave the
        // second entry chosen.
        if (!entry || bearing < cosine) {
            entry = e;
            bearing = cosine;
        }
    }
}

// The agent's forward list, then its aft list, each when the mask asks
// for it.
using MountLists = std::array<const std::vector<int>*, 2>;
// The pointers refer to vectors the agent hands out by reference, so use them before those lists
// change. A null slot stands for a facing the mask leaves out, and callers must skip it.
MountLists mountLists(const RShipIA* agent, int mask, bool tubes) {
    return {
        (mask & kFireForward) ? &(tubes ? agent->ForwardTubes() : agent->ForwardBanks()) : nullptr,
        (mask & kFireAft) ? &(tubes ? agent->AftTubes() : agent->AftBanks()) : nullptr};
}

// The walk over the agent's forward list, then its aft list.
int readyForPoint(ShipRecord* ship, const Vector3d& point, int& index, int mask, bool tubes) {
    RShipIA* agent = GetShipAI(ship);
    if (agent) {
        const ReadyFn ready = tubes ? IsPhotonTubeReady : IsZeltorBankReady;
        const BearsFn bears = tubes ? TubeBearsOnPoint : BankBearsOnPoint;
        for (const std::vector<int>* list : mountLists(agent, mask, tubes)) {
            if (!list) continue;
            for (const int mount : *list) {
                double cosine = 0.0;
                // The first hit wins, in list order, even if a later mount bears better.
                if (ready(ship, mount) && bears(ship, point, mount, cosine)) {
                    index = mount;
                    return 1;
                }
            }
        }
    }
    index = -1;
    return 0;
}

bool hasTorpedoes(const ShipRecord* ship) { return ship->torpedoes > 0; }

int readyForShip(ShipRecord* ship, const ShipRecord* target, int& index, int mask, bool tubes) {
    if (!ship || !target || !target->object) {
        index = -1;
        return 0;
    }
    // With no torpedoes left the index keeps the caller's value, unlike the failures that set it
    // to -1, so test the return value before the index.
    if (tubes && !hasTorpedoes(ship)) return 0;
    const Point3D& p = target->object->position;
    return readyForPoint(ship, Vector3d(p.x, p.y, p.z), index, mask, tubes);
}

int readyForEntry(ShipRecord* ship, const ShipRecord* target, const Subtarget* entry, int& index,
                  int mask, bool tubes) {
    Vector3d point;
    if (!ship || !target || !entry || !SubtargetAimPoint(*entry, target, point)) {
        index = -1;
        return 0;
    }
    if (tubes && !hasTorpedoes(ship)) return 0;
    return readyForPoint(ship, point, index, mask, tubes);
}

}  // namespace

u32 SubtargetFlags(const SubtargetRecord* subtarget) {
    if (!subtarget || !subtarget->target) return 0;
    if (subtarget->type == kSubtargetTypeResource)
        return static_cast<const ShipResource*>(subtarget->target)->flags;
    // A named part of a space object carries no part record to read.
    if (subtarget->type == kSubtargetTypeSystem)
        return static_cast<const ShipSystem*>(subtarget->target)->flags;
    return 0;
}

int BestAttackEntryForMount(const ShipRecord* ship, int mount, MountFamily family,
                            ShipRecord* target, const AttackRecord* record,
                            const SubtargetRecord* subtarget, const Subtarget*& entry,
                            double& bearing) {
    entry = nullptr;
    bearing = 0.0;
    if (!ship || !target) return 0;
    const FamilyTests f = familyOf(family);
    bestEntryOf(ship, mount, f, target, record, subtarget, entry, bearing);
    if (entry) return 1;
    for (const AttackRecord* r = LoadAttackRecord(target); r; r = r->next)
        if (r != record) bestEntryOf(ship, mount, f, target, r, subtarget, entry, bearing);
    // A 0 here does not mean that nothing was found: entry is non-null when another record
    // supplied it. ChooseMountForSubtarget relies on that difference to rank the given record
    // first.
    return 0;
}

int ChooseMountForSubtarget(ShipRecord* ship, ShipRecord* target, const AttackRecord* record,
                            const SubtargetRecord* subtarget, MountFamily family, int mask,
                            int& index, const Subtarget*& entry) {
    if (!ship || !target) return 0;
    const FamilyTests f = familyOf(family);
    entry = nullptr;
    double bearing = 0.0;
    // Set once a choice comes from the given record. If mount 0 scores 0.99 in another record,
    // mount 1 scores 0.80 in the given one and mount 2 scores 0.95 elsewhere, mount 1 replaces
    // mount 0 and mount 2 is passed over.
    bool own = false;
    for (int i = 0; i < mountCount(ship, family); ++i) {
        if (!f.matches(ship, i, mask) || !f.ready(ship, i)) continue;
        const Subtarget* e = nullptr;
        double b = 0.0;
        const int inRecord =
            BestAttackEntryForMount(ship, i, family, target, record, subtarget, e, b);
        // The nearest record's entries win over any other; among entries of
        // the same standing a strictly better bearing wins.
        if (inRecord) {
            if (own && entry && !(bearing < b)) continue;
            own = true;
        } else {
            if (own) continue;
            if (entry && !(bearing < b)) continue;
        }
        // The new entry can still be null: while nothing has been chosen, a ready mount without a
        // bearing entry sets index and leaves entry null. That is why aimAtShip looks at the entry
        // before it uses the index.
        entry = e;
        bearing = b;
        index = i;
    }
    // The 1 says only that both ships were given; index is untouched when no mount passed, so the
    // caller has to preset it.
    return 1;
}

int ChooseFireMounts(ShipRecord* ship, ShipRecord* target, const SubtargetRecord* subtarget,
                     int mask, const Subtarget*& photonEntry, const Subtarget*& beamEntry,
                     int& photonIndex, int& beamIndex) {
    photonIndex = beamIndex = -1;
    photonEntry = beamEntry = nullptr;
    if (!ship || !target) return 0;
    if (!subtarget) subtarget = shipGetSubtarget(ship);
    if (!subtarget) return 0;
    // A destroyed sub-target yields no choice, and the outputs keep the -1 and null set at the
    // top.
    if (SubtargetFlags(subtarget) & kResDestroyed) return 0;
    const AttackRecord* record = NearestAttackRecord(ship, target);
    if (mask & kFireSecondary)
        ChooseMountForSubtarget(ship, target, record, subtarget, MountFamily::Tubes, mask,
                                photonIndex, photonEntry);
    if (mask & kFirePrimary)
        ChooseMountForSubtarget(ship, target, record, subtarget, MountFamily::Banks, mask,
                                beamIndex, beamEntry);
    return photonIndex >= 0 || beamIndex >= 0 ? 1 : 0;
}

int ReadyTubeForPoint(ShipRecord* ship, const Vector3d& point, int& index, int mask) {
    if (!ship) {
        index = -1;
        return 0;
    }
    if (!hasTorpedoes(ship)) return 0;
    return readyForPoint(ship, point, index, mask, true);
}

int ReadyBankForPoint(ShipRecord* ship, const Vector3d& point, int& index, int mask) {
    if (!ship) {
        index = -1;
        return 0;
    }
    return readyForPoint(ship, point, index, mask, false);
}

int ReadyTubeForShip(ShipRecord* ship, const ShipRecord* target, int& index, int mask) {
    return readyForShip(ship, target, index, mask, true);
}

int ReadyBankForShip(ShipRecord* ship, const ShipRecord* target, int& index, int mask) {
    return readyForShip(ship, target, index, mask, false);
}

void ReadyMountsForShips::gather() {
    if (gathered_) return;
    // readyForPoint's walk with the readiness and the places, which do not
    // depend on the point, taken out of it.
    gathered_ = true;
    // The flag is already set, so a ship without an agent keeps an empty list and is not asked
    // again. The list is a snapshot: a mount that becomes ready later is not added.
    RShipIA* agent = GetShipAI(ship_);
    if (!agent) return;
    const ReadyFn ready = tubes_ ? IsPhotonTubeReady : IsZeltorBankReady;
    for (const std::vector<int>* list : mountLists(agent, mask_, tubes_)) {
        if (!list) continue;
        for (const int mount : *list) {
            Ready r{mount, {}};
            if (ready(ship_, mount) &&
                (tubes_ ? TubeAim(ship_, mount, r.aim) : BankAim(ship_, mount, r.aim)))
                ready_.push_back(r);
        }
    }
}

bool ReadyMountsForShips::NoneReady() {
    if (!ship_) return true;
    if (tubes_ && !hasTorpedoes(ship_)) return true;
    // Without ai the answer is false and nothing is gathered, so a later call can still build the
    // list.
    if (!ship_->ai) return false;
    gather();
    return ready_.empty();
}

void ReadyMountsForShips::makeBounds() {
    // Marked first, so an early return counts as made with no bounds. Otherwise bounds_ gets one
    // entry per ready mount, in the order of ready_.
    boundsMade_ = true;
    // ForShip's own first answers: 0 without a ship or a torpedo left.
    if (!ship_ || (tubes_ && !hasTorpedoes(ship_))) return;
    gather();
    for (const Ready& r : ready_) bounds_.push_back(MakeAimMissBound(r.aim));
}

int ReadyMountsForShips::ForShip(const ShipRecord* target, int& index) {
    if (!ship_ || !target || !target->object) {
        index = -1;
        return 0;
    }
    if (tubes_ && !hasTorpedoes(ship_)) return 0;
    gather();
    const Point3D& p = target->object->position;
    const Vector3d point(p.x, p.y, p.z);
    // The gathered list keeps the order of the agent's lists, forward before aft, so the first hit
    // is the mount readyForShip would pick with the same readiness.
    for (const Ready& r : ready_) {
        double cosine = 0.0;
        if (AimBearsOnPoint(r.aim, point, cosine)) {
            index = r.mount;
            return 1;
        }
    }
    index = -1;
    return 0;
}

// A null entry gives 0 and index -1, so an entry from ChooseFireMounts can be passed on without a
// test.
int ReadyTubeForEntry(ShipRecord* ship, const ShipRecord* target, const Subtarget* entry,
                      int& index, int mask) {
    return readyForEntry(ship, target, entry, index, mask, true);
}

int ReadyBankForEntry(ShipRecord* ship, const ShipRecord* target, const Subtarget* entry,
                      int& index, int mask) {
    return readyForEntry(ship, target, entry, index, mask, false);
}
