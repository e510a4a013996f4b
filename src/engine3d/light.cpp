/*
 * Keeps the list of lights and works out how brightly, and in which tint, a surface point is lit.
 * For each object lightTransformForObject first brings every light into the model frame and
 * collects those that can reach the object; lightShade then sums the ambient share and those
 * lights at each point. The tint of the last point is kept aside for lightShadeColour. Creating,
 * freeing or re-ranging a light drops the collected list, after which lightShade walks all lights
 * until the next transform.
 */
#include "engine3d/light.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/lib3d.h"
#include "krx/core/ilist.h"

namespace {

// Shared by every function here; head owns the lights, newest first, and reaching only borrows
// pointers to them, so it must not be used once reachingValid is false.
struct LightState {
    Light3D* head = nullptr;
    int count = 0;
    float ambient = 0.0f;
    u8 ambientColour = 0;
    bool specular = false;
    u8 shadeColour = 0;  // light colour of the last shaded point
    // The lights that can reach the object being drawn, in the list's
    // order; valid from its transform until a light is created, freed or
    // given a new range.
    std::vector<Light3D*> reaching;
    bool reachingValid = false;
};

LightState g_light;

float clampLight(float v) {
    // Written as a negated test so that a NaN also becomes 0.
    if (!(v > 0.0f)) return 0.0f;
    return v > kLightMax ? kLightMax : v;
}

// The level column of the shading table for an intensity (1.0 = 128).
u32 shadeLevel(float v) { return static_cast<u32>(static_cast<i32>(v * 65536.0f) >> 9); }

// Only the direction from the origin counts, not the distance: a position of (0, 0, 10) gives (0,
// 0, -1).
void setDirectionFromPosition(Light3D* light) {
    light->direction = light->position;
    vecNegate(&light->direction);
    vecNormalize(&light->direction);
}

i32 squareRange(i32 range) {
    // Squared in 64 bits and capped: 46340 still fits an i32, while 46341 squared would overflow
    // it.
    i64 sq = i64(range) * range;
    return sq > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(sq);
}

// The box of an object's model points; not `finite` when a coordinate is
// not a finite number (such a point is shaded by every light).
struct PointBox {
    // Inverted limits, so the first point replaces both.
    Point3D min{FLT_MAX, FLT_MAX, FLT_MAX};
    Point3D max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool finite = true;
};

PointBox boxOf(const Point3D* points, int count) {
    PointBox box;
    for (int i = 0; i < count; ++i) {
        const Point3D& p = points[i];
        // The negated comparison catches NaN as well as infinity. The flag is needed because fmin
        // and fmax pass over a NaN, leaving a box that looks ordinary.
        if (!(std::fabs(p.x) <= FLT_MAX && std::fabs(p.y) <= FLT_MAX && std::fabs(p.z) <= FLT_MAX))
            box.finite = false;
        box.min = Point3D{std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y),
                          std::fmin(box.min.z, p.z)};
        box.max = Point3D{std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y),
                          std::fmax(box.max.z, p.z)};
    }
    return box;
}

// Distance along one axis from a coordinate to the interval, 0 inside it. Doubles keep the later
// squares from overflowing.
double gapToBox(float at, float min, float max) {
    if (at < min) return double(min) - at;
    if (at > max) return double(at) - max;
    return 0.0;
}

// Whether the point light, already in the model frame, is out of reach of
// every point in the box. The margin (1 + 1e-5 and a unit) is far beyond the
// rounding of lightShade's distance in floats, so a light left out here is
// one that lightShade would pass over at every point of the object.
bool outOfReach(const Light3D* l, const PointBox& box) {
    const Point3D& at = l->localPosition;
    // When either side is not finite the light is kept, since no distance can prove it out of
    // reach.
    if (!box.finite ||
        !(std::fabs(at.x) <= FLT_MAX && std::fabs(at.y) <= FLT_MAX && std::fabs(at.z) <= FLT_MAX))
        return false;
    const double dx = gapToBox(at.x, box.min.x, box.max.x);
    const double dy = gapToBox(at.y, box.min.y, box.max.y);
    const double dz = gapToBox(at.z, box.min.z, box.max.z);
    // For range 256 this is 257 x 1.00001 + 1, about 258.003, so a light is dropped only when its
    // gap to the box is larger than that.
    const double reach = (std::fabs(double(l->range)) + 1.0) * (1.0 + 1e-5) + 1.0;
    return dx * dx + dy * dy + dz * dz > reach * reach;
}

// Adds one light's share at a point to the total and its tint to the colour.
inline void shadeWith(const Light3D* l, const Point3D* point, const Point3D* normal,
                      const Point3D& toEye, float diffuse, float specular, float& total,
                      u8& colour) {
    // The switch is tested here and not when the reaching list is built, so lights can be turned
    // on or off without rebuilding it.
    if (!(l->flags & kLightOn)) return;
    Point3D dir;
    float lit, c;
    float distanceFactor = 1.0f;
    if (l->flags & kLightPoint) {
        dir = Point3D{l->localPosition.x - point->x, l->localPosition.y - point->y,
                      l->localPosition.z - point->z};
        // The squared integer test turns distant lights away before a length is taken; the float
        // test below settles the edge.
        if (vecLengthSquaredInt(&dir) > l->rangeSquared) return;
        float distance = static_cast<float>(vecLength(&dir));
        if (distance > static_cast<float>(l->range)) return;
        vecNormalize(&dir);
        float nl = vecDot(normal, &dir);
        // Surfaces facing away or edge-on get nothing from a point light, not even a highlight.
        if (nl < FLT_MIN) return;
        lit = nl * diffuse;
        // Falls to 0 at the edge of the range: with range 256, a distance of 128 gives 1, 64 gives
        // 3 and 256 gives 0.
        distanceFactor = static_cast<float>(l->range) / distance - 1.0f;
    } else {
        dir = l->localDirection;
        float nd = vecDot(normal, &dir);
        // Unlike the point light, exactly 0 goes on, so an edge-on surface can still receive a
        // highlight.
        if (nd < 0.0f) return;
        lit = nd * diffuse;
    }
    if (g_light.specular && specular != 0.0f) {
        Point3D h{toEye.x + dir.x, toEye.y + dir.y, toEye.z + dir.z};
        vecNormalize(&h);
        float nh = vecDot(normal, &h);
        if (nh > 0.0f) {
            // Two squarings and a product raise nh to the eighth power, which narrows the
            // highlight: 0.9 gives about 0.43.
            float p2 = nh * nh, p4 = p2 * p2;
            lit += p4 * p4 * specular;
        }
    }
    c = l->intensity * lit;
    if (l->flags & kLightPoint) c *= distanceFactor;
    // The share is added unclamped, so a light with negative intensity darkens what the others
    // add; only the tint lookup clamps it.
    total += c;
    // Colour 0 means the light brightens without tinting. Each blend starts from the previous
    // result, so the order of the lights can matter.
    if (l->colour) {
        u8 tint = lib3dShadeColour(l->colour, shadeLevel(clampLight(c)));
        colour = lib3dBlendColour(tint, colour);
    }
}

}  // namespace

Light3D* lightCreate(float intensity, float x, float y, float z) {
    auto* light = static_cast<Light3D*>(LIB3D_MALLOC(sizeof(Light3D)));
    // Zeroing leaves the light directional, untinted and without a free callback.
    std::memset(light, 0, sizeof *light);
    vecSet(&light->position, x, y, z);
    setDirectionFromPosition(light);
    // Negative and NaN intensities become 0 here, and the light then starts switched off;
    // lightSetIntensity does accept negative values down to -1.
    if (!(intensity > 0.0f)) intensity = 0.0f;
    if (intensity > 1.0f) intensity = 1.0f;
    light->intensity = intensity;
    light->flags = intensity != 0.0f ? kLightOn : 0;
    IList<Light3D>::pushFront(g_light.head, light);
    ++g_light.count;
    g_light.reachingValid = false;
    return light;
}

Light3D* lightCreateV(const Point3D* position, float intensity) {
    return lightCreate(intensity, position->x, position->y, position->z);
}

void lightFree(Light3D* light) {
    if (!light) return;
    // Unlinked before the callback runs, so the callback no longer finds the light in the list,
    // yet can still read its fields because the block is freed last.
    IList<Light3D>::unlink(g_light.head, light);
    --g_light.count;
    g_light.reachingValid = false;
    if (light->freeCallback) light->freeCallback(light, light->freeArgument);
    LIB3D_FREE(light);
}

void lightFreeAll() {
    while (g_light.head) lightFree(g_light.head);
    g_light.count = 0;
}

void lightSetPosition(Light3D* light, float x, float y, float z) {
    vecSet(&light->position, x, y, z);
    // A directional light is defined by its direction, so that has to follow the position. The
    // model-frame copies change only at the next lightTransformForObject.
    if (!(light->flags & kLightPoint)) setDirectionFromPosition(light);
}

void lightSetPositionV(Light3D* light, const Point3D* p) {
    lightSetPosition(light, p->x, p->y, p->z);
}

void lightSetIntensity(Light3D* light, float value) {
    // A sum that leaves the range ends at full strength: 0.8 + 0.5 through lightAddIntensity gives
    // 1.0.
    if (value < -1.0f || value > 1.0f) value = 1.0f;
    light->intensity = value;
    if (value != 0.0f)
        light->flags |= kLightOn;
    else
        light->flags &= ~kLightOn;
}

void lightAddIntensity(Light3D* light, float delta) {
    lightSetIntensity(light, light->intensity + delta);
}

float lightGetIntensity(const Light3D* light) { return light->intensity; }
void lightOn(Light3D* light) { light->flags |= kLightOn; }
// Leaves the intensity alone, so lightOn brings the light back as it was.
void lightOff(Light3D* light) { light->flags &= ~kLightOn; }

void lightMakePoint(Light3D* light) {
    light->flags |= kLightPoint;
    light->range = 256;
    // 256 x 256; range and rangeSquared must change together, as shadeWith tests both.
    light->rangeSquared = 65536;
    g_light.reachingValid = false;
}

void lightSetRange(Light3D* light, i32 range) {
    light->range = range;
    light->rangeSquared = squareRange(range);
    g_light.reachingValid = false;
}

void lightSetColour(Light3D* light, u8 colour) { light->colour = colour; }

void lightSetFreeCallback(Light3D* light, LightFreeCallback function, void* argument) {
    light->freeCallback = function;
    light->freeArgument = argument;
}

void lightSwitchAll(bool on) {
    for (Light3D* l = lightNext(nullptr); l; l = lightNext(l)) on ? lightOn(l) : lightOff(l);
}

Light3D* lightNext(Light3D* light) { return light ? light->next : g_light.head; }
int lightCount() { return g_light.count; }

void lightSetAmbient(float level) {
    // Keeps the ambient level within 0 to 1, with NaN taken as 0.
    if (!(level > 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    g_light.ambient = level;
}

float lightGetAmbient() { return g_light.ambient; }
void lightSetAmbientColour(u8 colour) { g_light.ambientColour = colour; }
void lightToggleSpecular() { g_light.specular = !g_light.specular; }
void lightSetSpecular(int on) { g_light.specular = on != 0; }
int lightGetSpecular() { return g_light.specular ? 1 : 0; }

// Must run before an object's points are shaded, because lightShade reads only the model-frame
// copies written here. With null points no light is left out.
void lightTransformForObject(const Point3D* worldPosition, const Matrix3* worldOrientation,
                             const Point3D* pivot, const Point3D* points, int pointCount) {
    g_light.reaching.clear();
    PointBox box;
    bool boxed = false;
    Point3D rv;
    // The rotated pivot is the same for all lights, so it is computed once, outside the loop.
    vecMulMatrix(pivot, worldOrientation, &rv);
    for (Light3D* l = g_light.head; l; l = l->next) {
        if (l->flags & kLightPoint) {
            // R^T x (position - T + R x V): the light in the model frame.
            Point3D d{l->position.x - worldPosition->x + rv.x,
                      l->position.y - worldPosition->y + rv.y,
                      l->position.z - worldPosition->z + rv.z};
            // Stored before the reach test, so a light left out still has a current position
            // should lightShade fall back to the whole list.
            vecMulMatrixTransposed(&d, worldOrientation, &l->localPosition);
            if (points) {
                // The box is built when the first point light turns up; directional lights have no
                // range and do not need it.
                if (!boxed) box = boxOf(points, pointCount), boxed = true;
                if (outOfReach(l, box)) continue;
            }
        } else {
            vecMulMatrixTransposed(&l->direction, worldOrientation, &l->localDirection);
        }
        g_light.reaching.push_back(l);
    }
    g_light.reachingValid = true;
}

// Point, normal and eye must be in the same model frame as the transformed lights. Returns the
// total clamped to 0 through kLightMax and leaves the tint for lightShadeColour.
float lightShade(const Point3D* point, const Point3D* normal, const Point3D* eye, float diffuse,
                 float specular) {
    float total = 0.0f;
    u8 colour = 0;
    float a = g_light.ambient;
    if (a != 0.0f) {
        total = a * diffuse;
        colour = lib3dShadeColour(g_light.ambientColour, shadeLevel(a));
    }
    // Stored before the early return, so that with no lights lightShadeColour gives the ambient
    // tint rather than that of an earlier point.
    g_light.shadeColour = colour;
    if (!g_light.head) return clampLight(total);

    Point3D toEye{eye->x - point->x, eye->y - point->y, eye->z - point->z};
    // A light left out of the reaching list adds nothing at any point of
    // the object, so the sum over the rest is the same sum.
    if (g_light.reachingValid) {
        for (const Light3D* l : g_light.reaching)
            shadeWith(l, point, normal, toEye, diffuse, specular, total, colour);
    } else {
        for (const Light3D* l = g_light.head; l; l = l->next)
            shadeWith(l, point, normal, toEye, diffuse, specular, total, colour);
    }
    g_light.shadeColour = colour;
    return clampLight(total);
}

u8 lightShadeColour() { return g_light.shadeColour; }

int lightModuleInit() {
    // Starts from an empty list; the result is always 1, so the lights never set their failure
    // bit.
    lightFreeAll();
    return 1;
}

const char* lightErrorText() { return "light: No errors.\n"; }

void lightReset() {
    // Frees the lights first, as the assignment would lose the only pointer to the list.
    lightFreeAll();
    g_light = LightState{};
}
