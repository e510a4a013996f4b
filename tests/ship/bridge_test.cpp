// Bridge screens and the bridge display: the level stack, entering the
// bridge while a station closes, the interface modes, and the panels drawn
// on the headless back-end against reference pictures (software and the
// 16-bit Direct3D path).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/d3d_fixture.h"
#include "engine3d/hwpoly.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "font/font_writer.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "krx/wm_fixture.h"
#include "owm/owm_writer.h"
#include "palette/palette_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/shipdraw.h"
#include "ship/bridge/target.h"
#include "ship/control/sensors.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/shipdef.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship_fixture.h"
#include "space/world/galaxy.h"
#include "support/test_support.h"
#include "toolkit/fontmgr.h"
#include "toolkit/window.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// The fixture's view covers screen columns 0 to 159, so a panel at column 200 is clear of it. The
// 16-bit test at the end places its panel inside its view on purpose.
constexpr int kPanelX = 200;  // panels right of the 160 x 120 view

// A palette: black, a 6 x 6 x 6 colour cube from 16, greys elsewhere; the
// colour tables built for it.
void bridgeTables() {
    // Three bytes per entry, red, green and blue, for 256 entries.
    std::vector<u8> palette(768);
    // The grey ramp is laid over the whole palette first and the cube then overwrites its part, so
    // entries 0 to 15 and 232 to 255 stay grey and entry 0 is black.
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i) * 3] = palette[static_cast<size_t>(i) * 3 + 1] =
            palette[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>(i);
    // The cube entry for (r, g, b) is 16 + 36r + 6g + b, with steps of 51 so that 5 x 51 reaches
    // 255. For i = 5 this gives r = 0, g = 0, b = 5: entry 21 is pure blue, which the shield test
    // uses as 16 + 5.
    for (int i = 0; i < 216; ++i) {
        const int r = i / 36, g = (i / 6) % 6, b = i % 6;
        palette[static_cast<size_t>(16 + i) * 3] = static_cast<u8>(r * 51);
        palette[static_cast<size_t>(16 + i) * 3 + 1] = static_cast<u8>(g * 51);
        palette[static_cast<size_t>(16 + i) * 3 + 2] = static_cast<u8>(b * 51);
    }
    std::vector<u8> exclude(256, 0);
    palettewriter::buildTableFile(palette.data(), exclude.data(), true);
}

// Font 8: digits and a few letters, 3 x 5 blocks; font 101: 2 x 4 blocks.
void bridgeFonts(testsupport::TempDir& dir) {
    // The digits and letters share one hollow block shape. The reference pictures therefore show
    // how many glyphs were drawn and where, not which digit or letter each one was.
    std::string text = "height 5\nspacing 1\nglyph ' ' width 2\n";
    for (const char* c :
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "k", "F", "A", "R", "V", "C"})
        text += std::string("glyph '") + c + "'\n###\n#.#\n#.#\n#.#\n###\n";
    fontwriter::FontSource source;
    std::string error;
    // The ASSERT macros return without a value, so a helper that uses them has to be void.
    ASSERT_TRUE(fontwriter::parse(text, &source, &error)) << error;
    dir.write("font8.fon", fontwriter::encode(source));
    // Each font file is written to the test directory before the call that starts its font system,
    // here text_init and further down fontmgrInit. Keep that order when adding a font.
    ASSERT_EQ(text_init(), 0);
    std::string owm = "height 4\nspacing 1\nspace 2\ngap 0\n";
    // The digits mix '#' with the weaker '7' pixels, so the drawing of intermediate strengths
    // shows up in the reference pictures too.
    for (char c = '0'; c <= '9'; ++c) owm += std::string("glyph '") + c + "'\n##\n#7\n7#\n##\n";
    owmwriter::FontSource game;
    ASSERT_TRUE(owmwriter::parse(owm, &game, &error)) << error;
    dir.write("font1.owm", owmwriter::encode(game, &error));
    ASSERT_EQ(fontmgrInit(), 0);
    // The font manager is registered with the text layer only after its own init has succeeded.
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
}

// Writes a string database in which just three entries have text. The index in the vector is the
// string's number, so the size of 600 has to stay above the highest number used, 544. The letters
// needed for these texts are in font 8's glyph list.
void bridgeStrings(testsupport::TempDir& dir) {
    std::vector<std::string> texts(600);
    texts[99] = "FAR";
    texts[543] = "VA";
    texts[544] = "CA";
    std::string error;
    dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
    // The resolve hook goes in before stringsInit, so that the database's name is looked up
    // through gameResolvePath.
    stringsSetResolveHook(gameResolvePath);
    ASSERT_EQ(stringsInit(), 1);
}

// A 12 x 8 picture of rings as runs.
RunImage* ringRuns(int value) {
    // Pixels left at 0 are the gaps in the picture. The border fills columns 0 and 11 completely,
    // which the shield arc test relies on when it looks for an unbroken edge; the diagonals add
    // short runs inside.
    std::vector<u8> pixels(12 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (x == 0 || y == 0 || x == 11 || y == 7 || (x + y) % 5 == 0)
                pixels[static_cast<size_t>(y) * 12 + x] = static_cast<u8>(value);
    return bitmapMakeRuns(pixels.data(), 12, 8);
}

// Fixture for the software path. Each test starts on a 640 x 480 screen with a 160 x 120 view, a
// player ship that carries the camera and has its sensors on, and the palette, fonts and strings
// loaded. Tests add panels with panel(), targets with damaged(), and then compare what
// shipDrawBridge leaves in the panel or in the view's pixels.
class Bridge : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        const i32 zero[3] = {0, 0, 0};
        spaceSetLocation(zero, zero, zero);  // the ships are made there
        // At 640 x 480 the bridge rectangles are used unscaled, so the tests can count panel
        // pixels directly. Tests about scaling set another size themselves.
        windowSetScreenSize(640, 480);
        bridgeTables();
        bridgeFonts(dir);
        bridgeStrings(dir);
        // The view draws straight into this buffer, so it is sized before viewCreate takes its
        // address and must not be resized while the view exists.
        pixels.assign(160 * 120, 0);
        view = viewCreate(0, pixels.data(), 0, 0, 160, 120, 160, nullptr, 80, 60, 1.0471976f, 1.0f,
                          2.0f, 80000.0f, 0.5f, 0.0f);
        player = makeShip("Player");
        player->object = objectCreate();
        camera = objectCreate();
        // The camera hangs on the player's object and follows the ship, so TearDown has to detach
        // it before it is freed.
        objectAttach(player->object, camera);
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        player->sensors = addResource(player, "Sensors");
        shipTurnOnResource(player->sensors);
        // The player pointer is set last, once the ship has its object, camera and sensors.
        shipSetPlayerPointer(player);
    }
    // Undoes SetUp in reverse: the view stops being current before it is freed, and the camera is
    // detached while the player's object still exists. The player ship itself is left to the base
    // class, whose TearDown therefore runs last.
    void TearDown() override {
        viewSetCurrent(nullptr);
        objectDetach(camera);
        objectFree(camera);
        viewFree(view);
        ShipTest::TearDown();
    }

    // An interface on the current screen, right of the view, in a mode.
    BridgeInterface* panel(const char* name, u32 modes, int width, int height, int y = 0) {
        // EXPECT is used here instead of ASSERT because the function returns a pointer, and an
        // ASSERT can only return from a void function.
        EXPECT_EQ(
            shipSetBridgeInterface(player, nullptr, name, 0, kPanelX, y, width, height, nullptr),
            1);
        EXPECT_EQ(shipAddInterfaceModes(player, nullptr, name, 0, modes, 0, nullptr), 1);
        BridgeInterface* face = shipFindInterface(player->screens->current, name);
        // Starts in the lowest mode given: m & (~m + 1) keeps just the lowest set bit, so 0x1007
        // gives 0x1. The field is written directly, which does not aim the radar panel; the radar
        // tests call shipSetInterfaceMode as well for that.
        face->currentMode = modes & kModeMask & (~(modes & kModeMask) + 1);
        return face;
    }
    // Looks a panel up again by name, for tests that make several and don't keep the pointers from
    // panel(). It searches the current screen, so it is not for panels on another level.
    BridgeInterface* face(const char* name) {
        return shipFindInterface(player->screens->current, name);
    }
    // The palette indices are written as grey values, so a reference comparison checks the exact
    // index of each pixel and does not depend on the palette. The panel's rows are packed, so its
    // width is also the pitch.
    static std::vector<u8> pictureOf(const BridgeInterface* face) {
        return pngwriter::encodeGrey(face->panel, face->width, face->height, face->width);
    }
    // A target ship with a damage display of one section per resource.
    ShipRecord* damaged(const std::vector<float>& healths) {
        // Builds the target that the damage tests share. Section i shows the resource "Part" + i,
        // so a test can reach the resource through sections[i]->parts[0].part. At most four
        // healths fit, as the strip for section i lies on row 2i + 1 of an 8-row picture.
        ShipRecord* ship = makeShip("Target");
        ship->object = objectCreate();
        ship->object->position.z = 1000.0f;
        // The ship takes over the display, its sections and their parts, and they go when it is
        // freed, so they come from the tracked allocator instead of new.
        ship->radar = static_cast<RadarDisplay*>(TRACKED_MALLOC(sizeof(RadarDisplay)));
        *ship->radar = RadarDisplay{};
        ship->radar->runs = ringRuns(255);
        ship->radar->sections =
            static_cast<RadarSection**>(TRACKED_MALLOC(sizeof(RadarSection*) * healths.size()));
        for (size_t i = 0; i < healths.size(); ++i) {
            ShipResource* r = addResource(ship, ("Part" + std::to_string(i)).c_str());
            shipTurnOnResource(r);
            // The health is set after the resource is turned on, so the value asked for is the one
            // the drawing sees.
            r->health = healths[i];
            auto* section = static_cast<RadarSection*>(TRACKED_MALLOC(sizeof(RadarSection)));
            *section = RadarSection{};
            section->parts = static_cast<RadarPart*>(TRACKED_MALLOC(sizeof(RadarPart)));
            section->parts[0] = RadarPart{r, kRadarPartResource};
            section->partCount = 1;
            std::vector<u8> strip(12 * 8, 0);
            // One full row per section with a gap row between: sections 0 to 3 take rows 1, 3, 5
            // and 7. A fifth would land on row 9, past the end of the strip.
            for (int x = 0; x < 12; ++x) strip[(i * 2 + 1) * 12 + static_cast<size_t>(x)] = 255;
            section->runs = bitmapMakeRuns(strip.data(), 12, 8);
            ship->radar->sections[i] = section;
        }
        // The count must match the number of section pointers filled in above, since the array was
        // allocated with room for exactly that many.
        ship->radar->sectionCount = static_cast<i32>(healths.size());
        return ship;
    }

    // Backing store of the view. It is a member so that it outlives the view, which TearDown
    // frees.
    std::vector<u8> pixels;
    View3D* view = nullptr;
    // Owned by the fixture, unlike the player below, which comes from the base class's makeShip.
    Object3D* camera = nullptr;
    ShipRecord* player = nullptr;
};

// ---- the level stack and the bridge ------------------------------------------------

TEST_F(Bridge, ThreePushesFitAndTheBaseLevelCannotBePopped) {
    // On the base level there is nothing to pop, and the call reports it with 0.
    EXPECT_EQ(shipPopScreen(player), 0);
    // Three pushed levels and the base level fill the stack, so the fourth push below is refused
    // with 0 and changes nothing that the later pops depend on.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shipPushScreen(player, 5, 0, 0, 640, 480), 1) << i;
    EXPECT_TRUE(player->flags & kShipOverlayPushed);
    EXPECT_EQ(shipPushScreen(player, 5, 0, 0, 640, 480), 0);
    // A screen appended while pushed is still there after the pops.
    shipDefineScreen(player, "Help", "help.pcx");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shipPopScreen(player), 1) << i;
    // The ship's screens pointer aims at the current level inside its own screenLevels array, so
    // being back at the base means pointing at element 0.
    EXPECT_EQ(player->screens, &player->screenLevels[0]);
    EXPECT_FALSE(player->flags & kShipOverlayPushed);
    EXPECT_NE(shipFindScreen(player, "Help"), nullptr);
    EXPECT_STREQ(player->screens->current->name, "default");
}

// Showing a screen makes a buffer for its flic display and aims the global radar panel into it.
// Freeing the ship has to undo both, or the radar pointer would dangle.
TEST_F(Bridge, AFreedShipTakesWhatItsShownScreenHoldsAlong) {
    ShipRecord* other = makeShip("Other");
    ASSERT_EQ(shipSetBridgeInterface(other, nullptr, "radar", 0, 0, 0, 32, 32, nullptr), 1);
    ASSERT_EQ(shipAddInterfaceModes(other, nullptr, "radar", 0, kModeRadar, 0, nullptr), 1);
    const int rect[4] = {0, 0, 16, 16};
    ASSERT_EQ(shipAddFlicDisplay(other, nullptr, rect, "blink.flc"), 1);
    shipShowScreen(other->screens->current);
    ASSERT_NE(other->screens->current->displays[0].buffer, nullptr);
    // Proves that the radar panel really points into this ship's screen before the free; without
    // it the null check at the end could pass for a panel that was never set.
    ASSERT_EQ(shipRadarPanel(), shipFindInterface(other->screens->current, "radar"));
    shipFree(other);
    EXPECT_EQ(shipRadarPanel(), nullptr);  // not left aimed into the freed screen
}

TEST_F(Bridge, RectanglesAreScaledToTheScreen) {
    windowSetScreenSize(800, 600);
    shipPushScreen(player, 1, 1, 0, 640, 480);
    // The scale is 800 / 640 = 1.25 and fractions are rounded up, so x = 1 becomes 1.25 and then
    // 2. The width and height scale exactly: 640 to 800 and 480 to 600.
    EXPECT_EQ(player->screens->rect[0], 2);
    EXPECT_EQ(player->screens->rect[2], 800);
    EXPECT_EQ(player->screens->rect[3], 600);
}

// The current level takes a new window and rectangle (scaled like a
// push's); the levels below keep theirs.
TEST_F(Bridge, SettingTheLevelsWindowChangesOnlyTheCurrentLevel) {
    windowSetScreenSize(800, 600);
    // Taken by value, because the level in the array is what the calls below might change.
    const ScreenLevel base = player->screenLevels[0];
    ASSERT_EQ(shipPushScreen(player, 5, 0, 0, 640, 480), 1);
    shipSetScreenLevelWindow(player, 7, 1, 0, 320, 240);
    EXPECT_EQ(player->screens->window, 7);
    // With the scale of 1.25, x = 1 rounds up to 2, 320 becomes 400 and 240 becomes 300.
    EXPECT_EQ(std::vector<i16>(player->screens->rect, player->screens->rect + 4),
              (std::vector<i16>{2, 0, 400, 300}));
    ASSERT_EQ(shipPopScreen(player), 1);
    EXPECT_EQ(player->screens->window, base.window);
    EXPECT_EQ(std::vector<i16>(player->screens->rect, player->screens->rect + 4),
              std::vector<i16>(base.rect, base.rect + 4));
    shipSetScreenLevelWindow(nullptr, 7, 0, 0, 1, 1);  // no ship: nothing happens
}

// While the station's interface is up, entering the bridge asks it to exit and tries again every
// 50 time units. The player changes only on a try that finds the interface gone, and that try ends
// the series.
TEST_F(Bridge, EnteringTheBridgeWaitsForTheStationToClose) {
    ShipRecord* other = makeShip("Other");
    // The fake upper layer keeps reporting an open interface and counts the exit requests, so the
    // test decides when the station closes.
    upperLayers().interfaceActive = 1;
    shipEnterBridgeScreen(other, nullptr);
    EXPECT_EQ(upperLayers().interfaceExits, 1);
    // One unit before the first retry is due: still just the request made by the call itself.
    runUntil(49);
    EXPECT_EQ(upperLayers().interfaceExits, 1);
    runUntil(50);
    EXPECT_EQ(upperLayers().interfaceExits, 2);  // still up: asked again
    EXPECT_NE(shipGetPlayer(), other);
    upperLayers().interfaceActive = 0;
    // The retry at 100 finds the station closed and makes the other ship the player without asking
    // for another exit.
    runUntil(100);
    EXPECT_EQ(shipGetPlayer(), other);
    runUntil(200);
    EXPECT_EQ(upperLayers().interfaceExits, 2);  // no further tries
}

TEST_F(Bridge, ModesCycleWithinTheValidOnes) {
    // These four modes are the bits 0x1, 0x2, 0x4 and 0x1000, which the log line below prints as
    // 1007.
    BridgeInterface* face =
        panel("left", kModeRadar | kModeTargetDamage | kModePlayerDamage | kModeNumPhoton, 8, 8);
    struct Case {
        u32 from;
        int up;
        bool target;
        u32 expected;
    };
    // Cycling moves to the next valid bit and wraps at both ends. Target damage counts as valid
    // only with a target: going down from 0x4 gives 0x2 with one and 0x1 without.
    const Case cases[] = {
        {kModeRadar, 1, false, kModePlayerDamage},  // 0x2 skipped without a target
        {kModePlayerDamage, 0, false, kModeRadar}, {kModePlayerDamage, 0, true, kModeTargetDamage},
        {kModeNumPhoton, 1, true, kModeRadar},   // up from 0x1000 wraps to the lowest
        {kModeRadar, 0, false, kModeNumPhoton},  // down from the lowest wraps to the highest
    };
    ShipRecord* enemy = makeShip("Enemy");
    for (const Case& c : cases) {
        // Each case sets or clears the target itself, so none depends on the one before.
        shipSetCurrentTarget(player, c.target ? enemy : nullptr, c.target ? kTargetShip : 0);
        face->currentMode = c.from;
        // The interface was made as "left", so this also checks that the name's case does not
        // matter. The last argument limits the modes that may be chosen; with all its bits set it
        // limits nothing.
        shipCycleInterfaceMode("LEFT", c.up, 0xFFFFFFFF);
        EXPECT_EQ(face->currentMode, c.expected) << c.from << " up " << c.up;
    }
    // The limit leaves only the speed mode, which this interface doesn't have, so the mode becomes
    // 0.
    shipCycleInterfaceMode("left", 1, kModeSpeed);
    EXPECT_EQ(face->currentMode, 0u);  // no candidate
    // Setting a mode directly is checked against the interface's valid modes. A mode it lacks is
    // refused and logged, with both numbers in hexadecimal.
    shipSetInterfaceMode("left", kModeSpeed);
    EXPECT_TRUE(logHas("Interface left can't go to mode 20, valid modes 1007\n"));
    shipSetInterfaceMode("left", kModeRadar);
    EXPECT_EQ(shipGetInterfaceMode("left"), static_cast<i32>(kModeRadar));
    // Switching an interface to the radar mode also makes it the panel that shipRadarPanel
    // returns.
    EXPECT_EQ(shipRadarPanel(), face);
    EXPECT_EQ(shipGetInterfaceMode("nothing"), -1);
}

// The argument is the squared distance. The square root of 1.0e10 is 100000, the first value
// written as "100k"; 99999 is still written out in full.
TEST_F(Bridge, DistanceTexts) {
    EXPECT_EQ(shipDistanceText(1.0e10f), "100k ");
    EXPECT_EQ(shipDistanceText(99999.0f * 99999.0f), "99999  ");
    EXPECT_EQ(shipDistanceText(0.0f), "0  ");
}

// ---- panels --------------------------------------------------------------------------

TEST_F(Bridge, RadarAtShortAndLongRange) {
    BridgeInterface* face = panel("radar", kModeRadar, 40, 40);
    // panel() has already set the mode field; this call is needed to aim the radar panel at the
    // interface.
    shipSetInterfaceMode("radar", kModeRadar);
    const u8 red = shipDisplayColour(DisplayColour::Red);
    const u8 planet = shipDisplayColour(DisplayColour::Green);
    // The short range comes first because the ship starts with it. The toggle in the second pass
    // switches to the long range, so the order matters.
    for (const bool longRange : {false, true}) {
        if (longRange) shipToggleRadarRange(player);
        // Empties the list, so each picture holds just the four blips added in its own pass.
        shipClearBlips();
        const Point3D ahead{-5000.0f, 1000.0f, 12000.0f};
        shipAddBlip(&ahead, 0, red, 0, 0, 50.0f, -1.0f, -1.0f);
        // Above the plane: a stalk up from its ground point; below: down.
        const Point3D above{5000.0f, 3000.0f, -4000.0f};
        shipAddBlip(&above, 0, red, 0, 0, 50.0f, -1.0f, -1.0f);
        const Point3D below{-2500.0f, -2500.0f, -2000.0f};
        shipAddBlip(&below, 0, red, 0, 0, 50.0f, -1.0f, -1.0f);
        // A large body far outside the range still shows where the radar
        // plane cuts its sphere.
        const Point3D body{2000.0f, 500.0f, 10500.0f};
        // The body gives three colours with a radius for each. The blips above pass -1 for the
        // second and third radius, which marks them as unused.
        shipAddBlip(&body, 0, planet, red, shipDisplayColour(DisplayColour::Warning), 3000.0f,
                    4000.0f, 5000.0f);
        shipDrawBridge();
        EXPECT_MATCHES_REFERENCE(
            longRange ? "ship/bridge_radar_long.png" : "ship/bridge_radar_short.png",
            pictureOf(face));
    }
}

// A body far above the plane whose ground point lies in the panel: its
// stalk runs from the ground row up to the panel's top row.
TEST_F(Bridge, ALargeBodyAboveTheRangeShowsItsStalk) {
    BridgeInterface* face = panel("radar", kModeRadar, 40, 40);
    shipSetInterfaceMode("radar", kModeRadar);
    const u8 green = shipDisplayColour(DisplayColour::Green);
    // The ground point is the player's own place, which the 40 x 40 panel shows at column 20 of
    // row 20.
    const Point3D high{0.0f, 15000.0f, 0.0f};
    shipAddBlip(&high, 0, green, 0, 0, 3000.0f, -1.0f, -1.0f);
    shipDrawBridge();
    // Samples the stalk at its foot, halfway up and at the panel's top row, where it is cut off.
    for (const int y : {20, 10, 0}) EXPECT_EQ(face->panel[y * 40 + 20], green) << y;
    EXPECT_EQ(face->panel[0 * 40 + 21], green);  // right of the top
}

// A circle's radius is sqrt(r1^2 - y^2) x w / (2R), multiplied before the
// division: a 5000-unit body on a 28-wide panel at short range gets 7.
TEST_F(Bridge, ACircleRadiusIsMultipliedBeforeTheDivision) {
    BridgeInterface* face = panel("radar", kModeRadar, 28, 28);
    shipSetInterfaceMode("radar", kModeRadar);
    const u8 green = shipDisplayColour(DisplayColour::Green);
    const Point3D at{0.0f, 0.0f, 0.0f};
    shipAddBlip(&at, 0, green, 0, 0, 5000.0f, -1.0f, -1.0f);
    shipDrawBridge();
    // Around the centre (14, 14) a radius of 7 reaches columns 7 and 21. Column 20 has to stay
    // clear, as it would be coloured by a radius of 6.
    EXPECT_EQ(face->panel[14 * 28 + 21], green);
    EXPECT_EQ(face->panel[14 * 28 + 7], green);
    EXPECT_NE(face->panel[14 * 28 + 20], green);
}

// Checks the blips that ships make for themselves in shipDrawAll, where the radar tests above add
// theirs by hand. Cloaked and hidden ships give none, and neither does the player.
TEST_F(Bridge, ShipsAddTheirBlipsInThePlayersFrame) {
    panel("radar", kModeRadar, 40, 40);
    shipSetInterfaceMode("radar", kModeRadar);
    auto other = [&](const char* name, Point3D at, u32 flags) {
        ShipRecord* s = makeShip(name);
        s->object = objectCreate();
        s->object->position = at;
        s->radius = 30.0f;
        s->flags |= flags;
        return s;
    };
    ShipRecord* enemy = other("Enemy", {100, 0, 500}, 0);
    other("Friend", {-100, 0, 500}, kShipFriendly);
    other("Cloaked", {0, 0, 900}, kShipCloaked);
    other("Hidden", {0, 0, 900}, kShipHidden);
    shipSetCurrentTarget(player, enemy, kTargetShip);
    // Moving the player off the origin shows that positions are relative to it: the enemy at z =
    // 500 ends up at 500 - 100 = 400.
    player->object->position = Point3D{0, 0, 100};
    shipDrawAll();
    ASSERT_EQ(shipBlipCount(), 2);
    const RadarBlip* blips = shipBlips();
    EXPECT_EQ(blips[0].position.z, 400.0f);
    // The highlight marks the player's current target, which is the enemy and not the friend.
    EXPECT_EQ(blips[0].highlight, 1);
    EXPECT_EQ(blips[0].colours[0], shipDisplayColour(DisplayColour::Red));
    EXPECT_EQ(blips[0].radii[0], 30.0f);
    EXPECT_EQ(blips[1].highlight, 0);
    EXPECT_EQ(blips[1].colours[0], shipDisplayColour(DisplayColour::Blue));
}

TEST_F(Bridge, TooManyBlipsAreDropped) {
    panel("radar", kModeRadar, 40, 40);
    shipSetInterfaceMode("radar", kModeRadar);
    const Point3D at{0, 0, 0};
    // One blip more than fits. The last one is logged and dropped, and the count stays at the
    // maximum.
    for (int i = 0; i < kMaxBlips + 1; ++i) shipAddBlip(&at, 0, 1, 0, 0, 1.0f, -1.0f, -1.0f);
    EXPECT_EQ(shipBlipCount(), kMaxBlips);
    EXPECT_TRUE(logHas("Too many blips, max 32!!\r"));
}

TEST_F(Bridge, DamageSectionsTakeTheirColoursByHealth) {
    // The healths sit around the colour limits: 0.4 still counts as a warning and 0.39 is already
    // red. The fourth section is emptied below, so its full health must not matter.
    ShipRecord* target = damaged({0.75f, 0.4f, 0.39f, 1.0f});
    target->radar->sections[3]->parts[0].part = nullptr;  // nothing active
    BridgeInterface* face = panel("damage", kModeTargetDamage, 16, 12);
    shipSetCurrentTarget(player, target, kTargetShip);
    // A section with no parts has no health to show and takes the idle colour.
    target->radar->sections[3]->partCount = 0;
    shipDrawBridge();
    EXPECT_EQ(target->radar->sections[0]->colour, shipDisplayColour(DisplayColour::Green));
    EXPECT_EQ(target->radar->sections[1]->colour, shipDisplayColour(DisplayColour::Warning));
    EXPECT_EQ(target->radar->sections[2]->colour, shipDisplayColour(DisplayColour::Red));
    EXPECT_EQ(target->radar->sections[3]->colour, shipDisplayColour(DisplayColour::Idle));
    EXPECT_MATCHES_REFERENCE("ship/bridge_damage.png", pictureOf(face));
    // Unchanged colours on a clean panel: not drawn again.
    face->dirty = 0;
    // The return value tells whether the panel was drawn. Skipping takes both a clean panel and
    // unchanged section colours.
    EXPECT_EQ(shipDrawDamage(target, face), 0);
    // A disabled ship shows its sections in red whatever their health; section 0 has 0.75 and was
    // green before.
    target->flags |= kShipDisabled;
    EXPECT_EQ(shipDrawDamage(target, face), 1);
    EXPECT_EQ(target->radar->sections[0]->colour, shipDisplayColour(DisplayColour::Red));
}

// The shield's arcs over the silhouette: an arc whose section is on takes
// the shield's colour; one whose section is off is left out, so the hull
// beneath it shows unbroken.
TEST_F(Bridge, AnOffShieldArcLeavesTheSilhouetteBeneathIt) {
    ShipRecord* target = damaged({1.0f});
    target->shields = addResource(target, "Shields");
    shipTurnOnResource(target->shields);
    // A shield record as the shield module frees it: its tables made, its
    // mesh one polygon in the shield's colour.
    auto* shield = static_cast<ShieldRecord*>(TRACKED_CALLOC(1, sizeof(ShieldRecord)));
    shield->pointPolygons = static_cast<PolygonList*>(TRACKED_CALLOC(1, sizeof(PolygonList)));
    shield->pointList2 = static_cast<PolygonList*>(TRACKED_CALLOC(1, sizeof(PolygonList)));
    shield->polygonUse = static_cast<u8*>(TRACKED_CALLOC(1, 1));
    shield->listStorage = static_cast<u16*>(TRACKED_CALLOC(1, sizeof(u16)));
    target->shield = shield;
    target->shield->object = objectCreate();
    // The drawing takes the shield's colour from the mesh, so one polygon with a colour is enough.
    target->shield->object->polygonCount = 1;
    target->shield->object->polygons = objectAllocPolygons(1);
    const u8 shieldColour = 16 + 5;  // blue
    target->shield->object->polygons[0].colour = shieldColour;
    // Two arcs, each a column over one side of the ring: fore on the left
    // edge, aft on the right.
    const char* const names[] = {"ShieldFore", "ShieldAft"};
    for (int s = 0; s < 2; ++s) {
        ShipResource* r = addResource(target, names[s]);
        r->health = 1.0f;
        // Only the fore resource is turned on. The aft one keeps full health, so it is its off
        // state and not damage that leaves its arc out.
        if (s == 0) shipTurnOnResource(r);
        auto* section = static_cast<RadarSection*>(TRACKED_MALLOC(sizeof(RadarSection)));
        *section = RadarSection{};
        section->parts = static_cast<RadarPart*>(TRACKED_MALLOC(sizeof(RadarPart)));
        section->parts[0] = RadarPart{r, kRadarPartResource};
        section->partCount = 1;
        std::vector<u8> column(12 * 8, 0);
        // The columns 0 and 11 lie exactly over the ring's left and right borders.
        for (int y = 0; y < 8; ++y) column[static_cast<size_t>(y) * 12 + (s == 0 ? 0 : 11)] = 255;
        section->runs = bitmapMakeRuns(column.data(), 12, 8);
        target->radar->shieldSections[s] = section;
    }
    BridgeInterface* face = panel("damage", kModeTargetDamage, 16, 12);
    shipSetCurrentTarget(player, target, kTargetShip);
    shipDrawBridge();
    // Colour 0 marks a section that is not drawn.
    EXPECT_EQ(target->radar->shieldSections[1]->colour, 0) << "an off section's colour";
    // The 12 x 8 picture sits at (2, 2) of the 16 x 12 panel.
    const u8 green = shipDisplayColour(DisplayColour::Green);
    // The eight picture rows land on panel rows 2 to 9. Picture column 0 is panel column 2 and
    // picture column 11 is panel column 13.
    for (int y = 2; y < 10; ++y) {
        SCOPED_TRACE(y);
        EXPECT_NE(face->panel[y * 16 + 2], green) << "the fore arc is drawn over the ring";
        EXPECT_NE(face->panel[y * 16 + 2], 0);
        EXPECT_EQ(face->panel[y * 16 + 13], green) << "the ring under the aft arc";
    }
}

// A target the player loses (cloaked or dying, and dropped by the sensor
// step; or removed with no other ship to take) leaves the target panel
// empty, not showing the lost ship.
TEST_F(Bridge, ALostTargetLeavesTheTargetPanelEmpty) {
    struct Case {
        const char* what;
        u32 flags;  // set on the target before the sensor step; 0: removed
    };
    const Case cases[] = {{"cloaked", kShipCloaked}, {"dying", kShipDying}, {"removed", 0}};
    shipInit();  // the removal's callbacks
    BridgeInterface* face = panel("damage", kModeTargetDamage, 16, 12);
    // An empty panel is one with the index 0 in all of its pixels.
    auto blank = [&face]() {
        return std::all_of(face->panel, face->panel + face->width * face->height,
                           [](u8 p) { return p == 0; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShipRecord* target = damaged({1.0f, 0.5f});
        shipSetCurrentTarget(player, target, kTargetShip);
        shipDrawBridge();
        // Without a target on the panel first, the blank check at the end would prove nothing.
        ASSERT_FALSE(blank()) << "the target was shown";
        // Marks the panel clean, so that the clearing below has to come from the loss of the
        // target and not from a redraw that was due anyway.
        face->dirty = 0;
        if (c.flags) {
            target->flags |= c.flags;
            // The sensor step is what drops a cloaked or dying target; setting the flag alone
            // leaves it selected.
            shipSensorFlicker(player);
        } else {
            shipFree(target);  // the ship list's removal retargets
        }
        EXPECT_EQ(player->target, nullptr);
        shipDrawBridge();
        EXPECT_TRUE(blank());
        // The cloaked and dying ships still exist and are freed here. Otherwise the removal case
        // would find another ship to take as its target.
        if (c.flags) shipFree(target);
    }
}

// A resource member marks its section when the sub-target is that resource
// or one of its parents: a weapon selected marks the sections of its banks,
// a bank selected does not mark the weapon's section.
TEST_F(Bridge, ASubtargetMarksTheSectionsOfItsResourceAndItsSubResources) {
    ShipRecord* target = damaged({1.0f, 1.0f});
    auto* weapon = static_cast<ShipResource*>(target->radar->sections[0]->parts[0].part);
    // The last argument makes the new resource a child of the weapon, and that link decides which
    // sections get marked.
    ShipResource* bank = addResource(target, "Part0 1", 100, 200, weapon);
    shipTurnOnResource(bank);
    bank->health = 1.0f;
    target->radar->sections[1]->parts[0].part = bank;  // section 1 shows the weapon's bank
    panel("damage", kModeTargetDamage, 16, 12);
    shipSetCurrentTarget(player, target, kTargetShip);
    const u8 green = shipDisplayColour(DisplayColour::Green);
    shipSetSubtarget(player, weapon, kSubtargetTypeResource);
    shipDrawBridge();
    // Both resources have full health, so an unmarked section would be green. Any other colour
    // means it is marked.
    EXPECT_NE(target->radar->sections[0]->colour, green);  // the weapon itself
    EXPECT_NE(target->radar->sections[1]->colour, green);  // its bank
    shipSetSubtarget(player, bank, kSubtargetTypeResource);
    shipDrawBridge();
    EXPECT_EQ(target->radar->sections[0]->colour, green);  // the bank's parent: not marked
    EXPECT_NE(target->radar->sections[1]->colour, green);
}

TEST_F(Bridge, AFarTargetShowsTextNinetyNine) {
    ShipRecord* target = damaged({1.0f});
    // The target damage bit is still the lowest one, so panel() starts in that mode. The added
    // higher bits just go along to shipAddInterfaceModes.
    BridgeInterface* face = panel("damage", kModeTargetDamage | (7u << 18), 40, 20);
    shipSetCurrentTarget(player, target, kTargetShip);
    // The range band is a field of the target record, which is there only once a target has been
    // set. With this band the panel shows string 99, "FAR" in the test's database.
    player->target->rangeBand = 8;
    shipDrawBridge();
    EXPECT_MATCHES_REFERENCE("ship/bridge_target_far.png", pictureOf(face));
}

TEST_F(Bridge, BeamGaugeColumns) {
    player->primaryWeapon = addResource(player, "Zeltors");
    player->beamCount = 3;
    player->beamMounts = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * 3));
    // The mounts start zeroed, so the third one, which gets no flags below, does not count as
    // forward. The cast to void* keeps the compiler from warning about a memset over a class type.
    std::memset(static_cast<void*>(player->beamMounts), 0, sizeof(WeaponMount) * 3);
    player->beamMounts[0].flags = player->beamMounts[1].flags = kMountForward;
    ShipResource* banks[3];
    for (int i = 0; i < 3; ++i) {
        banks[i] = addResource(player, ("Zeltors " + std::to_string(i + 1)).c_str(), 10, 10,
                               player->primaryWeapon);
        banks[i]->rechargeTime = 1000.0f;
    }
    shipTurnOnResource(player->primaryWeapon);  // with its banks
    // Has to follow the line above: turning on the weapon turns on its banks, and would switch
    // this one back on.
    shipTurnOffResource(banks[1]);              // an empty column
    ASSERT_TRUE(banks[0]->flags & kResOn);      // charged
    ASSERT_FALSE(banks[1]->flags & kResOn);
    banks[2]->flags |= kResRecharging;  // half charged
    // 500 of 1000 remaining leaves a charge of 1 - 500 / 1000 = 0.5.
    banks[2]->rechargeRemaining = 500.0f;
    panel("spread", kModeZeltor, 30, 40);
    // Placed at y = 50, below the 40 rows of the first panel, so the two don't overlap.
    panel("packed", kModeFZeltor, 30, 40, 50);
    shipDrawBridge();
    EXPECT_FLOAT_EQ(shipChargeFraction(banks[2]), 0.5f);
    EXPECT_MATCHES_REFERENCE("ship/bridge_beam_spread.png", pictureOf(face("spread")));
    EXPECT_MATCHES_REFERENCE("ship/bridge_beam_packed.png", pictureOf(face("packed")));
}

// Spread columns lie at multiples of the whole spacing (w - 2) / (n + 1).
TEST_F(Bridge, SpreadBeamColumnsStepByTheWholeSpacing) {
    player->primaryWeapon = addResource(player, "Zeltors");
    player->beamCount = 3;
    player->beamMounts = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * 3));
    std::memset(static_cast<void*>(player->beamMounts), 0, sizeof(WeaponMount) * 3);
    for (int i = 0; i < 3; ++i)
        addResource(player, ("Zeltors " + std::to_string(i + 1)).c_str(), 10, 10,
                    player->primaryWeapon);
    shipTurnOnResource(player->primaryWeapon);
    BridgeInterface* gauge = panel("spread", kModeZeltor, 32, 40);  // spacing 30 / 4 = 7
    shipDrawBridge();
    const u8 green = shipDisplayColour(DisplayColour::Green);
    std::vector<int> columns;
    for (int x = 0; x < 32; ++x)
        if (gauge->panel[2 * 32 + x] == green) columns.push_back(x);
    // The spacing is cut to 7 before it is multiplied. Steps of 7.5 cut afterwards would give 7,
    // 15 and 22.
    EXPECT_EQ(columns, (std::vector<int>{7, 14, 21}));
}

// The speed bars: trunc((w - 13) x value / maximum); full speed fills the
// panel.
TEST_F(Bridge, FullSpeedFillsTheSpeedBar) {
    BridgeInterface* bar = panel("speed", kModeSpeed, 20, 2);
    const char* names[] = {"set.pcx", "current.pcx"};
    // With a mode argument of 0 the call adds graphics and leaves the panel's modes as they were.
    // The pixels are then supplied by hand, 20 x 2 bytes each, so no picture files are needed.
    shipAddInterfaceModes(player, nullptr, "speed", 0, 0, 2, names);
    for (int n = 0; n < 2; ++n) {
        auto* pixels = static_cast<u8*>(TRACKED_MALLOC(40));
        std::memset(pixels, 50 + n, 40);
        bar->graphics[n] = InterfaceGraphic{kGraphicPicture, 20, 2, pixels};
    }
    player->maxVelocity = 23.0f;
    // The set speed comes from velocity[2] and the current speed from speed. Both are at the
    // maximum here.
    player->velocity[2] = 23.0f;
    player->speed = 23.0f;
    shipDrawBridge();
    int shown = 0;
    for (int x = 0; x < 20; ++x) shown += bar->panel[x] != 0;
    // At full speed (20 - 13) x 23 / 23 = 7 columns are added to the fixed 13, which makes the
    // panel's 20.
    EXPECT_EQ(shown, 20);
}

// In reverse each value keeps its sign: value + 13 columns (clamped to the
// panel) of the reverse graphics, so a faster reverse shows fewer columns.
TEST_F(Bridge, ReverseSpeedShowsTheValuePlusThirteenColumns) {
    BridgeInterface* bar = panel("speed", kModeSpeed, 20, 2);
    // The order matters: graphics 0 and 1 are the set and current speed forwards, 2 and 3 the same
    // in reverse. Their fill values 50, 52 and 53 tell them apart in the panel.
    const char* names[] = {"set.pcx", "current.pcx", "rset.pcx", "rcurrent.pcx"};
    shipAddInterfaceModes(player, nullptr, "speed", 0, 0, 4, names);
    for (int n = 0; n < 4; ++n) {
        auto* pixels = static_cast<u8*>(TRACKED_MALLOC(40));
        std::memset(pixels, n == 1 ? 0 : 50 + n, 40);  // the current graphic is transparent
        bar->graphics[n] = InterfaceGraphic{kGraphicPicture, 20, 2, pixels};
    }
    // Counts the columns of the top row that show one graphic's fill value.
    auto columnsOf = [&](u8 value) {
        int shown = 0;
        for (int x = 0; x < 20; ++x) shown += bar->panel[x] == value;
        return shown;
    };
    player->maxVelocity = 23.0f;
    player->velocity[2] = -10.0f;  // set: trunc(7 x -10 / 23) = -3
    shipDrawBridge();
    // The set speed of -3 gives 13 - 3 = 10 columns of graphic 2.
    EXPECT_EQ(columnsOf(52), 10);
    // Set 0 (13 columns of graphic 0) under a reverse current of -7
    // (full speed backwards): 6 columns of graphic 3.
    player->velocity[2] = 0.0f;
    player->speed = 23.0f;
    // The speed has no sign of its own; the negative z of the object's local velocity makes it
    // count as reverse.
    player->object->localVelocity = Point3D{0.0f, 0.0f, -1.0f};
    shipDrawBridge();
    EXPECT_EQ(columnsOf(53), 6);
    // The current speed is drawn over the set speed: of the 13 columns of graphic 0, the first 6
    // are covered and 7 remain.
    EXPECT_EQ(columnsOf(50), 7);
}

TEST_F(Bridge, TorpedoPanels) {
    player->secondaryWeapon = addResource(player, "Photons");
    player->tubeCount = 3;
    player->tubes = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * 3));
    std::memset(static_cast<void*>(player->tubes), 0, sizeof(WeaponMount) * 3);
    // Only the third tube is marked as forward.
    player->tubes[2].flags = kMountForward;
    for (int i = 0; i < 3; ++i) {
        ShipResource* tube = addResource(player, ("Photons " + std::to_string(i + 1)).c_str(), 10,
                                         10, player->secondaryWeapon);
        tube->rechargeTime = 1000.0f;
        shipTurnOnResource(tube);
    }
    player->secondaryWeapon->subResources[1]->flags |= kResRecharging;
    // The second tube has 700 of 1000 still to go, so it is 1 - 0.7 = 0.3 charged while the other
    // two are full.
    player->secondaryWeapon->subResources[1]->rechargeRemaining = 700.0f;
    player->torpedoes = 42;
    panel("count", kModeNumPhoton, 20, 10);
    panel("fcount", kModeFNumPhoton, 20, 10, 20);
    panel("columns", kModeFPhoton, 20, 30, 40);
    // The y offsets 0, 20, 40 and 80 leave a gap between the panels, so they share the screen
    // without overlapping.
    panel("icons", kModePhoton, 30, 6, 80);
    // A 4 x 3 torpedo picture as both panels' graphic 0.
    for (const char* name : {"columns", "icons"}) {
        const char* names[] = {"torp.pcx"};
        shipAddInterfaceModes(player, nullptr, name, 0, 0, 1, names);
        auto* icon = static_cast<u8*>(TRACKED_MALLOC(12));
        // The icon's left column is 0 and the other pixels have values that all differ, so a
        // shifted or clipped copy shows in the reference picture.
        for (int i = 0; i < 12; ++i) icon[i] = static_cast<u8>(i % 4 == 0 ? 0 : 100 + i);
        face(name)->graphics[0] = InterfaceGraphic{kGraphicPicture, 4, 3, icon};
    }
    shipDrawBridge();
    EXPECT_MATCHES_REFERENCE("ship/bridge_torpedo_count101.png", pictureOf(face("count")));
    EXPECT_MATCHES_REFERENCE("ship/bridge_torpedo_count8.png", pictureOf(face("fcount")));
    EXPECT_MATCHES_REFERENCE("ship/bridge_torpedo_columns.png", pictureOf(face("columns")));
    EXPECT_MATCHES_REFERENCE("ship/bridge_torpedo_icons.png", pictureOf(face("icons")));
}

// The crosshair is drawn into the view and not into a panel, so this test compares the view's
// pixels.
TEST_F(Bridge, TheCrosshairNeedsATargetingFlag) {
    pcxwriter::Picture cross;
    cross.width = 8;
    cross.height = 8;
    for (int i = 0; i < 64; ++i)
        cross.pixels.push_back(static_cast<u8>((i % 8 == 3 || i / 8 == 3) ? 15 : 0));
    std::string error;
    dir.write("gfx/croshair.pcx", pcxwriter::encode(cross, {}, &error));
    dir.mkdir("ships/none");
    // The hook is set before shipInitData, so that the crosshair picture is found in the test
    // directory. It is global and is therefore reset at the end of the test.
    pictureSetNameHook(gameResolvePath);
    shipInitData();
    ASSERT_NE(shipCrosshair(nullptr, nullptr), nullptr);
    std::vector<u8> before = pixels;
    shipDrawBridge();
    // With the picture loaded but no targeting flag on the primary weapon, drawing the bridge
    // leaves the view untouched.
    EXPECT_EQ(pixels, before);
    player->primaryFlags |= kWeaponTargeting;
    shipDrawBridge();
    EXPECT_MATCHES_REFERENCE("ship/bridge_crosshair.png",
                             pngwriter::encodeGrey(pixels.data(), 160, 120, 160));
    pictureSetNameHook(nullptr);
}

TEST_F(Bridge, PanelsPlacedPastTheirWindowAreClippedToIt) {
    dir.write("font0.fon", wmtest::fontFile());
    wm_set_title("Bridge test");
    ASSERT_EQ(wm_init(video_mode_320x200, kWmScreenBuffer), kWmOk);
    constexpr int kWinW = 100, kWinH = 80;
    // A fill value other than 0, so that even the black of a panel's frame counts as a change.
    constexpr u8 kUntouched = 7;
    struct Case {
        const char* name;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"right", 60, 50, 80, 40},   // 40 columns past the right edge, 10 rows past the bottom
        {"left", -20, -10, 40, 30},  // past the left and top edges
        {"beyond", 120, 0, 10, 10},  // wholly outside
    };
    for (const Case& c : cases) {
        const int window = windowCreate("bridge", 0, 0, kWinW, kWinH, 0, 0);
        ASSERT_GE(window, 0);
        ASSERT_GE(windowSelectIndex(window), 0);
        ASSERT_EQ(shipSetBridgeInterface(player, nullptr, c.name, 0, c.x, c.y, c.width, c.height,
                                         nullptr),
                  1);
        ASSERT_EQ(shipAddInterfaceModes(player, nullptr, c.name, 0, kModeSpeed, 0, nullptr), 1);
        const BridgeInterface* face = shipFindInterface(player->screens->current, c.name);
        ASSERT_NE(face, nullptr);
        shipShowScreen(player->screens->current);
        u8* buffer = windowGetBuffer();
        ASSERT_NE(buffer, nullptr);
        // The buffer is filled after the screen is shown and before the two drawing steps, so any
        // byte that differs later was written by one of them.
        std::memset(buffer, kUntouched, kWinW * kWinH);
        shipSetInterfaceMode(c.name, kModeSpeed);  // the frame (black) at its place
        shipDrawBridge();                          // and the panel over it
        // The place as scaled from 640 x 480 (a screen of that size: the same but
        // for rounding).
        const int left = std::max<int>(face->x, 0), right = std::min(face->x + face->width, kWinW);
        const int top = std::max<int>(face->y, 0), bottom = std::min(face->y + face->height, kWinH);
        int stray = 0, drawn = 0;
        for (int y = 0; y < kWinH; ++y)
            for (int x = 0; x < kWinW; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                const bool changed = buffer[y * kWinW + x] != kUntouched;
                stray += !inside && changed;
                drawn += inside && changed;
            }
        // Two counts are needed: no write may land outside the clipped place, and the whole of the
        // place inside the window has to be covered.
        EXPECT_EQ(stray, 0) << c.name;
        EXPECT_EQ(drawn, std::max(right - left, 0) * std::max(bottom - top, 0)) << c.name;
        // The screen lets go of the window before the window is deleted. The levels are then freed
        // and set up again, so the next case starts with an empty base level and the player stays
        // usable for TearDown.
        shipReleaseScreen(player->screens->current);
        windowDelete("bridge");
        shipFreeScreens(player);
        shipInitScreenLevels(player);
    }
}

// ---- the 16-bit path -------------------------------------------------------------------

class BridgeHardware : public d3dtest::D3DTest {};

// This fixture shares nothing with Bridge, so the view, camera, player and tube are built by hand
// here and the view and camera taken down at the end.
TEST_F(BridgeHardware, APanelOverTheViewGoesToTheBackBuffer) {
    constexpr int kScreenW = 64, kScreenH = 48;
    ASSERT_TRUE(start(kScreenW, kScreenH));
    windowSetScreenSize(640, 480);
    bridgeTables();
    std::vector<u8> pixels(40 * 30, 0);
    View3D* view = viewCreate(0, pixels.data(), 4, 4, 40, 30, 40, nullptr, 20, 15, 1.0471976f, 1.0f,
                              2.0f, 1000.0f, 0.5f, 0.0f);
    ShipRecord* player = shipAlloc();
    player->object = objectCreate();
    Object3D* camera = objectCreate();
    objectAttach(player->object, camera);
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    shipSetPlayerPointer(player);
    player->torpedoes = 7;
    player->secondaryWeapon =
        resourceCreate("Photons", 0, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    shipAddResource(player, player->secondaryWeapon);
    player->tubeCount = 1;
    player->tubes = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount)));
    std::memset(static_cast<void*>(player->tubes), 0, sizeof(WeaponMount));
    ShipResource* tube = resourceCreate("Photons 1", 0, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    // The flag is set directly to make the tube count as on.
    tube->flags |= kResOn;
    resourceAddSubResource(player->secondaryWeapon, tube);
    // Columns at (8, 8) to (21, 25): inside the view.
    shipSetBridgeInterface(player, nullptr, "columns", 0, 8, 8, 14, 18, nullptr);
    shipAddInterfaceModes(player, nullptr, "columns", 0, kModeFPhoton, 0, nullptr);
    // Sets the mode by hand, as panel() does for the software tests.
    shipFindInterface(player->screens->current, "columns")->currentMode = kModeFPhoton;
    ASSERT_TRUE(hwpolyLockBackBuffer(0));
    int pitch = 0;
    u16* back = hwpolyBackBuffer(&pitch);
    // Fills the back buffer with a four-step pattern of dark greys, so that the picture shows
    // which pixels the panel left alone. The pitch is in bytes, hence the division by 2 for 16-bit
    // pixels.
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            back[y * (pitch / 2) + x] = static_cast<u16>(0x0841 * ((x ^ y) & 3));
    // The lock is given back before the frame begins, as the drawing between begin and end needs
    // the surface for itself.
    hwpolyUnlockBackBuffer();
    hwpolyBeginFrame();
    ASSERT_TRUE(hwpolyIsActive());
    const std::vector<u8> viewBefore = pixels;
    shipDrawBridge();
    hwpolyEndFrame();
    // Read after the frame has ended, so that everything drawn in it has reached the surface. The
    // bytes are then copied into 16-bit values for the encoder.
    std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
    std::vector<u16> after(bytes.size() / 2);
    std::memcpy(after.data(), bytes.data(), bytes.size());
    EXPECT_MATCHES_REFERENCE("ship/bridge_columns16.png",
                             pngwriter::encode565(after.data(), kScreenW, kScreenH, kScreenW));
    EXPECT_EQ(pixels, viewBefore);  // the 8-bit view is left alone
    // Same order as the software fixture's TearDown: the view is no longer current and the camera
    // is detached before either is freed.
    viewSetCurrent(nullptr);
    objectDetach(camera);
    objectFree(camera);
    viewFree(view);
}

}  // namespace
}  // namespace shiptest
