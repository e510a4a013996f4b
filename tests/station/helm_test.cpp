// The helm station on the object view's ship as the target: the target
// view's decision, the generator bar's rows and the sub-target filter as
// tables; the star map without a target and a pick on it; the object view
// with and without detail as the helm ship moves (a sub-target still set
// shown locked at once; nothing readable from band 9); the system buttons
// made without their picture; acquiring with its
// ten blinks ending visible, then the lock; "no target" blinking eight
// times and replaced after 2000 ms; the screen with a target against a
// reference picture; a generator without capacity and one overloaded;
// the helm ship's deletion ending the station.
#include "station/helm.h"
#include "png/png_writer.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "flc/flc_writer.h"
#include "krx/core/textfield.h"
#include "krx/input/input.h"
#include "krx/ui/button.h"
#include "map_fixture.h"
#include "objint_fixture.h"
#include "panel_fixture.h"
#include "shell/event.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/target.h"
#include "ship/core/catalog.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/galaxy.h"
#include "station/objint.h"
#include "station/stations.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "support/test_support.h"
#include "toolkit/icon.h"
#include "toolkit/window.h"
#include "toolkit/winsys.h"

namespace stationtest {
namespace {

const std::string& helmTexts() {
    static const std::string texts = R"(37=Scan
42=View
161=Weapons control
162=Power
163=Target systems
164=Select system
165=Target locked
166=Acquiring
167=Select target
168=Shields
169=Helm
170=Alert
171=Status
172=Disable
173=Mode
174=Off
177=Main
178=Generator
179=Next
180=Prev
181=Primary
182=Second
183=No target
184=Power
185=Tractor
186=Beam
187=Engage
)";
    return texts;
}

class HelmTest : public ObjectViewTest {
protected:
    void SetUp() override {
        ObjectViewTest::SetUp();
        windowSetScreenSize(640, 480);
        useTexts(readoutTexts() + helmTexts());
        installPanelFonts(dir);
        pictureSetNameHook(gameResolvePath);
        dir.mkdir("gfx");
        dir.mkdir("anims");
        dir.mkdir("ships");
        dir.mkdir("ships/tst");  // the ship catalogue wants a class directory
        writePictures();
        // The sub-target order: the target's Engines and Sensors, and the
        // bank names given in any case.
        dir.write("ships/suborder.txt", "ENGINES\nsensors\nZeltors\nPhotons\n");
        shipInitData();
        spaceResetLocation();

        // The target is the object view's ship; the helm's own ship looks
        // at it from along +x.
        target = ship;
        target->location = GalaxyLocation{};  // made before the location was set
        helmShip = makeShip("Helmsman", 5000.0f, 0.0f, 0.0f);
        copyTextField(helmShip->classDir, "tst");
        giveSensors(helmShip, 1.0f);
        helmShip->primaryWeapon = addResource(helmShip, "Phasers", kResEnabled | kResOn, 0.75f);
        helmShip->secondaryWeapon = addResource(helmShip, "Torpedoes", kResEnabled | kResOn, 0.5f);
        copyTextField(helmShip->primaryName, "Phasers");
        copyTextField(helmShip->secondaryName, "Torpedoes");
        helmShip->primaryGenerator = generatorCreate("Main", 300, 1.0f, 8, nullptr);
        helmShip->primaryGenerator->unitsInUse = 120;
        helmShip->flags |= kShipGreenAlert;
        helm = systemCreate("Helm", 10);
        shipAddSystem(helmShip, helm);
        shipSetPlayerPointer(helmShip);
        g_test = this;
        input_add_background(tick);
    }
    void TearDown() override {
        input_remove_background(tick);
        g_test = nullptr;
        ObjectViewTest::TearDown();
    }

    void picture(const std::string& name, int width, int height,
                 const std::function<u8(int x, int y)>& pixel) {
        writeCubePicture(dir, name, width, height, pixel);
    }
    void animation(const std::string& name, int width, int height, u8 colour, int count,
                   u32 delay) {
        std::vector<flcwriter::Frame> frames;
        for (int f = 0; f < count; ++f) {
            std::vector<u8> pixels(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels[static_cast<size_t>(y) * width + x] =
                        (x + y + f * 4) % 16 < 2 ? colour : 0;
            frames.push_back({{flcwriter::byteRun(pixels.data(), width, height)}});
        }
        dir.write("anims/" + name + ".flc", flcwriter::build(width, height, delay, frames));
    }
    void writePictures() {
        picture("weapons", 640, 480, [](int x, int y) -> u8 {
            if (x >= 262 && x < 440 && y >= 131 && y < 312) return 0;
            if (y >= 456) return cubeColour(1, 1, 1);
            return static_cast<u8>(217 + ((x / 40 + y / 40) % 4));
        });
        picture("wborder", 178, 181, [](int x, int y) -> u8 {
            return x < 3 || x >= 175 || y < 3 || y >= 178 ? cubeColour(0, 3, 1) : 0;
        });
        picture("wborder2", 178, 181, [](int x, int y) -> u8 {
            return x < 3 || x >= 175 || y < 3 || y >= 178 ? cubeColour(0, 2, 4) : 0;
        });
        picture("guide", 131, 104, [](int x, int y) -> u8 {
            return (x + y) % 9 ? cubeColour(1, 3, 5) : cubeColour(0, 0, 0);
        });
        // The helm's buttons, the generator bar at x 199 and the knob's
        // pieces at (0, 52) and (6, 52).
        picture("wbuttons", 207, 200, [](int x, int y) -> u8 {
            if (x >= 199) return cubeColour(5 - y * 5 / 199, y * 5 / 199, 0);
            if (y >= 52 && y < 61 && x < 12) return cubeColour(5, 5, 5);
            if (x == 0 || y % 14 == 0) return cubeColour(0, 0, 0);
            return y < 28 ? cubeColour(2, 2, 3) : cubeColour(3, 4, 5);
        });
        picture("galert", 96, 85, [](int, int) { return cubeColour(0, 4, 0); });
        picture("tstsld", 158, 83,
                [](int x, int y) { return (x + y) % 10 ? 0 : cubeColour(1, 1, 4); });
        animation("helmicon", 27, 26, cubeColour(5, 4, 0), 2, 70);
        animation("helmlgts", 129, 23, cubeColour(5, 0, 0), 2, 70);
        animation("ralert", 96, 85, cubeColour(5, 0, 0), 2, 70);
        animation("yalert", 96, 85, cubeColour(5, 5, 0), 2, 70);
        animation("tstsld", 158, 83, cubeColour(0, 3, 5), 3, 70);
        // Ten frames of 300 ms: the acquiring outlasts its ten blinks.
        animation("acquire", 178, 181, cubeColour(5, 0, 0), 10, 300);
        animation("locked", 178, 181, cubeColour(5, 0, 5), 2, 100);
    }

    // Runs the station; `step` in every poll with the pass number until it
    // returns false, then Escape.
    void runHelm(const std::function<bool(int pass)>& step) {
        passes = 0;
        stepsDone = false;
        this->step = step;
        doHelm(helmShip, helm);
        this->step = nullptr;
    }
    static void tick() {
        if (!g_test || !g_test->step) return;
        // With the idle poll's own millisecond: polls 40 ms apart.
        g_test->dev->clock.advance(39);
        eventUpdate();  // the frame tick's timed events
        windowUpdate();
        if (g_test->stepsDone) return;
        const bool more = g_test->passes < 2000 && g_test->step(g_test->passes);
        ++g_test->passes;
        if (!more) {
            g_test->stepsDone = true;
            input_push_key(27);
        }
    }
    void placeAt(float x) { helmShip->object->position = {x, 0.0f, 0.0f}; }
    std::vector<u8> screen() {
        const std::vector<u8> b = buffer(fullscreen);
        return pngwriter::encodeGrey(b.data(), 640, 480, 640);
    }
    bool hasButton(const char* name) {
        windowSelect("fullscreen");
        return windowGetButtonId(name) > 0;
    }

    static inline HelmTest* g_test = nullptr;
    ShipRecord* target = nullptr;
    ShipRecord* helmShip = nullptr;
    ShipSystem* helm = nullptr;
    std::function<bool(int)> step;
    int passes = 0;
    bool stepsDone = false;
};

// ---- tables ---------------------------------------------------------------------------------

TEST(HelmTables, TheTargetViewByTargetAndBand) {
    ShipRecord someShip{};
    struct Case {
        const ShipRecord* target;
        int band;
        int mode;
        bool detail, readable;
        const char* why;
    } cases[] = {
        {nullptr, 1, kHelmStarMap, false, true, "no ship target: the map"},
        {&someShip, 1, kHelmObjectView, true, true, "close: its systems"},
        {&someShip, 3, kHelmObjectView, true, true, "band 3 (8000 units): still"},
        {&someShip, 4, kHelmObjectView, false, true, "band 4: the model only"},
        {&someShip, 8, kHelmObjectView, false, true, "band 8: still seen"},
        {&someShip, 9, kHelmObjectView, false, false, "band 9: nothing readable"},
        {&someShip, 10, kHelmObjectView, false, false, "sensors off"},
        {&someShip, 11, kHelmObjectView, false, false, "no sensors"},
    };
    for (const Case& c : cases) {
        const HelmTargetView v = helmTargetView(c.target, c.band);
        EXPECT_EQ(v.mode, c.mode) << c.why;
        EXPECT_EQ(v.detail, c.detail) << c.why;
        EXPECT_EQ(v.readable, c.readable) << c.why;
    }
}

TEST(HelmTables, TheGeneratorBarStaysInItsPicture) {
    struct Case {
        i32 load, capacity;
        int row;
        const char* why;
    } cases[] = {
        {0, 300, 0, "nothing used: the whole bar"},
        {150, 300, 95, "half"},
        {300, 300, 190, "all used: none"},
        {450, 300, 190, "overloaded: kept to 190"},
        {-30, 300, 0, "a negative load: kept to 0"},
        {50, 0, 190, "no capacity: none, no division"},
        {0, -5, 190, "a negative capacity: none"},
        {2000000000, 2000000000, 190, "large values do not overflow"},
    };
    for (const Case& c : cases) EXPECT_EQ(helmGeneratorRow(c.load, c.capacity), c.row) << c.why;
}

TEST_F(HelmTest, TheSubtargetFilterIgnoresCaseAndNamesTheBanksByTheirShip) {
    struct Case {
        ShipRecord* owner;
        const char* name;
        int kept;
        const char* why;
    } cases[] = {
        {target, "Engines", 1, "\"ENGINES\" in another case"},
        {target, "SENSORS", 1, "\"sensors\" in another case"},
        {target, "Hull plating", 0, "not in the order"},
        {helmShip, "phasers", 1, "\"Zeltors\" is the owner's primary weapon"},
        {helmShip, "TORPEDOES", 1, "\"Photons\" is the owner's secondary weapon"},
        {helmShip, "Zeltors", 0, "the word itself names no bank of this ship"},
        {target, "Zeltors", 1, "a ship whose primary weapon keeps the default name"},
    };
    copyTextField(target->primaryName, "Zeltors");
    for (const Case& c : cases) {
        ShipResource* r = addResource(c.owner, c.name, kResEnabled);
        EXPECT_EQ(helmSubtargetFilter(r), c.kept) << c.why;
    }
    EXPECT_EQ(helmSubtargetFilter(nullptr), 0);
}

// ---- the screen ----------------------------------------------------------------------------

TEST_F(HelmTest, WithoutATargetTheMapAndNoTargetBlinksEightTimes) {
    target->flags |= kShipHidden;  // nothing to target
    std::vector<int> left;
    bool visibleAtTheEnd = false;
    runHelm([&](int pass) {
        if (pass == 1) {
            EXPECT_EQ(helmShownMode(), kHelmStarMap);
            EXPECT_EQ(helmViewKind(), 2);
            EXPECT_EQ(helmStatusKind(), kHelmStatusMap);
            EXPECT_TRUE(sysintIsOpen());
            helmButton(257, 1);  // next target: none
            EXPECT_TRUE(helmNoTargetPending());
            EXPECT_EQ(helmBlinksLeft(), 8);
        }
        // Polls 40 ms apart: each blink comes 250 ms after the poll that
        // ran the one before, so 280 ms apart; after 520 ms one has come,
        // after 1000 ms three.
        if (pass == 14 || pass == 26) left.push_back(helmBlinksLeft());
        if (pass == 50) {
            EXPECT_TRUE(helmNoTargetPending()) << "1960 ms";
        }
        if (pass == 52) {
            EXPECT_FALSE(helmNoTargetPending()) << "replaced after 2000 ms";
            EXPECT_EQ(helmBlinksLeft(), 0);
            visibleAtTheEnd = helmStatusVisible();
        }
        return pass < 52;
    });
    EXPECT_EQ(left, (std::vector<int>{7, 5}));
    EXPECT_TRUE(visibleAtTheEnd);
}

TEST_F(HelmTest, TheObjectViewShowsDetailWithinBandThreeAndNothingFromBandNine) {
    shipSetCurrentTarget(helmShip, target, 1);
    std::vector<u8> picture;
    runHelm([&](int pass) {
        switch (pass) {
            case 2:
                EXPECT_EQ(helmShownMode(), kHelmObjectView);
                EXPECT_TRUE(helmDetail()) << "5000 units off";
                EXPECT_TRUE(hasButton("Engines"));
                EXPECT_TRUE(hasButton("Sensors"));
                EXPECT_FALSE(hasButton("Hull plating")) << "not in the sub-target order";
                EXPECT_EQ(helmStatusKind(), kHelmStatusIdle);
                break;
            case 4:
                picture = screen();
                placeAt(10500.0f);  // band 4
                break;
            case 6:
                EXPECT_FALSE(helmDetail());
                EXPECT_FALSE(hasButton("Engines")) << "the buttons went with the detail";
                // A sub-target still set on the target comes back locked.
                shipSetSubtarget(helmShip, records[kBehind], 1);
                placeAt(5000.0f);
                break;
            case 8:
                EXPECT_TRUE(helmDetail());
                EXPECT_EQ(helmStatusKind(), kHelmStatusLocked);
                EXPECT_EQ(objintChosen(), 1) << "Sensors, second of the records";
                placeAt(300000.0f);  // band 9
                break;
            case 10:
                EXPECT_FALSE(helmDetail());
                EXPECT_EQ(helmShownMode(), kHelmObjectView);
                break;
            default:
                break;
        }
        return pass < 10;
    });
    EXPECT_MATCHES_REFERENCE("station/helm_target.png", picture);
}

TEST_F(HelmTest, WithoutTheButtonPictureTheSystemButtonsAreStillMade) {
    // A missing "wbuttons.gfx" leaves the buttons without images, not the
    // row of the target's systems out: they are made and work.
    std::filesystem::remove(dir.file("gfx/wbuttons.pcx"));
    shipSetCurrentTarget(helmShip, target, 1);
    bool detail = false, engines = false, sensors = false;
    int acquiringAt = -1;
    runHelm([&](int pass) {
        if (pass == 2) {
            detail = helmDetail();
            engines = hasButton("Engines");
            sensors = hasButton("Sensors");
            helmSystemButton(1, 0);  // Sensors
        }
        if (pass > 2 && acquiringAt < 0 && helmStatusKind() == kHelmStatusAcquiring)
            acquiringAt = pass;
        return pass < 60 && acquiringAt < 0;
    });
    EXPECT_TRUE(detail);
    EXPECT_TRUE(engines);
    EXPECT_TRUE(sensors);
    EXPECT_GE(acquiringAt, 0) << "the press chose the system";
}

TEST_F(HelmTest, APickStartsAcquiringWithTenBlinksThenLocks) {
    shipSetCurrentTarget(helmShip, target, 1);
    int acquiringAt = -1, lockedAt = -1;
    bool endedVisible = false;
    runHelm([&](int pass) {
        if (pass == 2) helmSystemButton(0, 0);  // Engines
        const int status = helmStatusKind();
        if (status == kHelmStatusAcquiring && acquiringAt < 0) {
            acquiringAt = pass;
            EXPECT_EQ(helmBlinksLeft(), 10);
            EXPECT_EQ(helmShip->subtarget, nullptr) << "cleared while acquiring";
        }
        if (status == kHelmStatusAcquiring && acquiringAt >= 0 && helmBlinksLeft() == 0)
            endedVisible = helmStatusVisible();
        if (status == kHelmStatusLocked && lockedAt < 0) lockedAt = pass;
        return pass < 150 && lockedAt < 0;
    });
    ASSERT_GE(acquiringAt, 0) << "the view reached the part";
    EXPECT_TRUE(endedVisible) << "ten blinks of 250 ms end visible";
    ASSERT_GT(lockedAt, acquiringAt);
    EXPECT_GE((lockedAt - acquiringAt) * 40, 2500) << "the acquire animation's ten frames";
    ASSERT_NE(helmShip->subtarget, nullptr);
    EXPECT_EQ(helmShip->subtarget->target, records[kEngines]);
}

TEST_F(HelmTest, TheHelmShipsDeletionEndsTheStation) {
    // The target's Engines picked: the view flies to it and acquires.
    shipSetCurrentTarget(helmShip, target, 1);
    runHelm([&](int pass) {
        if (pass == 0) helmSystemButton(0, 0);
        if (pass == 2) deleteShipParts(helmShip);
        return pass < 20;
    });
    EXPECT_EQ(passes, 3);
    expectNoStationLeft();
}

TEST_F(HelmTest, APickOnTheMapTargetsAShipButNotTheHelmShipItself) {
    // Icons: the helm ship at the map's centre, the target 3000 units to
    // its right in its frame (13 pixels; the icon is 17 wide).
    // Icons of 20 x 20 green pixels, frame value 3, in the 3D library's own
    // memory (the ship model frees them with their ships).
    auto icon = []() {
        Sprite3D* sprite = sprite3dCreate(0, nullptr, 0, nullptr, 1);
        auto* pixels = static_cast<u8*>(LIB3D_MALLOC(400));
        std::memset(pixels, cubeColour(0, 5, 0), 400);
        sprite3dAddFrame(sprite, pixels, 20, 20, 3.0f);
        return sprite;
    };
    helmShip->icons = icon();
    target->icons = icon();
    target->object->position = {8000.0f, 0.0f, 0.0f};  // the helm ship at 5000
    auto click = [this](int x, int y, bool down) {
        placeMouse(262 + x, 131 + y);
        script().mouseButtons(dev->clock.now(), down, false);
    };
    runHelm([&](int pass) {
        switch (pass) {
            case 2:
                click(89, 90, true);  // arms
                break;
            case 3:
                click(89, 90, false);
                break;
            case 5:
                click(85, 90, true);  // the helm ship itself
                break;
            case 6:
                click(85, 90, false);
                break;
            case 8:
                EXPECT_EQ(shipGetCurrentTarget(helmShip), nullptr) << "its own ship: nothing";
                EXPECT_EQ(helmWantedMode(), kHelmStarMap);
                click(108, 90, true);  // the other ship
                break;
            case 9:
                click(108, 90, false);
                break;
            default:
                break;
        }
        return pass < 12;
    });
    ASSERT_NE(shipGetCurrentTarget(helmShip), nullptr);
    EXPECT_EQ(shipGetCurrentTarget(helmShip)->pointer, target);
    EXPECT_EQ(helmShownMode(), 0) << "left";
    EXPECT_EQ(helmWantedMode(), kHelmObjectView);
}

TEST_F(HelmTest, AGeneratorWithoutCapacityOrOverloadedDrawsInsideItsBar) {
    struct Case {
        i32 output, used;
        const char* why;
    } cases[] = {{0, 50, "no capacity"}, {100, 400, "overloaded"}, {100, -20, "a negative load"}};
    for (const Case& c : cases) {
        helmShip->primaryGenerator->output = c.output;
        helmShip->primaryGenerator->unitsInUse = c.used;
        runHelm([](int pass) { return pass < 3; });
        EXPECT_EQ(systemsIsActive(), 0) << c.why;
    }
}

}  // namespace
}  // namespace stationtest
