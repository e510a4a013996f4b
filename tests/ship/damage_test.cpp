// Damage intake: report bands, immunities, system points, death
// conditions, area 0 and hidden ships; ".dmg" files from the writer, whole
// and damaged.
#include <gtest/gtest.h>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/ship_writer.h"
#include "ship_fixture.h"

namespace shiptest {
namespace {

// A direct beam hit by nobody on the area (the test ship's one area by
// default).
Hit beamHit(int amount, int area = 1) {
    // The fields not set here, such as direct and attacker, keep the defaults of Hit; a test that
    // needs another value changes its copy.
    Hit hit;
    hit.amount = amount;
    hit.area = area;
    hit.weaponKind = kWeaponBeam;
    return hit;
}

// Tests call target() before they use res or sys, which are null until then. Each further call
// points both at the parts of the new ship, so after a restart() they must be fetched again this
// way.
class Damage : public ShipTest {
protected:
    // A ship with one area holding the resource and a system.
    ShipRecord* target(const char* resource = "Hull") {
        ShipRecord* ship = makeShip();
        res = addResource(ship, resource);
        // The default handlers are put in by hand, as it is through them that a hit reaches
        // health, system points and the repair queue.
        res->damage = damResDefault;
        res->repair = repairDefault;
        sys = systemCreate("Engineering", 10);
        sys->damageFn = damSysDefault;
        sys->repair = repairSysDefault;
        shipAddSystem(ship, sys);
        ship->damageAreas = static_cast<DamageArea*>(TRACKED_MALLOC(sizeof(DamageArea)));
        // The memory is raw, so the whole record is assigned before its fields are filled in one
        // by one.
        ship->damageAreas[0] = DamageArea{nullptr, nullptr, 0, 0};
        ship->damageAreaCount = 1;
        DamageArea& area = ship->damageAreas[0];
        area.resources = static_cast<ShipResource**>(TRACKED_MALLOC(sizeof(ShipResource*) * 2));
        area.resources[0] = nullptr;  // a name that matched nothing
        // The real resource sits behind the null entry: a loop that stopped at the null, or
        // followed it, would show up in the tests.
        area.resources[1] = res;
        area.resourceCount = 2;
        area.systems = static_cast<ShipSystem**>(TRACKED_MALLOC(sizeof(ShipSystem*)));
        area.systems[0] = sys;
        area.systemCount = 1;
        speaks(ship, resource, {10, 11, 12, 13, 3});
        return ship;
    }

    ShipResource* res = nullptr;
    ShipSystem* sys = nullptr;
};

// A global because the callback is a plain function without a place for test data. It keeps its
// value from test to test, so each user sets it to 0 first.
int g_callbacks = 0;
void countDamage(ShipRecord*, int, int, ShipRecord*) { ++g_callbacks; }

TEST_F(Damage, HealthBandsReportOnceEach) {
    struct Case {
        std::vector<int> hits;
        std::vector<int> reports;
    };
    // An amount of 10 takes 0.1 of health. 20 then 35 leads to 0.8 and 0.45, and the second hit
    // reports only the band it lands in, not the 75 band it passed. 10 and 10 lead to 0.9 and 0.8,
    // both in the first band, so the second hit is silent.
    const Case cases[] = {
        {{20, 35}, {kMsgInitialDamage, kMsgBelow50}},
        {{30}, {kMsgBelow75}},
        {{80}, {kMsgCritical}},
        {{10, 10}, {kMsgInitialDamage}},
        {{100}, {kMsgDamaged}},
    };
    for (const Case& c : cases) {
        // Each row needs a ship at full health and an empty list of reports.
        restart();
        ShipRecord* ship = target();
        for (int hit : c.hits) shipDamage(ship, beamHit(hit));
        EXPECT_EQ(reportIds(), c.reports) << c.hits.size() << " " << c.hits[0];
    }
}

TEST_F(Damage, ImmunitiesAreResourcesOnly) {
    ShipRecord* ship = target();
    res->flags |= kResImmuneTorpedo;
    Hit torpedo = beamHit(10);
    torpedo.weaponKind = kWeaponTorpedo;
    shipDamage(ship, torpedo);
    EXPECT_EQ(res->health, 1.0f);
    // The system shares the area with the immune resource and still takes all 10 points.
    EXPECT_EQ(sys->damage, 10);
    // The same amount from a beam gets through, as the flag covers torpedoes only.
    shipDamage(ship, beamHit(10));
    EXPECT_FLOAT_EQ(res->health, 0.9f);
    res->flags |= kResImmuneDisabling;
    Hit disabling = beamHit(10);
    disabling.disabling = true;
    shipDamage(ship, disabling);
    EXPECT_FLOAT_EQ(res->health, 0.9f);
    EXPECT_EQ(resourceIsImmune(res, true), 1);
    // The second argument tells whether the hit is a disabling one. The torpedo flag is still set
    // here and does not count in this answer.
    EXPECT_EQ(resourceIsImmune(res, false), 0);
}

TEST_F(Damage, AnyPositiveDamageCostsASystemAPoint) {
    ShipRecord* ship = target();
    // Half of 1 is 0.5, which would be lost as a whole number, so a positive amount costs at least
    // one point.
    ship->damageModifier = 0.5f;
    damSysDefault(ship, sys, 1, false);
    EXPECT_EQ(sys->damage, 1);
    EXPECT_TRUE(sys->flags & kSysRepairQueued);
    damSysDefault(ship, sys, 0, false);
    EXPECT_EQ(sys->damage, 1);
    // Half of 40 is 20 points, more than the capacity of 10: the damage stops at the capacity and
    // the system is destroyed.
    damSysDefault(ship, sys, 40, false);
    EXPECT_EQ(sys->damage, 10);
    EXPECT_TRUE(sys->flags & kSysDestroyed);
}

TEST_F(Damage, DeathConditionsKillOrDisable) {
    struct Case {
        bool disabling;
        u32 state2;
        const char* expected;
    };
    // The second and third rows disable for different reasons: a disabling hit in one, a flag of
    // the ship in the other, where the hit itself is normal.
    const Case cases[] = {
        {false, 0, "shipKill"},
        {true, 0, "shipDisable"},
        {false, kShipDisableOnly, "shipDisable"},
    };
    for (const Case& c : cases) {
        restart();
        ShipRecord* ship = target();
        ship->state2 = c.state2;
        res->flags |= kResDeathCondition;
        // 100 takes the resource from full health to 0 in one hit, which triggers the death
        // condition.
        Hit hit = beamHit(100);
        hit.disabling = c.disabling;
        shipDamage(ship, hit);
        const bool killed = (ship->flags & kShipDying) != 0;
        const bool disabled = (ship->flags & kShipDisabled) != 0;
        EXPECT_EQ(killed ? "shipKill" : (disabled ? "shipDisable" : ""), std::string(c.expected));
        // A dead or disabled death condition is not queued for repair.
        EXPECT_FALSE(res->flags & kResRepairQueued);
    }
}

TEST_F(Damage, LostBlowupResourcesAreBlownOffByNormalDamageOnly) {
    // A ship with a model under a spread blast: a blow-off only marks the
    // resource for the next update.
    LwScene scene{};
    scene.root = objectCreate();
    for (bool disabling : {true, false}) {
        restart();
        ShipRecord* ship = target("Warp");
        // The scene is shared by both rounds and lent to each ship in turn; the ship does not own
        // it.
        ship->currentScene = &scene;
        ship->flags |= kShipBlowOffPending;
        res->flags |= kResBlowup;
        Hit hit = beamHit(100);
        hit.disabling = disabling;
        shipDamage(ship, hit);
        EXPECT_FALSE(resourceIsEnabled(res));
        // The resource is lost in both rounds, but only the normal hit marks it for the blow-off.
        EXPECT_EQ((res->flags & kResBlowOffPending) != 0, !disabling) << disabling;
        // The scene is a local variable, so the ship must let go of it before the next restart()
        // or the teardown deals with the ship.
        ship->currentScene = nullptr;
    }
    // Freed by the test that created it, once no ship points to the scene any more.
    objectFree(scene.root);
}

TEST_F(Damage, AreaZeroAndOutsideAreasRunOnlyTheCallbacks) {
    ShipRecord* ship = target();
    g_callbacks = 0;
    shipDamageCallback(countDamage);
    // Areas count from 1 and the ship has one: 0 means no area, 2 is past the end, and -1 is below
    // the range. Each still runs the callback once, which makes three.
    for (int area : {0, 2, -1}) shipDamage(ship, beamHit(50, area));
    EXPECT_EQ(g_callbacks, 3);
    EXPECT_EQ(res->health, 1.0f);
    EXPECT_EQ(sys->damage, 0);
    Hit blast = beamHit(50);
    blast.direct = false;
    shipDamage(ship, blast);  // a blast: no callback
    EXPECT_EQ(g_callbacks, 3);
}

TEST_F(Damage, AWeaponHitIsDirectABlastShareIsNotAndNeitherKeepsItsOwnArea) {
    ShipRecord* ship = target();
    g_callbacks = 0;
    shipDamageCallback(countDamage);
    // Without a polygon both land on area 0, whatever area the hit held.
    Hit share = beamHit(10);
    // Set against what shipBlastHit stands for: the callback stays silent, so the function clears
    // the flag itself.
    share.direct = true;
    shipBlastHit(ship, -1, nullptr, share);
    EXPECT_EQ(g_callbacks, 0);
    Hit hit = beamHit(10);
    // The opposite case: shipWeaponHit makes the hit direct although it came in as indirect, so
    // the callback runs.
    hit.direct = false;
    shipWeaponHit(ship, -1, nullptr, hit);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(res->health, 1.0f);
    EXPECT_EQ(sys->damage, 0);
}

TEST_F(Damage, HiddenShipsTakeNothing) {
    ShipRecord* ship = target();
    ShipRecord* attacker = makeShip("Raider");
    g_callbacks = 0;
    shipDamageCallback(countDamage);
    ship->flags |= kShipHidden;
    Hit raid = beamHit(50);
    // The message names the attacker; the second hit has none and is logged as from nobody.
    raid.attacker = attacker;
    shipDamage(ship, raid);
    shipDamage(ship, beamHit(50));
    // The hits stop before the callbacks, unlike a hit on area 0, which still runs them.
    EXPECT_EQ(g_callbacks, 0);
    EXPECT_EQ(res->health, 1.0f);
    EXPECT_TRUE(logHas("Hidden ship Test took damage from Raider\n"));
    EXPECT_TRUE(logHas("Hidden ship Test took damage from nobody\n"));
}

TEST_F(Damage, TheBlastGuardDamagesEachPartOnce) {
    ShipRecord* ship = target();
    res->flags |= kResBlastOnce;
    sys->flags |= kSysBlastOnce;
    Hit share = beamHit(10);
    share.weaponKind = kWeaponOther;
    share.direct = false;
    shipDamage(ship, share);
    shipDamage(ship, share);
    // The first share marks the resource with kResBlastHit, and the second passes it by: 0.9
    // remains, not 0.8.
    EXPECT_FLOAT_EQ(res->health, 0.9f);
    EXPECT_EQ(sys->damage, 10);
    EXPECT_TRUE(res->flags & kResBlastHit);
}

// ".dmg" files against a model of two parts (3 and 2 polygons).
class DamageFile : public ShipTest {
protected:
    // Builds a ship whose classDir and defName lead to the path that write() uses, so a change to
    // one needs the other. The part pointers go into the fixture's model array, which modelParts
    // points to, while the parts vector keeps the objects for freeing.
    ShipRecord* modelShip() {
        ShipRecord* ship = makeShip("Cutter");
        copyTextField(ship->classDir, "CUTTER");
        copyTextField(ship->defName, "cutter");
        shields = addResource(ship, "Shields");
        hull = addResource(ship, "Hull");
        engineering = systemCreate("Engineering", 10);
        shipAddSystem(ship, engineering);
        // The corners average to x = 1 and y = 1, with z = 0 for this part and 6 for the next,
        // which gives the centres checked later.
        parts.push_back(makePart(3, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}));
        parts.push_back(makePart(2, {{0, 0, 6}, {3, 0, 6}, {0, 3, 6}}));
        model[0] = parts[0];
        model[1] = parts[1];
        ship->modelParts = model;
        ship->modelPartCount = 2;
        return ship;
    }
    void write(const std::string& text) { dir.write("ships/CUTTER/cutter.dmg", text); }
    static std::string dmg(const shipwriter::DmgFile& file) { return shipwriter::writeDmg(file); }

    ShipResource* shields = nullptr;
    ShipResource* hull = nullptr;
    ShipSystem* engineering = nullptr;
    Object3D* model[2] = {};
};

// First the areas, each with its resources and systems, then the parts, each with its index and
// one area number per polygon. Polygon 1 of part 0 has the number 0 and so belongs to no area.
const shipwriter::DmgFile kGoodFile = {
    {{{"Shields", "Hull"}, {"Engineering"}}, {{"Hull", "Nowhere"}, {}}},
    {{0, {1, 0, 2}}, {1, {2, 2}}},
};

TEST_F(DamageFile, ReadsAreasPartsAndCentres) {
    ShipRecord* ship = modelShip();
    write(dmg(kGoodFile));
    setupDamageAreas(ship);
    ASSERT_EQ(ship->damageAreaCount, 2);
    EXPECT_EQ(ship->damageAreas[0].resourceCount, 2);
    EXPECT_EQ(ship->damageAreas[0].resources[1], hull);
    // A name that matches nothing keeps its slot as a null entry, so the count stays 2.
    EXPECT_EQ(ship->damageAreas[1].resources[1], nullptr);
    EXPECT_TRUE(logHas("setupDamageAreas: ship Cutter: Couldn't find location Nowhere\n"));
    EXPECT_EQ(objectGetPolyData(model[0], 2), 2u);
    EXPECT_EQ(objectGetPolyData(model[1], 1), 2u);
    // Hull: part 0 (polygons 0 and 2) and part 1 (both).
    ASSERT_EQ(hull->areaCount, 2);
    EXPECT_EQ(hull->areas[0].count, 2);
    EXPECT_FLOAT_EQ(hull->areas[0].centre.x, 1.0f);
    EXPECT_FLOAT_EQ(hull->areas[1].centre.z, 6.0f);
    ASSERT_EQ(shields->areaCount, 1);
    // Shields are in area 1 only, which is polygon 0 of part 0.
    EXPECT_EQ(shields->areas[0].count, 1);
    ASSERT_EQ(engineering->areaCount, 1);
    // A hit on polygon 2 of part 0 lands on area 2.
    hull->damage = damResDefault;
    shields->damage = damResDefault;
    // The hit's own area gives way to the polygon's.
    shipWeaponHit(ship, 2, model[0], beamHit(10, 1));
    EXPECT_FLOAT_EQ(hull->health, 0.9f);
    // Area 1 lists the Shields and area 2 does not: their full health shows that the area named in
    // the hit was not used.
    EXPECT_EQ(shields->health, 1.0f);
    shipBlastHit(ship, 1, model[0], beamHit(10, 2));  // area 0
    // Part 0 has no polygon 99. Such a hit counts as area 0, even though it came in naming area 2,
    // which holds the Hull.
    shipWeaponHit(ship, 99, model[0], beamHit(10, 2));
    EXPECT_FLOAT_EQ(hull->health, 0.9f);
}

TEST_F(DamageFile, MissingFileOrModelLoadsNothing) {
    ShipRecord* ship = modelShip();
    setupDamageAreas(ship);
    EXPECT_TRUE(logHas("setupDamageAreas: Couldn't open ships/CUTTER/cutter.dmg for read\n"));
    EXPECT_EQ(ship->damageAreaCount, 0);
    write(dmg(kGoodFile));
    // The file is valid now, but without a model not even its areas are loaded.
    ship->modelParts = nullptr;
    setupDamageAreas(ship);
    EXPECT_EQ(ship->damageAreaCount, 0);
}

TEST_F(DamageFile, DamagedFilesLoadWhatIsValid) {
    struct Case {
        const char* what;
        std::string text;
        int areas;
        int hullPolygons;  // polygons of part 0 that the hull holds
    };
    const std::string areaLines = "Resources: Hull\nSystems: Engineering\n";
    // For the part beyond the model, the two polygon lines of part 7 are still read, which keeps
    // part 0 in step and gives it all three. Six lines for a part of three polygons fill only
    // those three. With one area, the numbers 1, 2 and 9 leave one polygon, and -1, 1, 1 leave
    // two. The overlong line still makes an area, but its name no longer matches Hull.
    const Case cases[] = {
        {"area count beyond the file", "5\n" + areaLines, 1, 0},
        {"negative area count", "-3\n1\n0 3\n1\n1\n1\n", 0, 0},
        {"huge area count", "99999999\n" + areaLines, 0, 0},
        {"part beyond the model", "1\n" + areaLines + "2\n7 2\n1\n1\n0 3\n1\n1\n1\n", 1, 3},
        {"more polygons than the part", "1\n" + areaLines + "1\n0 6\n1\n1\n1\n1\n1\n1\n", 1, 3},
        {"area above the count", "1\n" + areaLines + "1\n0 3\n1\n2\n9\n", 1, 1},
        {"negative area", "1\n" + areaLines + "1\n0 3\n-1\n1\n1\n", 1, 2},
        {"polygon lines missing", "1\n" + areaLines + "1\n0 3\n1\n", 1, 1},
        {"bad part line", "1\n" + areaLines + "1\nzero\n1\n", 1, 0},
        {"overlong names line", "1\nResources: Hull" + std::string(2000, 'x') + "\nSystems:\n", 1,
         0},
        {"empty file", "", 0, 0},
    };
    for (const Case& c : cases) {
        restart();
        // restart() comes first, so that the old ship is gone before its parts are freed. The
        // vector must then be emptied, because modelShip() takes the new parts from positions 0
        // and 1.
        for (Object3D* part : parts) objectFree(part);
        parts.clear();
        ShipRecord* ship = modelShip();
        write(c.text);
        setupDamageAreas(ship);
        EXPECT_EQ(ship->damageAreaCount, c.areas) << c.what;
        // The Hull may have no entry at all, or a first entry for another part; both count as 0
        // polygons of part 0.
        const int held =
            hull->areaCount > 0 && hull->areas[0].part == model[0] ? hull->areas[0].count : 0;
        EXPECT_EQ(held, c.hullPolygons) << c.what;
    }
}

TEST_F(DamageFile, TheWriterChecksPartsAgainstTheModel) {
    std::string error;
    // In the text form a bar parts resources from systems, and a part line gives the index and
    // then the area of each polygon.
    const shipwriter::DmgFile file = shipwriter::parseDmgDescription(
        "# two areas\narea Shields, Hull | Engineering\narea Hull, Nowhere |\npart 0 1 0 2\npart 1 "
        "2 2\n",
        &error);
    ASSERT_EQ(error, "");
    // The written files are compared, so the parsed description has to match kGoodFile down to the
    // output.
    EXPECT_EQ(shipwriter::writeDmg(file), shipwriter::writeDmg(kGoodFile));
    EXPECT_EQ(shipwriter::checkDmgAgainstModel(file, {3, 2}), "");
    // The list holds the polygon count of each part. Here part 1 has three polygons against two in
    // the file; in the next check the model has no part 1 at all.
    EXPECT_NE(shipwriter::checkDmgAgainstModel(file, {3, 3}), "");
    EXPECT_NE(shipwriter::checkDmgAgainstModel(file, {3}), "");
    // Only the error text matters for an unknown keyword, so the returned file is dropped.
    shipwriter::parseDmgDescription("bogus 1\n", &error);
    EXPECT_NE(error, "");
}

}  // namespace
}  // namespace shiptest
