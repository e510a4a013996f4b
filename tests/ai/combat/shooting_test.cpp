// The firing choices and processes: which enemy a ship shoots at (range,
// bearing, disabling mode, a ship at distance 0 kept as the nearest), what
// an attack entry is worth (weights, the damaged area its polygon lies in,
// the preferred part, exclusive-target mode, indices out of range), the
// tail gunner's torpedo range, and the shot of RShootAtEnemies and the
// one-shot classes, read from the fire requests on the mounts.
#include "ai/combat/shooting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/shipagent.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/box_class.h"
#include "ai/shipinfo/subtarget.h"
#include "atk/atk_writer.h"
#include "krx/core/textfield.h"
#include "ship/bridge/target.h"
#include "ship/combat/damage.h"
#include "ship/combat/disable.h"

namespace {

using combattest::ArmedShips;
using combattest::BoxShipTest;
using combattest::Mount;

// Mounts 0 face forward, mounts 1 aft; they sit 10 units behind the ship's
// centre, so a ship on that centre is straight ahead of the forward ones.
const std::vector<Mount> kHunterBanks = {{{0, 0, -10}, {0, 0, 1}, kBeamArc},
                                         {{0, 0, -10}, {0, 0, -1}, kBeamArc}};
const std::vector<Mount> kHunterTubes = {{{0, 0, -10}, {0, 0, 1}, kTorpedoArc},
                                         {{0, 0, -10}, {0, 0, -1}, kTorpedoArc}};

class ShootingTest : public BoxShipTest {
protected:
    void SetUp() override {
        BoxShipTest::SetUp();
        aitest::setFrameTime(dev, 20);
        testsupport::captureDebugOutput();
    }
    void TearDown() override {
        debug_set_output(nullptr);
        ships.freeAttackPoints();
        BoxShipTest::TearDown();
    }
    ShipRecord* shooter(const char* name) {
        ShipRecord* s = ships.armed(name, {0, 0, 0}, kHunterBanks, kHunterTubes);
        return s;
    }
    // A target ship with a "Hull" whose one area has a polygon, and an
    // attack point aiming at its centre, with an entry on the hull when
    // asked.
    ShipRecord* target(const char* name, float z, bool withEntry = false) {
        ShipRecord* t = ships.armed(name, {0, 0, z}, {}, {});
        const int hull = ships.target(t, "Hull", {{0, 0, 0}});
        ships.attackPoint(t, withEntry ? hull : -1, kTargetIdHull);
        return t;
    }

    ArmedShips ships;
};

TEST_F(ShootingTest, ChooseTargetToShootAsATable) {
    struct Enemy {
        float z;  // ahead of the shooter (negative: behind)
        bool disable;
    };
    struct Case {
        const char* name;
        std::vector<Enemy> enemies;  // in the order of the ship list
        int mask;
        bool disabling;  // the shooter's beams disable
        int chosen;      // index in enemies, -1 none
        int canBeam, canTorpedo;
    };
    constexpr int kAll = kFirePrimary | kFireSecondary | kFireForward | kFireAft;
    const Case cases[] = {
        {"3000 beats 7000", {{7000, false}, {3000, false}}, kAll, false, 1, 1, 1},
        // Band 3: beams only; band 4 (9000): never.
        {"7000 alone", {{7000, false}}, kAll, false, 0, 1, 0},
        {"9000 alone", {{9000, false}}, kAll, false, -1, 0, 0},
        {"torpedoes only at 7000", {{7000, false}}, kFireSecondary | kFireForward, false, -1, 0, 0},
        // A ship to disable: beams only, and only in disabling mode.
        {"to disable, disabling", {{2000, true}}, kAll, true, 0, 1, 0},
        {"to disable, killing", {{2000, true}}, kAll, false, -1, 0, 0},
        {"to kill, disabling", {{2000, false}}, kAll, true, 0, 1, 1},
        // A ship on the shooter's own centre stays the nearest.
        {"distance 0 first", {{0, false}, {3000, false}}, kAll, false, 0, 1, 1},
        {"behind, forward mounts", {{-3000, false}}, kAll & ~kFireAft, false, -1, 0, 0},
        {"behind, aft mounts", {{-3000, false}}, kAll & ~kFireForward, false, 0, 1, 1},
    };
    // Relations go by name: every case's ships have names of their own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* s = shooter("Hunter");
        RShipIA* agent = GetShipAI(s);
        std::vector<ShipRecord*> enemies;
        for (const Enemy& e : c.enemies) {
            enemies.push_back(target("Prey", e.z));
            copyTextField(enemies.back()->name, ("Prey" + std::to_string(++n)).c_str());
            if (e.disable)
                agent->AddEnemyToDisable(enemies.back());
            else
                agent->AddEnemyToKill(enemies.back());
        }
        shipSetDisabling(s, c.disabling ? 1 : 0);
        int canBeam = -1, canTorpedo = -1;
        ShipRecord* chosen = ChooseTargetToShoot(agent, c.mask, canBeam, canTorpedo);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : enemies[c.chosen]);
        EXPECT_EQ(canBeam, c.canBeam);
        EXPECT_EQ(canTorpedo, c.canTorpedo);
    }
}

TEST_F(ShootingTest, AttackEntryValueAsATable) {
    ShipRecord* s = shooter("Hunter");
    ShipRecord* t = target("Prey", 3000);
    RShipIA* agent = GetShipAI(s);
    // A second part, at half condition, with two polygons on its own part.
    const int shield = ships.target(t, "Shields", {{0, 0, 0}, {0, 0, 1}});
    t->resources[shield]->health = 0.5f;
    ShipResource* hull = t->resources[t->resourceCount - 2];
    // The ship's damage areas: the first lists a wrecked Warp, the second
    // the hull. The shield part's first polygon lies in the second, its
    // other polygon in none: the part's own first area is not the ship's.
    ShipResource* warp = ArmedShips::resource(t, "Warp", 0.0f);
    DamageArea areas[2] = {};
    ShipResource* listedFirst[] = {warp};
    ShipResource* listedSecond[] = {hull};
    areas[0].resources = listedFirst;
    areas[0].resourceCount = 1;
    areas[1].resources = listedSecond;
    areas[1].resourceCount = 1;
    t->damageAreas = areas;
    t->damageAreaCount = 2;
    Object3D* shieldPart = t->resources[shield]->areas[0].part;
    PolyDataEntry numbers[2] = {{2, nullptr}, {0, nullptr}};
    shieldPart->polyData = numbers;

    struct Case {
        const char* name;
        int part;     // resource index; -1 a part the target lacks
        int area;     // index in the part's own areas
        int polygon;  // in the area's part
        float hullHealth;
        const char* preferred;
        bool exclusive;
        double expected;
    };
    const Case cases[] = {
        // 1.5 for the weight, 1.2 for half condition.
        {"weight 0.5, half condition", shield, -1, 0, 1.0f, "", false, 1.8},
        {"the preferred part", shield, -1, 0, 1.0f, "SHIELDS", false, 18.0},
        {"exclusive, the preferred part", shield, -1, 0, 1.0f, "shields", true, 1000.0},
        {"exclusive, another part", shield, -1, 0, 1.0f, "Hull", true, 0.0},
        // The polygon's area lists the hull: at half health it halves a
        // quarter off; the wrecked Warp of the ship's first area counts not.
        {"a damaged area", shield, 0, 0, 0.5f, "", false, 1.8 * 0.75},
        {"an undamaged area", shield, 0, 0, 1.0f, "", false, 1.8},
        {"a polygon in no area", shield, 0, 1, 0.5f, "", false, 1.8},
        {"a polygon past its part", shield, 0, 2, 0.5f, "", false, 1.8},
        {"an area index past the part's list", shield, 1, 0, 0.5f, "", false, 1.8},
        {"an area index far past the list", shield, 1000, 0, 0.5f, "", false, 1.8},
        {"a part the target lacks", -1, -1, 0, 1.0f, "", false, 1.5},
        {"a part the target lacks, exclusive", -1, -1, 0, 1.0f, "", true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subtarget entry;
        entry.kind = kSubtargetResource;
        entry.partIndex = c.part < 0 ? 99 : c.part;
        entry.targetId = 1;
        entry.areaIndex = c.area;
        entry.polygon = c.polygon;
        agent->Weights().weights[1] = 0.5;
        hull->health = c.hullHealth;
        agent->SetPreferredTarget(c.preferred);
        agent->mode = c.exclusive ? kAIModeExclusiveTarget : 0;
        EXPECT_NEAR(AttackEntryValue(agent, t, entry), c.expected, 1e-9);
    }
    shieldPart->polyData = nullptr;
    t->damageAreas = nullptr;
    t->damageAreaCount = 0;
}

TEST_F(ShootingTest, TheTailGunnerKeepsItsTorpedoesWithin3000) {
    struct Case {
        const char* name;
        float z;
        int torpedoes;  // requests on the tubes
        int beams;
    };
    const Case cases[] = {
        {"2999 behind", -2999, 1, 1},
        {"3001 behind: beams only", -3001, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipRecord* s = shooter("Hunter");
        ShipRecord* t = target(c.name, c.z);
        RShipIA* agent = GetShipAI(s);
        agent->AddEnemyToKill(t);
        shipSetCurrentTarget(s, t, kTargetShip);
        RTailGunner gunner(AgentVar(agent));
        EXPECT_EQ(gunner.Run(), kRunning);
        EXPECT_EQ(ArmedShips::requests(s, MountFamily::Tubes), c.torpedoes);
        EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), c.beams);
    }
}

TEST_F(ShootingTest, TheTailGunnerWithOnlyForwardBanksAndNoTorpedoesDoesNothing) {
    ShipRecord* s = shooter("Hunter");
    ShipRecord* t = target("Prey", -2000);
    RShipIA* agent = GetShipAI(s);
    agent->AddEnemyToKill(t);
    shipSetCurrentTarget(s, t, kTargetShip);
    s->torpedoes = 0;
    s->beamForwardCount = s->beamCount;
    RTailGunner gunner(AgentVar(agent));
    gunner.Run();
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Tubes), 0);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 0);
}

TEST_F(ShootingTest, ShootAtEnemiesFiresAtTheBestEntryAndSelectsItsPart) {
    ShipRecord* s = shooter("Hunter");
    ShipRecord* t = target("Prey", 2000, true);
    RShipIA* agent = GetShipAI(s);
    agent->AddEnemyToKill(t);
    RShootAtEnemies shoot(AgentVar(agent));
    EXPECT_EQ(shoot.Run(), kRunning);
    ASSERT_NE(s->target, nullptr);
    EXPECT_EQ(s->target->pointer, t);
    ASSERT_NE(s->subtarget, nullptr);
    EXPECT_EQ(s->subtarget->target, t->resources[t->resourceCount - 1]);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 1);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Tubes), 1);
}

TEST_F(ShootingTest, ATargetWithoutAttackPointsGetsNoAimedShotAndOneLine) {
    ShipRecord* s = shooter("Hunter");
    ShipRecord* t = target("Prey", 2000);
    // The definition's attack point file holds no point.
    atktool::File empty;
    dir.write("ships/box/none.atk", atktool::encode(empty));
    copyTextField(t->classDir, "box");
    copyTextField(t->defName, "none");
    t->attackLearning = nullptr;
    RShipIA* agent = GetShipAI(s);
    agent->AddEnemyToKill(t);
    RShootAtEnemies shoot(AgentVar(agent));
    EXPECT_EQ(shoot.Run(), kRunning);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 0);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Tubes), 0);
    EXPECT_TRUE(testsupport::debugLogHas("Hunter: no attack points on Prey, no aimed shot\n"));
}

TEST_F(ShootingTest, AOneShotProcessStaysArmedUntilAShotIsAccepted) {
    ShipRecord* s = shooter("Hunter");
    ShipRecord* t = target("Prey", -2000);  // behind: no forward bank bears
    RShipIA* agent = GetShipAI(s);
    agent->AddEnemyToKill(t);
    agent->StoreTarget(t);
    RShootZeltor1x once(AgentVar(agent));
    once.Run();
    EXPECT_EQ(once.fired, 0);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 0);
    t->object->position = {0, 0, 2000};
    once.Run();
    EXPECT_EQ(once.fired, 1);
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 1);
    ArmedShips::clearRequests(s);
    once.Reset();  // a reset does not re-arm it
    once.Run();
    EXPECT_EQ(ArmedShips::requests(s, MountFamily::Banks), 0);
}

}  // namespace
