// A ripple frame on a shield mesh, drawn through the polygon pipeline's
// translucent queue into a software view and compared byte for byte.
#include <vector>

#include "engine3d/poly_fixture.h"
#include "krx/files/db.h"
#include "lwob/lwob_writer.h"
#include "png/png_writer.h"
#include "shell/frameclock.h"
#include "ship/effects/shield.h"
#include "sld/sld_writer.h"

namespace {

class ShieldRenderTest : public e3dtest::PolyViewTest {};

TEST_F(ShieldRenderTest, ARippleFrameThroughTheTranslucentQueue) {
    useTempDir();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    lwobwriter::Model model;
    lwobwriter::addShield(model, {30, 20, 40}, 10, 8);
    tmp.write("shield.lwo", lwobwriter::encode(model));
    tmp.write("shield.sld", sldtool::encodeForModel(model));
    makeView(64, 48);
    const Point3D at = {0, 0, 90};
    ShieldRecord* r = shieldLoad("shield.lwo", &at);
    ASSERT_NE(r, nullptr);
    // Nothing is drawn before a hit.
    shieldDraw(r);
    transFlush();
    for (u8 p : pixels) ASSERT_EQ(p, kClear);
    // The polygon nearest the camera's line of sight, on the near side.
    int hit = 0;
    for (int p = 0; p < r->object->polygonCount; ++p)
        if (r->object->polygons[p].centre.z < r->object->polygons[hit].centre.z) hit = p;
    shieldHit(nullptr, r, hit, 2);
    gameClearLastSimulatedTick();                  // 10 ms steps
    for (int i = 0; i < 21; ++i) shieldUpdate(r);  // lit, then one ring out
    bitmapEndFrame();
    polySetCamera();
    shieldDraw(r);
    transFlush();
    int changed = 0;
    for (u8 p : pixels) changed += p != kClear;
    EXPECT_GT(changed, 10);
    EXPECT_MATCHES_REFERENCE("space/shield_ripple.png",
                             pngwriter::encodeGrey(pixels.data(), width, height, width));
    shieldFree(r);
    db_close_all();
}

}  // namespace
