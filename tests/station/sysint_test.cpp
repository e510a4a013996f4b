// The star map: the cursor's cells, the segment clipping, the walls' sides,
// the order of next and previous system and the local level's ships as
// tables; the mouse machine (a quick click arms, a second picks, a slow
// click never picks, a click outside disarms, a drag released in motion
// spins on and one released at rest stays still); the cursor through the
// grid with and without Shift; selection moves kept to the grid; the
// camera's reset on a new level or new flags; hot-spot objects made on
// first use; picks at the local level; a course planet outside the
// preview refused.
#include "station/sysint.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/sprite3d.h"
#include "krx/core/debug.h"
#include "map_fixture.h"
#include "ship/core/ship.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "support/debug_capture.h"

namespace stationtest {
namespace {

using testsupport::captureDebugOutput;
using testsupport::debugLog;

constexpr int kViewX = 100, kViewY = 80, kViewWidth = 200, kViewHeight = 150;
constexpr u32 kSectorFlags = 0x7002;
constexpr u32 kGalaxyFlags = 0x7001;
constexpr u32 kSystemFlags = 0x70A4;
constexpr u32 kLocalFlags = 0x7FF0;
constexpr float kPiF = 3.14159265f;

class SysintTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        ship = iconShip("Valiant", {0.0f, 0.0f, 0.0f});
    }
    void TearDown() override {
        sysintClose();
        MapTest::TearDown();
    }
    void open() { sysintOpen(ship, kViewX, kViewY, kViewWidth, kViewHeight, nullptr); }
    // One pass of a station loop: time goes on, then the map's step.
    int pass(u32 ms = 40) {
        dev->clock.advance(ms);
        return sysintSetView(ship, flags);
    }
    void mouse(int x, int y, bool down) { mouseAt(kViewX, kViewY, x, y, down); }
    // A click released after `ms` (passes of 40 ms), at (x, y); the states
    // of the press's pass and of the release's pass.
    std::pair<int, int> click(int x, int y, u32 ms = 40) {
        mouse(x, y, true);
        const int pressed = pass();
        for (u32 t = 40; t < ms; t += 40) pass();
        mouse(x, y, false);
        return {pressed, pass()};
    }

    ShipRecord* ship = nullptr;
    u32 flags = kSectorFlags;
};

// ---- tables -------------------------------------------------------------------------------

TEST(SysintTables, CursorCellsTruncateTowardZeroAndStayInTheGrid) {
    struct Case {
        float hit;
        int cell;
        const char* why;
    } cases[] = {
        {-7.5f, 0, "the centre of cell 0"},
        {0.5f, 8, "the centre of cell 8"},
        {7.5f, 15, "the centre of cell 15"},
        {-8.0f, 0, "the grid's edge: -8.5 kept to -8"},
        {8.0f, 15, "the far edge: 7.5 truncated to 7"},
        {100.0f, 15, "far outside: kept to 7"},
        {-100.0f, 0, "far outside: kept to -8"},
        {-0.25f, 8, "-0.75 truncates toward zero to 0, not down to -1"},
        {-0.6f, 7, "-1.1 truncates to -1"},
        {3.9f, 11, "3.4 truncates to 3"},
        {-3.9f, 4, "-4.4 truncates to -4"},
    };
    for (const Case& c : cases) EXPECT_EQ(sysintCursorCell(c.hit, 8.0f), c.cell) << c.why;
    // The same at another radius: a hit scales with it.
    EXPECT_EQ(sysintCursorCell(0.5f * 1000.0f, 8000.0f), 8);
    EXPECT_EQ(sysintCursorCell(-7.5f * 1000.0f, 8000.0f), 0);
}

TEST(SysintTables, SegmentsClippedToTheCube) {
    struct Case {
        Point3D a, b;
        bool visible;
        Point3D ca, cb;
        const char* why;
    } cases[] = {
        {{-1, 0, 0}, {1, 2, 3}, true, {-1, 0, 0}, {1, 2, 3}, "inside: unchanged"},
        {{0, 0, 0}, {20, 0, 0}, true, {0, 0, 0}, {8, 0, 0}, "leaving through +x"},
        {{-20, 0, 0}, {20, 0, 0}, true, {-8, 0, 0}, {8, 0, 0}, "through both x faces"},
        {{0, -16, 0}, {0, 0, 16}, true, {0, -8, 8}, {0, -8, 8}, "touching an edge: a point"},
        {{10, 0, 0}, {10, 5, 5}, false, {}, {}, "parallel to x and outside"},
        {{9, 9, 0}, {20, 0, 0}, false, {}, {}, "missing the cube"},
        {{0, 0, -20}, {0, 0, -9}, false, {}, {}, "short of the cube"},
        {{2, 2, 2}, {2, 2, 2}, true, {2, 2, 2}, {2, 2, 2}, "a point inside"},
        {{-12, -12, 0}, {12, 12, 0}, true, {-8, -8, 0}, {8, 8, 0}, "the diagonal"},
    };
    for (const Case& c : cases) {
        Point3D a = c.a, b = c.b;
        ASSERT_EQ(sysintClipSegment(&a, &b, 8.0f), c.visible) << c.why;
        if (!c.visible) continue;
        EXPECT_NEAR(a.x, c.ca.x, 1e-4) << c.why;
        EXPECT_NEAR(a.y, c.ca.y, 1e-4) << c.why;
        EXPECT_NEAR(a.z, c.ca.z, 1e-4) << c.why;
        EXPECT_NEAR(b.x, c.cb.x, 1e-4) << c.why;
        EXPECT_NEAR(b.y, c.cb.y, 1e-4) << c.why;
        EXPECT_NEAR(b.z, c.cb.z, 1e-4) << c.why;
    }
}

TEST(SysintTables, TheWallsLieOnTheFarSide) {
    struct Case {
        Point3D camera;
        u32 flags;
        float x, y, z;
        const char* why;
    } cases[] = {
        {{0, 0, -28}, 0, -8, -8, 8, "the usual camera, in front"},
        {{-9, 0, -28}, 0, 8, -8, 8, "beyond -radius on x: the x wall at +radius"},
        {{-8, -8, 8}, 0, -8, -8, 8, "on the planes themselves: the usual sides"},
        {{0, -20, 0}, 0, -8, 8, 8, "below the cube"},
        {{0, 0, 9}, 0, -8, -8, -8, "behind the cube"},
        {{-20, -20, 20}, kMapCentred, 0, 0, 0, "centred: all at 0"},
    };
    for (const Case& c : cases) {
        float sides[3] = {};
        sysintWallSides(c.camera, 8.0f, c.flags, sides);
        EXPECT_EQ(sides[0], c.x) << c.why;
        EXPECT_EQ(sides[1], c.y) << c.why;
        EXPECT_EQ(sides[2], c.z) << c.why;
    }
}

TEST(SysintTables, BodiesOnTheirOrbitsOrAtTheirRecordsPlaces) {
    // At date 0 a body on a circle is at its apoapsis: its centre plus
    // (0, 0, a) for untilted axes.
    const float nan = std::nanf("");
    struct Body {
        int parent;
        Point3D place;
        float a, b, period;
    };
    const Body bodies[] = {
        {-1, {5, 6, 7}, 0, 0, 0},         // 0: a sun without axes or period
        {0, {1, 1, 1}, 1000, 1000, 100},  // 1: a planet
        {1, {2, 2, 2}, 10, 10, 50},       // 2: its moon
        {1, {9, 9, 9}, 0, 0, 50},         // 3: a moon without axes
        {0, {3, 4, 5}, 1000, 1000, nan},  // 4: a period that is not a number
        {0, {3, 4, 6}, nan, 1000, 100},   // 5: an axis that is not a number
        {0, {3, 4, 7}, 10, 20, 100},      // 6: a < b
        {0, {3, 4, 8}, 1000, 1000, 0},    // 7: no period
        {9, {0, 0, 0}, 10, 10, 10},       // 8: parents in a loop
        {8, {0, 0, 0}, 10, 10, 10},       // 9
        {10, {0, 0, 0}, 10, 10, 10},      // 10: its own parent
        {40, {0, 0, 0}, 10, 10, 10},      // 11: a parent beyond the records
    };
    std::vector<PlanetRecord> records(std::size(bodies));
    for (size_t i = 0; i < records.size(); ++i) {
        records[i] = PlanetRecord{};
        records[i].parent = bodies[i].parent;
        records[i].position = bodies[i].place;
        records[i].orbitA = bodies[i].a;
        records[i].orbitB = bodies[i].b;
        records[i].period = bodies[i].period;
    }
    struct Case {
        int index;
        Point3D place;
        const char* why;
    } cases[] = {
        {0, {5, 6, 7}, "no orbit: the record's place"},
        {1, {5, 6, 1007}, "about the sun's place"},
        {2, {5, 6, 1017}, "about the planet's place at the date"},
        {3, {5, 6, 1007}, "no axes: at its centre, the planet"},
        {4, {3, 4, 5}, "a period that is not a number: the record's place"},
        {5, {3, 4, 6}, "an axis that is not a number: the record's place"},
        {6, {3, 4, 7}, "no focus: the record's place"},
        {7, {3, 4, 8}, "no period: the record's place"},
        {8, {0, 0, 90}, "a loop ends after nine bodies at the system's centre"},
        {10, {0, 0, 10}, "its own parent: about the system's centre"},
        {11, {0, 0, 10}, "no such parent: about the system's centre"},
    };
    for (const Case& c : cases) {
        const Point3D p =
            sysintBodyPosition(records.data(), static_cast<int>(records.size()), c.index, 0.0);
        EXPECT_NEAR(p.x, c.place.x, 1e-3) << c.why;
        EXPECT_NEAR(p.y, c.place.y, 1e-3) << c.why;
        EXPECT_NEAR(p.z, c.place.z, 1e-3) << c.why;
    }
}

TEST(SysintTables, NextAndPreviousSystemInTheirOrder) {
    // Cells are counted as y x 256 + x x 16 + z; the map is read by its
    // own index z x 256 + y x 16 + x.
    auto at = [](int x, int y, int z) { return static_cast<size_t>(z * 256 + y * 16 + x); };
    std::vector<i32> map(4096, -1);
    map[at(1, 0, 0)] = 5;     // order 16
    map[at(0, 0, 3)] = 5;     // order 3
    map[at(2, 7, 1)] = 5;     // order 7 x 256 + 32 + 1
    map[at(15, 15, 15)] = 5;  // order 4095
    struct Case {
        i32 from[3];
        int direction;
        i32 to[3];
        const char* why;
    } cases[] = {
        {{0, 0, 0}, 1, {0, 0, 3}, "z counts first"},
        {{0, 0, 3}, 1, {1, 0, 0}, "then x"},
        {{1, 0, 0}, 1, {2, 7, 1}, "then y"},
        {{2, 7, 1}, 1, {15, 15, 15}, "to the last cell"},
        {{15, 15, 15}, 1, {0, 0, 3}, "wrapping at 4096"},
        {{0, 0, 3}, -1, {15, 15, 15}, "backwards, wrapping at 0"},
        {{2, 7, 1}, -1, {1, 0, 0}, "backwards"},
    };
    for (const Case& c : cases) {
        i32 cell[3] = {c.from[0], c.from[1], c.from[2]};
        EXPECT_TRUE(sysintStepSystem(map.data(), cell, c.direction)) << c.why;
        EXPECT_EQ(std::vector<i32>(cell, cell + 3), std::vector<i32>(c.to, c.to + 3)) << c.why;
    }
    // An empty sector keeps the cell; a lone system leads to itself.
    std::vector<i32> empty(4096, -1);
    i32 cell[3] = {4, 5, 6};
    EXPECT_FALSE(sysintStepSystem(empty.data(), cell, 1));
    EXPECT_EQ(std::vector<i32>(cell, cell + 3), (std::vector<i32>{4, 5, 6}));
    empty[at(4, 5, 6)] = 1;
    EXPECT_TRUE(sysintStepSystem(empty.data(), cell, -1));
    EXPECT_EQ(std::vector<i32>(cell, cell + 3), (std::vector<i32>{4, 5, 6}));
}

TEST_F(SysintTest, TheLocalLevelLeavesOutHiddenShipsTheCameraAndOtherSystems) {
    struct Case {
        const char* name;
        u32 flags;
        i32 system;  // x of its star system
        bool shown;
        const char* why;
    } cases[] = {
        {"Raider", 0, 0, true, "a ship here"},
        {"Raider", kShipCloaking | kShipVisible | kShipRedAlert, 0, true, "other flags"},
        {"Raider", kShipDying, 0, false, "dying (0x1)"},
        {"Raider", kShipCloaked, 0, false, "cloaked (0x4)"},
        {"Raider", kShipHidden, 0, false, "hidden (0x400000)"},
        {"Raider", kShipDeleted, 0, false, "deleted (0x2000000)"},
        {"Raider", kShipUnscannable, 0, false, "unscannable (0x10000000)"},
        {"External Camera", 0, 0, false, "the camera"},
        {"EXTERNAL camera", 0, 0, false, "the camera in any case"},
        {"Raider", 0, 1, false, "another star system"},
    };
    for (const Case& c : cases) {
        ShipRecord* s = makeShip(c.name);
        s->flags = c.flags;
        s->location.system[0] = c.system;
        EXPECT_EQ(sysintShowsShip(s), c.shown) << c.why;
    }
}

// ---- the mouse --------------------------------------------------------------------------

TEST_F(SysintTest, AQuickClickArmsASecondPicksASlowOneNeverAndOutsideDisarms) {
    open();
    EXPECT_EQ(pass(), kMapIdle);
    // The first quick click arms the map without picking.
    std::pair<int, int> states = click(100, 75);
    EXPECT_EQ(states.first, kMapTurning);  // a press inside starts a drag
    EXPECT_EQ(states.second, kMapArmed);
    EXPECT_TRUE(sysintArmed());
    void* item = nullptr;
    int kind = 0;
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(item, nullptr) << "arming picks nothing";
    EXPECT_EQ(pass(), kMapIdle) << "3 lasts one step";

    // A slow click never picks.
    states = click(100, 75, 200);
    EXPECT_EQ(states.second, kMapIdle);
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(item, nullptr);

    // The second quick click picks the cursor's cell.
    states = click(100, 75);
    EXPECT_EQ(states.second, kMapPicked);
    sysintGetSelection(&item, &kind);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(kind, 2);
    int cursor[3];
    sysintGetCursor(cursor);
    const auto* s = static_cast<const MapSelection*>(item);
    EXPECT_EQ(std::vector<i32>(s->system, s->system + 3), std::vector<i32>(cursor, cursor + 3));
    EXPECT_EQ(s->planet, -1);
    EXPECT_EQ(pass(), kMapIdle);

    // A press in the window outside the view disarms.
    mouse(-30, 20, true);
    EXPECT_EQ(pass(), kMapDisarmed);
    EXPECT_FALSE(sysintArmed());
    mouse(-30, 20, false);
    EXPECT_EQ(pass(), kMapIdle);
    // A press outside while not armed does nothing.
    mouse(-30, 20, true);
    EXPECT_EQ(pass(), kMapIdle);
    mouse(-30, 20, false);
    pass();
}

TEST_F(SysintTest, ADragReleasedInMotionSpinsOnAndOneAtRestStaysStill) {
    open();
    pass();
    struct Case {
        std::vector<int> moves;  // x steps of the held mouse, one a pass
        int spin;                // the pan left after the release
        const char* why;
    } cases[] = {
        {{4, 4, 4, 4, 6}, 6, "released in motion: the last step's speed"},
        {{4, 4, 4, 4, 0}, 0, "at rest before the release: still"},
    };
    for (const Case& c : cases) {
        int x = 60;
        mouse(x, 75, true);
        EXPECT_EQ(pass(), kMapTurning) << c.why;
        for (int step : c.moves) {
            x += step;
            mouse(x, 75, true);
            EXPECT_EQ(pass(), kMapTurning) << c.why;
        }
        mouse(x, 75, false);
        EXPECT_EQ(pass(), kMapIdle) << c.why;
        int dx = -1, dy = -1;
        sysintGetPan(&dx, &dy);
        EXPECT_EQ(dx, c.spin) << c.why;
        EXPECT_EQ(dy, 0) << c.why;
    }
    // A spin turns the camera every step at its distance.
    sysintPan(20, 0);
    const float before = sysintCameraDistance();
    pass();
    pass();
    EXPECT_NEAR(sysintCameraDistance(), before, 1e-3f);
    // A short drag released within 125 ms is a click (it arms).
    sysintPan(0, 0);
    mouse(60, 75, true);
    pass();
    mouse(70, 75, true);
    pass(40);
    mouse(70, 75, false);
    EXPECT_EQ(pass(40), kMapArmed);
    int dx = -1, dy = -1;
    sysintGetPan(&dx, &dy);
    EXPECT_EQ(dx, 0) << "the click replaces the spin";
}

TEST_F(SysintTest, TheArmedCursorFollowsTheMouseInHeightOrWithShiftInDepth) {
    ship->location.system[0] = 8;
    ship->location.system[1] = 8;
    ship->location.system[2] = 3;
    open();
    pass();
    int cursor[3];
    sysintGetCursor(cursor);
    EXPECT_EQ(std::vector<int>(cursor, cursor + 3), (std::vector<int>{8, 8, 3}))
        << "unarmed, the cursor is the selection cell";
    click(100, 75);
    ASSERT_TRUE(sysintArmed());
    // The camera sits at (0, 0, -28) looking along +z; a pixel (dx, dy) from
    // the view's centre looks along (dx / s, -dy / s, 1).
    const float s = kViewWidth / (2.0f * std::tan(kPiF / 6.0f));
    auto cellOf = [](float h) {
        float j = h / 16.0f * 16.0f - 0.5f;
        j = std::fmax(-8.0f, std::fmin(7.0f, j));
        return static_cast<int>(std::trunc(j)) + 8;
    };
    struct Case {
        int dx, dy;
        bool shifted;
        const char* why;
    } cases[] = {
        {30, -20, false, "up and right: x and y move, z stays"},
        {-45, 35, false, "down and left"},
        {25, 30, true, "with Shift: x and z move, y stays"},
        {-10, -40, true, "with Shift, looking up"},
        {95, 0, false, "at the view's right edge: kept at the grid's edge"},
    };
    for (const Case& c : cases) {
        sysintGetCursor(cursor);
        const std::vector<int> before(cursor, cursor + 3);
        shift(c.shifted);
        mouse(100 + c.dx, 75 + c.dy, false);
        pass();
        sysintGetCursor(cursor);
        std::vector<int> expected = before;
        const float dirX = c.dx / s, dirY = -c.dy / s;
        if (!c.shifted) {
            const float t = (before[2] - 7.5f) + 28.0f;  // to the plane z = c(z)
            expected[0] = cellOf(t * dirX);
            expected[1] = cellOf(t * dirY);
        } else {
            const float t = (before[1] - 7.5f) / dirY;  // to the plane y = c(y)
            expected[0] = cellOf(t * dirX);
            expected[2] = cellOf(-28.0f + t);
        }
        EXPECT_EQ(std::vector<int>(cursor, cursor + 3), expected) << c.why;
    }
    shift(false);
}

// ---- selection, levels and the camera -----------------------------------------------------

TEST_F(SysintTest, SelectionMovesStayInTheGridAndReportAPick) {
    ship->location.system[0] = 14;
    ship->location.system[1] = 1;
    ship->location.system[2] = 7;
    open();
    pass();
    struct Case {
        int dx, dy, dz;
        std::vector<i32> cell;
        const char* why;
    } cases[] = {
        {1, 0, 0, {15, 1, 7}, "one to the right"},
        {1, 0, 0, {15, 1, 7}, "kept at 15"},
        {0, -5, 0, {15, 0, 7}, "kept at 0"},
        {-20, 20, -3, {0, 15, 4}, "far in every direction"},
    };
    for (const Case& c : cases) {
        sysintMoveSelection(c.dx, c.dy, c.dz);
        EXPECT_EQ(pass(), kMapPicked) << c.why;
        void* item = nullptr;
        int kind = 0;
        sysintGetSelection(&item, &kind);
        ASSERT_NE(item, nullptr) << c.why;
        const auto* s = static_cast<const MapSelection*>(item);
        EXPECT_EQ(kind, 2) << c.why;
        EXPECT_EQ(std::vector<i32>(s->system, s->system + 3), c.cell) << c.why;
        EXPECT_EQ(pass(), kMapIdle) << c.why;
    }
    // At the galaxy level the sector moves.
    flags = kGalaxyFlags;
    pass();
    sysintMoveSelection(0, 0, 2);
    EXPECT_EQ(pass(), kMapPicked);
    void* item = nullptr;
    int kind = 0;
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(static_cast<const MapSelection*>(item)->sector[2], 2);
    // The system level has no selection cell: nothing moves.
    flags = kSystemFlags;
    pass();
    pass();
    sysintMoveSelection(1, 1, 1);
    EXPECT_EQ(pass(), kMapIdle);
}

TEST_F(SysintTest, NextAndPreviousSystemWalkTheSector) {
    open();
    pass();
    const std::vector<i32> map = sectorMap(kKessraSector);
    // The systems of the sector in their order.
    std::vector<std::vector<i32>> order;
    for (int n = 0; n < 4096; ++n) {
        const int y = n >> 8, x = (n >> 4) & 15, z = n & 15;
        if (map[static_cast<size_t>(z * 256 + y * 16 + x)] != -1) order.push_back({x, y, z});
    }
    ASSERT_GE(order.size(), 3u) << "Kessra, Brandt and the generated ones";
    sysintSetLocation(nullptr, kKessraSector, order.back().data());
    sysintSelectNextSystem();
    EXPECT_EQ(pass(), kMapPicked);
    i32 sector[3], system[3];
    sysintGetLocation(sector, system);
    EXPECT_EQ(std::vector<i32>(system, system + 3), order.front()) << "wrapped to the first";
    sysintSelectNextSystem();
    sysintGetLocation(sector, system);
    EXPECT_EQ(std::vector<i32>(system, system + 3), order[1]);
    sysintSelectPrevSystem();
    sysintSelectPrevSystem();
    sysintGetLocation(sector, system);
    EXPECT_EQ(std::vector<i32>(system, system + 3), order.back()) << "wrapped back";
}

TEST_F(SysintTest, TheCameraGoesTo35RadiiOnANewLevelOrNewFlags) {
    open();
    struct Case {
        u32 flags;
        float distance;
        const char* why;
    } cases[] = {
        {kGalaxyFlags, 28.0f, "galaxy: radius 8"},
        {kSectorFlags, 28.0f, "sector: radius 8"},
        {kLocalFlags, 35000.0f, "local near: radius 10000"},
        {(kLocalFlags & ~kMapLocalNear) | kMapLocalFar, 175000.0f, "local far: radius 50000"},
        {kLocalFlags | kMapCentred, 35000.0f, "new flags at the same level"},
    };
    for (const Case& c : cases) {
        flags = c.flags;
        pass();
        EXPECT_NEAR(sysintCameraDistance(), c.distance, c.distance * 1e-5f) << c.why;
        EXPECT_NEAR(sysintReferenceDistance(), c.distance, c.distance * 1e-5f) << c.why;
        // A zoom stays while the flags do.
        sysintZoom(0.5f);
        pass();
        EXPECT_NEAR(sysintCameraDistance(), c.distance * 0.5f, c.distance * 1e-5f) << c.why;
    }
    // The system level: the system's extent + 50000 (Kessra's outer planet:
    // 90000 + sqrt(90000^2 - 80000^2) + its class radius 10000).
    flags = kSystemFlags;
    pass();
    const float extent = 90000.0f + std::sqrt(90000.0f * 90000.0f - 80000.0f * 80000.0f) + 10000.0f;
    EXPECT_NEAR(sysintCameraDistance(), 3.5f * (extent + 50000.0f), 1.0f);
}

TEST_F(SysintTest, HotSpotsAreMadeOnFirstUseAndAMissingOneIsTriedAgain) {
    objmgrScanObjects();  // the same catalogue
    captureDebugOutput();
    open();
    pass();
    int found = 0;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
        if (o->flags & kObjEveryLocation) ++found;
    // Three shadows, the selection and course markers, the cursor box and
    // the ship's cell.
    EXPECT_EQ(found, 7);
    EXPECT_EQ(debugLog().find("Couldn't load"), std::string::npos);
    sysintClose();
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
        EXPECT_FALSE(o->flags & kObjEveryLocation) << "freed with the map";

    // Without the objects: reported every step, nothing made.
    std::filesystem::remove_all(dir.file("objects/npx"));
    objmgrScanObjects();
    open();
    pass();
    pass();
    const std::string log = debugLog();
    size_t count = 0;
    for (size_t at = log.find("Couldn't load npx\n"); at != std::string::npos;
         at = log.find("Couldn't load npx\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(SysintTest, ALocalPickSelectsTheShipUnderTheClick) {
    // Seen from 35000 in front, 3000 to the right is 14.8 pixels from the
    // centre; the icon (20 pixels, frame value 3) is 17 pixels wide.
    ShipRecord* other = iconShip("Raider", {3000.0f, 0.0f, 0.0f});
    flags = kLocalFlags;
    open();
    pass();
    click(100, 75);  // arms
    pass();
    // The icon's hole picks nothing.
    std::pair<int, int> states = click(115, 75);
    EXPECT_EQ(states.second, kMapIdle);
    void* item = nullptr;
    int kind = 0;
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(item, nullptr);
    // Its rim picks the ship.
    pass();
    states = click(120, 75);
    EXPECT_EQ(states.second, kMapPicked);
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(item, other);
    EXPECT_EQ(kind, kMapKindShip);
    // A deleted ship leaves the selection.
    shipCallDeleteCallbacks(other);
    sysintGetSelection(&item, &kind);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(kind, 0);
}

TEST_F(SysintTest, ACoursePlanetOutsideThePreviewNamesNoIcon) {
    captureDebugOutput();
    open();
    flags = kSystemFlags;
    struct Case {
        int planet;
        bool refused;
        const char* why;
    } cases[] = {
        {1, false, "Aveline: an icon of the preview"},
        {4, true, "one past the last record"},
        {57, true, "a script's destination far outside"},
    };
    for (const Case& c : cases) {
        debugLog().clear();
        sysintSetLocation(nullptr, kKessraSector, kKessraSystem);
        sysintSetCourse(1, c.planet);
        pass();
        pass();
        EXPECT_EQ(debugLog().find("Hm, no icon for selected planet\n") != std::string::npos,
                  c.refused)
            << c.why;
    }
    EXPECT_EQ(getPlanetIcon(57, kMapKindPlanetIcon), nullptr);
    EXPECT_NE(getPlanetIcon(1, kMapKindPlanetIcon), nullptr);
    debugLog().clear();
    EXPECT_EQ(getPlanetIcon(1, kMapKindPlanet), nullptr);
    EXPECT_EQ(debugLog(), "Invalid type given to getPlanetIcon\n");
}

}  // namespace
}  // namespace stationtest
