// The ship record and list: walks, callbacks, the defaults of a new ship,
// rotation clamping, velocity changes, placement, the catalogue accessors
// and the range bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "aimath/travel.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "ship/core/range.h"
#include "ship/ship.h"
#include "ship_fixture.h"
#include "upper_fake.h"

namespace shiptest {
namespace {

using ShipList = ShipTest;

// Holds the ships handed to seeShip in call order, repeats included. It lives at file level
// because seeShip captures nothing, so it outlasts a single test and has to be cleared before each
// run that is counted.
std::vector<ShipRecord*> g_seenShips;
void seeShip(ShipRecord* ship) { g_seenShips.push_back(ship); }

// Null stands for both ends of the list: shipGetNext(nullptr) gives the first ship, and
// shipGetNext of the last ship gives null. New ships join at the tail, so the forward walk is a,
// b, c in order of creation.
TEST_F(ShipList, WalksEmptyOneAndManyShips) {
    EXPECT_EQ(shipGetNext(nullptr), nullptr);
    EXPECT_EQ(shipGetPrev(nullptr), nullptr);
    ShipRecord* a = makeShip("A");
    EXPECT_EQ(shipGetNext(nullptr), a);
    EXPECT_EQ(shipGetNext(a), nullptr);
    ShipRecord* b = makeShip("B");
    ShipRecord* c = makeShip("C");
    std::vector<ShipRecord*> forward, backward;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) forward.push_back(s);
    for (ShipRecord* s = shipGetPrev(nullptr); s; s = shipGetPrev(s)) backward.push_back(s);
    EXPECT_EQ(forward, (std::vector<ShipRecord*>{a, b, c}));
    EXPECT_EQ(backward, (std::vector<ShipRecord*>{c, b, a}));
    // Unlinking joins the neighbours a and c directly. The test does not touch b again, whereas c
    // can still be read after shipDelete, which only marks it.
    shipUnlinkAndRelease(b);
    EXPECT_EQ(shipGetNext(a), c);
    EXPECT_EQ(shipGetPrev(c), a);
    shipDelete(c);
    EXPECT_TRUE(c->flags & kShipDeleted);
}

// Every write of a radius moves the notice, whatever it writes: a value,
// the same value, another record's radius, a radius kept aside; reads do
// not, and a radius reads back as written.
TEST_F(ShipList, EveryWriteOfARadiusIsNoticed) {
    ShipRecord* a = makeShip("A");
    ShipRecord* b = makeShip("B");
    // The writes run in this order on shared records: the first leaves 12.5 in a, and the last two
    // carry it over to b, which held NaN until then.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"a value", [&] { a->radius = 12.5f; }},
        {"the same value", [&] { a->radius = 12.5f; }},
        {"zero", [&] { b->radius = 0.0f; }},
        {"not a number", [&] { b->radius = NAN; }},
        {"another record's radius", [&] { b->radius = a->radius; }},
        {"a copied radius field",
         [&] {
             // Assigning one ShipRadius to another goes through copy assignment and not through
             // assignment from a float, so that path has to move the version as well.
             ShipRadius r = a->radius;
             b->radius = r;
         }},
    };
    // The version is read afresh before each write and only has to grow, so a write may advance it
    // by more than one.
    for (const auto& [what, write] : writes) {
        const u64 before = shipRadiusVersion();
        write();
        EXPECT_GT(shipRadiusVersion(), before) << what;
    }
    EXPECT_EQ(static_cast<float>(b->radius), 12.5f);
    const u64 before = shipRadiusVersion();
    // Both radii hold 12.5 here, which a float stores exactly, so the sum can be compared with 25
    // without a tolerance.
    const float read = a->radius + b->radius;
    EXPECT_EQ(read, 25.0f);
    EXPECT_EQ(shipRadiusVersion(), before);
}

TEST_F(ShipList, DeletingReleasesTheAgentAtOnce) {
    ShipRecord* ship = makeShip("A");
    shipDelete(ship);
    EXPECT_TRUE(ship->flags & kShipDeleted);
    // Not left running until the update frees the ship.
    EXPECT_EQ(upperLayers().released, std::vector<const ShipRecord*>{ship});
    // The deleted ship is still linked, so a walk can meet it and has to look at kShipDeleted
    // itself.
    EXPECT_EQ(shipGetNext(nullptr), ship);
}

TEST_F(ShipList, TheTorpedoLifetimeIsWorkedOutInDoubles) {
    EXPECT_EQ(TimeToTravelDistance(100, 0, 10, 2), 12.5);  // 25 units in 5 s, then 75 at 10/s
    // 180/s and 76000/s^2 (definition values 9 and 190 after the unit
    // conversion): 33.3333... s, which single precision rounds up to 33334 ms.
    ShipRecord* ship = makeShip();
    ship->secondaryVelocity = 180.0f;
    ship->secondaryAcceleration = 76000.0f;
    // The torpedo starts at a quarter of its top speed, 45/s. It needs 135 / 76000 = 0.001776 s to
    // reach 180/s and covers 0.1998 of the 6000 units meanwhile; the rest takes 33.332223 s. The
    // total is 33333.9994 ms, which is cut to 33333, while the nearest float is 33334.
    shipComputeTorpedoLifetime(ship);
    EXPECT_EQ(ship->secondaryLifetime, 33333);
}

// The expected torpedo lifetime comes from the travel formula: 2.5 s to go from 50/s to 200/s over
// 312.5 units, then 5687.5 units in 28.4375 s. That is 30937.5 ms, and the cast drops the half.
TEST_F(ShipList, NewShipsTakeTheirDefaults) {
    ShipRecord* ship = makeShip();
    EXPECT_EQ(ship->flags, kShipVisible);
    EXPECT_EQ(ship->scale, 1.0f);
    EXPECT_EQ(ship->animClipFactor, -1.0f);
    EXPECT_EQ(ship->repairRate, 1.0f);
    EXPECT_EQ(ship->rechargeRate, 1.0f);
    EXPECT_EQ(ship->maxVelocity, 120.0f);
    EXPECT_EQ(ship->primaryLifetime, 1050);
    // 6000 units from 50/s accelerating at 60/s^2 up to 200/s.
    EXPECT_EQ(ship->secondaryLifetime,
              static_cast<i32>(TimeToTravelDistance(6000, 50, 200, 60) * 1000));
    EXPECT_STREQ(ship->primaryName, "Zeltors");
    EXPECT_STREQ(ship->secondaryName, "Photons");
    EXPECT_STREQ(ship->secondaryType, "photon");
    EXPECT_EQ(ship->primaryDamage, 10);
    EXPECT_EQ(ship->secondaryDamage, 25);
    EXPECT_EQ(ship->torpedoes, 100);
    EXPECT_EQ(ship->personality[1], 0.25f);
    EXPECT_EQ(ship->maxTimeCloaked, 30.0f);
    // This compares addresses and not contents: on a new ship both names must lead to the same
    // place.
    EXPECT_EQ(ship->screens, ship->screenLevels);
}

// Registering a function twice is not merged: it is called once for each registration, which gives
// the count of 2.
TEST_F(ShipList, CallbacksFillAndEmptyTheFirstSlot) {
    g_seenShips.clear();
    ShipRecord* ship = makeShip();
    shipDeleteCallback(seeShip);
    shipDeleteCallback(seeShip);
    shipCallDeleteCallbacks(ship);
    EXPECT_EQ(g_seenShips.size(), 2u);
    // One removal takes away one registration, so the other still calls seeShip once.
    shipRemoveDeleteCallback(seeShip);
    g_seenShips.clear();
    shipCallDeleteCallbacks(ship);
    EXPECT_EQ(g_seenShips.size(), 1u);
    // seeShip is still registered for deletion at this point. The count of 1 shows that the died
    // callbacks are kept apart from the delete callbacks.
    shipDiedCallback(seeShip);
    g_seenShips.clear();
    shipCallDiedCallbacks(ship);
    EXPECT_EQ(g_seenShips.size(), 1u);
}

// The loops fill 32 places with i = 0 to 31, and i = 32 is one too many. EXPECT_EXIT runs its
// block in a child process, so the filled tables do not reach the tests that follow.
TEST_F(ShipList, TheThirtyThirdRegistrationEndsTheProgram) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 33; ++i)
                shipDamageCallback([](ShipRecord*, int, int, ShipRecord*) {});
        },
        testing::ExitedWithCode(1), "");
    // The message is matched against the child's stderr, so the child first sends the debug output
    // there. The first check has an empty pattern and looks at the exit status alone.
    EXPECT_EXIT(
        {
            debug_set_output([](const char* text) { return std::fputs(text, stderr); });
            for (int i = 0; i < 33; ++i) shipDisableCallback([](ShipRecord*, int) {});
        },
        testing::ExitedWithCode(1), "Couldn't add shipDisableCallback function");
}

TEST_F(ShipList, RotationRatesAreClampedPerAxis) {
    ShipRecord* ship = makeShip();
    for (int a = 0; a < 3; ++a) ship->maxAngularVelocity[a] = 2.0f;
    // The limit works in both directions: with a maximum of 2, -5 becomes -2 and 7 becomes 2,
    // while 1 is within range and stays.
    shipSetAngularVelocities(ship, -5.0f, 1.0f, 7.0f);
    EXPECT_EQ(ship->angularVelocity[0], -2.0f);
    EXPECT_EQ(ship->angularVelocity[1], 1.0f);
    EXPECT_EQ(ship->angularVelocity[2], 2.0f);
    // Axis 3 sets nothing and only clamps.
    ship->angularVelocity[1] = 9.0f;
    // The 9 written straight into axis 1 comes down to 2 although another axis was named, so the
    // clamp is not limited to the axis being set.
    shipSetAngularVelocity(ship, 3, 0.5f);
    EXPECT_EQ(ship->angularVelocity[0], -2.0f);
    EXPECT_EQ(ship->angularVelocity[1], 2.0f);
    shipSetAngularVelocity(ship, 0, 1.5f);
    EXPECT_EQ(ship->angularVelocity[0], 1.5f);
}

TEST_F(ShipList, VelocityChangesAreNotClamped) {
    ShipRecord* ship = makeShip();
    const float top = shipGetMaxSpeed(ship);
    ship->velocity[2] = 0.9f * top;
    // The speed before the change decides: 0.9 of the top is still below it, so the whole 0.5 is
    // added and the ship ends at 1.4 times its top speed.
    shipChangeVelocity(ship, 0.0f, 0.0f, 0.5f * top);
    EXPECT_FLOAT_EQ(ship->velocity[2], 1.4f * top);
    // Beyond the top speed nothing more is added; a slowing change is.
    shipChangeVelocity(ship, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(ship->velocity[2], 1.4f * top);
    shipChangeVelocity(ship, 0.0f, 0.0f, -0.5f * top);
    EXPECT_FLOAT_EQ(ship->velocity[2], 0.9f * top);
}

TEST_F(ShipList, PlacingAShipResetsItsMotionHistory) {
    ShipRecord* ship = makeShip();
    ship->object = makePart(1);
    // A value that can be recognised in the history afterwards; the orientation is copied from the
    // object, not passed to shipSetPosition.
    ship->object->orientation.m[1] = 0.5f;
    shipSetPosition(ship, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(ship->object->position.y, 2.0f);
    // All three samples get the new place and orientation, so the jump itself does not show up as
    // motion between them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ship->historyPosition[i].z, 3.0f);
        EXPECT_EQ(ship->historyOrientation[i].m[1], 0.5f);
    }
    EXPECT_EQ(ship->historyDelta[0], 50);
    EXPECT_EQ(ship->historyDelta[1], 50);
}

// The array and its strings are separate tracked allocations that the test does not free after
// handing them over. The array has no terminating null, so the count given to shipSetCatalogue
// must match the texts.
char** strings(std::initializer_list<const char*> texts) {
    auto** list = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * texts.size()));
    int i = 0;
    for (const char* t : texts) list[i++] = TRACKED_STRDUP(t);
    return list;
}

TEST_F(ShipList, CatalogueLookupsIgnoreCase) {
    // The three lists run in parallel: one index gives the load name, the display name and the
    // directory of the same class. A miss gives -1 where an index is returned and null for the
    // directory.
    shipSetCatalogue(strings({"alpha", "beta"}), strings({"Alpha One", "Beta Two"}),
                     strings({"ALPHA", "BETA"}), 2);
    EXPECT_EQ(shipGetCatalogueCount(), 2);
    EXPECT_EQ(shipFindCatalogueDisplayName("beta two"), 1);
    EXPECT_EQ(shipFindCatalogueIndex("ALPHA"), 0);
    EXPECT_EQ(shipFindCatalogueIndex("gamma"), -1);
    EXPECT_STREQ(shipGetCatalogueName("ALPHA ONE"), "alpha");
    EXPECT_STREQ(shipGetClassDir("Beta"), "BETA");
    EXPECT_EQ(shipGetClassDir("gamma"), nullptr);
    EXPECT_EQ(shipGetCatalogueScaled()[1], 255);
}

TEST_F(ShipList, RangeBandsFollowTheSquaredGap) {
    struct Case {
        float distanceSquared;
        int band;
    };
    // The first bound is 5000 squared and belongs to band 1. 2.5000002e7 is the next value a float
    // can hold above it, and it already falls into band 2.
    const Case cases[] = {
        {0.0f, 1},   {2.5e7f, 1}, {2.5000002e7f, 2}, {3.6e7f, 2}, {5e7f, 3},  {7e7f, 4},
        {1.5e8f, 5}, {3e8f, 6},   {1e9f, 7},         {5e9f, 8},   {2e10f, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanRangeBand(c.distanceSquared), c.band) << c.distanceSquared;

    ShipRecord* a = makeShip("A");
    ShipRecord* b = makeShip("B");
    a->object = makePart(1);
    b->object = makePart(1);
    a->object->radius = 10.0f;
    b->object->radius = 20.0f;
    b->object->position = Point3D{0.0f, 0.0f, 8100.0f};
    // A squared gap is not negative here, so -1 would show that the output was never written.
    float distance = -1.0f;
    // The radii are summed and squared before they are subtracted: 65610000 - 900 = 65609100,
    // which lies in band 4. Subtracting 30 from 8100 first would give another value.
    EXPECT_EQ(shipGetRange(a, b, kScanShip, &distance), 4);
    EXPECT_FLOAT_EQ(distance, 8100.0f * 8100.0f - 30.0f * 30.0f);
    // Touching ships are at distance 0.
    b->object->position = Point3D{0.0f, 0.0f, 25.0f};
    // The centres are 25 apart and the radii add up to 30, so 625 - 900 would be -275; the
    // distance is held at 0.
    EXPECT_EQ(shipRangeBand(a, b, kScanShip), 1);
    EXPECT_EQ(scanObjectDistance(a, b, kScanShip), 0.0f);
    EXPECT_EQ(scanObjectDistance(a, b, 7), 0.0f);
}

}  // namespace
}  // namespace shiptest
