/*
 * Steps the ripples of a shield mesh without drawing them and reads the results from the mesh's
 * polygon flags, point lights and use counts. A shield loads from two files: the model, which the
 * fixture writes, and a list of neighbouring polygons, which each test writes in a good or damaged
 * form before calling load. A hit adds a ripple to the record's list, and updates move it outward
 * until it removes itself. The damaged forms must make the load return null and log a reason.
 */
#include "ship/effects/shield.h"

#include <vector>

#include "engine3d/object.h"
#include "krx/core/bytes.h"
#include "lwob/lwob_writer.h"
#include "shell/frameclock.h"
#include "sld/sld_writer.h"
#include "space/space_fixture.h"

namespace {

using spacetest::SpaceTest;

// SetUp writes only shield.lwo; shield.sld must be written by the test before load is called.
class ShieldTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        lwobwriter::addShield(model, {100, 60, 200}, 8, 6);
        dir.write("shield.lwo", lwobwriter::encode(model));
        // With the last tick cleared each shieldUpdate counts as 10 ms, so ticks(r, 10) is 100 ms.
        gameClearLastSimulatedTick();
    }
    ShieldRecord* load() {
        const Point3D at = {0, 0, 0};
        return shieldLoad("shield.lwo", &at);
    }
    static void ticks(ShieldRecord* r, int n) {
        for (int i = 0; i < n; ++i) shieldUpdate(r);
    }
    lwobwriter::Model model;
};

TEST_F(ShieldTest, AHitLightsItsPolygonAndTheRippleDiesOut) {
    dir.write("shield.sld", sldtool::encodeForModel(model));
    ShieldRecord* r = load();
    ASSERT_NE(r, nullptr);
    Object3D* mesh = r->object;
    // A freshly loaded shield is wholly invisible: every polygon carries the hidden flag until a
    // ripple reaches it.
    for (int p = 0; p < mesh->polygonCount; ++p) {
        EXPECT_TRUE(mesh->polygons[p].flags & kShieldHiddenFlag);
        EXPECT_EQ(mesh->polygons[p].kind, 5u);
    }
    shieldHit(nullptr, nullptr, 0, 2);  // a null record is ignored
    shieldHit(nullptr, r, 10, 2);
    ticks(r, 10);  // 100 ms: the first step
    const Polygon3D& hit = mesh->polygons[10];
    for (int v = 0; v < hit.vertexCount; ++v) {
        const float shade = mesh->pointLight[hit.indices[v]];
        EXPECT_GE(shade, 0.25f);
        EXPECT_LE(shade, 0.75f);
    }
    EXPECT_FALSE(hit.flags & kShieldHiddenFlag);
    // 200 ms on, the interval grows to 133 ms.
    ticks(r, 10);
    EXPECT_EQ(r->ripples->interval, 133);
    // The bound of 2000 updates, 20 seconds of game time, turns a ripple that never ends into a
    // failed check instead of a hang.
    for (int i = 0; i < 2000 && r->ripples; ++i) shieldUpdate(r);
    EXPECT_EQ(shieldRippleCount(r), 0) << "the ripple frees itself at 0 lit polygons";
    for (int p = 0; p < mesh->polygonCount; ++p)
        EXPECT_TRUE(mesh->polygons[p].flags & kShieldHiddenFlag) << p;
    shieldFree(r);
}

// The rule checked after every update: polygonUse[p] equals the number of ripples lighting polygon
// p, and p is shown exactly while that number is above 0. With two ripples on p the count is 2;
// when one moves on it falls to 1 and p must stay visible.
TEST_F(ShieldTest, OverlappingRipplesKeepASharedPolygonShown) {
    dir.write("shield.sld", sldtool::encodeForModel(model));
    ShieldRecord* r = load();
    ASSERT_NE(r, nullptr);
    shieldHit(nullptr, r, 10, 2);
    ticks(r, 10);
    // The same polygon again, 100 ms later, so that the two ripples cover common ground.
    shieldHit(nullptr, r, 10, 2);
    bool sawShared = false;
    for (int i = 0; i < 3000 && r->ripples; ++i) {
        shieldUpdate(r);
        for (int p = 0; p < r->object->polygonCount; ++p) {
            const bool shown = !(r->object->polygons[p].flags & kShieldHiddenFlag);
            int lighting = 0;
            // Counted afresh from the ripples' own marks, independently of the stored use count it
            // is compared with.
            for (ShieldRipple* q = r->ripples; q; q = q->next) lighting += q->polygonMarks[p] > 0;
            ASSERT_EQ(shown, lighting > 0) << p;
            ASSERT_EQ(r->polygonUse[p], lighting) << p;
            sawShared = sawShared || lighting == 2;
        }
    }
    // Without this the test could pass with ripples that never met on a polygon.
    EXPECT_TRUE(sawShared);
    shieldFree(r);
}

TEST_F(ShieldTest, DamagedNeighbourFilesMeanNoShield) {
    const sldtool::PointLists good = sldtool::neighbourLists(model);
    sldtool::PointLists badIndex = good;
    // Valid indices end at size - 1, so size itself is the first one out of range.
    badIndex[3].push_back(static_cast<u16>(model.polygons.size()));
    sldtool::PointLists repeated = good;  // a neighbour twice in one point's list
    repeated[3].push_back(good[3][0]);
    sldtool::PointLists overlong = good;  // more neighbours than the mesh has polygons
    // Adds size + 1 entries, and the last wraps round to 0, so each index is valid by itself and
    // only the list as a whole is wrong.
    for (size_t p = 0; p <= model.polygons.size(); ++p)
        overlong[5].push_back(static_cast<u16>(p % model.polygons.size()));
    std::vector<u8> hugeCount = sldtool::encodeForModel(model);
    // Overwrites four bytes after the first two with the largest signed 32-bit value, far more
    // entries than the file can hold.
    storeBe32(hugeCount.data() + 2, 0x7FFFFFFF);
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        const char* message;
    };
    const std::vector<u8> whole = sldtool::encodeForModel(model);
    const Case cases[] = {
        {"too few points", sldtool::encode(good, good, model.points.size() - 1),
         "number of points"},
        {"a polygon beyond the mesh", sldtool::encode(badIndex, good, model.points.size()),
         "Damaged"},
        {"a count beyond the file", hugeCount, "Damaged"},
        {"a repeated neighbour", sldtool::encode(repeated, good, model.points.size()), "Damaged"},
        {"a list longer than the mesh", sldtool::encode(overlong, good, model.points.size()),
         "Damaged"},
        {"cut short",
         std::vector<u8>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
         "Damaged"},
        {"empty", {}, "number of points"},
    };
    // The log is emptied before each load so that a message left by an earlier case cannot satisfy
    // this one.
    for (const Case& c : cases) {
        spacetest::debugLog().clear();
        dir.write("shield.sld", c.bytes);
        EXPECT_EQ(load(), nullptr) << c.what;
        EXPECT_TRUE(logHas(c.message)) << c.what << ": " << spacetest::debugLog();
    }
    spacetest::debugLog().clear();
    // A missing file has its own message, unlike the empty one in the table, which opens but fails
    // the point count.
    std::remove(dir.file("shield.sld").c_str());
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(logHas("Couldn't open shield object file shield.sld"));
}

}  // namespace
