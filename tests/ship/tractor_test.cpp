// The tractor-beam visual: a "Trac" template from the object-directory
// writer, beams between ships made by hand, their shape, placement,
// flicker and drawing.
#include "ship/effects/tractor.h"
#include "krx/core/textfield.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "objdir/objdir_writer.h"
#include "ship/core/ship.h"
#include "space/space_fixture.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "upper_fake.h"

namespace {

// A cone along +Z, 100 long: a base ring at 0, a second base ring at 1.0
// (still base), a ring at 50 and the tip.
const char* kCone =
    "point 1 0 0\npoint 0 1 0\npoint -1 0 0\npoint 0 -1 0\n"
    "point 2 0 1\npoint 0 2 1\npoint -2 0 1\npoint 0 -2 1\n"
    "point 4 0 50\npoint 0 4 50\npoint -4 0 50\npoint 0 -4 50\n"
    "point 0 0 100\n"
    "polygon Beam 4 5 9 8\npolygon Beam 5 6 10 9\npolygon Beam 6 7 11 10\npolygon Beam 7 4 8 11\n"
    "polygon Beam 8 9 12\npolygon Beam 9 10 12\npolygon Beam 10 11 12\npolygon Beam 11 8 12\n";
// The same cone squashed into its base plane.
const char* kFlat = "point 1 0 0\npoint 0 1 0\npoint -1 0 0\npoint 0 0 0\npolygon Beam 0 1 2\n";

// Each test writes a model to an object directory on disk, lets tractorInit take its template from
// there, and links hand-made ships with tractorCreate. writeTemplate has to come before
// tractorInit, which otherwise finds nothing to copy. The holder's tractorVisual leads to its
// beam, whose object has points of its own; tractorUpdateAll reshapes, turns and shades it, and
// tractorDrawAll draws it.
class TractorTest : public spacetest::SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        shiptest::installUpperLayersFake();
    }
    // The model lines go between a fixed head and tail. objmgrScanObjects comes last, since it can
    // only find files that are already written.
    void writeTemplate(const char* model) {
        objdirtool::ObjectDirectory d;
        std::string error;
        const std::string text = std::string(
                                     "directory Trac\nobj Name: Tractor\nobj Type: zeltor\n"
                                     "obj animation: default:trac_beam.lws\nobj range: high:0\n"
                                     "model high/trac\nsurface Beam luminous double\n") +
                                 model + "end\nscene high/trac_beam 0 0 trac\n";
        ASSERT_TRUE(objdirtool::parse(text, &d, &error)) << error;
        ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
        objmgrScanObjects();
    }

    ShipRecord* ship(const char* name, Point3D at, float radius) {
        ShipRecord* s = shipAlloc();
        copyTextField(s->name, name);
        s->object = objectCreate();  // the ship owns it
        objectSetPositionV(s->object, &at);
        s->radius = radius;
        s->primaryDisablingColor = 77;
        return s;
    }

    void TearDown() override {
        tractorExit();
        SpaceTest::TearDown();
    }

    static TractorBeam* beamOf(const ShipRecord* s) {
        return static_cast<TractorBeam*>(s->tractorVisual);
    }
};

TEST_F(TractorTest, WidthAndLengthAsATable) {
    writeTemplate(kCone);
    tractorInit();
    ASSERT_NE(tractorTemplate(), nullptr);
    EXPECT_FLOAT_EQ(tractorTemplateLength(), 100.0f);
    struct Case {
        const char* what;
        float targetRadius;
        float distance;
        float width;   // expected scale of the first two coordinates
        float length;  // at creation: to the hull
    };
    // The radius 20 is multiplied by 1.5, the radii 30 and 60 by two thirds, so a larger target
    // can get a narrower beam. The length is the distance less the target's radius: 1000 - 20 =
    // 980 in the first row, while 40 - 60 = -20 becomes 0 in the last.
    const Case cases[] = {
        {"a narrow target: 1.5 x its radius", 20.0f, 1000.0f, 30.0f, 980.0f},
        {"30 is not narrow: two thirds", 30.0f, 1000.0f, 20.0f, 970.0f},
        {"a large target", 60.0f, 500.0f, 40.0f, 440.0f},
        {"overlapping ships: no length, never negative", 60.0f, 40.0f, 40.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
        ShipRecord* b = ship("Held", {0, 0, c.distance}, c.targetRadius);
        tractorCreate(a, b);
        TractorBeam* beam = beamOf(a);
        ASSERT_NE(beam, nullptr) << c.what;
        EXPECT_EQ(a->tractorTarget, b) << c.what;
        EXPECT_EQ(b->tractoredBy, a) << c.what;
        EXPECT_NEAR(beam->length, c.length, 1e-3) << c.what;
        // Points 0 to 3 are the base ring, 4 to 7 the ring at 1, 8 to 11 the ring at 50 and 12 the
        // tip. In the first row p[8] starts as (4, 0, 50) and must become x = 4 * 30 = 120 and z =
        // 50 * 980 / 100 = 490.
        const Point3D* p = beam->object->points;
        EXPECT_FLOAT_EQ(p[0].x, 1.0f) << c.what << ": the base plane keeps its points";
        EXPECT_FLOAT_EQ(p[4].x, 2.0f * c.width) << c.what;
        EXPECT_NEAR(p[8].x, 4.0f * c.width, 1e-3) << c.what;
        EXPECT_NEAR(p[8].z, 0.5f * c.length, 1e-3) << c.what;
        EXPECT_NEAR(p[12].z, c.length, 1e-3) << c.what;
        EXPECT_NEAR(beam->object->radius, 2.0f * c.length, 1e-3) << c.what;
        for (int i = 0; i < beam->object->polygonCount; ++i)
            EXPECT_EQ(beam->object->polygons[i].colour, 77) << c.what;
        tractorDelete(a);
        EXPECT_EQ(a->tractorVisual, nullptr);
    }
    // The template itself is left as it was.
    EXPECT_EQ(tractorTemplate()->scene->objects[0]->points[12].z, 100.0f);
}

TEST_F(TractorTest, TheHullAtCreationThenTheCentreAndTheTargetFollowed) {
    writeTemplate(kCone);
    tractorInit();
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 1000}, 100.0f);
    // With an emitter 10 ahead of the centre the two ways of measuring differ: creation gives 1000
    // - 100 = 900 from centre to hull and leaves the 10 out, while the first update gives 1000 -
    // 10 = 990 and leaves the radius out.
    a->tractorEmitter[2] = 10.0f;
    tractorCreate(a, b);
    TractorBeam* beam = beamOf(a);
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->length, 900.0f);
    EXPECT_FLOAT_EQ(beam->object->position.z, 10.0f);
    tractorUpdateAll();
    EXPECT_FLOAT_EQ(beam->length, 990.0f) << "from the emitter to the centre";
    EXPECT_FLOAT_EQ(beam->object->points[12].z, 990.0f);
    // The beam turns after a target that moves aside.
    objectSetPosition(b->object, 990.0f, 0.0f, 10.0f);
    tractorUpdateAll();
    EXPECT_FLOAT_EQ(beam->length, 990.0f);
    // The target now lies level with the emitter at z = 10 and 990 off along x, so the length
    // stays and only the direction changes: the model's z axis must come out as x.
    Point3D axis{0, 0, 1}, turned{};
    vecMulMatrix(&axis, &beam->object->orientation, &turned);
    EXPECT_NEAR(turned.x, 1.0f, 1e-4);
    EXPECT_NEAR(turned.z, 0.0f, 1e-4);
}

TEST_F(TractorTest, BaseShadesStayWithinTheirRange) {
    writeTemplate(kCone);
    tractorInit();
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 500}, 40.0f);
    tractorCreate(a, b);
    TractorBeam* beam = beamOf(a);
    const float* shade = beam->object->pointLight;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(shade[i] >= 0.0f && shade[i] <= 1.0f) << i;
    for (int i = 8; i < 13; ++i) EXPECT_EQ(shade[i], 0.0f) << "not a base point: " << i;
    bool reachedTop = false, reachedBottom = false;
    // At creation a shade may be as high as 1, but after one update the ceiling is 0.75. The 400
    // ticks give the moving shades time to reach both limits exactly, which the == tests need.
    for (int tick = 0; tick < 400; ++tick) {
        tractorUpdateAll();
        for (int i = 0; i < 8; ++i) {
            ASSERT_GE(shade[i], 0.0f) << i;
            ASSERT_LE(shade[i], 0.75f) << i;
            reachedTop |= shade[i] == 0.75f;
            reachedBottom |= shade[i] == 0.0f;
            ASSERT_TRUE(beam->pulse[i] == 1 || beam->pulse[i] == -1);
        }
        for (int i = 8; i < 13; ++i) ASSERT_EQ(shade[i], 0.0f);
    }
    EXPECT_TRUE(reachedTop);
    EXPECT_TRUE(reachedBottom);
}

TEST_F(TractorTest, ThePlayerLookingFromTheHolderSeesTheBeamBelowTheView) {
    writeTemplate(kCone);
    tractorInit();
    ShipRecord* a = ship("Holder", {100, 200, 300}, 50.0f);
    ShipRecord* b = ship("Held", {100, 200, 1300}, 40.0f);
    a->tractorEmitter[0] = 5.0f;
    objectSetRotation(a->object, 0.0f, 0.0f, 0.5f);
    // Not looked from: the emitter turned by the ship's matrix.
    float out[3];
    tractorEmitterPoint(a, out);
    Point3D e{5, 0, 0}, turned{};
    vecMulMatrix(&e, &a->object->orientation, &turned);
    EXPECT_NEAR(out[0], 100.0f + turned.x, 1e-4);
    EXPECT_NEAR(out[1], 200.0f + turned.y, 1e-4);
    // Looked from: a camera riding on the ship.
    std::vector<u8> pixels(64 * 48);
    View3D* view = viewCreate(0, pixels.data(), 0, 0, 64, 48, 64, nullptr, 32, 24, 1.5707964f,
                              0.75f, 1.0f, 1000.0f, 1.0f, 0.0f);
    Object3D* camera = objectCreate();
    objectAttach(a->object, camera);
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    tractorEmitterPoint(a, out);
    // The point is now the ship's position less twice the matrix elements 1, 4 and 7; the
    // emitter's 5 no longer enters.
    const Matrix3& m = a->object->orientation;
    EXPECT_NEAR(out[0], 100.0f - 2.0f * m.m[1], 1e-4);
    EXPECT_NEAR(out[1], 200.0f - 2.0f * m.m[4], 1e-4);
    EXPECT_NEAR(out[2], 300.0f - 2.0f * m.m[7], 1e-4);
    tractorCreate(a, b);
    EXPECT_NEAR(beamOf(a)->object->position.x, out[0], 1e-4);
    // The order matters: the view stops being current before it is freed, and the camera comes off
    // the ship's object before it is freed.
    tractorDelete(a);
    viewSetCurrent(nullptr);
    viewFree(view);
    objectDetach(camera);
    objectFree(camera);
}

int g_dispatched = 0;

TEST_F(TractorTest, AHiddenHolderIsUpdatedButNotDrawn) {
    writeTemplate(kCone);
    tractorInit();
    std::vector<u8> pixels(64 * 48);
    View3D* view = viewCreate(0, pixels.data(), 0, 0, 64, 48, 64, nullptr, 32, 24, 1.5707964f,
                              0.75f, 1.0f, 5000.0f, 1.0f, 0.0f);
    zbufferCreate(view, 64, 48);
    Object3D* camera = objectCreate();
    objectSetPosition(camera, 0, 0, -200);
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    polySetCamera();
    polySetDispatchHook([](FillRoutine, const ScreenPolygon&) { ++g_dispatched; });
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 400}, 40.0f);
    tractorCreate(a, b);
    g_dispatched = 0;
    tractorDrawAll();
    EXPECT_GT(g_dispatched, 0);
    a->flags |= kShipHidden;
    // The held ship is moved while the holder is hidden: the new length of 600 proves that the
    // update ran, so the count of 0 concerns the drawing alone.
    objectSetPosition(b->object, 0, 0, 600);
    tractorUpdateAll();
    EXPECT_FLOAT_EQ(beamOf(a)->length, 600.0f);
    g_dispatched = 0;
    tractorDrawAll();
    EXPECT_EQ(g_dispatched, 0);
    polySetDispatchHook(nullptr);
    viewSetCurrent(nullptr);
    viewFree(view);
    objectFree(camera);
}

// With all points at z = 0 the template's length is 0, and a stretch by beam length over template
// length would divide by it. The points stay as the model has them. Each round checks before it
// updates, so the first one sees the beam as created.
TEST_F(TractorTest, AFlatTemplateKeepsItsPoints) {
    writeTemplate(kFlat);
    tractorInit();
    EXPECT_EQ(tractorTemplateLength(), 0.0f);
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 700}, 20.0f);
    tractorCreate(a, b);
    TractorBeam* beam = beamOf(a);
    ASSERT_NE(beam, nullptr);
    for (int tick = 0; tick < 3; ++tick) {
        const Point3D* p = beam->object->points;
        EXPECT_EQ(p[0].x, 1.0f);
        EXPECT_EQ(p[1].y, 1.0f);
        for (int i = 0; i < beam->object->pointCount; ++i) ASSERT_EQ(p[i].z, 0.0f);
        tractorUpdateAll();
    }
}

// A missing template costs only the visual: the links are made and the upper layers are told all
// the same. The two calls at the end have no check of their own; they must run through with no
// beam to work on.
TEST_F(TractorTest, WithoutTheTemplateShipsAreLinkedWithoutAVisual) {
    tractorInit();
    EXPECT_TRUE(logHas("tractorInit: couldn't find tractor copy"));
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 700}, 20.0f);
    tractorCreate(a, b);
    EXPECT_EQ(a->tractorVisual, nullptr);
    EXPECT_EQ(a->tractorTarget, b);
    EXPECT_EQ(b->tractoredBy, a);
    ASSERT_FALSE(shiptest::upperLayers().notices.empty());
    EXPECT_EQ(shiptest::upperLayers().notices.back(), "tractor Holder Held");
    tractorUpdateAll();
    tractorDrawAll();
}

// Both beams end on the same held ship, so one round of its delete callbacks must remove two beams
// and clear tractorVisual on two holders that stay alive.
TEST_F(TractorTest, ABeamGoesWithEitherShipAndWithTheTemplate) {
    writeTemplate(kCone);
    tractorInit();
    ShipRecord* a = ship("Holder", {0, 0, 0}, 50.0f);
    ShipRecord* b = ship("Held", {0, 0, 700}, 20.0f);
    ShipRecord* c = ship("Other", {0, 0, -700}, 20.0f);
    tractorCreate(a, b);
    tractorCreate(c, b);
    ASSERT_NE(tractorFirst(), nullptr);
    shipCallDeleteCallbacks(b);
    EXPECT_EQ(tractorFirst(), nullptr);
    EXPECT_EQ(a->tractorVisual, nullptr);
    EXPECT_EQ(c->tractorVisual, nullptr);
    // A second start deletes the old template first.
    tractorInit();
    int templates = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
        templates += o == tractorTemplate();
    EXPECT_EQ(templates, 1);
    EXPECT_TRUE(tractorTemplate()->flags & kObjHidden);
    // Here the template goes by way of the object manager and not tractorExit; the tractor code
    // must notice and return null, or the next tractorCreate would copy a deleted object.
    objmgrDelete(tractorTemplate());
    EXPECT_EQ(tractorTemplate(), nullptr);
    tractorCreate(a, c);
    EXPECT_EQ(a->tractorVisual, nullptr);
}

}  // namespace
