// Torpedo shots: the launcher never hit, bursts at the end of the
// lifetime, hull hits and the blast that spares the hit ship, the pending
// list, the lifetime override, the blast's shield rule, a missing sprite,
// the caches; the hit tests' quick miss never passes over a hit.
#include "ship/weapons/shot.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "shell/config.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "ship/combat/damage.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship/weapons/zeltor.h"
#include "space/effects/fire.h"
#include "weapons_fixture.h"

namespace {

using weapontest::WeaponsTest;

// The launchers sit at the origin and the targets further along +z, so a shot fired this way flies
// straight at them.
constexpr Point3D kForward{0, 0, 1};

class ShotTest : public WeaponsTest {
protected:
    // Walks only the live list. A shot just launched is still pending and is not counted, which is
    // why the loops below also ask shotFirstPending(): with live() alone they would end before the
    // first step.
    static int live() {
        int n = 0;
        for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s)) ++n;
        return n;
    }
    // Sums what the fixture recorded for one ship, matched by name. The record keeps growing
    // through a test, so a test with several phases clears it in between.
    static int damageTo(const std::string& ship) {
        int total = 0;
        for (const auto& d : damages())
            if (d.ship == ship) total += d.amount;
        return total;
    }
    // Counts the damage calls rather than their amounts, so one hit of 40 can be told from two
    // hits that add up to 40.
    static int hitsTo(const std::string& ship) {
        int n = 0;
        for (const auto& d : damages()) n += d.ship == ship;
        return n;
    }
};

TEST_F(ShotTest, PendingShotsJoinAtTheEndOfTheTickAndMoveInTheNext) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    shotFireIfReady(a, 0, &kForward);
    ShotRecord* s = shotFirstPending();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(shotGetNext(nullptr), nullptr) << "not live yet";
    EXPECT_FLOAT_EQ(s->position.z, weapontest::kHullHalf + 1.0f) << "the tube's world point";
    EXPECT_FLOAT_EQ(s->speed, 1000.0f) << "a quarter of the torpedo speed";
    EXPECT_NE(s->sprite, nullptr);
    EXPECT_NE(s->light, nullptr);
    EXPECT_EQ(s->damage, 40);
    // The first update only moves the shot from the pending list to the live one; position and age
    // start to change with the second.
    shotUpdateAll();
    EXPECT_EQ(shotFirstPending(), nullptr);
    EXPECT_EQ(shotGetNext(nullptr), s);
    EXPECT_FLOAT_EQ(s->position.z, weapontest::kHullHalf + 1.0f) << "launched this tick: not moved";
    shotUpdateAll();
    // A speed of 1000 units a second over a tick of 10 ms gives 10 units, on top of the starting
    // offset of 1. The age of 10 shows that the launch tick does not count towards the lifetime.
    EXPECT_FLOAT_EQ(s->position.z, weapontest::kHullHalf + 11.0f);
    EXPECT_FLOAT_EQ(s->stepLength, 10.0f);
    EXPECT_EQ(s->age, 10);
}

// Without memory for the record nothing is launched, the tube does not
// start its recharge and the game goes on; the next launch with memory
// flies.
TEST_F(ShotTest, AFailedAllocationLaunchesNothingAndLeavesTheTubeReady) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    ShipResource* tube = shipGetSecondaryMount(a, 0);
    ASSERT_NE(tube, nullptr);
    // Gives the tube a recharge to start, so that the flag checked after the failed and the
    // successful launch means something.
    tube->rechargeTime = 500.0f;
    // Static, because a lambda without captures can still reach it. It is set to 0 separately
    // since the initializer runs only once per process, even when the test is repeated.
    static int asked = 0;
    asked = 0;
    shotSetAllocator([](size_t, size_t, const char*, int) -> void* {
        ++asked;
        return nullptr;
    });
    shotFireIfReady(a, 0, &kForward);
    // Both ways of launching have to go through the allocator, hence the two requests expected
    // below.
    shotFireForward(a, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shotFirstPending(), nullptr);
    EXPECT_TRUE(logHas("Error allocating shot\n"));
    EXPECT_FALSE(tube->flags & kResRecharging) << "no recharge for a launch that failed";
    step();
    EXPECT_EQ(live(), 0);
    // Null puts a working allocator back. Without this the launch below would fail as well, and
    // the hook would still be set when the test ends.
    shotSetAllocator(nullptr);
    shotFireIfReady(a, 0, &kForward);
    ASSERT_NE(shotFirstPending(), nullptr) << "the tube was still ready";
    EXPECT_TRUE(tube->flags & kResRecharging);
}

// The launcher has its shield up here, unlike in most other tests. The torpedo starts just outside
// the hull and flies outwards, so neither the hull nor the shield may register it.
TEST_F(ShotTest, ATorpedoNeverHitsItsLauncher) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0});
    shotFireIfReady(a, 0, &kForward);
    for (int i = 0; i < 50; ++i) step();
    EXPECT_EQ(live(), 1);
    EXPECT_TRUE(damages().empty());
    EXPECT_EQ(shieldRippleCount(shieldOf(a)), 0);
}

TEST_F(ShotTest, ABurstAtTheEndOfItsLifetimeHitsItsLauncherToo) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    ShipRecord* far = armedShip("Far", {0, 0, 900}, false);
    // At 10 ms a tick the torpedo bursts after about five moves, some 50 units from the tube: near
    // enough for the blast to reach the launcher, while the ship at 900 stays clear.
    a->secondaryLifetime = 50;
    shotFireIfReady(a, 0, &kForward);
    for (int i = 0; i < 10 && (live() || shotFirstPending()); ++i) step();
    EXPECT_EQ(live(), 0);
    EXPECT_NE(fireFirstExplosion(), nullptr) << "the burst";
    EXPECT_EQ(hitsTo("Launcher"), 1) << "the blast's damage callbacks, once";
    EXPECT_EQ(damageTo("Launcher"), 40);
    EXPECT_LT(health(a, "Hull"), 1.0f);
    EXPECT_EQ(hitsTo(far->name), 0) << "out of the blast radius";
}

TEST_F(ShotTest, AHullHitSparesTheHitShipFromTheBlast) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    ShipRecord* b = armedShip("Target", {0, 0, 600}, false);
    // Stands 80 units to the side of the flight path and a little short of the target, so the
    // torpedo passes it by but the blast at the target's hull reaches it.
    ShipRecord* c = armedShip("Neighbour", {0, 80, 560}, false);
    shotFireIfReady(a, 0, &kForward);
    // The target is 600 units off and the torpedo covers 10 a tick, so about 60 ticks are needed.
    // The limit of 80 leaves room and keeps a shot that never ends from hanging the test.
    for (int i = 0; i < 80 && (live() || shotFirstPending()); ++i) step();
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(hitsTo(b->name), 1) << "the direct hit only";
    EXPECT_EQ(damageTo(b->name), 40);
    EXPECT_EQ(hitsTo(c->name), 1) << "the blast";
    EXPECT_EQ(hitsTo("Launcher"), 0);
    EXPECT_LT(health(c, "Hull"), 1.0f);
    // One hit of 40 takes 0.4 off a full hull. Had the blast counted for this ship too, the value
    // would be lower.
    EXPECT_FLOAT_EQ(health(b, "Hull"), 0.6f);
}

TEST_F(ShotTest, ATorpedoFliesInItsLaunchersQuadrantAndHitsThere) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    ShipRecord* b = armedShip("Target", {0, 0, 600}, false);
    // Both ships are moved to the same quadrant, with a different number on each axis (2, 3, 4),
    // so a shot that left its quadrant at zero or mixed up the axes would show.
    for (ShipRecord* ship : {a, b})
        for (int i = 0; i < 3; ++i) ship->location.quadrant[i] = 2 + i;
    shotFire(a, 0, &kForward);
    ASSERT_NE(shotFirstPending(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shotFirstPending()->quadrant[i], 2 + i);
    for (int i = 0; i < 80 && (live() || shotFirstPending()); ++i) step();
    EXPECT_EQ(hitsTo(b->name), 1) << "a torpedo outside the first quadrant still hits";
}

TEST_F(ShotTest, ADownFacingLetsATorpedoThroughAndAShieldHitIsCappedAtItsDamage) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    // The launcher's penetration makes n large: a direct hit still bleeds
    // no more than its damage.
    a->secondaryEfficiency = 30;
    shotFireIfReady(a, 0, &kForward);
    for (int i = 0; i < 80 && (live() || shotFirstPending()); ++i) step();
    EXPECT_EQ(live(), 0);
    EXPECT_GT(shieldRippleCount(shieldOf(b)), 0);
    // The torpedo arrives from the -z side, which is the target's aft facing: 1.0 less 40
    // hundredths leaves 0.6.
    EXPECT_FLOAT_EQ(health(b, "ShieldAft"), 0.6f) << "the facing takes the full damage";
    ASSERT_EQ(damages().size(), 1u);
    EXPECT_EQ(damages()[0].amount, 40) << "the bleed, capped";
    // With the facing down the torpedo goes on to the hull.
    damages().clear();
    // Only the on flag is cleared and the health stays at 0.6, so an unchanged value afterwards
    // proves that the facing took nothing from the second torpedo.
    shipFindResource(b, "ShieldAft")->flags &= ~kResOn;
    shotFireIfReady(a, 0, &kForward);
    for (int i = 0; i < 80 && (live() || shotFirstPending()); ++i) step();
    ASSERT_EQ(damages().size(), 1u);
    EXPECT_FLOAT_EQ(health(b, "ShieldAft"), 0.6f);
    // A single hit of 40 would leave the hull at 0.6 at the lowest. Falling below that takes the
    // bleed of the first torpedo and the direct hit of the second together.
    EXPECT_LT(health(b, "Hull"), 0.6f);
}

// A requested flight time counts only for an unguided shot, and only when it is above 0 and below
// the weapon's lifetime of 2000; the shot then gets that time plus 100. So 1999 gives 2099, longer
// than asking for 2000.
TEST_F(ShotTest, TheLifetimeOverrideAsATable) {
    struct Case {
        const char* what;
        i32 requested;
        bool guided;
        i32 lifetime;
    };
    const Case cases[] = {
        {"no time asked", 0, false, 2000},
        {"a time below the lifetime: plus 100", 500, false, 600},
        {"one below", 1999, false, 2099},
        {"not below the lifetime", 2000, false, 2000},
        {"a negative time", -5, false, 2000},
        {"a guided shot keeps its lifetime", 500, true, 2000},
    };
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    for (const Case& c : cases) {
        a->tubes[0].flightTime = c.requested;
        // The tracking flag on the launcher's weapon is what makes the shot guided, and the shot
        // carries its own flag for it, checked below.
        a->secondaryFlags = c.guided ? kWeaponTracking : 0;
        shotFire(a, 0, &kForward);
        ShotRecord* s = shotFirstPending();
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->lifetime, c.lifetime) << c.what;
        EXPECT_EQ((s->flags & kShotGuided) != 0, c.guided) << c.what;
        // Moves this row's shot to the live list, so that shotFirstPending() in the next row
        // returns the new shot and not this one.
        shotUpdateAll();
    }
}

TEST_F(ShotTest, TheBlastThroughAShieldAsATable) {
    ShipRecord* b = armedShip("Target", {0, 0, 600});
    // The blast at z 500 meets the shield at 540: t = 40 of a radius 100,
    // so the facing takes about 60 (the distance is not exact in floats:
    // 61); the bleed to the hull then follows n, and a large n bleeds more
    // than the facing took.
    enum class Amount { Less, More, None, Whole };
    // Each row sets the blast and the state of the facing, and names the expected hull damage
    // relative to what the facing lost: Less is above zero but under that loss, More is over it,
    // None is no damage call, and Whole is the full 100.
    struct Case {
        const char* what;
        int penetration;
        float efficiency;
        bool facingUp;
        Amount amount;
    };
    const Case cases[] = {
        {"a small n: less than the facing took", 0, 1.0f, true, Amount::Less},
        {"a large n: more than the facing took", 10, 1.0f, true, Amount::More},
        {"n <= 0: the blast ends at the shield", 0, 0.2f, true, Amount::None},
        {"a facing down: the whole blast", 0, 1.0f, false, Amount::Whole},
    };
    const Point3D at{0, 0, 500};
    for (const Case& c : cases) {
        damages().clear();
        ShipResource* facing = shipFindResource(b, "ShieldAft");
        // The same ship serves every row, so the facing is made whole again first. Its flags are
        // written last, so that the row's up or down state stands whatever the health adjustment
        // does.
        facing->health = 1.0f;
        resourceAdjustHealth(facing, 0.0f);
        facing->flags = c.facingUp ? (facing->flags | kResOn) : (facing->flags & ~kResOn);
        Blast blast;
        blast.position = at;
        // The blast has to share the ship's location, since ships in another system are passed
        // over.
        blast.location = b->location;
        blast.radius = 100.0f;
        blast.efficiency = c.efficiency;
        blast.penetration = c.penetration;
        blast.hit.amount = 100;
        blast.hit.weaponKind = kWeaponTorpedo;
        shotBlastDamageShip(b, blast);
        // Turns the lost health back into whole points. Rounding matters: a loss stored as 0.6099
        // would be cut to 60 by the cast alone.
        const int took = static_cast<int>(std::lround((1.0f - facing->health) * 100.0f));
        EXPECT_EQ(took, c.facingUp ? 61 : 0) << c.what;
        if (c.amount == Amount::None) {
            EXPECT_TRUE(damages().empty()) << c.what;
        } else {
            ASSERT_EQ(damages().size(), 1u) << c.what;
            const int amount = damages()[0].amount;
            if (c.amount == Amount::Less) {
                EXPECT_TRUE(amount > 0 && amount < took) << c.what << " " << amount;
            } else if (c.amount == Amount::More) {
                EXPECT_GT(amount, took) << c.what;
            } else {
                EXPECT_EQ(amount, 100) << c.what;
            }
            EXPECT_TRUE(b->flags & kShipBlowOffPending) << c.what;
        }
        // Cleared so that the next row's check proves that its own blast set the flag.
        b->flags &= ~kShipBlowOffPending;
        // The blast marks resources while it works on a ship. No mark may outlive the call, or it
        // would carry over into the next blast.
        for (int i = 0; i < b->resourceCount; ++i)
            EXPECT_EQ(b->resources[i]->flags & (kResBlastHit | kResBlastOnce), 0u) << c.what;
    }
}

TEST_F(ShotTest, TheBlastSkipsShipsOutOfReachOrOutOfPlay) {
    ShipRecord* near = armedShip("Near", {0, 0, 100}, false);
    ShipRecord* away = armedShip("Away", {0, 0, 400}, false);
    // This ship and the next lie 100 units from the blast, as near as the one that is hit, so only
    // the hidden flag and the other system can explain why they are spared.
    ShipRecord* hidden = armedShip("Hidden", {0, 100, 0}, false);
    ShipRecord* elsewhere = armedShip("Elsewhere", {100, 0, 0}, false);
    hidden->flags |= kShipHidden;
    elsewhere->location.system[0] = 3;
    Blast blast;
    blast.radius = 100.0f;
    blast.hit.amount = 50;
    shotBlastDamage(blast);
    EXPECT_EQ(hitsTo(near->name), 1);
    EXPECT_EQ(hitsTo(away->name), 0);
    EXPECT_EQ(hitsTo(hidden->name), 0);
    EXPECT_EQ(hitsTo(elsewhere->name), 0);
    // The excluded ship is left out.
    damages().clear();
    // The same blast hit this ship a moment ago, so the exclusion is the only difference between
    // the two calls.
    blast.excluded = near;
    shotBlastDamage(blast);
    EXPECT_EQ(hitsTo(near->name), 0);
}

TEST_F(ShotTest, AMissingTorpedoSpriteIsHarmless) {
    ShipRecord* a = armedShip("Launcher", {0, 0, 0}, false);
    armedShip("Target", {0, 0, 300}, false);
    EXPECT_EQ(shotLoadSprite("nothere"), 0);
    std::strcpy(a->secondaryType, "nothere");
    shotFireIfReady(a, 0, &kForward);
    ASSERT_NE(shotFirstPending(), nullptr);
    EXPECT_EQ(shotFirstPending()->sprite, nullptr);
    for (int i = 0; i < 40 && (live() || shotFirstPending()); ++i) {
        step();
        // Queues the flares on each tick, so the drawing side meets a shot without a sprite as
        // well as the flight and the hit.
        shotQueueFlares();
    }
    EXPECT_EQ(live(), 0) << "it flew and hit";
    EXPECT_EQ(hitsTo("Target"), 1);
}

TEST_F(ShotTest, TheSpriteCacheCutsNamesAlike) {
    EXPECT_EQ(shotLoadSprite("torp"), 1);
    Sprite3D* cached = shotCachedSprite("torp");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->frameCount, 2);
    // Names are kept to six characters on store and on lookup.
    dir.write("gfx/longna01.pcx", testsupport::readFile(dir.file("gfx/torp01.pcx")));
    EXPECT_EQ(shotLoadSprite("longna"), 1);
    EXPECT_EQ(shotCachedSprite("longname"), shotCachedSprite("longna"));
    EXPECT_EQ(shotLoadSprite("longnameagain"), 1) << "found under its first six characters";
}

// Kept at file scope because the loader callback is a plain function and has no other way to reach
// it. The test empties it before use.
std::vector<std::string> g_loaded;

// Joins name and size into one string, with a mark for null data, so that a single comparison
// checks all the arguments: a good load of 8 bytes reads "boom.efx:8".
void loaded(const char* name, const u8* data, u32 size) {
    g_loaded.push_back(std::string(name) + ":" + std::to_string(size) + (data ? "" : ":null"));
}

TEST_F(ShotTest, TheSoundEffectCacheKeepsFilesAndMisses) {
    std::string path = gameResolvePath("boom.efx");
    // The resolved path may carry backslashes, which are turned so that the file is written into
    // real directories on any host.
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    dir.write(path, std::string("RIFFdata"));
    g_loaded.clear();
    // Starts at a value other than 0, so the check below shows that the call writes the size even
    // when it returns nothing.
    u32 size = 7;
    // The request made with sound off must not be remembered as a miss: the same name has to load
    // once the flag is set again.
    optionsClearFlag(kOptSoundEnable);
    EXPECT_EQ(shotGetSoundData("boom.efx", &size, loaded), nullptr) << "sound effects off";
    EXPECT_EQ(size, 0u);
    optionsSetFlag(kOptSoundEnable);
    const u8* data = shotGetSoundData("boom.efx", &size, loaded);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::memcmp(data, "RIFFdata", 8), 0);
    EXPECT_EQ(shotGetSoundData("boom.efx", &size, loaded), data) << "kept: read once";
    EXPECT_EQ(g_loaded, (std::vector<std::string>{"boom.efx:8"}));
    // A missing file is kept as empty.
    EXPECT_EQ(shotGetSoundData("none.efx", &size, loaded), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(g_loaded.size(), 1u) << "the loader is not called for a missing file";
    // Names are cut to the cache's width alike on store and lookup.
    const std::string longName(80, 'x');
    // A missing file never reaches the callback, so a null one can be passed here.
    EXPECT_EQ(shotGetSoundData(longName.c_str(), &size, nullptr), nullptr);
    EXPECT_EQ(shotGetSoundData(longName.c_str(), &size, nullptr), nullptr);
}

TEST(RayReachTest, AShipPassedOverAsOutOfReachIsNeverHit) {
    // Rays and spheres around the edge of the reach, with directions of
    // every length the bolts and torpedoes may carry: whatever the ray test
    // would hit, the quick test must keep.
    std::mt19937 random(7);
    // The generator above has a fixed seed, so a failing ray can be found again by its number.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0, passed = 0;
    for (int i = 0; i < 200000; ++i) {
        // The exponent runs from -2 to 6, so sizes range from 0.01 to a million. With origins up
        // to 1e5, where neighbouring floats lie almost 0.008 apart, the smallest spheres put
        // rounding to the test.
        const float scale = std::pow(10.0f, 4.0f * (unit(random) + 1.0f) - 2.0f);
        const Point3D origin{unit(random) * 1e5f, unit(random) * 1e5f, unit(random) * 1e5f};
        Point3D direction{unit(random), unit(random), unit(random)};
        // Every other direction is made unit length; the rest keep any length from near 0 up to
        // about 1.73.
        if (i % 2 == 0) vecNormalize(&direction);
        const float length = (unit(random) + 1.0f) * scale;
        const float radius = (unit(random) + 1.0f) * scale * 0.5f;
        // The edge of reach is about length plus radius, and this box goes past it, so centres
        // fall on both sides. A length of 100 and a radius of 10 put the edge at 110 and the box
        // at 144 on each axis.
        const float reach = 1.2f * (length + 2.0f * radius);
        const Point3D centre{origin.x + unit(random) * reach, origin.y + unit(random) * reach,
                             origin.z + unit(random) * reach};
        const bool out = raySurelyMissesSphere(origin, length, centre, radius);
        passed += out;
        // The rule holds one way only. A hit must never have been passed over, but the quick test
        // may keep a ray that then misses, which costs only the full test.
        if (objectRayHitsSphere(&origin, &direction, length, &centre, radius)) {
            ++hits;
            EXPECT_FALSE(out) << "ray " << i;
        }
    }
    // Without enough hits and enough passed-over spheres the loop could succeed without having
    // compared anything.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(passed, 1000);
    // Not a number anywhere is never out of reach.
    EXPECT_FALSE(raySurelyMissesSphere({0, 0, 0}, std::nanf(""), {1e9f, 0, 0}, 1.0f));
    EXPECT_FALSE(raySurelyMissesSphere({0, 0, 0}, 1.0f, {std::nanf(""), 0, 0}, 1.0f));
    // A centre at 1000 is far beyond the 110 that length and radius cover. The one at 115 below is
    // a near miss, its sphere starting at 105 past the ray's end at 100, and is still kept: the
    // quick test leaves a margin.
    EXPECT_TRUE(raySurelyMissesSphere({0, 0, 0}, 100.0f, {0, 0, 1000.0f}, 10.0f));
    EXPECT_FALSE(raySurelyMissesSphere({0, 0, 0}, 100.0f, {0, 0, 115.0f}, 10.0f));
}

}  // namespace
