// Damage control: seeded random slider moves keep the total repair time,
// leave locked entries alone and stay within each entry's limits; one
// unlocked entry cannot move; a ship with 25 damageable resources lists
// the first 20; the reset and the restore run by steps; the values are
// held across the player's death and applied to the next ship; the lock
// is looked up in the list damage control builds; the damage bar's
// colours; and the panel against a reference picture.
#include "station/damctrl.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/ui/button.h"
#include "panel_fixture.h"
#include "ship/core/resource.h"
#include "station/engineer.h"
#include "station/stations.h"
#include "station/systems.h"
#include "toolkit/winbutton.h"

namespace stationtest {
namespace {

class DamageControlTest : public PanelTest {
protected:
    // A ship of `count` damageable resources (a damage area each) with
    // base repair times 600, 900, 1200 ...; the first `plain` resources
    // cannot be damaged (no area).
    ShipRecord* damageableShip(const char* name, int count, int plain = 0) {
        ShipRecord* s = makeShip(name);
        for (int i = 0; i < plain + count; ++i) {
            const std::string n = (i < plain ? "Plain " : "Part ") + std::to_string(i);
            ShipResource* r = addResource(s, n.c_str(), kResEnabled | kResOn, 1.0f);
            r->repairTime = r->repairTimeNominal = 600.0f + 300.0f * static_cast<float>(i % 7);
            if (i >= plain) {
                r->areas = static_cast<PartArea*>(TRACKED_CALLOC(1, sizeof(PartArea)));
                r->areaCount = 1;
            }
        }
        return s;
    }
    static double sum(bool base) {
        const EngineerShared& s = engineerShared();
        double total = 0.0;
        for (int i = 0; i < s.count; ++i)
            total += base ? s.list[i]->repairTimeNominal : s.list[i]->repairTime;
        return total;
    }
    static std::vector<float> times() {
        const EngineerShared& s = engineerShared();
        std::vector<float> t;
        for (int i = 0; i < s.count; ++i) t.push_back(s.list[i]->repairTime);
        return t;
    }
};

TEST_F(DamageControlTest, RandomMovesKeepTheTotalTheLocksAndTheLimits) {
    ShipRecord* s = damageableShip("Random", 8);
    engineerInitDC(s);
    ASSERT_EQ(engineerShared().count, 8);
    DamageControlValues& v = damageControlValues();
    v.locks[2] = v.locks[5] = 1;
    const float locked2 = engineerShared().list[2]->repairTime;
    const float locked5 = engineerShared().list[5]->repairTime;
    std::mt19937 random(7401);
    for (int move = 0; move < 2000; ++move) {
        const int entry = static_cast<int>(random() % 8);
        const int position = static_cast<int>(random() % (kDamageControlScale + 1));
        engineerSetDCPriority(engineerShared().list[entry], position);
        ASSERT_NEAR(sum(false), sum(true), 0.05) << "move " << move;
        ASSERT_EQ(engineerShared().list[2]->repairTime, locked2) << "move " << move;
        ASSERT_EQ(engineerShared().list[5]->repairTime, locked5) << "move " << move;
        for (int i = 0; i < 8; ++i) {
            const ShipResource* r = engineerShared().list[i];
            ASSERT_GE(r->repairTime, 500.0f - 0.05f) << "move " << move << " entry " << i;
            ASSERT_LE(r->repairTime, 3.0f * r->repairTimeNominal + 0.05f)
                << "move " << move << " entry " << i;
        }
    }
    engineerExitDC();
}

TEST_F(DamageControlTest, AMoveToFullSpeedSlowsTheOthersEqually) {
    ShipRecord* s = damageableShip("Equal", 3);
    for (int i = 0; i < s->resourceCount; ++i)
        s->resources[i]->repairTime = s->resources[i]->repairTimeNominal = 1000.0f;
    engineerInitDC(s);
    engineerSetDCPriority(engineerShared().list[0], kDamageControlScale);
    EXPECT_EQ(times(), (std::vector<float>{500.0f, 1250.0f, 1250.0f}));
    EXPECT_FLOAT_EQ(engineerDCSliderPosition(engineerShared().list[0]), 1.0f);
    engineerExitDC();
}

TEST_F(DamageControlTest, OneUnlockedEntryCannotMove) {
    ShipRecord* s = damageableShip("Alone", 4);
    engineerInitDC(s);
    DamageControlValues& v = damageControlValues();
    v.locks[0] = v.locks[1] = v.locks[3] = 1;
    const std::vector<float> before = times();
    engineerSetDCPriority(engineerShared().list[2], kDamageControlScale);
    engineerSetDCPriority(engineerShared().list[2], 0);
    EXPECT_EQ(times(), before);
    // Its limits say so too.
    const float p = engineerDCSliderPosition(engineerShared().list[2]);
    EXPECT_FLOAT_EQ(engineerDCUpperLimit(engineerShared().list[2]), p);
    EXPECT_FLOAT_EQ(engineerDCLowerLimit(engineerShared().list[2]), p);
    engineerExitDC();
}

TEST_F(DamageControlTest, TwentyFiveDamageableResourcesListTheFirstTwenty) {
    ShipRecord* s = damageableShip("Crowded", 25, 2);
    wintest::debugLog().clear();
    engineerInitDC(s);
    ASSERT_EQ(engineerShared().count, kDamageControlEntries);
    EXPECT_STREQ(engineerShared().list[0]->name, "Part 2");
    EXPECT_STREQ(engineerShared().list[19]->name, "Part 21");
    EXPECT_NE(wintest::debugLog().find("has 25 damageable resources, listing the first 20"),
              std::string::npos);
    // The moves still keep the total of the listed twenty.
    engineerSetDCPriority(engineerShared().list[19], kDamageControlScale);
    EXPECT_NEAR(sum(false), sum(true), 0.05);
    engineerExitDC();
}

TEST_F(DamageControlTest, TheResetRunsInFourSteps) {
    ShipRecord* s = damageableShip("Reset", 4);
    engineerInitDC(s);
    DamageControlValues& v = damageControlValues();
    engineerSetDCPriority(engineerShared().list[1], kDamageControlScale);
    v.locks[0] = 1;
    engineerDCStartReset();
    EXPECT_EQ(v.resetCountdown, 3);  // one step ran at once
    EXPECT_EQ(v.locks[0], 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(engineerShared().list[i]->repairTime,
                  engineerShared().list[i]->repairTimeNominal);
    // Further steps, one a pass, undo a change made meanwhile.
    engineerShared().list[2]->repairTime = 700.0f;
    v.locks[3] = 1;
    std::vector<int> countdowns;
    for (int i = 0; i < 4; ++i) {
        engineerDCResetStep();
        countdowns.push_back(v.resetCountdown);
    }
    EXPECT_EQ(countdowns, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(engineerShared().list[2]->repairTime, engineerShared().list[2]->repairTimeNominal);
    EXPECT_EQ(v.locks[3], 0);
    engineerExitDC();
}

TEST_F(DamageControlTest, TheValuesAreHeldThroughDeathAndRestoredToTheNextShipByStep) {
    ShipRecord* old = damageableShip("Old", 3);
    engineerInitDC(old);
    engineerSetDCPriority(engineerShared().list[0], kDamageControlScale);
    const std::vector<float> saved = times();
    engineerExitDC();
    DamageControlValues& v = damageControlValues();
    ASSERT_TRUE(v.valid);

    // The death holds the values: a normalise meanwhile saves nothing.
    engineerHoldDCValues();
    ShipRecord* other = damageableShip("Other", 3);
    engineerInitDC(other);
    engineerDCNormalise();
    engineerExitDC();
    EXPECT_EQ(std::vector<float>(v.saved, v.saved + 3), saved);

    // The next ship takes them by position.
    ShipRecord* next = damageableShip("Next", 3);
    engineerRestoreDCValues(next);
    EXPECT_EQ(engineerShared().count, 0);  // the list it built is freed again
    EXPECT_EQ(v.restoreCountdown, 4);
    EXPECT_TRUE(v.hold);
    std::vector<float> applied;
    for (int i = 0; i < 3; ++i) applied.push_back(next->resources[i]->repairTime);
    EXPECT_EQ(applied, saved);

    // Each slider readout runs a step; the step after the last lets go.
    engineerInitDC(next);
    next->resources[1]->repairTime = 1500.0f;  // undone by the next step
    std::vector<int> countdowns;
    std::vector<bool> held;
    for (int i = 0; i < 5; ++i) {
        i32 a, b, range, upper, lower;
        engineerGetDCSlider(engineerShared().list[0], &a, &b, &range, &upper, &lower);
        countdowns.push_back(v.restoreCountdown);
        held.push_back(v.hold);
        EXPECT_EQ(range, kDamageControlScale);
    }
    EXPECT_EQ(countdowns, (std::vector<int>{3, 2, 1, 0, 0}));
    EXPECT_EQ(held, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(next->resources[1]->repairTime, saved[1]);
    engineerExitDC();

    // The external camera takes nothing; the deletion resets.
    ShipRecord* camera = damageableShip("External Camera", 3);
    engineerRestoreDCValues(camera);
    EXPECT_EQ(camera->resources[0]->repairTime, camera->resources[0]->repairTimeNominal);
    engineerResetDC();
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.saved[0], 0.0f);
}

TEST_F(DamageControlTest, ARestoreKeepsAListThatIsInUse) {
    ShipRecord* s = damageableShip("Busy", 3);
    engineerInitDC(s);
    engineerDCNormalise();
    ShipResource** list = engineerShared().list;
    engineerRestoreDCValues(s);
    EXPECT_EQ(engineerShared().list, list);  // the submenu's list stays
    EXPECT_EQ(engineerShared().count, 3);
    engineerExitDC();
}

TEST_F(DamageControlTest, TheLockIsLookedUpInTheFilteredList) {
    // Two resources that cannot be damaged come first in the ship's list.
    ShipRecord* s = damageableShip("Locks", 3, 2);
    damageControlValues().locks[0] = 1;  // "Part 2", the first damageable one
    EXPECT_EQ(engineerIsDCLocked(s, "Part 2"), 1);
    EXPECT_EQ(engineerIsDCLocked(s, "Part 3"), 0);
    EXPECT_EQ(engineerIsDCLocked(s, "Plain 0"), 0);
    EXPECT_EQ(engineerIsDCLocked(s, "part 2"), 0);  // names match exactly
    EXPECT_EQ(engineerShared().count, 0);
}

TEST_F(DamageControlTest, TheDamageBarColours) {
    ShipResource* r = records[kEngines];
    ShipResource* sub = addResource(ship, "Nozzle", kResEnabled | kResOn, 1.0f, r);
    struct Case {
        const char* what;
        float health, subHealth;
        u32 flags, subFlags;
        u32 ticks;
        u16 colour;
    } cases[] = {
        {"intact: green", 1.0f, 1.0f, kResEnabled, kResEnabled, 0, 31 << 5},
        {"w 0.1: h 0.19, some red", 0.9f, 1.0f, kResEnabled, kResEnabled, 0,
         (11 << 10) | (31 << 5)},
        {"w 0.3: h 0.51, red, green falling", 0.7f, 1.0f, kResEnabled, kResEnabled, 0,
         (31 << 10) | (30 << 5)},
        {"the worst sub-resource counts", 1.0f, 0.7f, kResEnabled, kResEnabled, 0,
         (31 << 10) | (30 << 5)},
        {"a hidden sub-resource does not", 1.0f, 0.0f, kResEnabled, kResEnabled | kResHidden, 0,
         31 << 5},
        {"nearly dead and disabled: blinks", 0.02f, 1.0f, 0, kResEnabled, 250, 15 << 10},
        {"destroyed: black", 0.5f, 1.0f, kResEnabled | kResDestroyed, kResEnabled, 0, 0},
    };
    for (const Case& c : cases) {
        r->health = c.health;
        r->flags = c.flags;
        sub->health = c.subHealth;
        sub->flags = c.subFlags;
        EXPECT_EQ(engineerDCBarColour(r, c.ticks), c.colour) << c.what;
    }
}

TEST_F(DamageControlTest, ThePanelShowsRowsLocksAndBars) {
    records[kEngines]->health = 0.45f;
    records[kBehind]->health = 0.1f;
    records[kBehind]->flags &= ~kResEnabled;
    std::vector<u8> picture;
    int rows = 0;
    runPanel(doDamageControl, [&](int pass) {
        if (pass == 0) {
            rows = engineerShared().count;
            // Lock the second row by its button, as a click does.
            const int id = windowGetButtonId("sliderwin1");
            button_set_state(id, 1, 0);
            engineerDCLockToggle(1, 0);
            // Select the first row, as a click on its button does.
            button_set_state(windowGetButtonId("Hull plating"), 1, 0);
            damageControlButtonHandler(0, 0);
        }
        if (pass == 6) {
            picture = panelPicture();
            return false;
        }
        return true;
    });
    EXPECT_EQ(rows, 3);  // plating, engines, sensors: the hull resource has no damage area
    EXPECT_EQ(damageControlValues().locks[1], 1);
    EXPECT_MATCHES_REFERENCE("station/damage_control.png", picture);
    EXPECT_EQ(engineerShared().count, 0);
    EXPECT_EQ(engineerShared().track.pixels, nullptr);
}

}  // namespace
}  // namespace stationtest
