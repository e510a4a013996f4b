// LightWave scenes from written fixtures: clips, copies of repeated
// objects, motion keys, advancing by call and by time, pivots, drawing,
// copies and the cache, and damaged files.
#include "engine3d/lw.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/motion.h"
#include "lws/lws_writer.h"
#include "poly_fixture.h"

namespace {

namespace lws = lwswriter;
using e3dtest::PolyViewTest;

// Holds the model paths in the order the loader was asked for them. SetUp empties it, since the
// static vector outlives a single test.
std::vector<std::string>& loadedPaths() {
    static std::vector<std::string> paths;
    return paths;
}

// Stands in for the model loader. It returns a fresh cube per call, so a repeated path in the list
// means a second load and not a shared object.
Object3D* loadModel(const char* path, const char*, float x, float y, float z) {
    loadedPaths().push_back(path);
    Object3D* o = e3dtest::cube();
    objectSetPosition(o, x, y, z);
    return o;
}

// Milliseconds that lwAdvance sees as passed since the last frame. Tests set it before advancing.
u32 g_delta = 0;
u32 frameDelta() { return g_delta; }

// Scene files live in "scenes/": every list name (".scs", ".sco") maps
// there; other names stay as they are.
std::string mapToScenes(const char* name) {
    const std::string n = name;
    // The length test keeps a bare extension from counting as a list name. Only the directory is
    // returned for a list, and the scene code appends names to it, as in "scenes/a.lws" or
    // "scenes/obj/hull.lwo".
    const bool list = n.size() > 4 && (n.ends_with(".scs") || n.ends_with(".sco"));
    return list ? "scenes/" : n;
}

Point3D g_sun{0, 0, 0};
bool g_haveSun = false;
Point3D g_light{0, 0, 0};
int g_lightCalls = 0;
// The position is written even without a sun, so the return value alone tells whether it counts.
bool sunPosition(Point3D* out) {
    *out = g_sun;
    return g_haveSun;
}
// Keeps the latest direction and counts the calls, so a test can check that the light was set
// exactly once.
void setLight(const Point3D* d) {
    g_light = *d;
    ++g_lightCalls;
}

// The position is followed by heading, pitch and bank in degrees. Whatever a test leaves out is 0.
lws::Key key(int frame, float x = 0, float y = 0, float z = 0, float h = 0, float p = 0,
             float b = 0) {
    return lws::Key{frame, x, y, z, h, p, b};
}

// Two objects, the second a child of the first, over frames 0-4.
lws::Scene twoObjects(int first = 0, int last = 4, float fps = 10) {
    lws::Scene s;
    s.firstFrame = first;
    s.lastFrame = last;
    s.framesPerSecond = fps;
    lws::Object hull;
    hull.name = "hull.lwo";
    // The hull's x equals its frame number in the file, not its index in the clip, so a clip
    // starting at frame 10 starts at x = 10.
    for (int f = first; f <= last; ++f) hull.keys.push_back(key(f, static_cast<float>(f), 0, 0));
    lws::Object turret;
    turret.name = "turret.lwo";
    // Parent numbers in a scene file count from 1, so this is object 0 of the loaded scene. 0 is
    // left for having no parent.
    turret.parent = 1;
    turret.hasPivot = true;
    turret.pivot[0] = 1, turret.pivot[1] = 2, turret.pivot[2] = 3;
    // The turret turns 90 degrees per frame, counted from the first frame, and stays one unit
    // above the hull.
    for (int f = first; f <= last; ++f)
        turret.keys.push_back(key(f, 0, 1, 0, 90.0f * static_cast<float>(f - first), 0, 0));
    s.objects = {hull, turret};
    return s;
}

// Gives a test a temporary directory, the scene hooks and a scene to fill. TearDown then requires
// that no engine block is left, so the tests also check who owns what.
class LwTest : public PolyViewTest {
protected:
    void SetUp() override {
        PolyViewTest::SetUp();
        useTempDir();
        loadedPaths().clear();
        g_delta = 0;
        g_haveSun = false;
        g_lightCalls = 0;
        // Installed anew for every test, since one of the tests removes it.
        lwSetLoadObjectHook(loadModel);
        LwGameHooks hooks;
        hooks.mapName = mapToScenes;
        hooks.frameDelta = frameDelta;
        hooks.sunPosition = sunPosition;
        hooks.setLightDirection = setLight;
        lwSetGameHooks(hooks);
    }
    // The cached scenes, the camera and the view hold engine blocks too, so they go before the
    // count is taken. The two pointers are cleared because the base class's TearDown still runs
    // afterwards.
    void TearDown() override {
        lwFreeScene(scene);
        lwFreeScenes();
        objectFree(camera);
        camera = nullptr;
        viewFree(view);
        view = nullptr;
        EXPECT_EQ(e3dtest::liveBlocks(), 0) << "scene blocks left behind";
        PolyViewTest::TearDown();
    }
    // Takes the bare name, the same one that is then passed to lwLoadSceneFile, and adds the
    // directory and extension the loader looks for.
    void write(const std::string& name, const lws::Scene& s) const {
        tmp.write("scenes/" + name + ".lws", lws::encode(s));
    }
    void writeText(const std::string& name, const std::string& text) const {
        tmp.write("scenes/" + name + ".lws", text);
    }
    // Freed by TearDown. A test that loads into a local variable instead has to free that scene
    // itself.
    LwScene* scene = nullptr;
};

TEST_F(LwTest, ThreeFilesGiveThreeClipsSharingTheObjects) {
    write("a", twoObjects(0, 4));
    write("b", twoObjects(10, 12));
    write("c", twoObjects(0, 7));
    scene = lwLoadSceneFile(nullptr, "a", "tex/");
    ASSERT_NE(scene, nullptr);
    // Given an existing scene, the loader adds a clip to it and returns the same pointer; given
    // null, it makes a new scene.
    EXPECT_EQ(lwLoadSceneFile(scene, "b", nullptr), scene);
    lwLoadScene(scene, "c");
    ASSERT_EQ(scene->clipCount, 3);
    EXPECT_EQ(scene->objectCount, 2);
    // Both end frames count: 4 - 0 + 1 = 5, 12 - 10 + 1 = 3 and 7 - 0 + 1 = 8.
    EXPECT_EQ(scene->clips[0].frameCount, 5);
    EXPECT_EQ(scene->clips[1].frameCount, 3);
    EXPECT_EQ(scene->clips[2].frameCount, 8);
    // The models were loaded once, through the hook, as "%sobj/%s".
    const std::vector<std::string> paths = {"scenes/obj/hull.lwo", "scenes/obj/turret.lwo"};
    EXPECT_EQ(loadedPaths(), paths);
    // The user data holds the object's index in the scene, and -1 marks the root.
    EXPECT_EQ(objectGetUserData(scene->root), -1);
    EXPECT_EQ(objectGetUserData(scene->objects[1]), 1);
    EXPECT_EQ(scene->parents[0], kLwRoot);
    EXPECT_EQ(scene->parents[1], 0);
    EXPECT_EQ(scene->objects[1]->parent, scene->objects[0]);
    EXPECT_EQ(scene->objects[0]->parent, scene->root);

    // A direction of -1 starts the clip at its last frame, ready to run backward, and 1 starts it
    // at the first. currentFrame counts from the start of the clip, so clip 1 begins at 0 although
    // its file says frame 10.
    lwSetClip(scene, 2, -1);
    EXPECT_EQ(scene->currentClip, 2);
    EXPECT_EQ(scene->clips[2].currentFrame, 7);
    lwApplyFrame(scene);
    EXPECT_VEC_NEAR(scene->objects[0]->position, 7, 0, 0, 1e-5f);
    lwSetClip(scene, 1, 1);
    EXPECT_EQ(scene->clips[1].currentFrame, 0);
    lwApplyFrame(scene);
    EXPECT_VEC_NEAR(scene->objects[0]->position, 10, 0, 0, 1e-5f);  // frame 10 is the clip's first
    EXPECT_VEC_NEAR(scene->objects[1]->pivot, 1, 2, 3, 1e-5f);
}

TEST_F(LwTest, KeysTurnAndPlaceTheObjects) {
    lws::Scene s = twoObjects(0, 4);
    // Five keys (at least the frame count), two of them outside 0-4.
    s.objects[0].keys = {key(0), key(1, 2, 4, 6, 30, 20, 10), key(3, 8, 0, 0), key(20, 99, 99, 99),
                         key(-5, 77, 77, 77)};
    write("k", s);
    // Has to be set before loading, because the stored positions and pivots are divided as they
    // are read.
    objectSetLoadDivisor(2);
    scene = lwLoadSceneFile(nullptr, "k", nullptr);
    ASSERT_NE(scene, nullptr);
    const LwClip& clip = scene->clips[0];
    // Frame 1: Rz(bank) x Ry(heading) x Rx(pitch), the position halved.
    Matrix3 rz, ry, rx, zy, expected;
    matRotZ(&rz, 10 * 0.017453293f);
    matRotY(&ry, 30 * 0.017453293f);
    matRotX(&rx, 20 * 0.017453293f);
    // The factor on the right of the product is passed first, so zy is Rz x Ry and the next call
    // puts Rx to its right. Swapping the arguments would give a different turn.
    matMultiply(&ry, &rz, &zy);
    matMultiply(&rx, &zy, &expected);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(clip.frames[1].matrices[0].m[i], expected.m[i], 1e-5f) << i;
    EXPECT_VEC_NEAR(clip.frames[1].positions[0], 1, 2, 3, 1e-5f);
    // Frame 2 has no key: it repeats frame 1. Frames 20 and -5 lie outside.
    EXPECT_VEC_NEAR(clip.frames[2].positions[0], 1, 2, 3, 1e-5f);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(clip.frames[2].matrices[0].m[i], expected.m[i]);
    EXPECT_VEC_NEAR(clip.frames[3].positions[0], 4, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(clip.frames[4].positions[0], 4, 0, 0, 1e-5f);        // the last key holds
    EXPECT_VEC_NEAR(scene->objects[1]->pivot, 0.5f, 1.0f, 1.5f, 1e-5f);  // pivots are divided too
    // The clip's boxes follow the moving hull.
    EXPECT_GT(clip.boxMax[3].x, clip.boxMax[0].x);
}

TEST_F(LwTest, KeysAreReadUntilAsManyAsTheFramesWereStored) {
    // Frames 0-2 and four keys, frame 0 keyed twice: the third stored key
    // ends the reading, so frame 2 repeats frame 1.
    lws::Scene s = twoObjects(0, 2);
    s.objects[0].keys = {key(0), key(0, 5, 0, 0), key(1, 6, 0, 0), key(2, 9, 0, 0)};
    write("twice", s);
    scene = lwLoadSceneFile(nullptr, "twice", nullptr);
    ASSERT_NE(scene, nullptr);
    const LwClip& clip = scene->clips[0];
    // The second key of frame 0 replaces the first but still counts as stored. Keys 0, 0 and 1
    // make up the three, and the key with x = 9 is never used.
    EXPECT_VEC_NEAR(clip.frames[0].positions[0], 5, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(clip.frames[1].positions[0], 6, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(clip.frames[2].positions[0], 6, 0, 0, 1e-5f);
    // The turret's section still follows.
    EXPECT_NEAR(clip.frames[2].positions[1].y, 1.0f, 1e-5f);
}

TEST_F(LwTest, ARepeatedObjectIsACopyNamedWithItsNumber) {
    lws::Scene s = twoObjects();
    lws::Object again = s.objects[0];
    again.name = "HULL.LWO";  // the same name in another case
    // Only this object has z = 5, so the position checked at the end shows whether these keys
    // reached the copy or the hull.
    again.keys = {key(0, 0, 0, 5), key(1), key(2), key(3), key(4)};
    s.objects.push_back(again);
    write("d", s);
    scene = lwLoadSceneFile(nullptr, "d", nullptr);
    ASSERT_EQ(scene->objectCount, 3);
    EXPECT_STREQ(scene->names[0], "hull.lwo");
    // A copy keeps the spelling of its own line, and its number is added so that the names differ.
    EXPECT_STREQ(scene->names[2], "HULL.LWO-1");
    // shared holds the index of the object copied from, or kLwNoShare for one that has its own
    // model.
    EXPECT_EQ(scene->shared[2], 0);
    EXPECT_EQ(scene->shared[1], kLwNoShare);
    EXPECT_EQ(scene->objects[2]->points, scene->objects[0]->points)
        << "the copy shares the geometry";
    // Three objects but two loads: the copy does not go through the load hook.
    EXPECT_EQ(loadedPaths().size(), 2u);
    // Its motion section found it by the same name.
    EXPECT_VEC_NEAR(scene->clips[0].frames[0].positions[2], 0, 0, 5, 1e-5f);
}

TEST_F(LwTest, ALaterClipNamesItsObjectsWithoutRegardToCase) {
    write("first", twoObjects());
    lws::Scene other = twoObjects();
    other.objects[0].name = "HULL.LWO";
    // The z of 7 appears nowhere in the first file, so finding it at index 0 proves that the name
    // was matched to the first clip's hull.
    other.objects[0].keys = {key(0, 0, 0, 7), key(1), key(2), key(3), key(4)};
    write("second", other);
    scene = lwLoadSceneFile(nullptr, "first", nullptr);
    scene = lwLoadSceneFile(scene, "second", nullptr);
    ASSERT_EQ(scene->clipCount, 2);
    EXPECT_VEC_NEAR(scene->clips[1].frames[0].positions[0], 0, 0, 7, 1e-5f);
}

TEST_F(LwTest, LongNamesAreCutTheSameWayInTheListAndTheMotions) {
    lws::Scene s = twoObjects();
    // This name has 25 characters, more than the 15 that a stored name can hold.
    s.objects[0].name = "averyveryverylongname.lwo";
    lws::Object again = s.objects[0];
    again.keys = {key(0, 0, 7, 0), key(1), key(2), key(3), key(4)};
    s.objects.push_back(again);
    write("n", s);
    scene = lwLoadSceneFile(nullptr, "n", nullptr);
    ASSERT_EQ(scene->objectCount, 3);
    // The copy's entry keeps to the same limit of 15 characters. Its motion must still be found,
    // which the y of 7 shows.
    EXPECT_EQ(std::string(scene->names[2]).size(), 15u);
    EXPECT_VEC_NEAR(scene->clips[0].frames[0].positions[2], 0, 7, 0, 1e-5f);
}

// Names alike in their first 15 characters are different objects: each is
// loaded, and each motion moves its own.
TEST_F(LwTest, NamesSharingTheirFirstFifteenCharactersStayApart) {
    lws::Scene s = twoObjects();
    lws::Object right = s.objects[0];
    // The two names first differ at character 16, so comparing the stored, cut entries would take
    // them for the same object.
    s.objects[0].name = "engine_nacelle_left.lwo";
    right.name = "engine_nacelle_right.lwo";
    right.keys = {key(0, 0, 0, 9), key(1), key(2), key(3), key(4)};
    s.objects.push_back(right);
    write("nacelles", s);
    scene = lwLoadSceneFile(nullptr, "nacelles", nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->objectCount, 3);
    EXPECT_EQ(scene->shared[2], kLwNoShare) << "not a copy of the left nacelle";
    // Hull, turret and right nacelle would be two loads if the nacelle had become a copy.
    EXPECT_EQ(loadedPaths().size(), 3u);
    EXPECT_STREQ(scene->names[2], "engine_nacelle_");  // the stored entry is cut
    EXPECT_VEC_NEAR(scene->clips[0].frames[0].positions[0], 0, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(scene->clips[0].frames[0].positions[2], 0, 0, 9, 1e-5f);
}

TEST_F(LwTest, ClipsAdvanceByCallOrByTime) {
    write("t", twoObjects(0, 4, 10));
    scene = lwLoadSceneFile(nullptr, "t", nullptr);
    LwClip& clip = scene->clips[0];
    // 1000 ms / 10 frames a second.
    EXPECT_EQ(clip.msPerFrame, 100u);
    EXPECT_EQ(clip.flags, kLwClipTimed);
    // 10 frames a second after 250 ms: 2 frames on, 50 ms kept.
    g_delta = 250;
    EXPECT_EQ(lwAdvance(scene, 1), 0);
    EXPECT_EQ(clip.currentFrame, 2);
    EXPECT_EQ(clip.accumulated, 50u);
    g_delta = 40;
    // The kept 50 ms and the new 40 ms stay below the 100 ms of a frame.
    EXPECT_EQ(lwAdvance(scene, 1), 0);
    EXPECT_EQ(clip.currentFrame, 2) << "90 ms: not a frame yet";
    g_delta = 1000;
    // 90 + 1000 ms would be ten frames, from 2 to 12. The clip stops at its last frame, 4, and
    // returns 1 to say so.
    EXPECT_EQ(lwAdvance(scene, 1), 1) << "past the end";
    EXPECT_EQ(clip.currentFrame, 4);
    // By call: one frame each, back to the start.
    lwSetClipTimed(scene, 0);
    for (int i = 3; i >= 0; --i) {
        // g_delta is still 1000 here, so moving by a single frame shows that the time is ignored.
        EXPECT_EQ(lwAdvance(scene, -1), 0);
        EXPECT_EQ(clip.currentFrame, i);
    }
    // The start is an end too when running backward: the frame stays 0 and the result is 1.
    EXPECT_EQ(lwAdvance(scene, -1), 1);
    EXPECT_EQ(clip.currentFrame, 0);
    EXPECT_EQ(lwAdvance(scene, 0), 0);
    // A rate of 0 stops the clip; another starts it again.
    lwSetClipRate(scene, 0);
    EXPECT_EQ(lwAdvance(scene, 1), 0);
    EXPECT_EQ(clip.currentFrame, 0);
    lwSetClipRate(scene, 20);
    EXPECT_EQ(clip.msPerFrame, 50u);
    // At 50 ms a frame the 1000 ms still in g_delta would be 20 frames. Moving by one shows that
    // setting a rate does not switch timing back on.
    EXPECT_EQ(lwAdvance(scene, 1), 0);
    EXPECT_EQ(clip.currentFrame, 1);
}

TEST_F(LwTest, RatesOfZeroOrAboveAThousandAdvanceAFrameACall) {
    // 1000 / 2000 is half a millisecond, which becomes 0 as a whole number, just as a rate of 0
    // does. In both cases lwAdvance moves one frame per call, even when no time has passed.
    for (float fps : {0.0f, 2000.0f}) {
        write("r", twoObjects(0, 4, fps));
        LwScene* s = lwLoadSceneFile(nullptr, "r", nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->clips[0].msPerFrame, 0u) << fps;
        g_delta = 0;
        EXPECT_EQ(lwAdvance(s, 1), 0);
        EXPECT_EQ(s->clips[0].currentFrame, 1) << fps;
        // Freed inside the loop, since TearDown knows only the scene member.
        lwFreeScene(s);
    }
}

TEST_F(LwTest, ARateTooSlowForTheFrameTimeTakesTheLongestTime) {
    write("slow", twoObjects(0, 4, 1e-30f));
    scene = lwLoadSceneFile(nullptr, "slow", nullptr);
    ASSERT_NE(scene, nullptr);
    // 1000 / 1e-30 is 1e33 ms, far beyond 32 bits, so the frame time is held at the largest value.
    // The rate of 1e-20 below is held in the same way, while 1000 / 0.25 = 4000 fits.
    EXPECT_EQ(scene->clips[0].msPerFrame, 0xFFFFFFFFu);
    lwSetClipRate(scene, 0.25f);
    EXPECT_EQ(scene->clips[0].msPerFrame, 4000u);
    lwSetClipRate(scene, 1e-20f);
    EXPECT_EQ(scene->clips[0].msPerFrame, 0xFFFFFFFFu);
    g_delta = 1000;
    EXPECT_EQ(lwAdvance(scene, 1), 0);
    // One second is far less than the held frame time, so the clip must not move.
    EXPECT_EQ(scene->clips[0].currentFrame, 0);
}

TEST_F(LwTest, DrawingHangsTheSceneFromTheObjectLitFromTheSun) {
    makeView(64, 48);
    write("a", twoObjects());
    scene = lwLoadSceneFile(nullptr, "a", nullptr);
    Object3D* owner = objectCreate();
    objectSetPosition(owner, 0, 0, 300);
    // Radius and squared radius are separate fields, so both have to be set and have to agree.
    owner->radius = 10;  // as its owner sets it from the scene
    owner->squaredRadius = 100;
    g_sun = {0, 100, 300};
    g_haveSun = true;
    const float distance = lwDrawScene(owner, scene, 0);
    // The result is the distance of the owner, which was placed at z = 300.
    EXPECT_FLOAT_EQ(distance, 300.0f);
    EXPECT_EQ(g_lightCalls, 1);
    // The object at (0, 0, 300) minus the sun at (0, 100, 300) gives (0, -100, 0). The vector is
    // passed on at its full length.
    EXPECT_VEC_NEAR(g_light, 0, -100, 0, 1e-4f);  // from the sun toward the object
    // The scene hangs from the owner just for the drawing. It has to come off again because the
    // owner is freed below, while the scene lives on until TearDown.
    EXPECT_EQ(scene->root->parent, nullptr) << "detached again";
    EXPECT_EQ(owner->firstChild, nullptr);
    // Without a view nothing is drawn.
    viewSetCurrent(nullptr);
    EXPECT_FLOAT_EQ(lwDrawScene(owner, scene, 0), 0.0f);
    // The view is made current again after the check without one.
    viewSetCurrent(view);
    objectFree(owner);
}

TEST_F(LwTest, CopiesShareTheArraysAndTheCacheIsCaseSensitive) {
    write("a", twoObjects());
    scene = lwLoadSceneFile(nullptr, "a", nullptr);
    lwAddScene("Ship-High", scene);
    LwScene* found = nullptr;
    // The lookup differs from the scene's own object names, which match without regard to case.
    EXPECT_EQ(lwFindScene("ship-high", &found), 0);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(lwFindScene("Ship-High", &found), 1);
    ASSERT_NE(found, nullptr);
    // The cache hands out a copy, which the caller has to free.
    EXPECT_NE(found, scene);
    EXPECT_EQ(found->names, scene->names);
    // Names and frames are shared by pointer. The objects are new, so that two copies can stand in
    // different poses, but they share their points.
    EXPECT_EQ(found->clips[0].frames, scene->clips[0].frames);
    EXPECT_NE(found->objects[0], scene->objects[0]);
    EXPECT_EQ(found->objects[0]->points, scene->objects[0]->points);
    EXPECT_EQ(found->objects[1]->parent, found->objects[0]) << "the copy is linked";
    EXPECT_EQ(objectGetUserData(found->objects[1]), 1);
    // The copy keeps working after the original goes.
    lwFreeScene(scene);
    scene = found;
    lwSetClip(scene, 0, -1);
    lwApplyFrame(scene);
    // Starting backward puts the clip on frame 4, where the hull is at x = 4. This reads the
    // shared frames after the original has gone.
    EXPECT_VEC_NEAR(scene->objects[0]->position, 4, 0, 0, 1e-5f);
}

TEST_F(LwTest, MissingOrHeaderlessFilesLeaveTheSceneAsItWas) {
    EXPECT_EQ(lwLoadSceneFile(nullptr, "nothing", nullptr), nullptr);
    EXPECT_NE(e3dtest::printed().find("couldn't load animation scenes/nothing.lws for read\n"),
              std::string::npos);
    // The first line must be LWSC. Another one is reported and refused, but does not end the
    // program as the damaged files further down do.
    writeText("bad", "LWOB\n1\n");
    EXPECT_EQ(lwLoadSceneFile(nullptr, "bad", nullptr), nullptr);
    EXPECT_NE(e3dtest::printed().find("scenes/ not a valid scene file\n"), std::string::npos);
    write("a", twoObjects());
    scene = lwLoadSceneFile(nullptr, "a", nullptr);
    // With a scene given, a missing file returns that scene and adds no clip, so a caller can go
    // on using it.
    EXPECT_EQ(lwLoadSceneFile(scene, "nothing", nullptr), scene);
    EXPECT_EQ(scene->clipCount, 1);
}

TEST_F(LwTest, ATruncatedMotionFillsTheRestFromItsLastKey) {
    lws::Scene s = twoObjects(0, 4);
    write("cut", s);
    // Cut the file inside the hull's keys: after the key of frame 1.
    std::string text = testsupport::readText(tmp.file("scenes/cut.lws"));
    // The second line of a key starts with its frame number, so this finds the end of the hull's
    // key for frame 1. The text is 12 characters long with its line break, and cutting at + 12
    // keeps that key whole.
    const size_t at = text.find("  1 0 0 0 0\n");
    ASSERT_NE(at, std::string::npos);
    text.resize(at + 12);
    writeText("cut", text);
    scene = lwLoadSceneFile(nullptr, "cut", nullptr);
    ASSERT_NE(scene, nullptr);
    // The number of keys stands before the keys and was written before the cut, so this is not the
    // error of fewer keys than frames.
    ASSERT_EQ(scene->objectCount, 1) << "the turret was cut off too";
    EXPECT_VEC_NEAR(scene->clips[0].frames[1].positions[0], 1, 0, 0, 1e-5f);
    // In the uncut file the hull would be at x = 4 here.
    EXPECT_VEC_NEAR(scene->clips[0].frames[4].positions[0], 1, 0, 0, 1e-5f);
}

TEST_F(LwTest, ParentLinesOfLightsAndCamerasAreNotTheObjects) {
    lws::Scene s = twoObjects();
    write("l", s);
    std::string text = testsupport::readText(tmp.file("scenes/l.lws"));
    // Parent numbers count from 1, so ParentObject 2 names the turret. If the line still went to
    // the last object, the turret would become its own parent.
    text += "AddLight\nParentObject 2\nShowCamera 1\n";
    writeText("l", text);
    scene = lwLoadSceneFile(nullptr, "l", nullptr);
    EXPECT_EQ(scene->parents[1], 0) << "the turret keeps the hull";
}

// Damaged scene files end the program with status 1.
class LwDeathTest : public LwTest {};

TEST_F(LwDeathTest, FormatErrorsEndTheProgram) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Builds a valid header for frames 0 and 1 with a single object, so whatever is appended lands
    // in the hull's section and is the sole fault in the file.
    auto withHull = [](const std::string& afterHull) {
        return "LWSC\n1\nFirstFrame 0\nLastFrame 1\nFrameStep 1\nFramesPerSecond 10\n"
               "LoadObject Objects/hull.lwo\n" +
               afterHull;
    };
    // The numbers sit just on the wrong side of the rules: parent 5 with one object, a motion of 8
    // channels, 1 key for 2 frames, 3 values where a key line needs more, and a pivot of 2
    // coordinates. In the cycle, a and b name each other as parent.
    const Case cases[] = {
        {"a parent past the objects", withHull("ParentObject 5\n")},
        {"a parent cycle",
         "LWSC\n1\nFirstFrame 0\nLastFrame 1\nFrameStep 1\nFramesPerSecond 10\n"
         "LoadObject a.lwo\nParentObject 2\nLoadObject b.lwo\nParentObject 1\n"},
        {"its own parent", withHull("ParentObject 1\n")},
        {"last frame below the first",
         "LWSC\n1\nFirstFrame 5\nLastFrame 2\nFrameStep 1\nFramesPerSecond 10\n"},
        {"a header keyword missing", "LWSC\n1\nFirstFrame 0\nFrameStep 1\n"},
        {"a header line without a number", "LWSC\n1\nFirstFrame\n"},
        {"a header that ends early", "LWSC\n1\nFirstFrame 0\n"},
        {"a motion without 9", withHull("ObjectMotion (unnamed)\n  8\n")},
        {"fewer keys than frames", withHull("ObjectMotion (unnamed)\n  9\n  1\n")},
        {"a short key line", withHull("ObjectMotion (unnamed)\n  9\n  2\n  1 2 3\n  0 0 0 0 0\n")},
        {"a bad pivot", withHull("PivotPoint 1 2\n")},
        {"an object line without a name",
         "LWSC\n1\nFirstFrame 0\nLastFrame 0\nFrameStep 1\n"
         "FramesPerSecond 1\nLoadObject\n"},
    };
    for (const Case& c : cases) {
        writeText("x", c.text);
        // The load runs in a child process, so its exit leaves this test running. The empty
        // pattern accepts any output; the status of 1 is what counts.
        EXPECT_EXIT(lwLoadSceneFile(nullptr, "x", nullptr), testing::ExitedWithCode(1), "")
            << c.name;
    }
    // Without the load hook a model cannot be had.
    writeText("x", withHull(""));
    // The file itself is valid, so the exit comes from the missing hook. This is set in the test's
    // own process, and SetUp installs the hook again for the next test.
    lwSetLoadObjectHook(nullptr);
    EXPECT_EXIT(lwLoadSceneFile(nullptr, "x", nullptr), testing::ExitedWithCode(1), "");
}

// Frame numbers far outside any clip (or not numbers at all) are a bad
// frame range like any other, not an overflowing conversion.
int printToStderr(const char* text) { return std::fprintf(stderr, "%s", text); }

TEST_F(LwDeathTest, FrameNumbersOutsideTheIntegersAreABadRange) {
    // The values are too large or too small for an int, not a number, or infinite. Each has to be
    // caught before it is converted to a frame number.
    const char* headers[] = {
        "FirstFrame 1e30\nLastFrame 2\n",
        "FirstFrame 0\nLastFrame -1e30\n",
        "FirstFrame nan\nLastFrame 2\n",
        "FirstFrame 0\nLastFrame inf\n",
    };
    for (const char* header : headers) {
        writeText("x", std::string("LWSC\n1\n") + header + "FrameStep 1\nFramesPerSecond 10\n");
        // The pattern is matched against the child's standard error, so the library's messages
        // have to be sent there. Setting the hook inside the statement changes it in the child
        // alone.
        EXPECT_EXIT(
            {
                lib3dSetPrintHook(printToStderr);
                lwLoadSceneFile(nullptr, "x", nullptr);
            },
            testing::ExitedWithCode(1), "^bad frame range")
            << header;
    }
}

TEST_F(LwTest, TheSceneWriterKeepsEveryDigitOfItsNumbers) {
    lws::Scene s = twoObjects(0, 0);
    // Nine significant digits are enough to bring a float back unchanged through text, and the
    // values are compared exactly, without a tolerance. A writer that rounds to a few decimals
    // would lose the small z.
    s.objects[0].keys = {key(0, 1234.5678f, -98765.43f, 0.000123456789f, 12.345678f)};
    s.objects[1].pivot[0] = 4321.8765f;
    s.framesPerSecond = 29.970029f;
    write("digits", s);
    scene = lwLoadSceneFile(nullptr, "digits", nullptr);
    ASSERT_NE(scene, nullptr);
    const Point3D p = scene->clips[0].frames[0].positions[0];
    EXPECT_EQ(p.x, 1234.5678f);
    EXPECT_EQ(p.y, -98765.43f);
    EXPECT_EQ(p.z, 0.000123456789f);
    // Pivots are indexed by clip first and object second.
    EXPECT_EQ(scene->pivots[0][1].x, 4321.8765f);
    EXPECT_EQ(scene->clips[0].framesPerSecond, 29.970029f);
}

TEST_F(LwTest, TheSceneWriterReadsItsDescription) {
    lws::Scene s;
    std::string error;
    ASSERT_TRUE(
        lws::parseDescription("frames 0 2\nfps 5\nobject hull.lwo\nkey 0 1 2 3 0 0 0\n"
                              "null mount\nparent 1\npivot 1 1 1\nkeycount 3\n",
                              s, &error))
        << error;
    ASSERT_EQ(s.objects.size(), 2u);
    EXPECT_TRUE(s.objects[1].null);
    EXPECT_EQ(s.objects[1].parent, 1);
    // The count is kept apart from the keys: this object has none, yet keyCount is 3.
    EXPECT_EQ(s.objects[1].keyCount, 3);
    const std::string text = lws::encode(s);
    // Searching backward from position 0 can only match there, so this tests how the text starts.
    EXPECT_EQ(text.rfind("LWSC\n1\n", 0), 0u);
    EXPECT_NE(text.find("AddNullObject mount\n"), std::string::npos);
    EXPECT_NE(text.find("ParentObject 1\n"), std::string::npos);
    lws::Scene fresh;
    // A key line belongs to the object before it. Without one the parser fails and names the line.
    EXPECT_FALSE(lws::parseDescription("key 0 0 0 0 0 0 0\n", fresh, &error))
        << "a key before any object";
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

// A scene file written out by hand in the full layout of the format (not by
// our writer): Windows paths, the version line, indented motion blocks,
// behaviour and shadow lines, a null object, a repeated model, and ambient,
// light and camera sections whose lines must be passed over.
TEST_F(LwTest, AHandWrittenSceneLoadsAsTheFormatSays) {
    // A key takes two lines: nine channels, of which the first three are the position and the next
    // three the angles, then a line that starts with the frame number. The first motion mixes
    // plain, signed and exponent notation on purpose, and its frames start at 1.
    writeText("hand",
              "LWSC\n"
              "1\n"
              "\n"
              "FirstFrame 1\n"
              "LastFrame 3\n"
              "FrameStep 1\n"
              "FramesPerSecond 30.000000\n"
              "\n"
              "LoadObject C:\\NewTek\\Objects\\Ships\\Hull.lwo\n"
              "ObjectMotion (unnamed)\n"
              "  9\n"
              "  3\n"
              "  0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000\n"
              "  1 0 0.000000 0.000000 0.000000\n"
              "  -2.500000 1.0e+01 4 90.000000 0.000000 0.000000 1 1 1\n"
              "  2 0 0.0 0.0 0.0\n"
              "  0 0 -6 0 0 0 1 1 1\n"
              "  3 0 0 0 0\n"
              "EndBehavior 1\n"
              "ShadowOptions 7\n"
              "\n"
              "AddNullObject Mount\n"
              "ObjectMotion (unnamed)\n"
              "  9\n"
              "  3\n"
              "  1 2 3 0 0 0 1 1 1\n"
              "  1 0 0 0 0\n"
              "  1 2 3 0 0 0 1 1 1\n"
              "  2 0 0 0 0\n"
              "  1 2 3 0 0 0 1 1 1\n"
              "  3 0 0 0 0\n"
              "EndBehavior 1\n"
              "ParentObject 1\n"
              "PivotPoint 0.5 -1 2\n"
              "\n"
              "LoadObject Objects/HULL.LWO\n"
              "ObjectMotion (unnamed)\n"
              "  9\n"
              "  3\n"
              "  7 0 0 0 0 0 1 1 1\n"
              "  1 0 0 0 0\n"
              "  7 0 0 0 0 0 1 1 1\n"
              "  2 0 0 0 0\n"
              "  7 0 0 0 0 0 1 1 1\n"
              "  3 0 0 0 0\n"
              "EndBehavior 1\n"
              "\n"
              "AmbientColor 255 255 255\n"
              "AmbIntensity 0.250000\n"
              "\n"
              "AddLight\n"
              "LightName Light\n"
              "ShowLight 0 7\n"
              "LightMotion (unnamed)\n"
              "  9\n"
              "  1\n"
              "  0 0 0 0 0 0 1 1 1\n"
              "  0 0 0 0 0\n"
              "EndBehavior 1\n"
              "ParentObject 2\n"
              "\n"
              "ShowCamera 1 2\n"
              "CameraMotion (unnamed)\n"
              "  9\n"
              "  1\n"
              "  0 0 -10 0 0 0 1 1 1\n"
              "  0 0 0 0 0\n"
              "EndBehavior 1\n");
    scene = lwLoadSceneFile(nullptr, "hand", nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->objectCount, 3);
    // The directory is dropped for backslashes and for slashes, and the case of the name is kept.
    EXPECT_STREQ(scene->names[0], "Hull.lwo");
    EXPECT_STREQ(scene->names[1], "Mount");
    // Hull.lwo and HULL.LWO came with different directories and different case, and still count as
    // the same model.
    EXPECT_STREQ(scene->names[2], "HULL.LWO-1");
    EXPECT_EQ(scene->shared[2], 0);
    // The file's own directories are replaced by the mapped one plus "obj/".
    const std::vector<std::string> paths = {"scenes/obj/Hull.lwo"};
    EXPECT_EQ(loadedPaths(), paths) << "the null object and the copy load nothing";
    EXPECT_EQ(scene->parents[0], kLwRoot);
    EXPECT_EQ(scene->parents[1], 0);
    EXPECT_EQ(scene->parents[2], kLwRoot) << "the light's parent line is not the copy's";

    const LwClip& clip = scene->clips[0];
    EXPECT_EQ(clip.frameCount, 3);
    // 1000 / 30 is 33.3, and the fraction is dropped.
    EXPECT_EQ(clip.msPerFrame, 33u);
    EXPECT_EQ(clip.flags, kLwClipTimed);
    EXPECT_VEC_NEAR(clip.frames[0].positions[0], 0, 0, 0, 1e-5f);
    // Index 1 is frame 2 of the file, because the clip starts at frame 1.
    EXPECT_VEC_NEAR(clip.frames[1].positions[0], -2.5f, 10, 4, 1e-5f);
    EXPECT_VEC_NEAR(clip.frames[2].positions[0], 0, 0, -6, 1e-5f);
    // Frame 2's heading of 90 degrees: Ry(90) turns x toward -z.
    EXPECT_NEAR(clip.frames[1].matrices[0].m[0], 0.0f, 1e-5f);
    // The sine of 90 degrees stands at m[2] and its negative at m[6]. With the opposite sense of
    // rotation the two signs would be swapped.
    EXPECT_NEAR(clip.frames[1].matrices[0].m[2], 1.0f, 1e-5f);
    EXPECT_NEAR(clip.frames[1].matrices[0].m[6], -1.0f, 1e-5f);
    EXPECT_VEC_NEAR(clip.frames[2].positions[1], 1, 2, 3, 1e-5f);
    // The copy has its own motion, standing at x = 7 while the hull it was copied from moves.
    EXPECT_VEC_NEAR(clip.frames[1].positions[2], 7, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(scene->objects[1]->pivot, 0.5f, -1, 2, 1e-5f);
}

}  // namespace
