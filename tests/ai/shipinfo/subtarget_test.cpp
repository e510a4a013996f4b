// Target ids, harm weights and sub-target records on ships built in code:
// names matched without regard to case, the weights of every ship type,
// lookups that check both ends of the ship's lists, validity and health.
#include "ai/shipinfo/subtarget.h"
#include "krx/core/textfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "built_ship.h"
#include "engine3d/object.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

using aitest::AITest;

class SubtargetTest : public AITest {};

// Ids are found by name. The ship's own primary and secondary weapon names stand for 3 and 2,
// while the other names are fixed. An unknown name gives 0 and one log line with the name of the
// part and of the ship.
TEST_F(SubtargetTest, ResourceAndSystemIdsAsATable) {
    ShipRecord ship{};
    copyTextField(ship.name, "Idler");
    copyTextField(ship.primaryName, "Lances");
    copyTextField(ship.secondaryName, "Darts");
    struct Case {
        const char* name;
        // Picks the function to call. The two accept different names: Helm fails as a resource and
        // Transporter as a system.
        bool system;
        int id;
        const char* line;  // nullptr: nothing printed
    };
    // The weapon names come from this ship's record, so "Zeltors" is unknown here: its primary
    // weapon is called "Lances".
    const Case cases[] = {
        {"Shields", false, 1, nullptr},
        // The weapons by the ship's own names, in any case.
        {"darts", false, 2, nullptr},
        {"LANCES", false, 3, nullptr},
        {"Zeltors", false, 0, "TargetID unknown for resource Zeltors on Idler\n"},
        {"hull", false, 6, nullptr},
        {"Life Support", false, 9, nullptr},
        // Both spellings of the tractor beam.
        {"tractor", false, 12, nullptr},
        {"TRACTOR BEAM", false, 12, nullptr},
        {"Disabler", false, 19, nullptr},
        {"Gizmo", false, 0, "TargetID unknown for resource Gizmo on Idler\n"},
        {"engineering", true, 18, nullptr},
        {"Navigation", true, 14, nullptr},
        // A resource's name is not a system's.
        {"Transporter", true, 0, "TargetID unknown for system Transporter on Idler\n"},
        {"Helm", false, 0, "TargetID unknown for resource Helm on Idler\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the comparison below sees only what this row printed.
        testsupport::clearDebugLog();
        if (c.system) {
            ShipSystem system{};
            copyTextField(system.name, c.name);
            EXPECT_EQ(SystemTargetId(&ship, &system), c.id) << c.name;
        } else {
            ShipResource resource{};
            copyTextField(resource.name, c.name);
            EXPECT_EQ(ResourceTargetId(&ship, &resource), c.id) << c.name;
        }
        EXPECT_EQ(testsupport::debugLog(), c.line ? c.line : "") << c.name;
    }
}

// The weights are ready after construction and are indexed by target id, so 6 is the hull here as
// in the id table. SetForTarget sets the ship type but must leave the weights as they were.
TEST_F(SubtargetTest, WeightsAreTheSameForEveryTarget) {
    HarmWeights weights;
    EXPECT_EQ(weights.count, 20);
    // Stops the test on a wrong size, since the lines below index up to 19.
    ASSERT_EQ(weights.weights.size(), 20u);
    EXPECT_EQ(weights.weights[0], 0.0);   // unknown part
    EXPECT_EQ(weights.weights[6], 2.1);   // hull
    EXPECT_EQ(weights.weights[10], 3.0);  // cloak
    EXPECT_EQ(weights.weights[19], 0.0);  // disabler
    // A copy, not a reference, so that a change made by SetForTarget would show.
    const std::vector<double> before = weights.weights;
    ShipRecord target{};
    for (const char* name : {"Skei", "KVS Vestrane", "Nobody"}) {
        copyTextField(target.name, name);
        weights.SetForTarget(&target);
        EXPECT_EQ(weights.weights, before) << name;
    }
    copyTextField(target.name, "orbec cruiser");
    weights.SetForTarget(&target);
    EXPECT_EQ(weights.shipType, 3);
    EXPECT_EQ(ShipTypeIdFromClass(nullptr), 0);
}

// A ship with resources 0 "Hull" (sub-resource 0 "Hull Body") and 1
// "Cloak", systems 0 "Helm" and 1 "Science" (flag 0x20), two shield
// sections; each part has one damage area on a part of 4 polygons.
class SubtargetShipTest : public SubtargetTest {
protected:
    void SetUp() override {
        SubtargetTest::SetUp();
        copyTextField(ship.name, "Target");
        part.polygonCount = 4;
        part.polygons = polygons;
        // The centres lie at x = 0, 1, 2 and 3, so an aim point shows which polygon was used.
        for (int i = 0; i < 4; ++i) polygons[i].centre = {static_cast<float>(i), 0, 0};
        // The areas share one part and differ only in their address, so the lookup test compares
        // pointers.
        for (PartArea* a : {&hullArea, &bodyArea, &cloakArea, &helmArea, &scienceArea})
            *a = PartArea{&part, {0, 0, 0}, nullptr, 0};
        named(hull, "Hull", &hullArea);
        named(body, "Hull Body", &bodyArea);
        named(cloak, "Cloak", &cloakArea);
        // The ship's records keep raw pointers into these vectors. Fill each vector before taking
        // data(), and do not add to it afterwards, or a reallocation would leave the ship with a
        // dangling list.
        bodyList = {&body};
        hull.subResources = bodyList.data();
        hull.subCount = 1;
        body.parent = &hull;
        resources = {&hull, &cloak};
        ship.resources = resources.data();
        ship.resourceCount = 2;
        copyTextField(helm.name, "Helm");
        copyTextField(science.name, "Science");
        helm.areas = &helmArea;
        science.areas = &scienceArea;
        helm.areaCount = science.areaCount = 1;
        // With a strength of 10, each point of damage takes 0.1 off the health.
        helm.capacity = science.capacity = 10;
        science.flags = 0x20;
        systems = {&helm, &science};
        ship.systems = systems.data();
        ship.systemCount = 2;
        // The order differs from the resource list on purpose of the checks: Hull is resource 0
        // but shield section 1, so mixing up the two indices shows.
        shields = {&cloak, &hull};
        ship.shieldSections = shields.data();
        ship.shieldSectionCount = 2;
    }
    // Gives full health and a single area, which makes 0 the only area index in range.
    static void named(ShipResource& r, const char* name, PartArea* area) {
        copyTextField(r.name, name);
        r.health = 1.0f;
        r.areas = area;
        r.areaCount = 1;
    }
    // Kind 1 indexes the ship's resources and kind 2 its systems. A sub-index of -1 means the part
    // itself, and a shield of -1 means none. For example, make(1, 0, 0, 6, 0, 3, 1) is resource 0,
    // Hull, with its sub-resource 0, Hull Body, id 6, area 0, polygon 3 and shield section 1.
    static Subtarget make(int kind, int part, int sub, int id, int area, int polygon, int shield) {
        Subtarget s;
        s.kind = kind;
        s.partIndex = part;
        s.subIndex = sub;
        s.targetId = id;
        s.areaIndex = area;
        s.polygon = polygon;
        s.shieldIndex = shield;
        return s;
    }

    // GoogleTest builds a new fixture for each test, so tests may change these records without
    // affecting one another.
    ShipRecord ship{};
    Object3D part{};
    Polygon3D polygons[4]{};
    PartArea hullArea{}, bodyArea{}, cloakArea{}, helmArea{}, scienceArea{};
    ShipResource hull{}, body{}, cloak{};
    ShipSystem helm{}, science{};
    std::vector<ShipResource*> bodyList, resources, shields;
    std::vector<ShipSystem*> systems;
};

// A part index of -1 passes only together with id 19, and then the area and polygon are not
// checked. For the sub-index and the shield, -1 means none. Anything lower fails.
TEST_F(SubtargetShipTest, ValidityAsATable) {
    struct Case {
        const char* name;
        Subtarget s;
        int valid;
        const char* line;
    };
    // Limits are tested on both sides: of 4 polygons, index 3 passes and 4 fails; of 2 shield
    // sections, 1 passes and 2 fails. A failing row keeps its other values in range, so that it
    // fails for the reason it names.
    const Case cases[] = {
        {"hull body polygon 3", make(1, 0, 0, 6, 0, 3, 1), 1, nullptr},
        {"cloak itself", make(1, 1, -1, 10, 0, 0, -1), 1, nullptr},
        // Part -1: valid with id 19 whatever the area and polygon...
        {"no part, id 19", make(1, -1, 77, 19, 99, 99, -1), 1, nullptr},
        // ...but not with id 20.
        {"no part, id 20", make(1, -1, -1, 20, 0, 0, -1), 0, nullptr},
        {"part past the list", make(1, 2, -1, 6, 0, 0, -1), 0, nullptr},
        {"part below -1", make(1, -2, -1, 6, 0, 0, -1), 0, nullptr},
        {"sub-resource past the list", make(1, 0, 1, 6, 0, 0, -1), 0, nullptr},
        {"sub-resource below -1", make(1, 0, -2, 6, 0, 0, -1), 0, nullptr},
        {"shield past the list", make(1, 0, 0, 6, 0, 0, 2), 0, nullptr},
        {"shield below -1", make(1, 0, 0, 6, 0, 0, -2), 0, nullptr},
        {"area past the list", make(1, 0, 0, 6, 1, 0, -1), 0, nullptr},
        {"polygon past the part", make(1, 0, 0, 6, 0, 4, -1), 0, nullptr},
        {"negative id", make(1, 0, 0, -1, 0, 0, -1), 0, nullptr},
        {"helm", make(2, 0, -1, 15, 0, 2, 0), 1, nullptr},
        // A system sub-index below -1 is told.
        {"system sub-index -2", make(2, 0, -2, 15, 0, 2, 0), 0, "Bad system SubIndex (-2)!\n"},
        // A system with flag 0x20 is never aimed at.
        {"flagged system", make(2, 1, -1, 16, 0, 2, 0), 0, nullptr},
        {"system past the list", make(2, 2, -1, 15, 0, 0, -1), 0, nullptr},
        {"no system, id 19", make(2, -1, -1, 19, 5, 5, -1), 1, nullptr},
        {"kind 3", make(3, 0, -1, 6, 0, 0, -1), 0, nullptr},
    };
    for (const Case& c : cases) {
        testsupport::clearDebugLog();
        EXPECT_EQ(SubtargetIsValid(c.s, &ship), c.valid) << c.name;
        // A bad sub-index prints a line only for a system; the same value on a resource fails
        // silently.
        EXPECT_EQ(testsupport::debugLog(), c.line ? c.line : "") << c.name;
    }
}

// The lookups check indices only and do not ask whether the sub-target is valid. Science carries
// flag 0x20 and fails the validity test, yet its part and area are found here.
TEST_F(SubtargetShipTest, LookupsCheckBothEndsOfTheLists) {
    struct Case {
        const char* name;
        Subtarget s;
        // Untyped, because a part is either a ShipResource or a ShipSystem.
        const void* part;
        const PartArea* area;
    };
    const Case cases[] = {
        {"hull body", make(1, 0, 0, 6, 0, 0, -1), &body, &bodyArea},
        {"hull itself", make(1, 0, -1, 6, 0, 0, -1), &hull, &hullArea},
        {"resource past the list", make(1, 2, -1, 6, 0, 0, -1), nullptr, nullptr},
        {"negative resource", make(1, -1, -1, 19, 0, 0, -1), nullptr, nullptr},
        {"sub-resource past the list", make(1, 0, 3, 6, 0, 0, -1), nullptr, nullptr},
        {"area past the list", make(1, 1, -1, 10, 1, 0, -1), &cloak, nullptr},
        {"negative area", make(1, 1, -1, 10, -1, 0, -1), &cloak, nullptr},
        {"science", make(2, 1, -1, 16, 0, 0, -1), &science, &scienceArea},
        {"system past the list", make(2, 5, -1, 16, 0, 0, -1), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubtargetPart(c.s, &ship), c.part) << c.name;
        EXPECT_EQ(SubtargetArea(c.s, &ship), c.area) << c.name;
        Vector3d point(7, 7, 7);
        // Success depends on the area, not on the part: Cloak with area 1 has a part but gives no
        // aim point.
        EXPECT_EQ(SubtargetAimPoint(c.s, &ship, point), c.area ? 1 : 0) << c.name;
    }
    // Only the exact part counts. Aiming at Hull Body is not aiming at its parent Hull, and a
    // system target has no resource at all.
    EXPECT_EQ(SubtargetHasResource(make(1, 0, 0, 6, 0, 0, -1), &ship, &body), 1);
    EXPECT_EQ(SubtargetHasResource(make(1, 0, 0, 6, 0, 0, -1), &ship, &hull), 0);
    EXPECT_EQ(SubtargetHasResource(make(2, 0, -1, 15, 0, 0, -1), &ship, &hull), 0);
}

// The selected record names its part by pointer while a sub-target uses indices, so a match goes
// through the ship's lists.
TEST_F(SubtargetShipTest, MatchesTheSelectedSubtarget) {
    SubtargetRecord selected{kSubtargetResource, &body, 0};
    EXPECT_EQ(SubtargetMatches(make(1, 0, 0, 6, 0, 0, -1), &ship, &selected), 1);
    EXPECT_EQ(SubtargetMatches(make(1, 0, -1, 6, 0, 0, -1), &ship, &selected), 0);
    selected = SubtargetRecord{kSubtargetSystem, &helm, 0};
    EXPECT_EQ(SubtargetMatches(make(2, 0, -1, 15, 0, 0, -1), &ship, &selected), 1);
    // Hull is resource 0 just as Helm is system 0, so equal indices of different kinds must not
    // match.
    EXPECT_EQ(SubtargetMatches(make(1, 0, -1, 6, 0, 0, -1), &ship, &selected), 0);
    EXPECT_EQ(SubtargetMatches(make(2, 0, -1, 15, 0, 0, -1), &ship, nullptr), 0);
}

TEST_F(SubtargetShipTest, HealthAsATable) {
    struct Case {
        const char* name;
        Subtarget s;
        float resourceHealth;
        int systemDamage;
        double health;
    };
    // A resource's health is read as stored. A system's is 1 - damage / strength, held between 0
    // and 1: damage 4 of 10 gives 0.6, 15 would give -0.5 and becomes 0, and -5 would give 1.5 and
    // becomes 1.
    const Case cases[] = {
        {"resource", make(1, 1, -1, 10, 0, 0, -1), 0.25f, 0, 0.25},
        {"system", make(2, 0, -1, 15, 0, 0, -1), 1.0f, 4, 0.6},
        // Damage past the strength is limited to 0.
        {"system overdamaged", make(2, 0, -1, 15, 0, 0, -1), 1.0f, 15, 0.0},
        // Repairs below 0 damage are limited to 1.
        {"system below 0 damage", make(2, 0, -1, 15, 0, 0, -1), 1.0f, -5, 1.0},
        {"missing part", make(1, 9, -1, 10, 0, 0, -1), 1.0f, 0, 0.0},
        {"kind 3", make(3, 0, -1, 10, 0, 0, -1), 1.0f, 0, 0.0},
    };
    for (const Case& c : cases) {
        // Both values are set on each row, so none is left over from the row before.
        cloak.health = c.resourceHealth;
        helm.damage = c.systemDamage;
        EXPECT_DOUBLE_EQ(SubtargetHealth(c.s, &ship), c.health) << c.name;
    }
    // A system without strength counts as destroyed.
    helm.capacity = 0;
    // The damage is 0 after the last row, so dividing by the strength would be 0 / 0. The
    // resulting NaN equals nothing and would fail this check.
    EXPECT_EQ(SubtargetHealth(make(2, 0, -1, 15, 0, 0, -1), &ship), 0.0);
}

TEST_F(SubtargetShipTest, AimPointAndShield) {
    // Part at (100, 0, 0) in the ship's frame; the ship at (0, 0, 50).
    part.position = {100, 0, 0};
    // With identity orientations for the part and the ship, the transforms only shift points, and
    // the expected results are plain sums.
    matIdentity(&part.orientation);
    Object3D own{};
    matIdentity(&own.orientation);
    own.position = {0, 0, 50};
    ship.object = &own;
    Vector3d point;
    // The polygon's centre goes from the part's frame to the ship's and then to the world: (3, 0,
    // 0) + (100, 0, 0) + (0, 0, 50) = (103, 0, 50).
    ASSERT_EQ(SubtargetAimPoint(make(1, 0, 0, 6, 0, 3, -1), &ship, point), 1);
    EXPECT_EQ(point, Vector3d(103, 0, 50));
    // An area without polygons: the part's origin.
    part.polygons = nullptr;
    // The polygon count is still 4, so the missing list itself has to be noticed; index 3 alone
    // looks valid.
    AreaPolygonCentre(&ship, &bodyArea, 3, point);
    EXPECT_EQ(point, Vector3d(100, 0, 50));
    // Without an area: the ship's origin.
    AreaPolygonCentre(&ship, nullptr, 3, point);
    EXPECT_EQ(point, Vector3d(0, 0, 50));

    Subtarget s = make(1, 0, 0, 6, 0, 0, -1);
    // The shield is given as a resource and stored as its index in the ship's sections, here 1 for
    // Hull. A null resource clears the index to -1.
    s.SetShield(&ship, &hull);
    EXPECT_EQ(s.shieldIndex, 1);
    s.SetShield(&ship, nullptr);
    EXPECT_EQ(s.shieldIndex, -1);
}

}  // namespace
