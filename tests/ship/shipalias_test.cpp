// The ship alias list "alias.qlf" ("ships/alias.txt" on the data paths):
// load names and ship classes both ways, the file read once.
#include <cstdio>
#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "ship/core/shipalias.h"
#include "ship_fixture.h"

namespace shiptest {
namespace {

using ShipAliases = ShipTest;

TEST_F(ShipAliases, MapBothWaysAndMissesMapToThemselves) {
    dir.write("ships/alias.txt",
              "alias=ftr:Fighter\nname=x\nalias=crs:Heavy Cruiser:spare\nalias=nocolon\n");
    struct Case {
        const char* name;
        bool toClass;
        const char* result;
    };
    const Case cases[] = {
        {"FTR", true, "Fighter"},        {"crs", true, "Heavy Cruiser"},
        {"heavy cruiser", false, "crs"}, {"Fighter", false, "ftr"},
        {"unknown", true, "unknown"},    {"Fighter", true, "Fighter"},
        {"nocolon", true, "nocolon"},
    };
    for (const Case& c : cases) {
        const char* got =
            c.toClass ? netmiscLoadnameToShipclass(c.name) : netmiscShipclassToLoadname(c.name);
        EXPECT_STREQ(got, c.result) << c.name;
    }
    const char* miss = "miss";
    EXPECT_EQ(netmiscLoadnameToShipclass(miss), miss) << "the argument itself";
}

// The list is read at the first look-up only: a result stays as it was
// through later look-ups and a changed file, until the list is reset.
TEST_F(ShipAliases, TheFileIsReadOnceUntilReset) {
    dir.write("ships/alias.txt", "alias=ftr:Fighter\nalias=crs:Cruiser\n");
    const char* fighter = netmiscLoadnameToShipclass("ftr");
    dir.write("ships/alias.txt", "alias=ftr:Interceptor\n");
    EXPECT_STREQ(netmiscLoadnameToShipclass("crs"), "Cruiser") << "the list read before";
    EXPECT_STREQ(netmiscShipclassToLoadname("Cruiser"), "crs");
    EXPECT_STREQ(fighter, "Fighter") << "an earlier result is kept";
    shipAliasReset();
    EXPECT_STREQ(netmiscLoadnameToShipclass("ftr"), "Interceptor");
    EXPECT_STREQ(netmiscLoadnameToShipclass("crs"), "crs");
}

TEST_F(ShipAliases, TheFileHoldsFortyLines) {
    std::string text;
    for (int i = 0; i < 45; ++i) text += "alias=s" + std::to_string(i) + ":C\n";
    dir.write("ships/alias.txt", text);
    const std::vector<std::string> lines = netfaceReadAliasFile("alias.qlf");
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines.back(), "s39:C");
    EXPECT_STREQ(netmiscLoadnameToShipclass("s39"), "C");
    EXPECT_STREQ(netmiscLoadnameToShipclass("s40"), "s40");
}

TEST_F(ShipAliases, NoFileEndsTheProgramWithStatusOne) {
    EXPECT_EXIT(
        {
            debug_set_output([](const char* text) {
                std::fputs(text, stderr);
                return 1;
            });
            netmiscLoadnameToShipclass("ftr");
        },
        testing::ExitedWithCode(1), "error opening ships.alias.txt");
}

}  // namespace
}  // namespace shiptest
