// The science station on the object view's ship (its sensors the
// "Sensors" record): the range buttons' map flags as a table, the
// pictures of bodies as a table, a target ship set up by its band and
// followed once a second, the description typed one character at a
// time, probes stepped round back to the ship, a deleted target giving
// way to the player's ship, the player's ship deleted under the station,
// the messages, and the screen against a reference picture.
#include "station/science.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "panel_fixture.h"
#include "ship/bridge/target.h"
#include "ship/control/probe.h"
#include "ship/core/resource.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "station/objint.h"
#include "station/stations.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "support/debug_capture.h"

namespace stationtest {
namespace sciencetest {

// Adds to the panel fixture the texts, pictures and animations the station draws with, and hangs a
// "Science" system on the base's ship. A test prepares targets or probes, then hands runScience a
// step function that presses buttons through scienceButtonHandler and reads the result from
// scienceView. Most expectations are checked after the run, on values collected during it.
class ScienceStationTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        std::string texts;
        const char* names[] = {"Target",         "Next",           "Prev",         "Launch",
                               "Next",           "Prev",           "Target",       "Probe",
                               "System",         "Short",          "Long",         "Scan",
                               "No data",        "No target",      "Scan what",    "Scanning",
                               "Launch at what", "No probes",      "No probe out", "Probe away",
                               "From the ship",  "From the probe", "Library"};
        // Keys count up from 31 in array order, so "Target" is text 31, "Scan what" 45 and
        // "Library" 53. Inserting a name in the middle would shift the number of the texts after
        // it, and the bound 23 has to match the array's length.
        for (int i = 0; i < 23; ++i) texts += std::to_string(31 + i) + "=" + names[i] + "\n";
        useTexts(texts + readoutTexts() + "679=Range\n");
        // useTexts only rewrites the file on disk, while the base SetUp has already loaded the
        // earlier texts. Closing and opening the strings again brings in the new ones.
        stringsExit();
        ASSERT_EQ(stringsInit(), 1);

        // Above the bottom 24 rows the backdrop is made of 64 by 48 tiles cycling through indices
        // 221 to 223, past the 216 entries of the colour cube. The tile at x 64, y 48 gives (1 +
        // 1) % 3 = 2, so 223.
        writePicture(dir, "science", 640, 480, [](int x, int y) -> u8 {
            if (y >= 456) return cube(1, 1, 1);
            return static_cast<u8>(216 + 5 + ((x / 64 + y / 48) % 3));
        });
        // Both quotients run from 0 to 3, so the first two levels run from 1 to 4 and stay inside
        // the cube's 0..5.
        writePicture(dir, "guide", 131, 103,
                     [](int x, int y) { return cube(1 + x * 4 / 131, 1 + y * 4 / 103, 3); });
        // Rows 30 to 138 are bands of up to 18 rows whose last level cycles through 1 to 4: row 30
        // gives 1 + 1 % 4 = 2, row 72 gives 1 + 4 % 4 = 1. Neighbouring bands differ, so a piece
        // cut from the wrong row can show in the reference picture.
        writePicture(dir, "scibtns", 128, 221, [](int, int y) -> u8 {
            if (y < 15) return cube(1, 2, 4);
            if (y < 30) return cube(2, 4, 5);
            return y < 139 ? cube(3, 3, 1 + (y / 18) % 4) : cube(2, 1, 4);
        });
        writePicture(dir, "scilogo", 20, 20, [](int x, int y) { return cube(x / 4, 0, y / 4); });
        // The picture of type number 9 (9 - 7 = 2), which is the planet of the typing test.
        writePicture(dir, "sci02plt", 16, 16, [](int x, int y) { return cube(0, x % 6, y % 6); });
        for (const char* name : {"sciicon1", "sciicon2"})
            writeAnimation(dir, name, 23, 22, cube(5, 3, 0));
        writeAnimation(dir, "scianim1", 31, 53, cube(0, 5, 3));
        writeAnimation(dir, "scianim2", 31, 53, cube(3, 0, 5));
        writeAnimation(dir, "scianim3", 122, 16, cube(5, 5, 0));
        writeAnimation(dir, "scianim4", 135, 17, cube(0, 3, 5));

        ship->sensors = records[kBehind];
        ship->sensors->health = 1.0f;
        science = systemCreate("Science", 10);
        shipAddSystem(ship, science);
    }

    // Runs the station with step called once a pass, the numbers counting from 0. Returning false
    // ends the run, so a step that never does so would keep the station open. What a test wants to
    // know of the open station has to be read inside step.
    void runScience(const std::function<bool(int pass)>& step) {
        runStation(doScience, ship, science, step);
    }
    // A ship at a distance along x (the gap is the distance less 20).
    ShipRecord* shipAt(const char* name, float distance) {
        ShipRecord* s = makeShip(name, distance, 0.0f, 0.0f);
        // The one system a target has, which is why the band test expects a systemCount of 1.
        addResource(s, "Reactor", kResEnabled | kResOn);
        return s;
    }
    // A body of an object type with data of a size class and a type
    // number (a class of -1: no data).
    SpaceObject* body(u32 type, const char* name, int bodyClass, int bodyType = 0) {
        Object3D* o = objectCreate();
        o->position = Point3D{3000.0f, 0.0f, 0.0f};
        o->radius = 100.0f;
        SpaceObject* object = objmgrAddExternal(o, static_cast<int>(type));
        objmgrSetName(object, name);
        // Zero is a real size class, so the absence of data needs a negative value. Planets and
        // suns made without data are the table's way to the logo.
        if (bodyClass >= 0) {
            // The object is given a raw pointer while the fixture keeps ownership. Holding the
            // data through unique_ptr keeps its address fixed when the vector grows with the next
            // body.
            data.push_back(std::make_unique<PlanetData>());
            data.back()->kind =
                spacePackKind(0, static_cast<u32>(bodyClass), static_cast<u32>(bodyType));
            objmgrSetPlanetData(object, data.back().get());
        }
        return object;
    }

    ShipSystem* science = nullptr;
    // Members are destroyed after TearDown has run, so the data outlives the fixture's own
    // cleaning up of the objects that point to it.
    std::vector<std::unique_ptr<PlanetData>> data;
};

// The rows form one chain within a single run: each starts from the flags the row before left, so
// reordering them changes what they test. Short, long and system range hold the bits 0x10, 8 and 4
// in turn, and system range also drops 0x800.
TEST_F(ScienceStationTest, TheRangeButtonsAsATable) {
    struct Case {
        i32 code;
        u32 flags;  // the map flags afterwards
    } cases[] = {
        {kScienceShortRange, 0x7FF0},   // already short: nothing
        {kScienceLongRange, 0x7FE8},    // short to long: 0x10 off, 8 on
        {kScienceLongRange, 0x7FE8},    // already long
        {kScienceSystemRange, 0x77E4},  // long to system: the drop lines go too
        {kScienceSystemRange, 0x77E4},  // already system
        {kScienceShortRange, 0x7FF0},   // system to short: the drop lines again
        {kScienceSystemRange, 0x77E4},  // short to system
        {kScienceLongRange, 0x7FE8},    // system to long
        {kScienceShortRange, 0x7FF0},   // long to short
    };
    std::vector<u32> flags;
    u32 start = 0;
    runScience([&](int pass) {
        // Read before the first press, so that the starting flags are checked apart from the
        // table.
        if (pass == 0) start = scienceView().mapFlags;
        if (pass >= static_cast<int>(std::size(cases))) return false;
        // The range buttons answer to state 0, whereas the target, probe, scan and library buttons
        // in the tests below are sent state 1.
        scienceButtonHandler(cases[pass].code, 0);
        scienceButtonHandler(cases[pass].code, 1);  // a release changes nothing
        flags.push_back(scienceView().mapFlags);
        return true;
    });
    EXPECT_EQ(start, kScienceMapFlags);
    ASSERT_EQ(flags.size(), std::size(cases));
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i], cases[i].flags) << i;
}

TEST_F(ScienceStationTest, PicturesOfBodiesAsATable) {
    // The picture number comes from the type number (the low byte of the
    // body word), whatever the size class.
    struct Case {
        const char* what;
        u32 type;
        // Varied from row to row to show that it has no influence: classes 10, 14 and 8 all follow
        // the same rule, type number 13 giving 13 - 7 = 6 and "sci06plt.gfx".
        int bodyClass;  // -1: no body data
        int bodyType;
        const char* picture;
    } cases[] = {
        {"a planet: its type number - 7", 1, 10, 13, "sci06plt.gfx"},
        {"a moon the same", 3, 7, 10, "sci03plt.gfx"},
        {"the first planet type", 1, 14, 8, "sci01plt.gfx"},
        {"the last planet type", 1, 8, 25, "sci18plt.gfx"},
        {"a planet of a star's type: the logo", 1, 10, 7, "scilogo.gfx"},
        {"a planet without data: the logo", 1, -1, 0, "scilogo.gfx"},
        {"a sun: its type number + 1", 4, 4, 6, "sci07sun.gfx"},
        {"the first star type", 4, 0, 0, "sci01sun.gfx"},
        {"the last star type", 4, 6, 7, "sci08sun.gfx"},
        {"a sun without data: the logo", 4, -1, 0, "scilogo.gfx"},
        {"an asteroid", 2, -1, 0, "sci01ast.gfx"},
        {"another type", 7, 0, 0, "scilogo.gfx"},
    };
    // The row of type 7 writes a line to the debug output, which is checked after the loop. The
    // capture is taken off again before the kinds are checked.
    testsupport::captureDebugOutput();
    for (const Case& c : cases)
        EXPECT_EQ(scienceTargetPictureName(body(c.type, c.what, c.bodyClass, c.bodyType)),
                  c.picture)
            << c.what;
    EXPECT_TRUE(testsupport::debugLogHas("Unrecognizable type!\n."));
    debug_set_output(nullptr);
    EXPECT_EQ(scienceKindOfType(1), kSciencePlanet);
    EXPECT_EQ(scienceKindOfType(2), kScienceAsteroid);
    EXPECT_EQ(scienceKindOfType(3), kScienceMoon);
    EXPECT_EQ(scienceKindOfType(4), kScienceSun);
    // A type that is none of the four bodies has kind 0.
    EXPECT_EQ(scienceKindOfType(6), 0);
}

TEST_F(ScienceStationTest, ATargetShipIsSetUpByItsBand) {
    struct Case {
        const char* what;
        float distance;
        int buttons, visible;
    } cases[] = {
        {"short range (band 1): its systems' buttons", 5000.0f, 1, 1},
        {"beyond short range (band 6): the model, no buttons", 20000.0f, 0, 1},
        {"beyond sensor range (band 9): the logo", 200000.0f, 0, 0},
    };
    for (const Case& c : cases) {
        ShipRecord* target = shipAt("Raider", c.distance);
        shipSetCurrentTarget(ship, target, kTargetShip);
        ScienceView seen{};
        // The view is copied in pass 1, while the station is open, and compared once the run has
        // ended.
        runScience([&](int pass) {
            if (pass == 1) seen = scienceView();
            return pass < 1;
        });
        EXPECT_EQ(seen.target, target) << c.what;
        EXPECT_EQ(seen.kind, kScienceShip) << c.what;
        EXPECT_EQ(seen.buttonsShown, c.buttons) << c.what;
        EXPECT_EQ(seen.visible, c.visible) << c.what;
        // The count stays 1 in every band: distance decides whether buttons and model are shown,
        // not whether the target's systems are counted.
        EXPECT_EQ(seen.systemCount, 1) << c.what;
        // Clears the target so that the next case sets its own on a ship without one.
        shipSetCurrentTarget(ship, nullptr, 0);
    }
}

// At 40 ms a pass the refreshes fall near passes 25 and 50. The move in pass 1 is therefore still
// unseen at pass 20 (800 ms) and seen at pass 30 (1200 ms), and the move in pass 31 is seen by
// pass 60 (2400 ms). Changing the pass length or the refresh time means choosing these passes
// anew.
TEST_F(ScienceStationTest, TheTargetsBandIsFollowedOnceASecond) {
    ShipRecord* target = shipAt("Raider", 20000.0f);
    shipSetCurrentTarget(ship, target, kTargetShip);
    struct Seen {
        int pass, buttons, visible;
    };
    std::vector<Seen> seen;
    runScience([&](int pass) {
        // Copied before the target is moved, so a pass records what the station showed before that
        // pass's change.
        const ScienceView v = scienceView();
        if (pass == 1) target->object->position.x = 5000.0f;  // comes close
        if (pass == 20 || pass == 30) seen.push_back({pass, v.buttonsShown, v.visible});
        if (pass == 31) target->object->position.x = 200000.0f;  // goes far
        if (pass == 60) {
            seen.push_back({pass, v.buttonsShown, v.visible});
            return false;
        }
        return true;
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].buttons, 0);  // not yet: within the second
    EXPECT_EQ(seen[1].buttons, 1);  // the refresh made them
    EXPECT_EQ(seen[2].buttons, 0);
    EXPECT_EQ(seen[2].visible, 0);
}

TEST_F(ScienceStationTest, ABodyIsTypedOneCharacterEvery125Ms) {
    SpaceObject* planet = body(1, "Kessra IV", 9, 9);  // "sci02plt.gfx"
    shipSetCurrentTarget(ship, planet, kTargetObject);
    std::vector<int> states, chars;
    runScience([&](int pass) {
        const ScienceView v = scienceView();
        if (pass == 0) {
            EXPECT_EQ(v.kind, kSciencePlanet);
            EXPECT_EQ(v.target, planet);
        }
        states.push_back(v.typingState);
        chars.push_back(v.typedChars);
        // Pass 12 is the last one recorded. Steps fall on passes 4, 8 and 12: the first takes the
        // state from 0 to 1, the other two bring the typed characters to 2.
        return pass < 12;
    });
    // 40 ms a pass: a step every fourth pass (125 ms); the first fetches
    // the lines, each later one types a character of line 1.
    EXPECT_EQ(states.front(), 0);
    EXPECT_EQ(states.back(), 1);
    EXPECT_EQ(chars.back(), 2);
}

TEST_F(ScienceStationTest, ProbeSteppingComesRoundToTheShip) {
    ShipResource* probeResource = addResource(ship, "Probe", kResEnabled | kResOn);
    // The button finds the probes through the ship's probe record, whose kindData holds the list,
    // so both links have to be set before the run.
    ship->probe = probeResource;
    ShipRecord* probes[2] = {shipAt("Probe A", 100.0f), shipAt("Probe B", 200.0f)};
    auto* list = static_cast<ProbeList*>(TRACKED_MALLOC(sizeof(ProbeList)));
    list->probes = static_cast<ShipRecord**>(TRACKED_MALLOC(sizeof(ShipRecord*) * 2));
    list->probes[0] = probes[0];
    list->probes[1] = probes[1];
    list->count = 2;
    probeResource->kindData = list;

    std::vector<ShipRecord*> observers;
    std::vector<std::string> messages;
    // Pass 0 presses nothing. Passes 1 to 4 press once each, one more than the ring of two probes
    // and the ship, so the fourth press shows the start of a second round.
    runScience([&](int pass) {
        if (pass == 0) return true;
        if (pass > 4) return false;
        scienceButtonHandler(kScienceNextProbe, 1);
        observers.push_back(scienceView().observer);
        // The message may be null, which a std::string cannot be built from, so null is recorded
        // as an empty text.
        messages.push_back(scienceView().message ? scienceView().message : "");
        return true;
    });
    EXPECT_EQ(observers, (std::vector<ShipRecord*>{probes[0], probes[1], ship, probes[0]}));
    EXPECT_EQ(messages, (std::vector<std::string>{"From the probe", "From the probe",
                                                  "From the ship", "From the probe"}));
}

TEST_F(ScienceStationTest, MessagesAnswerWhatCannotBeDone) {
    struct Step {
        i32 code;
        const char* message;
    } steps[] = {
        {kScienceScanTarget, "Scan what"},    // no current target
        {kScienceLaunchProbe, "No probes"},   // no probe resource
        {kScienceNextProbe, "No probe out"},  // none out
        {kScienceNextTarget, "No target"},    // nothing to step to
    };
    std::vector<std::string> messages;
    runScience([&](int pass) {
        if (pass == 0) return true;
        // Pass 0 is spent on opening, so step n is pressed in pass n + 1 and the run ends at pass
        // 5 for the four steps.
        if (pass > static_cast<int>(std::size(steps))) return false;
        scienceButtonHandler(steps[pass - 1].code, 1);
        messages.push_back(scienceView().message ? scienceView().message : "");
        return true;
    });
    ASSERT_EQ(messages.size(), std::size(steps));
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i], steps[i].message) << i;
}

TEST_F(ScienceStationTest, ADeletedTargetGivesWayToThePlayersShip) {
    ShipRecord* target = shipAt("Raider", 5000.0f);
    SpaceObject* rock = body(2, "Rock", -1);
    shipSetCurrentTarget(ship, target, kTargetShip);
    // Pointers to void, because the target may be a ship record or a space object.
    std::vector<void*> targets;
    runScience([&](int pass) {
        // Both deletions happen inside one pass, with the view read straight after each. This
        // shows that the fallback to the ship comes from the deletion itself and does not wait for
        // the next pass.
        if (pass == 1) {
            targets.push_back(scienceView().target);
            shipCallDeleteCallbacks(target);
            targets.push_back(scienceView().target);
            // The station is pointed at the rock directly, and the ship's current target is then
            // set to match, so that both refer to it when it is deleted.
            scienceSetTarget(rock, kScienceAsteroid);
            shipSetCurrentTarget(ship, rock, kTargetObject);
            targets.push_back(scienceView().target);
            objmgrDelete(rock);
            targets.push_back(scienceView().target);
        }
        return pass < 2;
    });
    EXPECT_EQ(targets, (std::vector<void*>{target, ship, rock, ship}));
}

TEST_F(ScienceStationTest, TheShipsDeletionEndsTheStationWithoutTouchingItsParts) {
    struct Case {
        const char* what;
        float targetDistance;  // 0: no target, the ship looks at itself
    } cases[] = {
        {"the ship its own target", 0.0f},
        {"another ship at short range", 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own player, sensors and system, because the run deletes the ship.
        // The fixture's ship and system are left out of it.
        ShipRecord* player = makeShip("Pilgrim");
        ShipResource* sensors = addResource(player, "Sensors", kResEnabled | kResOn);
        player->sensors = sensors;
        addResource(player, "Engines", kResEnabled | kResOn)->scene =
            writePath("pilgrim", {0, 0, -600}, {0, 0, 50}, 0.0f);
        ShipSystem* system = systemCreate("Science", 10);
        shipAddSystem(player, system);
        shipSetPlayerPointer(player);
        // A distance of 0 sets no target, which leaves the station looking at its own ship.
        if (c.targetDistance > 0.0f)
            shipSetCurrentTarget(player, shipAt("Raider", c.targetDistance), kTargetShip);
        expectDeletionEndsStation(doScience, player, system, player, [](int pass) {
            if (pass == 0) scienceButtonHandler(0, kButtonStatePress);  // its first system
        });
        // The view no longer counts systems of the deleted ship.
        EXPECT_EQ(scienceView().systemCount, 0);
    }
}

TEST_F(ScienceStationTest, TheLibraryButtonHandsOver) {
    // The override is a lambda without captures, so it can reach only a static list. That list
    // survives a repeated run of the test and is therefore cleared first.
    static std::vector<std::string> screens;
    screens.clear();
    stationSetScreenOverride([](const char* screen, ShipRecord* s, ShipSystem* system) {
        screens.push_back(screen);
        // The science screen is opened for real, while another screen is just recorded and left at
        // once, so the library itself does not run.
        if (std::string(screen) == "scienceInterface")
            scienceInterface(s, system);
        else
            systemsExitInterface();
    });
    runScience([&](int pass) {
        if (pass == 1) scienceButtonHandler(kScienceGotoLibrary, 1);
        // Ends the run at pass 3 should the hand-over not have closed the station by then.
        return pass < 3;
    });
    // The override is global and would otherwise stay in force for the tests that follow.
    stationSetScreenOverride(nullptr);
    EXPECT_EQ(screens, (std::vector<std::string>{"scienceInterface", "libraryStationInterface"}));
    // The object view and the systems view belong to the station's screen and have to be closed
    // with it.
    EXPECT_FALSE(objintIsOpen());
    EXPECT_FALSE(sysintIsOpen());
}

TEST_F(ScienceStationTest, TheScreen) {
    std::vector<u8> picture;
    runScience([&](int pass) {
        // A fixed pass, so that whatever moves with time has gone equally far on each run. The
        // picture is taken before returning false, while the panel is still open.
        if (pass == 12) {
            picture = panelPicture();
            return false;
        }
        return true;
    });
    EXPECT_MATCHES_REFERENCE("station/science.png", picture);
}

}  // namespace sciencetest
}  // namespace stationtest
