// The tractor beam on the fake clock: the refusal codes, engaging through
// the resource's activation with the test made again at its end, release,
// the toggle and its hold offset, and the looping beam sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "media/sound.h"
#include "ship/combat/tractorbeam.h"
#include "ship/core/behaviour.h"
#include "ship/core/report.h"
#include "ship_fixture.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

// Engaging only switches the beam's resource on; the hold is made when the activation ends, this
// many milliseconds later, by the resource's use function. That is why the tests engage, move the
// fake clock on and only then look at tractorTarget and tractoredBy, the two ends of one link.
// What happens in between can still turn the hold down, and then the resource goes off again. The
// upper-layer fake collects the notices sent on a hold and on a release, and reportIds gives the
// reported refusals.
constexpr i32 kActivate = 1076;

class Tractor : public ShipTest {
protected:
    // The player's ship, radius 50, whose Tractor Beam takes its usual
    // 1076 ms to activate and reports the codes 20, 21 and 23.
    ShipRecord* holder() {
        ShipRecord* ship = makeShip("Holder");
        ship->radius = 50.0f;
        ShipResource* beam = addResource(ship, "Tractor Beam");
        beam->activateDelay = kActivate;
        beam->use = useTractor;
        ship->tractorBeam = beam;
        speaks(ship, "Tractor Beam", {1, 18, 20, 21, 23});
        return ship;
    }
    ShipRecord* other(const char* name, float radius = 70.0f) {
        ShipRecord* ship = makeShip(name);
        ship->radius = radius;
        return ship;
    }
    // Writes the record directly, so that a type can be paired with a pointer it does not fit:
    // type 2 on a ship stands for a space object in these tests. The old record is freed first,
    // and the new one comes from the tracked allocator because the ship code frees it later.
    static void setTarget(ShipRecord* ship, void* pointer, u32 type) {
        shipFreeTargets(ship);
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{type, 1, 0.0f, pointer};
    }
    static void link(ShipRecord* holding, ShipRecord* held) {
        holding->tractorTarget = held;
        held->tractoredBy = holding;
    }
    static std::vector<float> hold(const ShipRecord* ship) {
        return {ship->tractorHold[0], ship->tractorHold[1], ship->tractorHold[2]};
    }
    // Targets the ship, engages the beam 100 ahead and runs through the
    // activation: the beam holds it.
    testing::AssertionResult engagedOn(ShipRecord* ship, ShipRecord* target) {
        setTarget(ship, target, 1);
        const float offset[3] = {0.0f, 0.0f, 100.0f};
        if (shipEngageTractor(ship, offset) != 1)
            return testing::AssertionFailure() << "the engage was refused";
        runUntil(now() + kActivate);
        if (ship->tractorTarget != target)
            return testing::AssertionFailure() << "the beam does not hold " << target->name;
        return testing::AssertionSuccess();
    }
};

TEST_F(Tractor, RefusalCodesAsATable) {
    struct Case {
        const char* what;
        void (*arrange)(ShipRecord* ship, ShipRecord* target, ShipRecord* third);
        int code;
    };
    // Every row starts from a ship with a type 1 target and nothing linked, so arrange changes one
    // thing and the code comes from that alone. Code 20 covers two cases, a holder that is itself
    // held and a target that holds a ship; 21 is for a target held by another.
    const Case cases[] = {
        {"no target", [](ShipRecord* s, ShipRecord*, ShipRecord*) { shipFreeTargets(s); }, 23},
        {"a space object", [](ShipRecord* s, ShipRecord* t, ShipRecord*) { setTarget(s, t, 2); },
         23},
        {"held itself", [](ShipRecord* s, ShipRecord*, ShipRecord* third) { link(third, s); }, 20},
        {"the target is held by a third ship",
         [](ShipRecord*, ShipRecord* t, ShipRecord* third) { link(third, t); }, 21},
        {"the target holds a ship",
         [](ShipRecord*, ShipRecord* t, ShipRecord* third) { link(t, third); }, 20},
        {"the physical test refuses",
         [](ShipRecord*, ShipRecord*, ShipRecord*) { upperLayers().tractorRefusal = 18; }, 18},
        {"free to hold", [](ShipRecord*, ShipRecord*, ShipRecord*) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes what the row before left; the 18 set in the fake, for one, must not reach the last
        // row, which expects 0.
        restart();
        ShipRecord* ship = holder();
        ShipRecord* target = other("Target");
        ShipRecord* third = other("Third");
        setTarget(ship, target, 1);
        c.arrange(ship, target, third);
        EXPECT_EQ(shipCanTractor(ship), c.code);
        // A refused engage reports the code and keeps only the offset.
        const float offset[3] = {1.0f, 2.0f, 3.0f};
        EXPECT_EQ(shipEngageTractor(ship, offset), c.code == 0 ? 1 : 0);
        EXPECT_EQ(hold(ship), (std::vector<float>{1.0f, 2.0f, 3.0f}));
        if (c.code != 0) {
            // shipCanTractor and shipEngageTractor have both run by now, yet the code is there
            // once, so asking alone reports nothing.
            EXPECT_EQ(reportIds(), std::vector<int>{c.code});
            EXPECT_FALSE(ship->tractorBeam->flags & kResOn);
            EXPECT_EQ(ship->tractorBeam->activateEvent, kNoEvent);
        }
    }
}

TEST_F(Tractor, EngagingHoldsTheTargetWhenTheBeamIsActive) {
    ShipRecord* ship = holder();
    ShipRecord* target = other("Target");
    setTarget(ship, target, 1);
    const float offset[3] = {0.0f, -70.0f, 240.0f};
    ASSERT_EQ(shipEngageTractor(ship, offset), 1);
    // One tick short of the end, at 1075 of 1076 ms, nothing is held; the next tick makes the
    // hold. This fixes the moment and not just the result.
    runUntil(now() + kActivate - 1);
    EXPECT_EQ(ship->tractorTarget, nullptr) << "still activating";
    runUntil(now() + 1);
    EXPECT_TRUE(ship->tractorBeam->flags & kResOn);
    EXPECT_EQ(shipGetTractoredShip(ship), target);
    EXPECT_EQ(target->tractoredBy, ship);
    EXPECT_EQ(upperLayers().notices.back(), "tractor Holder Target");
    // Released: the resource goes off, the links and the offset are cleared.
    shipReleaseTractor(ship);
    EXPECT_FALSE(ship->tractorBeam->flags & kResOn);
    EXPECT_EQ(ship->tractorTarget, nullptr);
    EXPECT_EQ(target->tractoredBy, nullptr);
    EXPECT_EQ(hold(ship), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // A notice with the holder's name alone stands for letting go; with a second name it is a
    // hold.
    EXPECT_EQ(upperLayers().notices.back(), "tractor Holder");
}

TEST_F(Tractor, TheTestIsMadeAgainWhenTheBeamIsActive) {
    struct Case {
        const char* what;
        void (*meanwhile)(ShipRecord* ship, ShipRecord* target, ShipRecord* third);
        int report;
    };
    const Case cases[] = {
        {"the target became a space object",
         [](ShipRecord* s, ShipRecord* t, ShipRecord*) { setTarget(s, t, 2); }, 23},
        {"the target is gone", [](ShipRecord* s, ShipRecord*, ShipRecord*) { shipFreeTargets(s); },
         23},
        {"a third ship took the target",
         [](ShipRecord*, ShipRecord* t, ShipRecord* third) { link(third, t); }, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ShipRecord* ship = holder();
        ShipRecord* target = other("Target");
        ShipRecord* third = other("Third");
        setTarget(ship, target, 1);
        const float offset[3] = {0.0f, 0.0f, 100.0f};
        // The first test passes in every row, so the refusal at the end can only come from the
        // second one.
        ASSERT_EQ(shipEngageTractor(ship, offset), 1);
        c.meanwhile(ship, target, third);
        runUntil(now() + kActivate);
        EXPECT_FALSE(ship->tractorBeam->flags & kResOn);
        EXPECT_EQ(ship->tractorTarget, nullptr);
        const std::vector<int> ids = reportIds();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.back(), c.report);
    }
}

TEST_F(Tractor, TheToggleReleasesThenEngagesAtTheRadiiOffset) {
    ShipRecord* ship = holder();           // radius 50
    ShipRecord* target = other("Target");  // radius 70
    setTarget(ship, target, 1);
    shipToggleTractor(ship);
    // The numbers fit the two radii: -70 is the target's radius negated and 240 is twice 50 + 70.
    EXPECT_EQ(hold(ship), (std::vector<float>{0.0f, -70.0f, 240.0f}));
    runUntil(now() + kActivate);
    ASSERT_EQ(ship->tractorTarget, target);
    // Pressed while holding: released, nothing engaged.
    shipToggleTractor(ship);
    EXPECT_EQ(ship->tractorTarget, nullptr);
    EXPECT_FALSE(ship->tractorBeam->flags & kResOn);
    // A release must leave no activation pending, or the beam would take hold again 1076 ms later.
    EXPECT_EQ(ship->tractorBeam->activateEvent, kNoEvent);
    // Pressed again: a new hold on the current target.
    shipToggleTractor(ship);
    runUntil(now() + kActivate);
    EXPECT_EQ(ship->tractorTarget, target);
    // Without a ship target the toggle only releases.
    shipToggleTractor(ship);
    // The press above let the ship go; the target is changed only now, so the next press finds
    // nothing held and no ship to take.
    setTarget(ship, target, 2);
    shipToggleTractor(ship);
    EXPECT_EQ(ship->tractorBeam->activateEvent, kNoEvent);
}

TEST_F(Tractor, AHolderTakingANewTargetLetsTheOldOneGo) {
    ShipRecord* ship = holder();
    ShipRecord* first = other("First");
    ShipRecord* second = other("Second");
    ASSERT_TRUE(engagedOn(ship, first));
    setTarget(ship, second, 1);
    const float closer[3] = {0.0f, 0.0f, 50.0f};
    ASSERT_EQ(shipEngageTractor(ship, closer), 1);
    runUntil(now() + kActivate);
    EXPECT_EQ(ship->tractorTarget, second);
    EXPECT_EQ(second->tractoredBy, ship);
    // The old link must go at its far end too: a First still marked as held would be refused to
    // other ships with code 21.
    EXPECT_EQ(first->tractoredBy, nullptr);
    EXPECT_EQ(hold(ship), (std::vector<float>{0.0f, 0.0f, 50.0f}));
    EXPECT_TRUE(ship->tractorBeam->flags & kResOn);
}

// Letting go of the old ship tells the network (and drops its beam) before
// the new hold is tried, so a refused new hold leaves no old hold behind.
TEST_F(Tractor, LettingGoOfTheOldShipIsANoticeBeforeTheNewHold) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the new hold refused" : "the new hold taken");
        restart();
        ShipRecord* ship = holder();
        ShipRecord* first = other("First");
        ShipRecord* second = other("Second");
        ASSERT_TRUE(engagedOn(ship, first));
        setTarget(ship, second, 1);
        if (refused) {
            // The cloak does not stop the engage below, which still returns 1; the refusal comes
            // only when the activation ends and the use function runs.
            ship->flags |= kShipCloaked;  // the player is cloaked: the use refuses
            ship->cloak = addResource(ship, "Cloak");
        }
        // engagedOn has already sent a notice for First, so only what comes after this count is
        // compared.
        const size_t before = upperLayers().notices.size();
        const float offset[3] = {0.0f, 0.0f, 100.0f};
        ASSERT_EQ(shipEngageTractor(ship, offset), 1);
        runUntil(now() + kActivate);
        const std::vector<std::string> sent(
            upperLayers().notices.begin() + static_cast<long>(before), upperLayers().notices.end());
        if (refused) {
            // The release goes out alone: the network learns that First is free even though Second
            // was never held.
            EXPECT_EQ(sent, std::vector<std::string>{"tractor Holder"});
            EXPECT_EQ(ship->tractorTarget, nullptr);
        } else {
            EXPECT_EQ(sent, (std::vector<std::string>{"tractor Holder", "tractor Holder Second"}));
            EXPECT_EQ(ship->tractorTarget, second);
        }
        EXPECT_EQ(first->tractoredBy, nullptr);
    }
}

TEST_F(Tractor, TheNetworksBeamHoldsWithoutTheTest) {
    ShipRecord* ship = holder();
    ShipRecord* target = other("Target");
    ShipRecord* third = other("Third");
    setTarget(ship, target, 1);
    link(third, target);  // the local test would refuse (21)
    const float offset[3] = {0.0f, 0.0f, 100.0f};
    // The last argument of 0 leaves out the test at the end of the activation. The target's
    // tractoredBy then moves from Third to this ship, where a local engage would stop with 21.
    shipStartTractorBeam(ship, offset, 0);
    runUntil(now() + kActivate);
    EXPECT_EQ(ship->tractorTarget, target);
    EXPECT_EQ(target->tractoredBy, ship);
}

TEST_F(Tractor, ARefusedUseSwitchesTheBeamOff) {
    ShipRecord* ship = holder();
    ShipRecord* target = other("Target");
    setTarget(ship, target, 1);
    ship->flags |= kShipCloaked;  // the player is cloaked: the use refuses
    ship->cloak = addResource(ship, "Cloak");
    const float offset[3] = {0.0f, 0.0f, 100.0f};
    ASSERT_EQ(shipEngageTractor(ship, offset), 1);
    runUntil(now() + kActivate);
    EXPECT_EQ(ship->tractorTarget, nullptr);
    // Left on, the resource would show an active beam that holds nothing.
    EXPECT_FALSE(ship->tractorBeam->flags & kResOn);
}

TEST_F(Tractor, ADeletedShipLetsGoOfItsBeam) {
    ShipRecord* ship = holder();
    ShipRecord* target = other("Target");
    ASSERT_TRUE(engagedOn(ship, target));
    ASSERT_EQ(target->tractoredBy, ship);
    // The held ship must not go on pointing at a holder that is being deleted, so its tractoredBy
    // is cleared.
    shipUnlinkTractor(ship);
    EXPECT_EQ(target->tractoredBy, nullptr);
    EXPECT_TRUE(ship->tractorBeam->flags & kResOn) << "unlinking leaves the resource";
    EXPECT_EQ(shipCanTractor(ship), 0);
}

// The beam sound: "tbm" loops from the resource's switch-on; a release
// replaces it by "tbmoff".
class TractorSound : public Tractor {
protected:
    void SetUp() override {
        Tractor::SetUp();
        ASSERT_EQ(soundInit(4, 160, 8000), 0);
        // The two files must differ in length, since fileLength is what tells the tests which
        // sound the ship holds.
        dir.write("tbm.sfx", std::string(100, '\x40'));
        dir.write("tbmoff.sfx", std::string(200, '\x40'));
    }
};

TEST_F(TractorSound, TheBeamSoundLoopsUntilTheRelease) {
    ShipRecord* ship = holder();  // the player's: flat sounds
    ShipRecord* target = other("Target");
    setTarget(ship, target, 1);
    const float offset[3] = {0.0f, 0.0f, 100.0f};
    shipEngageTractor(ship, offset);
    // The sound starts with the engage and not with the hold: the clock has not moved yet.
    ASSERT_NE(ship->tractorSound, nullptr);
    EXPECT_EQ(ship->tractorSound->fileLength, 100u);  // "tbm.sfx"
    runUntil(now() + kActivate);
    shipReleaseTractor(ship);
    // The release leaves a sound in tractorSound, now the switching-off one, so a pointer that is
    // not null does not mean that the beam is on.
    ASSERT_NE(ship->tractorSound, nullptr);
    EXPECT_EQ(ship->tractorSound->fileLength, 200u);  // "tbmoff.sfx"
}

TEST_F(TractorSound, ASwitchOnRefusedAtOnceStartsNoSound) {
    ShipRecord* ship = holder();
    ShipRecord* target = other("Target");
    setTarget(ship, target, 1);
    ship->tractorBeam->flags |= kResGreenAlert;  // allowed at green only
    ship->flags |= kShipRedAlert;
    const float offset[3] = {0.0f, 0.0f, 100.0f};
    // This returns 1 because the tractor test was passed, though the resource then refuses to
    // switch on. No activation is pending, so a loop begun here would have no beam to go with it.
    EXPECT_EQ(shipEngageTractor(ship, offset), 1);
    EXPECT_EQ(ship->tractorSound, nullptr);
    EXPECT_EQ(ship->tractorBeam->activateEvent, kNoEvent);
}

}  // namespace
}  // namespace shiptest
