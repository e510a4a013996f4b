// The navigation station on the map's fixture: navSetCourse with and
// without a location (its debug line, the course kept to 0-15, the ship's
// warp destination); distances and the warp slider's mapping as tables;
// a drag above the maximum knob; Engage without and with a course; a ship
// deleted before its warp starts; Tab and Shift+Tab through a sector; the
// destination list typed into; a destination in another sector; the
// screen at its three levels against reference pictures.
#include "station/nav.h"
#include "png/png_writer.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "map_fixture.h"
#include "panel_fixture.h"
#include "shell/event.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "station/stations.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "support/debug_capture.h"
#include "support/test_support.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winsys.h"

namespace stationtest {
namespace {

using testsupport::captureDebugOutput;
using testsupport::debugLog;

// One entry per line, a number and its text. SetUp appends this block directly to readoutTexts(),
// without a separator.
const std::string& navTexts() {
    static const std::string texts = R"(62=No system
283=Plot course
284=Engage
285=Warp
286=Warp
287=Navigation
288=Selected
289=Course
290=Location
291=No course
293=Distance
294=parsecs
295=pc
)";
    return texts;
}

// Drives the station from inside its own loop. doNav returns only when the station is left, so the
// test's actions run from a background function that the input poll calls. That function is static
// and finds the fixture through g_test; runNav supplies the step it performs.
class NavTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        useTexts(readoutTexts() + navTexts());
        installPanelFonts(dir);
        writePictures();
        ship = iconShip("Valiant", {0.0f, 0.0f, 0.0f});
        navigation = systemCreate("Navigation", 10);
        shipAddSystem(ship, navigation);
        shipSetPlayerPointer(ship);
        // A Warp resource with 5000 units to draw: the maximum factor is 6.
        ship->primaryGenerator = generatorCreate("Main", 20000, 1.0f, 0, nullptr);
        // The resource is added to the ship and linked to the generator before ship->warp points
        // at it. The link's 5000 units determine the maximum factor that the slider test expects.
        ShipResource* warp = resourceCreate("Warp", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
        shipAddResource(ship, warp);
        warp->ship = ship;
        resourceAttachLink(warp, generatorAddLink(ship->primaryGenerator, 5000, kLinkPrimary),
                           kLinkConnected);
        // The slider opens at this factor; the drag test checks for 4 in its first pass.
        warp->warpFactor = 4.0f;
        ship->warp = warp;
        // The pointer is set before the callback is registered. Polls that come before runNav find
        // no step and do nothing.
        g_test = this;
        input_add_background(tick);
    }
    void TearDown() override {
        // Taken off first, so that no poll during the rest of the teardown reaches a fixture that
        // is going away.
        input_remove_background(tick);
        g_test = nullptr;
        shift(false);
        MapTest::TearDown();
    }

    void writePictures() {
        writeCubePicture(dir, "nav", 640, 480, [](int x, int y) -> u8 {
            // The black opening is 330 x 272 pixels, the size of the navbdr pictures below.
            if (x >= 28 && x < 358 && y >= 54 && y < 326) return 0;
            if (y >= 456) return cubeColour(1, 1, 1);
            // Indices 218 to 220 lie above the cube's last index, 215, so the checkered background
            // uses palette entries that no cubeColour call returns.
            return static_cast<u8>(218 + ((x / 64 + y / 48) % 3));
        });
        // The map buttons: up images light, down images dark, each with a
        // frame.
        writeCubePicture(dir, "guide", 131, 104, [](int x, int y) -> u8 {
            const bool down = (y < 30 && x < 50) || (y >= 59 && y < 80 && x < 50) ||
                              (x >= 56 && x < 76) || (x >= 104 && (y < 20 || (y >= 48 && y < 62)));
            // The grid lines win over the button areas, so they show in up and down images alike.
            const bool edge = x % 24 == 0 || y % 20 == 0;
            if (edge) return cubeColour(0, 0, 0);
            return down ? cubeColour(0, 1, 3) : cubeColour(1, 3, 5);
        });
        writeCubePicture(dir, "navb", 204, 138, [](int x, int y) -> u8 {
            if (x == 0 || y == 0 || y == 52 || y == 104 || x == 105) return cubeColour(0, 0, 0);
            return y < 52 ? cubeColour(3, 2, 0) : cubeColour(5, 4, 1);
        });
        for (const char* name : {"navbdr", "navbdrsl"}) {
            // Index 6 is the terminating zero of "navbdr" but the letter s of "navbdrsl", so the
            // first picture gets the green and the second the orange frame. A renamed picture
            // would need another test here.
            const u8 colour = name[6] ? cubeColour(5, 3, 0) : cubeColour(1, 3, 1);
            writeCubePicture(dir, name, 330, 272, [colour](int x, int y) -> u8 {
                const bool frame = x < 6 || x >= 324 || y < 24 || y >= 266;
                return frame ? colour : 0;
            });
        }
        writeCubePicture(dir, "navslide", 35, 29, [](int x, int y) -> u8 {
            // The outer 3 columns on either side stay 0. The upper 14 rows form one knob in red,
            // the lower 15 the other in green.
            if (x < 3 || x >= 32) return 0;
            return y < 14 ? cubeColour(5, 0, 0) : cubeColour(0, 5, 0);
        });
        writeStripes(dir, "nav_icon", 87, 47, cubeColour(0, 4, 5));
    }

    // Runs the station; `step` in every poll with the pass number until it
    // returns false, then Escape.
    void runNav(const std::function<bool(int pass)>& step) {
        // Both counters start afresh, so a test may run the station more than once.
        passes = 0;
        stepsDone = false;
        this->step = step;
        doNav(ship, navigation);
        // The steps capture locals of the test by reference. Dropping the step as soon as the
        // station returns keeps later polls from calling into variables that no longer exist.
        this->step = nullptr;
    }
    static void tick() {
        if (!g_test || !g_test->step) return;
        // Time moves only here, 40 ms a poll, before the step runs. Waits can therefore be counted
        // in passes: 2000 ms are 50 passes.
        g_test->dev->clock.advance(40);
        windowUpdate();
        // After the last step the clock and the windows still go on, since the station needs
        // further polls to take the Escape, but the step is not called again.
        if (g_test->stepsDone) return;
        // The limit of 1000 passes ends a run whose step never returns false. It is tested first,
        // so the step is not called beyond it.
        const bool more = g_test->passes < 1000 && g_test->step(g_test->passes);
        // Counted after the step, so passes is the number of steps performed: a run that ends in
        // pass 3 leaves 4.
        ++g_test->passes;
        if (!more) {
            g_test->stepsDone = true;
            input_push_key(27);
        }
    }
    std::vector<u8> screen() {
        // The buffer's palette indices are stored as grey levels, so the reference pictures
        // compare indices and a changed palette alone does not show in them.
        const std::vector<u8> b = buffer(fullscreen);
        return pngwriter::encodeGrey(b.data(), 640, 480, 640);
    }
    // The mouse at (x, y) at once, its left button going down or up with
    // the next input poll.
    void mouse(int x, int y, bool down) {
        // The position is in place at once while the button is scripted for the current time. A
        // step therefore checks the effect of a press in a later pass, not in the one that made
        // it.
        placeMouse(x, y);
        script().mouseButtons(dev->clock.now(), down, false);
    }
    static MapSelection selection() {
        void* item = nullptr;
        int kind = 0;
        sysintGetSelection(&item, &kind);
        // Only these kinds are read as a MapSelection. Otherwise the result has -1 for sector and
        // system, which equals no place in the grid, so a comparison fails instead of reading an
        // unrelated item. The copy stays valid when the selection changes.
        return item && (kind == 1 || kind == 2 || kind == 4)
                   ? *static_cast<const MapSelection*>(item)
                   : MapSelection{{0, 0, 0}, {-1, -1, -1}, {-1, -1, -1}, -1};
    }
    // Copies three values, so that EXPECT_EQ compares and prints contents and not addresses; p
    // must point to at least three.
    static std::vector<i32> v3(const i32* p) { return std::vector<i32>(p, p + 3); }

    static inline NavTest* g_test = nullptr;
    ShipRecord* ship = nullptr;
    ShipSystem* navigation = nullptr;
    std::function<bool(int)> step;
    int passes = 0;
    bool stepsDone = false;
};

// ---- tables ---------------------------------------------------------------------------------

TEST(NavTables, DistancesBetweenLocations) {
    // One system is 0.3125 x 3.26 x 0.30674848 = 0.3125 units of the readout.
    constexpr float kSystem = 0.3125f * 3.26f * 0.30674848f;
    // Distances are taken between whole positions, sector times 16 plus system on each axis. Orvel
    // is at 3 * 16 + 5 = 53, 2 * 16 + 6 = 38 and 1 * 16 + 7 = 23; sector 1, system 0 and sector 0,
    // system 15 are 16 and 15, one system apart.
    struct Case {
        i32 fromSector[3], fromSystem[3], toSector[3], toSystem[3];
        float distance;
        const char* why;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, "the same place"},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, kSystem, "one system"},
        {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5.0f * kSystem, "five back: the size only"},
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 16.0f * kSystem, "one sector is 16 systems"},
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {15, 0, 0}, kSystem, "across a sector border"},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, std::sqrt(3.0f) * kSystem, "the diagonal"},
        {{3, 2, 1},
         {5, 6, 7},
         {0, 0, 0},
         {0, 0, 0},
         std::sqrt(53.0f * 53.0f + 38.0f * 38.0f + 23.0f * 23.0f) * kSystem,
         "Kessra to Orvel"},
    };
    const i32 zero[3] = {0, 0, 0};
    for (const Case& c : cases)
        EXPECT_NEAR(navDistance(zero, c.fromSector, c.fromSystem, zero, c.toSector, c.toSystem),
                    c.distance, 1e-3f)
            << c.why;
}

TEST(NavTables, TheSliderMapsFactorsToKnobsAndDragsToFactors) {
    // The offset is added to the base of 83 + 265 = 348, then the truncated travel is taken off.
    // For factor 6 and offset -13 that is 335, less 265 * 6 / 9.9 = 160.6 cut to 160, which gives
    // 175.
    struct Knob {
        float factor;
        int offset;
        int top;
        const char* why;
    } knobs[] = {
        {0.0f, -8, 340, "factor 0 at the bottom: 83 + 265 - 8"},
        {9.9f, -8, 75, "9.9 at the top: 265 x 9.9 / 9.9 = 265 (264.99... truncated: 264)"},
        {6.0f, -13, 175, "the maximum knob: 335 - trunc(160.6)"},
        {4.0f, -8, 233, "340 - trunc(107.07)"},
    };
    for (const Knob& k : knobs) EXPECT_EQ(navSliderKnobTop(k.factor, k.offset), k.top) << k.why;
    // Here y counts down from the top of the slide and is limited to 0-264 before the factor (264
    // - y) / 265 * 9.9 is formed. The highest factor a drag can give is thus about 9.86, a little
    // short of 9.9.
    struct Drag {
        int y;
        float factor;
        const char* why;
    } drags[] = {
        {0, 264.0f / 265.0f * 9.9f, "the top of the slide"},
        {264, 0.0f, "the bottom"},
        {-40, 264.0f / 265.0f * 9.9f, "above the slide: kept to 0"},
        {400, 0.0f, "below: kept to 264"},
        {132, 132.0f / 265.0f * 9.9f, "halfway"},
    };
    for (const Drag& d : drags) EXPECT_NEAR(navSliderFactor(d.y), d.factor, 1e-5f) << d.why;
}

// ---- the course ----------------------------------------------------------------------------

TEST_F(NavTest, ACourseIsSetWithItsDebugLineKeptToTheGridAndClearedWithout) {
    captureDebugOutput();
    // Coordinates outside the grid wrap modulo 16 and are not clamped: 19 becomes 3, -1 becomes
    // 15, 16 becomes 0 and 47 becomes 15. The case without a location comes last, so there is a
    // course for it to clear.
    struct Case {
        bool location;
        i32 sector[3], system[3];
        int planet;
        const char* line;
        std::vector<i32> courseSector, courseSystem;
        const char* why;
    } cases[] = {
        {true,
         {3, 2, 1},
         {5, 6, 7},
         1,
         "Nav course set to <0,0,0>:<3,2,1>:<5,6,7>, planet 1\n",
         {3, 2, 1},
         {5, 6, 7},
         "Orvel"},
        {true,
         {19, -1, 16},
         {31, 2, 47},
         -1,
         "Nav course set to <0,0,0>:<19,-1,16>:<31,2,47>, planet -1\n",
         {3, 15, 0},
         {15, 2, 15},
         "outside the grid: written as given, kept to 0-15"},
        {false, {}, {}, -1, "", {}, {}, "no location: cleared"},
    };
    const i32 quadrant[3] = {0, 0, 0};
    runNav([&](int pass) {
        // Pass 0 only lets the station come up; all the cases run within pass 1, after which the
        // station is closed.
        if (pass != 1) return pass < 1;
        for (const Case& c : cases) {
            // Emptied for each case, since the comparison below covers the whole log; clearing a
            // course has to print nothing.
            debugLog().clear();
            if (c.location)
                navSetCourse(quadrant, c.sector, c.system, c.planet);
            else
                navSetCourse(nullptr, nullptr, nullptr, -1);
            EXPECT_EQ(debugLog(), c.line) << c.why;
            i32 sector[3], system[3];
            int planet = 0;
            const bool set = navCourse(sector, system, &planet);
            EXPECT_EQ(set, c.location) << c.why;
            const auto* d = static_cast<const WarpDestination*>(ship->warpDestination);
            // Without a course the sector and system arrays have not been given values, so this
            // case ends before they are compared.
            if (!c.location) {
                EXPECT_EQ(d, nullptr) << c.why;
                i32 viewSector[3], viewSystem[3];
                sysintGetLocation(viewSector, viewSystem);
                EXPECT_EQ(v3(viewSector), v3(ship->location.sector)) << "the map at the ship";
                continue;
            }
            EXPECT_EQ(v3(sector), c.courseSector) << c.why;
            EXPECT_EQ(v3(system), c.courseSystem) << c.why;
            EXPECT_EQ(planet, c.planet) << c.why;
            // ASSERT macros return nothing and cannot be used in a lambda that returns bool, so a
            // missing destination is reported by hand and the rest of the case is left out.
            if (!d) {
                ADD_FAILURE() << "no destination: " << c.why;
                continue;
            }
            EXPECT_EQ(v3(d->sector), c.courseSector) << c.why;
            EXPECT_EQ(v3(d->system), c.courseSystem) << c.why;
            EXPECT_EQ(d->planet, c.planet) << c.why;
            i32 viewSector[3], viewSystem[3];
            sysintGetLocation(viewSector, viewSystem);
            EXPECT_EQ(v3(viewSector), c.courseSector) << "the map moved to the course";
        }
        return false;
    });
}

TEST_F(NavTest, EngageWithoutACourseDoesNothingWithOneLeavesAndWarps) {
    int passesAfterEngage = -1;
    runNav([&](int pass) {
        if (pass == 1) {
            // The second argument tells a release, 1, from a press, 0. Engage acts on the release,
            // but without a course the exit flag has to stay 0.
            navButton(1, 1);  // no course yet
            EXPECT_EQ(systemsState().systemsScreenExitFlag, 0);
        }
        if (pass == 3) {
            navPlotCourse();  // the map's selection: the ship's own system
            i32 sector[3], system[3];
            EXPECT_TRUE(navCourse(sector, system, nullptr));
            navButton(1, 0);  // a press does nothing
            EXPECT_EQ(systemsState().systemsScreenExitFlag, 0);
            navButton(1, 1);
            EXPECT_EQ(systemsState().systemsScreenExitFlag, 1);
            passesAfterEngage = pass;
        }
        // The limit of 20 is only reached if Engage fails to end the station; the pass count after
        // the run tells the two apart.
        return pass < 20;
    });
    EXPECT_EQ(passesAfterEngage, 3);
    EXPECT_EQ(passes, 4) << "the station ended at the Engage";
    EXPECT_EQ(systemsIsActive(), 0);
    // The warp starts once the station is left: its event, 0 ms later.
    EXPECT_TRUE(navLaunchPending());
    EXPECT_EQ(ship->flags & kShipWarpingOut, 0u);
    // The pending warp is an event, so the ship starts to warp out only when the events are
    // processed, after the station has closed.
    eventUpdate();
    EXPECT_FALSE(navLaunchPending());
    EXPECT_NE(ship->flags & kShipWarpingOut, 0u);
}

TEST_F(NavTest, ADeletedShipsPendingWarpIsCancelled) {
    // Other events may already be queued, so the test compares against this count and not against
    // zero.
    const int before = eventCount();
    runNav([&](int pass) {
        if (pass == 2) {
            navPlotCourse();
            navButton(1, 1);
        }
        return pass < 20;
    });
    ASSERT_TRUE(navLaunchPending());
    EXPECT_EQ(eventCount(), before + 1);
    // This runs the callbacks alone. The ship record itself remains, which lets the flags be read
    // further down.
    shipCallDeleteCallbacks(ship);
    EXPECT_FALSE(navLaunchPending());
    EXPECT_EQ(eventCount(), before) << "the record went with its event";
    // With the event gone, processing the queue must not start the warp.
    eventUpdate();
    EXPECT_EQ(ship->flags & kShipWarpingOut, 0u);
    // Another ship's deletion after the launch touches nothing.
    ShipRecord* other = makeShip("Other");
    shipCallDeleteCallbacks(other);
}

// ---- the screen ----------------------------------------------------------------------------

TEST_F(NavTest, DraggingTheSliderAboveTheMaximumSetsTheMaximum) {
    float requested = -1.0f;
    runNav([&](int pass) {
        if (pass == 0) {
            EXPECT_NEAR(navRequestedFactor(), 4.0f, 1e-4f);
        }
        if (pass == 1) mouse(370, 90, true);  // on the slide, near its top
        if (pass == 2) mouse(370, 60, true);  // dragged above the slide
        if (pass == 3) {
            // The press of pass 1 and the move of pass 2 have both been polled by now. The top of
            // the slide alone would map to about 9.86, so a reading of 6 shows that the ship's
            // maximum was applied.
            requested = navRequestedFactor();
            mouse(370, 60, false);
        }
        if (pass == 4) mouse(300, 300, true);  // a press beside it starts nothing
        if (pass == 5) {
            mouse(370, 200, true);
            // The press made beside the slide in pass 4 has been polled by this pass and must have
            // left the factor as it was.
            EXPECT_NEAR(navRequestedFactor(), requested, 1e-4f);
            mouse(300, 300, false);
        }
        return pass < 6;
    });
    // Checked against the ship's own maximum and against the number 6, so a change in the warp
    // resource that moves both together is still noticed.
    EXPECT_NEAR(requested, warpGetMaxFactor(ship), 1e-3f);
    EXPECT_NEAR(requested, 6.0f, 1e-3f);
}

TEST_F(NavTest, TabStepsThroughTheSectorShiftTabBackAndNothingAtTheSystemLevel) {
    const std::vector<i32> map = sectorMap(kKessraSector);
    std::vector<std::vector<i32>> order;
    for (int n = 0; n < 4096; ++n) {
        // Rebuilds the order Tab is expected to follow: z runs fastest, then x, then y, while the
        // map is stored with x fastest and z slowest. For n = 291 that is y 1, x 2, z 3, found at
        // map index 3 * 256 + 1 * 16 + 2 = 786. Entries of -1 hold no system.
        const int y = n >> 8, x = (n >> 4) & 15, z = n & 15;
        if (map[static_cast<size_t>(z * 256 + y * 16 + x)] != -1) order.push_back({x, y, z});
    }
    // Two steps forward from the first system need at least three; this also guards the indexing
    // at the end.
    ASSERT_GE(order.size(), 3u);
    std::vector<std::vector<i32>> seen;
    runNav([&](int pass) {
        // Each pass records the result of the previous key before sending the next one. Tabs go
        // out in passes 1, 2 and 3, the last with Shift held, and are read in passes 2, 3 and 4.
        if (pass >= 2 && pass <= 4) {
            seen.push_back(v3(selection().system));
            shift(false);
        }
        if (pass >= 1 && pass <= 3) {
            if (pass == 3) shift(true);
            input_push_key(9);
        }
        if (pass == 5) {
            navMapButton(4, 0);  // the system level
            navMapButton(4, 1);
        }
        if (pass == 7) input_push_key(9);
        if (pass == 8) {
            EXPECT_EQ(sysintLevel(), 4) << "Tab leaves the system level alone";
        }
        return pass < 8;
    });
    // Kessra is the first system of its sector: Tab goes on from it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(order[0], (std::vector<i32>{0, 0, 0}));
    EXPECT_EQ(seen[0], order[1]);
    EXPECT_EQ(seen[1], order[2]);
    EXPECT_EQ(seen[2], order[1]) << "Shift+Tab steps back";
}

TEST_F(NavTest, TypedNamesMoveTheListEnterTakesOneOrPlotsACourse) {
    runNav([&](int pass) {
        if (pass == 1) input_push_key('o');  // Orvel
        if (pass == 2) {
            EXPECT_EQ(v3(selection().sector), v3(ship->location.sector)) << "not taken yet";
            input_push_key(13);
        }
        if (pass == 3) {
            EXPECT_EQ(v3(selection().sector), v3(kOrvelSector));
            EXPECT_EQ(v3(selection().system), v3(kOrvelSystem));
            i32 sector[3], system[3];
            // The first Enter only takes the typed name as the selection; the course needs a
            // second one.
            EXPECT_FALSE(navCourse(sector, system, nullptr));
            input_push_key(13);  // nothing pending: a course to the selection
        }
        if (pass == 4) {
            i32 sector[3], system[3];
            EXPECT_TRUE(navCourse(sector, system, nullptr));
            EXPECT_EQ(v3(sector), v3(kOrvelSector));
            EXPECT_EQ(v3(system), v3(kOrvelSystem));
            input_push_key('b');  // Brandt, taken after 2000 ms
        }
        // The key went in during pass 4, so 26 passes of 40 ms have gone by here. By pass 60 it is
        // 56 passes, 2240 ms, which is past the delay.
        if (pass == 30) {
            EXPECT_EQ(v3(selection().system), v3(kOrvelSystem)) << "1040 ms: still waiting";
        }
        if (pass == 60) {
            EXPECT_EQ(v3(selection().system), v3(kBrandtSystem));
        }
        return pass < 60;
    });
}

TEST_F(NavTest, ADestinationInAnotherSectorOpensTheGalaxyWithTheCourse) {
    // Set before the station opens, because the level shown at the start depends on it: the ship
    // is in sector 0, 0, 0 and Orvel is not.
    warpSetDestination(ship, kOrvelSector, kOrvelSystem, 1);
    runNav([&](int pass) {
        if (pass == 1) {
            EXPECT_EQ(navMapFlags(), kNavGalaxyFlags);
            EXPECT_EQ(sysintLevel(), 1);
            i32 sector[3], system[3];
            int planet = 0;
            EXPECT_TRUE(sysintGetCourse(sector, system, &planet));
            EXPECT_EQ(v3(sector), v3(kOrvelSector));
            EXPECT_EQ(planet, 1);
        }
        return pass < 1;
    });
}

TEST_F(NavTest, TheScreenAtItsThreeLevels) {
    // Brandt shares the ship's sector, so the station opens at the sector level and the first
    // picture needs no button.
    warpSetDestination(ship, kKessraSector, kBrandtSystem, -1);
    std::vector<u8> sector, galaxy, system;
    runNav([&](int pass) {
        // Six passes, 240 ms, lie between a change of level and its picture, so the screen has
        // been redrawn by then.
        if (pass == 6) {
            sector = screen();
            navMapButton(5, 0);
        }
        if (pass == 12) {
            galaxy = screen();
            // Two presses lead from the galaxy through the sector to the system level; from the
            // sector, one is enough.
            navMapButton(4, 0);
            navMapButton(4, 0);
            sysintSetLocation(nullptr, kKessraSector, kKessraSystem);
        }
        if (pass == 18) system = screen();
        return pass < 18;
    });
    // Compared only after the station has closed, so one differing picture does not keep the other
    // two from being taken and checked.
    EXPECT_MATCHES_REFERENCE("station/nav_sector.png", sector);
    EXPECT_MATCHES_REFERENCE("station/nav_galaxy.png", galaxy);
    EXPECT_MATCHES_REFERENCE("station/nav_system.png", system);
}

}  // namespace
}  // namespace stationtest
