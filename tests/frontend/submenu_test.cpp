// The bridge key submenus on a player ship whose bridge has the panel
// "main" (modes 1 and 8): opening pushes a list and puts "main" in mode 8,
// the display time closes it and gives the mode back, Esc is bound to
// close; the adjust submenu of a shield facing stops at its limit; a
// communications list of 14 ships shows ten items and scrolls (a reference
// picture of the panel); damage control opens only on a ship that can be
// damaged and gives its list back on close; the tenth item is bound to '0';
// the death of the adjusted resource's ship closes the submenu; the value
// panel against a reference picture.
#include "frontend/submenu.h"
#include "png/png_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/key.h"
#include "frontend/keybind.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/readable_font.h"
#include "sdb/sdb_writer.h"
#include "shell/event.h"
#include "shell/paths.h"
#include "ship/bridge/screen.h"
#include "ship/control/comm.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/damctrl.h"
#include "station/engineer.h"
#include "support/test_support.h"
#include "toolkit/history.h"
#include "toolkit/window_fixture.h"

namespace {

// In 640 x 480 units (scaled to the test's screen): a title and a few
// item lines.
constexpr int kPanelWidth = 160;
constexpr int kPanelHeight = 50;
// Slots whose items the tests show.
constexpr int kShownSlots[] = {
    25,  26,  27,  28,  29,  30,  31,  48,  49,  50,  53,  54,  55,  56,  57,  58,  59,  60,  61,
    62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,
    110, 111, 112, 113, 114, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 134, 135, 154, 155};

class SubmenuTest : public wintest::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        std::vector<std::string> texts;
        std::string error;
        ASSERT_TRUE(sdbtool::parseListing(
            "61=Camera\n62=Unknown\n415=No contacts\n419=On\n420=Off\n421=Raise\n422=Lower\n"
            "465=Hail\n488=Alert\n491=Damage control\n492=Power\n498=locked\n",
            &texts, &error));
        dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
        dir.write("font8.fon", wmtest::readableFontFile());
        ASSERT_TRUE(textLoadFontFile(8));
        useColourCube();
        keyInitFunctionTable();
        keyReset();
        // The table names its slots from "zor_" texts this listing lacks.
        for (int slot : kShownSlots)
            keySetFunctionName(slot, ("slot " + std::to_string(slot)).c_str());
        keySetFunctionName(48, nullptr);  // Esc closes, no item of its own
        ship = shipAlloc();
        copyTextField(ship->name, "Valiant");
        shipSetPlayerPointer(ship);
        ASSERT_EQ(shipSetBridgeInterface(ship, nullptr, "main", 0, 0, 0, kPanelWidth, kPanelHeight,
                                         nullptr),
                  1);
        ASSERT_EQ(
            shipAddInterfaceModes(ship, nullptr, "main", 0, kModeRadar | kModeSubmenu, 0, nullptr),
            1);
        shipSetInterfaceMode("main", kModeRadar);
    }

    void useColourCube() {
        std::vector<u8> cube(768);
        for (int i = 0; i < 216; ++i) {
            cube[static_cast<size_t>(i) * 3] = static_cast<u8>((i / 36) * 51);
            cube[static_cast<size_t>(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
            cube[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
        }
        ASSERT_EQ(color_build_inverse_map(cube.data(), nullptr), 0);
    }

    ShipResource* resource(const char* name, i32 need = 0, ShipRecord* owner = nullptr) {
        owner = owner ? owner : ship;
        ShipResource* r = resourceCreate(name, need, 1.0f, 2, kCreateEnable, nullptr, nullptr);
        r->ship = owner;
        shipAddResource(owner, r);
        return r;
    }

    BridgeInterface* panel() { return shipFindInterfaceByMode(ship, kModeSubmenu); }
    std::vector<u8> panelPicture() {
        const BridgeInterface* face = panel();
        return pngwriter::encodeGrey(face->panel, face->width, face->height, face->width);
    }
    // Time passes and the timed events run.
    void after(u32 ms) {
        dev->clock.advance(ms);
        eventUpdate();
    }
    // The key codes the open submenu binds, in order, and their slots.
    static std::vector<std::pair<int, int>> bindings() {
        std::vector<std::pair<int, int>> out;
        const KeyList* top = keyStackTop();
        for (int code = 0; top && code < static_cast<int>(top->entries.size()); ++code)
            if (top->entries[static_cast<size_t>(code)] != -1)
                out.push_back({code, top->entries[static_cast<size_t>(code)]});
        return out;
    }

    ShipRecord* ship = nullptr;
};

TEST_F(SubmenuTest, OpeningPushesTheListTheDisplayTimeClosesIt) {
    ASSERT_EQ(keyStackDepth(), 1);
    keyAlertSubmenu();
    EXPECT_EQ(keyStackDepth(), 2);
    EXPECT_EQ(shipGetInterfaceMode("main"), static_cast<i32>(kModeSubmenu));
    EXPECT_EQ(keySubmenuView().savedMode, static_cast<i32>(kModeRadar));
    EXPECT_TRUE(keySubmenuView().closeTimer);
    EXPECT_TRUE(keySubmenuView().refreshTimer);
    // Listed in the order bound: r, y, g; Esc closes.
    EXPECT_EQ(keyInstallRecord(), (std::vector<int>{'r', 'y', 'g', 27}));
    EXPECT_EQ(keyStackTop()->entries[27], 48);

    const u32 display = static_cast<u32>(historyGetDisplayTime() * 1000.0);
    after(display - 1);
    EXPECT_EQ(keyStackDepth(), 2);
    after(2);
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(shipGetInterfaceMode("main"), static_cast<i32>(kModeRadar));
    EXPECT_EQ(keySubmenuView().savedMode, -1);
    EXPECT_EQ(keySubmenuView().title, nullptr);
    EXPECT_FALSE(keySubmenuView().refreshTimer);
    // Closing again does nothing: the bridge's own list stays.
    keyResetSubmenu();
    EXPECT_EQ(keyStackDepth(), 1);
}

TEST_F(SubmenuTest, WithoutThePanelNothingOpens) {
    shipSetPlayerPointer(nullptr);
    keyStationsSubmenu();
    EXPECT_EQ(keyStackDepth(), 1);
    shipSetPlayerPointer(ship);
    panel()->validModes = kModeRadar;  // no panel can show a submenu
    keyStationsSubmenu();
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(shipGetInterfaceMode("main"), static_cast<i32>(kModeRadar));
}

TEST_F(SubmenuTest, AShieldFacingStepsUpToItsLimitAndDownWithoutABoundOfItsOwn) {
    ship->shields = resource("Shields");
    ShipResource* fore = resource("ShieldFore", 100);
    ShipGenerator* generator = generatorCreate("Main", 1000, 1.0f, 4, nullptr);
    ship->primaryGenerator = generator;
    const u16 flags = kLinkConnected | kLinkPrimary;
    resourceAttachLink(fore, generatorAddLink(generator, 120, flags), flags);
    fore->activateDelay = 0;
    shipTurnOnResource(fore);
    ASSERT_TRUE(fore->flags & kResOn);
    keyShieldsSubmenu();
    ASSERT_EQ(keyStackDepth(), 2);
    EXPECT_STREQ(keySubmenuView().title, "Shields");
    keyShieldFacing(0);
    ASSERT_EQ(keyStackDepth(), 2);  // the list replaced, not pushed
    EXPECT_EQ(keySubmenuView().kind, 1);
    EXPECT_EQ(keySubmenuView().resource, fore);
    EXPECT_STREQ(keySubmenuView().title, "Fore");
    // English layout: '=' up, '-' down, 't' off (the facing is on), Esc.
    EXPECT_EQ(bindings(),
              (std::vector<std::pair<int, int>>{{27, 48}, {'-', 50}, {'=', 49}, {'t', 111}}));
    const i32 limit = getResourceLevelLimit(fore);
    ASSERT_GT(limit, 0);
    std::vector<i32> levels;
    for (int i = 0; i < 5; ++i) {
        keySubmenuValueUp();
        levels.push_back(fore->level);
    }
    EXPECT_EQ(levels.back(), limit);
    for (i32 level : levels) EXPECT_LE(level, limit);
    EXPECT_EQ(keyStackDepth(), 2);  // the close timer started again
    keySubmenuValueDown();
    EXPECT_EQ(fore->level, limit - kSubmenuStep);
    EXPECT_MATCHES_REFERENCE("frontend/submenu_value.png", panelPicture());
    for (int i = 0; i < 10; ++i) keySubmenuValueDown();
    EXPECT_EQ(fore->level, 0);  // the resource's own limit
    keyResetSubmenu();
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(keySubmenuView().resource, nullptr);
    EXPECT_EQ(keySubmenuView().step, kSubmenuStep);
}

TEST_F(SubmenuTest, AMissingFacingClosesTheSubmenu) {
    ship->shields = resource("Shields");
    keyShieldsSubmenu();
    wintest::debugLog().clear();
    keyShieldFacing(3);
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_NE(wintest::debugLog().find("Couldn't find resource ShieldPort\n"), std::string::npos);
}

TEST_F(SubmenuTest, FourteenShipsToHailShowTenItemsAndScroll) {
    ship->comm = resource("Comm");
    for (int i = 0; i < 14; ++i) {
        ShipRecord* other = shipAlloc();
        copyTextField(other->name, ("Ship " + std::to_string(i)).c_str());
        copyTextField(other->className, ("Class " + std::to_string(i)).c_str());
        if (i % 2) other->flags |= kShipIdentified;
        if (i % 3 == 0) other->flags |= kShipFriendly;
        addCommEntry(ship, other, kCommShip);
    }
    keyCommSubmenu();
    ASSERT_EQ(keyStackDepth(), 2);
    int items = 0;
    for (int code : keyInstallRecord())
        if (code >= '0' && code <= '9') ++items;
    EXPECT_EQ(items, 10);
    EXPECT_EQ(keyStackTop()->entries['0'], 131);  // the tenth item
    EXPECT_EQ(keyFunction(122)->name, "Class 0");
    EXPECT_EQ(keyFunction(123)->name, "Ship 1");  // identified: its own name
    EXPECT_EQ(keyFunction(122)->colour, 31);      // friendly: blue
    EXPECT_EQ(keyFunction(123)->colour, 31744);   // else red
    EXPECT_EQ(keyStackTop()->entries[336], 154);
    EXPECT_EQ(keyStackTop()->entries[328], 155);

    // Fewer than ten fit under the title: the list scrolls, at most until
    // its last item shows.
    text_set_font(8);
    const int line = text_height() + 1;
    int fitting = 0;
    while ((1 + fitting + 1) * line + 4 <= panel()->height) ++fitting;
    ASSERT_LT(fitting, 10);
    std::vector<int> offsets, expected;
    for (int i = 0; i < 12; ++i) {
        keySubmenuScroll(1);
        offsets.push_back(keySubmenuView().scroll);
        expected.push_back(std::min(i + 1, 10 - fitting));
    }
    EXPECT_EQ(offsets, expected);
    keySubmenuScroll(0);
    EXPECT_EQ(keySubmenuView().scroll, 10 - fitting - 1);
    EXPECT_MATCHES_REFERENCE("frontend/submenu_comm.png", panelPicture());
    for (int i = 0; i < 12; ++i) keySubmenuScroll(0);
    EXPECT_EQ(keySubmenuView().scroll, 0);
    keyResetSubmenu();
    EXPECT_EQ(keySubmenuView().scroll, 0);
}

TEST_F(SubmenuTest, DamageControlOpensOnlyOnAShipThatCanBeDamaged) {
    resource("Hull");
    resource("Sensors");
    keyDamageControlSubmenu();
    EXPECT_EQ(keyStackDepth(), 1);  // nothing passes the filter: nothing opens
    EXPECT_FALSE(damageControlListActive());
    EXPECT_EQ(keySubmenuView().title, nullptr);

    ShipResource* shields = resource("shields");
    shields->repairTime = shields->repairTimeNominal = 1000.0f;
    ShipResource* hidden = resource("Shields2");
    hidden->flags |= kResHidden;
    keyDamageControlSubmenu();
    ASSERT_EQ(keyStackDepth(), 2);
    EXPECT_TRUE(damageControlListActive());
    EXPECT_STREQ(keySubmenuName(0), "shields");
    EXPECT_EQ(keyStackTop()->entries['1'], 71);
    EXPECT_EQ(keyStackTop()->entries['2'], -1);  // the hidden one is no item
    keyDamageControlItem(0);
    EXPECT_EQ(keySubmenuView().kind, 1);
    EXPECT_EQ(keySubmenuView().step, kDamageControlStep);
    EXPECT_EQ(keySubmenuView().toggleShown, 0);
    EXPECT_EQ(keyStackTop()->entries['t'], -1);
    // Alone in the list, its position cannot move.
    const float before = shields->repairTime;
    keySubmenuValueUp();
    EXPECT_EQ(shields->repairTime, before);
    keyResetSubmenu();
    EXPECT_FALSE(damageControlListActive());  // the closed hook gave the list back
    EXPECT_EQ(engineerShared().count, 0);
}

TEST_F(SubmenuTest, TheTenthPowerItemIsBoundToZeroAndNamesAreCut) {
    const std::string longName(31, 'x');
    for (int i = 0; i < 11; ++i)
        resource(i == 9 ? longName.c_str() : ("Power " + std::to_string(i)).c_str(), 10);
    keyPowerSubmenu();
    ASSERT_EQ(keyStackDepth(), 2);
    EXPECT_EQ(keyStackTop()->entries['0'], 70);
    EXPECT_EQ(keyStackTop()->entries['1'], 61);
    EXPECT_EQ(keySubmenuName(9), longName);
    EXPECT_EQ(keyFunction(70)->name, longName);
    keyPowerItem(9);
    EXPECT_EQ(keySubmenuView().kind, 1);
    EXPECT_EQ(keySubmenuView().resource->name, longName);
    EXPECT_EQ(keyFunction(110)->name, "");  // no text 423 in this listing
    keyResetSubmenu();
}

TEST_F(SubmenuTest, TheDeathOfTheResourcesShipClosesTheSubmenu) {
    ship->shields = resource("Shields");
    resource("ShieldAft", 100);
    keyShieldsSubmenu();
    keyShieldFacing(1);
    ASSERT_EQ(keyStackDepth(), 2);
    ShipRecord* other = shipAlloc();
    shipCallDiedCallbacks(other);
    EXPECT_EQ(keyStackDepth(), 2);  // another ship's death
    shipCallDiedCallbacks(ship);
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(shipGetInterfaceMode("main"), static_cast<i32>(kModeRadar));
    shipUnlinkAndRelease(other);
}

// A key file may bind any function of the table on the bridge: a shield
// facing's item there finds no submenu to turn into its adjust submenu. The
// step is refused, and the bridge keeps its keys and its panel mode through
// Esc and the display time.
TEST_F(SubmenuTest, AnItemBoundOnTheBridgeLeavesTheBridgeKeys) {
    ship->shields = resource("Shields");
    resource("ShieldFore", 100);
    dir.write("custom.kbf", "1 49 55\n");
    keyLoadBindings();
    ASSERT_EQ(keyStackDepth(), 1);
    const std::vector<std::pair<int, int>> bridge = bindings();
    ASSERT_EQ(bridge, (std::vector<std::pair<int, int>>{{'1', 55}}));
    wintest::debugLog().clear();
    keyDispatch('1');
    EXPECT_NE(wintest::debugLog().find("keySubmenuAdjust: no submenu is open\n"),
              std::string::npos);
    keyDispatch(27);
    after(static_cast<u32>(historyGetDisplayTime() * 1000.0) + 1);
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(bindings(), bridge);
    EXPECT_EQ(shipGetInterfaceMode("main"), static_cast<i32>(kModeRadar));
    EXPECT_EQ(keySubmenuView().resource, nullptr);
    EXPECT_EQ(keySubmenuView().kind, 0);
    EXPECT_EQ(keySubmenuView().title, nullptr);
    // A submenu still opens and closes as before.
    keyShieldsSubmenu();
    EXPECT_EQ(keyStackDepth(), 2);
    keyDispatch(27);
    EXPECT_EQ(keyStackDepth(), 1);
    EXPECT_EQ(bindings(), bridge);
}

}  // namespace
