// Engineering: emergency power as a table, the list tests and filter, the
// readouts' texts and the power use, and the panel itself: a resource
// picked by its button is shown once the view reaches it (a reference
// picture), "EngageSystem" springs back with nothing selected, and the
// hand-over to damage control frees the shared track picture.
#include "station/engineer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "krx/ui/button.h"
#include "media/sound.h"
#include "panel_fixture.h"
#include "ship/core/resource.h"
#include "station/damctrl.h"
#include "station/objint.h"
#include "station/stations.h"
#include "station/systems.h"
#include "toolkit/winbutton.h"

namespace stationtest {
namespace {

using EngineerTest = PanelTest;

// The lengths of the sounds playing, newest first.
std::vector<size_t> soundLengths() {
    std::vector<size_t> lengths;
    for (SoundRecord* s = soundFirst(); s; s = s->next) lengths.push_back(s->fileLength);
    return lengths;
}

bool emergencyLinkConnected(const ShipResource* r) {
    for (int i = 0; i < r->linkCount; ++i)
        if ((r->links[i]->flags & kLinkSecondary) && (r->links[i]->flags & kLinkConnected))
            return true;
    return false;
}

TEST_F(EngineerTest, EmergencyPowerTakesOnlyTheLinksOfResourcesUnderRepair) {
    struct Case {
        const char* what;
        u32 repair;   // the Engines' repair-pending flag
        bool player;  // the ship is the player's
        bool connected;
        int flag;
        std::vector<size_t> soundOn, soundOff;
    } cases[] = {
        {"under repair: connected, heard", kResRepairQueued, true, true, 1, {1100}, {1200}},
        {"no repair pending: nothing, silent", 0, true, false, 0, {}, {}},
        {"another ship's: connected, silent", kResRepairQueued, false, true, 1, {}, {}},
    };
    ShipResource* engines = records[kEngines];
    for (const Case& c : cases) {
        engines->flags = (engines->flags & ~kResRepairQueued) | c.repair;
        shipSetPlayerPointer(c.player ? ship : nullptr);
        soundReset();
        ASSERT_EQ(soundInit(8, 16384, 22050), 0);

        engineerEmergencyPowerOn(ship);
        EXPECT_EQ(emergencyLinkConnected(engines), c.connected) << c.what;
        EXPECT_EQ(engineerEmergencyPowerState(ship), c.connected ? 1 : 0) << c.what;
        EXPECT_EQ(engineerEmergencyPowerFlag(), c.flag) << c.what;
        EXPECT_EQ(soundLengths(), c.soundOn) << c.what;

        soundReset();
        ASSERT_EQ(soundInit(8, 16384, 22050), 0);
        engineerEmergencyPowerOff(ship);
        EXPECT_FALSE(emergencyLinkConnected(engines)) << c.what;
        EXPECT_EQ(engineerEmergencyPowerFlag(), 0) << c.what;
        EXPECT_EQ(soundLengths(), c.soundOff) << c.what;
    }
}

TEST_F(EngineerTest, TheListTestsAndTheFilter) {
    ShipResource* parent = addResource(ship, "Cluster", kResEnabled, 1.0f);
    ShipResource* child = addResource(ship, "Cell", kResEnabled, 1.0f, parent);
    struct Case {
        const char* what;
        const char* name;
        u32 flags;
        i32 need;
        i32 childNeed;
        u32 childFlags;
        bool areas;
        int tree;    // engineerSystemTreeTest
        int filter;  // engineerSystemFilter
    } cases[] = {
        {"a power user", "Cluster", 0, 10, 0, 0, false, 1, 0},
        {"hidden: never listed", "Cluster", kResHidden, 10, 0, 0, false, 0, 0},
        {"through a sub-resource", "Cluster", 0, 0, 5, 0, false, 1, 0},
        {"not through a hidden one", "Cluster", 0, 0, 5, kResHidden, false, 0, 0},
        {"damage areas", "Cluster", 0, 0, 0, 0, true, 0, 1},
        {"the shields, any case", "SHIELDS", 0, 0, 0, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        std::snprintf(parent->name, sizeof parent->name, "%s", c.name);
        parent->flags = kResEnabled | c.flags;
        parent->capacity = c.need;
        child->capacity = c.childNeed;
        child->flags = kResEnabled | c.childFlags;
        parent->areaCount = c.areas ? 1 : 0;
        EXPECT_EQ(engineerSystemTreeTest(parent), c.tree) << c.what;
        EXPECT_EQ(engineerSystemFilter(parent), c.filter) << c.what;
    }
    parent->areaCount = 0;

    ShipResource* list[] = {records[kPlating], records[kEngines], hullResource, records[kBehind]};
    int count = 4;
    engineerFilterList(list, &count, engineerSystemTreeTest);
    ASSERT_EQ(count, 3);  // the plating has no power need
    EXPECT_EQ(list[0], records[kEngines]);
    EXPECT_EQ(list[1], hullResource);
    EXPECT_EQ(list[2], records[kBehind]);
    EXPECT_EQ(list[3], nullptr);
}

TEST_F(EngineerTest, ReadoutsAndPowerUse) {
    struct Case {
        float value;
        const char* text;
    } texts[] = {
        {0.0f, "000%"},   {0.5f, "050%"},
        {0.999f, "099%"}, {9.99f, "999%"},
        {12.0f, "999%"},  // above 9.99: 999 per cent
        {-0.01f, ""},     {std::numeric_limits<float>::quiet_NaN(), ""},
        {1e30f, "999%"},  // far above: still 999, no overflow
    };
    for (const Case& c : texts) {
        char text[16];
        engineerReadoutText(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    EXPECT_NEAR(engineerPowerUse(ship), static_cast<float>(main->unitsInUse) / 300.0f, 1e-6f);
    main->output = 0;  // a source of no capacity reads 0
    EXPECT_EQ(engineerPowerUse(ship), 0.0f);
    ship->primaryGenerator = nullptr;  // none: blank
    EXPECT_EQ(engineerPowerUse(ship), -1.0f);
    ship->primaryGenerator = main;
    main->output = 300;
}

TEST_F(EngineerTest, APickedResourceIsShownOnceTheViewReachesIt) {
    std::vector<int> states;
    int selectedWhenShowing = -2;
    int shownPasses = 0;
    std::vector<u8> picture;
    ship->flags |= kShipGreenAlert;
    runPanel(doEng, [&](int pass) {
        const EngineerShared& s = engineerShared();
        if (pass == 0) {
            EXPECT_EQ(s.count, 2);        // Engines and Sensors: the hull and the plating left out
            engineerButtonHandler(0, 0);  // the Engines button
            EXPECT_EQ(systemsState().stationSelection, 0);
        }
        states.push_back(objintState());
        if (objintState() != kObjintShowing) {
            EXPECT_EQ(s.selected, -1) << "before the view arrived, pass " << pass;
            return pass < 300;
        }
        if (selectedWhenShowing == -2) selectedWhenShowing = s.selected;
        // A pass after the selection: its readouts and slider are drawn.
        if (s.selected == 0 && ++shownPasses == 3) {
            picture = panelPicture();
            return false;
        }
        return pass < 300;
    });
    EXPECT_EQ(selectedWhenShowing, 0);
    EXPECT_EQ(states.back(), kObjintShowing);
    EXPECT_MATCHES_REFERENCE("station/engineering.png", picture);
    // Left: the bridge again, nothing of the panel kept.
    EXPECT_EQ(systemsIsActive(), 0);
    EXPECT_EQ(engineerShared().count, 0);
    EXPECT_FALSE(objintIsOpen());
}

TEST_F(EngineerTest, EngageSpringsBackWithNothingSelected) {
    int checkedAfter = -1;
    runPanel(doEng, [&](int pass) {
        if (pass < 2) return true;
        const int id = windowGetButtonId("EngageSystem");
        button_set_state(id, 1, 0);
        engineerButtonHandler(kCodeEngageSystem, 0);
        checkedAfter = button_is_checked(id);
        return false;
    });
    EXPECT_EQ(checkedAfter, 0);
}

TEST_F(EngineerTest, TheHandOverToDamageControlAndBack) {
    std::vector<std::string> panels;
    bool dcHasTrack = false;
    runPanel(doEng, [&](int pass) {
        const bool damage = windowGetButtonId("GotoEnergy") > 0;
        const char* panel = damage ? "damage" : "engineering";
        if (panels.empty() || panels.back() != panel) {
            if (damage) dcHasTrack = engineerShared().track.pixels != nullptr;
            panels.push_back(panel);
        }
        if (pass == 3) engineerButtonHandler(kCodeOtherPanel, 1);
        if (pass == 8) damageControlButtonHandler(kCodeOtherPanel, 1);
        return pass < 12;
    });
    EXPECT_EQ(panels, (std::vector<std::string>{"engineering", "damage", "engineering"}));
    // Each panel frees the shared track when it closes and clears it, so
    // the next one loads its own instead of drawing a freed picture.
    EXPECT_TRUE(dcHasTrack);
    EXPECT_EQ(engineerShared().track.pixels, nullptr);
    EXPECT_EQ(systemsState().systemsDamageControlMode, 0);
}

}  // namespace
}  // namespace stationtest
