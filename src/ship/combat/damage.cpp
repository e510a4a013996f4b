/*
 * Loads a ship's damage areas from its file and turns hits on model polygons into losses of
 * resources and systems. setupDamageAreas stores an area number on the polygons and gives
 * resources and systems their own polygon lists per part, with centres. A hit starts from a
 * polygon: its stored number picks the area, the network may take the hit over, and shipDamage
 * hands the amount to the damage functions of what the area lists. The default functions lower
 * health or raise damage, queue repairs and apply death conditions. Setup has to come first,
 * because with no areas read a hit can reach nothing beyond the callbacks.
 */
#include "ship/combat/damage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textline.h"
#include "krx/files/db.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"

namespace {

constexpr int kCountLineSize = 80;  // room for 79 characters
constexpr int kAreaLineSize = 511;  // room for 510 characters
constexpr int kMaxAreas = 0xFFFF;   // area lists count in 16 bits

// Splits the text after the first ':' into names at ','; blanks after the
// colon and after each comma are skipped.
template <typename Fn>
void forEachName(char* line, Fn&& fn) {
    char* p = std::strchr(line, ':');
    // A line without a colon, or with nothing after it, yields no names, so the area's list stays
    // empty.
    if (!p) return;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return;
    for (;;) {
        // The line is cut up in place: a comma becomes the terminator of the name before it. The
        // name passed to fn points into the caller's buffer and holds until the next line is read
        // there. In "x: a, b" fn gets "a", then "b".
        char* comma = std::strchr(p, ',');
        if (comma) *comma = '\0';
        fn(p);
        if (!comma) return;
        p = comma + 1;
        while (*p == ' ' || *p == '\t') ++p;
    }
}

// Grows the array by one: a new block is allocated, the old pointers are copied and the old block
// is freed. A null item is stored like the others, so readers of the lists must test for null.
template <typename T>
void appendItem(T**& array, u16& count, T* item) {
    auto** grown = static_cast<T**>(TRACKED_MALLOC(sizeof(T*) * (count + 1u)));
    if (count) std::memcpy(static_cast<void*>(grown), array, sizeof(T*) * count);
    grown[count] = item;
    SHIP_FREE(array);
    array = grown;
    ++count;
}

// Records a polygon under its part. A list has at most one entry per part: the first polygon on a
// part creates the entry, later ones extend its polygon array.
void addPolygon(PartArea*& areas, i32& count, Object3D* part, int polygon) {
    PartArea* area = nullptr;
    for (int i = 0; i < count; ++i)
        if (areas[i].part == part) area = &areas[i];
    if (!area) {
        auto* grown = static_cast<PartArea*>(
            TRACKED_MALLOC(sizeof(PartArea) * static_cast<size_t>(count + 1)));
        // The entries are copied bytewise, so their polygon arrays move to the new block and only
        // the old outer array is freed.
        if (count) std::memcpy(grown, areas, sizeof(PartArea) * static_cast<size_t>(count));
        grown[count] = PartArea{part, {0.0f, 0.0f, 0.0f}, nullptr, 0};
        SHIP_FREE(areas);
        areas = grown;
        // The pointer is taken after the move to the grown array, since one into the old array
        // would be stale.
        area = &areas[count++];
    }
    auto* polys =
        static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * static_cast<size_t>(area->count + 1)));
    if (area->count)
        std::memcpy(polys, area->polygons, sizeof(i32) * static_cast<size_t>(area->count));
    polys[area->count] = polygon;
    SHIP_FREE(area->polygons);
    area->polygons = polys;
    ++area->count;
}

// Each entry owns its polygon array, so those go before the array that holds the pointers to them.
void clearPartAreas(PartArea*& areas, i32& count) {
    for (int i = 0; i < count; ++i) SHIP_FREE(areas[i].polygons);
    SHIP_FREE(areas);
    count = 0;
}

// The mean of the vertices of the area's polygons, each polygon's vertices
// counted once per polygon.
void computeCentres(PartArea* areas, i32 count) {
    for (int i = 0; i < count; ++i) {
        PartArea& area = areas[i];
        const Object3D* part = area.part;
        Point3D sum{0.0f, 0.0f, 0.0f};
        // n counts vertex uses, not distinct points. Two triangles sharing an edge at x = 0, with
        // outer corners at x = 6 and x = 0, give 6 / 6 = 1, where the four distinct points would
        // give 1.5.
        int n = 0;
        for (int k = 0; k < area.count; ++k) {
            const Polygon3D& poly = part->polygons[area.polygons[k]];
            for (int v = 0; v < poly.vertexCount; ++v) {
                const int index = poly.indices[v];
                // A vertex index beyond the part's points is left out of both the sum and the
                // count, so the mean stays that of the points really read.
                if (index >= part->pointCount) continue;
                sum.x += part->points[index].x;
                sum.y += part->points[index].y;
                sum.z += part->points[index].z;
                ++n;
            }
        }
        // With no usable vertex the centre keeps the zero that addPolygon gave it, and a division
        // by zero is avoided.
        if (n > 0)
            area.centre = Point3D{sum.x / static_cast<float>(n), sum.y / static_cast<float>(n),
                                  sum.z / static_cast<float>(n)};
    }
}

void clearAllPartAreas(ShipRecord* ship) {
    for (int i = 0; i < ship->systemCount; ++i)
        clearPartAreas(ship->systems[i]->areas, ship->systems[i]->areaCount);
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        clearPartAreas(r->areas, r->areaCount);
        for (int j = 0; j < r->subCount; ++j)
            clearPartAreas(r->subResources[j]->areas, r->subResources[j]->areaCount);
    }
}

void computeAllCentres(ShipRecord* ship) {
    for (int i = 0; i < ship->systemCount; ++i)
        computeCentres(ship->systems[i]->areas, ship->systems[i]->areaCount);
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        computeCentres(r->areas, r->areaCount);
        for (int j = 0; j < r->subCount; ++j)
            computeCentres(r->subResources[j]->areas, r->subResources[j]->areaCount);
    }
}

// Walks the ".dmg" file from top to bottom. The file position is its only progress, so the calls
// must follow the file's order: the area count, readArea for the areas, then readBlocks. It owns
// neither the file nor the ship; setupDamageAreas closes the file.
struct DmgReader {
    DbFile* file;
    ShipRecord* ship;

    bool line(char* buffer, int size) {
        if (!db_fgets(buffer, size, file)) return false;
        cutLineEnd(buffer);
        return true;
    }

    // 0: nothing read; 1: the resources line only; 2: both lines.
    int readArea(DamageArea& area) {
        char text[kAreaLineSize];
        if (!line(text, sizeof text)) return 0;
        forEachName(text, [&](const char* name) {
            ShipResource* r = shipFindResource(ship, name);
            if (!r)
                debug_printf("setupDamageAreas: ship %s: Couldn't find location %s\n", ship->name,
                             name);
            // A name that isn't found is reported but still takes a place in the list, as null.
            appendItem(area.resources, area.resourceCount, r);
        });
        if (!line(text, sizeof text)) return 1;
        forEachName(text, [&](const char* name) {
            ShipSystem* s = shipFindSystem(ship, name);
            if (!s)
                debug_printf("setupDamageAreas: ship %s: Couldn't find system %s\n", ship->name,
                             name);
            appendItem(area.systems, area.systemCount, s);
        });
        return 2;
    }

    // Ties a polygon to its area in both directions: the number goes on the polygon for landHit,
    // and the polygon goes on the lists of the area's resources and systems. Numbers start at 1,
    // so number 3 means damageAreas[2], and 0 means no area.
    void markPolygon(Object3D* part, int polygon, int number) {
        if (number < 0 || number > ship->damageAreaCount) {
            debug_printf(
                "setupDamageAreas: ship %s: area %d of polygon %d is not one of the %d areas\n",
                ship->name, number, polygon, ship->damageAreaCount);
            return;
        }
        objectSetPolyData(part, polygon, static_cast<std::uintptr_t>(number), nullptr);
        if (number == 0) return;
        const DamageArea& area = ship->damageAreas[number - 1];
        for (int i = 0; i < area.resourceCount; ++i)
            if (ShipResource* r = area.resources[i])
                addPolygon(r->areas, r->areaCount, part, polygon);
        for (int i = 0; i < area.systemCount; ++i)
            if (ShipSystem* s = area.systems[i]) addPolygon(s->areas, s->areaCount, part, polygon);
    }

    // Reads the number of blocks, then for each block a part line and one line per polygon. A part
    // line "2 3" is followed by three lines holding the area numbers of polygons 0, 1 and 2 of
    // model part 2.
    void readBlocks() {
        char text[kCountLineSize];
        if (!line(text, sizeof text)) return;
        const int blocks = std::atoi(text);
        for (int b = 0; b < blocks; ++b) {
            if (!line(text, sizeof text)) return;
            int partIndex = -1;
            int polygons = 0;
            if (std::sscanf(text, "%d %d", &partIndex, &polygons) != 2 || polygons < 0) {
                debug_printf("setupDamageAreas: ship %s: bad part line %s\n", ship->name, text);
                return;  // the polygon count is unknown: nothing after it can be placed
            }
            Object3D* part = nullptr;
            if (partIndex >= 0 && partIndex < ship->modelPartCount)
                part = ship->modelParts[partIndex];
            if (!part)
                debug_printf("setupDamageAreas: ship %s: no model part %d\n", ship->name,
                             partIndex);
            for (int p = 0; p < polygons; ++p) {
                if (!line(text, sizeof text)) return;
                // The lines of a missing part, or of polygons the part doesn't have, are still
                // read, because the next block starts only after them.
                if (!part) continue;
                if (p >= part->polygonCount) {
                    debug_printf("setupDamageAreas: ship %s: part %d has no polygon %d\n",
                                 ship->name, partIndex, p);
                    continue;
                }
                markPolygon(part, p, std::atoi(text));
            }
        }
    }
};

}  // namespace

void shipApplyDeathCondition(ShipRecord* ship, bool disabling) {
    if (!disabling && !(ship->state2 & kShipDisableOnly))
        shipKill(ship);
    else
        shipDisable(ship);
}

void shipFreeDamageAreas(ShipRecord* ship) {
    for (int i = 0; i < ship->damageAreaCount; ++i) {
        SHIP_FREE(ship->damageAreas[i].systems);
        SHIP_FREE(ship->damageAreas[i].resources);
    }
    SHIP_FREE(ship->damageAreas);
    ship->damageAreaCount = 0;
}

// Does nothing for a ship without model parts, as there are no polygons to mark. The file holds
// the area count, two lines per area (resources, then systems), and the polygon blocks.
void setupDamageAreas(ShipRecord* ship) {
    if (!ship->modelParts) return;
    const std::string name = std::string("ships/") + ship->classDir + "/" + ship->defName + ".dmg";
    DbFile* file = db_fopen(name.c_str(), "rt");
    if (!file) {
        debug_printf("setupDamageAreas: Couldn't open %s for read\n", name.c_str());
        return;
    }
    // Old areas are dropped only once the file is open, so a missing file leaves the ship's
    // present areas in place. The part lists go too, or a second setup would append the same
    // polygons again.
    shipFreeDamageAreas(ship);
    clearAllPartAreas(ship);
    DmgReader reader{file, ship};
    char text[kCountLineSize];
    int wanted = 0;
    if (reader.line(text, sizeof text)) wanted = std::atoi(text);
    if (wanted < 0 || wanted > kMaxAreas) {
        debug_printf("setupDamageAreas: ship %s: bad area count %d\n", ship->name, wanted);
        wanted = 0;
    }
    if (wanted > 0) {
        ship->damageAreas = static_cast<DamageArea*>(
            TRACKED_MALLOC(sizeof(DamageArea) * static_cast<size_t>(wanted)));
        // Zeroed entries give appendItem null arrays and zero counts to start from.
        std::memset(static_cast<void*>(ship->damageAreas), 0,
                    sizeof(DamageArea) * static_cast<size_t>(wanted));
    }
    // Only the areas actually read count.
    for (int i = 0; i < wanted; ++i) {
        const int lines = reader.readArea(ship->damageAreas[i]);
        // An area cut off after its resources line still counts. If 5 areas are announced and the
        // file ends inside the third's systems line, the count is 3, and markPolygon refuses
        // numbers above that.
        if (lines > 0) ++ship->damageAreaCount;
        if (lines < 2) {
            debug_printf("setupDamageAreas: ship %s: file ends in area %d\n", ship->name, i + 1);
            break;
        }
    }
    reader.readBlocks();
    db_fclose(file);
    // The centres come last, when the polygon lists are complete.
    computeAllCentres(ship);
}

namespace {

// The hit on the damage area of the polygon, through the network first.
void landHit(ShipRecord* ship, int polygon, const Object3D* part, Hit hit) {
    // The area is worked out here whatever the caller put in the hit. It stays 0 when there is no
    // part or the polygon index is out of range.
    hit.area = 0;
    if (part && polygon >= 0 && polygon < part->polygonCount)
        hit.area = static_cast<int>(objectGetPolyData(part, polygon));
    // damageShip returning false means the hit is not to be applied here; with the network closed
    // it goes straight to shipDamage.
    if (shipNetHooks().isOpen() && !shipNetHooks().damageShip(ship, hit)) return;
    shipDamage(ship, hit);
}

}  // namespace

void shipWeaponHit(ShipRecord* ship, int polygon, Object3D* part, Hit hit) {
    hit.direct = true;
    landHit(ship, polygon, part, hit);
}

void shipBlastHit(ShipRecord* ship, int polygon, Object3D* part, Hit hit) {
    hit.direct = false;
    landHit(ship, polygon, part, hit);
}

void shipDamage(ShipRecord* ship, const Hit& hit) {
    if (!ship) return;
    if (ship->flags & kShipHidden) {
        debug_printf("Hidden ship %s took damage from %s\n", ship->name,
                     hit.attacker ? hit.attacker->name : "nobody");
        return;
    }
    const int amount = hit.amount;
    const bool disabling = hit.disabling;
    const int weaponType = hit.weaponKind;
    if (hit.direct) shipCallDamageCallbacks(ship, amount, weaponType, hit.attacker);
    // Tested after the callbacks, so a direct hit outside the areas still runs them.
    if (hit.area <= 0 || hit.area > ship->damageAreaCount) return;
    const DamageArea& target = ship->damageAreas[hit.area - 1];
    for (int i = 0; i < target.resourceCount; ++i) {
        ShipResource* r = target.resources[i];
        if (!r || (r->flags & kResBlastHit)) continue;
        if (disabling && (r->flags & kResImmuneDisabling)) continue;
        if (!disabling && (r->flags & kResImmuneNormal)) continue;
        if (weaponType == kWeaponBeam && (r->flags & kResImmuneBeam)) continue;
        if (weaponType == kWeaponTorpedo && (r->flags & kResImmuneTorpedo)) continue;
        // Set after the immunity tests, so a hit the resource is immune to doesn't use up its
        // single one. From then on the resource is passed over for as long as kResBlastHit is set.
        if (r->flags & kResBlastOnce) r->flags |= kResBlastHit;
        if (r->damage) r->damage(r, amount, disabling);
    }
    for (int i = 0; i < target.systemCount; ++i) {
        ShipSystem* s = target.systems[i];
        if (!s || (s->flags & kSysBlastHit)) continue;
        if (s->flags & kSysBlastOnce) s->flags |= kSysBlastHit;
        if (s->damageFn) s->damageFn(ship, s, amount, disabling);
    }
}

int resourceIsImmune(const ShipResource* r, bool disabling) {
    return disabling ? (r->flags & kResImmuneDisabling) != 0 : (r->flags & kResImmuneNormal) != 0;
}

void damResDefault(ShipResource* r, int amount, bool disabling) {
    damResApply(r, amount, disabling);
}

bool damResApply(ShipResource* r, int amount, bool disabling) {
    if (resourceIsImmune(r, disabling)) return false;
    ShipRecord* ship = r->ship;
    // The amount is scaled by the ship and the resource and counts in hundredths of full health.
    // An amount of 60 with both modifiers at 1 asks for 0.6 off.
    const float d =
        static_cast<float>(amount) * (ship ? ship->damageModifier : 1.0f) * r->damageModifier;
    if (d == 0.0f) return false;
    const float old = r->health;
    resourceAdjustHealth(r, -d * 0.01f);
    const float health = r->health;
    // At most one report is sent, for the band the health lands in, and only when the old value
    // lay above it. A drop from 1.0 to 0.4 reports kMsgBelow50 and skips kMsgBelow75; a further
    // drop to 0.3 reports nothing.
    if (health > 0.01f) {
        if (health <= 0.25f && old > 0.25f)
            shipResourceReport(r, kMsgCritical);
        else if (health > 0.25f && health <= 0.5f && old > 0.5f)
            shipResourceReport(r, kMsgBelow50);
        else if (health > 0.5f && health <= 0.75f && old > 0.75f)
            shipResourceReport(r, kMsgBelow75);
        else if (health > 0.75f && health < 1.0f && old == 1.0f)
            shipResourceReport(r, kMsgInitialDamage);
    } else {
        // Anything at or below 0.01 becomes exactly 0, which the death test below compares
        // against.
        r->health = 0.0f;
        shipDisableResource(r);
        if (!disabling && (r->flags & kResBlowup)) shipBlowOffResource(r);
    }
    if ((r->flags & kResDeathCondition) && r->health == 0.0f && ship) {
        shipApplyDeathCondition(ship, disabling);
        return true;
    }
    // Reached only when no death condition was applied, so a resource whose loss ends the ship
    // isn't queued for repair.
    if (r->health < 1.0f && ship) resourceQueueRepair(ship, r);
    return false;
}

void damSysDefault(ShipRecord* ship, ShipSystem* s, int amount, bool disabling) {
    if (amount == 0) return;
    // Damage counts up to capacity in whole units, with fractions rounded up: amount 10 with
    // modifiers 1 and 0.25 is 2.5, plus 0.9999999 is about 3.5, cut to 3.
    const auto d = static_cast<i32>(
        static_cast<float>(amount) * ship->damageModifier * s->damageModifier + 0.9999999f);
    if (s->damage < s->capacity) {
        s->damage += d;
        if (s->damage >= s->capacity) {
            s->damage = s->capacity;
            s->flags |= kSysDestroyed;
        }
    }
    if (s->damage > 0) systemQueueRepair(ship, s);
    // Also tested when the system was already full before this hit, so the death condition can be
    // applied again; shipKill ignores a ship that is already dying.
    if ((s->flags & kSysDeathCondition) && s->damage >= s->capacity)
        shipApplyDeathCondition(ship, disabling);
}
