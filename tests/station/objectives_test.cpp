// Ship objectives: adding and replacing without regard to case (the place
// kept, the state back to 1), deleting from the middle, the state and the
// visibility, an unknown name, adding after the list emptied, and freeing
// twice.
#include <functional>
#include <string>
#include <vector>

#include "station/objectives.h"
#include "station_fixture.h"

namespace stationtest {
namespace {

using ObjectivesTest = StationTest;

// The list as "name=text/state/visible" entries.
std::vector<std::string> listed(const ShipRecord* ship) {
    std::vector<std::string> out;
    const ShipObjectives* list = commGetObjectives(ship);
    if (!list) return out;
    for (int i = 0; i < list->count; ++i) {
        const ObjectiveEntry& e = list->entries[i];
        out.push_back(std::string(e.name) + "=" + e.text + "/" + std::to_string(e.state) + "/" +
                      std::to_string(e.visible));
    }
    return out;
}

TEST_F(ObjectivesTest, ACaseOnlyRenameReplacesInPlace) {
    ShipRecord* ship = makeShip("Valiant");
    EXPECT_EQ(commGetObjectives(ship), nullptr);
    EXPECT_EQ(commAddObjective(ship, "Escort", "Guard the convoy", 1), 1);
    EXPECT_EQ(commGetObjectives(ship)->changed, 1);  // a new list starts changed
    EXPECT_EQ(commAddObjective(ship, "Survey", "Scan the moon", 0), 1);
    EXPECT_EQ(commSetObjectiveState(ship, "escort", kObjectiveDone), 1);
    commGetObjectives(ship)->changed = 0;  // the station has drawn it
    EXPECT_EQ(commAddObjective(ship, "ESCORT", "Guard the tanker", 0), 1);
    EXPECT_EQ(listed(ship), (std::vector<std::string>{"Escort=Guard the tanker/1/0",
                                                      "Survey=Scan the moon/1/0"}));
    EXPECT_EQ(commGetObjectives(ship)->changed, 1);
}

TEST_F(ObjectivesTest, StatesVisibilityAndUnknownNames) {
    ShipRecord* ship = makeShip("Valiant");
    commAddObjective(ship, "A", "First", 1);
    commAddObjective(ship, "B", "Second", 1);
    struct Case {
        const char* what;
        std::function<int()> change;
        int result;
        std::vector<std::string> list;  // afterwards
        int changed;                    // the changed flag afterwards
    } cases[] = {
        {"a state",
         [&] { return commSetObjectiveState(ship, "b", kObjectiveFailed); },
         1,
         {"A=First/1/1", "B=Second/3/1"},
         1},
        {"hidden",
         [&] { return commSetObjectiveVisible(ship, "a", 0); },
         1,
         {"A=First/1/0", "B=Second/3/1"},
         1},
        {"an unknown name's state: 0, the flag as it was",
         [&] { return commSetObjectiveState(ship, "C", 2); },
         0,
         {"A=First/1/0", "B=Second/3/1"},
         0},
        {"an unknown name's visibility",
         [&] { return commSetObjectiveVisible(ship, "C", 1); },
         0,
         {"A=First/1/0", "B=Second/3/1"},
         0},
        {"an unknown name's deletion",
         [&] { return commDeleteObjective(ship, "C"); },
         0,
         {"A=First/1/0", "B=Second/3/1"},
         0},
        {"no name",
         [&] { return commAddObjective(ship, nullptr, "x", 1); },
         0,
         {"A=First/1/0", "B=Second/3/1"},
         0},
    };
    for (const Case& c : cases) {
        commGetObjectives(ship)->changed = 0;
        EXPECT_EQ(c.change(), c.result) << c.what;
        EXPECT_EQ(listed(ship), c.list) << c.what;
        EXPECT_EQ(commGetObjectives(ship)->changed, c.changed) << c.what;
    }
    // No ship: 0 throughout.
    EXPECT_EQ(commAddObjective(nullptr, "A", "x", 1), 0);
    EXPECT_EQ(commSetObjectiveState(nullptr, "A", 1), 0);
    EXPECT_EQ(commSetObjectiveVisible(nullptr, "A", 1), 0);
    EXPECT_EQ(commDeleteObjective(nullptr, "A"), 0);
    EXPECT_EQ(commDeleteObjectives(nullptr), 0);
}

TEST_F(ObjectivesTest, DeletingFromTheMiddleKeepsTheOrder) {
    ShipRecord* ship = makeShip("Valiant");
    for (const char* name : {"one", "two", "three", "four"}) commAddObjective(ship, name, name, 1);
    EXPECT_EQ(commDeleteObjective(ship, "TWO"), 1);
    EXPECT_EQ(listed(ship),
              (std::vector<std::string>{"one=one/1/1", "three=three/1/1", "four=four/1/1"}));
    EXPECT_EQ(commDeleteObjective(ship, "four"), 1);
    EXPECT_EQ(listed(ship), (std::vector<std::string>{"one=one/1/1", "three=three/1/1"}));
}

TEST_F(ObjectivesTest, AddingAfterTheListEmptiedReusesItsArray) {
    ShipRecord* ship = makeShip("Valiant");
    commAddObjective(ship, "only", "The only one", 1);
    EXPECT_EQ(commDeleteObjective(ship, "only"), 1);
    ASSERT_NE(commGetObjectives(ship), nullptr);  // an empty list stays
    EXPECT_EQ(commGetObjectives(ship)->count, 0);
    // The emptied array is grown again, not dropped (the leak checker
    // would see it at the end of the test).
    EXPECT_EQ(commAddObjective(ship, "next", "The next one", 1), 1);
    EXPECT_EQ(listed(ship), std::vector<std::string>{"next=The next one/1/1"});
}

TEST_F(ObjectivesTest, FreeingTwiceIsHarmless) {
    ShipRecord* ship = makeShip("Valiant");
    commAddObjective(ship, "a", "b", 1);
    EXPECT_EQ(commDeleteObjectives(ship), 1);
    EXPECT_EQ(ship->objectives, nullptr);
    EXPECT_EQ(commDeleteObjectives(ship), 1);  // a ship without a list
    EXPECT_EQ(commDeleteObjective(ship, "a"), 0);
    EXPECT_EQ(commAddObjective(ship, "c", nullptr, 0), 1);  // no text: an empty one
    EXPECT_EQ(listed(ship), std::vector<std::string>{"c=/1/0"});
}

}  // namespace
}  // namespace stationtest
