#include "engine3d/light.h"

#include <cfloat>
#include <cstring>

#include "engine3d/lib3d.h"
#include "krx/core/ilist.h"

namespace {

struct LightState {
    Light3D* head = nullptr;
    int count = 0;
    float ambient = 0.0f;
    u8 ambientColour = 0;
    bool specular = false;
    u8 shadeColour = 0;  // light colour of the last shaded point
};

LightState g_light;

float dot(const Point3D* a, const Point3D* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float clampShade(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v > kLightMax ? kLightMax : v;
}

// The level column of the shading table for an intensity (1.0 = 128).
u32 shadeLevel(float v) { return static_cast<u32>(static_cast<i32>(v * 65536.0f) >> 9); }

void setDirectionFromPosition(Light3D* light) {
    light->direction = light->position;
    vecNegate(&light->direction);
    vecNormalize(&light->direction);
}

i32 squareRange(i32 range) {
    i64 sq = i64(range) * range;
    return sq > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<i32>(sq);
}

}  // namespace

Light3D* lightCreate(float intensity, float x, float y, float z) {
    auto* light = static_cast<Light3D*>(LIB3D_MALLOC(sizeof(Light3D)));
    std::memset(light, 0, sizeof *light);
    vecSet(&light->position, x, y, z);
    setDirectionFromPosition(light);
    if (!(intensity > 0.0f)) intensity = 0.0f;
    if (intensity > 1.0f) intensity = 1.0f;
    light->intensity = intensity;
    light->flags = intensity != 0.0f ? kLightOn : 0;
    IList<Light3D>::pushFront(g_light.head, light);
    ++g_light.count;
    return light;
}

Light3D* lightCreateV(const Point3D* position, float intensity) {
    return lightCreate(intensity, position->x, position->y, position->z);
}

void lightFree(Light3D* light) {
    if (!light) return;
    IList<Light3D>::unlink(g_light.head, light);
    --g_light.count;
    if (light->freeCallback) light->freeCallback(light, light->freeArgument);
    LIB3D_FREE(light);
}

void lightFreeAll() {
    while (g_light.head) lightFree(g_light.head);
    g_light.count = 0;
}

void lightSetPosition(Light3D* light, float x, float y, float z) {
    vecSet(&light->position, x, y, z);
    if (!(light->flags & kLightPoint)) setDirectionFromPosition(light);
}

void lightSetPositionV(Light3D* light, const Point3D* p) {
    lightSetPosition(light, p->x, p->y, p->z);
}

void lightSetIntensity(Light3D* light, float value) {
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
void lightOff(Light3D* light) { light->flags &= ~kLightOn; }

void lightMakePoint(Light3D* light) {
    light->flags |= kLightPoint;
    light->range = 256;
    light->rangeSquared = 65536;
}

void lightSetRange(Light3D* light, i32 range) {
    light->range = range;
    light->rangeSquared = squareRange(range);
}

void lightSetColour(Light3D* light, u8 colour) { light->colour = colour; }

void lightSetFreeCallback(Light3D* light, LightFreeCallback function, void* argument) {
    light->freeCallback = function;
    light->freeArgument = argument;
}

Light3D* lightNext(Light3D* light) { return light ? light->next : g_light.head; }
int lightCount() { return g_light.count; }

void lightSetAmbient(float level) {
    if (!(level > 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    g_light.ambient = level;
}

float lightGetAmbient() { return g_light.ambient; }
void lightSetAmbientColour(u8 colour) { g_light.ambientColour = colour; }
void lightToggleSpecular() { g_light.specular = !g_light.specular; }
void lightSetSpecular(int on) { g_light.specular = on != 0; }
int lightGetSpecular() { return g_light.specular ? 1 : 0; }

void lightTransformForObject(const Point3D* worldPosition, const Matrix3* worldOrientation,
                             const Point3D* pivot) {
    for (Light3D* l = g_light.head; l; l = l->next) {
        if (l->flags & kLightPoint) {
            // R^T x (position - T + R x V): the light in the model frame.
            Point3D rv;
            vecMulMatrix(pivot, worldOrientation, &rv);
            Point3D d{l->position.x - worldPosition->x + rv.x,
                      l->position.y - worldPosition->y + rv.y,
                      l->position.z - worldPosition->z + rv.z};
            vecMulMatrixTransposed(&d, worldOrientation, &l->localPosition);
        } else {
            vecMulMatrixTransposed(&l->direction, worldOrientation, &l->localDirection);
        }
    }
}

float lightShade(const Point3D* point, const Point3D* normal, const Point3D* eye, float diffuse,
                 float specular) {
    float total = 0.0f;
    u8 colour = 0;
    float a = g_light.ambient;
    if (a != 0.0f) {
        total = a * diffuse;
        colour = lib3dShadeColour(g_light.ambientColour, shadeLevel(a));
    }
    g_light.shadeColour = colour;
    if (!g_light.head) return clampShade(total);

    Point3D toEye{eye->x - point->x, eye->y - point->y, eye->z - point->z};
    for (Light3D* l = g_light.head; l; l = l->next) {
        if (!(l->flags & kLightOn)) continue;
        Point3D dir;
        float lit, c;
        float distanceFactor = 1.0f;
        if (l->flags & kLightPoint) {
            dir = Point3D{l->localPosition.x - point->x, l->localPosition.y - point->y,
                          l->localPosition.z - point->z};
            if (vecLengthSquaredInt(&dir) > l->rangeSquared) continue;
            float distance = static_cast<float>(vecLength(&dir));
            if (distance > static_cast<float>(l->range)) continue;
            vecNormalize(&dir);
            float nl = dot(normal, &dir);
            if (nl < FLT_MIN) continue;
            lit = nl * diffuse;
            distanceFactor = static_cast<float>(l->range) / distance - 1.0f;
        } else {
            dir = l->localDirection;
            float nd = dot(normal, &dir);
            if (nd < 0.0f) continue;
            lit = nd * diffuse;
        }
        if (g_light.specular && specular != 0.0f) {
            Point3D h{toEye.x + dir.x, toEye.y + dir.y, toEye.z + dir.z};
            vecNormalize(&h);
            float nh = dot(normal, &h);
            if (nh > 0.0f) {
                float p2 = nh * nh, p4 = p2 * p2;
                lit += p4 * p4 * specular;
            }
        }
        c = l->intensity * lit;
        if (l->flags & kLightPoint) c *= distanceFactor;
        total += c;
        if (l->colour) {
            u8 tint = lib3dShadeColour(l->colour, shadeLevel(clampShade(c)));
            colour = lib3dBlendColour(tint, colour);
        }
    }
    g_light.shadeColour = colour;
    return clampShade(total);
}

u8 lightShadeColour() { return g_light.shadeColour; }

int lightModuleInit() {
    lightFreeAll();
    return 1;
}

const char* lightErrorText() { return "light: No errors.\n"; }

void lightReset() {
    lightFreeAll();
    g_light = LightState{};
}
