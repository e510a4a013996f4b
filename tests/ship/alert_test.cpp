// Alerts on the fake clock (gating, the alarm, the script's veto), the
// player's view direction with the tailgunner orders, and the combat music
// driven by the combat table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/object.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "media/music.h"
#include "media/sound.h"
#include "script/intship.h"
#include "ship/control/alert.h"
#include "ship/control/combatmusic.h"
#include "ship/control/viewdir.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship_fixture.h"
#include "space/world/viewchain.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

int g_acts = 0;
int countActs(ShipResource* /*r*/, int /*on*/) {
    ++g_acts;
    return 0;
}

class Alerts : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        g_acts = 0;
        ASSERT_EQ(soundInit(4, 160, 8000), 0);
        dir.write("redalrt1.sfx", std::string(100, '\x40'));
        dir.write("yelalrt1.sfx", std::string(200, '\x40'));
    }
    // Weapons on at red only (1000 ms to activate), a scanner on at green
    // and yellow, and an engine that no alert touches.
    ShipRecord* alertable() {
        ShipRecord* ship = makeShip();
        weapons = addResource(ship, "Weapons");
        weapons->flags |= kResRedAlert;
        weapons->activateDelay = 1000;
        weapons->act = countActs;
        scanner = addResource(ship, "Scanner");
        scanner->flags |= kResGreenAlert | kResYellowAlert;
        engine = addResource(ship, "Engine");
        return ship;
    }
    ShipResource* weapons = nullptr;
    ShipResource* scanner = nullptr;
    ShipResource* engine = nullptr;
};

TEST_F(Alerts, RedTwiceGatesOnceAndGreenStopsTheAlarm) {
    ShipRecord* ship = alertable();
    shipSetPlayerPointer(ship);
    shipTurnOnResource(scanner);
    shipTurnOnResource(engine);
    shipSetAlert(ship, kShipRedAlert);
    EXPECT_EQ(ship->flags & kShipAlertMask, kShipRedAlert);
    EXPECT_FALSE(resourceIsOn(scanner));
    EXPECT_TRUE(resourceIsOn(engine));
    ASSERT_NE(shipAlarmSound(), nullptr);
    EXPECT_EQ(shipAlarmSound()->fileLength, 100u);  // "redalrt1.sfx"
    runUntil(now() + 500);
    shipSetAlert(ship, kShipRedAlert);  // the same level: nothing at all
    runUntil(now() + 500);
    EXPECT_TRUE(resourceIsOn(weapons));
    EXPECT_EQ(g_acts, 1) << "one switch-on";
    EXPECT_EQ(upperLayers().notices, std::vector<std::string>{"alert-131072 Test"});
    // Yellow: the other alarm; the weapons go off, the scanner comes on.
    shipSetAlert(ship, kShipYellowAlert);
    EXPECT_EQ(shipAlarmSound()->fileLength, 200u);
    EXPECT_FALSE(resourceIsOn(weapons));
    EXPECT_TRUE(resourceIsOn(scanner));
    // Green: silence.
    shipSetAlert(ship, kShipGreenAlert);
    EXPECT_EQ(shipAlarmSound(), nullptr);
    EXPECT_EQ(ship->flags & kShipAlertMask, kShipGreenAlert);
    EXPECT_TRUE(resourceIsOn(scanner));
    // Any other level leaves no alert bit.
    shipSetAlert(ship, 0x123);
    EXPECT_EQ(ship->flags & kShipAlertMask, 0u);
}

TEST_F(Alerts, OnlyThePlayersShipSoundsTheAlarm) {
    ShipRecord* ship = alertable();
    shipSetPlayerPointer(makeShip("Player"));
    shipSetAlert(ship, kShipRedAlert);
    EXPECT_EQ(shipAlarmSound(), nullptr);
    EXPECT_TRUE(ship->flags & kShipRedAlert);
}

const char* kAlertHandler = R"(
.proc veto(ship, level)
    get level
    trace
    ret 0
.end
.proc allow(ship, level)
    get level
    trace
    ret 1
.end
.main
.end
)";

TEST_F(Alerts, TheScriptsAlertHandlerMayRefuseARequest) {
    ShipRecord* ship = alertable();
    ScriptProgram* program = script(kAlertHandler);
    ASSERT_NE(program, nullptr);
    interpretSetAlertHandler(program, static_cast<u32>(handler(program, "veto").procedure));
    shipRequestAlert(ship, kShipRedAlert);
    EXPECT_FALSE(ship->flags & kShipRedAlert);
    interpretSetAlertHandler(program, static_cast<u32>(handler(program, "allow").procedure));
    shipRequestAlert(ship, kShipRedAlert);
    EXPECT_TRUE(ship->flags & kShipRedAlert);
    shipRequestAlert(ship, kShipRedAlert);  // has it already: not even asked
    // The handler's levels: 1 for red (0x20000), 2 yellow, 3 green.
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:1", "i:1"}));
}

// ---- the view direction -----------------------------------------------------------

class ViewDirection : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        view = viewAlloc();
        viewSetCurrent(view);
        player = makeShip("Player");
        player->object = objectCreate();
        shipSetPlayerPointer(player);
    }
    void TearDown() override {
        viewAttachToShip(view, nullptr);  // frees the follow camera
        viewFree(view);
        ShipTest::TearDown();
    }
    Object3D* camera() const { return viewGetCamera(view); }
    View3D* view = nullptr;
    ShipRecord* player = nullptr;
};

TEST_F(ViewDirection, TurnsTheCameraOnlyWhileItRidesOnSomething) {
    EXPECT_EQ(shipGetViewDirection(), kViewForward) << "no camera";
    Object3D* loose = objectCreate();
    viewSetCamera(view, loose);
    shipSetViewDirection(kViewAft);
    EXPECT_EQ(shipGetViewDirection(), kViewForward) << "a camera hanging from nothing";
    viewClearCamera(view);
    objectFree(loose);
    viewAttachToShip(view, player);
    struct Case {
        int direction;
        int expected;
        float angle;  // of the camera's turn; -1 for no change
    };
    const Case cases[] = {
        {kViewAft, kViewAft, 3.1415927f},
        {kViewSide, kViewSide, 4.712389f},
        {kViewOtherSide, kViewOtherSide, 1.5707964f},
        {4, kViewOtherSide, -1.0f},
        {-1, kViewOtherSide, -1.0f},
        {kViewForward, kViewForward, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const Matrix3 before = camera()->orientation;
        shipSetViewDirection(c.direction);
        EXPECT_EQ(shipGetViewDirection(), c.expected);
        Matrix3 expected = before;
        if (c.angle >= 0.0f) matRotY(&expected, c.angle);
        if (c.direction == kViewForward) matIdentity(&expected);
        for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(camera()->orientation.m[k], expected.m[k]);
    }
    // Attaching again looks forward.
    shipSetViewDirection(kViewAft);
    viewAttachToShip(view, player);
    EXPECT_EQ(shipGetViewDirection(), kViewForward);
}

TEST_F(ViewDirection, ATailgunnerCoversTheRearUnlessThePlayerLooksAft) {
    viewAttachToShip(view, player);
    shipSetViewDirection(kViewAft);
    EXPECT_TRUE(upperLayers().orders.empty()) << "not a tailgunner";
    shipSetTailgunner(player, 1);
    EXPECT_TRUE(player->state2 & kShipTailgunner);
    shipSetViewDirection(kViewAft);
    shipSetViewDirection(kViewSide);
    shipSetViewDirection(kViewForward);
    std::vector<std::string> words;
    for (const AiOrder& o : upperLayers().orders) words.push_back(o.word);
    EXPECT_EQ(words, (std::vector<std::string>{"off", "tailgunner", "tailgunner"}));
    shipSetTailgunner(player, 0);
    EXPECT_FALSE(player->state2 & kShipTailgunner);
}

// ---- the combat music -------------------------------------------------------------

class CombatMusic : public ShipTest {
protected:
    // Nine songs (levels 0-9 with the clamp); without a sound device a new
    // level plays at once, so the level playing follows the level set.
    void SetUp() override {
        ShipTest::SetUp();
        std::string list = std::to_string(kSongs) + "\n";
        for (int i = 0; i < kSongs; ++i) {
            const std::string name = "S" + std::to_string(i) + ".jmp";
            list += name + "\n";
            dir.write(name, "song" + std::to_string(i) + "\n1\nx\n");
        }
        dir.write("songs.txt", list);
        musicOpenDatabase();
        musicLoadList("songs.txt");
        ASSERT_EQ(musicSongCount(), kSongs);
        musicStart(1);
        ASSERT_EQ(musicGetCurrentLevel(), 1);
        player = fighter("Player");
        shipSetPlayerPointer(player);
        enemy = fighter("Enemy");
    }
    // A ship with one vital resource.
    ShipRecord* fighter(const char* name) {
        ShipRecord* ship = makeShip(name);
        ShipResource* hull = addResource(ship, "Hull");
        hull->flags |= kResDeathCondition;
        return ship;
    }
    static void vital(ShipRecord* ship, float health) { ship->resources[0]->health = health; }
    static void aimAt(ShipRecord* ship, ShipRecord* target) {
        shipFreeTargets(ship);
        ship->target = static_cast<TargetRecord*>(TRACKED_MALLOC(sizeof(TargetRecord)));
        *ship->target = TargetRecord{1, 1, 0.0f, target};
    }
    static constexpr int kSongs = 9;
    ShipRecord* player = nullptr;
    ShipRecord* enemy = nullptr;
};

TEST_F(CombatMusic, ShotsBetweenThePlayerAndAShipJoinTheTable) {
    ShipRecord* friendly = fighter("Friend");
    friendly->flags |= kShipFriendly;
    struct Case {
        const char* what;
        ShipRecord* firer;
        ShipRecord* target;
        int count;
    };
    const Case cases[] = {
        {"the player at a friend", player, friendly, 0},
        {"a friend at the player", friendly, player, 0},
        {"a ship at a ship", enemy, friendly, 0},
        {"the player at the enemy", player, enemy, 1},
        {"the enemy at the player, again", enemy, player, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aimAt(c.firer, c.target);
        shipCombatRegister(c.firer);
        EXPECT_EQ(shipCombatCount(), c.count);
    }
    shipCombatAdd(player);
    EXPECT_EQ(shipCombatCount(), 1) << "never the player's own ship";
    shipCombatRemove(enemy);
    EXPECT_EQ(shipCombatCount(), 0);
}

TEST_F(CombatMusic, TheLevelFollowsHowThePlayerFares) {
    struct Case {
        float player;
        float enemy;
        int level;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 3},  // even: base + 2
        {1.0f, 0.4f, 4},  // well ahead (d = 0.6): base + 3
        {0.5f, 1.0f, 2},  // behind (d = -0.5): base + 1
        {0.9f, 1.0f, 3},  // a little behind: base + 2
    };
    shipCombatAdd(enemy);
    runUntil(now() + kCombatEvaluation);
    EXPECT_EQ(musicGetLevel(), 3) << "a calm level becomes base + 2";
    for (const Case& c : cases) {
        vital(player, c.player);
        vital(enemy, c.enemy);
        runUntil(now() + kCombatEvaluation);
        EXPECT_EQ(musicGetLevel(), c.level) << c.player << " against " << c.enemy;
    }
}

TEST_F(CombatMusic, CalmsDownAMinuteAfterTheLastShotAndTheDelay) {
    shipSetCombatMusicDelay(5000);
    const u32 start = now();
    shipCombatAdd(enemy);
    runUntil(start + 30000);
    shipCombatAdd(enemy);  // another shot: another minute
    const u32 lastShot = now();
    runUntil(lastShot + kCombatLifetime - 1);
    EXPECT_EQ(shipCombatCount(), 1);
    EXPECT_EQ(musicGetLevel(), 3);
    // The next evaluation drops the ship, then the music waits the delay.
    runUntil(lastShot + kCombatLifetime + kCombatEvaluation);
    EXPECT_EQ(shipCombatCount(), 0);
    EXPECT_EQ(musicGetLevel(), 3);
    // After the delay the fight ends on base + 3 for 4 s, then the music
    // calms down to the level that played before it.
    const u32 finale = lastShot + kCombatLifetime + 5000;
    runUntil(finale);
    EXPECT_EQ(musicGetLevel(), 4);
    runUntil(finale + kCombatFinale + kCombatCalmDown - 1);
    EXPECT_EQ(musicGetLevel(), 4);
    runUntil(finale + kCombatFinale + kCombatCalmDown);
    EXPECT_EQ(musicGetLevel(), 1);
    EXPECT_EQ(musicGetCurrentLevel(), 1);
}

TEST_F(CombatMusic, ANewShotCancelsTheCalmDown) {
    const u32 start = now();
    shipCombatAdd(enemy);
    // Dropped after a minute, no delay, the finale 4 s, then the calm-down
    // is pending.
    runUntil(start + kCombatLifetime + kCombatFinale + kCombatCalmDown / 2);
    EXPECT_EQ(musicGetLevel(), 4);
    shipCombatAdd(enemy);
    runUntil(now() + kCombatCalmDown + kCombatEvaluation);
    EXPECT_EQ(musicGetLevel(), 3) << "still fighting";
}

TEST_F(CombatMusic, TheShipModuleStartsWithoutADelayAndFreesTheTable) {
    shipSetCombatMusicDelay(700);
    shipInit();
    EXPECT_EQ(shipGetCombatMusicDelay(), 0u);
    shipCombatAdd(enemy);
    shipFree(enemy);  // a deleted ship leaves the table
    EXPECT_EQ(shipCombatCount(), 0);
    shipCombatAdd(fighter("Second"));
    shipExit();
    EXPECT_EQ(shipCombatCount(), 0);
}

}  // namespace
}  // namespace shiptest
