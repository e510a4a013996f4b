// The create-mission page: two teams of at most eight ships in all, the
// ship to fly picked in phase 1, and the two script arrays of the start.
#include <gtest/gtest.h>

#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "krx/files/harray.h"
#include "menu_fixture.h"
#include "support/test_support.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"

namespace menutest {
namespace {

using wmtest::scan::kEscape;

std::vector<std::string> arrayOf(int handle) {
    std::vector<std::string> out;
    for (int i = 0; i < arrayGetNumElements(handle); ++i) {
        const char* text = arrayQueryElement(handle, i);
        out.push_back(text ? text : "(null)");
    }
    return out;
}

class CreateTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        file("scripts/cship.int", "1:Aldebaran\n2:Vesk\n3:Camera\n");
        file("ships/alias.txt", "alias=Zeltor:Zeltor Probe\n");  // none of the catalogue's
    }
    // Adds catalogue entry `ship` to a team (0 or 1), by the team's button.
    void add(int team, int ship) {
        then([ship] { createMissionSelect(2, ship); });
        click(141 + 35, (team == 0 ? 209 : 329) + 7);
    }
    void press(int code) {
        then([code] { createMissionButton(code, 1); });
    }
};

// Eight ships split five and three are taken; a ninth is refused whichever
// team it would join.
TEST_F(CreateTest, EightShipsAtMost) {
    for (int i = 0; i < 5; ++i) add(0, i % 3);
    for (int i = 0; i < 3; ++i) add(1, i);
    CreateMissionView full;
    then([&] { full = createMissionView(); });
    add(0, 0);
    add(1, 1);
    CreateMissionView after;
    then([&] { after = createMissionView(); });
    capture("create");
    then([] { menuSetResultCode(kMenuResultResume); });
    runMenu(0, kPageCreateMission);
    EXPECT_EQ(full.catalogue, (std::vector<std::string>{"Aldebaran", "Vesk", "Camera"}));
    EXPECT_EQ(full.team[0].size(), 5u);
    EXPECT_EQ(full.team[1], (std::vector<std::string>{"Aldebaran", "Vesk", "Camera"}));
    EXPECT_EQ(full.total, 8);
    EXPECT_EQ(after.team[0].size(), 5u);
    EXPECT_EQ(after.team[1].size(), 3u);
    EXPECT_EQ(after.total, 8);
    EXPECT_MATCHES_REFERENCE("frontend/menu_create_teams.png", captured("create"));
}

// Phase 1: the ship to fly is picked in team 2, so team 1's array ends in
// "-1" and team 2's in the picked index; the menu ends with "m30x.int".
TEST_F(CreateTest, TheStartMakesOneArrayPerTeam) {
    EXPECT_EQ(menuGetTeam1Handle(), -1);
    EXPECT_EQ(menuGetTeam2Handle(), -1);
    add(0, 0);
    add(0, 1);
    add(1, 2);
    add(1, 1);
    press(6);  // phase 1
    CreateMissionView picking;
    then([&] { picking = createMissionView(); });
    capture("pick");
    then([] { createMissionSelect(1, 1); });
    press(6);
    runMenu(0, kPageCreateMission);
    EXPECT_EQ(picking.phase, 1);
    EXPECT_EQ(picking.buttonMode, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"mission:s:m30x.int"});
    EXPECT_EQ(arrayOf(menuGetTeam1Handle()), (std::vector<std::string>{"Aldebaran", "Vesk", "-1"}));
    EXPECT_EQ(arrayOf(menuGetTeam2Handle()), (std::vector<std::string>{"Camera", "Vesk", "1"}));
    EXPECT_NE(wintest::debugLog().find("Team1Handle " + std::to_string(menuGetTeam1Handle()) +
                                       " Team2Handle " + std::to_string(menuGetTeam2Handle())),
              std::string::npos);
    EXPECT_MATCHES_REFERENCE("frontend/menu_create_pick.png", captured("pick"));
}

// Removing a team's last ship falls back to the catalogue with the add
// buttons; Back returns to phase 0; Esc does nothing on this page; Start
// with an empty team does nothing.
TEST_F(CreateTest, RemovingBackAndEsc) {
    add(0, 0);
    press(6);  // team 2 is empty: nothing
    CreateMissionView one;
    then([&] { one = createMissionView(); });
    then([] { createMissionSelect(0, 0); });
    CreateMissionView removing;
    then([&] { removing = createMissionView(); });
    press(3);
    CreateMissionView none;
    then([&] { none = createMissionView(); });
    add(0, 1);
    add(1, 2);
    press(6);
    press(5);  // back
    CreateMissionView back;
    then([&] { back = createMissionView(); });
    key(kEscape, 60);
    then([] { EXPECT_EQ(menuCurrentPage(), kPageCreateMission); }, 60);
    then([] { menuSetResultCode(kMenuResultResume); });
    runMenu(0, kPageCreateMission);
    EXPECT_EQ(one.phase, 0);
    EXPECT_EQ(removing.buttonMode, 2);
    EXPECT_TRUE(none.team[0].empty());
    EXPECT_EQ(none.buttonMode, 1);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(back.phase, 0);
    EXPECT_EQ(back.buttonMode, 1);
    EXPECT_EQ(back.total, 2);
    EXPECT_EQ(calls(), std::vector<std::string>{"leave:i:0"});
}

// The catalogue shows the ships' classes from the alias list; the arrays
// get the alias list's load names back.
TEST_F(CreateTest, TheCatalogueShowsTheAliasesClasses) {
    file("ships/alias.txt", "alias=Vesk:Patrol Ship\nalias=camera:Scene Camera\n");
    add(0, 1);
    add(1, 2);
    CreateMissionView view;
    then([&] { view = createMissionView(); });
    press(6);
    then([] { createMissionSelect(0, 0); });
    press(6);
    runMenu(0, kPageCreateMission);
    EXPECT_EQ(view.catalogue,
              (std::vector<std::string>{"Aldebaran", "Patrol Ship", "Scene Camera"}));
    EXPECT_EQ(arrayOf(menuGetTeam1Handle()), (std::vector<std::string>{"Vesk", "0"}));
    EXPECT_EQ(arrayOf(menuGetTeam2Handle()), (std::vector<std::string>{"camera", "-1"}));
}

// Reached from the mission list (whose "m30x.int" entry opens the page),
// the page is on the screen as drawn: nothing of the list page (its title,
// its entries, its Choose button) stays in view, and the Choose button is
// gone from the window.
TEST_F(CreateTest, FromTheMissionListThePageReplacesTheListOnScreen) {
    file("scripts/missions.txt", "fly.int:Fly\nscene.int:Scene\nm30x.int:Custom\n");
    for (const char* f : {"fly.int", "scene.int", "m30x.int"}) {
        file(std::string("scripts/") + f, "x");
        menuSetMissionAvailable(f, 1);
    }
    for (int i = 0; i < 3; ++i) key(wmtest::scan::kDown, 60);
    click(259 + 72, 321 + 15);  // Choose
    int page = -1;
    bool chooseGone = true;
    std::vector<u8> onScreen, drawn;
    then(
        [&] {
            page = menuCurrentPage();
            for (const WindowButton& b : windowSlotAt(fullscreen)->buttons)
                if (std::string(b.name) == "Choose") chooseGone = false;
            onScreen = screen();
            drawn = buffer(fullscreen);
        },
        300);
    then([] { menuSetResultCode(kMenuResultResume); });
    runMenu(0, kPageMissions);
    ASSERT_EQ(page, kPageCreateMission);
    EXPECT_TRUE(chooseGone);
    ASSERT_EQ(onScreen.size(), drawn.size());
    struct Case {
        const char* what;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"the title band", 81, 62, 318, 20},
        {"the list's entries", 43, 94, 200, 200},
        {"the Choose button", 259, 321, 40, 31},  // left of the pointer
    };
    for (const Case& c : cases) {
        int differing = 0;
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x)
                if (onScreen[static_cast<size_t>(y) * 640 + x] !=
                    drawn[static_cast<size_t>(y) * 640 + x])
                    ++differing;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

// Without a catalogue nothing can be added.
TEST_F(CreateTest, WithoutACatalogueNothingIsAdded) {
    file("scripts/cship.int", "");
    add(0, 0);
    CreateMissionView view;
    then([&] { view = createMissionView(); });
    then([] { menuSetResultCode(kMenuResultResume); });
    runMenu(0, kPageCreateMission);
    EXPECT_TRUE(view.catalogue.empty());
    EXPECT_EQ(view.total, 0);
}

}  // namespace
}  // namespace menutest
