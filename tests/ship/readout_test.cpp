// Ship-resource readouts as tables: the level limit and link total, the
// readout of a resource and of one with sub-resources, the efficiency
// average (a hidden parent counts none), and setting a level.
#include <cmath>
#include <cstdint>
#include <string>

#include "ship/bridge/readout.h"
#include "ship/core/resource.h"
#include "support/reset_all.h"

namespace {

// The fixture owns one top resource and the generators made by link. Sub-resources are reached
// through their parent, and a second top resource has to be freed by the test that makes it.
class ReadoutTest : public testsupport::ModuleTest {
protected:
    // The resource goes before the generators its links lead to. Tests that free things themselves
    // must reset the pointer and clear the vector, or they would be freed twice here; resourceFree
    // is then called with null.
    void TearDown() override {
        resourceFree(resource);
        for (ShipGenerator* g : generators) generatorFree(g);
        ModuleTest::TearDown();
    }
    // A generator of `output` units at `rate` with `inUse` taken, linked
    // to the resource with `linkFlags`, the link's maximum and supply.
    PowerLink* link(ShipResource* r, i32 output, i32 inUse, float rate, u16 linkFlags, i32 maximum,
                    i32 supply) {
        // Stored in the vector right away, so TearDown frees the generator even when a test stops
        // early.
        ShipGenerator* g = generatorCreate("gen", output, rate, 4, nullptr);
        generators.push_back(g);
        PowerLink* l = generatorAddLink(g, maximum, 0);
        resourceAttachLink(r, l, 0);
        // Set after the attaching, so that the flags and supply given by the caller are the ones
        // that stand.
        l->flags = linkFlags;
        l->supply = supply;
        g->unitsInUse = inUse;
        return l;
    }
    // The flags are written directly, so a resource counts as on without going through the turning
    // on and its demand for power.
    ShipResource* make(const char* name, i32 capacity, u32 flags) {
        ShipResource* r = resourceCreate(name, capacity, 1.0f, 4, 0, nullptr, nullptr);
        r->flags = flags;
        return r;
    }

    ShipResource* resource = nullptr;
    std::vector<ShipGenerator*> generators;
};

// Both constants include the connected bit; the table below uses the bare kLinkPrimary for a link
// that is not connected.
constexpr u16 kPrimary = kLinkConnected | kLinkPrimary;
constexpr u16 kSecondary = kLinkConnected | kLinkSecondary;

// The limit is the generator's spare units times its rate, plus the supplies of the links, capped
// by the sum of their maxima. So 100 - 40 = 60, times 0.5, gives 30, and supplies of 5 and 3 make
// it 38. With a secondary link its own (100 - 90) x 0.5 = 5 counts in place of the primary's 100.
TEST_F(ReadoutTest, LevelLimitsAndLinkTotals) {
    struct LinkSpec {
        i32 output, inUse;
        float rate;
        u16 flags;
        i32 maximum, supply;
    };
    // total sums the maxima of all links, powered only those of the connected ones. The last case
    // shows the difference: 1000 against 0, while the supply of 4 still counts towards the limit.
    // Two maxima of two billion would sum to four billion, beyond INT32_MAX, and are held there.
    struct Case {
        const char* what;
        std::vector<LinkSpec> links;
        i32 limit, total, powered;
    } cases[] = {
        {"no links", {}, 0, 0, 0},
        {"100, 40, 0.5 gives 30 before reserves",
         {{100, 40, 0.5f, kPrimary, 1000, 0}},
         30,
         1000,
         1000},
        {"reserves are added",
         {{100, 40, 0.5f, kPrimary, 1000, 5}, {10, 10, 1.0f, kLinkConnected, 7, 3}},
         38,
         1007,
         1007},
        {"the total caps the limit", {{100, 0, 1.0f, kPrimary, 20, 0}}, 20, 20, 20},
        {"a secondary link replaces the primary's spare",
         {{100, 0, 1.0f, kPrimary, 1000, 0}, {100, 90, 0.5f, kSecondary, 1000, 0}},
         5,
         2000,
         2000},
        {"maxima of two billion each: the sums are held to 32 bits",
         {{100, 0, 1.0f, kPrimary, 2000000000, 0}, {100, 0, 1.0f, kLinkConnected, 2000000000, 0}},
         100,
         INT32_MAX,
         INT32_MAX},
        {"a link that is not connected sets nothing but counts",
         {{100, 0, 1.0f, kLinkPrimary, 1000, 4}},
         4,
         1000,
         0},
    };
    for (const Case& c : cases) {
        // The capacity of 50 does not enter the limit: one case expects 100.
        resource = make("Impulse", 50, kResOn);
        for (const LinkSpec& l : c.links)
            link(resource, l.output, l.inUse, l.rate, l.flags, l.maximum, l.supply);
        EXPECT_EQ(getResourceLevelLimit(resource), c.limit) << c.what;
        EXPECT_EQ(sumResourceLinks(resource), c.total) << c.what;
        // Started at -1, a value no case expects, so an output that is never written shows up.
        // Outputs that are not wanted are passed as null.
        i32 limit = -1, powered = -1, spare = -1;
        getResourceReadout(resource, nullptr, nullptr, &powered, &limit, &spare);
        EXPECT_EQ(limit, c.limit) << c.what;
        EXPECT_EQ(powered, c.powered) << c.what;
        EXPECT_EQ(spare, 0) << c.what;
        // Freed and reset in every round, so that the next case starts without links and TearDown
        // finds nothing to free again.
        resourceFree(resource);
        resource = nullptr;
        for (ShipGenerator* g : generators) generatorFree(g);
        generators.clear();
    }
}

// Once there are sub-resources, the values come from those that are on, and the parent's own are
// ignored. Levels 10 and 5 average 7.5, read as 7; requests 12 and 7 give 9, capacities 20 and 9
// give 14. The two billion case needs a sum wider than 32 bits.
TEST_F(ReadoutTest, ReadoutsAsATable) {
    struct Sub {
        u32 flags;
        i32 current, requested, capacity;
    };
    struct Case {
        const char* what;
        u32 flags;  // of the resource itself
        std::vector<Sub> subs;
        i32 result, requested, capacity;
    } cases[] = {
        {"on, no subs: its own values", kResOn, {}, 7, 9, 11},
        {"off, no subs: requested and capacity 0", 0, {}, 7, 0, 0},
        {"two subs, one on at 10, reads 10",
         kResOn,
         {{kResOn, 10, 12, 20}, {0, 4, 6, 8}},
         10,
         12,
         20},
        {"two on: averages, truncated",
         kResOn,
         {{kResOn, 10, 12, 20}, {kResOn, 5, 7, 9}},
         7,
         9,
         14},
        {"none on: all 0", kResOn, {{0, 10, 12, 20}, {0, 5, 7, 9}}, 0, 0, 0},
        {"values of two billion average without overflow",
         kResOn,
         {{kResOn, 2000000000, 2000000000, 2000000000},
          {kResOn, 2000000000, 2000000000, 2000000000}},
         2000000000,
         2000000000,
         2000000000},
    };
    for (const Case& c : cases) {
        resource = make("Shields", 11, c.flags);
        // The resource's own values are 7 current, 9 requested and 11 capacity, as the first case
        // reads them back.
        resource->currentLevel = 7;
        resource->level = 9;
        for (const Sub& s : c.subs) {
            ShipResource* sub = make("Shield section", s.capacity, s.flags);
            sub->currentLevel = s.current;
            sub->level = s.requested;
            // From here the sub belongs to the parent; only the parent is freed below.
            resourceAddSubResource(resource, sub);
        }
        i32 requested = -1, capacity = -1;
        EXPECT_EQ(getResourceReadout(resource, &requested, &capacity, nullptr, nullptr, nullptr),
                  c.result)
            << c.what;
        EXPECT_EQ(requested, c.requested) << c.what;
        EXPECT_EQ(capacity, c.capacity) << c.what;
        resourceFree(resource);
        resource = nullptr;
    }
    // Without a resource the result is -1, and null is accepted for all outputs at once.
    EXPECT_EQ(getResourceReadout(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// Healths of 0.5 and 1.0 average 0.75. Under a hidden parent no sub is counted, and the division
// by a count of 0 has to be avoided.
TEST_F(ReadoutTest, EfficiencyAverages) {
    struct Case {
        const char* what;
        u32 parentFlags;
        float first, second;  // healths of two sub-resources that are on
        float expected;
    } cases[] = {
        {"the average of the subs", kResOn, 0.5f, 1.0f, 0.75f},
        {"a hidden parent counts none: 0, not 0 / 0", kResOn | kResHidden, 0.5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        resource = make("Shields", 0, c.parentFlags);
        for (float health : {c.first, c.second}) {
            ShipResource* sub = make("Shield section", 0, kResOn);
            sub->health = health;
            resourceAddSubResource(resource, sub);
        }
        const float e = getResourceEfficiency(resource);
        // Checked on its own so that a division of 0 by 0 is named as such in the failure.
        EXPECT_FALSE(std::isnan(e)) << c.what;
        EXPECT_FLOAT_EQ(e, c.expected) << c.what;
        resourceFree(resource);
        resource = nullptr;
    }
    resource = make("Sensors", 0, kResOn);
    resource->health = 0.25f;
    EXPECT_FLOAT_EQ(getResourceEfficiency(resource), 0.25f);  // no subs: its own
    // A null resource gives 0 here, unlike the readout's -1.
    EXPECT_EQ(getResourceEfficiency(nullptr), 0.0f);
}

// All capacities are 0, yet levels of 30 and 40 are reached, so what holds a level here is the
// links' maximum and not the capacity.
TEST_F(ReadoutTest, SettingALevelReachesTheSubsThatAreOn) {
    resource = make("Shields", 0, kResOn);
    ShipResource* on = make("Fore", 0, kResOn);
    ShipResource* off = make("Aft", 0, 0);
    resourceAddSubResource(resource, on);
    resourceAddSubResource(resource, off);
    for (ShipResource* sub : {on, off}) {
        // A maximum of 100 leaves room for 30, and the start at 10 makes a level that was not
        // touched easy to tell.
        link(sub, 1000, 0, 1.0f, kPrimary, 100, 0);
        sub->level = sub->currentLevel = 10;
    }
    setResourceLevel(resource, 30);
    EXPECT_EQ(on->level, 30);
    EXPECT_EQ(on->currentLevel, 30);  // follows while on
    EXPECT_EQ(off->level, 10);
    // Without subs the resource's own level moves, held to what its links carry.
    ShipResource* single = make("Impulse", 0, kResOn);
    link(single, 1000, 0, 1.0f, kPrimary, 40, 0);
    // 70 is asked for, but the link carries at most 40.
    setResourceLevel(single, 70);
    EXPECT_EQ(single->level, 40);
    // Freed by hand, because the fixture's pointer still holds "Shields" and TearDown frees only
    // that.
    resourceFree(single);
}

}  // namespace
