// Attack points: fixed approach positions around a ship, each analysed
// once against the ship's model for which of its own beam banks and photon
// tubes bear on it (in arc, or within 20 degrees more: near arc), which of
// its parts an attacker there can see (sub-targets, with the shield that
// covers each), and which hull polygon to aim at. The points of a ship
// definition are kept in its attack-point file (ai/shipinfo/atkfile.h) and
// shared by every ship of the definition. Also the values that the
// attack-approach plan weighs, and the point nearest to an attacker.
//
// The approach point E of a record on a ship is the ship's position plus
// the ship's orientation times the record's offset.
#pragma once

#include <vector>

#include "ai/shipinfo/subtarget.h"
#include "aimath/vector3d.h"

struct PartArea;
struct ShipRecord;
struct ShipResource;

// The distance of the standard points from the ship.
constexpr double kAttackDistance = 2000.0;

struct AttackRecord {
    AttackRecord() = default;
    // A new point: `direction` normalised times `distance`, then analysed.
    AttackRecord(const ShipRecord* ship, const Vector3d& direction, double distance);
    ~AttackRecord();
    AttackRecord(const AttackRecord&) = delete;
    AttackRecord& operator=(const AttackRecord&) = delete;

    // The approach point in world space.
    Vector3d ApproachPoint(const ShipRecord* ship) const;

    // The hull aim point, the four mount lists and the sub-targets.
    void Analyse(const ShipRecord* ship);
    // The visible polygon of "Hull" ("Hull Body" sub-resources when the hull
    // has sub-resources, else its own areas) nearest the middle of the
    // visible ones: 1, or 0 with all four values -1.
    int FindHullAimPoint(const ShipRecord* ship);
    void FindBearingBanks(const ShipRecord* ship);
    void FindBearingTubes(const ShipRecord* ship);
    // A sub-target for each damage area (the sub-resources' first) with a
    // visible polygon, at the head of the list.
    void AddResourceSubtargets(const ShipRecord* ship, const ShipResource* resource, int id,
                               int withShield);
    void AddSystemSubtargets(const ShipRecord* ship, const ShipSystem* system, int id,
                             int withShield);
    void AddSubtargetIfVisible(const ShipRecord* ship, int kind, int index, int subIndex, int id,
                               const PartArea* area, int areaIndex, int withShield);
    // Puts the sub-target (which the record then owns) at the head.
    void AddSubtarget(Subtarget* subtarget);

    // 1 when every list, index and sub-target fits the ship.
    int IsValidFor(const ShipRecord* ship) const;

    // The hull aim part (the resource or its sub-resource) and damage area.
    const ShipResource* AimPart(const ShipRecord* ship) const;
    const PartArea* AimArea(const ShipRecord* ship) const;
    // The aim polygon's centre in world space (the ship's position without
    // an aim area), and in the ship's own frame.
    Vector3d WorldAimPoint(const ShipRecord* ship) const;
    Vector3d LocalAimPoint(const ShipRecord* ship) const;

    // The mean condition of the shields covering the sub-targets (0 when
    // none is covered).
    double ShieldStrength(const ShipRecord* ship) const;
    // ln(1 + 0.5 in-arc x near-arc) times the weapon's damage.
    double BeamThreat(const ShipRecord* ship) const;
    double TorpedoThreat(const ShipRecord* ship) const;
    // The best sub-target's weight plus 0.6 times the second best: a part
    // named `preferred` counts double, a half-damaged one up to 1.2 times.
    double Value(const ShipRecord* ship, const char* preferred, const HarmWeights& weights) const;

    Vector3d offset;  // in the ship's own frame
    int hullResource = -1;
    int hullSubResource = -1;
    int hullArea = -1;
    int hullPolygon = -1;
    Subtarget* subtargets = nullptr;
    std::vector<int> beamsInArc;
    std::vector<int> tubesInArc;
    std::vector<int> beamsNearArc;
    std::vector<int> tubesNearArc;
    AttackRecord* next = nullptr;
};

// Frees a chain of records from `first` on.
void FreeAttackRecords(AttackRecord* first);

// The visible polygon of the area nearest the mean centre of its visible
// polygons (the first on ties), with its squared distance to that centre
// in `spread` (1e30 when none); -1 when none is visible from the record's
// point. The ship's first model is attached to its object for the rays.
int FindVisibleAreaPolygon(const ShipRecord* ship, const PartArea* area, const AttackRecord& record,
                           double& spread);
// 1 when a ray from E to the polygon's centre first meets that polygon;
// the distance and the centre (world) are written in any case but a
// polygon of fewer than three vertices or none.
int PolygonVisibleFrom(const ShipRecord* ship, const PartArea* area, int polygon,
                       const Vector3d& from, double& distance, Vector3d& centre);
// The shield section that a ray from the record's point to the polygon's
// centre meets on the ship's shield model, or none.
const ShipResource* ShieldCoveringPolygon(const AttackRecord& record, const ShipRecord* ship,
                                          const PartArea* area, int polygon);

// The record of the target's definition nearest to the attacker (the
// earlier of equally near ones), or null when the definition has none.
// (The target's points are loaded with LoadAttackRecord when it has none.)
const AttackRecord* NearestAttackRecord(const ShipRecord* attacker, ShipRecord* target);
// The same for a world point in place of the attacker's position (a
// torpedo's).
const AttackRecord* NearestAttackRecordTo(const Vector3d& from, ShipRecord* target);
// That record's world aim point on the target, or the target's position.
Vector3d AttackAimPoint(const ShipRecord* attacker, ShipRecord* target);
