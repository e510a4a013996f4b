/*
 * Builds the ship, model and camera paths that the object-view tests run against, and takes them
 * down again. Set-up writes two box models to the test's directory, loads them as a parent and
 * child, hangs them on a ship in place of its own object, then loads the paths and binds three
 * records to polygons. The scene and object hooks are installed before any path is loaded. The
 * colour function logs its calls in one list shared by all tests, which set-up empties.
 */
#include "objint_fixture.h"

#include <cstring>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "lwob/lwob_writer.h"
#include "lws/lws_writer.h"
#include "station/objint.h"

namespace stationtest {

namespace {

// Scene lists (".scs") live in "scenes/"; other names stay.
std::string mapScenes(const char* name) {
    // "a.scs" gives "scenes/", the directory alone; a bare ".scs" is too short and comes back
    // unchanged.
    const std::string n = name;
    return n.size() > 4 && n.ends_with(".scs") ? "scenes/" : n;
}

Object3D* loadBox(testsupport::TempDir& dir, const char* file, const char* surface,
                  lwobwriter::Vec size) {
    lwobwriter::Model model;
    lwobwriter::addBox(model, surface, {0, 0, 0}, size);
    EXPECT_TRUE(lwobwriter::writeFile(model, dir.file(file)));
    Object3D* object = objectLoad(file, nullptr);
    EXPECT_NE(object, nullptr) << file;
    return object;
}

Object3D* loadObject(const char* path, const char* textureDirectory, float x, float y, float z) {
    return objectLoadPositioned(path, textureDirectory, x, y, z);
}

// Returns the first polygon whose normal lies nearly along the x axis, on the side given by the
// sign of x (1 or -1), or -1 if there is none. With x = -1 a normal of (-1, 0, 0) gives 1, above
// the 0.9 limit.
int polygonFacing(const Object3D* object, float x) {
    for (int i = 0; i < object->polygonCount; ++i)
        if (object->polygons[i].normal.x * x > 0.9f) return i;
    return -1;
}

// One area of the part with the polygons.
void bindArea(ShipResource* r, Object3D* part, const std::vector<int>& polygons) {
    // Replaces whatever the record's area pointer held, so it is meant for a record without areas.
    r->areas = static_cast<PartArea*>(TRACKED_CALLOC(1, sizeof(PartArea)));
    r->areaCount = 1;
    PartArea& area = r->areas[0];
    area.part = part;
    area.count = static_cast<i32>(polygons.size());
    area.polygons = static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * polygons.size()));
    std::memcpy(area.polygons, polygons.data(), sizeof(i32) * polygons.size());
}

}  // namespace

std::vector<std::string>& colourCalls() {
    static std::vector<std::string> calls;
    return calls;
}

u8 colourOf(const ShipResource* record, int highlighted) {
    colourCalls().push_back(std::string(record->name) + ":" + std::to_string(highlighted));
    return highlighted ? kHighlightColour : kBaseColour;
}

// writePath puts the camera in as the scene's only object, hence index 0. Null for a null or empty
// path.
Object3D* pathCamera(const LwScene* path) {
    return path && path->objectCount > 0 ? path->objects[0] : nullptr;
}

void ObjectViewTest::SetUp() {
    StationTest::SetUp();
    // The list is static and would otherwise carry calls over from the previous test.
    colourCalls().clear();
    windowSelect("fullscreen");
    LwGameHooks hooks;
    hooks.mapName = mapScenes;
    lwSetGameHooks(hooks);
    lwSetLoadObjectHook(loadObject);

    hull = loadBox(dir, "hull.lwo", "Hull", {200, 100, 400});
    engine = loadBox(dir, "engine.lwo", "Engine", {60, 60, 60});
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(engine, nullptr);
    engine->position = {0, 0, -250};
    objectAttach(hull, engine);
    platingPolygon = polygonFacing(hull, 1.0f);
    farPolygon = polygonFacing(hull, -1.0f);
    ASSERT_GE(platingPolygon, 0);
    ASSERT_GE(farPolygon, 0);

    ship = makeShip("Valiant");
    // The object that came with the ship goes first, since the next line overwrites the only
    // pointer used here to reach it.
    objectFree(ship->object);
    ship->object = hull;

    enginesPath = writePath("engines", {0, 0, -600}, {0, 0, 50}, 0.0f);
    behindPath = writePath("behind", {-600, 0, 0}, {50, 0, 0}, 90.0f);
    ASSERT_NE(enginesPath, nullptr);
    ASSERT_NE(behindPath, nullptr);

    ShipResource* plating = addResource(ship, "Hull plating", kResEnabled | kResOn, 0.9f);
    bindArea(plating, hull, {platingPolygon});
    ShipResource* engines = addResource(ship, "Engines", kResEnabled | kResOn, 0.6f);
    std::vector<int> all;
    for (int i = 0; i < engine->polygonCount; ++i) all.push_back(i);
    bindArea(engines, engine, all);
    engines->scene = enginesPath;
    ShipResource* sensors = addResource(ship, "Sensors", kResEnabled | kResOn, 0.3f);
    bindArea(sensors, hull, {farPolygon});
    sensors->scene = behindPath;
    // The order must match kPlating, kEngines and kBehind, which index this list.
    records = {plating, engines, sensors};
}

void ObjectViewTest::TearDown() {
    // The model is the test's: the view's copy goes with the view.
    objintReset();
    // Cleared before the hull is freed, so the ship isn't left pointing at it when the base class
    // tears down.
    if (ship && ship->object == hull) ship->object = nullptr;
    if (hull) objectFree(hull);
    StationTest::TearDown();
}

LwScene* ObjectViewTest::writePath(const std::string& name, Point3D from, Point3D step,
                                   float heading) {
    lwswriter::Scene scene;
    scene.firstFrame = 0;
    scene.lastFrame = 4;
    lwswriter::Object camera;
    camera.name = "camera";
    camera.null = true;
    for (int f = 0; f <= 4; ++f) {
        const float k = static_cast<float>(f);
        // Positions grow linearly with the frame: for the engines path, z runs from -600 to -600 +
        // 4 * 50 = -400 at frame 4.
        camera.keys.push_back(
            {f, from.x + k * step.x, from.y + k * step.y, from.z + k * step.z, heading, 0, 0});
    }
    scene.objects = {camera};
    dir.mkdir("scenes");
    EXPECT_TRUE(lwswriter::writeFile(scene, dir.file("scenes/" + name + ".lws")));
    LwScene* path = lwLoadScene(nullptr, name.c_str());
    if (path) lwSetClip(path, 0, 1);
    return path;
}

std::vector<u8> ObjectViewTest::colours(const Object3D* object) {
    std::vector<u8> out;
    for (int i = 0; i < object->polygonCount; ++i) out.push_back(object->polygons[i].colour);
    return out;
}

// Finds the matching node by position in the tree: the engine is the copy's first child, and any
// other node is taken as the root. A missing copy or a polygon past the end gives 0, which differs
// from both test colours.
u8 ObjectViewTest::copyColour(const Object3D* modelNode, int polygon) const {
    const Object3D* copy = objintDisplayCopy();
    if (!copy) return 0;
    if (modelNode == engine) copy = copy->firstChild;
    return copy && polygon < copy->polygonCount ? copy->polygons[polygon].colour : 0;
}

}  // namespace stationtest
