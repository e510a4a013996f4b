/*
 * Runs the ripples that hits raise on a ship's shield mesh. shieldLoad starts with all polygons
 * hidden and all points dark, and reads from a companion file the polygons listed for each point.
 * shieldHit queues a ripple at the struck polygon; shieldUpdate spreads it ring by ring, then
 * fades it and frees it once it lights nothing. Marks belong to one ripple, while point shades and
 * polygon use counts are shared by all ripples of a shield, so a polygon stays visible as long as
 * one ripple still lights it.
 */
#include "ship/effects/shield.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "shell/frameclock.h"
#include "ship/core/ship.h"
#include "space/effects/fire.h"

namespace {

constexpr float kLightShade = 0.75f;
constexpr float kDimAmount = 0.75f;
constexpr float kLightSpread = 1.5259255e-05f;   // up to 0.5 less
constexpr float kBrightenStep = 3.8148137e-06f;  // up to 0.125
constexpr float kDimStep = 3.051851e-05f;        // up to b
constexpr float kMaxShade = 1.5f;

std::string neighbourFileName(const char* fileName) {
    std::string name = fileName;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // Only a dot after the last slash starts an extension: "a/hull.obj" gives "a/hull.sld", while
    // "a.b/hull" keeps its folder name and gives "a.b/hull.sld".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name + ".sld";
}

bool readWhole(const std::string& name, std::vector<u8>* bytes) {
    DbFile* file = db_fopen(name.c_str(), "rb");
    if (!file) return false;
    const long length = db_filelength(file);
    // An empty file still counts as read; shieldLoad then refuses it when the point count cannot
    // be taken from it.
    bytes->assign(length > 0 ? static_cast<size_t>(length) : 0, 0);
    const size_t got = bytes->empty() ? 0 : db_fread(bytes->data(), 1, bytes->size(), file);
    // Cut to what really arrived, so that after a short read the parser does not take the zero
    // filling for data.
    bytes->resize(got);
    db_fclose(file);
    return true;
}

// Walks one table: its total of indices, or false when a count or index
// does not fit the file or the mesh. With `distinct`, a polygon may stand
// only once in a point's list (so no list is longer than the mesh has
// polygons): a ripple walks these lists within lists, and repeats would
// make a hit cost work growing with the square of their length.
bool walkTable(ByteReader& r, int points, int polygons, bool distinct, size_t* total) {
    // Holds for each polygon the last point whose list named it. Comparing with the current point
    // finds repeats without clearing the array between points.
    std::vector<int> seenIn(distinct ? static_cast<size_t>(polygons) : 0, -1);
    for (int i = 0; i < points; ++i) {
        const u32 count = r.be32();
        // An index takes two bytes, so 100 remaining bytes allow at most 50. The check comes
        // before the loop, so a huge count is refused without being walked.
        if (!r.ok() || count > r.remaining() / 2) return false;
        if (distinct && count > static_cast<u32>(polygons)) return false;
        for (u32 k = 0; k < count; ++k) {
            const u16 polygon = r.be16();
            if (polygon >= polygons) return false;
            if (!distinct) continue;
            if (seenIn[polygon] == i) return false;
            seenIn[polygon] = i;
        }
        *total += count;
    }
    return r.ok();
}

// Makes no checks of its own: walkTable must have passed the same bytes, and its total must have
// sized the storage. The running position carries over from one table to the next, so both share
// one block.
void readTable(ByteReader& r, int points, PolygonList* lists, u16* storage, u32* used) {
    for (int i = 0; i < points; ++i) {
        const u32 count = r.be32();
        lists[i] = {*used, count};
        for (u32 k = 0; k < count; ++k) storage[(*used)++] = r.be16();
    }
}

// Binds one ripple to its shield for the length of a step. It owns nothing, and its const methods
// still change the ripple, the use counts and the mesh behind the pointers.
struct Ripples {
    ShieldRecord* record;
    ShieldRipple* ripple;

    Object3D* mesh() const { return record->object; }
    float& shade(int point) const { return mesh()->pointLight[point]; }
    const PolygonList& neighbours(int point) const { return record->pointPolygons[point]; }
    u16 neighbour(const PolygonList& list, u32 k) const {
        return record->listStorage[list.start + k];
    }

    void showPolygon(int q) const {
        // The mark counts this ripple's lit points that list the polygon, and only the rise from 0
        // to 1 reaches the shared count. A polygon with three lit points in each of two ripples
        // has marks of 3 and 3 but a use count of 2.
        if (++ripple->polygonMarks[q] != 1) return;
        ++ripple->litPolygons;
        if (record->polygonUse[q]++ == 0)
            objectPolyClearFlags(&mesh()->polygons[q], kShieldHiddenFlag);
    }

    void hidePolygon(int q) const {
        // The zero test keeps the unsigned mark from wrapping round to 255.
        if (ripple->polygonMarks[q] == 0 || --ripple->polygonMarks[q] != 0) return;
        --ripple->litPolygons;
        if (record->polygonUse[q] > 0 && --record->polygonUse[q] == 0)
            objectPolySetFlags(&mesh()->polygons[q], kShieldHiddenFlag);
    }

    void shieldLightPoint(int i, float a) const {
        // A point this ripple has already lit is not lit again, which would count its polygons
        // twice.
        if (ripple->pointMarks[i]) return;
        // A starting value of 0.75 gives a shade between 0.25 and 0.75. A value of 0.5 or less can
        // fall to zero, and such a point stays dark, which frays the ripple's edge.
        float s = a - static_cast<float>(randomNext()) * kLightSpread;
        if (s <= 0.0f) {
            shade(i) = 0.0f;
            return;
        }
        shade(i) = s;
        ripple->pointMarks[i] = 1;
        const PolygonList& list = neighbours(i);
        for (u32 k = 0; k < list.count; ++k) showPolygon(neighbour(list, k));
    }

    void shieldUnlightPoint(int i) const {
        // Call this only for a marked point, as shieldDimPoint does, or its polygons would be
        // counted down twice.
        ripple->pointMarks[i] = 0;
        shade(i) = 0.0f;
        const PolygonList& list = neighbours(i);
        for (u32 k = 0; k < list.count; ++k) hidePolygon(neighbour(list, k));
    }

    void shieldBrightenPoint(int i) const {
        if (!ripple->pointMarks[i]) return;
        const float s = shade(i) + static_cast<float>(randomNext()) * kBrightenStep;
        shade(i) = s > kMaxShade ? kMaxShade : s;
    }

    void shieldDimPoint(int i, float b) const {
        if (!ripple->pointMarks[i]) return;
        shade(i) -= static_cast<float>(randomNext()) * b * kDimStep;
        if (shade(i) <= 0.0f) shieldUnlightPoint(i);
    }

    // Depth is the number of rings still to go. In a walk of depth 2 the struck polygon is dimmed,
    // its neighbours are brightened and the polygons beyond are lit. Calls multiply with every
    // ring: triangles with six polygons at each point make 18 calls per level, 324 at the second.
    void shieldSpread(int p, int depth, float a, float b) const {
        const Polygon3D& polygon = mesh()->polygons[p];
        if (depth == 0) {
            for (int v = 0; v < polygon.vertexCount; ++v) shieldLightPoint(polygon.indices[v], a);
            return;
        }
        // Only polygons this ripple lights are changed on the way out; the walk goes on through
        // the others all the same.
        if (ripple->polygonMarks[p]) {
            for (int v = 0; v < polygon.vertexCount; ++v) {
                if (depth == 1)
                    shieldBrightenPoint(polygon.indices[v]);
                else
                    shieldDimPoint(polygon.indices[v], b);
            }
        }
        // The neighbours start from the shade of the point they are reached through, so brightness
        // falls off with distance and a dark point passes on no light.
        for (int v = 0; v < polygon.vertexCount; ++v) {
            const int i = polygon.indices[v];
            const PolygonList& list = neighbours(i);
            for (u32 k = 0; k < list.count; ++k)
                shieldSpread(neighbour(list, k), depth - 1, shade(i), b);
        }
    }

    // Goes outward first and dims on the way back. A polygon reached by several paths is dimmed
    // once for each, so b is only the most that one visit can take off a point.
    void shieldFadeRings(int n, int p, float b) const {
        const Polygon3D& polygon = mesh()->polygons[p];
        if (n > 0) {
            for (int v = 0; v < polygon.vertexCount; ++v) {
                const PolygonList& list = neighbours(polygon.indices[v]);
                for (u32 k = 0; k < list.count; ++k) {
                    const int q = neighbour(list, k);
                    if (q != p) shieldFadeRings(n - 1, q, b);
                }
            }
        }
        for (int v = 0; v < polygon.vertexCount; ++v) shieldDimPoint(polygon.indices[v], b);
    }
};

// The shared use counts are not given back here. That holds because a ripple is freed either when
// it lights nothing any more or together with the whole shield.
void freeRipple(ShieldRecord* record, ShieldRipple* ripple) {
    IList<ShieldRipple>::unlink(record->ripples, ripple);
    TRACKED_FREE(ripple->pointMarks);
    TRACKED_FREE(ripple->polygonMarks);
    TRACKED_FREE(ripple);
}

// Takes over the mesh and frees it, so it fits only before a record owns the mesh. The null result
// lets the loader return it directly.
ShieldRecord* refuse(Object3D* mesh, const char* message, const std::string& name) {
    debug_printf(message, name.c_str());
    objectFree(mesh);
    return nullptr;
}

}  // namespace

ShieldRecord* shieldLoad(const char* fileName, const Point3D* position) {
    Object3D* mesh = objectLoadAt(fileName, position->x, position->y, position->z);
    if (!mesh) {
        debug_printf("Couldn't open shield file %s\n", fileName);
        return nullptr;
    }
    objectComputeRadius(mesh);
    for (int p = 0; p < mesh->polygonCount; ++p) {
        mesh->polygons[p].flags |= kShieldPolygonFlag;
        mesh->polygons[p].kind = kKindTranslucent;
    }
    const std::string name = neighbourFileName(fileName);
    std::vector<u8> bytes;
    if (!readWhole(name, &bytes))
        return refuse(mesh, "Couldn't open shield object file %s\n", name);
    ByteReader r(bytes.data(), bytes.size());
    // The lists are addressed by point number, so the file must have been made for a mesh with the
    // same number of points. A mesh without point lights is refused too, because the ripples keep
    // their shades there.
    const int points = r.be16();
    if (!r.ok() || points != mesh->pointCount || !mesh->pointLight)
        return refuse(mesh, "Error, number of points in obj not same as in shield file\n%s", "");
    // Walk both tables to size one block, then read them into it.
    size_t total = 0;
    // Only the first table is walked by ripples, so only it has to be free of repeats.
    if (!walkTable(r, points, mesh->polygonCount, true, &total) ||
        !walkTable(r, points, mesh->polygonCount, false, &total))
        return refuse(mesh, "Damaged shield object file %s\n", name);
    auto* record = static_cast<ShieldRecord*>(TRACKED_CALLOC(1, sizeof(ShieldRecord)));
    record->object = mesh;
    // At least one element, so that a mesh without points does not ask for an empty block.
    const size_t n = static_cast<size_t>(points ? points : 1);
    record->pointPolygons = static_cast<PolygonList*>(TRACKED_CALLOC(n, sizeof(PolygonList)));
    record->pointList2 = static_cast<PolygonList*>(TRACKED_CALLOC(n, sizeof(PolygonList)));
    record->listStorage = static_cast<u16*>(TRACKED_CALLOC(total ? total : 1, sizeof(u16)));
    record->polygonUse =
        static_cast<u8*>(TRACKED_CALLOC(mesh->polygonCount ? mesh->polygonCount : 1, 1));
    ByteReader again(bytes.data(), bytes.size());
    // Steps over the two-byte point count, which was checked above.
    again.skip(2);
    u32 used = 0;
    readTable(again, points, record->pointPolygons, record->listStorage, &used);
    readTable(again, points, record->pointList2, record->listStorage, &used);
    // Hidden polygons match the zeroed use counts; showPolygon clears the flag only when a count
    // leaves zero.
    for (int p = 0; p < mesh->polygonCount; ++p)
        objectPolySetFlags(&mesh->polygons[p], kShieldHiddenFlag);
    for (int i = 0; i < mesh->pointCount; ++i) mesh->pointLight[i] = 0.0f;
    return record;
}

void shieldFree(ShieldRecord* record) {
    if (!record) return;
    while (record->ripples) freeRipple(record, record->ripples);
    TRACKED_FREE(record->polygonUse);
    if (record->object) objectFree(record->object);
    TRACKED_FREE(record->pointPolygons);
    TRACKED_FREE(record->pointList2);
    TRACKED_FREE(record->listStorage);
    TRACKED_FREE(record);
}

ShipResource* shieldSectionAt(const ShipRecord* ship, const Object3D* shield, int polygon) {
    if (polygon < 0 || polygon >= shield->polygonCount || !ship->shieldSections) return nullptr;
    // The surface table needs an entry for each polygon of the mesh. A polygon whose surface
    // number has no section gives null.
    const int surface = ship->shieldPolygonSurface[polygon];
    return surface < ship->shieldSectionCount ? ship->shieldSections[surface] : nullptr;
}

void shieldHit(ShipRecord* ship, ShieldRecord* record, int polygon, int soundSet) {
    if (!record || polygon < 0 || polygon >= record->object->polygonCount) return;
    // Each hit gets a ripple of its own, so overlapping hits run independently. The zeroed block
    // starts the step, the elapsed time and the marks at nothing, and no light shows before the
    // first due step in shieldUpdate.
    auto* ripple = static_cast<ShieldRipple*>(TRACKED_CALLOC(1, sizeof(ShieldRipple)));
    ripple->polygon = polygon;
    ripple->rings = kShieldRings;
    ripple->pointMarks = static_cast<u8*>(
        TRACKED_CALLOC(record->object->pointCount ? record->object->pointCount : 1, 1));
    ripple->polygonMarks = static_cast<u8*>(TRACKED_CALLOC(record->object->polygonCount, 1));
    ripple->nextStep = kRippleFirstStep;
    ripple->interval = kRippleFirstStep;
    ripple->slowAt = kRippleSlowAt;
    IList<ShieldRipple>::pushFront(record->ripples, ripple);
    // Without a ship or its object the ripple still runs, only silently.
    if (ship && ship->object) {
        const GalaxyLocation& l = ship->location;
        fireExplosionSound(nullptr, nullptr, &ship->object->position, l.quadrant, l.sector,
                           l.system, soundSet);
    }
}

void shieldUpdate(ShieldRecord* record) {
    if (!record) return;
    const i32 delta = static_cast<i32>(gameGetFrameDelta());
    ShieldRipple* next = nullptr;
    for (ShieldRipple* ripple = record->ripples; ripple; ripple = next) {
        // Saved first, because the ripple may be freed below.
        next = ripple->next;
        ripple->elapsed += delta;
        if (ripple->elapsed >= ripple->nextStep) {
            // Moved on by the interval, not set from the elapsed time. After a long frame the
            // overdue steps are made up one per update, so no ring is skipped.
            ripple->nextStep += ripple->interval;
            const Ripples r{record, ripple};
            // The first steps, as many as there are rings, each reach one ring farther. Later ones
            // fade the whole area until no polygon is lit.
            if (ripple->step < ripple->rings)
                r.shieldSpread(ripple->polygon, ripple->step, kLightShade, kDimAmount);
            else
                r.shieldFadeRings(ripple->rings, ripple->polygon,
                                  0.25f / static_cast<float>(ripple->rings));
            ++ripple->step;
            if (ripple->litPolygons == 0) {
                freeRipple(record, ripple);
                continue;
            }
        }
        if (ripple->slowAt && ripple->elapsed >= ripple->slowAt) {
            // Multiplied before dividing, since 4 / 3 alone is 1 in integers: an interval of 60
            // becomes 80. Clearing slowAt makes this happen once per ripple.
            ripple->interval = ripple->interval * 4 / 3;
            ripple->slowAt = 0;
        }
    }
}

void shieldDraw(ShieldRecord* record) {
    if (!record || !record->ripples || !viewCurrent()) return;
    polyDrawObject(record->object, 0);
}

void shieldInit() {}
void shieldExit() {}

int shieldRippleCount(const ShieldRecord* record) {
    int n = 0;
    for (const ShieldRipple* r = record ? record->ripples : nullptr; r; r = r->next) ++n;
    return n;
}
