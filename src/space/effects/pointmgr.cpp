/*
 * Simulates and draws single-pixel particles, and runs the emitters that spray them. Both live in
 * linked lists under g_pm, which owns them. On each update the points age and move first, then
 * every emitter not hidden adds new ones; drawing converts each point to world space. Positions
 * and velocities are stored in the attached object's frame, or in world space when no object is
 * linked. pointmgrReleaseObject must therefore run while a carrier still exists.
 */
#include "space/effects/pointmgr.h"

#include <cstring>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "shell/frameclock.h"
#include "space/effects/chain.h"

namespace {

// Scales a random draw to the range 0 to 1, taking 32767 as the largest value.
constexpr float kRandomUnit = 3.051851e-05f;  // 1 / 32767

struct PointState {
    PointParticle* points = nullptr;
    StreakEmitter* streaks = nullptr;
};

PointState g_pm;

// Holds intensity below 2.0, so the fixed-point level made in pointmgrDrawAll stays under 131072;
// the maximum gives 131070.
float clampIntensity(float intensity) { return intensity >= 2.0f ? kPointIntensityMax : intensity; }

void freePoint(PointParticle* point) {
    IList<PointParticle>::unlink(g_pm.points, point);
    TRACKED_FREE(point);
}

void freeStreak(StreakEmitter* streak) {
    IList<StreakEmitter>::unlink(g_pm.streaks, streak);
    if (streak->colours) TRACKED_FREE(streak->colours);
    TRACKED_FREE(streak);
}

// A vector square to a direction; false for the zero vector.
bool perpendicular(const Point3D& d, Point3D* p) {
    // Each branch divides only by a component known to be nonzero. For d = (3, 0, 2) the result is
    // (1, 0, -1.5), and the dot product 3 - 3 is 0. The result is not scaled to unit length.
    if (d.z != 0.0f)
        *p = {1.0f, 0.0f, -d.x / d.z};
    else if (d.y != 0.0f)
        *p = {1.0f, -d.x / d.y, 0.0f};
    else if (d.x != 0.0f)
        *p = {-d.y / d.x, 1.0f, 0.0f};
    else
        return false;
    return true;
}

void emit(StreakEmitter* s, u32 dt) {
    // The rate is per second and dt in milliseconds. At 30 points per second and 50 ms, the sum is
    // 1.5: one point comes out and 0.5 is carried, so the next such tick yields two. Without the
    // carry, slow rates would never emit.
    s->accumulator += static_cast<float>(dt) * s->rate * 0.001f;
    const int n = static_cast<int>(s->accumulator);
    s->accumulator -= static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Tilt lies within half the spread to either side, and the roll within half a turn either
        // way, which together cover a cone around the direction.
        const float a = (static_cast<float>(randomNext()) * kRandomUnit - 0.5f) * s->spread;
        const float b = (static_cast<float>(randomNext()) * kRandomUnit - 0.5f) * kTwoPi;
        Point3D p;
        // A zero direction has no cone to spray. The point is dropped, and its share of the
        // accumulator is already spent.
        if (!perpendicular(s->direction, &p)) {
            debug_printf("Couldn't find normal, direction a singularity\n");
            continue;
        }
        Point3D v = s->velocity;
        // The tilt must come first: turning an untilted velocity about its own direction would
        // change nothing.
        vecRotateAxisAngle(&v, &p, a);
        vecRotateAxisAngle(&v, &s->direction, b);
        // Points are handed over in world space with no links, so they drift on their own and do
        // not follow the emitter's carrier.
        const Point3D position = chainToWorld(s->position, s->attachedObject, s->rootObject);
        const Point3D velocity = chainDirectionToWorld(v, s->attachedObject, s->rootObject);
        const int colour = s->colourCount > 0 ? s->colours[randomNext() % s->colourCount] : 0;
        pointmgrAddPoint(nullptr, nullptr, &position, &velocity, colour, s->intensity, s->growth,
                         s->lifetime);
    }
}

}  // namespace

PointParticle* pointmgrAddPoint(Object3D* root, Object3D* attached, const Point3D* position,
                                const Point3D* velocity, int colour, float intensity, float growth,
                                int lifetime) {
    // The zeroed block starts the age at 0. Position and velocity must already be in the frame of
    // the attached object, or in world space if both links are null.
    auto* p = static_cast<PointParticle*>(TRACKED_CALLOC(1, sizeof(PointParticle)));
    p->position = *position;
    p->velocity = *velocity;
    p->lifetime = lifetime;
    p->colour = static_cast<u8>(colour);
    p->intensity = clampIntensity(intensity);
    p->growth = growth;
    p->attachedObject = attached;
    p->rootObject = root;
    IList<PointParticle>::pushFront(g_pm.points, p);
    return p;
}

StreakEmitter* pointmgrAddStreak(Object3D* root, Object3D* attached, const Point3D* position,
                                 const Point3D* velocity, float rate, float spread, float intensity,
                                 float growth, int lifetime, const u8* colours, int colourCount) {
    auto* s = static_cast<StreakEmitter*>(TRACKED_CALLOC(1, sizeof(StreakEmitter)));
    s->position = *position;
    s->velocity = *velocity;
    // The direction is kept apart from the velocity, so normalising it for use as a rotation axis
    // does not lose the emission speed.
    s->direction = *velocity;
    vecNormalize(&s->direction);
    s->rate = rate;
    s->spread = spread;
    s->lifetime = lifetime;
    s->attachedObject = attached;
    s->rootObject = root;
    // Without colours the pointer stays null and the count 0, and emit then uses colour 0.
    if (colours && colourCount > 0) {
        s->colours = static_cast<u8*>(TRACKED_MALLOC(static_cast<size_t>(colourCount)));
        std::memcpy(s->colours, colours, static_cast<size_t>(colourCount));
        s->colourCount = colourCount;
    }
    s->intensity = intensity;
    s->growth = growth;
    s->flags = 0;  // emits until its carrier is hidden
    IList<StreakEmitter>::pushFront(g_pm.streaks, s);
    return s;
}

void pointmgrUpdateAll() {
    const u32 dt = gameGetFrameDelta();
    const float seconds = static_cast<float>(dt) * 0.001f;
    PointParticle* next = nullptr;
    for (PointParticle* p = g_pm.points; p; p = next) {
        next = p->next;
        p->age += static_cast<i32>(dt);
        // A point survives the tick on which its age equals its lifetime: with 100 ms and ticks of
        // 50 ms it moves twice and is freed on the third.
        if (p->age > p->lifetime) {
            freePoint(p);
            continue;
        }
        p->position.x += p->velocity.x * seconds;
        p->position.y += p->velocity.y * seconds;
        p->position.z += p->velocity.z * seconds;
        // Reaching either limit also stops the growth. A point faded to 0 stays in the list until
        // its lifetime runs out.
        if (p->growth != 0.0f) {
            p->intensity += p->growth * seconds;
            if (p->intensity < 0.0f) {
                p->intensity = 0.0f;
                p->growth = 0.0f;
            } else if (p->intensity >= 2.0f) {
                p->intensity = kPointIntensityMax;
                p->growth = 0.0f;
            }
        }
    }
    // Running the emitters after the loop above means new points are neither aged nor moved until
    // the next tick. A hidden emitter's accumulator stands still, so showing it again brings no
    // burst of saved-up points.
    for (StreakEmitter* s = g_pm.streaks; s; s = s->next)
        if (!(s->flags & kStreakHidden)) emit(s, dt);
}

Point3D pointmgrWorldPosition(const PointParticle* point) {
    return chainToWorld(point->position, point->attachedObject, point->rootObject);
}

void pointmgrDrawAll() {
    for (PointParticle* p = g_pm.points; p; p = p->next) {
        const Point3D world = pointmgrWorldPosition(p);
        // Converts to fixed point with 16 fraction bits: 1.0 becomes 65536 and 1.5 becomes 98304.
        const int level = static_cast<int>(p->intensity * 65536.0f);
        polyDrawPoint(&world, color_intensity(level, p->colour));
    }
}

void pointmgrSetHidden(Object3D* object, int hidden) {
    for (StreakEmitter* s = g_pm.streaks; s; s = s->next) {
        // Either link counts as a match, so passing a root object also reaches streaks on the
        // parts attached under it.
        if (s->attachedObject != object && s->rootObject != object) continue;
        if (hidden)
            s->flags |= kStreakHidden;
        else
            s->flags &= ~kStreakHidden;
    }
}

void pointmgrReleaseObject(Object3D* object) {
    if (!object) return;
    for (PointParticle* p = g_pm.points; p; p = p->next) {
        if (p->rootObject == object || p->attachedObject == object) {
            // Position and velocity are both converted before the links are cleared, because the
            // conversion needs the chain. The point then keeps its place and heading in the world.
            p->position = chainToWorld(p->position, p->attachedObject, p->rootObject);
            p->velocity = chainDirectionToWorld(p->velocity, p->attachedObject, p->rootObject);
            p->attachedObject = nullptr;
            p->rootObject = nullptr;
        }
    }
    StreakEmitter* next = nullptr;
    for (StreakEmitter* s = g_pm.streaks; s; s = next) {
        // Saved first because freeStreak may free s.
        next = s->next;
        if (s->attachedObject == object || s->rootObject == object) freeStreak(s);
    }
}

void pointmgrClear() {
    while (g_pm.points) freePoint(g_pm.points);
    while (g_pm.streaks) freeStreak(g_pm.streaks);
}

PointParticle* pointmgrFirstPoint() { return g_pm.points; }
StreakEmitter* pointmgrFirstStreak() { return g_pm.streaks; }

int pointmgrPointCount() {
    int n = 0;
    for (PointParticle* p = g_pm.points; p; p = p->next) ++n;
    return n;
}

void pointmgrReset() {
    // The lists are freed before the state is replaced, since overwriting the heads would lose
    // them.
    pointmgrClear();
    g_pm = PointState{};
}
