// A space object drawn by the per-frame drawing at two distances into a
// software view, compared byte for byte.
#include <vector>

#include "engine3d/poly_fixture.h"
#include "lwob/lwob_writer.h"
#include "space/world/galaxy.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"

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
    EXPECT_MATCHES_REFERENCE("space/object_two_distances.pgm",
                             testsupport::encodePgm(pixels.data(), width, height, width));
    objmgrDeleteAll();
}

}  // namespace
