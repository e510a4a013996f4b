// Beam bolts: fired through the readiness test at an armed ship, shield
// facings up and down, a miss past the hull, the applied hit and its bleed
// as tables, recycling, locations, the first step, a deleted owner, bad
// peer indices and the missing template.
#include "ship/weapons/zeltor.h"

#include <cmath>
#include <random>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "ship/combat/damage.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship/ship.h"
#include "ship/weapons/shot.h"
#include "space/effects/fire.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "weapons_fixture.h"

namespace {

using weapontest::WeaponsTest;

// Bolts run along +z, and the usual target stands 600 units up that axis facing the same way, so
// they come at it from behind. That is why the tests below look at the resource ShieldAft.
constexpr Point3D kForward{0, 0, 1};

class ZeltorTest : public WeaponsTest {
protected:
    // Returns the head of the bolt list, or null when the mount refused and nothing else is
    // flying. Tests that use the result start with an empty list, so the head can only be the bolt
    // just fired.
    ZeltorBeam* fireAt(ShipRecord* from) {
        zeltorFireIfReady(from, 0, &kForward, from->primaryVelocity);
        return zeltorGetNext(nullptr);
    }
    static int beams() {
        int n = 0;
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) ++n;
        return n;
    }
};

TEST_F(ZeltorTest, ABeamOnAFacingThatIsUpRipplesDamagesItAndBleedsThrough) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->power, 20);
    EXPECT_EQ(bolt->penetration, 2);
    // The loop is bounded so that a bolt that never hits ends in the failed assertion below
    // instead of running on. Three steps are enough: the first update leaves the bolt at the
    // muzzle and the later ones carry it 200 units each, towards a shield met near z 540.
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    ASSERT_TRUE(bolt->flags & kZeltorCut);
    EXPECT_NEAR(bolt->end.z, 600.0f - weapontest::kShieldRadius, 2.0f) << "cut at the shield";
    EXPECT_GT(shieldRippleCount(shieldOf(b)), 0);
    EXPECT_LT(health(b, "ShieldAft"), 1.0f) << "the facing took the hit";
    EXPECT_LT(health(b, "Hull"), 1.0f) << "the bleed reached the hull";
    EXPECT_LT(health(b, "Shields"), 1.0f) << "and the facing's parent";
    EXPECT_EQ(fireFirstExplosion(), nullptr) << "no explosion on a shield";
    // Facing, parent and hull all lost health, yet the hit is reported once, with the bolt's full
    // 20 and not the share each of them took.
    ASSERT_EQ(damages().size(), 1u);
    EXPECT_EQ(damages()[0].ship, "Target");
    EXPECT_EQ(damages()[0].amount, 20);
    EXPECT_EQ(damages()[0].weaponKind, kWeaponBeam);
    EXPECT_EQ(damages()[0].attacker, "Attacker");
    EXPECT_EQ(health(a, "Hull"), 1.0f) << "never its own ship";
    // A cut bolt stays in the list until the next step, which is what lets the checks above read
    // it. After that step its record is on the free list, hence the count of 1.
    step();
    EXPECT_EQ(zeltorGetNext(nullptr), nullptr) << "gone one step after the cut";
    EXPECT_EQ(zeltorFreeCount(), 1);
}

TEST_F(ZeltorTest, ADownFacingLetsTheBeamThroughToTheHull) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    // Clearing kResOn takes the facing down without touching its health, so the check for exactly
    // 1.0 further on proves that the beam passed through it without harming it.
    shipFindResource(b, "ShieldAft")->flags &= ~kResOn;
    ZeltorBeam* bolt = fireAt(a);
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    ASSERT_TRUE(bolt->flags & kZeltorCut);
    EXPECT_NEAR(bolt->end.z, 600.0f - weapontest::kHullHalf, 0.5f) << "cut at the hull";
    EXPECT_EQ(shieldRippleCount(shieldOf(b)), 0);
    EXPECT_NE(fireFirstExplosion(), nullptr);
    // The whole 20 reaches the hull here, and 20 hundredths off a full 1.0 leave 0.8. With the
    // facing up, only the bleed would arrive.
    EXPECT_FLOAT_EQ(health(b, "Hull"), 0.8f);
    EXPECT_EQ(health(b, "ShieldAft"), 1.0f);
    ASSERT_EQ(damages().size(), 1u);
    EXPECT_EQ(damages()[0].amount, 20);
}

TEST_F(ZeltorTest, AMissPastTheHullKeepsTheShipIgnoredUntilTheBoltLeavesItsSphere) {
    // The hull reaches 20 units from the axis, so a bolt at x 25 flies past it. It still enters
    // the ship's sphere, and that combination is what makes the ship ignored instead of struck.
    ShipRecord* a = armedShip("Attacker", {25, 0, 0});  // beside the hull, inside its sphere
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    shipFindResource(b, "ShieldAft")->flags &= ~kResOn;
    ZeltorBeam* bolt = fireAt(a);
    bool ignored = false;
    int steps = 0;
    // The loop runs until the ignored ship has been set and then cleared again. A cut on the way
    // fails at once, since the same ship must not be hit after it has been passed over; 20 steps
    // of up to 200 units carry the bolt well beyond z 600.
    for (; steps < 20; ++steps) {
        step();
        if (bolt->ignoredShip == b) ignored = true;
        if (ignored && !bolt->ignoredShip) break;
        ASSERT_FALSE(bolt->flags & kZeltorCut);
    }
    EXPECT_TRUE(ignored);
    EXPECT_EQ(bolt->ignoredShip, nullptr) << "cleared once past the sphere";
    EXPECT_GT(bolt->start.z, 600.0f) << "only after it left the sphere";
    EXPECT_TRUE(damages().empty());
    EXPECT_EQ(health(b, "Hull"), 1.0f);
}

// Calls zeltorApplyHit directly with a ray instead of flying a bolt, so each row can choose its
// own reach, penetration and efficiency. The shield is met near 540 and the hull at 580, which is
// why a reach of 100 misses both.
TEST_F(ZeltorTest, AppliedHitsAndTheBleedAsATable) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    struct Case {
        const char* what;
        Point3D origin, direction;
        float maxDistance;
        int penetration;
        float efficiency;
        bool facingUp;
        int result;
        int bleed;  // what reached the hull (in hundredths of its health)
    };
    // The bleed follows n x (n + 1) x damage x 0.0125. Penetration 2 at equal efficiency gives n =
    // 4, so 4 x 5 x 20 x 0.0125 = 5 of the 20. Penetration 20 gives n = 22 and a raw 126, which
    // must come out as 20 because the bleed is held to the damage.
    const Case cases[] = {
        {"n = 2 + 2: a quarter bleeds", {0, 0, 0}, kForward, 1000, 2, 1.0f, true, kHitShield, 5},
        {"n <= 0: nothing bleeds", {0, 0, 0}, kForward, 1000, 0, 0.5f, true, kHitShield, 0},
        {"a large n: never above the damage",
         {0, 0, 0},
         kForward,
         1000,
         20,
         1.0f,
         true,
         kHitShield,
         20},
        {"a facing down: the hull", {0, 0, 0}, kForward, 1000, 2, 1.0f, false, kHitHull, 20},
        {"beyond the maximum: a miss", {0, 0, 0}, kForward, 100, 2, 1.0f, true, kHitMiss, 0},
        {"pointing away: a miss", {0, 0, 0}, {0, 0, -1}, 1000, 2, 1.0f, true, kHitMiss, 0},
        {"a facing down, the hull missed",
         {30, 0, 0},
         kForward,
         1000,
         2,
         1.0f,
         false,
         kHitPassedFacing,
         0},
    };
    // The hull's model hangs from the ship's object while hits are tested.
    Object3D* model = b->rangeScenes[0]->root;
    // The model stays attached for the whole table and the hit without a facing map after it, and
    // is detached at the end so that the ship is left as the fixture made it.
    objectAttach(b->object, model);
    for (const Case& c : cases) {
        ShipResource* facing = shipFindResource(b, "ShieldAft");
        ShipResource* hull = shipFindResource(b, "Hull");
        // Each row starts from full health, because the row before may have hurt both resources
        // and the expected bleed is measured from 1.0.
        facing->health = hull->health = 1.0f;
        resourceAdjustHealth(facing, 0.0f);
        // The flag is written both ways, as a row with the facing down would otherwise leave it
        // down for the next row.
        facing->flags = c.facingUp ? (facing->flags | kResOn) : (facing->flags & ~kResOn);
        RayHit ray;
        ray.origin = c.origin;
        ray.direction = c.direction;
        ray.reach = c.maxDistance;
        ray.efficiency = c.efficiency;
        ray.penetration = c.penetration;
        ray.hit.amount = 20;
        ray.hit.attacker = a;
        ray.hit.weaponKind = kWeaponBeam;
        // Starting from -1 makes a distance that was never written fail the range checks below.
        float distance = -1.0f;
        const int result = zeltorApplyHit(b, shieldOf(b)->object, ray, &distance);
        EXPECT_EQ(result, c.result) << c.what;
        // The bleed column is in hundredths, so 5 means a hull at 0.95. The check also runs for
        // misses, where the hull must still be at 1.0.
        EXPECT_NEAR(hull->health, 1.0f - 0.01f * static_cast<float>(c.bleed), 1e-5) << c.what;
        if (result == kHitShield) {
            EXPECT_NEAR(distance, 540.0f, 2.0f) << c.what;
        } else if (result == kHitHull) {
            EXPECT_NEAR(distance, 580.0f, 0.01f) << c.what;
        }
    }
    // Without a facing map and without Shields: the ripple, no damage, 2.
    u8* map = b->shieldPolygonSurface;
    ShipResource* shields = b->shields;
    b->shieldPolygonSurface = nullptr;
    b->shields = nullptr;
    // Drops the reports gathered by the table, so that the emptiness checked below speaks for this
    // one hit alone.
    damages().clear();
    RayHit ray;
    ray.origin = Point3D{0, 0, 0};
    ray.direction = kForward;
    ray.reach = 1000;
    ray.penetration = 2;
    ray.hit.amount = 20;
    ray.hit.attacker = a;
    ray.hit.weaponKind = kWeaponBeam;
    // The ripple still counts as a shield hit even though there is nothing to take the damage.
    // Passing null for the distance is allowed when the caller doesn't want it.
    EXPECT_EQ(zeltorApplyHit(b, shieldOf(b)->object, ray, nullptr), kHitShield);
    EXPECT_TRUE(damages().empty());
    // Both pointers go back before the test ends, so the ship is whole again when it is torn down.
    b->shieldPolygonSurface = map;
    b->shields = shields;
    objectDetach(model);
}

TEST_F(ZeltorTest, TheBleedFormulaAsATable) {
    struct Case {
        int damage, penetration;
        float weapon, shield;
        int n, bleed;
    };
    // n is the penetration plus 2 plus a tenth of the efficiency difference in percent, truncated
    // toward zero. With 0.84 against 1.0 that is 0 + 2 - 1 = 1, and 1 x 2 x 20 x 0.0125 = 0.5
    // drops to 0. For n = -3 the product would be positive again, 1.5, so a bleed of 0 shows that
    // n at or below zero is cut off first.
    const Case cases[] = {
        {20, 2, 1.0f, 1.0f, 4, 5},      // 4 x 5 x 20 x 0.0125
        {20, 0, 0.5f, 1.0f, -3, 0},     // (50 - 100) / 10 truncates toward zero
        {20, 0, 0.84f, 1.0f, 1, 0},     // (84 - 100) / 10 = -1: n 1, bleed 0.5 truncated
        {100, 0, 1.0f, 0.0f, 12, 195},  // above the damage: the caller caps it
        {10, -2, 1.0f, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zeltorPenetration(c.penetration, c.weapon, c.shield), c.n);
        EXPECT_EQ(zeltorBleed(c.damage, c.n), c.bleed);
    }
}

TEST_F(ZeltorTest, AtMostSeventeenRecordsAreKept) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0}, false);
    // zeltorFire doesn't ask whether the mount is ready, so twenty bolts can leave one mount at
    // once. That is three more than the free list keeps.
    for (int i = 0; i < 20; ++i) zeltorFire(a, 0, &kForward, a->primaryVelocity);
    EXPECT_EQ(beams(), 20);
    // Bolts age 10 per step and live for 1000 by default, so about 100 steps end them and 110
    // leave some room.
    for (int i = 0; i < 110 && beams(); ++i) step();
    EXPECT_EQ(beams(), 0);
    EXPECT_EQ(zeltorFreeCount(), kZeltorFreeMax);
    EXPECT_EQ(zeltorFreePeak(), kZeltorFreeMax);
    // Records come back from the free list first.
    zeltorFire(a, 0, &kForward, a->primaryVelocity);
    // The new bolt took its record from the full free list, which therefore drops by one. The peak
    // is a separate figure that doesn't fall with it, and zeltorExit logs it as 17.
    EXPECT_EQ(zeltorFreeCount(), kZeltorFreeMax - 1);
    zeltorExit();
    EXPECT_TRUE(logHas("Max free zeltors entries 17\n"));
}

// Counts polygons for the dispatch hook below. It lives at file scope because the hook is a lambda
// without captures; the test sets it to 0 before each drawing it wants to measure.
int g_dispatched = 0;

TEST_F(ZeltorTest, ABoltFliesInItsShipsQuadrantAndHitsThere) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    // Both ships get quadrant 2, 3, 4, three different values, so a bolt that took its indices in
    // the wrong order or kept zeros would be seen.
    for (ShipRecord* ship : {a, b})
        for (int i = 0; i < 3; ++i) ship->location.quadrant[i] = 2 + i;
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_NE(bolt, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bolt->quadrant[i], 2 + i);
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    EXPECT_TRUE(bolt->flags & kZeltorCut) << "a bolt outside the first quadrant still hits";
    EXPECT_LT(health(b, "ShieldAft"), 1.0f);
}

TEST_F(ZeltorTest, ABoltInAnotherSystemIsNeitherDrawnNorTested) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    std::vector<u8> pixels(64 * 48);
    View3D* view = viewCreate(0, pixels.data(), 0, 0, 64, 48, 64, nullptr, 32, 24, 1.5707964f,
                              0.75f, 1.0f, 5000.0f, 1.0f, 0.0f);
    zbufferCreate(view, 64, 48);
    Object3D* camera = objectCreate();
    // The camera stands behind the muzzle without any rotation, looking along +z, so the bolt lies
    // in front of it and must produce polygons while it is in the same system.
    objectSetPosition(camera, 0, 0, -50);  // looking down the bolt
    viewSetCamera(view, camera);
    viewSetCurrent(view);
    polySetCamera();
    polySetDispatchHook([](FillRoutine, const ScreenPolygon&) { ++g_dispatched; });
    ZeltorBeam* here = fireAt(a);
    g_dispatched = 0;
    zeltorDrawAll();
    EXPECT_GT(g_dispatched, 0);
    // One differing system index is enough to put the bolt elsewhere. The drawing just before,
    // from the same camera, proves that the empty result below comes from this change and not from
    // the view.
    here->system[0] = 7;  // elsewhere
    g_dispatched = 0;
    zeltorDrawAll();
    EXPECT_EQ(g_dispatched, 0);
    // One step more than other tests allow for reaching the same target, so a bolt that was still
    // being tested would have struck by now.
    for (int i = 0; i < 4; ++i) step();
    EXPECT_FALSE(here->flags & kZeltorCut);
    EXPECT_TRUE(damages().empty());
    EXPECT_EQ(shieldRippleCount(shieldOf(b)), 0);
    // The hook and the current view are global and would outlast the test, so both are cleared
    // before the view and the camera are freed.
    polySetDispatchHook(nullptr);
    viewSetCurrent(nullptr);
    viewFree(view);
    objectFree(camera);
}

TEST_F(ZeltorTest, TheFirstStepDoesNotMoveAndTheMuzzleLightGoesAfterIt) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0}, false);
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_NE(bolt, nullptr);
    EXPECT_FLOAT_EQ(bolt->start.z, weapontest::kHullHalf + 1.0f);
    EXPECT_FLOAT_EQ(bolt->end.z, bolt->start.z + kZeltorLength);
    // Nothing has been flown yet, so the previous front end starts at the muzzle. After a move it
    // holds the old front, and the stretch from there to the new start is the gap the bolt jumped.
    EXPECT_FLOAT_EQ(bolt->previousEnd.z, bolt->start.z);
    const float start = bolt->start.z;
    // zeltorUpdateAll is called on its own, without the hit tests, so only movement and ageing can
    // change the bolt. The first update adds 10 to the age but leaves the bolt at the muzzle,
    // giving the muzzle light one update in place.
    zeltorUpdateAll();
    EXPECT_FLOAT_EQ(bolt->start.z, start);
    EXPECT_NE(bolt->muzzleLight, nullptr);
    EXPECT_EQ(bolt->age, 10);
    zeltorUpdateAll();
    // A step of 200 is the ship's primary velocity of 20000 units a second over 10 ms. The
    // previous end now holds where the front was before this move.
    EXPECT_FLOAT_EQ(bolt->start.z, start + 200.0f);
    EXPECT_FLOAT_EQ(bolt->previousEnd.z, start + kZeltorLength);
    EXPECT_EQ(bolt->muzzleLight, nullptr);
    EXPECT_FLOAT_EQ(bolt->object->position.z, bolt->start.z);
}

// A bolt slower than its own length a step is struck where its front meets
// the shield, not before, and its line and object are cut at one place. A
// bolt faster than that still hits across the gap it jumped.
TEST_F(ZeltorTest, ABoltHitsWhereItsFrontMeetsTheShield) {
    struct Case {
        float perStep, targetZ;
    };
    // The steps lie on both sides of the bolt's length. In the last case the start goes from 21 to
    // 1021 to 2021, while the shield face at about 1640 lies ahead of the front before the last
    // move and behind the start after it. Only the stretch between the two can find that hit.
    for (const Case& c : {Case{10, 2000}, Case{50, 2000}, Case{150, 2000}, Case{199, 2000},
                          Case{300, 2000}, Case{399, 2000}, Case{1000, 1700}}) {
        SCOPED_TRACE(c.perStep);
        const float shieldFace = c.targetZ - weapontest::kShieldRadius;
        ShipRecord* a = armedShip("Attacker", {0, 0, 0});
        ShipRecord* b = armedShip("Target", {0, 0, c.targetZ});
        // The ship's sphere is the first thing a bolt is tested against. If the shield stuck out
        // of it, a bolt touching the shield could be passed over and would be struck a step late.
        b->radius = weapontest::kShieldRadius + 1.0f;  // its sphere holds the shield
        a->primaryVelocity = c.perStep * 100.0f;       // 10 ms steps
        // At 10 units a step the bolt needs roughly 190 steps, or 1900 ms, to get there, longer
        // than the default lifetime of 1000.
        a->primaryLifetime = 100000;
        ZeltorBeam* bolt = fireAt(a);
        ASSERT_NE(bolt, nullptr);
        float frontBefore = bolt->end.z;
        for (int steps = 0; steps < 1000 && !(bolt->flags & kZeltorCut); ++steps) {
            // Taken before each step, so after the loop it holds the front as it was just before
            // the step that cut the bolt.
            frontBefore = bolt->end.z;
            step();
        }
        ASSERT_TRUE(bolt->flags & kZeltorCut);
        EXPECT_LT(frontBefore, shieldFace) << "struck in the step its front reached the shield";
        EXPECT_NEAR(bolt->end.z, shieldFace, 2.0f) << "cut at the shield";
        EXPECT_GE(bolt->start.z + kZeltorLength, shieldFace)
            << "not struck before its front reached the shield";
        // Only for bolts slower than their own length: a faster one may already have its start
        // beyond the shield, and then no length measured from the start can end at the cut.
        if (c.perStep < kZeltorLength) {
            EXPECT_NEAR(bolt->start.z + bolt->length, bolt->end.z, 0.01f)
                << "the object is cut where the line is";
        }
        EXPECT_LT(health(b, "ShieldAft"), 1.0f);
        // This step takes the cut bolt out of the list, so the next round's fireAt returns its own
        // bolt. The ships are freed as well, since the next pair is created in the same places.
        step();
        shipFree(a);
        shipFree(b);
    }
}

TEST_F(ZeltorTest, AFadingBoltLosesPowerWithAge) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0}, false);
    // The flag must be on the ship before it fires, as the bolt picks up its fading at that
    // moment.
    a->primaryFlags |= kWeaponDissipation;
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_TRUE(bolt->flags & kZeltorFading);
    zeltorUpdateAll();
    zeltorUpdateAll();  // age 10: (1000 - 10 + 1) x 20 / 1000
    // 991 x 20 / 1000 is 19.82, truncated to 19. The first update still worked with age 0 and left
    // 20, so the loss only shows after the second.
    EXPECT_EQ(bolt->power, 19);
}

TEST_F(ZeltorTest, ADeletedOwnerLeavesTheBoltFlying) {
    // Without a shield of its own around the muzzle: a bolt without an
    // owner may hit any ship, its former owner too.
    ShipRecord* a = armedShip("Attacker", {0, 0, 0}, false);
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    ZeltorBeam* bolt = fireAt(a);
    // Freeing the ship clears the owner in its bolts. The bolt flies on and still does damage, but
    // the report has an empty attacker name because there is no ship left to ask.
    shipFree(a);
    EXPECT_EQ(bolt->owner, nullptr);
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    ASSERT_TRUE(bolt->flags & kZeltorCut);
    ASSERT_EQ(damages().size(), 1u);
    EXPECT_EQ(damages()[0].attacker, "");
    EXPECT_EQ(damages()[0].ship, b->name);
}

TEST_F(ZeltorTest, BadPeerIndicesAreHarmless) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    // Below the first mount, just past the only one, and far off on both sides. The remote and
    // forward entries are included because each takes the index from its caller and has to check
    // it by itself.
    for (int n : {-1, 1, 5, 100000, -100000}) {
        zeltorFireRemote(a, n, &kForward, 100.0f);
        zeltorFireForward(a, n);
        zeltorFireForwardIfReady(a, n);
        zeltorFireIfReady(a, n, &kForward, 100.0f);
        shotFireAt(a, n, &kForward);
        shotFireForward(a, n);
        shotFireForwardIfReady(a, n);
    }
    EXPECT_EQ(zeltorGetNext(nullptr), nullptr);
    EXPECT_EQ(shotFirstPending(), nullptr);
    // A ship without mounts at all.
    ShipRecord* bare = shipAlloc();
    zeltorFireRemote(bare, 0, &kForward, 100.0f);
    zeltorFire(bare, 0, &kForward, 100.0f);
    shotFireAt(bare, 0, &kForward);
    EXPECT_EQ(zeltorGetNext(nullptr), nullptr);
    // A good index goes through the forward entry's readiness test.
    zeltorFireForward(a, 0);
    EXPECT_NE(zeltorGetNext(nullptr), nullptr);
}

TEST_F(ZeltorTest, ANotReadyMountDoesNotFire) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0}, false);
    ShipResource* mount = shipGetPrimaryMount(a, 0);
    mount->flags |= kResRecharging;
    zeltorFireIfReady(a, 0, &kForward, 100.0f);
    zeltorFireForwardIfReady(a, 0);
    EXPECT_EQ(zeltorGetNext(nullptr), nullptr);
    // Recharging is cleared along with the on flag, so this second refusal can only come from the
    // mount being off.
    mount->flags &= ~(kResRecharging | kResOn);
    zeltorFireIfReady(a, 0, &kForward, 100.0f);
    EXPECT_EQ(zeltorGetNext(nullptr), nullptr);
}

TEST_F(ZeltorTest, WithoutTheTemplateBoltsFlyAsLines) {
    ASSERT_NE(zeltorTemplate(), nullptr);
    // Deleting the object also clears the pointer kept to it. Bolts fired afterwards have no
    // object of their own, so drawing, moving and cutting must each cope with a null one.
    objmgrDelete(zeltorTemplate());
    EXPECT_EQ(zeltorTemplate(), nullptr);
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    ZeltorBeam* bolt = fireAt(a);
    EXPECT_EQ(bolt->object, nullptr);
    zeltorDrawAll();
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    EXPECT_TRUE(bolt->flags & kZeltorCut);
    EXPECT_GT(shieldRippleCount(shieldOf(b)), 0);
    // A start without the definition is logged and survived.
    zeltorExit();
    objmgrFreeCatalogue();
    initZeltor();
    EXPECT_TRUE(logHas("initZeltor: couldn't find zeltor copy\n"));
}

// Every change of a bolt that what is kept over them could miss moves the
// notices: a bolt fired counts one and leaves the version; a move, a cut, a
// bolt gone, an owner freed and a reset change the version; hit tests
// that cut nothing change neither.
TEST_F(ZeltorTest, EveryChangeOfTheBoltsIsNoticed) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    u64 fired = zeltorFiredCount(), version = zeltorVersion();
    // Compares with the last notices and then takes the new ones as the base, so each call judges
    // only what happened since the call before. The argument fired + 1 is worked out before that
    // update.
    auto expectNotices = [&](u64 firedNow, bool changed, const char* what) {
        EXPECT_EQ(zeltorFiredCount(), firedNow) << what;
        EXPECT_EQ(zeltorVersion() != version, changed) << what;
        fired = zeltorFiredCount();
        version = zeltorVersion();
    };
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_NE(bolt, nullptr);
    expectNotices(fired + 1, false, "fired");
    bool cut = false;
    for (int i = 0; i < 3 && !cut; ++i) {
        // Update and hit tests are called one by one instead of through step(), so that a changed
        // version can be traced to the call that caused it.
        zeltorUpdateAll();
        expectNotices(fired, true, "moved");
        shipCheckWeaponHits(a);
        expectNotices(fired, false, "no hit on its own ship");
        shipCheckWeaponHits(b);
        cut = bolt->flags & kZeltorCut;
        expectNotices(fired, cut, "tested against the target");
    }
    ASSERT_TRUE(cut);
    zeltorUpdateAll();
    expectNotices(fired, true, "gone after the cut");
    // Fired by the target this time, so that freeing that ship below has an owned bolt to let go
    // of.
    fireAt(b);
    expectNotices(fired + 1, false, "fired again");
    zeltorChanged();
    expectNotices(fired, true, "told of a change");
    shipFree(b);
    expectNotices(fired, true, "its owner freed");
    zeltorReset();
    expectNotices(fired, true, "reset");
}

// The hit test looks at a ship through an index over the bolts: every
// bolt it leaves out must be one the test would have passed over (surely
// out of reach of the bolt and of the stretch it flew, not ignoring the
// ship), and those it looks at come in list order. Bolts are placed at
// random and a few float steps either side of the reach on every axis,
// moved, cut, made to ignore the ship, some not finite, with more fired
// after the index was made; the ship moves and changes its radius.
TEST_F(ZeltorTest, TheHitIndexLeavesOutOnlyBoltsThatSurelyMiss) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    ShipRecord* ship = armedShip("Target", {0, 0, 600});
    // A fixed seed, so a failing round and query can be run again with the same bolts.
    std::mt19937 random(12345);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    // The sum of the axis distances is never shorter than the straight line, and the factor 1.001
    // covers rounding. A miss proven with this length therefore holds for the real stretch too.
    auto stretch = [](const Point3D& p, const Point3D& q) {
        return (std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z)) * 1.001f;
    };
    // A place `reach` from the centre along one axis, give or take a few
    // float steps, at random elsewhere.
    auto place = [&](const Point3D& centre, float reach) {
        Point3D p{centre.x + uniform(-3 * reach, 3 * reach),
                  centre.y + uniform(-3 * reach, 3 * reach),
                  centre.z + uniform(-3 * reach, 3 * reach)};
        if (chance(60)) {
            const int axis = static_cast<int>(random() % 3);
            float v = (&centre.x)[axis] + (chance(50) ? reach : -reach);
            // Moves the value by up to three representable floats either way, to catch a bound in
            // the index that is off by a rounding step.
            for (int k = static_cast<int>(random() % 7) - 3; k != 0; k += k > 0 ? -1 : 1)
                v = std::nextafter(v, k > 0 ? HUGE_VALF : -HUGE_VALF);
            (&p.x)[axis] = v;
        }
        return p;
    };
    int leftOut = 0;
    for (int round = 0; round < 400; ++round) {
        ship->radius = chance(10) ? 0.0f : uniform(1.0f, 80.0f);
        ship->object->position = {uniform(-2000, 2000), uniform(-2000, 2000), uniform(-2000, 2000)};
        const Point3D centre = ship->object->position;
        // The distance along one axis at which a full-length bolt is just out of reach, with the
        // same 0.1 percent margin. Placing bolts about this value tests the index where leaving
        // one out is a close call.
        const float reach = (kZeltorLength + 2.0f * ship->radius) * 1.001f;
        int count = 0;
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) ++count;
        for (int i = count; i < 40; ++i) zeltorFire(a, 0, &kForward, a->primaryVelocity);
        const bool notFinite = chance(3);
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) {
            b->length = chance(20) ? uniform(0.0f, kZeltorLength) : kZeltorLength;
            // The stretch flown in a step is short; half the time it is
            // the previous front end that lies about the reach.
            const Point3D step{uniform(-40, 40), uniform(-40, 40), uniform(-40, 40)};
            if (chance(30)) {
                b->start = b->previousEnd = place(centre, reach);
            } else if (chance(50)) {
                b->start = place(centre, reach);
                b->previousEnd = {b->start.x - step.x, b->start.y - step.y, b->start.z - step.z};
            } else {
                // 120 is the longest stretch a step can have here, 40 on each of the three axes,
                // so this puts the previous end at the edge of reach for the flown part.
                b->previousEnd = place(centre, (120.0f + 2.0f * ship->radius) * 1.001f);
                b->start = {b->previousEnd.x + step.x, b->previousEnd.y + step.y,
                            b->previousEnd.z + step.z};
            }
            b->flags = chance(10) ? (b->flags | kZeltorCut) : (b->flags & ~kZeltorCut);
            b->ignoredShip = nullptr;
        }
        // Now and then a bolt ignores this ship (every bolt is looked at
        // then) or the other one.
        if (chance(40)) {
            int skip = static_cast<int>(random() % 40);
            ZeltorBeam* b = zeltorGetNext(nullptr);
            while (skip-- > 0 && zeltorGetNext(b)) b = zeltorGetNext(b);
            b->ignoredShip = chance(30) ? ship : a;
        }
        if (notFinite) zeltorGetNext(nullptr)->start.y = NAN;
        // The fields above were written directly, which nothing notices. Without this call the hit
        // test could go on using an index made from the old positions.
        zeltorChanged();
        // The first query makes the index, the second follows up to four new bolts and the third a
        // halved radius. Neither change is announced through zeltorChanged, so the answers must
        // hold without it.
        for (int query = 0; query < 3; ++query) {
            if (query == 1)  // fired since the index was made
                for (int i = static_cast<int>(random() % 5); i > 0; --i)
                    zeltorFire(a, 0, &kForward, a->primaryVelocity);
            if (query == 2) ship->radius = ship->radius * 0.5f;
            std::vector<ZeltorBeam*> looked;
            zeltorHitCandidates(ship, looked);
            size_t k = 0;
            // Walks the whole list alongside the candidates. k only moves on when the next
            // candidate is met in list order, so one that is out of place or repeated leaves k
            // short of the size checked at the end.
            for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) {
                if (k < looked.size() && looked[k] == b) {
                    ++k;
                    continue;
                }
                ++leftOut;
                const Point3D& c = ship->object->position;
                // A bolt may be left out only if both parts miss: its body from the start, and the
                // stretch it flew from its previous end. A hit on either would count in the real
                // test.
                const bool misses =
                    raySurelyMissesSphere(b->start, b->length, c, ship->radius) &&
                    raySurelyMissesSphere(b->previousEnd, stretch(b->previousEnd, b->start), c,
                                          ship->radius);
                ASSERT_TRUE(misses) << "round " << round << " query " << query;
                ASSERT_NE(b->ignoredShip, ship) << "round " << round;
            }
            ASSERT_EQ(k, looked.size()) << "in list order, each once: round " << round;
        }
    }
    // An index that returned every bolt would pass all the checks above. With 400 rounds of three
    // queries over at least 40 bolts, about 48000 looks, this asks that more than a fifth be left
    // out.
    EXPECT_GT(leftOut, 10000) << "the index leaves bolts out";
}

TEST_F(ZeltorTest, ACutKeepsTheFirstTwoCoordinates) {
    ShipRecord* a = armedShip("Attacker", {0, 0, 0});
    armedShip("Target", {0, 0, 600});
    ZeltorBeam* bolt = fireAt(a);
    ASSERT_NE(bolt->object, nullptr);
    // The points sit in the object's children. They are gathered in child order, and the check
    // after the cut walks the same order with k, so each point meets its own old value.
    std::vector<Point3D> before;
    for (Object3D* o = bolt->object->firstChild; o; o = o->nextSibling)
        for (int i = 0; i < o->pointCount; ++i) before.push_back(o->points[i]);
    for (int i = 0; i < 3 && !(bolt->flags & kZeltorCut); ++i) step();
    ASSERT_TRUE(bolt->flags & kZeltorCut);
    size_t k = 0;
    for (Object3D* o = bolt->object->firstChild; o; o = o->nextSibling) {
        for (int i = 0; i < o->pointCount; ++i, ++k) {
            EXPECT_EQ(o->points[i].x, before[k].x);
            EXPECT_EQ(o->points[i].y, before[k].y);
            // Only z, the direction along the bolt, may change, and no point may lie beyond the
            // shortened length.
            EXPECT_LE(o->points[i].z, bolt->length);
        }
    }
    // A cut at 0 keeps them too.
    zeltorCutObject(bolt->object, 0.0f);
    for (Object3D* o = bolt->object->firstChild; o; o = o->nextSibling)
        for (int i = 0; i < o->pointCount; ++i) EXPECT_FALSE(std::isnan(o->points[i].x));
}

}  // namespace
