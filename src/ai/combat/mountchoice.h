// Which of a ship's own mounts should fire at a target ship, and at which
// of the target's parts: for the target's sub-target, the ready mount of
// each weapon family that bears best on an attack entry of the target's
// attack points (ai/shipinfo/attackpoint.h), entries of the attack point
// nearest the shooter first. Also the first ready mount, in the order of
// the agent's forward and aft weapon lists, whose arc holds a point, a
// target ship or an attack entry. Nothing here fires.
//
// Masks are the fire masks of ship/core/ship.h (kFirePrimary the beam
// banks, kFireSecondary the photon tubes, kFireForward and kFireAft the
// mounts' facings). Mounts are indexes in the ship's bank or tube
// array, -1 for none. An attack entry is a Subtarget of an AttackRecord.
#pragma once

#include <vector>

#include "ai/shipinfo/mounts.h"
#include "aimath/vector3d.h"
#include "host/types.h"

struct AttackRecord;
struct ShipRecord;
struct Subtarget;
struct SubtargetRecord;

// For the sub-target (the ship's current one when null): the tube and the
// bank that bear best on an entry of the target's attack points, with
// their entries. The outputs start as -1 and null. 0 without a ship, a
// target or a sub-target, and when the sub-target's part is destroyed;
// otherwise 1 when either index was found.
int ChooseFireMounts(ShipRecord* ship, ShipRecord* target, const SubtargetRecord* subtarget,
                     int mask, const Subtarget*& photonEntry, const Subtarget*& beamEntry,
                     int& photonIndex, int& beamIndex);
// The ready mount of the family that matches the mask and bears best on an
// entry naming the sub-target: an entry of `record` beats entries of the
// definition's other attack points whatever their bearing; among equal
// bearings the lower mount wins. When no mount finds an entry, the entry
// is null and the index that of the last ready matching mount (it is left
// as it was when none is ready). 0 for a null ship or target, else 1.
int ChooseMountForSubtarget(ShipRecord* ship, ShipRecord* target, const AttackRecord* record,
                            const SubtargetRecord* subtarget, MountFamily family, int mask,
                            int& index, const Subtarget*& entry);
// The entry naming the sub-target whose point the mount bears on most
// nearly along its direction (the cosine in `bearing`): first among the
// record's entries (1 when found there), else among the entries of every
// other attack point of the target's definition (0, the outputs holding
// what was found there, or null and 0.0).
int BestAttackEntryForMount(const ShipRecord* ship, int mount, MountFamily family,
                            ShipRecord* target, const AttackRecord* record,
                            const SubtargetRecord* subtarget, const Subtarget*& entry,
                            double& bearing);
// The state flags of the part a selected sub-target names: the resource's
// for type 1, the system's for type 2; 0 for any other type or no part.
u32 SubtargetFlags(const SubtargetRecord* subtarget);

// The first mount of the agent's forward list (kFireForward), then of its
// aft list (kFireAft), that is ready now and bears on the point: 1 and its index,
// or 0 and -1. A ship without torpedoes left has no tube: 0 with the index
// left as it was.
int ReadyTubeForPoint(ShipRecord* ship, const Vector3d& point, int& index, int mask);
int ReadyBankForPoint(ShipRecord* ship, const Vector3d& point, int& index, int mask);
// The same for the target ship's position.
int ReadyTubeForShip(ShipRecord* ship, const ShipRecord* target, int& index, int mask);
int ReadyBankForShip(ShipRecord* ship, const ShipRecord* target, int& index, int mask);
// ReadyTubeForShip or ReadyBankForShip asked of many targets while the
// ship neither moves nor fires: the ready mounts of the agent's lists and
// their places in the world are found once, at the first question.
class ReadyMountsForShips {
public:
    ReadyMountsForShips(ShipRecord* ship, int mask, bool tubes)
        : ship_(ship), mask_(mask), tubes_(tubes) {}
    // The answer of ReadyTubeForShip / ReadyBankForShip(ship, target, index,
    // mask).
    int ForShip(const ShipRecord* target, int& index);
    // True when ForShip answers 0 for every target: no mount of the lists
    // is ready (or no torpedo is left). False while the ship has no agent
    // yet, which only a question about a target may make.
    bool NoneReady();
    // True only where ForShip would answer 0 for a target at the point: no
    // ready mount's arc can hold it (AimSurelyMisses). False leaves the
    // answer to ForShip.
    bool SurelyNoneFor(const Vector3d& point) {
        if (!boundsMade_) makeBounds();
        for (const AimMissBound& bound : bounds_)
            if (!AimSurelyMisses(bound, point)) return false;
        return true;
    }

private:
    void gather();
    void makeBounds();

    struct Ready {
        int mount;
        MountAim aim;
    };
    ShipRecord* ship_;
    int mask_;
    bool tubes_;
    bool gathered_ = false;
    std::vector<Ready> ready_;
    // SurelyNoneFor's bounds of the ready mounts, made at its first
    // question (none when no mount can answer: no ship, no torpedo left).
    bool boundsMade_ = false;
    std::vector<AimMissBound> bounds_;
};

// The same for an attack entry's point on the target; 0 and -1 for no
// entry or an entry without a point.
int ReadyTubeForEntry(ShipRecord* ship, const ShipRecord* target, const Subtarget* entry,
                      int& index, int mask);
int ReadyBankForEntry(ShipRecord* ship, const ShipRecord* target, const Subtarget* entry,
                      int& index, int mask);
