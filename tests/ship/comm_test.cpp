// The comm list of a ship's Comm resource: entries kept once, removal with
// the selection kept on an entry, selections outside the list refused, and
// ships that go away leaving every list.
#include <gtest/gtest.h>

#include <vector>

#include "ship/control/comm.h"
#include "ship/core/create.h"
#include "ship_fixture.h"
#include "space/world/objmgr.h"

namespace shiptest {
namespace {

// Fixture for the comm list, which hangs as untyped kindData on the ship's Comm resource.
class Hailing : public ShipTest {
protected:
    ShipRecord* hailer() {
        ShipRecord* ship = makeShip("Hailer");
        // The ship reaches its list through this pointer; a ship made without it counts as having
        // no communications.
        ship->comm = addResource(ship, "Comm");
        return ship;
    }
    static const CommList* list(const ShipRecord* ship) {
        return static_cast<const CommList*>(ship->comm->kindData);
    }
    static std::vector<void*> entries(const ShipRecord* ship) {
        std::vector<void*> out;
        // The list may be null, which is read as no entries.
        if (const CommList* l = list(ship))
            for (int i = 0; i < l->count; ++i) out.push_back(l->entries[i].pointer);
        return out;
    }
    static SpaceObject* rock() {
        SpaceObject* object = objmgrAlloc();
        std::snprintf(object->name, sizeof object->name, "%s", "Rock");
        return object;
    }
};

TEST_F(Hailing, EntriesAreKeptOnceAndOnlyOfTheTwoTypes) {
    ShipRecord* ship = hailer();
    ShipRecord* other = makeShip("Other");
    SpaceObject* object = rock();
    addCommEntry(ship, other, kCommShip);
    addCommEntry(ship, other, kCommShip);
    addCommEntry(ship, object, kCommObject);
    // Type 3 is neither a ship nor an object, so the call is logged and adds nothing. With the
    // repeated ship skipped too, two of the four calls leave an entry.
    addCommEntry(ship, other, 3);
    EXPECT_EQ(entries(ship), (std::vector<void*>{other, object}));
    EXPECT_EQ(list(ship)->dirty, 1);
    EXPECT_EQ(list(ship)->selection, 0);
    EXPECT_TRUE(logHas("Adding Other ship to comm list\n"));
    EXPECT_TRUE(logHas("Adding Rock object to comm list\n"));
    EXPECT_TRUE(logHas("Invalid comm target given\n"));
    // The same pointer as the other type is another entry.
    addCommEntry(ship, other, kCommObject);
    EXPECT_EQ(list(ship)->count, 3);
}

TEST_F(Hailing, AShipWithoutCommIsLoggedAndIgnored) {
    ShipRecord* ship = makeShip("Mute");
    ShipRecord* other = makeShip("Other");
    // All three calls must cope with the missing resource. The list() helper reads through
    // ship->comm and so can't be used on this ship.
    addCommEntry(ship, other, kCommShip);
    shipSetCommSelection(ship, 0);
    removeCommEntry(ship, other, kCommShip);
    EXPECT_TRUE(logHas("Ship Mute doesn't have communications\n"));
}

TEST_F(Hailing, RemovalKeepsTheSelectionOnAnEntry) {
    ShipRecord* ship = hailer();
    ShipRecord* a = makeShip("A");
    ShipRecord* b = makeShip("B");
    ShipRecord* c = makeShip("C");
    for (ShipRecord* s : {a, b, c}) addCommEntry(ship, s, kCommShip);
    shipSetCommSelection(ship, 2);
    EXPECT_EQ(list(ship)->selection, 2);
    removeCommEntry(ship, a, kCommShip);  // the gap closes
    EXPECT_EQ(entries(ship), (std::vector<void*>{b, c}));
    // The selection was 2, the last of three. With two entries left that index would lie past the
    // end, so it has to come down.
    EXPECT_LT(list(ship)->selection, list(ship)->count);
    removeCommEntry(ship, makeShip("Stranger"), kCommShip);  // not there: nothing
    EXPECT_EQ(list(ship)->count, 2);
    removeCommEntry(ship, c, kCommShip);
    EXPECT_EQ(list(ship)->selection, 0);
    removeCommEntry(ship, b, kCommShip);
    EXPECT_EQ(list(ship)->count, 0);
    EXPECT_EQ(list(ship)->entries, nullptr);
    // In an empty list 0 is just the resting value and points to no entry.
    EXPECT_EQ(list(ship)->selection, 0);
}

TEST_F(Hailing, SelectionsOutsideTheListAreRefused) {
    ShipRecord* ship = hailer();
    struct Case {
        int index;
        int selection;  // after the call
    };
    // Empty list: nothing can be selected.
    shipSetCommSelection(ship, 0);
    addCommEntry(ship, makeShip("A"), kCommShip);
    addCommEntry(ship, makeShip("B"), kCommShip);
    // The rows run in order and a refused index leaves the selection as it was: 2 and -1 keep the
    // 1 set by the first row, and 7 keeps the 0 set just before.
    const Case cases[] = {{1, 1}, {2, 1}, {-1, 1}, {0, 0}, {7, 0}};
    for (const Case& c : cases) {
        shipSetCommSelection(ship, c.index);
        EXPECT_EQ(list(ship)->selection, c.selection) << "index " << c.index;
    }
    EXPECT_TRUE(logHas("shipSetCommSelection: ship Hailer: no entry 2 in its comm list of 2\n"));
    EXPECT_TRUE(logHas("shipSetCommSelection: ship Hailer: no entry 0 in its comm list of 0\n"));
}

TEST_F(Hailing, AFreedShipLeavesEveryList) {
    ShipRecord* first = hailer();
    ShipRecord* second = hailer();
    ShipRecord* gone = makeShip("Gone");
    ShipRecord* kept = makeShip("Kept");
    for (ShipRecord* s : {first, second}) {
        addCommEntry(s, gone, kCommShip);
        addCommEntry(s, kept, kCommShip);
    }
    // The lists hold plain pointers, so an entry left behind would point to freed memory. Both
    // lists must lose it, though neither owner is named in the call.
    shipFree(gone);
    EXPECT_EQ(entries(first), std::vector<void*>{kept});
    EXPECT_EQ(entries(second), std::vector<void*>{kept});
}

}  // namespace
}  // namespace shiptest
