/*
 * Checks how lights are kept, carried into an object's frame and summed into a shade. Lights are
 * placed in world space; lightTransformForObject derives their model-frame positions and
 * directions, and lightShade then works from those for a point, a normal and an eye. The transform
 * therefore has to follow the creation or moving of lights and precede the shading.
 * lightShadeColour reports the colour of the latest lightShade call. The light list, the ambient
 * settings and the colour tables are global, so the tests set up what they depend on.
 */
#include <cmath>
#include <vector>

#include "engine3d_fixture.h"
#include "krx/gfx/color.h"

namespace {

using e3dtest::Engine3dTest;

class LightTest : public Engine3dTest {
protected:
    // With no translation, no rotation and a pivot at the origin, model space equals world space,
    // so the tests can give points and lights in the same coordinates. Call it after the lights
    // are in place.
    void prepare() {
        Point3D origin{0, 0, 0};
        Matrix3 id;
        matIdentity(&id);
        lightTransformForObject(&origin, &id, &origin);
    }
};

TEST_F(LightTest, ShadingCases) {
    struct LightSpec {
        float intensity;
        Point3D position;
        bool point;
        i32 range;
    };
    struct Case {
        const char* name;
        float ambient;
        std::vector<LightSpec> lights;
        Point3D normal;
        float diffuse;
        float expected;
    };
    const float c60 = 0.5f, s60 = std::sqrt(3.0f) / 2;
    // A light adds intensity x diffuse x cosine: at 60 degrees, 0.5 x 0.5 + 0.8 x 0.5 x 0.5 =
    // 0.45. The point light rows fit a further factor of range / distance - 1: 256 / 128 gives 1,
    // 100 / 25 gives 3, and at the range itself it is 0. A directional light at -z shines along +z
    // and lights normals that point to +z, while a point light must lie on the normal's side. Sums
    // are held between 0 and kLightMax.
    const Case cases[] = {
        {"ambient only", 0.5f, {}, {0, 0, 1}, 0.8f, 0.4f},
        {"nothing at all", 0, {}, {0, 0, 1}, 1, 0},
        {"directional, facing", 0, {{1, {0, 0, -10}, false, 0}}, {0, 0, 1}, 1, 1},
        {"directional, facing away", 0.25f, {{1, {0, 0, -10}, false, 0}}, {0, 0, -1}, 1, 0.25f},
        {"directional at 60 degrees",
         0.5f,
         {{0.8f, {0, 0, -3}, false, 0}},
         {s60, 0, c60},
         0.5f,
         0.25f + 0.8f * c60 * 0.5f},
        {"point light at its range", 0, {{1, {0, 0, 256}, true, 256}}, {0, 0, 1}, 1, 0},
        {"point light at half range", 0, {{0.5f, {0, 0, 128}, true, 256}}, {0, 0, 1}, 1, 0.5f},
        {"point light at a quarter", 0, {{0.5f, {0, 0, 25}, true, 100}}, {0, 0, 1}, 1, 1.5f},
        {"point light beyond range", 0.1f, {{1, {0, 0, 300}, true, 256}}, {0, 0, 1}, 1, 0.1f},
        {"point light behind", 0, {{1, {0, 0, -50}, true, 256}}, {0, 0, 1}, 1, 0},
        {"held below two",
         1,
         {{1, {0, 0, -1}, false, 0}, {1, {0, 0, -2}, false, 0}},
         {0, 0, 1},
         1,
         kLightMax},
        {"negative light, held at zero", 0, {{-0.5f, {0, 0, -1}, false, 0}}, {0, 0, 1}, 1, 0},
        {"negative light dims", 0.8f, {{-0.5f, {0, 0, -1}, false, 0}}, {0, 0, 1}, 1, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lights left from the previous case would add to this one.
        lightReset();
        lightSetAmbient(c.ambient);
        for (const LightSpec& l : c.lights) {
            // Created at full strength and set afterwards, because lightCreate raises a negative
            // intensity to 0 while lightSetIntensity keeps it.
            Light3D* light = lightCreate(1.0f, l.position.x, l.position.y, l.position.z);
            lightSetIntensity(light, l.intensity);
            if (l.point) {
                // This sets the range to 256, so the case's own range has to come after it.
                lightMakePoint(light);
                lightSetRange(light, l.range);
            }
        }
        prepare();
        Point3D point{0, 0, 0}, eye{0, 0, 10};
        EXPECT_NEAR(lightShade(&point, &c.normal, &eye, c.diffuse, 0), c.expected, 1e-5f);
    }
}

TEST_F(LightTest, SpecularHighlightOnlyWithTheSwitch) {
    lightCreate(1.0f, 0, 0, -10);
    prepare();
    Point3D point{0, 0, 0}, normal{0, 0, 1}, eye{0, 0, 10};
    EXPECT_NEAR(lightShade(&point, &normal, &eye, 0.5f, 0.5f), 0.5f, 1e-6f);
    lightSetSpecular(1);
    // Eye and light lie along the normal, so the cosine is 1 and the whole specular factor is
    // added: 0.5 + 0.5.
    EXPECT_NEAR(lightShade(&point, &normal, &eye, 0.5f, 0.5f), 1.0f, 1e-6f);
    // The half vector of (eye - point) and the light direction, at 45
    // degrees to the normal: (cos 45)^8 of the specular factor is added.
    Point3D side{1, 0, 0};
    float h = std::cos(3.14159265f / 4);
    // The cosine to the eighth power is 0.0625, so the result is 0.5 + 0.0625 x 0.5 = 0.53125.
    EXPECT_NEAR(lightShade(&point, &normal, &side, 0.5f, 0.5f), 0.5f + std::pow(h, 8.0f) * 0.5f,
                1e-5f);
    lightToggleSpecular();
    EXPECT_EQ(lightGetSpecular(), 0);
}

TEST_F(LightTest, IntensityRangeAndAmbientRules) {
    Light3D* l = lightCreate(2.0f, 1, 0, 0);
    EXPECT_EQ(lightGetIntensity(l), 1.0f);
    EXPECT_EQ(l->flags & kLightOn, kLightOn);
    lightSetIntensity(l, -0.5f);
    EXPECT_EQ(lightGetIntensity(l), -0.5f);
    EXPECT_EQ(l->flags & kLightOn, kLightOn);
    // Exactly 0 clears the on flag, while the negative value above left it set.
    lightSetIntensity(l, 0);
    EXPECT_EQ(l->flags & kLightOn, 0u);
    lightSetIntensity(l, 1.5f);
    EXPECT_EQ(lightGetIntensity(l), 1.0f);
    lightAddIntensity(l, -0.25f);
    EXPECT_EQ(lightGetIntensity(l), 0.75f);
    lightOff(l);
    EXPECT_EQ(l->flags & kLightOn, 0u);
    lightOn(l);
    EXPECT_EQ(l->flags & kLightOn, kLightOn);

    // Creation limits the intensity to 0 from below, so this light starts with no flag set.
    Light3D* dark = lightCreate(-3.0f, 0, 1, 0);
    EXPECT_EQ(lightGetIntensity(dark), 0.0f);
    EXPECT_EQ(dark->flags, 0u);

    lightMakePoint(l);
    EXPECT_EQ(l->range, 256);
    EXPECT_EQ(l->rangeSquared, 65536);
    // 100000 squared is 10,000,000,000, far above 0x7FFFFFFF.
    lightSetRange(l, 100000);  // the square is held within 32 bits
    EXPECT_EQ(l->rangeSquared, 0x7FFFFFFF);

    lightSetAmbient(1.5f);
    EXPECT_EQ(lightGetAmbient(), 1.0f);
    lightSetAmbient(-0.2f);
    EXPECT_EQ(lightGetAmbient(), 0.0f);
}

TEST_F(LightTest, DirectionsAndTheList) {
    // The direction runs from the position to the origin at unit length, so (0, 0, 5) gives (0, 0,
    // -1).
    Light3D* a = lightCreate(1, 0, 0, 5);
    EXPECT_VEC_NEAR(a->direction, 0, 0, -1, 1e-6f);
    lightSetPosition(a, 3, 0, 0);
    EXPECT_VEC_NEAR(a->direction, -1, 0, 0, 1e-6f);
    Light3D* b = lightCreate(1, 0, 2, 0);
    lightMakePoint(b);
    lightSetPosition(b, 0, 0, 9);  // a point light keeps its direction
    EXPECT_VEC_NEAR(b->direction, 0, -1, 0, 1e-6f);
    // New lights go to the head of the list, and a null argument asks for that head.
    EXPECT_EQ(lightNext(nullptr), b);
    EXPECT_EQ(lightNext(b), a);
    EXPECT_EQ(lightNext(a), nullptr);
    EXPECT_EQ(lightCount(), 2);
}

int g_freed;
void* g_freedArg;
void onFree(Light3D*, void* arg) {
    ++g_freed;
    g_freedArg = arg;
}

TEST_F(LightTest, FreeingCallsTheOwner) {
    g_freed = 0;
    int owner = 0;
    Light3D* a = lightCreate(1, 0, 0, 1);
    Light3D* b = lightCreate(1, 0, 0, 2);
    Light3D* c = lightCreate(1, 0, 0, 3);
    lightSetFreeCallback(b, onFree, &owner);
    // The list runs c, b, a. Taking out the middle one has to join its neighbours in both
    // directions.
    lightFree(b);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(g_freedArg, &owner);
    EXPECT_EQ(lightNext(c), a);
    EXPECT_EQ(a->prev, c);
    lightFreeAll();
    EXPECT_EQ(lightCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(LightTest, LightsAreCarriedIntoTheModelFrame) {
    Light3D* point = lightCreate(1, 10, 5, 0);
    lightMakePoint(point);
    Light3D* dir = lightCreate(1, -1, 0, 0);  // direction +X
    Point3D t{10, 0, 0}, pivot{1, 0, 0};
    Matrix3 r;
    matRotZ(&r, 3.14159265f / 2);
    // Undoes the object's transform: (10, 5, 0) - t is (0, 5, 0), turned back by 90 degrees it is
    // (5, 0, 0), and adding the pivot gives (6, 0, 0). A direction is only turned back, so +X
    // becomes -Y.
    lightTransformForObject(&t, &r, &pivot);
    // The model point that the object's transform takes to the light.
    EXPECT_VEC_NEAR(point->localPosition, 6, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(dir->localDirection, 0, -1, 0, 1e-5f);
}

// The model points of a small object and their shades under the current
// lights (values and colours), with the lights transformed for it with or
// without its points.
struct Shades {
    std::vector<float> values;
    std::vector<u8> colours;
    // Compares floats exactly, so a light that adds even a trace of brightness makes two results
    // differ.
    bool operator==(const Shades&) const = default;
};

// Given the points, the transform can leave out point lights that do not reach them; a null
// pointer keeps the full list.
void transformFor(const std::vector<Point3D>& points, bool givePoints) {
    const Point3D t{1000.5f, -20.25f, 300.0f}, pivot{2, -1, 0.5f};
    Matrix3 r;
    matRotY(&r, 0.7f);
    lightTransformForObject(&t, &r, &pivot, givePoints ? points.data() : nullptr,
                            static_cast<int>(points.size()));
}

Shades shade(const std::vector<Point3D>& points) {
    const Point3D normals[] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0.6f, 0, -0.8f}};
    const Point3D eye{0, 0, 500};
    Shades out;
    for (const Point3D& p : points)
        for (const Point3D& n : normals) {
            out.values.push_back(lightShade(&p, &n, &eye, 0.75f, 0.5f));
            // Must be read before the next lightShade call, which replaces it.
            out.colours.push_back(lightShadeColour());
        }
    return out;
}

TEST_F(LightTest, LightsOutOfReachOfAnObjectChangeNoShade) {
    for (int c = 0; c < 256; ++c)
        for (int l = 0; l < 256; ++l) {
            color_intensity_table[c][l] = static_cast<u8>(c == 0 ? 0 : l);
            // XOR with a nonzero level always changes the colour, so an extra or a lost blend
            // shows up.
            color_multiply_table[c][l] = static_cast<u8>(c ^ l);
        }
    const std::vector<Point3D> points = {
        {-10, -5, -3}, {20, 8, 4}, {3, -5, 4}, {-10, 8, -3}, {0.5f, 0.25f, 0}};
    lightSetSpecular(1);
    lightSetAmbient(0.1f);
    lightCreate(0.5f, 0, -100, 0);  // a directional light is never left out
    // Point lights around the object at distances on both sides of their
    // ranges (1 to beyond the 32-bit square), some coloured.
    const i32 ranges[] = {1, 30, 256, 1000, 46340, 46341, 100000};
    int made = 0;
    std::vector<Light3D*> lights;
    for (i32 range : ranges)
        for (float along : {-1.0f, 1.0f})
            for (float beyond : {-2.0f, -0.5f, 0.0f, 0.5f, 1.0f, 3.0f, 40.0f}) {
                // On the object's x axis in the world: past the box's end.
                const float x = 1000.5f + along * (static_cast<float>(range) + 25.0f + beyond);
                Light3D* l = lightCreate(0.8f, x, -20.0f + beyond, 300.0f + along * 3);
                lightMakePoint(l);
                lightSetRange(l, range);
                // There are 7 x 2 x 7 = 98 lights, and made * 7 wraps to 0 only at multiples of
                // 256, so none gets colour 0, which would not tint.
                lightSetColour(l, static_cast<u8>(++made * 7));
                lights.push_back(l);
            }
    // The result with the full light list is the reference for the shorter one.
    transformFor(points, false);
    const Shades all = shade(points);
    transformFor(points, true);
    EXPECT_EQ(shade(points), all);

    // A light made or given a new range after the transform counts as the
    // list has it.
    lightSetRange(lights[3], 4000);
    const Shades wider = shade(points);
    EXPECT_NE(wider, all);
    transformFor(points, false);
    EXPECT_EQ(shade(points), wider);
    transformFor(points, true);
    Light3D* late = lightCreate(1, 1000.5f, -20, 310);
    lightMakePoint(late);
    lightSetRange(late, 40);
    // Made after the transform, it is at the model frame's origin.
    EXPECT_NE(shade(points), wider);
}

TEST_F(LightTest, ColouredLightsTintThroughTheColourTables) {
    // The colour module's shading and blend tables (colour c, level l).
    for (int c = 0; c < 256; ++c)
        for (int l = 0; l < 256; ++l) {
            color_intensity_table[c][l] = static_cast<u8>(c == 0 ? 0 : l);
            color_multiply_table[c][l] = static_cast<u8>(c + l);
        }

    lightSetAmbient(0.5f);
    lightSetAmbientColour(9);
    Light3D* l = lightCreate(1, 0, 0, -1);
    lightSetColour(l, 40);
    prepare();
    Point3D point{0, 0, 0}, normal{0, 0, 1}, eye{0, 0, 1};
    lightShade(&point, &normal, &eye, 1, 0);
    // ambient level 64, light level 128 blended over it
    EXPECT_EQ(lightShadeColour(), static_cast<u8>(128 + 64));
    // Colour 0 stops the tint, which leaves the ambient level 64. No new transform is needed,
    // since the colour is looked up when shading.
    lightSetColour(l, 0);
    lightShade(&point, &normal, &eye, 1, 0);
    EXPECT_EQ(lightShadeColour(), 64);
}

}  // namespace
