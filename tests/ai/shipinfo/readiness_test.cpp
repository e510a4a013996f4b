// Weapon readiness: the resource behind each mount, the time left rounded
// up, readiness only at 0, the recharge left over all mounts, and the
// forward mounts that count for "any forward mount ready".
#include "ai/shipinfo/readiness.h"

#include <gtest/gtest.h>

#include "ai/ai_test_support.h"
#include "built_ship.h"

namespace {

using aitest::AITest;
using combattest::BuiltShip;

// The mounts sit at the origin, so only the facing tells them apart: +z counts as forward, -z as
// aft.
constexpr Point3D kAtOrigin{0, 0, 0};
constexpr Point3D kAhead{0, 0, 1};
constexpr Point3D kBehind{0, 0, -1};

class ReadinessTest : public AITest {};

// A state of a mount's resource.
struct State {
    u32 flags;  // on top of enabled
    // In milliseconds: 2500.0f is expected back as 2500.
    float left;
};
constexpr State kReady{kResOn, 0};
constexpr State kOff{0, 0};
// Keeps the on flag, so testing that flag alone would take a destroyed mount for a working one.
constexpr State kDestroyed{kResOn | kResDestroyed, 0};
State recharging(float left) { return State{kResOn | kResRecharging, left}; }

// Replaces the whole flag word, so flags set while arming the ship are lost. The enabled bit is
// therefore added back here, and no state in the tables can describe a mount that is not enabled.
void apply(ShipResource* r, State s) {
    r->flags = kResEnabled | s.flags;
    r->rechargeRemaining = s.left;
}

// Puts the same state on a bank and a tube, so both kinds of weapon are held to one table. The
// queries with and without a time must agree on each row.
TEST_F(ReadinessTest, OneMountAsATable) {
    struct Case {
        const char* name;
        State state;
        int ready, msLeft;
    };
    // A time of 0 means ready, and -1 means that the mount is off or destroyed, so waiting does
    // not help. Rounding up keeps the two apart from a short wait: 0.3 gives 1 and 2499.2 gives
    // 2500.
    const Case cases[] = {
        {"ready", kReady, 1, 0},
        // Less than a millisecond counts up to one: not ready.
        {"0.3 ms left", recharging(0.3f), 0, 1},
        // Still flagged recharging with nothing left: ready.
        {"0.0 ms left", recharging(0.0f), 1, 0},
        {"2500 ms left", recharging(2500.0f), 0, 2500},
        {"2499.2 ms left", recharging(2499.2f), 0, 2500},
        {"off", kOff, 0, -1},
        // Destroyed counts before on.
        {"destroyed", kDestroyed, 0, -1},
    };
    for (const Case& c : cases) {
        // A new ship for each row, so no flags or times carry over.
        BuiltShip built;
        built.armBeams();
        built.armTubes();
        built.addBank(kAtOrigin, kAhead);
        built.addTube(kAtOrigin, kAhead);
        apply(built.bank(0), c.state);
        apply(built.tube(0), c.state);
        // No row expects 99, so a call that fails to write the time is noticed.
        int msLeft = 99;
        EXPECT_EQ(ZeltorBankReady(&built.ship, 0, msLeft), c.ready) << c.name;
        EXPECT_EQ(msLeft, c.msLeft) << c.name;
        // Set again, or the bank's result could pass for the tube's.
        msLeft = 99;
        EXPECT_EQ(PhotonTubeReady(&built.ship, 0, msLeft), c.ready) << c.name;
        EXPECT_EQ(msLeft, c.msLeft) << c.name;
        EXPECT_EQ(IsZeltorBankReady(&built.ship, 0), c.ready) << c.name;
        EXPECT_EQ(IsPhotonTubeReady(&built.ship, 0), c.ready) << c.name;
    }
}

TEST_F(ReadinessTest, TheResourceBehindEachMount) {
    BuiltShip built;
    for (int i = 0; i < 4; ++i) built.addBank(kAtOrigin, kAhead);
    // No weapon resource: no mount has one.
    EXPECT_EQ(ZeltorBankResource(&built.ship, 0), nullptr);
    // Starts at a value other than -1, so the call has to write the time even when it finds no
    // resource.
    int msLeft = 5;
    EXPECT_EQ(ZeltorBankReady(&built.ship, 0, msLeft), 0);
    EXPECT_EQ(msLeft, -1);

    // Without sub-resources the weapon serves every mount alike.
    ShipResource* weapon = built.armBeams();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ZeltorBankResource(&built.ship, i), weapon) << i;
    // One write to the shared resource has to show on all four banks.
    apply(weapon, recharging(40.0f));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ZeltorBankReady(&built.ship, i, msLeft), 0) << i;
        EXPECT_EQ(msLeft, 40) << i;
    }
    EXPECT_EQ(ZeltorBankResource(nullptr, 0), nullptr);
}

// With sub-resources, the bank index picks one of them. Banks 0 to 2 map one to one, and bank 3
// gets null instead of falling back to the weapon that owns the list.
TEST_F(ReadinessTest, ThreeSubResourcesForFourBanks) {
    BuiltShip built;
    for (int i = 0; i < 4; ++i) built.addBank(kAtOrigin, kAhead);
    built.armBeams(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ZeltorBankResource(&built.ship, i), built.bank(i)) << i;
    // Bank 3 has no resource: never ready, -1 left.
    EXPECT_EQ(ZeltorBankResource(&built.ship, 3), nullptr);
    EXPECT_EQ(ZeltorBankResource(&built.ship, -1), nullptr);
    int msLeft = 0;
    EXPECT_EQ(ZeltorBankReady(&built.ship, 3, msLeft), 0);
    EXPECT_EQ(msLeft, -1);
    // The time still holds -1 from bank 3, so the 0 must be written by this call. No state was
    // applied: a newly armed sub-resource is ready.
    EXPECT_EQ(ZeltorBankReady(&built.ship, 2, msLeft), 1);
    EXPECT_EQ(msLeft, 0);
}

// The result is the shortest wait among the mounts that can become ready. A ready mount makes it
// 0, off and destroyed mounts are left out, and 1000 is returned when no mount supplies a time.
TEST_F(ReadinessTest, RechargeLeftAsATable) {
    struct Case {
        const char* name;
        int banks;
        // Rows with fewer states leave the rest zeroed; the loop stops at the bank count and does
        // not read them.
        State states[3];
        int left;
    };
    const Case cases[] = {
        {"all off", 3, {kOff, kOff, kDestroyed}, 1000},
        {"one at 2500", 3, {kOff, recharging(2500.0f), kOff}, 2500},
        {"smallest of two", 3, {recharging(3000.0f), kOff, recharging(1500.0f)}, 1500},
        // A kept time stands even above 1000.
        {"above 1000", 1, {recharging(3000.0f)}, 3000},
        {"one ready", 3, {recharging(3000.0f), kOff, kReady}, 0},
        {"0.3 ms left", 1, {recharging(0.3f)}, 1},
        {"no banks", 0, {}, 1000},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        built.armBeams(c.banks);
        built.armTubes(c.banks);
        for (int i = 0; i < c.banks; ++i) {
            built.addBank(kAtOrigin, kAhead);
            // The tubes face aft while the banks face ahead, yet both must give the same time:
            // facing plays no part here.
            built.addTube(kAtOrigin, kBehind);
            apply(built.bank(i), c.states[i]);
            apply(built.tube(i), c.states[i]);
        }
        EXPECT_EQ(ZeltorRechargeLeft(&built.ship), c.left) << c.name;
        EXPECT_EQ(PhotonRechargeLeft(&built.ship), c.left) << c.name;
    }
    // A null ship gives 0, unlike a ship without banks, which gives 1000.
    EXPECT_EQ(ZeltorRechargeLeft(nullptr), 0);
}

TEST_F(ReadinessTest, OnlyForwardMountsCountAsAnyForwardReady) {
    struct Case {
        const char* name;
        State forward, aft;
        int any;
    };
    const Case cases[] = {
        // Ready aft tubes do not count as forward.
        {"aft ready only", recharging(10.0f), kReady, 0},
        {"forward ready", kReady, kOff, 1},
        {"nothing ready", recharging(10.0f), kOff, 0},
    };
    for (const Case& c : cases) {
        BuiltShip built;
        // Two sub-resources, because one shared weapon would force the same state on the forward
        // and the aft mount.
        built.armBeams(2);
        built.armTubes(2);
        built.addBank(kAtOrigin, kAhead);
        built.addBank(kAtOrigin, kBehind);
        built.addTube(kAtOrigin, kAhead);
        built.addTube(kAtOrigin, kBehind);
        apply(built.bank(0), c.forward);
        apply(built.bank(1), c.aft);
        apply(built.tube(0), c.forward);
        apply(built.tube(1), c.aft);
        EXPECT_EQ(AnyForwardZeltorBankReady(&built.ship), c.any) << c.name;
        EXPECT_EQ(AnyForwardPhotonTubeReady(&built.ship), c.any) << c.name;
    }
    // With neither mounts nor a weapon the answer is 0.
    BuiltShip unarmed;
    EXPECT_EQ(AnyForwardZeltorBankReady(&unarmed.ship), 0);
}

}  // namespace
