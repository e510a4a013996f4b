// Disabling a ship and restoring it, and the weapons' disabling and
// targeting modes with their notices and the disabling handler.
#include <gtest/gtest.h>

#include <string>

#include "ship/combat/disable.h"
#include "ship/control/control.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship_fixture.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// Checks how disabling a ship spreads to its resources and is undone, and how the weapons' mode
// bits are switched. The first tests build a ship with three resources, call shipDisable or
// shipRestore and read back health, flags, repair rate and the recorded events. The later ones set
// or toggle bits in the ship's primary and secondary weapon flags and compare the notices sent to
// the upper layers and the traces of a script handler.
class Disabling : public ShipTest {
protected:
    // A ship with a disabling resource (0x2000), one that goes with the ship
    // (0x80000) as a sub-resource, and one that has nothing to do with it.
    ShipRecord* disablable() {
        ShipRecord* ship = makeShip();
        // Both rates start at 2.0, so the drop to 0.1 on disabling and the return to the nominal
        // rate on restoring can be seen.
        ship->repairRateNominal = ship->repairRate = 2.0f;
        bridge = addResource(ship, "Bridge");
        bridge->flags |= kResDisableShip;
        engines = addResource(ship, "Engines");
        // The nacelle hangs under the engines, which carry neither flag. It is drained while its
        // parent stays at full health, so a resource's own flags decide.
        nacelle = addResource(ship, "Nacelle", 100, 200, engines);
        nacelle->flags |= kResDisableWithShip;
        for (ShipResource* r : {bridge, engines, nacelle}) r->repair = repairDefault;
        return ship;
    }
    // These are null until disablable() fills them, and they point into the ship it made last.
    ShipResource* bridge = nullptr;
    ShipResource* engines = nullptr;
    ShipResource* nacelle = nullptr;
};

TEST_F(Disabling, DisableDrainsAndQueuesTheDisablingResources) {
    ShipRecord* ship = disablable();
    // Watching starts before the call so that the disabling itself is recorded.
    watchDisabling();
    shipDisable(ship);
    EXPECT_TRUE(ship->flags & kShipDisabled);
    for (const ShipResource* r : {bridge, nacelle}) {
        SCOPED_TRACE(r->name);
        EXPECT_EQ(r->health, 0.0f);
        EXPECT_FALSE(resourceIsEnabled(r));
        EXPECT_TRUE(r->flags & kResRepairQueued);
    }
    EXPECT_EQ(engines->health, 1.0f) << "not a disabling resource";
    EXPECT_FALSE(engines->flags & kResRepairQueued);
    EXPECT_TRUE(resourceIsEnabled(engines));
    EXPECT_FLOAT_EQ(ship->repairRate, 0.1f);
    // The bridge's own rule would disable the ship again: the callbacks run once.
    ASSERT_EQ(disableEvents().size(), 1u);
    EXPECT_EQ(disableEvents()[0].disabled, 1);
    EXPECT_TRUE(logHas("Ship Test is disabled, global repair 0.100000\n"));
}

TEST_F(Disabling, RestoreGivesTheResourcesBackAndEnablesOnce) {
    ShipRecord* ship = disablable();
    shipDisable(ship);
    // Watching starts only after the ship is disabled, so the one event seen is the restoring,
    // with disabled at 0.
    watchDisabling();
    shipRestore(ship);
    for (const ShipResource* r : {bridge, nacelle}) {
        SCOPED_TRACE(r->name);
        EXPECT_EQ(r->health, 1.0f);
        EXPECT_TRUE(resourceIsEnabled(r));
    }
    EXPECT_FALSE(ship->flags & kShipDisabled);
    EXPECT_FLOAT_EQ(ship->repairRate, 2.0f);
    ASSERT_EQ(disableEvents().size(), 1u);
    EXPECT_EQ(disableEvents()[0].disabled, 0);
    EXPECT_TRUE(logHas("Ship Test no longer disabled\n"));
}

TEST_F(Disabling, TheDisabledMessageIsSaid) {
    ShipRecord* ship = disablable();
    shipSetPlayerPointer(ship);
    // The report joins the speaker and the message with a colon and two spaces, and the voice name
    // gains its extension: "dead" becomes "dead.msf".
    shipSetDisabledMessage(ship, "Helm", "We are dead in space", "dead");
    shipDisable(ship);
    const CrewReport* report = crewReportHead();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->resource, nullptr);
    EXPECT_STREQ(report->text, "Helm:  We are dead in space");
    EXPECT_STREQ(report->voice, "dead.msf");
}

// The procedure traces its argument, so a call with 1 shows up as "i:1". The main part is empty:
// the program only supplies the handler.
const char* kHandler = R"(
.proc mode(on)
    get on
    trace
    ret 0
.end
.main
.end
)";

TEST_F(Disabling, TheDisablingModeGoesToTheNetworkAndTheHandler) {
    ShipRecord* ship = makeShip("Raider");
    ScriptProgram* program = script(kHandler);
    ASSERT_NE(program, nullptr);
    const ScriptHandler mode = handler(program, "mode");
    // The handler is stored as a program and a procedure number, so it is usable only while that
    // program lives.
    shipSetDisablingHandler(program, static_cast<u32>(mode.procedure));
    shipSetDisabling(ship, 1);
    EXPECT_TRUE(ship->primaryFlags & kWeaponDisabling);
    shipToggleDisabling(ship);
    EXPECT_FALSE(ship->primaryFlags & kWeaponDisabling);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:1", "i:0"}));
    EXPECT_EQ(upperLayers().notices,
              (std::vector<std::string>{"disabling-on Raider", "disabling-off Raider"}));
    // The program ends: its handler goes with it.
    shipDisablingProgramExited(program);
    // Without the handler the toggle still turns the bit back on, but no third trace appears.
    shipToggleDisabling(ship);
    EXPECT_EQ(traces().size(), 2u);
    EXPECT_TRUE(ship->primaryFlags & kWeaponDisabling);
}

TEST_F(Disabling, TargetingFlagsAsATable) {
    // One row gives an action, the two flag bytes expected afterwards and the last notice. In the
    // notices 0 stands for the beams and 1 for the torpedoes.
    struct Case {
        const char* what;
        void (*act)(ShipRecord* ship);
        u8 primary;
        u8 secondary;
        const char* notice;
    };
    const Case cases[] = {
        {"beam on", [](ShipRecord* s) { shipSetBeamTargeting(s, 1); }, 0x10, 0,
         "targeting-0-on Raider"},
        {"torpedo on", [](ShipRecord* s) { shipSetTorpedoTargeting(s, 1); }, 0, 0x10,
         "targeting-1-on Raider"},
        {"beam toggled on", [](ShipRecord* s) { shipToggleBeamTargeting(s); }, 0x10, 0,
         "targeting-0-on Raider"},
        {"torpedo toggled twice",
         [](ShipRecord* s) {
             // The first toggle sets 0x10 and the second clears it, so both bytes end at 0 and the
             // last notice says off.
             shipToggleTorpedoTargeting(s);
             shipToggleTorpedoTargeting(s);
         },
         0, 0, "targeting-1-off Raider"},
        {"the disabling bit is left alone",
         [](ShipRecord* s) {
             // Starts with only 0x8 set: turning targeting off may clear 0x10 but must leave this
             // bit.
             s->primaryFlags = kWeaponDisabling;
             shipSetBeamTargeting(s, 0);
         },
         0x8, 0, "targeting-0-off Raider"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting afresh before the ship is made keeps flags and notices of one row out of the
        // next.
        restart();
        ShipRecord* ship = makeShip("Raider");
        c.act(ship);
        EXPECT_EQ(ship->primaryFlags, c.primary);
        EXPECT_EQ(ship->secondaryFlags, c.secondary);
        // back() on an empty vector is undefined, so an empty list has to stop the test here.
        ASSERT_FALSE(upperLayers().notices.empty());
        EXPECT_EQ(upperLayers().notices.back(), c.notice);
    }
}

}  // namespace
}  // namespace shiptest
