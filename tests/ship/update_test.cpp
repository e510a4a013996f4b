// The per-step update on the fake clock: held ships, fire requests and the
// torpedo count, the sector crossing, the pause hook, the cloak fades and
// the crew message queue.
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "media/hooks.h"
#include "media/voice.h"
#include "model_fixture.h"
#include "shell/event.h"
#include "ship/bridge/shipdraw.h"
#include "ship/core/create.h"
#include "ship/core/report.h"
#include "ship/core/update.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "ship_fixture.h"
#include "space/world/galaxy.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

class Update : public ShipTest {
protected:
    // A ship with an object and `beams` beam mounts and `tubes` torpedo
    // tubes on it, its weapons on.
    ShipRecord* armed(const char* name, int beams, int tubes) {
        ShipRecord* ship = makeShip(name);
        ship->object = objectCreate();
        ship->primaryWeapon = addResource(ship, "Zeltors");
        ship->secondaryWeapon = addResource(ship, "Photons");
        shipTurnOnResource(ship->primaryWeapon);
        shipTurnOnResource(ship->secondaryWeapon);
        ship->beamMounts = mounts(beams, ship->object);
        ship->beamCount = static_cast<i16>(beams);
        ship->tubes = mounts(tubes, ship->object);
        ship->tubeCount = static_cast<i16>(tubes);
        return ship;
    }
    static WeaponMount* mounts(int n, Object3D* part) {
        if (n == 0) return nullptr;
        auto* m =
            static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * static_cast<size_t>(n)));
        std::memset(static_cast<void*>(m), 0, sizeof(WeaponMount) * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            m[i].direction = Point3D{0, 0, 1};
            m[i].part = part;
        }
        return m;
    }
    // The owners of the bolts in the order they were fired (the newest
    // bolt is the first).
    static std::vector<std::string> firedBy() {
        std::vector<std::string> out;
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b))
            out.insert(out.begin(), b->owner ? b->owner->name : "");
        return out;
    }
    static int pendingShots() {
        int n = 0;
        for (ShotRecord* s = shotFirstPending(); s; s = s->next) ++n;
        return n;
    }
};

TEST_F(Update, AHeldShipIsUpdatedOnceRightAfterItsHolder) {
    ShipRecord* held = armed("Held", 1, 0);
    ShipRecord* holder = armed("Holder", 1, 0);
    ShipRecord* last = armed("Last", 1, 0);
    holder->tractorTarget = held;
    held->tractoredBy = holder;
    for (ShipRecord* s : {held, holder, last}) shipFirePrimaryForward(s, 0);
    shipUpdateAll();
    EXPECT_EQ(firedBy(), (std::vector<std::string>{"Holder", "Held", "Last"}));
}

TEST_F(Update, TorpedoesAreTakenOnlyWhileTheCountLasts) {
    struct Case {
        const char* what;
        int torpedoes;
        int tubesAsked;
        int shots;
        int left;
        int reports;
    };
    const Case cases[] = {
        {"empty: one report, no shot", 0, 1, 0, 0, 1},
        {"one left, two tubes: one shot", 1, 2, 1, 0, 0},
        {"plenty: both tubes", 5, 2, 2, 3, 0},
    };
    for (const Case& c : cases) {
        restart();
        ShipRecord* ship = armed("Ship", 0, 2);
        speaks(ship, "Photons", {kMsgEmpty});
        ship->torpedoes = static_cast<i16>(c.torpedoes);
        const Point3D at{0, 0, 100};
        for (int n = 0; n < c.tubesAsked; ++n) shipFireSecondary(ship, n, &at, 0);
        updateShip(ship);
        EXPECT_EQ(pendingShots(), c.shots) << c.what;
        EXPECT_EQ(ship->torpedoes, c.left) << c.what;
        EXPECT_EQ(reportIds().size(), static_cast<size_t>(c.reports)) << c.what;
        EXPECT_FALSE(ship->flags & kShipFireSecondary) << c.what;
        EXPECT_EQ(ship->tubes[0].flags & 3u, 0u) << c.what;
    }
}

TEST_F(Update, SecondaryFiresBeforePrimaryAndBothStayFiring100ms) {
    ShipRecord* ship = armed("Ship", 1, 1);
    ShipResource* bank = addResource(ship, "Zeltors 1", 10, 10, ship->primaryWeapon);
    shipTurnOnResource(bank);
    const Point3D at{0, 0, 50};
    shipFirePrimary(ship, 0, &at, 2.0f);
    shipFireSecondary(ship, 0, &at, 400);
    EXPECT_EQ(ship->tubes[0].flightTime, 400);
    updateShip(ship);
    ShotRecord* shot = shotFirstPending();
    ZeltorBeam* bolt = zeltorGetNext(nullptr);
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(bolt, nullptr);
    // The torpedo first: its light is the older one (lights are kept newest
    // first).
    Light3D* oldest = nullptr;
    for (Light3D* l = lightNext(nullptr); l; l = lightNext(l)) oldest = l;
    EXPECT_EQ(oldest, shot->light);
    // Fired at a point: along the unit vector from the mount to it.
    EXPECT_FLOAT_EQ(bolt->direction.z, 1.0f);
    EXPECT_FLOAT_EQ(bolt->velocity.z, ship->primaryVelocity);
    EXPECT_TRUE(bank->flags & kResFiring);
    runUntil(99);
    EXPECT_TRUE(bank->flags & kResFiring);
    runUntil(100);
    EXPECT_FALSE(bank->flags & kResFiring);
    EXPECT_EQ(ship->primaryFireEvent, kNoEvent);
}

TEST_F(Update, RequestsOutsideTheMountsOrRefusedFireNothing) {
    ShipRecord* ship = armed("Ship", 1, 0);
    shipFirePrimaryForward(ship, 1);  // no mount 1
    shipFirePrimaryForward(nullptr, 0);
    ShipRecord* unarmed = makeShip("Unarmed");
    unarmed->beamMounts = mounts(1, nullptr);
    unarmed->beamCount = 1;
    shipFirePrimaryForward(unarmed, 0);  // no weapon resource
    EXPECT_FALSE(ship->flags & kShipFirePrimary);
    EXPECT_FALSE(unarmed->flags & kShipFirePrimary);
}

TEST_F(Update, ShipsCrossIntoTheNextSector) {
    struct Case {
        float position;
        float velocity;
        float after;
        int system;  // the x of the star system; the next one is a sector away in space
    };
    const Case cases[] = {
        {4194304.0f - 100.0f, 200.0f, 4194204.0f - 8388609.0f, 1},      // crosses
        {4194304.0f - 100.0f, 50.0f, 4194204.0f, 0},                    // stays
        {-4194304.0f + 100.0f, -200.0f, -4194204.0f + 8388609.0f, 15},  // back, wrapping
    };
    for (const Case& c : cases) {
        restart();
        ShipRecord* ship = makeShip();
        ship->location = GalaxyLocation{};
        ship->object = objectCreate();
        ship->object->position.x = c.position;
        ship->object->localVelocity.x = c.velocity;
        shipWrapSector(ship);
        EXPECT_FLOAT_EQ(ship->object->position.x, c.after) << c.velocity;
        EXPECT_EQ(ship->location.system[0], c.system) << c.velocity;
    }
}

TEST_F(Update, PausingKeepsTheElapsedPartOfRechargeAndRepair) {
    for (const u32 start : {1000u, 0xFFFFFF00u}) {  // the second wraps while paused
        restart();
        dev->clock.set(start);
        ShipRecord* ship = makeShip();
        ShipResource* gun = addResource(ship, "Gun");
        ShipResource* sub = addResource(ship, "Gun 1", 10, 10, gun);
        ShipSystem* eng = systemCreate("Engineering", 10);
        shipAddSystem(ship, eng);
        gun->rechargeTime = 1000.0f;
        shipStartRecharge(gun);
        sub->flags |= kResRepairQueued;
        sub->repairStart = start;
        eng->flags |= kSysRepairQueued;
        eng->repairStart = start;
        dev->clock.advance(300);
        shipPauseTimers(1);
        EXPECT_TRUE(gun->flags & kResPausedTimers);
        EXPECT_TRUE(eng->flags & kSysPausedTimers);
        dev->clock.advance(5000);
        shipPauseTimers(0);
        EXPECT_FALSE(gun->flags & kResPausedTimers);
        const u32 now = dev->clock.now();
        EXPECT_EQ(now - gun->rechargeStart, 300u);
        EXPECT_EQ(now - sub->repairStart, 300u);
        EXPECT_EQ(now - eng->repairStart, 300u);
    }
}

TEST_F(Update, CloakFadesOnePerUpdate) {
    ShipRecord* ship = makeShip();
    ship->object = objectCreate();
    objectSetOpacity(ship->object, 1.0f);
    ship->flags = (ship->flags & ~kShipVisible) | kShipCloaking;
    int updates = 0;
    while (!(ship->flags & kShipCloaked) && updates < 200) {
        updateShip(ship);
        ++updates;
    }
    EXPECT_EQ(updates, 78);  // 77 steps of 0.0125 to below 0.05, then complete
    EXPECT_EQ(objectGetOpacity(ship->object), 0.0f);
    ship->flags |= kShipDecloaking;
    updates = 0;
    while (!(ship->flags & kShipVisible) && updates < 200) {
        updateShip(ship);
        ++updates;
    }
    EXPECT_EQ(updates, 78);
    EXPECT_EQ(objectGetOpacity(ship->object), 1.0f);
}

TEST_F(Update, TheMostUrgentCrewReportPlaysAndExpiredOnesGo) {
    // Voices play in space flight only.
    static constexpr MediaGameHooks kInSpace = {.inSpace = [] { return 1; }};
    mediaSetGameHooks(&kInSpace);
    voiceInit();
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    ShipResource* gun = addResource(ship, "Gun");
    speaks(ship, "Shields", {kMsgCritical});
    speaks(ship, "Gun", {kMsgDamaged});
    shipResourceReport(gun, kMsgDamaged);
    shipResourceReport(shields, kMsgCritical);
    shipUpdateAll();
    ASSERT_NE(crewReportPlaying(), nullptr);
    EXPECT_EQ(crewReportPlaying()->id, kMsgCritical);
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgDamaged});
    ASSERT_FALSE(upperLayers().messages.empty());
    EXPECT_EQ(upperLayers().messages[0], "mmLogMessage(Crew:  Shields 13)");
    // Unplayed, the other one expires after 1000 ms.
    dev->clock.advance(1001);
    shipUpdateAll();
    EXPECT_TRUE(reportIds().empty());
}

// ---- detail ranges whose clips differ in length -----------------------------------------

class RangeFrames : public ModelShipTest {
protected:
    // The class "tst" with its default clip `frames` long in one range.
    void writeClassWithLongerClip(const char* range, int frames) {
        std::string scene =
            "frames 0 " + std::to_string(frames - 1) + "\nfps 10\nobject hull.lwo\n";
        for (int f = 0; f < frames; ++f) scene += "key " + std::to_string(f) + " 0 0 0 0 0 0\n";
        scene += "object turret.lwo\nparent 1\npivot 0 0 0\n";
        for (int f = 0; f < frames; ++f) scene += "key " + std::to_string(f) + " 0 5 0 0 0 0\n";
        std::string text = testClassText();
        const std::string head = std::string("scene ") + range + "/tst_main.lws\n";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos);
        const size_t end = text.find("end\n", at);
        text.replace(at + head.size(), end - at - head.size(), scene);
        writeClass(text);
    }
};

TEST_F(RangeFrames, AFrameCopiedBetweenRangesIsHeldToTheShorterClip) {
    struct Case {
        const char* longer;  // the range whose default clip has 8 frames (the other has 4)
        bool ghost;          // drawn as a warping ghost, else updated as the current range
    };
    const Case cases[] = {
        {"low", false},  // the far range's frame 7 goes to the near range of 4 frames
        {"high", true},  // the near range's frame 7 goes to the ghosts' far range of 4 frames
    };
    for (const Case& c : cases) {
        restartModels();
        const i32 zero[3] = {0, 0, 0};
        spaceSetLocation(zero, zero, zero);  // the ship is drawn in the current system
        writeClassWithLongerClip(c.longer, 8);
        ShipRecord* ship = makeModelShip();
        ASSERT_NE(ship, nullptr);
        ASSERT_EQ(ship->rangeCount, 2);
        LwScene* longer = ship->rangeScenes[c.ghost ? 0 : 1];
        LwScene* shorter = ship->rangeScenes[c.ghost ? 1 : 0];
        ASSERT_EQ(longer->clips[0].frameCount, 8);
        ASSERT_EQ(shorter->clips[0].frameCount, 4);
        ship->currentScene = longer;
        lwSetClip(longer, 0, 1);
        longer->clips[0].currentFrame = 7;  // the last frame of the longer clip
        updateShip(ship);
        ASSERT_EQ(longer->clips[0].currentFrame, 7) << c.longer;
        if (c.ghost) {
            ship->flags |= kShipHyperspace;
            shipDrawOne(ship);
        }
        EXPECT_EQ(shorter->currentClip, 0) << c.longer;
        EXPECT_EQ(shorter->clips[0].currentFrame, 3) << c.longer;
    }
}

}  // namespace
}  // namespace shiptest
