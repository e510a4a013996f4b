// Resources, generators and power: efficiency and unit arithmetic, the
// switching rules (alerts, parents, activation delays, Disable resources),
// recharge timing and the life-support countdown, on the fake clock.
#include <gtest/gtest.h>

#include "ship/core/report.h"
#include "ship_fixture.h"

namespace shiptest {
namespace {

using Power = ShipTest;

TEST_F(Power, EfficiencyFollowsHealthSupplyAndCapacity) {
    struct Case {
        const char* what;
        i32 capacity;
        float health;
        bool on;
        i32 supply;
        float efficiency;
    };
    // The x in the names is supply divided by capacity. Up to 1 the efficiency is health times x,
    // so 50 of 100 at full health gives 0.5; beyond 1 it grows much more slowly, and 150 of 100
    // gives 1.1 instead of 1.5.
    const Case cases[] = {
        {"capacity 0, on: the health", 0, 0.5f, true, 0, 0.5f},
        {"capacity 0, off: nothing", 0, 0.5f, false, 0, 0.0f},
        {"half supplied", 100, 1.0f, true, 50, 0.5f},
        {"damaged and fully supplied", 100, 0.5f, true, 100, 0.5f},
        {"x = 1: exactly 1", 100, 1.0f, true, 100, 1.0f},
        {"x = 1.5: over-powered a little", 100, 1.0f, true, 150, 1.1f},
        {"x = 2", 100, 1.0f, true, 200, 1.1561553f},
    };
    ShipRecord* ship = makeShip();
    for (const Case& c : cases) {
        ShipResource* r = addResource(ship, "Part", c.capacity, 1000);
        r->health = c.health;
        // The switch and the supply are set by hand instead of through shipTurnOnResource, so that
        // only the arithmetic is tested and no generator can alter the supply.
        r->flags = c.on ? (r->flags | kResOn) : (r->flags & ~kResOn);
        r->links[0]->supply = c.supply;
        EXPECT_NEAR(shipResourceEfficiency(r), c.efficiency, 1e-5f) << c.what;
    }
}

TEST_F(Power, LinkRequestsBuyUnitsAtTheGeneratorsRate) {
    struct Case {
        const char* what;
        i32 output;
        float rate;
        i32 maximum;
        i32 delta;
        i32 supply;
        i32 units;
    };
    // The request is first cut to what the link still takes, then turned into units by dividing by
    // the rate, and both steps truncate. At rate 0.7 a request for 10 needs 14.28 units, takes 14,
    // and those yield 9.8, kept as 9. The generator's output is counted in units, not in power.
    const Case cases[] = {
        {"cut to the link's maximum", 1000, 1.0f, 100, 150, 100, 100},
        {"half a unit of power per unit", 1000, 0.5f, 100, 100, 100, 200},
        {"cut to the generator's output", 50, 1.0f, 100, 100, 50, 50},
        {"rate 0: every unit, no power", 1000, 0.0f, 100, 100, 0, 1000},
        {"truncated supply", 1000, 0.7f, 100, 10, 9, 14},
    };
    for (const Case& c : cases) {
        ShipGenerator* g = generatorCreate("G", c.output, c.rate, 0, nullptr);
        PowerLink* link = generatorAddLink(g, c.maximum, kLinkPrimary);
        powerLinkRequest(link, c.delta);
        EXPECT_EQ(link->supply, c.supply) << c.what;
        EXPECT_EQ(g->units[0], c.units) << c.what;
        EXPECT_EQ(g->unitsInUse, c.units) << c.what;
        // Giving the supply back frees the units (truncation may keep a rest).
        powerLinkRequest(link, -link->supply);
        // The supply is sure to return to exactly 0 only at rate 1, where units and power are the
        // same number.
        if (c.rate == 1.0f) {
            EXPECT_EQ(link->supply, 0) << c.what;
        }
        generatorFree(g);
    }
}

// At rate 0 no number of units yields power, so the connection holds kUnlimitedUnits while its
// supply stays 0. Disconnecting must give all of them back.
TEST_F(Power, ConnectingWithRateZeroTakesTheUnlimitedUnits) {
    ShipGenerator* g = generatorCreate("G", 1000, 0.0f, 0, nullptr);
    ShipResource* r = resourceCreate("Part", 100, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    PowerLink* link = generatorAddLink(g, 200, kLinkPrimary);
    // A link must belong to a resource before it can connect. Attaching it with kLinkConnected
    // connects it in the same call, which is why the next attempt finds it already connected.
    EXPECT_EQ(powerLinkConnect(link), kLinkNotAttached);
    ASSERT_EQ(resourceAttachLink(r, link, kLinkConnected), 0);
    EXPECT_EQ(link->supply, 0);
    EXPECT_EQ(g->unitsInUse, kUnlimitedUnits);
    EXPECT_EQ(powerLinkConnect(link), kLinkAlreadyConnected);
    EXPECT_EQ(powerLinkDisconnect(link), kLinkOk);
    EXPECT_EQ(g->unitsInUse, 0);
    EXPECT_EQ(powerLinkDisconnect(link), kLinkNotConnected);
    // A resource without health asks for unlimited units as well, although its capacity is only
    // 100.
    r->health = 0.0f;
    EXPECT_EQ(resourcePowerDemand(r), kUnlimitedUnits);
    resourceFree(r);
    generatorFree(g);
}

// The fourth argument of both create functions limits the number of links. A limit of 1 refuses
// the second link, with null from the generator and 1 from the resource, whereas a generator made
// with 0 still accepts links.
TEST_F(Power, FullGeneratorsAndResourcesRefuseLinks) {
    ShipGenerator* g = generatorCreate("G", 1000, 1.0f, 1, nullptr);
    PowerLink* first = generatorAddLink(g, 10, kLinkPrimary);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(generatorAddLink(g, 10, kLinkPrimary), nullptr);
    ShipResource* r = resourceCreate("Part", 10, 1.0f, 1, 0, nullptr, nullptr);
    ShipGenerator* g2 = generatorCreate("H", 1000, 1.0f, 0, nullptr);
    ASSERT_EQ(resourceAttachLink(r, first, 0), 0);
    EXPECT_EQ(resourceAttachLink(r, generatorAddLink(g2, 10, 0), 0), 1);
    resourceFree(r);
    generatorFree(g);
    generatorFree(g2);
}

TEST_F(Power, SwitchingOnWithoutDelayIsImmediateAndSilent) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Sensors", 100, 200);
    // The messages are set up beforehand, so the empty report list after switching on shows real
    // silence.
    speaks(ship, "Sensors", {1, 7, 8});
    EXPECT_EQ(shipTurnOnResource(r), 0);
    EXPECT_TRUE(resourceIsOn(r));
    EXPECT_EQ(resourcePowerSupplied(r), 100);
    EXPECT_EQ(ship->primaryGenerator->unitsInUse, 100);
    EXPECT_TRUE(reportIds().empty());
    // Asking for the state a resource already has returns 1 and changes nothing. The second
    // switching off adds no report either, so a single offline message remains.
    EXPECT_EQ(shipTurnOnResource(r), 1);
    EXPECT_EQ(shipTurnOffResource(r), 0);
    EXPECT_EQ(resourcePowerSupplied(r), 0);
    EXPECT_EQ(ship->primaryGenerator->unitsInUse, 0);
    EXPECT_EQ(shipTurnOffResource(r), 1);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgOffline});
}

// The generator can give only half of the 100 needed. The resource does not run on the partial
// supply: it ends up off, with nothing supplied.
TEST_F(Power, TooLittlePowerLeavesAResourceOffWithAReport) {
    ShipRecord* ship = makeShip();
    addGenerator(ship, 50);
    ShipResource* r = addResource(ship, "Sensors", 100, 200);
    speaks(ship, "Sensors", {1});
    EXPECT_EQ(shipTurnOnResource(r), 1);
    EXPECT_FALSE(resourceIsOn(r));
    EXPECT_EQ(resourcePowerSupplied(r), 0);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgNotOn});
}

TEST_F(Power, AlertsRefuseResourcesMarkedForOtherAlerts) {
    struct Case {
        u32 alert;
        u32 marks;
        int refusal;  // 0: allowed
    };
    // A resource without marks may be used at every alert; one with marks needs the mark of the
    // present alert among them. At yellow alert, red alone is refused but red with yellow passes.
    // The message names the ship's alert, not the resource's marks.
    const Case cases[] = {
        {kShipGreenAlert, kResRedAlert, kMsgCantUseGreen},
        {kShipRedAlert, kResYellowAlert | kResGreenAlert, kMsgCantUseRed},
        {kShipYellowAlert, kResRedAlert, kMsgCantUseYellow},
        {kShipYellowAlert, kResRedAlert | kResYellowAlert, 0},
        {kShipRedAlert, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting over empties the report list, so each case sees only its own refusal.
        restart();
        ShipRecord* ship = makeShip();
        ShipResource* r = addResource(ship, "Weapon");
        speaks(ship, "Weapon", {14, 15, 16});
        ship->flags |= c.alert;
        r->flags |= c.marks;
        EXPECT_EQ(shipTurnOnResource(r), c.refusal ? 1 : 0) << c.alert << " " << c.marks;
        EXPECT_EQ(resourceIsOn(r), c.refusal == 0);
        EXPECT_EQ(reportIds(), c.refusal ? std::vector<int>{c.refusal} : std::vector<int>{});
    }
}

// Only Fore is asked for, but it needs its parent, and the parent brings its other sub-resource
// with it, so Aft comes on too. Shields itself has capacity 0 and draws no power.
TEST_F(Power, ASubResourcePullsItsParentOn) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields", 0, 0);
    ShipResource* fore = addResource(ship, "Fore", 50, 100, shields);
    ShipResource* aft = addResource(ship, "Aft", 50, 100, shields);
    EXPECT_EQ(shipTurnOnResource(fore), 0);
    EXPECT_TRUE(resourceIsOn(shields));
    EXPECT_TRUE(resourceIsOn(fore));
    EXPECT_TRUE(resourceIsOn(aft));
    // The lookup ignores case: "aft" finds "Aft".
    EXPECT_EQ(shipFindResource(ship, "aft"), aft);
    // Switching the parent off takes its sub-resources with it.
    shipTurnOffResource(shields);
    EXPECT_FALSE(resourceIsOn(fore));
    EXPECT_FALSE(resourceIsOn(aft));
}

TEST_F(Power, ActivationDelayRunsOnTheTimer) {
    ShipRecord* ship = makeShip();
    ShipResource* warp = addResource(ship, "Warp");
    // Default delays are found by name without regard to case. The delay is then set by hand, so
    // the timing below does not depend on the default.
    EXPECT_EQ(resourceDefaultActivateDelay("WARP"), 3000);
    EXPECT_EQ(resourceDefaultActivateDelay("impulse"), 0);
    EXPECT_EQ(resourceDefaultActivateDelay("Shields"), 1000);
    warp->activateDelay = 3000;
    speaks(ship, "Warp", {8});
    // The result 0 means that the activation was accepted, not that the resource is on. It is
    // announced at once, and the resource comes on exactly 3000 ms later, when its event is
    // cleared.
    EXPECT_EQ(shipTurnOnResource(warp), 0);
    EXPECT_FALSE(resourceIsOn(warp));
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgActivate});
    runUntil(2999);
    EXPECT_FALSE(resourceIsOn(warp));
    runUntil(3000);
    EXPECT_TRUE(resourceIsOn(warp));
    EXPECT_EQ(warp->activateEvent, kNoEvent);
}

TEST_F(Power, LosingDisableResourcesSlowsRepairThenDisablesTheShip) {
    ShipRecord* ship = makeShip();
    ShipResource* a = addResource(ship, "Bridge");
    ShipResource* b = addResource(ship, "Crew");
    a->flags |= kResDisableShip;
    b->flags |= kResDisableShip;
    // Watching begins before the first loss, because the list has to stay empty until the last of
    // the two marked resources is gone.
    watchDisabling();
    EXPECT_EQ(shipDisableResource(a), 0);
    EXPECT_FLOAT_EQ(ship->repairRate, 0.9f);
    EXPECT_TRUE(disableEvents().empty());
    // Disabling the same resource again is refused, so it cannot count twice towards disabling the
    // ship.
    EXPECT_EQ(shipDisableResource(a), 1);
    EXPECT_EQ(shipDisableResource(b), 0);
    ASSERT_EQ(disableEvents().size(), 1u);
    EXPECT_EQ(disableEvents()[0].disabled, 1);
    EXPECT_TRUE(ship->flags & kShipDisabled);
    EXPECT_FLOAT_EQ(ship->repairRate, 0.1f);  // a disabled ship's rate
    // The first back leaves the ship disabled (a quarter faster); the
    // second enables it.
    EXPECT_EQ(shipEnableResource(a), 0);
    // The disabled rate of 0.1 times 1.25 gives 0.125. No new event may appear yet, as one marked
    // resource is still out.
    EXPECT_FLOAT_EQ(ship->repairRate, 0.125f);
    EXPECT_EQ(disableEvents().size(), 1u);
    EXPECT_EQ(shipEnableResource(b), 0);
    ASSERT_EQ(disableEvents().size(), 2u);
    EXPECT_EQ(disableEvents()[1].disabled, 0);
    EXPECT_FALSE(ship->flags & kShipDisabled);
    EXPECT_TRUE(logHas("Enabling resource Crew\n"));
}

TEST_F(Power, DisablingAnOnResourceRemembersItAndDestroyingLasts) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Comm");
    shipTurnOnResource(r);
    EXPECT_EQ(shipDisableResource(r), 0);
    // The flag records that the resource was on when it was disabled. Destroying goes further: it
    // takes the health to 0, and enabling is refused from then on.
    EXPECT_TRUE(r->flags & kResInterrupted);
    EXPECT_EQ(r->currentLevel, 0);
    EXPECT_EQ(shipDestroyResource(r), 0);
    EXPECT_TRUE(r->flags & kResDestroyed);
    EXPECT_EQ(r->health, 0.0f);
    EXPECT_EQ(shipDestroyResource(r), 1);
    EXPECT_EQ(shipEnableResource(r), 1);
}

TEST_F(Power, LevelChangesStayInsideTheLinksMaxima) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Impulse", 100, 150);
    shipTurnOnResource(r);
    // The level starts at the capacity of 100, and adding 500 is cut to the link's maximum of 150.
    // Taking away 1000 stops at 0, which also switches the resource off, and raising it from 0
    // switches it on again.
    shipAdjustResourceLevel(r, 500);
    EXPECT_EQ(r->level, 150);
    EXPECT_EQ(resourcePowerSupplied(r), 150);
    shipAdjustResourceLevel(r, -1000);
    EXPECT_EQ(r->level, 0);
    EXPECT_FALSE(resourceIsOn(r));
    shipAdjustResourceLevel(r, 100);
    EXPECT_TRUE(resourceIsOn(r));
}

TEST_F(Power, GeneratorDamageRespreadsTheOutput) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Shields", 100, 200);
    shipTurnOnResource(r);
    // The damage counts in hundredths of the rate. Supplying 100 then takes 100 / 0.5 = 200 units,
    // and the level limit remains the link's maximum of 200.
    generatorDamage(ship->primaryGenerator, 50);  // rate 1.0 -> 0.5
    EXPECT_FLOAT_EQ(ship->primaryGenerator->rate, 0.5f);
    // The rebalance buys the power back with twice the units.
    EXPECT_EQ(resourcePowerSupplied(r), 100);
    EXPECT_EQ(ship->primaryGenerator->unitsInUse, 200);
    EXPECT_EQ(getResourceLevelLimit(r), 200);
}

TEST_F(Power, ARechargeEndsAtTheFirstTickAfterItsTime) {
    ShipRecord* ship = makeShip();
    ship->rechargeRate = 0.5f;
    ShipResource* r = addResource(ship, "Photons");
    r->rechargeTime = 2000.0f;
    // The time is divided by the recharge rate, so 2000 ms at 0.5 takes 4000. The last tick before
    // 4029 is the 64th, at 3968, which leaves 32; the 65th, at 4030, ends the recharge.
    shipStartRecharge(r);
    EXPECT_TRUE(r->flags & kResRecharging);
    runUntil(4029);  // ticks every 62 ms: 4030 is the first at or after 4000
    EXPECT_TRUE(r->flags & kResRecharging);
    EXPECT_NEAR(r->rechargeRemaining, 4000.0f - 3968.0f, 0.01f);
    runUntil(4030);
    EXPECT_FALSE(r->flags & kResRecharging);
    EXPECT_EQ(r->rechargeRemaining, 0.0f);
}

TEST_F(Power, RechargeRateZeroStopsTheTicks) {
    ShipRecord* ship = makeShip();
    ship->rechargeRate = 0.0f;
    ShipResource* r = addResource(ship, "Photons");
    r->rechargeTime = 100.0f;
    shipStartRecharge(r);
    // At rate 0 the recharge would never end, so no event stays scheduled, while the flag still
    // marks the resource as recharging.
    runUntil(1000);
    EXPECT_TRUE(r->flags & kResRecharging);
    EXPECT_EQ(r->rechargeEvent, kNoEvent);
}

TEST_F(Power, LifeSupportCountsDownToADeadCrew) {
    ShipRecord* ship = makeShip();
    ship->lifeSupport = addResource(ship, "Life Support");
    speaks(ship, "Life Support", {17, 18, 19, 20, 21});
    std::vector<std::pair<int, u32>> heard;
    // Takes the waiting reports off the list. The time of posting is worked out from the deadline,
    // so it does not matter that reports are gathered only once a second.
    auto collect = [&] {
        while (CrewReport* r = crewReportHead()) {
            heard.emplace_back(r->id, r->deadline - kReportLifetime);
            crewReportUnlink(r);
        }
    };
    lifeSupportCountdown(ship, 17);
    for (u32 t = 1000; t <= 301000; t += 1000) {
        collect();
        runUntil(t);
    }
    // The loop collects before it moves the clock, so the reports of its last second are still
    // waiting here.
    collect();
    EXPECT_EQ(heard, (std::vector<std::pair<int, u32>>{
                         {17, 0}, {18, 180000}, {19, 240000}, {20, 270000}, {21, 300000}}));
    EXPECT_TRUE(ship->flags & kShipCrewDead);
}

TEST_F(Power, LifeSupportBackOnStopsTheCountdown) {
    ShipRecord* ship = makeShip();
    ship->lifeSupport = addResource(ship, "Life Support");
    lifeSupportCountdown(ship, 17);
    // By now the warning at 180000 has passed and the one at 240000 is still to come. Running on
    // to 400000 goes well beyond 300000, when the crew would have died.
    runUntil(200000);
    shipTurnOnResource(ship->lifeSupport);
    runUntil(400000);
    EXPECT_FALSE(ship->flags & kShipCrewDead);
    EXPECT_EQ(ship->lifeSupportEvent, kNoEvent);
}

}  // namespace
}  // namespace shiptest
