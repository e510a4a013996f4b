// A space object drawn by the per-frame drawing at two distances into a
// software view, compared byte for byte; an object of two detail levels
// drawn through its scenes as it moves away and back.
#include <string>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/poly_fixture.h"
#include "krx/files/db.h"
#include "lwob/lwob_writer.h"
#include "objdir/objdir_writer.h"
#include "png/png_writer.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "support/scene_loading.h"

namespace {

class ObjframeRenderTest : public e3dtest::PolyViewTest {};

TEST_F(ObjframeRenderTest, AnObjectAtTwoDistances) {
    useTempDir();
    lwobwriter::Model model;
    lwobwriter::Surface& rock = model.surface("Rock");
    rock.red = 180, rock.green = 120, rock.blue = 60;
    lwobwriter::addSphere(model, "Rock", {0, 0, 0}, {20, 20, 20}, 10, 8);
    tmp.write("rock.lwo", lwobwriter::encode(model));
    makeView(64, 48);
    lightSetAmbient(0.4f);
    lightCreate(1.0f, -300.0f, 400.0f, -200.0f);
    spaceResetLocation();
    SpaceObject* objects[2] = {};
    const float at[2][3] = {{-25, 0, 80}, {40, 5, 240}};
    for (int i = 0; i < 2; ++i) {
        objects[i] = objmgrAlloc();
        objects[i]->type = kObjAsteroid;
        objects[i]->object = objectLoad("rock.lwo", "");
        ASSERT_NE(objects[i]->object, nullptr);
        objectSetPosition(objects[i]->object, at[i][0], at[i][1], at[i][2]);
    }
    bitmapEndFrame();
    polySetCamera();
    for (SpaceObject* o : objects) EXPECT_EQ(objmgrPrepareObject(o), 1);
    // The drawn rectangles: the far one is smaller.
    const int nearWidth = objects[0]->rectRight - objects[0]->rectLeft;
    const int farWidth = objects[1]->rectRight - objects[1]->rectLeft;
    EXPECT_GT(nearWidth, farWidth);
    EXPECT_GT(farWidth, 2);
    EXPECT_MATCHES_REFERENCE("space/object_two_distances.png",
                             pngwriter::encodeGrey(pixels.data(), width, height, width));
    objmgrDeleteAll();
}

// The near level's model is a wide slab, the far level's a tall one: the
// drawn rectangle tells which level a frame drew.
TEST_F(ObjframeRenderTest, AnObjectDrawnThroughItsDetailLevels) {
    useTempDir();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    testsupport::installGameSceneLoading();
    objdirtool::ObjectDirectory d;
    std::string error;
    ASSERT_TRUE(
        objdirtool::parse("directory slab\nobj Type: asteroid\n"
                          "obj animation: default:slab_spin.lws\n"
                          "obj range: far:200\nobj range: near:0\n"
                          "model near/slab\nsurface Rock colour 200 60 40\n"
                          "box Rock 0 0 0 60 12 12\nend\n"
                          "model far/slab\nsurface Rock colour 40 60 200\n"
                          "box Rock 0 0 0 12 60 12\nend\n"
                          "scene near/slab_spin 0 5 slab\nscene far/slab_spin 0 5 slab\n",
                          &d, &error))
        << error;
    ASSERT_TRUE(objdirtool::write(d, tmp.path(), &error)) << error;
    objmgrScanObjects();
    makeView(128, 96);
    lightSetAmbient(0.5f);
    spaceResetLocation();
    SpaceObject* o = objmgrCreate("slab", 0, 0, 100);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->levelCount, 2);
    LwScene* nearScene = o->levelScenes[0];
    LwScene* farScene = o->levelScenes[1];
    ASSERT_NE(nearScene, farScene);
    nearScene->clips[0].currentFrame = 3;

    // One frame at depth z: the level drawn (wide: near, tall: far) and the
    // level current afterwards.
    struct Frame {
        float z;
        bool drewNear;
        LwScene* after;
    } frames[] = {
        {100, true, nearScene},  // near: stays
        {300, true, farScene},   // far: the switch shows from the next frame
        {300, false, farScene}, {120, false, nearScene},  // back within 200
        {120, true, nearScene},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        const Frame& f = frames[i];
        objectSetPosition(o->object, 0, 0, f.z);
        pixels.assign(pixels.size(), kClear);
        bitmapEndFrame();
        polySetCamera();
        ASSERT_EQ(objmgrPrepareObject(o), 1) << "frame " << i;
        const int w = o->rectRight - o->rectLeft, h = o->rectBottom - o->rectTop;
        ASSERT_GT(w, 2) << "frame " << i;
        ASSERT_GT(h, 2) << "frame " << i;
        EXPECT_EQ(w > h, f.drewNear) << "frame " << i << ": " << w << " x " << h;
        int drawn = 0;
        for (u8 p : pixels) drawn += p != kClear;
        EXPECT_GT(drawn, 0) << "frame " << i;
        EXPECT_EQ(o->scene, f.after) << "frame " << i;
    }
    // The far level took over at the clip and frame the near one had reached.
    EXPECT_EQ(farScene->currentClip, 0);
    EXPECT_EQ(farScene->clips[0].currentFrame, 3);
    objmgrDeleteAll();
    objmgrFreeCatalogue();
    db_close_all();
}

// The near level's clip runs 8 frames, the far level's 4: the far level
// takes over at the frame the near one reached, held to its own last one.
TEST_F(ObjframeRenderTest, ALevelSwitchHoldsTheFrameToTheShorterClip) {
    useTempDir();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    testsupport::installGameSceneLoading();
    objdirtool::ObjectDirectory d;
    std::string error;
    ASSERT_TRUE(
        objdirtool::parse("directory slab\nobj Type: asteroid\n"
                          "obj animation: default:slab_spin.lws\n"
                          "obj range: far:200\nobj range: near:0\n"
                          "model near/slab\nbox Rock 0 0 0 60 12 12\nend\n"
                          "model far/slab\nbox Rock 0 0 0 12 60 12\nend\n"
                          "scene near/slab_spin 0 7 slab\nscene far/slab_spin 0 3 slab\n",
                          &d, &error))
        << error;
    ASSERT_TRUE(objdirtool::write(d, tmp.path(), &error)) << error;
    objmgrScanObjects();
    makeView(128, 96);
    spaceResetLocation();
    SpaceObject* o = objmgrCreate("slab", 0, 0, 300);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->levelCount, 2);
    LwScene* nearScene = o->levelScenes[0];
    LwScene* farScene = o->levelScenes[1];
    ASSERT_EQ(nearScene->clips[0].frameCount, 8);
    ASSERT_EQ(farScene->clips[0].frameCount, 4);
    nearScene->clips[0].currentFrame = 6;
    for (int frame = 0; frame < 2; ++frame) {  // the switch, then a frame drawn on the far level
        bitmapEndFrame();
        polySetCamera();
        ASSERT_EQ(objmgrPrepareObject(o), 1) << "frame " << frame;
        EXPECT_EQ(o->scene, farScene) << "frame " << frame;
        EXPECT_EQ(farScene->clips[0].currentFrame, 3) << "frame " << frame;
    }
    objmgrDeleteAll();
    objmgrFreeCatalogue();
    db_close_all();
}

}  // namespace
