/*
 * Works out what an attacker meets at a fixed point around a ship and picks the point to use in
 * play. Analyse turns an offset into a world point, then fills the record by casting rays at the
 * ship's damage areas for the hull aim polygon and the sub-targets, and by comparing mount
 * directions for the weapon lists. The results are plain indexes into the ship's own arrays, so
 * one record serves each ship it fits, and IsValidFor tests that fit. The threat, shield and value
 * methods read those lists later together with the ship's present state. NearestAttackRecordTo
 * obtains the target's records through LoadAttackRecord and compares their offsets in the target's
 * frame.
 */
#include "ai/shipinfo/attackpoint.h"

#include <cmath>

#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/lookup.h"
#include "ai/shipinfo/mounts.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"

namespace {

// The ray test of the visibility checks: every polygon, the hit in the
// frame the ray was cast in.
constexpr int kVisibilityRayMode = 3;
// How far outside its arc a mount still counts as near: 20 degrees.
constexpr double kNearArcMargin = M_PI / 9.0;
// A marker for "nothing found" only: the searches below test whether something has been chosen
// before they compare, so this number does not decide a choice.
constexpr double kNoSpread = 1e30;

Vector3d shipPosition(const ShipRecord* ship) {
    return ship && ship->object ? Widen(ship->object->position) : Vector3d();
}

// A ship without an object gets the identity, so its own frame and the world then have the same
// axes. Callers use the transpose as the inverse, which holds while the orientation is a pure
// rotation.
Matrix3d shipOrientation(const ShipRecord* ship) {
    Matrix3d m;
    if (ship && ship->object) return Matrix3d(ship->object->orientation.m);
    return m.SetIdentity();
}

// The ship's first model hangs from the ship's own object while rays are
// cast through it, so that they meet the ship's visible geometry.
class ModelAttached {
public:
    // Attaches for the lifetime of this instance. A ship without an object or a first scene with a
    // root is left as it is, and the destructor then does nothing.
    explicit ModelAttached(const ShipRecord* ship) {
        const LwScene* first =
            ship->rangeScenes && ship->rangeCount > 0 ? ship->rangeScenes[0] : nullptr;
        root_ = first ? first->root : nullptr;
        // A root already hanging from the ship's object was attached by someone else. Clearing
        // root_ keeps the destructor from detaching it under them.
        if (!root_ || !ship->object || root_->parent == ship->object) {
            root_ = nullptr;
            return;
        }
        objectAttach(ship->object, root_);
    }
    ~ModelAttached() {
        if (root_) objectDetach(root_);
    }
    // A copy would detach the same root a second time.
    ModelAttached(const ModelAttached&) = delete;
    ModelAttached& operator=(const ModelAttached&) = delete;

private:
    // Non-null only while this instance owes a detach.
    Object3D* root_ = nullptr;
};

// The first hit of a ray from `from` along the unit `direction` through
// `object` and its tree.
struct RayHit {
    int polygon = -1;
    Object3D* object = nullptr;
};

// Positions and directions are kept in doubles up to here and narrowed to the engine's single
// precision just for the cast.
RayHit castRay(const Vector3d& from, const Vector3d& direction, Object3D* object) {
    RayHit hit;
    Point3D origin = Narrow(from), along = Narrow(direction);
    objectIntersectRay(&origin, &along, object, &hit.polygon, &hit.object, kVisibilityRayMode);
    return hit;
}

// Searches the top-level resources only and takes the first match. On a miss `index` is left
// untouched, so the caller sets its own starting value.
const ShipResource* resourceNamed(const ShipRecord* ship, const char* name, int* index) {
    for (int i = 0; ship->resources && i < ship->resourceCount; ++i) {
        if (host::equalNoCase(ship->resources[i]->name, name)) {
            *index = i;
            return ship->resources[i];
        }
    }
    return nullptr;
}

using PoseFn = int (*)(const ShipRecord*, int, Vector3d&, Vector3d&);

// Sorts mounts by the angle between their world direction and the line to the approach point. A
// mount goes into one list at most, by index in ascending order; one whose pose cannot be found
// goes into neither. Indexes are appended, so the lists should come in empty.
void findBearing(const ShipRecord* ship, const Vector3d& approach, const WeaponMount* mounts,
                 int count, PoseFn pose, std::vector<int>& inArc, std::vector<int>& nearArc) {
    for (int i = 0; i < count; ++i) {
        Vector3d position, direction;
        if (!pose(ship, i, position, direction)) continue;
        Vector3d to = approach - position;
        to.Normalize();
        const double c = direction.Dot(to);
        const double arc = static_cast<double>(mounts[i].arc);
        // The cosine falls as the angle grows, so a larger c means closer to the mount's axis.
        // With arc 0.5 rad the limits are cos 0.5 = 0.878 and cos 0.849 = 0.661; a point 0.6 rad
        // off the axis has c = 0.825 and is near arc.
        if (c > std::cos(arc))
            inArc.push_back(i);
        else if (c > std::cos(arc + kNearArcMargin))
            nearArc.push_back(i);
    }
    inArc.shrink_to_fit();
    nearArc.shrink_to_fit();
}

// A list longer than the mount count must repeat an index, so it fails before its entries are
// looked at. An empty list fits any ship, even one without mounts.
bool listFits(const std::vector<int>& list, int count) {
    if (static_cast<long>(list.size()) > count) return false;
    for (int entry : list)
        if (entry < 0 || entry >= count) return false;
    return true;
}

// Two mounts in arc and three near give ln(1 + 0.5 * 2 * 3) = ln 4, about 1.39 times the damage.
// The product is 0 when either list is empty, and so is the result.
double threat(const std::vector<int>& inArc, const std::vector<int>& nearArc, double damage) {
    return std::log(1.0 +
                    0.5 * static_cast<double>(inArc.size()) * static_cast<double>(nearArc.size())) *
           damage;
}

}  // namespace

// The offset must be set before Analyse, which derives the approach point from it. A direction of
// any non-zero length will do: (0, 0, 2) at distance 2000 gives (0, 0, 2000).
AttackRecord::AttackRecord(const ShipRecord* ship, const Vector3d& direction, double distance) {
    Vector3d unit = direction;
    unit.Normalize();
    offset = unit * distance;
    Analyse(ship);
}

// Frees the sub-targets the record owns but not `next`; a whole chain goes through
// FreeAttackRecords.
AttackRecord::~AttackRecord() {
    while (Subtarget* s = subtargets) {
        subtargets = s->next;
        delete s;
    }
}

void FreeAttackRecords(AttackRecord* first) {
    while (AttackRecord* record = first) {
        first = record->next;
        delete record;
    }
}

// Uses the ship's pose at the moment of the call, so the point moves and turns with the ship while
// the offset stays fixed.
Vector3d AttackRecord::ApproachPoint(const ShipRecord* ship) const {
    return shipOrientation(ship) * offset + shipPosition(ship);
}

// Expects a fresh record: the hull values are reset, but mounts and sub-targets are added to
// whatever the lists already hold. A null ship leaves everything but the offset at its defaults.
void AttackRecord::Analyse(const ShipRecord* ship) {
    if (!ship) return;
    FindHullAimPoint(ship);
    FindBearingBanks(ship);
    FindBearingTubes(ship);
    for (int i = 0; ship->resources && i < ship->resourceCount; ++i) {
        const ShipResource* resource = ship->resources[i];
        if (resource->flags & kResHidden) continue;
        const int id = ResourceTargetId(ship, resource);
        // The shields' own areas are what covers the others.
        const int withShield = host::equalNoCase(resource->name, "Shields") ? 0 : 1;
        AddResourceSubtargets(ship, resource, id, withShield);
    }
    // Systems come after the resources, and AddSubtarget inserts at the head, so system
    // sub-targets stand first in the finished list.
    for (int i = 0; ship->systems && i < ship->systemCount; ++i) {
        const ShipSystem* system = ship->systems[i];
        AddSystemSubtargets(ship, system, SystemTargetId(ship, system), 1);
    }
}

// Each area offers the visible polygon nearest its own middle, and the area with the smallest
// spread wins. With spreads 4.0, 1.5 and 1.5 the second area is kept, since a later one must be
// strictly smaller. An area with a single visible polygon has spread 0, as that polygon is its own
// middle.
int AttackRecord::FindHullAimPoint(const ShipRecord* ship) {
    hullResource = hullSubResource = hullArea = hullPolygon = -1;
    int index = -1;
    const ShipResource* hull = resourceNamed(ship, "Hull", &index);
    if (!hull) return 0;
    hullResource = index;
    double best = kNoSpread;
    bool chosen = false;
    auto consider = [&](const ShipResource* part, int subIndex) {
        for (int k = 0; part->areas && k < part->areaCount; ++k) {
            double spread = kNoSpread;
            const int polygon = FindVisibleAreaPolygon(ship, &part->areas[k], *this, spread);
            if (polygon >= 0 && (!chosen || spread < best)) {
                chosen = true;
                best = spread;
                hullSubResource = subIndex;
                hullArea = k;
                hullPolygon = polygon;
            }
        }
    };
    // Once the hull has sub-resources its own areas are not considered, even when no "Hull Body"
    // polygon is visible.
    if (hull->subCount > 0 && hull->subResources) {
        for (int j = 0; j < hull->subCount; ++j)
            if (host::equalNoCase(hull->subResources[j]->name, "Hull Body"))
                consider(hull->subResources[j], j);
    } else {
        consider(hull, -1);
    }
    if (chosen) return 1;
    // hullResource was set before the search, so it is cleared again here: the four values either
    // name a polygon together or are all -1, with -1 in hullResource telling readers that there is
    // no aim point.
    hullResource = hullSubResource = hullArea = hullPolygon = -1;
    return 0;
}

void AttackRecord::FindBearingBanks(const ShipRecord* ship) {
    // Mounts without a weapon do not count. Both lists then stay empty, which IsValidFor accepts
    // and BeamThreat turns into 0.
    if (!ship->primaryWeapon || ship->beamCount <= 0 || !ship->beamMounts) return;
    findBearing(ship, ApproachPoint(ship), ship->beamMounts, ship->beamCount, ZeltorBankWorldPose,
                beamsInArc, beamsNearArc);
}

void AttackRecord::FindBearingTubes(const ShipRecord* ship) {
    if (!ship->secondaryWeapon || ship->tubeCount <= 0 || !ship->tubes) return;
    findBearing(ship, ApproachPoint(ship), ship->tubes, ship->tubeCount, PhotonTubeWorldPose,
                tubesInArc, tubesNearArc);
}

void AttackRecord::AddResourceSubtargets(const ShipRecord* ship, const ShipResource* resource,
                                         int id, int withShield) {
    int index = -1, sub = -1;
    // Sub-targets store the resource by index, so a resource that cannot be found in the ship's
    // lists gets none.
    if (FindResourceIndex(ship, resource, index, sub) != 1) return;
    // Areas of a sub-resource are filed under the parent's index and target id, with j telling the
    // parts apart; -1 below marks the resource's own areas.
    for (int j = 0; resource->subResources && j < resource->subCount; ++j) {
        const ShipResource* part = resource->subResources[j];
        for (int k = 0; part->areas && k < part->areaCount; ++k)
            AddSubtargetIfVisible(ship, kSubtargetResource, index, j, id, &part->areas[k], k,
                                  withShield);
    }
    for (int k = 0; resource->areas && k < resource->areaCount; ++k)
        AddSubtargetIfVisible(ship, kSubtargetResource, index, -1, id, &resource->areas[k], k,
                              withShield);
}

void AttackRecord::AddSystemSubtargets(const ShipRecord* ship, const ShipSystem* system, int id,
                                       int withShield) {
    int index = -1;
    if (FindSystemIndex(ship, system, index) != 1) return;
    for (int k = 0; system->areas && k < system->areaCount; ++k)
        AddSubtargetIfVisible(ship, kSubtargetSystem, index, -1, id, &system->areas[k], k,
                              withShield);
}

// An area yields one sub-target at most, with the polygon nearest the middle of its visible ones
// standing for the whole area. That same polygon is then used to look up the covering shield.
void AttackRecord::AddSubtargetIfVisible(const ShipRecord* ship, int kind, int index, int subIndex,
                                         int id, const PartArea* area, int areaIndex,
                                         int withShield) {
    double spread = kNoSpread;
    const int polygon = FindVisibleAreaPolygon(ship, area, *this, spread);
    if (polygon < 0) return;
    const ShipResource* shield =
        withShield ? ShieldCoveringPolygon(*this, ship, area, polygon) : nullptr;
    auto* s = new Subtarget;
    s->kind = kind;
    s->partIndex = index;
    s->subIndex = subIndex;
    s->targetId = id;
    s->areaIndex = areaIndex;
    s->polygon = polygon;
    s->SetShield(ship, shield);
    AddSubtarget(s);
}

void AttackRecord::AddSubtarget(Subtarget* subtarget) {
    subtarget->next = subtargets;
    subtargets = subtarget;
}

// Guards the indexes read from a file before other methods use them on this ship. Each index is
// range-checked before it is used to reach the next level: resource, sub-resource, area, polygon.
int AttackRecord::IsValidFor(const ShipRecord* ship) const {
    if (!ship) return 0;
    const int banks = ship->beamCount, tubes = ship->tubeCount;
    if (!listFits(beamsInArc, banks) || !listFits(beamsNearArc, banks) ||
        !listFits(tubesInArc, tubes) || !listFits(tubesNearArc, tubes))
        return 0;
    if (hullResource < -1 || hullResource >= ship->resourceCount) return 0;
    // With hullResource at -1 the other three hull values are not looked at. Otherwise only the
    // sub-resource may be -1, meaning the hull resource itself; area and polygon must exist.
    if (hullResource >= 0) {
        const ShipResource* hull = ship->resources[hullResource];
        if (hullSubResource < -1 || hullSubResource >= hull->subCount) return 0;
        const ShipResource* part =
            hullSubResource >= 0 ? hull->subResources[hullSubResource] : hull;
        if (!part->areas || hullArea < 0 || hullArea >= part->areaCount) return 0;
        const Object3D* object = part->areas[hullArea].part;
        if (!object || hullPolygon < 0 || hullPolygon >= object->polygonCount) return 0;
    }
    for (const Subtarget* s = subtargets; s; s = s->next)
        if (!SubtargetIsValid(*s, ship)) return 0;
    return 1;
}

const ShipResource* AttackRecord::AimPart(const ShipRecord* ship) const {
    if (!ship || !ship->resources || hullResource < 0 || hullResource >= ship->resourceCount)
        return nullptr;
    const ShipResource* hull = ship->resources[hullResource];
    if (hullSubResource < 0) return hull;
    return hull->subResources && hullSubResource < hull->subCount
               ? hull->subResources[hullSubResource]
               : nullptr;
}

const PartArea* AttackRecord::AimArea(const ShipRecord* ship) const {
    const ShipResource* part = AimPart(ship);
    if (!part || hullArea < 0 || !part->areas || hullArea >= part->areaCount) return nullptr;
    return &part->areas[hullArea];
}

// Counts on a hullPolygon that fits the ship, as FindHullAimPoint sets it or IsValidFor has
// confirmed it; only the resource and area indexes are checked on the way here.
Vector3d AttackRecord::WorldAimPoint(const ShipRecord* ship) const {
    const PartArea* area = AimArea(ship);
    if (!area) return shipPosition(ship);
    Vector3d point;
    AreaPolygonCentre(ship, area, hullPolygon, point);
    return point;
}

// Undoes the ship's position first and its rotation second, the reverse of ApproachPoint. Without
// an aim area the difference is zero, so the result is the ship's origin.
Vector3d AttackRecord::LocalAimPoint(const ShipRecord* ship) const {
    return shipOrientation(ship).TransposeTimes(WorldAimPoint(ship) - shipPosition(ship));
}

// The mean runs over sub-targets, not sections, so a section weighs as often as it covers one:
// health 0.9 over three sub-targets and 0.3 over a fourth gives 3.0 / 4 = 0.75. Uncovered
// sub-targets are left out instead of counting as 0.
double AttackRecord::ShieldStrength(const ShipRecord* ship) const {
    double sum = 0.0;
    int counted = 0;
    for (const Subtarget* s = subtargets; s; s = s->next) {
        if (s->shieldIndex < 0 || !ship->shieldSections ||
            s->shieldIndex >= ship->shieldSectionCount)
            continue;
        const ShipResource* shield = ship->shieldSections[s->shieldIndex];
        if (!shield) continue;
        sum += static_cast<double>(shield->health);
        ++counted;
    }
    return counted ? sum / counted : 0.0;
}

double AttackRecord::BeamThreat(const ShipRecord* ship) const {
    return threat(beamsInArc, beamsNearArc, static_cast<double>(ship->primaryDamage));
}

double AttackRecord::TorpedoThreat(const ShipRecord* ship) const {
    return threat(tubesInArc, tubesNearArc, static_cast<double>(ship->secondaryDamage));
}

// With weights 1.0 and 0.8 and the second part preferred, the pair becomes 1.0 and 1.6, so the
// value is 1.6 + 0.6 * 1.0 = 2.2. A target id outside the weight table counts as 0 and adds
// nothing.
double AttackRecord::Value(const ShipRecord* ship, const char* preferred,
                           const HarmWeights& weights) const {
    double best = 0.0, second = 0.0;
    for (const Subtarget* s = subtargets; s; s = s->next) {
        const bool known =
            s->targetId >= 0 && s->targetId < static_cast<int>(weights.weights.size());
        double w = known ? weights.weights[static_cast<size_t>(s->targetId)] : 0.0;
        const char* name = SubtargetPartName(*s, ship);
        if (preferred && name && host::equalNoCase(name, preferred)) w *= 2.0;
        // Health 0.5 gives the full factor 1.2 and 0.75 gives 1 + 0.2 * (1 - 0.5) = 1.1; it falls
        // to 1 towards both ends, and exactly 0 or 1 leaves the weight alone.
        const double h = SubtargetHealth(*s, ship);
        // A part half destroyed is worth up to a fifth more.
        if (h > 0.0 && h < 1.0) w *= 1.0 + 0.2 * (1.0 - 2.0 * std::fabs(h - 0.5));
        // Keeps the two largest weights in one pass. The old best must move down before it is
        // overwritten; a weight equal to the best lands in second place, so two of 1.0 give 1.6.
        if (w > best) {
            second = best;
            best = w;
        } else if (w > second) {
            second = w;
        }
    }
    return best + 0.6 * second;
}

int FindVisibleAreaPolygon(const ShipRecord* ship, const PartArea* area, const AttackRecord& record,
                           double& spread) {
    spread = kNoSpread;
    if (!ship || !area || !area->part || !area->polygons) return -1;
    const Vector3d from = record.ApproachPoint(ship);
    // Held over the whole loop, because PolygonVisibleFrom casts through the ship's object without
    // attaching the model itself.
    const ModelAttached attached(ship);
    // The visible polygons and their centres; a second look at each would
    // cast the same rays again.
    struct Seen {
        int polygon;
        Vector3d centre;
    };
    std::vector<Seen> seen;
    Vector3d sum;
    for (int i = 0; i < area->count; ++i) {
        double distance = 0.0;
        Vector3d centre;
        if (!PolygonVisibleFrom(ship, area, area->polygons[i], from, distance, centre)) continue;
        seen.push_back({area->polygons[i], centre});
        sum.Translate(centre);
    }
    if (seen.empty()) return -1;
    // The mean needs all visible centres, hence the second pass. For centres at 0, 1 and 5 on a
    // line the mean is 2 and the squared distances are 4, 1 and 9, so the polygon at 1 is chosen
    // with spread 1.
    const Vector3d mean = sum * (1.0 / static_cast<double>(seen.size()));
    int chosen = -1;
    for (const Seen& s : seen) {
        const double d = (s.centre - mean).LengthSquared();
        if (chosen < 0 || d < spread) {
            chosen = s.polygon;
            spread = d;
        }
    }
    return chosen;
}

// The caller must have the ship's model attached for the ray to meet it. `polygon` is an index
// into the part's mesh, not a position in the area's list.
int PolygonVisibleFrom(const ShipRecord* ship, const PartArea* area, int polygon,
                       const Vector3d& from, double& distance, Vector3d& centre) {
    const Object3D* part = area ? area->part : nullptr;
    if (!ship || !ship->object || !part || !part->polygons || polygon < 0 ||
        polygon >= part->polygonCount || part->polygons[polygon].vertexCount < 3)
        return 0;
    AreaPolygonCentre(ship, area, polygon, centre);
    Vector3d d = centre - from;
    distance = d.Normalize();
    const RayHit hit = castRay(from, d, ship->object);
    // Both must match: another polygon of the same part lying in front hides this one just as
    // another object would.
    return hit.object == part && hit.polygon == polygon ? 1 : 0;
}

const ShipResource* ShieldCoveringPolygon(const AttackRecord& record, const ShipRecord* ship,
                                          const PartArea* area, int polygon) {
    Object3D* mesh = ship && ship->shield ? ship->shield->object : nullptr;
    if (!area || !mesh) return nullptr;
    const Vector3d from = record.ApproachPoint(ship);
    const ModelAttached attached(ship);
    Vector3d centre;
    AreaPolygonCentre(ship, area, polygon, centre);
    Vector3d d = centre - from;
    d.Normalize();
    // Cast at the shield mesh alone, so the hull and other parts between the point and the polygon
    // play no role.
    const RayHit hit = castRay(from, d, mesh);
    if (hit.object != mesh || hit.polygon < 0 || hit.polygon >= mesh->polygonCount ||
        !ship->shieldSections || !ship->shieldPolygonSurface)
        return nullptr;
    // Translates the mesh polygon that was hit into its shield section; an entry at or beyond the
    // section count means no section.
    const int section = ship->shieldPolygonSurface[hit.polygon];
    return section < ship->shieldSectionCount ? ship->shieldSections[section] : nullptr;
}

const AttackRecord* NearestAttackRecord(const ShipRecord* attacker, ShipRecord* target) {
    if (!attacker || !attacker->object) return nullptr;
    return NearestAttackRecordTo(shipPosition(attacker), target);
}

// The target is not const because LoadAttackRecord may load or build its records and stores them
// in the ship, so the first call for a definition can cost far more than later ones.
const AttackRecord* NearestAttackRecordTo(const Vector3d& from, ShipRecord* target) {
    if (!target || !target->object) return nullptr;
    // Bringing the one point into the target's frame saves turning every offset into the world,
    // and a rotation leaves distances unchanged. For an unrotated target at (100, 0, 0), a point
    // at (2100, 0, 0) becomes (2000, 0, 0).
    const Vector3d seen = shipOrientation(target).TransposeTimes(from - shipPosition(target));
    const AttackRecord* best = nullptr;
    double bestDistance = 0.0;
    for (const AttackRecord* r = LoadAttackRecord(target); r; r = r->next) {
        const double d = (seen - r->offset).LengthSquared();
        if (!best || bestDistance > d) {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}

// Falls back to the target's position when the attacker has no object as well, since no nearest
// record can then be found.
Vector3d AttackAimPoint(const ShipRecord* attacker, ShipRecord* target) {
    const AttackRecord* record = NearestAttackRecord(attacker, target);
    return record ? record->WorldAimPoint(target) : shipPosition(target);
}
