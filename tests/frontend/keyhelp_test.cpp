// The key help screen: the columns' layout as a table (groups that do not
// fit start a new column, groups and functions without texts left out,
// three columns at most), and the screen over a player ship opened by the
// key function, with its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/key.h"
#include "frontend/keybind.h"
#include "frontend/keyhelp.h"
#include "options_fixture.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "station/systems.h"

namespace menutest {
namespace {

using wmtest::scan::kEscape;

std::vector<std::string> texts(const std::vector<HelpLine>& lines) {
    std::vector<std::string> out;
    for (const HelpLine& l : lines)
        out.push_back(std::to_string(l.x) + "," + std::to_string(l.y) + " " +
                      std::to_string(l.width) + "/" + std::to_string(l.justification) + " " +
                      l.text);
    return out;
}

TEST(KeyHelpLayout, ColumnsAsATable) {
    // Groups: A with two functions (the second without a key), an unnamed
    // group, B with one, C with three.
    const char* groupNames[] = {"A", nullptr, "B", "C"};
    const int counts[] = {2, 1, 1, 3};
    const char* labelsA[] = {"a:", nullptr};
    const char* namesA[] = {"Alpha", "Hidden"};
    const char* labelsX[] = {"x:"};
    const char* namesX[] = {"Unnamed group"};
    const char* labelsB[] = {"b:"};
    const char* namesB[] = {"Beta"};
    const char* labelsC[] = {"c:", "d:", "e:"};
    const char* namesC[] = {"Gamma", "Delta", "Epsilon"};
    const char* const* labels[] = {labelsA, labelsX, labelsB, labelsC};
    const char* const* names[] = {namesA, namesX, namesB, namesC};
    struct Case {
        int lineHeight;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Everything in the first column, a blank line after each group.
        {10,
         {"35,95 189/2 A", "35,105 63/1 a:", "98,105 250/0 Alpha", "35,125 189/2 B",
          "35,135 63/1 b:", "98,135 250/0 Beta", "35,155 189/2 C",
          "35,165 63/1 c:", "98,165 250/0 Gamma", "35,175 63/1 d:", "98,175 250/0 Delta",
          "35,185 63/1 e:", "98,185 250/0 Epsilon"}},
        // 100 pixels a line: A fills the first column (95-294, then the
        // blank line), B does not fit under it and starts the second; C,
        // four lines, starts the third, and its last function would need a
        // fourth column, which is never drawn.
        {100,
         {"35,95 189/2 A", "35,195 63/1 a:", "98,195 250/0 Alpha", "224,95 189/2 B",
          "224,195 63/1 b:", "287,195 250/0 Beta", "413,95 189/2 C",
          "413,195 63/1 c:", "476,195 250/0 Gamma", "413,295 63/1 d:", "476,295 250/0 Delta"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(optionsHelpLayout(groupNames, 4, counts, labels, names, c.lineHeight)),
                  c.lines)
            << c.lineHeight;
}

class KeyHelpTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        keyLoadBindings();
        ship = shipAlloc();
        shipSetPlayerPointer(ship);
    }
    void TearDown() override {
        shipSetPlayerPointer(nullptr);
        shipFree(ship);
        OptionsTest::TearDown();
    }
    ShipRecord* ship = nullptr;
};

// The key function opens the screen over the player's ship; Esc closes it
// and gives the interface state back.
TEST_F(KeyHelpTest, TheKeyFunctionShowsEveryGroupUntilEsc) {
    int active = -1;
    then([&] { active = systemsState().systemsActiveFlag; }, 100);
    capture("help", 100);
    key(kEscape, 100);
    keyCallFunction(34);
    const std::vector<HelpLine>& shown = optionsHelpLastShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, "Key help");
    std::vector<std::string> lines;
    for (const HelpLine& l : shown) lines.push_back(l.text);
    for (const char* text : {"Menus", "Ship", "View", "Weapons", "Targets", "Zoom in"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), text), lines.end()) << text;
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].x < 567 && shown[i].y >= 95 && shown[i].y < 408) << shown[i].text;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(systemsState().systemsActiveFlag, 0);
    EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr);
    EXPECT_EQ(windowGetCurrent(), start);
    EXPECT_MATCHES_REFERENCE("frontend/options_help.png", captured("help"));
}

// No screen without a player ship or without a key list.
TEST_F(KeyHelpTest, NothingWithoutAShipOrKeys) {
    shipSetPlayerPointer(nullptr);
    keyCallFunction(34);
    EXPECT_TRUE(optionsHelpLastShown().empty());
    shipSetPlayerPointer(ship);
    keyFreeLists();
    keyShowHelp();
    EXPECT_TRUE(optionsHelpLastShown().empty());
}

// Leaving the screen while the ship is being destroyed: instead of the
// bridge coming back, the framework's ship-lost flag is set.
TEST_F(KeyHelpTest, LeavingWhileTheShipIsDestroyedMarksItLost) {
    for (bool dying : {false, true}) {
        systemsState().systemsShipLostFlag = 0;
        ship->flags &= ~kShipDying;
        if (dying) then([this] { ship->flags |= kShipDying; }, 100);
        key(kEscape, 100);
        keyCallFunction(34);
        EXPECT_EQ(systemsState().systemsShipLostFlag, dying ? 1 : 0) << dying;
        EXPECT_EQ(systemsState().systemsActiveFlag, 0);
        EXPECT_EQ(systemsState().systemsInterfaceShip, nullptr);
        EXPECT_EQ(keyFireKeysEnabled(), 1);
    }
    ship->flags &= ~kShipDying;
}

}  // namespace
}  // namespace menutest
