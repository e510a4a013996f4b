// The index lookups of a ship's parts: top-level resources before
// sub-resources, the first owner of a shared sub-resource, null parts that
// print nothing and leave the outputs, parts the ship does not hold.
#include "ai/shipinfo/lookup.h"
#include "krx/core/textfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

using aitest::AITest;

// Resources 0 "A" (sub-resources X and Y) and 1 "B" (sub-resources Y and
// A), systems 0 "Helm" and 1 "Science", shield sections 0 X and 1 B.
class LookupTest : public AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        copyTextField(ship.name, "Looker");
        for (ShipResource* r : {&a, &b, &x, &y, &stranger}) r->health = 1.0f;
        aSubs = {&x, &y};
        bSubs = {&y, &a};
        a.subResources = aSubs.data();
        a.subCount = 2;
        b.subResources = bSubs.data();
        b.subCount = 2;
        resources = {&a, &b};
        ship.resources = resources.data();
        ship.resourceCount = 2;
        systems = {&helm, &science};
        ship.systems = systems.data();
        ship.systemCount = 2;
        shields = {&x, &b};
        ship.shieldSections = shields.data();
        ship.shieldSectionCount = 2;
    }

    ShipRecord ship{};
    ShipResource a{}, b{}, x{}, y{}, stranger{};
    ShipSystem helm{}, science{}, lostSystem{};
    std::vector<ShipResource*> aSubs, bSubs, resources, shields;
    std::vector<ShipSystem*> systems;
};

TEST_F(LookupTest, FindsResourcesAsATable) {
    struct Case {
        const char* name;
        ShipResource* resource;
        int result, index, sub;
        const char* line;  // nullptr: nothing printed
    };
    const Case cases[] = {
        // A top-level resource, with sub-resource index -1.
        {"top level", &b, 1, 1, -1, nullptr},
        // A sub-resource under its owner.
        {"sub-resource", &x, 1, 0, 0, nullptr},
        // Listed under A and under B: the first owner in list order.
        {"under two parents", &y, 1, 0, 1, nullptr},
        // A is also B's sub-resource: the top level wins.
        {"top level and sub-resource", &a, 1, 0, -1, nullptr},
        // Not held: both outputs -1 and the line.
        {"not found", &stranger, 0, -1, -1, "Resource not found for ship Looker\n"},
        // Null: -1, outputs untouched (7, 8), nothing printed.
        {"null", nullptr, -1, 7, 8, nullptr},
    };
    for (const Case& c : cases) {
        testsupport::clearDebugLog();
        int index = 7, sub = 8;
        EXPECT_EQ(FindResourceIndex(&ship, c.resource, index, sub), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(sub, c.sub) << c.name;
        EXPECT_EQ(testsupport::debugLog(), c.line ? c.line : "") << c.name;
    }
}

TEST_F(LookupTest, FindsSystemsAndShieldsAsATable) {
    struct Case {
        const char* name;
        ShipSystem* system;
        int result, index;
        const char* line;
    };
    const Case cases[] = {
        {"second system", &science, 1, 1, nullptr},
        {"not found", &lostSystem, 0, -1, "System not found for ship Looker\n"},
        // Null leaves the output as it was.
        {"null", nullptr, -1, 9, nullptr},
    };
    for (const Case& c : cases) {
        testsupport::clearDebugLog();
        int index = 9;
        EXPECT_EQ(FindSystemIndex(&ship, c.system, index), c.result) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(testsupport::debugLog(), c.line ? c.line : "") << c.name;
    }

    struct ShieldCase {
        const char* name;
        ShipResource* shield;
        int index;
        const char* line;
    };
    const ShieldCase shieldCases[] = {
        {"first section", &x, 0, nullptr},
        {"second section", &b, 1, nullptr},
        {"not a section", &y, -1, "Shield not found for ship Looker\n"},
        {"null", nullptr, -1, nullptr},
    };
    for (const ShieldCase& c : shieldCases) {
        testsupport::clearDebugLog();
        EXPECT_EQ(FindShieldIndex(&ship, c.shield), c.index) << c.name;
        EXPECT_EQ(testsupport::debugLog(), c.line ? c.line : "") << c.name;
    }
}

TEST_F(LookupTest, AShipWithoutShieldsReportsEveryShield) {
    ship.shieldSections = nullptr;
    ship.shieldSectionCount = 0;
    EXPECT_EQ(FindShieldIndex(&ship, &x), -1);
    EXPECT_EQ(FindShieldIndex(&ship, &b), -1);
    EXPECT_EQ(testsupport::debugLog(),
              "Shield not found for ship Looker\nShield not found for ship Looker\n");
}

TEST_F(LookupTest, AShipWithoutResourcesFindsNone) {
    ship.resources = nullptr;
    ship.resourceCount = 0;
    int index = 3, sub = 4;
    EXPECT_EQ(FindResourceIndex(&ship, &a, index, sub), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(sub, -1);
    EXPECT_TRUE(logged("Resource not found for ship Looker\n"));
}

}  // namespace
