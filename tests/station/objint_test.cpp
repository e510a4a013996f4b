// The object view on written models and camera paths: picks with and
// without a path, a new pick while flying in, drags that leave the model
// spinning, zoom limits, a path straight behind the model, the copy that
// leaves the caller's tree alone, and clicks that pick and deselect.
#include "station/objint.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/input/mouse.h"
#include "lwob/lwob_writer.h"
#include "lws/lws_writer.h"
#include "objint_fixture.h"
#include "ship/combat/damage.h"
#include "ship/ship_writer.h"

namespace stationtest {
namespace {

class ObjintTest : public ObjectViewTest {
protected:
    // One pass of a station loop: time goes on, then the view's step.
    int pass(u32 ms = 40) {
        dev->clock.advance(ms);
        return objintPickResource(records.data(), static_cast<int>(records.size()), &selection);
    }
    // Passes until the state is reached (at most `limit`); the states seen.
    std::vector<int> until(int state, int limit = 200) {
        std::vector<int> seen;
        for (int i = 0; i < limit; ++i) {
            seen.push_back(pass());
            if (seen.back() == state) return seen;
        }
        ADD_FAILURE() << "state " << state << " never came";
        return seen;
    }
    // The mouse at a point of the view with the left button down or up,
    // as the last input poll left it.
    void mouse(int x, int y, bool down) {
        mouse_set_position(kViewX + x, kViewY + y);
        mouse_apply(0, 0, down ? 1 : 0);
    }
    void open() {
        objintOpen(ship, records.data(), static_cast<int>(records.size()), kViewX, kViewY,
                   kViewWidth, kViewHeight, 0, colourOf, nullptr, nullptr);
    }

    int selection = -1;
};

TEST_F(ObjintTest, APickWithoutAPathIsHighlightedAtOnce) {
    open();
    colourCalls().clear();
    selection = kPlating;
    EXPECT_EQ(pass(), kObjintArrived);
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(objintChosen(), kPlating);
    EXPECT_EQ(pass(), kObjintShowing);
    // Highlighted once it arrived.
    ASSERT_FALSE(colourCalls().empty());
    EXPECT_EQ(colourCalls().back(), "Hull plating:1");
    EXPECT_EQ(copyColour(hull, platingPolygon), kHighlightColour);
}

TEST_F(ObjintTest, APathSwingsFliesInAndShows) {
    open();
    selection = kEngines;
    EXPECT_EQ(pass(), kObjintOrbitToPath);
    EXPECT_EQ(selection, kEngines);  // still pending while the camera swings
    const std::vector<int> states = until(kObjintShowing);
    // The swing, the switch to the path, a frame's pause, the flight, the
    // highlight: in that order, each state at least once.
    std::vector<int> order;
    for (int s : states)
        if (order.empty() || order.back() != s) order.push_back(s);
    EXPECT_EQ(order, (std::vector<int>{kObjintOrbitToPath, kObjintEnterPath, kObjintPathStarted,
                                       kObjintFlyIn, kObjintArrived, kObjintShowing}));
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(objintChosen(), kEngines);
    // At the path's close-up: its last frame.
    EXPECT_EQ(objintCamera(), pathCamera(enginesPath));
    EXPECT_EQ(enginesPath->clips[enginesPath->currentClip].currentFrame, 4);
    EXPECT_NEAR(objintCamera()->position.z, -400.0f, 1e-2f);
}

TEST_F(ObjintTest, ANewPickWhileFlyingInFliesOutFirst) {
    open();
    selection = kEngines;
    until(kObjintFlyIn);
    selection = kPlating;
    EXPECT_EQ(pass(), kObjintFlyOut);
    EXPECT_EQ(objintChosen(), -1);
    EXPECT_EQ(selection, kPlating);  // the request waits
    until(kObjintFree);
    EXPECT_EQ(selection, kPlating);
    EXPECT_EQ(pass(), kObjintArrived);  // then taken from Free
    EXPECT_EQ(selection, -1);
    EXPECT_EQ(pass(), kObjintShowing);
    EXPECT_EQ(objintChosen(), kPlating);
    // The path went back to its start.
    EXPECT_EQ(enginesPath->clips[enginesPath->currentClip].currentFrame, 0);
}

TEST_F(ObjintTest, AReleasedDragSpinsAtTheLastSample) {
    struct Case {
        const char* what;
        std::vector<int> moves;  // x steps of the held mouse, one a pass
        int spin;                // the pan left after the release
    } cases[] = {
        {"keeps the last movement's speed", {2, 5, 9}, 9},
        {"a pause before the release stops it", {4, 7, 0}, 0},
    };
    for (const Case& c : cases) {
        open();
        int x = kViewWidth / 2, y = kViewHeight / 2;
        mouse(x, y, true);
        pass(60);
        for (int step : c.moves) {
            x += step;
            mouse(x, y, true);
            pass(60);  // more than the 50 ms between samples
        }
        EXPECT_EQ(objintState(), kObjintDrag) << c.what;
        mouse(x, y, false);
        EXPECT_EQ(pass(60), kObjintFree) << c.what;
        int dx = -1, dy = -1;
        objintGetPan(&dx, &dy);
        EXPECT_EQ(dx, c.spin) << c.what;
        EXPECT_EQ(dy, 0) << c.what;
        // A press inside the view stops the spin.
        mouse(x, y, true);
        pass(60);
        objintGetPan(&dx, &dy);
        EXPECT_EQ(dx, 0) << c.what;
        mouse(x, y, false);
        pass(60);
        objintClose(records.data(), static_cast<int>(records.size()));
    }
}

TEST_F(ObjintTest, ZoomStaysBetweenHalfAndFourRadii) {
    open();
    const float radius = objintDisplayCopy()->radius;
    const float start = objintCameraDistance();
    ASSERT_NEAR(start, 1.75f * radius, 1e-3f);
    struct Case {
        const char* what;
        float factor;
        float distance;  // in radii, after the zoom
    } cases[] = {
        {"in by half", 0.5f, 0.875f},
        {"in past half a radius: undone", 0.5f, 0.875f},
        {"out by 3", -3.0f, 3.5f},
        {"out past four radii: undone", -0.2f, 3.5f},
        {"a factor of 1 or more would pass the model: undone", 1.5f, 3.5f},
        {"in again", 0.5f, 1.75f},
    };
    for (const Case& c : cases) {
        objintZoom(c.factor);
        EXPECT_NEAR(objintCameraDistance() / radius, c.distance, 1e-4f) << c.what;
        const Point3D p = objintCamera()->position;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) / radius, c.distance, 1e-4f)
            << c.what;
    }
}

TEST_F(ObjintTest, APathStraightBehindTheModelStillSwingsInAPlane) {
    open();
    selection = kBehind;
    EXPECT_EQ(pass(), kObjintOrbitToPath);
    const float startRadius = objintCameraDistance();
    float largestOff = 0.0f;  // how far the camera leaves the x axis
    int state = kObjintOrbitToPath;
    for (int i = 0; i < 100 && state == kObjintOrbitToPath; ++i) {
        state = pass();
        const Point3D p = objintCamera()->position;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        const float r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        EXPECT_GE(r, std::min(startRadius, 600.0f) - 0.1f);
        EXPECT_LE(r, std::max(startRadius, 600.0f) + 0.1f);
        largestOff = std::max(largestOff, std::sqrt(p.y * p.y + p.z * p.z));
    }
    EXPECT_EQ(state, kObjintEnterPath);
    EXPECT_GT(largestOff, 300.0f);  // a real swing, not through the model
    EXPECT_EQ(until(kObjintShowing).back(), kObjintShowing);
}

TEST_F(ObjintTest, TheCopyIsTheModelAloneAndTheTreeComesBackIntact) {
    // The model hangs in a tree of its own, with a sibling.
    Object3D* holder = objectCreate();
    Object3D* sibling = objectCreate();
    objectAttach(holder, sibling);
    objectAttach(holder, hull);
    ASSERT_EQ(hull->nextSibling, sibling);
    const std::vector<u8> before = colours(hull);
    Object3D* const platingPart = records[kPlating]->areas[0].part;

    open();
    const Object3D* copy = objintDisplayCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, hull);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->nextSibling, nullptr);  // the model's sibling is not drawn
    ASSERT_NE(copy->firstChild, nullptr);
    EXPECT_EQ(copy->firstChild->parent, copy);
    EXPECT_EQ(copy->firstChild->nextSibling, nullptr);
    EXPECT_EQ(copy->firstChild->polygonCount, engine->polygonCount);
    selection = kPlating;
    pass();
    pass();
    objintClose(records.data(), static_cast<int>(records.size()));

    EXPECT_EQ(hull->parent, holder);
    EXPECT_EQ(hull->nextSibling, sibling);
    EXPECT_EQ(hull->firstChild, engine);
    EXPECT_EQ(colours(hull), before);  // never coloured
    EXPECT_EQ(records[kPlating]->areas[0].part, platingPart);
    EXPECT_FALSE(objintIsOpen());
    objectDetach(hull);
    objectFree(holder);
}

TEST_F(ObjintTest, AClickPicksAPartAndAClickOnTheChosenOneDeselects) {
    open();
    const int x = kViewWidth / 2, y = kViewHeight / 2;  // the hull's side, facing the camera
    pass();
    mouse(x, y, true);
    pass();
    mouse(x, y, false);
    EXPECT_EQ(pass(), kObjintArrived);  // taken at once: no path
    EXPECT_EQ(objintChosen(), kPlating);
    pass();
    wintest::debugLog().clear();
    mouse(x, y, true);
    pass();
    mouse(x, y, false);
    // Short passes: no 33 ms tick, so the state stays where the click left it.
    EXPECT_EQ(pass(5), kObjintRelease);
    EXPECT_EQ(objintChosen(), -1);
    EXPECT_EQ(wintest::debugLog(), "No resource found for given poly\n");
    EXPECT_EQ(pass(), kObjintFree);
    // A click beside the model hits nothing.
    mouse(2, 2, true);
    pass();
    mouse(2, 2, false);
    EXPECT_EQ(pass(5), kObjintRelease);
    EXPECT_EQ(selection, -1);
}

TEST_F(ObjintTest, DamageAreasReadFromTheShipsFileBindTheRecords) {
    // The areas as the ship model reads them from "ships/<dir>/<def>.dmg":
    // area 1 the plating (the hull's side facing the view), area 2 the
    // engines (the whole engine box).
    shipwriter::DmgFile file;
    file.areas = {{{"Hull plating"}, {}}, {{"Engines"}, {}}};
    shipwriter::DmgPart hullPart{0, std::vector<int>(hull->polygonCount, 0)};
    hullPart.polygonAreas[static_cast<size_t>(platingPolygon)] = 1;
    file.parts = {hullPart, {1, std::vector<int>(engine->polygonCount, 2)}};
    copyTextField(ship->classDir, "tst");
    copyTextField(ship->defName, "tst");
    dir.write("ships/tst/tst.dmg", shipwriter::writeDmg(file));
    Object3D* parts[2] = {hull, engine};
    ship->modelParts = parts;
    ship->modelPartCount = 2;
    setupDamageAreas(ship);
    ship->modelParts = nullptr;
    ship->modelPartCount = 0;
    ASSERT_EQ(records[kPlating]->areaCount, 1);
    ASSERT_EQ(records[kEngines]->areaCount, 1);
    EXPECT_EQ(records[kEngines]->areas[0].part, engine);
    EXPECT_EQ(records[kEngines]->areas[0].count, engine->polygonCount);

    open();
    const int count = static_cast<int>(records.size());
    const int x = kViewWidth / 2, y = kViewHeight / 2;
    selection = kEngines;
    until(kObjintShowing);
    EXPECT_EQ(copyColour(engine, 0), kHighlightColour);
    // At the engines' close-up the engine box fills the centre: chosen, so
    // skipped; once the plating is chosen instead, the engines are found.
    EXPECT_EQ(objintRecordAt(records.data(), count, x, y), -1);
    selection = kPlating;
    until(kObjintShowing);
    EXPECT_EQ(objintRecordAt(records.data(), count, x, y), kEngines);
    objintClose(records.data(), count);
    open();
    pass();
    EXPECT_EQ(objintRecordAt(records.data(), count, x, y), kPlating);  // from the start
    shipFreeDamageAreas(ship);
}

TEST_F(ObjintTest, CloseGivesTheLightsAndAmbientBack) {
    Light3D* scene = lightCreate(0.5f, 1.0f, 0.0f, 0.0f);
    lightSetAmbient(0.3f);
    const int lights = lightCount();
    open();
    EXPECT_EQ(lightCount(), lights + 1);  // the view's own
    pass();
    EXPECT_NE(scene->flags & kLightOn, 0u);  // back on after the frame
    EXPECT_FLOAT_EQ(lightGetAmbient(), 0.3f);
    objintClose(records.data(), static_cast<int>(records.size()));
    EXPECT_EQ(lightCount(), lights);
    EXPECT_NE(scene->flags & kLightOn, 0u);
    EXPECT_FLOAT_EQ(lightGetAmbient(), 0.3f);
    lightFree(scene);
}

}  // namespace
}  // namespace stationtest
