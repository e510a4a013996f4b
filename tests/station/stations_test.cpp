// The station entries with screens of the test's own: Escape returns to
// the bridge under the game palette with the fire keys on and the sound
// stopped; the ship's death ends the station normally; its deletion ends
// it without the screen pop, the bridge or the callbacks; a warping ship
// leaves the bridge to the warp's arrival; the library hand-over keeps
// one sound and one screen level; a station entered over another leaves
// the outer one's state intact and its ship protected.
#include <functional>
#include <string>
#include <vector>

#include "krx/input/input.h"
#include "media/sound.h"
#include "ship/bridge/screen.h"
#include "station/stations.h"
#include "station/systems.h"
#include "station_fixture.h"
#include "upper_fake.h"

namespace stationtest {
namespace {

// What a screen does: the test's body, given the screen's name; the
// screens shown in order.
std::function<void(const std::string& screen, ShipRecord* ship)> g_body;
std::vector<std::string> g_shownStations;
void testScreen(const char* screen, ShipRecord* ship, ShipSystem*) {
    g_shownStations.push_back(screen);
    g_body(screen, ship);
}

// A screen's loop as the stations run it: the screen-exit flag cleared,
// then a poll and the pass's work until the flag is set.
void screenLoop(const std::function<void(int pass)>& each) {
    systemsState().systemsScreenExitFlag = 0;
    for (int pass = 0; pass < 100; ++pass) {
        systemsCheckEscape();
        each(pass);
        if (systemsState().systemsScreenExitFlag) return;
    }
    ADD_FAILURE() << "the screen never ended";
    systemsExitInterface();
}

// What a screen saw of the interface state while it was up.
struct Seen {
    int active = -1;
    int fireKeys = -1;
    SoundRecord* sound = nullptr;
    size_t soundLength = 0;
    int level = -1;  // the ship's screen level
    ShipRecord* interfaceShip = nullptr;
};

int levelOf(const ShipRecord* ship) { return static_cast<int>(ship->screens - ship->screenLevels); }

Seen look(const ShipRecord* ship) {
    Seen seen;
    seen.active = systemsIsActive();
    seen.fireKeys = upperLayers().fireKeys;
    seen.sound = systemsBackgroundSound();
    seen.soundLength = seen.sound ? seen.sound->fileLength : 0;
    seen.level = levelOf(ship);
    seen.interfaceShip = systemsState().systemsInterfaceShip;
    return seen;
}

class StationsTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        g_shownStations.clear();
        stationSetScreenOverride(testScreen);
        // Each station's sound has a length of its own.
        int length = 1000;
        for (const char* name :
             {"navback.efx", "weaback.efx", "comback.efx", "sciback.efx", "engback.efx"}) {
            lengths.push_back(static_cast<size_t>(length));
            dir.write(name, std::string(static_cast<size_t>(length), '\x10'));
            length += 100;
        }
        ship = makeShip("Valiant");
        shipSetPlayerPointer(ship);
    }
    void TearDown() override {
        g_body = nullptr;
        stationSetScreenOverride(nullptr);
        StationTest::TearDown();
    }

    // The screen leaves on Escape, noting what it saw.
    void leaveOnEscape() {
        g_body = [this](const std::string&, ShipRecord* s) {
            seen = look(s);
            upperLayers().bridges.clear();
            upperLayers().gamePalette.clear();
            screenLoop([](int pass) {
                if (pass == 0) input_push_key(27);
            });
        };
    }
    // The bridges drawn since the screen began.
    std::vector<ShipRecord*> bridges() const { return upperLayers().bridges; }
    // The delete callback is still registered when it aborts the screen.
    bool deleteCallbackRegistered() {
        SystemsState saved = systemsState();
        systemsState().systemsInterfaceShip = ship;
        systemsState().systemsAbortFlag = 0;
        shipCallDeleteCallbacks(ship);
        const bool registered = systemsState().systemsAbortFlag != 0;
        systemsState() = saved;
        return registered;
    }

    ShipRecord* ship = nullptr;
    Seen seen;
    std::vector<size_t> lengths;  // of the five sounds, in table order
};

TEST_F(StationsTest, TheTableBindsTheFiveEntriesByName) {
    int count = 0;
    const StationEntry* table = stationFunctionTable(&count);
    ASSERT_EQ(count, 5);
    const std::vector<std::string> names = {"doNav", "doHelm", "doScience", "doComm", "doEng"};
    const std::vector<StationFunction> entries = {doNav, doHelm, doScience, doComm, doEng};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].name, names[static_cast<size_t>(i)]);
        EXPECT_EQ(table[i].fn, entries[static_cast<size_t>(i)]);
    }
}

TEST_F(StationsTest, EscapeGoesBackToTheBridgeUnderTheGamePalette) {
    struct Case {
        StationFunction entry;
        const char* screen;
        size_t sound;  // index of its sound
    } cases[] = {
        {doNav, "navInterface", 0},
        {doHelm, "helmInterface", 1},
        {doComm, "doSystemsInterface", 2},
        {doScience, "scienceInterface", 3},
        {doLibrary, "libraryStationInterface", 3},
        {doEng, "engineerInterface", 4},
        {doDamageControl, "damageControlInterface", 4},
    };
    leaveOnEscape();
    for (const Case& c : cases) {
        g_shownStations.clear();
        upperLayers().infobarCloses = 0;
        ShipSystem* system = systemCreate("System", 10);
        shipAddSystem(ship, system);
        c.entry(ship, system);

        EXPECT_EQ(g_shownStations, std::vector<std::string>{c.screen}) << c.screen;
        // While it was up.
        EXPECT_EQ(seen.active, 1) << c.screen;
        EXPECT_EQ(seen.fireKeys, 0) << c.screen;
        EXPECT_EQ(seen.soundLength, lengths[c.sound]) << c.screen;
        EXPECT_EQ(seen.level, 1) << c.screen;
        EXPECT_EQ(seen.interfaceShip, ship) << c.screen;
        // Afterwards: the bridge under the game palette, everything given
        // back.
        EXPECT_EQ(systemsIsActive(), 0) << c.screen;
        EXPECT_EQ(upperLayers().fireKeys, 1) << c.screen;
        EXPECT_EQ(systemsBackgroundSound(), nullptr) << c.screen;
        EXPECT_EQ(levelOf(ship), 0) << c.screen;
        EXPECT_EQ(ship->flags & kShipOverlayPushed, 0u) << c.screen;
        EXPECT_EQ(bridges(), std::vector<ShipRecord*>{ship}) << c.screen;
        EXPECT_EQ(upperLayers().gamePalette, std::vector<bool>{true}) << c.screen;
        EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr) << c.screen;
        EXPECT_EQ(systemsState().systemsLibraryMode, 0) << c.screen;
        EXPECT_EQ(systemsState().systemsDamageControlMode, 0) << c.screen;
        EXPECT_EQ(upperLayers().infobarCloses, 2) << c.screen;
        EXPECT_FALSE(deleteCallbackRegistered()) << c.screen;
    }
}

TEST_F(StationsTest, TheShipsDeathEndsTheStationNormally) {
    g_body = [](const std::string&, ShipRecord* s) {
        upperLayers().bridges.clear();
        screenLoop([s](int pass) {
            if (pass == 1) shipCallDiedCallbacks(s);
        });
    };
    doHelm(ship, nullptr);
    EXPECT_EQ(levelOf(ship), 0);
    EXPECT_EQ(bridges(), std::vector<ShipRecord*>{ship});
    EXPECT_EQ(upperLayers().fireKeys, 1);
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
}

TEST_F(StationsTest, TheShipsDeletionEndsItWithoutPopBridgeOrCallbacks) {
    g_body = [](const std::string&, ShipRecord* s) {
        upperLayers().bridges.clear();
        screenLoop([s](int pass) {
            if (pass == 1) shipCallDeleteCallbacks(s);
        });
    };
    doNav(ship, nullptr);
    EXPECT_EQ(levelOf(ship), 1);  // not popped
    EXPECT_TRUE(bridges().empty());
    EXPECT_EQ(systemsState().systemsAbortFlag, 0);
    EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr);
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(upperLayers().fireKeys, 1);
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
    EXPECT_FALSE(deleteCallbackRegistered());
}

TEST_F(StationsTest, AWarpingShipLeavesTheBridgeToTheArrival) {
    for (const u32 warp : {kShipWarpingOut, kShipHyperspace}) {
        leaveOnEscape();
        ship->flags |= warp;
        systemsState().systemsBridgeAfterWarp = 0;
        upperLayers().bridges.clear();
        doComm(ship, nullptr);
        EXPECT_EQ(systemsState().systemsBridgeAfterWarp, 1) << warp;
        EXPECT_EQ(levelOf(ship), 0) << warp;  // popped
        EXPECT_TRUE(bridges().empty()) << warp;
        ship->flags &= ~warp;
    }
    // Entering clears the flag.
    leaveOnEscape();
    doComm(ship, nullptr);
    EXPECT_EQ(systemsState().systemsBridgeAfterWarp, 0);
}

TEST_F(StationsTest, TheLibraryHandOverKeepsOneSoundAndOneScreenLevel) {
    std::vector<Seen> screens;
    g_body = [&screens](const std::string& screen, ShipRecord* s) {
        screens.push_back(look(s));
        if (screen == "scienceInterface") {
            // The library button: hand over to the sibling screen.
            screenLoop([](int) {
                SystemsState& st = systemsState();
                st.systemsLibraryMode = 1;
                st.systemsLeaveFlag = 0;
                st.systemsScreenExitFlag = 1;
            });
        } else {
            screenLoop([](int pass) {
                if (pass == 0) input_push_key(27);
            });
        }
    };
    doScience(ship, nullptr);
    EXPECT_EQ(g_shownStations,
              (std::vector<std::string>{"scienceInterface", "libraryStationInterface"}));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_NE(screens[0].sound, nullptr);
    EXPECT_EQ(screens[1].sound, screens[0].sound);
    EXPECT_EQ(screens[0].level, 1);
    EXPECT_EQ(screens[1].level, 1);
    EXPECT_EQ(systemsState().systemsLibraryMode, 0);
    EXPECT_EQ(levelOf(ship), 0);
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
}

TEST_F(StationsTest, ANestedEntryLeavesTheOuterStateIntact) {
    Seen before, after;
    SystemsState flagsBefore{}, flagsAfter{};
    g_body = [&](const std::string& screen, ShipRecord* s) {
        if (screen == "helmInterface") {
            screenLoop([](int pass) {
                if (pass == 0) input_push_key(27);
            });
            return;
        }
        screenLoop([&](int pass) {
            if (pass == 0) {
                before = look(s);
                flagsBefore = systemsState();
                doHelm(s, nullptr);  // over the navigation screen
                after = look(s);
                flagsAfter = systemsState();
            }
            // The outer ship is still protected: its deletion aborts.
            if (pass == 1) shipCallDeleteCallbacks(s);
        });
    };
    doNav(ship, nullptr);
    EXPECT_EQ(g_shownStations, (std::vector<std::string>{"navInterface", "helmInterface"}));
    EXPECT_EQ(after.active, 1);
    EXPECT_EQ(after.interfaceShip, ship);
    EXPECT_EQ(after.fireKeys, 0);
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.soundLength, lengths[0]);  // the navigation sound again
    EXPECT_EQ(flagsAfter.systemsLeaveFlag, flagsBefore.systemsLeaveFlag);
    EXPECT_EQ(flagsAfter.systemsScreenExitFlag, flagsBefore.systemsScreenExitFlag);
    EXPECT_EQ(flagsAfter.systemsAbortFlag, 0);
    EXPECT_EQ(systemsNestingDepth(), 0);
    // The outer station then ended by the deletion: no pop, no bridge.
    EXPECT_EQ(levelOf(ship), 1);
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(upperLayers().fireKeys, 1);
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
    EXPECT_FALSE(deleteCallbackRegistered());
}

TEST_F(StationsTest, AnAbortReachesTheOuterScreenToo) {
    // Space flight is left while a station is up over another.
    g_body = [](const std::string& screen, ShipRecord* s) {
        if (screen == "scienceInterface") {
            screenLoop([](int pass) {
                if (pass == 1) systemsAbortInterface();
            });
            return;
        }
        screenLoop([s](int pass) {
            if (pass == 0) doScience(s, nullptr);
        });
    };
    doComm(ship, nullptr);
    EXPECT_EQ(g_shownStations,
              (std::vector<std::string>{"doSystemsInterface", "scienceInterface"}));
    EXPECT_EQ(levelOf(ship), 2);  // neither popped
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(systemsNestingDepth(), 0);
}

}  // namespace
}  // namespace stationtest
