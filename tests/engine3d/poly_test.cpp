// The polygon pipeline: a small written model through a 64x48 software view
// with the fill routines replaced by a recording one; culling, clipping,
// depth, lighting modes, points and lines; large models under asan.
#include "engine3d/poly.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "lwob/lwob_writer.h"
#include "poly_fixture.h"

namespace {

namespace lw = lwobwriter;
using e3dtest::Caught;
using e3dtest::caught;
using e3dtest::PolyViewTest;

// This order is shared: kPartNames, the vector from routines() and the routine lists in the mode
// table are all indexed by it, and kParts is their length. A new part goes before kParts and needs
// an entry in each.
enum Part { kFlatPart, kSmoothPart, kTexPart, kGlassPart, kDoublePart, kParts };
const char* const kPartNames[kParts] = {"Flat", "Smooth", "Tex", "Glass", "Double"};

// Which quad of the test model a caught polygon is, from where it lies.
Part partOf(const Caught& c) {
    // The mean of the camera-space vertices is compared with the quads' places in the object's
    // frame. That works while the model is unturned and moved along z alone, as loadModel leaves
    // it. The five centres are (-3, 2), (3, 2), (-3, -2), (3, -2) and (0, 0).
    float x = 0, y = 0;
    for (const ProjectedVertex& v : c.vertices) x += v.x, y += v.y;
    x /= static_cast<float>(c.vertices.size());
    y /= static_cast<float>(c.vertices.size());
    // The middle quad has to be tested first: its centre (0, 0) passes neither y > 0 nor x < 0 and
    // would come out as Glass.
    if (std::fabs(x) < 1.5f && std::fabs(y) < 1.5f) return kDoublePart;
    if (y > 0) return x < 0 ? kFlatPart : kSmoothPart;
    return x < 0 ? kTexPart : kGlassPart;
}

// Five quads at z = 0 in the object's frame: four facing the camera in the
// four quarters, one double-sided facing away in the middle.
lw::Model testModel() {
    lw::Model m;
    // The corners go round the quad, so vertices 0 and 2 are the ends of a diagonal, which the
    // vertex order test relies on. The model is placed at positive z, so a facing of -1 points
    // back at the camera and 1 away from it.
    auto quad = [&](const char* surface, float x0, float y0, float x1, float y1, float facing) {
        const u16 a = m.addPoint({x0, y0, 0}), b = m.addPoint({x1, y0, 0});
        const u16 c = m.addPoint({x1, y1, 0}), d = m.addPoint({x0, y1, 0});
        m.addFacing(surface, {a, b, c, d}, {0, 0, facing});
    };
    lw::Surface& flat = m.surface("Flat");
    flat.red = 200, flat.green = 10, flat.blue = 10;
    lw::Surface& smooth = m.surface("Smooth");
    smooth.red = 10, smooth.green = 200, smooth.blue = 10;
    smooth.flags = lw::kFlagSmooth;
    lw::Surface& tex = m.surface("Tex");
    tex.textureChunk = "CTEX";
    tex.mapKind = "Planar Image Map";
    tex.image = "t64x64.pcx";  // names keep 8 characters before the dot
    tex.axis = 4;
    tex.hasCentre = tex.hasSize = true;
    // Centre and size match the Tex quad exactly: 2 by 2 about (-3, -2) covers x -4 to -2 and y -3
    // to -1.
    tex.centre = {-3, -2, 0};
    tex.size = {2, 2, 1};
    lw::Surface& glass = m.surface("Glass");
    glass.red = 10, glass.green = 10, glass.blue = 200;
    glass.transparency = 128;
    lw::Surface& twoSided = m.surface("Double");
    twoSided.flags = lw::kFlagDoubleSided;
    quad("Flat", -4, 1, -2, 3, -1);
    quad("Smooth", 2, 1, 4, 3, -1);
    quad("Tex", -4, -3, -2, -1, -1);
    quad("Glass", 2, -3, 4, -1, -1);
    quad("Double", -1, -1, 1, 1, 1);
    return m;
}

class PolyTest : public PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        useTempDir();
        makeView(64, 48);
    }
    void TearDown() override {
        // Freed before the base class tears down. Tests that load no model leave the pointer null,
        // so objectFree is called with null here.
        objectFree(model);
        PolyViewTest::TearDown();
    }
    // The model goes through a real file in the temporary directory and is loaded by its bare
    // name. At the default z of 10 a corner at x 4 lies 4 / 10 * 32 = 12.8 pixels from the centre,
    // well within the 32 on either side, so no quad is clipped. A failed load returns null, hence
    // the callers' ASSERT_NE.
    Object3D* loadModel(const lw::Model& m, float z = 10.0f) {
        EXPECT_TRUE(lw::writeFile(m, tmp.file("model.lwo")));
        Object3D* o = objectLoad("model.lwo", "");
        EXPECT_NE(o, nullptr);
        if (o) objectSetPosition(o, 0, 0, z);
        return o;
    }
    // The routine each part went to (None when it was not dispatched).
    std::vector<FillRoutine> routines() const {
        std::vector<FillRoutine> out(kParts, FillRoutine::None);
        for (const Caught& c : caught()) out[partOf(c)] = c.routine;
        return out;
    }
    // The pointer leads into the list of caught polygons, so it is good only until the next
    // clear() or recorded draw. Null means that the part was not caught.
    const Caught* find(Part part) const {
        for (const Caught& c : caught())
            if (partOf(c) == part) return &c;
        return nullptr;
    }
    Object3D* model = nullptr;
};

TEST_F(PolyTest, RenderModesAndKindsChooseTheFillRoutine) {
    model = loadModel(testModel());
    ASSERT_NE(model, nullptr);
    using F = FillRoutine;
    struct Case {
        const char* name;
        int mode;
        u32 flags;
        std::vector<F> routines;  // Flat, Smooth, Tex, Glass, Double
    };
    // In modes 4 to 6 the polygon's kind picks the routine, with textures needing at least mode 5.
    // From mode 3 down one routine serves all five quads, glass included.
    const Case cases[] = {
        {"mode 6", 6, 0, {F::Flat, F::Gouraud, F::Textured, F::Queue, F::Flat}},
        {"mode 5", 5, 0, {F::Flat, F::Gouraud, F::Textured, F::Queue, F::Flat}},
        {"mode 4 draws textures Gouraud",
         4,
         0,
         {F::Flat, F::Gouraud, F::Gouraud, F::Queue, F::Flat}},
        {"mode 3 draws everything flat", 3, 0, {F::Flat, F::Flat, F::Flat, F::Flat, F::Flat}},
        {"mode 2 outlines", 2, 0, {F::Outline, F::Outline, F::Outline, F::Outline, F::Outline}},
        {"mode 1 dots", 1, 0, {F::Dots, F::Dots, F::Dots, F::Dots, F::Dots}},
        {"mode 0 draws nothing", 0, 0, {F::None, F::None, F::None, F::None, F::None}},
        {"flag 8 queues everything in mode 6",
         6,
         kDrawTranslucent,
         {F::Queue, F::Queue, F::Queue, F::Queue, F::Queue}},
        {"flag 8 in mode 3 is still flat",
         3,
         kDrawTranslucent,
         {F::Flat, F::Flat, F::Flat, F::Flat, F::Flat}},
    };
    record();
    for (const Case& c : cases) {
        caught().clear();
        polySetRenderMode(c.mode);
        EXPECT_FLOAT_EQ(polyDrawObject(model, c.flags), 10.0f) << c.name;
        // Five are expected in mode 0 too: the recorder still gets each polygon, with None as its
        // routine, so the count shows that none was culled on the way.
        ASSERT_EQ(caught().size(), 5u) << c.name;
        EXPECT_EQ(routines(), c.routines) << c.name;
        // The flag changes the kind even in mode 3, where the routine stays Flat.
        if (c.flags & kDrawTranslucent) {
            for (const Caught& k : caught()) EXPECT_EQ(k.kind, kKindTranslucent) << c.name;
        }
    }
}

TEST_F(PolyTest, VerticesKeepTheirOrderAndBackFacesAreReversed) {
    model = loadModel(testModel());
    record();
    polyDrawObject(model, 0);
    ASSERT_EQ(caught().size(), 5u);
    for (const Caught& c : caught()) {
        const Part part = partOf(c);
        const Polygon3D* p = nullptr;
        // The source polygon is found by its centre, the midpoint of vertices 0 and 2. Reversing
        // four vertices swaps one diagonal for the other, which has the same midpoint, so the
        // match does not depend on the order being tested.
        for (int i = 0; i < model->polygonCount; ++i) {
            const Point3D& q = model->points[model->polygons[i].indices[0]];
            const Point3D& r = model->points[model->polygons[i].indices[2]];
            const float cx = (q.x + r.x) / 2, cy = (q.y + r.y) / 2;
            const float vx = (c.vertices[0].x + c.vertices[2].x) / 2,
                        vy = (c.vertices[0].y + c.vertices[2].y) / 2;
            if (std::fabs(cx - vx) < 1e-3f && std::fabs(cy - vy) < 1e-3f) p = &model->polygons[i];
        }
        ASSERT_NE(p, nullptr) << kPartNames[part];
        const bool back = part == kDoublePart;
        EXPECT_EQ((p->flags & kPolyBackFacing) != 0, back) << kPartNames[part];
        ASSERT_EQ(c.vertices.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            const Point3D& q = model->points[p->indices[back ? 3 - k : k]];
            EXPECT_NEAR(c.vertices[k].x, q.x, 1e-4f) << kPartNames[part] << " vertex " << k;
            EXPECT_NEAR(c.vertices[k].y, q.y, 1e-4f) << kPartNames[part] << " vertex " << k;
            EXPECT_NEAR(c.vertices[k].z, 10.0f, 1e-4f);
        }
        // Screen positions: centre 32, 24 and 32 pixels per unit of x/z.
        const ProjectedVertex& v = c.vertices[0];
        // The centre is added after the cast, so fractions are cut towards the view's centre and
        // not towards its left edge. With x 4 at z 10 the offset is 12.8 pixels and sx 44.8; with
        // y 1, sy is 24 - 3.2 = 20.8.
        EXPECT_EQ(v.sx, static_cast<i32>(32.0f * v.x / v.z * 65536.0f) + (32 << 16));
        EXPECT_EQ(v.sy, static_cast<i32>(-32.0f * v.y / v.z * 65536.0f) + (24 << 16));
        EXPECT_EQ(c.depth, 0) << "nearer than 128";
    }
}

TEST_F(PolyTest, Mode3LightsSmoothPolygonsFlat) {
    model = loadModel(testModel());
    // A point light near one corner of the smooth quad.
    Light3D* light = lightCreate(1.0f, 2.5f, 1.5f, 8.5f);
    // The light is about 1.7 from the corner (2, 1, 10) and 2.6 from (4, 3, 10), within its range
    // of 5. Lighting each vertex therefore gives unequal values, while lighting the polygon once
    // gives equal ones.
    lightMakePoint(light);
    lightSetRange(light, 5);
    record();
    for (int mode : {3, 4}) {
        caught().clear();
        polySetRenderMode(mode);
        polyDrawObject(model, 0);
        const Caught* smooth = find(kSmoothPart);
        ASSERT_NE(smooth, nullptr);
        bool allEqual = true;
        for (const ProjectedVertex& v : smooth->vertices)
            allEqual &= v.light == smooth->vertices[0].light;
        EXPECT_EQ(allEqual, mode == 3) << "mode " << mode;
        EXPECT_EQ(smooth->vertices[0].lightMode, mode == 3 ? 2 : 1);
        for (const ProjectedVertex& v : smooth->vertices) {
            EXPECT_GE(v.shade, 0x1000);
            EXPECT_LE(v.shade, 0x1F000);
        }
    }
    // Unlit: only the point lights and luminosities.
    caught().clear();
    // Mode 4 is still set from the loop's last pass. The flat quad's centre (-3, 2, 10) is about
    // 5.7 from the light, past its range of 5, and the shade expected is the lower bound checked
    // above.
    polyDrawObject(model, kDrawUnlit);
    EXPECT_EQ(find(kFlatPart)->shade, 0x1000);
}

TEST_F(PolyTest, APolygonCrossingTheNearPlaneGainsAVertex) {
    // One vertex at z 0.5 (behind near 1), two at z 3.
    Object3D* o = e3dtest::build({{0, 1, -1.5f}, {1, -1, 1}, {-1, -1, 1}}, {{0, 1, 2}});
    o->polygons[0].kind = kKindFlat;
    // Double-sided, so that the winding of the hand-built triangle cannot decide whether it is
    // drawn.
    o->polygons[0].flags |= kPolyDoubleSided;
    objectSetPosition(o, 0, 0, 2);
    record();
    EXPECT_FLOAT_EQ(polyDrawObject(o, kDrawNoCull), 2.0f);
    ASSERT_EQ(caught().size(), 1u);
    const Caught& c = caught()[0];
    // The two edges leaving the near vertex are cut at (1 - 0.5) / (3 - 0.5) = 0.2 of their
    // length, at (0.2, 0.6, 1) and (-0.2, 0.6, 1). These replace the one vertex: 3 - 1 + 2 = 4.
    // Both lie inside the side planes, so no other plane adds a vertex.
    EXPECT_EQ(c.vertices.size(), 4u);
    int onNear = 0;
    for (const ProjectedVertex& v : c.vertices) onNear += std::fabs(v.z - 1.0f) < 1e-4f;
    EXPECT_EQ(onNear, 2);
    // One vertex out of three is enough to set the bit.
    EXPECT_NE(c.flags & kOutNear, 0u) << "the out-codes are kept in the flags";
    objectFree(o);
}

TEST_F(PolyTest, APolygonWhollyLeftOfTheViewIsRejected) {
    // The fourth point belongs to no polygon but puts part of the object in the middle of the
    // view. The 10 returned below shows that the object was accepted; the polygon, at x / z from
    // -3 to -2.5 where the view ends at -1, is rejected on its own.
    Object3D* o = e3dtest::build({{-30, 0, 0}, {-25, 1, 0}, {-25, -1, 0}, {0, 0, 0}}, {{0, 1, 2}});
    o->polygons[0].kind = kKindFlat;
    o->polygons[0].flags |= kPolyDoubleSided;
    objectSetPosition(o, 0, 0, 10);
    record();
    EXPECT_FLOAT_EQ(polyDrawObject(o, kDrawNoCull), 10.0f);
    EXPECT_TRUE(caught().empty());
    EXPECT_EQ(o->polygons[0].flags & kOutAll, kOutLeft) << "every vertex out on the left";
    objectFree(o);
}

TEST_F(PolyTest, WholeObjectsAreCulledOrReportedWithoutDrawing) {
    model = loadModel(testModel());
    record();
    // Smaller than a pixel: its place and depth are reported, nothing drawn.
    objectSetPosition(model, 0, 0, 5000);
    // The model reaches 5 units from its origin, which is 5 / 5000 * 32 = 0.03 pixels here. The
    // depth is still returned, unlike the -1 of a culled object, so a caller can tell the two
    // apart.
    EXPECT_FLOAT_EQ(polyDrawObject(model, 0), 5000.0f);
    EXPECT_TRUE(caught().empty());
    int x0, y0, x1, y1;
    polyGetDrawnRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 31);
    EXPECT_EQ(x1, 33);
    EXPECT_EQ(y0, 23);
    EXPECT_EQ(y1, 25);
    EXPECT_EQ(polyGetDrawnDepth(), polyDepth(5000.0f));
    Point3D at;
    polyGetDrawnViewPosition(&at);
    EXPECT_VEC_NEAR(at, 0, 0, 5000, 1e-3f);
    // Wholly left of the view; behind the camera.
    objectSetPosition(model, -100, 0, 10);
    EXPECT_FLOAT_EQ(polyDrawObject(model, 0), -1.0f);
    objectSetPosition(model, 0, 0, -100);
    EXPECT_FLOAT_EQ(polyDrawObject(model, 0), -1.0f);
    EXPECT_TRUE(caught().empty());
    // A child is drawn only through its root.
    Object3D* child = e3dtest::cube();
    objectAttach(model, child);
    // The root comes back into view first. The -1 for the child then comes from its being a child,
    // and the later one for the root from the missing camera.
    objectSetPosition(model, 0, 0, 10);
    EXPECT_FLOAT_EQ(polyDrawObject(child, 0), -1.0f);
    EXPECT_TRUE(caught().empty());
    // Without a camera nothing draws.
    viewClearCamera(view);
    EXPECT_FLOAT_EQ(polyDrawObject(model, 0), -1.0f);
    viewSetCamera(view, camera);
}

// Screen positions are the scaled quotients x / z and y / z taken in double,
// to the bit, out to the clamped ends of the 16.16 range.
TEST_F(PolyTest, ProjectionKeepsItsDoubleQuotients) {
    const View3D* v = viewCurrent();
    ASSERT_NE(v, nullptr);
    auto fixed = [](double d) {
        // The negated comparison sends NaN to INT_MIN as well. The limits are tested before the
        // cast because converting a double outside the i32 range is undefined.
        if (!(d > -2147483648.0)) return INT_MIN;
        if (d >= 2147483647.0) return INT_MAX;
        return static_cast<i32>(d);
    };
    auto expected = [&](double q, double scale, int centre) {
        // The centre is added unsigned, where overflow wraps instead of being undefined. INT_MAX
        // with centre 32 becomes 0x7FFFFFFF + 0x200000 = 0x801FFFFF, a negative position, and the
        // projection has to match that too.
        const u32 offset = static_cast<u32>(centre) << 16;
        return static_cast<i32>(static_cast<u32>(fixed(scale * q * 65536.0)) + offset);
    };
    const float coords[] = {0.0f,   -0.0f,    1.0f,     -1.0f, 0.1f,   -3.3333333f, 7.77e-20f,
                            1e-38f, 123.456f, -4096.5f, 1e10f, -3e38f, 65535.9f};
    const float depths[] = {1.0f, 1.5f, 3.0f, 0.3333f, 128.0f, 999.9f, 1e-20f, 7e30f};
    for (const float z : depths) {
        for (const float x : coords) {
            for (const float y : coords) {
                const Point3D p{x, y, z};
                i32 out[3];
                polyProjectPoint(&p, out);
                // The cast on x makes this a double division; a float quotient could differ in the
                // low bits of the 16.16 result, and for -3e38 / 1e-20 it would overflow to
                // infinity.
                const double qx = static_cast<double>(x) / z, qy = static_cast<double>(y) / z;
                ASSERT_EQ(out[0], expected(qx, v->scaleX, v->centreX)) << x << " " << z;
                ASSERT_EQ(out[1], expected(qy, -static_cast<double>(v->scaleY), v->centreY))
                    << y << " " << z;
                ASSERT_EQ(out[2], polyDepth(z)) << z;
            }
        }
    }
}

TEST_F(PolyTest, DepthGrowsFromZeroAt128) {
    struct Case {
        float z;
        i32 depth;
    };
    // The values fit 0x7FFF0000 * (1 - 128 / z), held at 0 up to z 128. At 256 that is half of
    // 2147418112, which is 1073709056.
    const Case cases[] = {{1.0f, 0}, {128.0f, 0}, {256.0f, 1073709056}, {1e30f, 0x7FFF0000}};
    for (const Case& c : cases) EXPECT_EQ(polyDepth(c.z), c.depth) << c.z;
    const Point3D p{0, 0, 256};
    i32 out[3];
    polyProjectPoint(&p, out);
    EXPECT_EQ(out[0], 32 << 16);
    EXPECT_EQ(out[1], 24 << 16);
    EXPECT_EQ(out[2], 1073709056);
    // Each outside point breaks one limit alone, so whole codes can be compared: left has x / z =
    // -2 against the edge at -1, and the other two lie on the view's axis.
    const Point3D inside{0, 0, 10}, left{-20, 0, 10}, near{0, 0, 0.5f}, far{0, 0, 2000};
    EXPECT_EQ(polyOutcode(&inside), 0u);
    EXPECT_EQ(polyOutcode(&left), kOutLeft);
    EXPECT_EQ(polyOutcode(&near), kOutNear);
    EXPECT_EQ(polyOutcode(&far), kOutFar);
}

TEST_F(PolyTest, ScreenPositionsTurnIntoWorldDirections) {
    // The camera turned a quarter round Y: its +Z looks along world +X.
    matRotY(&camera->orientation, static_cast<float>(M_PI) / 2);
    polySetCamera();
    const i32 centre[2] = {32 << 16, 24 << 16};
    Point3D d;
    polyScreenToDirection(centre, &d);
    Point3D expected;
    const Point3D z{0, 0, 1};
    vecMulMatrix(&z, &camera->orientation, &expected);
    EXPECT_VEC_NEAR(d, expected.x, expected.y, expected.z, 1e-5f);
    const i32 corner[2] = {0, 0};  // top left: x -1, y +0.75 in camera space
    polyScreenToDirection(corner, &d);
    const Point3D c{-1, 0.75f, 1};
    vecMulMatrix(&c, &camera->orientation, &expected);
    // The function gives a unit vector, so the corner (-1, 0.75, 1), about 1.6 long, is normalised
    // before the comparison.
    vecNormalize(&expected);
    EXPECT_VEC_NEAR(d, expected.x, expected.y, expected.z, 1e-5f);
}

TEST_F(PolyTest, PointsBehindTheCameraOrOutsideAreNotDrawn) {
    const Point3D behind{0, 0, -5}, outside{100, 0, 10}, visible{0, 0, 10};
    polyDrawPoint(&behind, 9);
    polyDrawPoint(&outside, 9);
    for (u8 p : pixels) ASSERT_EQ(p, kClear);
    polyDrawPoint(&visible, 9);
    EXPECT_EQ(at(32, 24), e3dtest::synthShade(9, 128));
    EXPECT_EQ(view->zRows[24][32], 0u);
    // With tiles of 16 pixels, pixel (32, 24) falls in column 32 / 16 = 2 and row 24 / 16 = 1.
    EXPECT_EQ(view->redrawMap[1 * view->tilesAcross + 2], 2);
}

TEST_F(PolyTest, LinesAreCutAtTheNearPlaneAndMixTheirColours) {
    // From behind the camera to in front: cut at z = near.
    const Point3D a{0, 0, -10}, b{0, 0, 50};
    polyDrawLine(&a, &b, 9);
    // A line along the view's middle row, seen end on: one pixel.
    EXPECT_EQ(at(32, 24), e3dtest::synthShade(9, 128));
    // Both ends outside on the same side: nothing.
    const Point3D l1{-100, 0, 10}, l2{-90, 5, 10};
    EXPECT_FLOAT_EQ(polyDrawLineView(&l1, &l2, 3, 4), 0.0f);
    // Camera-space ends with a colour each: the ends keep their colours.
    const Point3D c1{-1, 0.5f, 10}, c2{1, 0.5f, 10};
    EXPECT_FLOAT_EQ(polyDrawLineView(&c1, &c2, 40, 41), 10.0f);
    // y 0.5 at z 10 is 1.6 pixels above the centre, at 22.4; adding 0x8000 before the shift rounds
    // to the nearest row, 22. The ends lie at 32 - 3.2 = 28.8 and 32 + 3.2 = 35.2, which round to
    // the columns 29 and 35 read below.
    const int y = (static_cast<int>(-32.0f * 0.05f * 65536.0f + (24 << 16)) + 0x8000) >> 16;
    // Each end's colour is mapped through 5-5-5 twice: once at the clip,
    // once along the line.
    auto twice = [](u32 c) {
        return e3dtest::synthInverse(
            e3dtest::synthRgb15(e3dtest::synthInverse(e3dtest::synthRgb15(c))));
    };
    EXPECT_EQ(at(29, y), twice(40));
    EXPECT_EQ(at(35, y), twice(41));
}

TEST_F(PolyTest, BigModelsAndManyTimesClippedPolygonsStayInBounds) {
    // 2000 points in one strip of triangles across the view.
    std::vector<Point3D> points;
    std::vector<std::vector<u16>> polygons;
    for (int i = 0; i < 1000; ++i) {
        // At z 10 the view shows x from -10 to 10, so about three quarters of the strip lies
        // outside and polygons at both sides are clipped.
        const float x = -40.0f + 80.0f * static_cast<float>(i) / 999.0f;
        points.push_back({x, -2, 0});
        points.push_back({x, 2, 0});
    }
    for (u16 i = 0; i + 3 < 2000; i += 2)
        polygons.push_back(
            {i, static_cast<u16>(i + 1), static_cast<u16>(i + 3), static_cast<u16>(i + 2)});
    Object3D* strip = e3dtest::build(points, polygons);
    for (int i = 0; i < strip->polygonCount; ++i) {
        strip->polygons[i].kind = kKindSmooth;
        strip->polygons[i].flags |= kPolyDoubleSided;
        strip->polygons[i].colour = 20;
    }
    objectSetPosition(strip, 0, 0, 10);
    // Recording is not on yet, so the real fill routines run and asan sees their writes.
    EXPECT_FLOAT_EQ(polyDrawObject(strip, kDrawNoCull), 10.0f);
    objectFree(strip);

    // A 32-gon around the view's centre, bigger than the view and crossing
    // the near plane: cut by the near, left, right, top and bottom planes.
    std::vector<Point3D> ring;
    std::vector<u16> loop;
    for (int i = 0; i < 32; ++i) {
        const float a = static_cast<float>(i) * 2.0f * static_cast<float>(M_PI) / 32.0f;
        // Once placed at z 10, the ring runs from z -2 to 22, so its lowest points lie behind the
        // near plane at 1.
        ring.push_back({30.0f * std::cos(a), 30.0f * std::sin(a), 12.0f * std::sin(a)});
        loop.push_back(static_cast<u16>(i));
    }
    Object3D* disc = e3dtest::build(ring, {loop});
    disc->polygons[0].kind = kKindFlat;
    disc->polygons[0].flags |= kPolyDoubleSided;
    objectSetPosition(disc, 0, 0, 10);
    record();
    polyDrawObject(disc, kDrawNoCull | kDrawProjectEarly);
    ASSERT_EQ(caught().size(), 1u);
    // The bounds are inclusive because a vertex cut at the right plane projects to 64 << 16
    // itself. z gets a tolerance as it is interpolated in float.
    for (const ProjectedVertex& v : caught()[0].vertices) {
        EXPECT_GE(v.sx, 0);
        EXPECT_LE(v.sx, 64 << 16);
        EXPECT_GE(v.sy, 0);
        EXPECT_LE(v.sy, 48 << 16);
        EXPECT_GE(v.z, 1.0f - 1e-4f);
    }
    // Without the hook the same polygon reaches the real fill routine, where a bad position would
    // show as a write outside the bitmap.
    polySetDispatchHook(nullptr);
    polyDrawObject(disc, kDrawNoCull);
    objectFree(disc);
}

TEST_F(PolyTest, StartUpAndErrorText) {
    EXPECT_EQ(polyInit(), 1);
    EXPECT_STREQ(polyErrorText(), "poly: No errors\n");
    EXPECT_EQ(polyDrawingEnabled(), 1);
    polyExit();
}

}  // namespace
