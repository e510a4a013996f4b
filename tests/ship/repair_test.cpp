// The repair queue on the fake clock: resource steps of 1/100 of health,
// whole system points with the remainder kept, switch-back-on, rate 0 and
// destroyed resources.
#include <gtest/gtest.h>

#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship_fixture.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

using Repair = ShipTest;

// Works on the resource added last, so addResource must come first. The behaviour is set before
// queueing because a part without one is not queued.
ShipResource* damaged(ShipTest& t, ShipRecord* ship, float health) {
    (void)t;
    ShipResource* r = ship->resources[ship->resourceCount - 1];
    r->repair = repairDefault;
    r->health = health;
    resourceQueueRepair(ship, r);
    return r;
}

// Missing health of 0.5 in steps of 0.01 makes 50 steps: 50000 on the clock at rate 1, one per
// 1000, and twice that at rate 0.5.
TEST_F(Repair, HalfAHealthTakesFiftyStepsAtFullRate) {
    struct Case {
        float rate;
        u32 doneBy;
    };
    for (const Case c : {Case{1.0f, 50000}, Case{0.5f, 100000}}) {
        // Each rate gets a fresh world, so queue, reports and counters of the first do not reach
        // the second.
        restart();
        ShipRecord* ship = makeShip();
        ship->repairRate = c.rate;
        addResource(ship, "Hull");
        speaks(ship, "Hull", {kMsgRepaired});
        const u32 start = now();
        ShipResource* r = damaged(*this, ship, 0.5f);
        // One step of 1/100 per repair time; float sums may need one more.
        runUntil(start + c.doneBy - 2000);
        EXPECT_LT(r->health, 1.0f) << c.rate;
        EXPECT_TRUE(r->flags & kResRepairQueued);
        runUntil(start + c.doneBy + 2000);
        EXPECT_EQ(r->health, 1.0f) << c.rate;
        EXPECT_FALSE(r->flags & kResRepairQueued);
        EXPECT_EQ(ship->repairQueue, nullptr);
        EXPECT_EQ(reportIds(), std::vector<int>{kMsgRepaired});
        EXPECT_GE(upperLayers().powerOffs, 1);
    }
}

// Power decides the return: at health 0.05 the link carries 200 x 0.05 = 10, at 0.5 it carries
// 100, which meets the capacity. With health still below 1 there is no kMsgRepaired.
TEST_F(Repair, ALostResourceComesBackOnWhenItHasThePower) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Sensors", 100, 200);
    speaks(ship, "Sensors", {kMsgOnline, kMsgRepaired});
    // Has to be on before it is disabled, since only an interrupted resource is expected to come
    // back by itself.
    shipTurnOnResource(r);
    r->health = 0.0f;
    shipDisableResource(r);
    // Drops the reports of the loss, leaving just kMsgOnline to compare at the end.
    crewReportFlush();
    ASSERT_TRUE(r->flags & kResInterrupted);
    EXPECT_EQ(shipRepairResourceBy(r, 0.05f), 0);
    // The link's 200 at most x 0.05 is below the capacity 100: still off.
    EXPECT_FALSE(resourceIsOn(r));
    EXPECT_EQ(shipRepairResourceBy(r, 0.45f), 0);
    EXPECT_TRUE(resourceIsOn(r));
    EXPECT_FALSE(r->flags & kResInterrupted);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgOnline});
}

// One point takes 1000. After 2500 two points are repaired, 5 to 3, and the start moves to 2000,
// keeping 500. At 3500 one more point is due, and at 5500 the last two.
TEST_F(Repair, SystemsRepairWholePointsAndKeepTheRemainder) {
    ShipRecord* ship = makeShip();
    ShipSystem* s = systemCreate("Engineering", 10);
    shipAddSystem(ship, s);
    s->repair = repairSysDefault;
    s->damage = 5;
    systemQueueRepair(ship, s);
    dev->clock.advance(2500);
    EXPECT_EQ(repairSysDefault(ship, s), 0);
    EXPECT_EQ(s->damage, 3);
    EXPECT_FLOAT_EQ(s->repairStart, 2000.0f);
    dev->clock.advance(1000);
    EXPECT_EQ(repairSysDefault(ship, s), 0);
    EXPECT_EQ(s->damage, 2);
    // Unlike a destroyed resource, a destroyed system is repaired; the result 1 says it is done,
    // and the flag is cleared.
    s->flags |= kSysDestroyed;
    dev->clock.advance(2000);
    EXPECT_EQ(repairSysDefault(ship, s), 1);
    EXPECT_EQ(s->damage, 0);
    EXPECT_FALSE(s->flags & kSysDestroyed);
}

// The remaining time becomes 2 to the power of 31, a finite value that a float holds exactly, so
// no division by 0 shows. The event stays scheduled although health does not move.
TEST_F(Repair, RateZeroRepairsNothingAndKeepsTicking) {
    ShipRecord* ship = makeShip();
    ship->repairRate = 0.0f;
    addResource(ship, "Hull");
    ShipResource* r = damaged(*this, ship, 0.5f);
    EXPECT_EQ(r->repairRemaining, 2147483648.0f);
    runUntil(10000);
    EXPECT_EQ(r->health, 0.5f);
    EXPECT_NE(ship->repairEvent, kNoEvent);
}

TEST_F(Repair, DestroyedResourcesStayQueued) {
    ShipRecord* ship = makeShip();
    addResource(ship, "Cloak");
    ShipResource* r = damaged(*this, ship, 0.5f);
    // Destroyed after it was queued: health drops from 0.5 to 0 and stays there, but the entry is
    // kept.
    shipDestroyResource(r);
    runUntil(20000);
    EXPECT_EQ(r->health, 0.0f);
    EXPECT_TRUE(r->flags & kResRepairQueued);
    EXPECT_NE(ship->repairQueue, nullptr);
}

TEST_F(Repair, PartsWithoutABehaviourOrAlreadyQueuedAreNotQueued) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Hull");
    resourceQueueRepair(ship, r);
    EXPECT_EQ(ship->repairQueue, nullptr);
    r->repair = repairDefault;
    resourceQueueRepair(ship, r);
    // The second call must not add another entry, hence the check that next is null.
    resourceQueueRepair(ship, r);
    ASSERT_NE(ship->repairQueue, nullptr);
    EXPECT_EQ(ship->repairQueue->next, nullptr);
}

}  // namespace
}  // namespace shiptest
