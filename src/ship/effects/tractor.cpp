/*
 * Draws the glowing beams between ships that hold others and the ships they hold. tractorInit
 * creates one hidden template object and measures its length. tractorCreate copies that model into
 * a beam, widens it once and puts it at the front of the list in g_tractor. From then on
 * tractorUpdateAll restretches, re-aims and flickers each beam, and tractorDrawAll paints it.
 * Beams keep bare pointers to both ships, so the ship-deletion callback that tractorInit registers
 * has to be in place before beams exist.
 */
#include "ship/effects/tractor.h"

#include <climits>
#include <cmath>

#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/math3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/random.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/viewchain.h"

namespace {

constexpr const char* kTractorTemplateTag = "Trac";
// The beam's width is the target's radius times one of these two factors, chosen at
// kTractorNarrowRadius: a radius of 20 gives 30, a radius of 60 gives about 40.
constexpr float kWideFactor = 1.5f;
constexpr float kNarrowFactor = 0.6666667f;
constexpr float kShadeScale = 3.051851e-05f;  // randomNext to 0..1
constexpr float kPlayerEmitterOffset = -2.0f;
// With randomNext running to 32767, as kShadeScale assumes, about one draw in sixteen falls below
// this.
constexpr int kPulseReverseBelow = 2047;

struct TractorState {
    // The object manager can delete this object on its own; tractorTemplateDeleted then clears the
    // pointer. Beams have their own copies and are not affected.
    SpaceObject* templ = nullptr;
    float length = 0.0f;  // the template model's largest third coordinate
    TractorBeam* head = nullptr;
    // These two flags record which callbacks are registered, so that a repeated tractorInit does
    // not register them twice.
    bool objectCallback = false;
    bool shipCallback = false;
};

TractorState g_tractor;

// The model of a template space object: its scene's first object, or its
// own 3D object when it has no scene objects.
Object3D* templateModel(const SpaceObject* t) {
    if (!t) return nullptr;
    if (t->scene && t->scene->objectCount > 0 && t->scene->objects && t->scene->objects[0])
        return t->scene->objects[0];
    return t->object && t->object->pointCount > 0 ? t->object : nullptr;
}

void tractorTemplateDeleted(SpaceObject* object) {
    if (object == g_tractor.templ) g_tractor.templ = nullptr;
}

void unlinkBeam(TractorBeam* beam) { IList<TractorBeam>::unlink(g_tractor.head, beam); }

// Frees the beam and what it owns without touching either ship, which lets tractorReset use it
// when the ships may no longer exist. The beam is unlinked first, while its links can still be
// read.
void releaseBeam(TractorBeam* beam) {
    unlinkBeam(beam);
    if (beam->object) objectFree(beam->object);
    TRACKED_FREE(beam->pulse);
    TRACKED_FREE(beam->templateZ);
    TRACKED_FREE(beam);
}

// For use while the holder is alive. The holder's pointer is cleared only if it still names this
// beam, so a newer beam is not lost; the tractorTarget and tractoredBy links stay as they are.
void freeBeam(TractorBeam* beam) {
    if (beam->ship && beam->ship->tractorVisual == beam) beam->ship->tractorVisual = nullptr;
    releaseBeam(beam);
}

// A beam must not outlive either of its ships.
void tractorShipDeleted(ShipRecord* ship) {
    for (TractorBeam *b = g_tractor.head, *next = nullptr; b; b = next) {
        // freeBeam releases b, so its successor has to be read beforehand.
        next = b->next;
        if (b->ship == ship || b->target == ship) freeBeam(b);
    }
}

// The object's radius is twice the beam's length, so the whole beam passes
// the culling; the squared radius is an integer and is kept in range.
void setRadius(TractorBeam* beam) {
    // A length of 100 gives a radius of 200 and a squared radius of 40000. The square is formed in
    // double because from a radius of about 46341 it no longer fits an i32, and converting it
    // unclamped would be undefined.
    Object3D* o = beam->object;
    o->radius = 2.0f * beam->length;
    const double squared = static_cast<double>(o->radius) * o->radius;
    o->squaredRadius =
        squared >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<i32>(squared);
}

void tractorPlaceBeam(TractorBeam* beam, const Point3D& emitter) {
    Object3D* o = beam->object;
    objectSetPositionV(o, &emitter);
    // Starting from the identity makes each aim independent of the last one, so no turning builds
    // up from tick to tick. The position is set first because the aim runs from there to the
    // target.
    matIdentity(&o->orientation);
    const Point3D target = shipObjectPosition(beam->target);
    objectAimAt(o, &target, 2, 0, 1, -1);
}

// Points off the template's base plane run to the beam's length; a
// template without length keeps its points.
void stretchPoints(TractorBeam* beam) {
    // New coordinates always come from templateZ, never from the current points, so repeated
    // stretching does not compound. With a template length of 50 and a beam length of 200, a point
    // at 25 goes to 100. The test also prevents a division by zero.
    if (g_tractor.length == 0.0f) return;
    Object3D* o = beam->object;
    for (int i = 0; i < o->pointCount; ++i)
        if (beam->templateZ[i] != 0.0f)
            o->points[i].z = beam->templateZ[i] / g_tractor.length * beam->length;
}

// Colours, pulses, base shades and the stretch to the beam's length.
void tractorShapeBeam(TractorBeam* beam, const Object3D* model, float width) {
    // Call this once per beam, with beam->length already set: it allocates the arrays and scales
    // the points in place, so a second call would leak and widen the beam again.
    Object3D* o = beam->object;
    for (int i = 0; i < o->polygonCount; ++i)
        o->polygons[i].colour = beam->ship->primaryDisablingColor;
    const int n = o->pointCount;
    // At least one element is requested, so a model without points does not lead to an allocation
    // of size zero.
    beam->pulse = static_cast<i32*>(TRACKED_CALLOC(n > 0 ? n : 1, sizeof(i32)));
    beam->templateZ = static_cast<float*>(TRACKED_CALLOC(n > 0 ? n : 1, sizeof(float)));
    if (n > 0 && !o->pointLight) {
        // This array belongs to the object, not to the beam, so releaseBeam does not free it
        // separately as it does pulse and templateZ.
        o->pointLight = static_cast<float*>(LIB3D_MALLOC(sizeof(float) * static_cast<size_t>(n)));
        for (int i = 0; i < n; ++i) o->pointLight[i] = 0.0f;
    }
    for (int i = 0; i < n; ++i) {
        const float z = model->points[i].z;
        // Random directions and random starting shades keep the base points from flickering in
        // step.
        beam->pulse[i] = (randomNext() & 1) ? 1 : -1;
        o->pointLight[i] =
            z <= kTractorBaseLimit ? static_cast<float>(randomNext()) * kShadeScale : 0.0f;
        beam->templateZ[i] = z;
        // Points exactly on the base plane keep their template width while the others spread. At
        // width 30 a point (1, 0, 50) moves out to x = 30.
        if (z == 0.0f || g_tractor.length == 0.0f) continue;
        o->points[i].x *= width;
        o->points[i].y *= width;
    }
    stretchPoints(beam);
}

// Moves each base point's shade up and down between 0 and kTractorShadeTop, about fifteen steps of
// 0.05 each way. Points beyond the base keep the shade 0 they got in tractorShapeBeam.
void tractorPulse(TractorBeam* beam, const Object3D* o) {
    for (int i = 0; i < o->pointCount; ++i) {
        if (beam->templateZ[i] > kTractorBaseLimit) continue;
        float& shade = o->pointLight[i];
        if (beam->pulse[i] <= 0) {
            shade -= kTractorShadeStep;
            if (shade <= 0.0f) {
                shade = 0.0f;
                beam->pulse[i] = 1;
            }
        } else {
            shade += kTractorShadeStep;
            // A starting shade can be as high as 1; if it is rising, the first step brings it down
            // to the top value here.
            if (shade >= kTractorShadeTop) {
                shade = kTractorShadeTop;
                beam->pulse[i] = -1;
            }
        }
        // This may also undo a turn just made at a limit. The shade then stays clamped there for
        // another tick, which does no harm.
        if (randomNext() < kPulseReverseBelow) beam->pulse[i] = -beam->pulse[i];
    }
}

void tractorUpdateBeam(TractorBeam* beam) {
    float emitter[3];
    tractorEmitterPoint(beam->ship, emitter);
    const Point3D at{emitter[0], emitter[1], emitter[2]};
    // The length comes first because setRadius and stretchPoints both read it.
    beam->length = vecDistance(at, shipObjectPosition(beam->target));
    setRadius(beam);
    objectSetPositionV(beam->object, &at);
    tractorPulse(beam, beam->object);
    stretchPoints(beam);
    tractorPlaceBeam(beam, at);
}

}  // namespace

void tractorInit() {
    if (g_tractor.templ) objmgrDelete(g_tractor.templ);
    g_tractor.templ = nullptr;
    // Reset here so that the early return below leaves a length of 0, which stretchPoints takes as
    // nothing to stretch.
    g_tractor.length = 0.0f;
    if (!g_tractor.objectCallback) {
        objmgrDeleteCallback(tractorTemplateDeleted);
        g_tractor.objectCallback = true;
    }
    if (!g_tractor.shipCallback) {
        shipDeleteCallback(tractorShipDeleted);
        g_tractor.shipCallback = true;
    }
    // Creating an object without a definition ends the program: the
    // template is optional, so it is looked up first.
    if (!objmgrGetClassName(kTractorTemplateTag)) {
        debug_printf("tractorInit: couldn't find tractor copy\n");
        return;
    }
    g_tractor.templ = objmgrCreate(kTractorTemplateTag, 0.0f, 0.0f, 0.0f);
    objmgrSetFlags(g_tractor.templ, kObjHidden);
    if (const Object3D* model = templateModel(g_tractor.templ)) {
        for (int i = 0; i < model->pointCount; ++i) {
            const float z = model->points[i].z;
            // The first point seeds the maximum; without that, a model lying wholly below zero
            // would wrongly measure 0.
            if (i == 0 || z > g_tractor.length) g_tractor.length = z;
        }
    }
}

// The holders must still exist here, since freeBeam writes to them; tractorReset is the variant
// for when they may be gone.
void tractorExit() {
    while (g_tractor.head) freeBeam(g_tractor.head);
    if (g_tractor.templ) objmgrDelete(g_tractor.templ);
    g_tractor.templ = nullptr;
    if (g_tractor.objectCallback) objmgrRemoveDeleteCallback(tractorTemplateDeleted);
    if (g_tractor.shipCallback) shipRemoveDeleteCallback(tractorShipDeleted);
    g_tractor.objectCallback = g_tractor.shipCallback = false;
}

void tractorEmitterPoint(const ShipRecord* ship, float out[3]) {
    // Set before the checks, so a null ship or one without an object yields the world origin, not
    // leftover values.
    out[0] = out[1] = out[2] = 0.0f;
    if (!ship || !ship->object) return;
    const Object3D* o = ship->object;
    Point3D p;
    if (viewContains(o)) {
        // Elements 1, 4 and 7 hold the ship's second axis. With an identity matrix the offset is
        // (0, -2, 0).
        const Matrix3& m = o->orientation;
        p = Point3D{m.m[1] * kPlayerEmitterOffset, m.m[4] * kPlayerEmitterOffset,
                    m.m[7] * kPlayerEmitterOffset};
    } else {
        const Point3D emitter{ship->tractorEmitter[0], ship->tractorEmitter[1],
                              ship->tractorEmitter[2]};
        vecMulMatrix(&emitter, &o->orientation, &p);
    }
    out[0] = p.x + o->position.x;
    out[1] = p.y + o->position.y;
    out[2] = p.z + o->position.z;
}

void tractorCreate(ShipRecord* ship, ShipRecord* target) {
    if (!ship || !target) return;
    tractorDelete(ship);
    if (const Object3D* model = templateModel(g_tractor.templ)) {
        auto* beam = static_cast<TractorBeam*>(TRACKED_CALLOC(1, sizeof(TractorBeam)));
        beam->ship = ship;
        beam->target = target;
        beam->object = objectDuplicate(model);
        // Overlapping ships give a beam of no length, never a negative one.
        beam->length = std::fmax(
            vecDistance(shipObjectPosition(ship), shipObjectPosition(target)) - target->radius,
            0.0f);
        const float width =
            target->radius * (target->radius < kTractorNarrowRadius ? kWideFactor : kNarrowFactor);
        tractorShapeBeam(beam, model, width);
        float emitter[3];
        tractorEmitterPoint(ship, emitter);
        tractorPlaceBeam(beam, Point3D{emitter[0], emitter[1], emitter[2]});
        setRadius(beam);
        beam->startTicks = host::ticks();
        IList<TractorBeam>::pushFront(g_tractor.head, beam);
        ship->tractorVisual = beam;
    }
    // The notice goes out before the links change, so a hook that looks at the ship still finds
    // its former tractorTarget.
    shipNetHooks().tractorShip(ship, target);
    ship->tractorTarget = target;
    target->tractoredBy = ship;
}

void tractorDelete(ShipRecord* ship) {
    if (!ship) return;
    if (auto* beam = static_cast<TractorBeam*>(ship->tractorVisual)) freeBeam(beam);
    ship->tractorVisual = nullptr;
}

void tractorUpdateAll() {
    for (TractorBeam *b = g_tractor.head, *next = nullptr; b; b = next) {
        next = b->next;
        tractorUpdateBeam(b);
    }
}

// Reads the holder's flags without a check, relying on tractorShipDeleted having removed the beams
// of deleted ships.
void tractorDrawAll() {
    for (TractorBeam* b = g_tractor.head; b; b = b->next)
        if (!(b->ship->flags & kShipHidden)) polyDrawObject(b->object, 0);
}

TractorBeam* tractorFirst() { return g_tractor.head; }
SpaceObject* tractorTemplate() { return g_tractor.templ; }
float tractorTemplateLength() { return g_tractor.length; }

void tractorReset() {
    // The ships may be gone already: only the beams' own parts are freed.
    while (g_tractor.head) releaseBeam(g_tractor.head);
    // The registry's and the ship list's own resets drop the object and the
    // callbacks.
    g_tractor = TractorState{};
}
