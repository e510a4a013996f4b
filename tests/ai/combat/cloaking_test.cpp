// Cloaking under the agent's wishes and standing orders: the recloak wait,
// the forced uncloak with the weapons switched back on, StayCloaked and
// StayUncloaked, the wish processes; the time to be visible.
#include "ai/combat/cloaking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/agent_ships.h"
#include "ai/ai_test_support.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "ship/core/resource.h"

namespace {

using aitest::AITest;

// One ship with a cloak and two weapons, its agent, and a monitor on that agent. The tests put the
// ship into a finished cloaked or visible state by hand, run the monitor, and read back which
// flags it changed. No frames pass between runs, so time moves only through the seconds the
// helpers write.
class CloakingTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        ship = ships.make("Shade");
        ship->cloak = part("Cloak");
        // Zero means the use is accepted.
        ship->cloak->use = [](ShipResource*) { return 0; };  // always allows cloaking
        ship->primaryWeapon = part("Zeltors");
        ship->secondaryWeapon = part("Photons");
        // The two limits the tests step across: 10 seconds visible before a recloak, 30 seconds
        // cloaked before the forced uncloak.
        ship->minTimeToRecloak = 10.0f;
        ship->maxTimeCloaked = 30.0f;
        ship->flags |= kShipVisible;
        agent = GetShipAI(ship);
        monitor = std::make_unique<MonitorCloaking>(AgentVar(agent));
    }
    ShipResource* part(const char* name) {
        ShipResource* r = resourceCreate(name, 0, 1.0f, 0, 0, nullptr, nullptr);
        // Enabled and on from the start, so a test that wants a weapon off has to clear the bit
        // itself.
        r->flags |= kResEnabled | kResOn;
        r->activateDelay = 0;  // switches on at once
        shipAddResource(ship, r);
        return r;
    }
    // The state the ship model shows once a fade has finished.
    void cloaked(float seconds) {
        // Both fade bits are cleared too, so a decloaking flag seen after a monitor run was set by
        // that run and is not left from an earlier step.
        ship->flags =
            (ship->flags & ~(kShipCloaking | kShipDecloaking | kShipVisible)) | kShipCloaked;
        ship->secondsCloaked = seconds;
        ship->secondsUncloaked = 0.0f;
    }
    void visible(float seconds) {
        ship->flags =
            (ship->flags & ~(kShipCloaking | kShipDecloaking | kShipCloaked)) | kShipVisible;
        ship->secondsUncloaked = seconds;
        ship->secondsCloaked = 0.0f;
    }
    // True during the fade in as well as after it, since one monitor run may only start the fade.
    bool cloaking() const { return ship->flags & (kShipCloaking | kShipCloaked); }
    bool decloaking() const { return ship->flags & kShipDecloaking; }

    aitest::AgentShips ships;
    ShipRecord* ship = nullptr;
    RShipIA* agent = nullptr;
    std::unique_ptr<MonitorCloaking> monitor;
};

TEST_F(CloakingTest, ACloakWishWaitsForTheRecloakTime) {
    visible(4.0f);
    RCloakShip wish(ShipVar(ship));
    // The wish process only raises the mode bit and is done at once; the monitor does the
    // cloaking.
    EXPECT_EQ(wish.Run(), kSucceeded);
    EXPECT_TRUE(agent->mode & kAIModeCloakWanted);
    EXPECT_EQ(monitor->Run(), kRunning);
    EXPECT_FALSE(cloaking());
    EXPECT_TRUE(agent->mode & kAIModeCloakWanted);  // waits 6 seconds more
    // One 50 ms frame short of the limit. At exactly 10 the ship may cloak, so the bound is
    // inclusive.
    visible(9.95f);
    monitor->Run();
    EXPECT_FALSE(cloaking());
    visible(10.0f);
    monitor->Run();
    EXPECT_TRUE(cloaking());
    // The wish is spent once it has been acted on.
    EXPECT_FALSE(agent->mode & kAIModeCloakWanted);
}

TEST_F(CloakingTest, ThirtySecondsCloakedForceTheDecloakWithTheWeaponsBackOn) {
    cloaked(29.9f);
    ship->primaryWeapon->flags &= ~kResOn;
    ship->secondaryWeapon->flags &= ~kResOn;
    monitor->Run();
    EXPECT_FALSE(decloaking());
    // Reaching the limit is enough, although the log line prints the two equal values with a
    // greater-than sign.
    cloaked(30.0f);
    monitor->Run();
    EXPECT_TRUE(decloaking());
    EXPECT_TRUE(ship->primaryWeapon->flags & kResOn);
    EXPECT_TRUE(ship->secondaryWeapon->flags & kResOn);
    EXPECT_TRUE(logged("Shade cloaked too long (  30.00 >   30.00) - cloaking turning off\n"));
}

TEST_F(CloakingTest, StandingOrdersOverrideWishesAndLimits) {
    // StayCloaked recloaks at once, whatever the recloak time.
    agent->RaiseMode(kAIModeStayCloaked);
    visible(0.0f);
    monitor->Run();
    EXPECT_TRUE(cloaking());
    // ... and is never forced out.
    cloaked(100.0f);
    monitor->Run();
    EXPECT_FALSE(decloaking());
    // StayUncloaked wins over a cloak wish.
    agent->RaiseMode(kAIModeStayUncloaked);
    SetCloakWanted(agent);
    monitor->Run();
    EXPECT_TRUE(decloaking());
    // Well past the 10 second recloak wait, so only the standing order can be holding the ship
    // visible. The wish stays raised meanwhile.
    visible(50.0f);
    monitor->Run();
    EXPECT_FALSE(cloaking());
    EXPECT_TRUE(agent->mode & kAIModeCloakWanted);
}

TEST_F(CloakingTest, AnUncloakWishUncloaksACloakedShip) {
    // Far below the 30 second limit, so the wish alone must cause the uncloaking.
    cloaked(1.0f);
    RUncloakShip wish(ShipVar(ship));
    EXPECT_EQ(wish.Run(), kSucceeded);
    monitor->Run();
    EXPECT_TRUE(decloaking());
    EXPECT_FALSE(agent->mode & kAIModeUncloakWanted);
}

TEST_F(CloakingTest, AShipWithoutACloakKeepsItsWish) {
    ship->cloak = nullptr;
    SetCloakWanted(agent);
    // Long enough that the recloak wait cannot be what stops it.
    visible(100.0f);
    monitor->Run();
    EXPECT_FALSE(cloaking());
    EXPECT_TRUE(agent->mode & kAIModeCloakWanted);
}

TEST_F(CloakingTest, CloakWhenNotFacingWaitsForTheOtherShipAbeam) {
    // Dead ahead on +z, 0 degrees off the bow, where the process has to keep waiting.
    ShipRecord* other = ships.make("Other", 0, 0, 1000);
    RCloakShipWhenNotFacing wish(ShipVar(ship), ShipVar(other));
    EXPECT_EQ(wish.Run(), kRunning);
    EXPECT_FALSE(agent->mode & kAIModeCloakWanted);
    // 80 degrees off the bow.
    const double a = 80.0 * 3.14159265358979 / 180.0;
    // About (985, 0, 174): the distance stays 1000 and only the bearing changes.
    other->object->position = {static_cast<float>(1000 * std::sin(a)), 0,
                               static_cast<float>(1000 * std::cos(a))};
    EXPECT_EQ(wish.Run(), kSucceeded);
    EXPECT_TRUE(agent->mode & kAIModeCloakWanted);
    EXPECT_TRUE(logged("Cloak - CloseToSideways SUCCEEDED\n"));
}

TEST_F(CloakingTest, TimeToVisibleOfAFullyCloakedShip) {
    aitest::setFrameTime(dev, 50);
    cloaked(5.0f);
    ship->object->opacity = 0.0f;
    EXPECT_EQ(CloakFadeSteps(ship), 76);
    // 76 steps of 0.05 s make 3.8 s, with 10 s on top.
    EXPECT_NEAR(TimeToVisible(ship), 76 * 0.05 + 10.0, 1e-9);  // 13.8
    TimeToDecloak wait(ShipVar(ship), IntVar(0));
    EXPECT_EQ(wait.Run(), kRunning);
    EXPECT_NEAR(wait.timeToVisible, 13.8, 1e-9);
    // Visible: nothing to wait for.
    visible(0.0f);
    EXPECT_EQ(CloakFadeSteps(ship), 0);
    EXPECT_EQ(TimeToVisible(ship), 0.0);
    // Past the fade: no negative steps.
    cloaked(0.0f);
    // The cloaked flag is still set here, so it is the full opacity that brings the count to zero.
    ship->object->opacity = 1.0f;
    EXPECT_EQ(CloakFadeSteps(ship), 0);
}

}  // namespace
