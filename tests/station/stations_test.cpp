// The station entries around their screens: Escape returns to the bridge
// under the game palette with the fire keys on and the sound stopped; the
// ship's death ends the station normally; its deletion ends it without
// the screen pop, the bridge or the callbacks; a warping ship leaves the
// bridge to the warp's arrival; the library hand-over keeps one sound and
// one screen level; a station entered over another leaves the outer one's
// state intact and its ship protected.
//
// What a test does while a screen is up runs in the screen's own input
// poll (a background process of the input layer), so the real screens and
// those still standing in (which poll like one) are driven alike.
#include <functional>
#include <string>
#include <vector>

#include "krx/input/input.h"
#include "media/sound.h"
#include "ship/bridge/screen.h"
#include "station/helm.h"
#include "station/screens.h"
#include "station/stations.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "station_fixture.h"
#include "upper_fake.h"

namespace stationtest {
namespace {

// What the test does in each poll of the screens that are up, with the
// number of the poll (from 0, counted across nested screens).
std::function<void(int poll)> g_poll;
int g_polls = 0;

void pollHook() {
    if (!g_poll) return;
    // A nested screen's polls come back here: they are counted, and the
    // test's step sees them through systemsNestingDepth.
    const int poll = g_polls++;
    if (poll > 200) {
        ADD_FAILURE() << "the screen never ended";
        systemsExitInterface();
        return;
    }
    g_poll(poll);
}

// A screen still standing in for its station loops like one: a poll and
// the pass until the screen-exit flag is set. Its name is noted.
std::vector<std::string> g_screens;
void standInScreen(const char* screen, ShipRecord*, ShipSystem*) {
    g_screens.push_back(screen);
    systemsState().systemsScreenExitFlag = 0;
    for (int pass = 0; pass < 300; ++pass) {
        systemsCheckEscape();
        if (systemsState().systemsScreenExitFlag) return;
    }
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
    int nesting = -1;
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
    seen.nesting = systemsNestingDepth();
    return seen;
}

class StationsTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        stationScreensStandInSet(standInScreen);
        g_screens.clear();
        g_polls = 0;
        input_add_background(pollHook);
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
        input_remove_background(pollHook);
        g_poll = nullptr;
        StationTest::TearDown();
    }

    // Runs an entry with the test's step in every poll of its screens.
    void run(StationFunction entry, const std::function<void(int poll)>& step) {
        g_polls = 0;
        g_poll = step;
        entry(ship, nullptr);
        g_poll = nullptr;
    }
    // The screen notes what it saw at its first poll, then Escape.
    void leaveOnEscape(StationFunction entry) {
        run(entry, [this](int poll) {
            if (poll != 0) return;
            seen = look(ship);
            upperLayers().bridges.clear();
            upperLayers().gamePalette.clear();
            input_push_key(27);
        });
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
        const char* what;
        size_t sound;  // index of its sound
    } cases[] = {
        {doNav, "navigation", 0},  {doHelm, "helm", 1},           {doComm, "communications", 2},
        {doScience, "science", 3}, {doLibrary, "the library", 3},
    };
    for (const Case& c : cases) {
        upperLayers().infobarCloses = 0;
        ShipSystem* system = systemCreate("System", 10);
        shipAddSystem(ship, system);
        seen = Seen{};
        leaveOnEscape(c.entry);

        // While it was up.
        EXPECT_EQ(seen.active, 1) << c.what;
        EXPECT_EQ(seen.fireKeys, 0) << c.what;
        EXPECT_EQ(seen.soundLength, lengths[c.sound]) << c.what;
        EXPECT_EQ(seen.level, 1) << c.what;
        EXPECT_EQ(seen.interfaceShip, ship) << c.what;
        // Afterwards: the bridge under the game palette, everything given
        // back.
        EXPECT_EQ(systemsIsActive(), 0) << c.what;
        EXPECT_EQ(upperLayers().fireKeys, 1) << c.what;
        EXPECT_EQ(systemsBackgroundSound(), nullptr) << c.what;
        EXPECT_EQ(levelOf(ship), 0) << c.what;
        EXPECT_EQ(ship->flags & kShipOverlayPushed, 0u) << c.what;
        EXPECT_EQ(bridges(), std::vector<ShipRecord*>{ship}) << c.what;
        EXPECT_EQ(upperLayers().gamePalette, std::vector<bool>{true}) << c.what;
        EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr) << c.what;
        EXPECT_EQ(systemsState().systemsLibraryMode, 0) << c.what;
        EXPECT_EQ(systemsState().systemsDamageControlMode, 0) << c.what;
        EXPECT_EQ(upperLayers().infobarCloses, 2) << c.what;
        EXPECT_FALSE(deleteCallbackRegistered()) << c.what;
        EXPECT_FALSE(sysintIsOpen()) << c.what;
    }
}

TEST_F(StationsTest, TheShipsDeathEndsTheStationNormally) {
    run(doHelm, [this](int poll) {
        if (poll == 0) upperLayers().bridges.clear();
        if (poll == 1) shipCallDiedCallbacks(ship);
    });
    EXPECT_EQ(levelOf(ship), 0);
    EXPECT_EQ(bridges(), std::vector<ShipRecord*>{ship});
    EXPECT_EQ(upperLayers().fireKeys, 1);
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
}

TEST_F(StationsTest, TheShipsDeletionEndsItWithoutPopBridgeOrCallbacks) {
    run(doNav, [this](int poll) {
        if (poll == 0) upperLayers().bridges.clear();
        if (poll == 1) shipCallDeleteCallbacks(ship);
    });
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
        ship->flags |= warp;
        systemsState().systemsBridgeAfterWarp = 0;
        leaveOnEscape(doComm);
        EXPECT_EQ(systemsState().systemsBridgeAfterWarp, 1) << warp;
        EXPECT_EQ(levelOf(ship), 0) << warp;  // popped
        EXPECT_TRUE(bridges().empty()) << warp;
        ship->flags &= ~warp;
    }
    // Entering clears the flag.
    leaveOnEscape(doComm);
    EXPECT_EQ(systemsState().systemsBridgeAfterWarp, 0);
}

TEST_F(StationsTest, TheLibraryHandOverKeepsOneSoundAndOneScreenLevel) {
    std::vector<Seen> screens;
    int handedOver = -1;
    run(doScience, [&](int poll) {
        if (poll == 0) {
            // The library button: hand over to the sibling screen.
            screens.push_back(look(ship));
            SystemsState& st = systemsState();
            st.systemsLibraryMode = 1;
            st.systemsLeaveFlag = 0;
            st.systemsScreenExitFlag = 1;
            handedOver = poll;
        } else if (handedOver >= 0 && systemsState().systemsLibraryMode &&
                   !systemsState().systemsScreenExitFlag) {
            screens.push_back(look(ship));
            handedOver = -1;
            input_push_key(27);
        }
    });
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
    Seen before, after, inner;
    SystemsState flagsBefore{}, flagsAfter{};
    bool nested = false;
    run(doNav, [&](int poll) {
        if (systemsNestingDepth() > 0) {
            // The helm over the navigation screen: leaves at once.
            inner = look(ship);
            input_push_key(27);
            return;
        }
        if (!nested) {
            nested = true;
            before = look(ship);
            flagsBefore = systemsState();
            doHelm(ship, nullptr);
            after = look(ship);
            flagsAfter = systemsState();
            return;
        }
        // The outer ship is still protected: its deletion aborts.
        if (poll > 0) shipCallDeleteCallbacks(ship);
    });
    EXPECT_EQ(inner.nesting, 1);
    EXPECT_EQ(inner.soundLength, lengths[1]);  // the helm's own sound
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
    bool nested = false;
    run(doComm, [&](int /*poll*/) {
        if (systemsNestingDepth() > 0) {
            systemsAbortInterface();
            return;
        }
        if (!nested) {
            nested = true;
            doScience(ship, nullptr);
        }
    });
    EXPECT_EQ(levelOf(ship), 2);  // neither popped
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(systemsNestingDepth(), 0);
}

}  // namespace
}  // namespace stationtest
