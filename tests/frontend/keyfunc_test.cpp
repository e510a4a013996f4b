// The key functions on a ship class written by the ship data writer:
// thrust with Impulse on, off and absent, turning, the speed settings, the
// field of view's limits, the fire modes, the communications items, the
// full view and its options line, the station switches, the chat macros,
// the script key items and the submenu keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine3d/view.h"
#include "frontend/key.h"
#include "frontend/keyfunc.h"
#include "frontend/submenu.h"
#include "frontend_fixture.h"
#include "host/files.h"
#include "krx/input/input.h"
#include "net/netchat.h"
#include "net/netgame.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "shell/event.h"
#include "shell/settings.h"
#include "ship/bridge/screen.h"
#include "ship/combat/disable.h"
#include "ship/control/comm.h"
#include "ship/control/control.h"
#include "ship/control/viewdir.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/viewchain.h"
#include "station/scriptkey.h"
#include "station/stations.h"
#include "station/systems.h"

namespace fronttest {
namespace {

// Calls key functions by slot number through keyCallFunction and checks what each one changed: the
// player ship's motion and resources, the open view, the screens, or a log. The player ship comes
// from a class written with the systems below, which decide the stations it can enter. Fire calls,
// submenu calls and script traces are collected in lists, so a test can check both what ran and
// that nothing else did. Much of this state is shared and outlives a single call, so the tables
// clear the logs and set their starting values before each row. Work that is queued or delayed
// shows only after the events have been run.
constexpr const char* kSystems =
    "System: Helm:10:doHelm:default:default:1000\n"
    "System: Science:10:doScience:default:default:1000\n"
    "System: Engineering:10:doEng:default:default:1000\n"
    "Resource: Zeltors:actZeltors:useZeltors:default:default:1000:100:on\n"
    "Resource: Photons:actPhotons:usePhotons:default:default:1000:100:on\n"
    "Primary: 100:Zeltors\n"
    "Primary: 100:Photons\n";

// Fixture holding a player ship of the written class and a second class, "wlk", that the thrust
// test creates a ship from. Tests act through the player ship pointer, so a test that changes the
// pointer must still use this member to reach the first ship.
class KeyFunctionTest : public FrontendTest {
protected:
    // The order matters: the class files are written before playerShip() is asked for a ship, and
    // the submenu log is cleared after the key tables are reset, so a test starts with an empty
    // list.
    void SetUp() override {
        FrontendTest::SetUp();
        writeClass(shipClass("Keyboard", kSystems));
        writeClass(shipClass("Walker", "", false, "wlk"));
        keyInitFunctionTable();
        keyReset();
        ship = playerShip();
        ASSERT_NE(ship, nullptr);
        submenuCalls().clear();
        recordFire();
    }
    // Zeroes both kinds of motion. Thrust and turn keys add to what the ship already has, so
    // without this a table row would start from the result of the row before it.
    void stopShip(ShipRecord* s) {
        for (float& v : s->velocity) v = 0.0f;
        for (float& v : s->angularVelocity) v = 0.0f;
    }

    ShipRecord* ship = nullptr;
};

TEST_F(KeyFunctionTest, ThrustNeedsImpulseOnWhenTheShipHasIt) {
    ShipRecord* walker = shipCreate("wlk", 0.0f, 0.0f, 0.0f);  // no Impulse at all
    ASSERT_NE(walker, nullptr);
    roundFigures(walker);
    ASSERT_EQ(walker->impulse, nullptr);
    ASSERT_TRUE(resourceIsOn(ship->impulse));
    // Forward and sideways thrust add the whole acceleration of the axis, while reverse takes
    // half: 8 on axis 2 gives +8 for slot 3 and -8 / 2 = -4 for slot 4. Slots 7 to 10 use the
    // whole 4 and 2 in both directions.
    struct Case {
        const char* what;
        ShipRecord* player;
        bool impulseOff;
        int slot;
        float velocity[3];  // MaxAcceleration 2 4 8
    } cases[] = {
        {"forward on axis 2", ship, false, 3, {0, 0, 8}},
        {"back on axis 2: half a step", ship, false, 4, {0, 0, -4}},
        {"axis 1 up", ship, false, 7, {0, 4, 0}},
        {"axis 1 down", ship, false, 8, {0, -4, 0}},
        {"axis 0 down", ship, false, 9, {-2, 0, 0}},
        {"axis 0 up", ship, false, 10, {2, 0, 0}},
        {"Impulse off: nothing", ship, true, 3, {0, 0, 0}},
        {"Impulse off: nothing backwards either", ship, true, 4, {0, 0, 0}},
        {"no Impulse resource: thrust", walker, false, 3, {0, 0, 8}},
        {"no Impulse resource: reverse", walker, false, 4, {0, 0, -4}},
    };
    for (const Case& c : cases) {
        shipSetPlayerPointer(c.player);
        stopShip(c.player);
        // The walker's impulse is null, so there is nothing to switch and its rows go straight to
        // the key.
        if (c.player->impulse) {
            c.impulseOff ? shipTurnOffResource(c.player->impulse)
                         : shipTurnOnResource(c.player->impulse);
            // Switching a resource takes time, so the events are run until it has settled. The
            // assertion then makes sure the row really starts in the state it names.
            runEvents(5000);
            ASSERT_EQ(resourceIsOn(c.player->impulse), !c.impulseOff) << c.what;
        }
        // The result is 1 even in the rows where Impulse is off and the ship stays still, so it
        // must not be read as "the ship moved".
        EXPECT_EQ(keyCallFunction(c.slot), 1) << c.what;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(c.player->velocity[axis], c.velocity[axis])
                << c.what << ", axis " << axis;
    }
    shipSetPlayerPointer(nullptr);
    stopShip(ship);
    keyCallFunction(3);
    EXPECT_FLOAT_EQ(ship->velocity[2], 0.0f) << "without a player ship nothing moves";
}

TEST_F(KeyFunctionTest, TurningAndSpeedsAsATable) {
    // Turn slots add a step to the angular velocity: slot 5 adds 3, so 49 would become 52 and is
    // held at 50. Speed slots replace the forward speed whatever it was: slot 84 starts at 7 and
    // ends at 200 / 3, and slot 91 takes 55 to 0. Slots 100, 104 and 109 set negative speeds.
    struct Case {
        int slot;
        float before;  // of the component the slot changes
        int axis;      // angular axis, or 3 + velocity axis
        float after;
    } cases[] = {
        {11, 0, 0, 1},     {12, 0, 0, -1},
        {13, 0, 1, -2},    {14, 0, 1, 2},
        {5, 0, 2, 3},      {6, 0, 2, -3},
        {5, 49, 2, 50},  // clamped to MaxAngularVelocity
        {81, 0, 5, 20},    {82, 0, 5, 40},
        {83, 0, 5, 50},    {84, 7, 5, 200.0f / 3.0f},
        {85, 0, 5, 100},   {86, 0, 5, 400.0f / 3.0f},
        {87, 0, 5, 150},   {88, 0, 5, 160},
        {89, 0, 5, 180},   {90, 0, 5, 200},
        {91, 55, 5, 0},    {100, 0, 5, -20},
        {104, 0, 5, -100}, {109, 0, 5, -200},
    };
    for (const Case& c : cases) {
        stopShip(ship);
        // A reference, so that the same name sets the value before the call and reads the ship's
        // new value after it. Axis 5, for example, is velocity[5 - 3], the forward component.
        float& value = c.axis < 3 ? ship->angularVelocity[c.axis] : ship->velocity[c.axis - 3];
        value = c.before;
        EXPECT_EQ(keyCallFunction(c.slot), 1) << c.slot;
        EXPECT_FLOAT_EQ(value, c.after) << c.slot;
    }
    // All three axes start at 9, so a stop that cleared only the forward one would leave a sum of
    // 18.
    ship->velocity[0] = ship->velocity[1] = ship->velocity[2] = 9.0f;
    keyCallFunction(15);
    EXPECT_EQ(ship->velocity[0] + ship->velocity[1] + ship->velocity[2], 0.0f) << "full stop";
}

TEST_F(KeyFunctionTest, TheFieldOfViewStaysWithinItsLimits) {
    keyCallFunction(0);  // no view: nothing
    // Each limit is reached from inside a step: 0.4 * 0.75 = 0.3 is below pi/8 (about 0.393), and
    // 2 * 4/3 = 2.67 is above 3pi/4 (about 2.356), so both end on the limit itself. The two
    // factors are reciprocal, so zooming in and then out returns to the same angle unless a limit
    // cut in. Reset ignores the starting angle.
    struct Case {
        float before;
        int slot;
        float after;
        const char* what;
    } cases[] = {
        {0.4f, 0, kFieldOfViewMin, "zoom in below pi/8 stops at pi/8"},
        {kFieldOfViewMin, 0, kFieldOfViewMin, "and again does nothing"},
        {1.0f, 0, 0.75f, "zoom in: times 0.75"},
        {1.0f, 1, 4.0f / 3.0f, "zoom out: times 4/3"},
        {2.0f, 1, kFieldOfViewMax, "zoom out above 3pi/4 stops at 3pi/4"},
        {kFieldOfViewMax, 1, kFieldOfViewMax, "and again does nothing"},
        {0.2f, 2, kFieldOfViewReset, "reset: pi/3"},
    };
    for (const Case& c : cases) {
        View3D* view = openView(c.before);
        keyCallFunction(c.slot);
        EXPECT_FLOAT_EQ(view->fieldOfView, c.after) << c.what;
    }
}

TEST_F(KeyFunctionTest, FireModesAsATable) {
    ASSERT_NE(ship->primaryWeapon, nullptr);
    ASSERT_NE(ship->secondaryWeapon, nullptr);
    View3D* view = openView(1.0f);
    viewAttachToShip(view, ship);  // the camera rides on the ship: it can look aft
    // The masks combine the weapon (1 primary, 2 secondary) with the direction (4 forward, 8 aft),
    // so the secondary fired aft is 2 | 8 = 10. An empty list means that no fire call may be made.
    struct Case {
        int direction;
        int fireKeys;
        int slot;
        std::vector<int> modes;
        const char* what;
    } cases[] = {
        {kViewForward, 1, 20, {1 | 4}, "primary forward"},
        {kViewForward, 1, 19, {2 | 4}, "secondary forward"},
        {kViewAft, 1, 20, {1 | 8}, "looking aft: primary aft"},
        {kViewAft, 1, 19, {2 | 8}, "secondary aft"},
        {kViewSide, 1, 20, {1 | 4}, "a side view fires forward"},
        {kViewForward, 0, 20, {}, "fire keys off: nothing"},
        {kViewForward, 0, 19, {}, "either weapon"},
    };
    for (const Case& c : cases) {
        fireCalls().clear();
        shipSetViewDirection(c.direction);
        // Checked before firing, because if the view direction had not been accepted, an aft row
        // would be testing forward fire.
        ASSERT_EQ(shipGetViewDirection(), c.direction) << c.what;
        // The switch keeps its value between calls, so every row sets it explicitly.
        keySetFireKeysEnabled(c.fireKeys);
        keyCallFunction(c.slot);
        std::vector<int> modes;
        // The whole list is compared, so a key that fired twice would fail as surely as one that
        // fired in the wrong mode.
        for (const FireCall& call : fireCalls()) modes.push_back(call.mask);
        EXPECT_EQ(modes, c.modes) << c.what;
    }
}

TEST_F(KeyFunctionTest, CommunicationsItemsAreBoundedByTheListsCount) {
    // The procedure traces the target it is given, which lets the test tell which of the three
    // ships was hailed.
    ScriptProgram* program = script(R"(
.proc hail(target)
    get target
    keytrace
    ret 1
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    // The hail reaches the script as the use handler of the Comm resource, so the handler has to
    // be in place before an item is chosen.
    ASSERT_EQ(shipSetResourceUseHandler(ship, "Comm", program, interpretFindProc(program, "hail")),
              1);
    ShipRecord* others[3];
    // Taken by reference so that the new ship is stored in the array; others[0] is needed again
    // for the expected handle.
    for (ShipRecord*& other : others) {
        other = shipAlloc();
        addCommEntry(ship, other, kCommShip);
    }
    const auto* list = static_cast<const CommList*>(ship->comm->kindData);
    ASSERT_EQ(list->count, 3);
    // Starts on the middle entry, so a refused item (still 1) and the accepted ones (2, then 0)
    // all give different selections.
    shipSetCommSelection(ship, 1);

    // Slot 122 is item 0, so with a count of 3 the last valid slot is 124. Slot 125 still returns
    // 1, but leaves the selection, the submenu and the event queue untouched.
    EXPECT_EQ(keyCallFunction(122 + 3), 1);  // items count from 0: the fourth is not there
    EXPECT_EQ(list->selection, 1);
    EXPECT_TRUE(submenuCalls().empty());
    EXPECT_EQ(eventCount(), 0);

    // A valid item changes the selection and closes the submenu at once, but the hail itself is
    // only queued as one event.
    keyCallFunction(122 + 2);
    EXPECT_EQ(list->selection, 2);
    EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"});
    EXPECT_EQ(eventCount(), 1);
    keyCallFunction(122);  // before the hail opened: it replaces it
    EXPECT_EQ(list->selection, 0);
    EXPECT_EQ(eventCount(), 1);
    EXPECT_TRUE(traces().empty()) << "the hail waits for the timed events";
    // Runs the queued hail. A single trace, with the handle of others[0], shows that the earlier
    // choice of others[2] was replaced and never reached the script.
    eventUpdate();
    EXPECT_EQ(traces(), std::vector<std::string>{"i:" + std::to_string(static_cast<i32>(
                                                            interpretGetShipHandle(others[0])))});
}

TEST_F(KeyFunctionTest, TheFullViewKeyWritesItsOptionsLine) {
    for (const char* name : {"Mainview", "Fullview", "Other"}) shipDefineScreen(ship, name, "");
    shipSelectScreen(ship, "Mainview");
    // The key swaps Mainview and Fullview, and from another screen it stays there but still clears
    // the flag and writes the line. With a screen pushed it does nothing, so the flag keeps the 1
    // it was given and no file appears.
    struct Case {
        const char* before;
        bool pushed;
        const char* after;
        int bit;
        const char* line;  // the options file's, "" none
    } cases[] = {
        {"Mainview", false, "Fullview", 1, "fullscreen = 1\n"},
        {"Fullview", false, "Mainview", 0, "fullscreen = 0\n"},
        {"Other", false, "Other", 0, "fullscreen = 0\n"},
        {"Mainview", true, "Mainview", 1, ""},  // a screen pushed over the bridge
    };
    for (const Case& c : cases) {
        shipSelectScreen(ship, c.before);
        // Set before every row, so a final 0 shows that the key cleared the flag.
        optionsSetFlag(kOptFullscreen);
        // The file is removed first, so finding it afterwards means that this row's key wrote it.
        std::remove(dir.file("options.cfg").c_str());
        if (c.pushed) {
            ASSERT_EQ(shipPushScreen(ship, -1, 0, 0, 640, 480), 1);
        }
        keyCallFunction(24);
        EXPECT_STREQ(ship->screens->current->name, c.after) << c.before;
        EXPECT_EQ(optionsTestFlag(kOptFullscreen), c.bit) << c.before;
        const bool written = host::fileExists("options.cfg");
        EXPECT_EQ(written, *c.line != '\0') << c.before;
        if (written) {
            EXPECT_EQ(testsupport::readText(dir.file("options.cfg")), c.line) << c.before;
        }
        // Takes the pushed screen off again, so it does not outlive its row.
        if (c.pushed) shipPopScreen(ship);
    }
}

// The station screens shown, with the system they were entered with and
// whether the fire keys worked meanwhile; each screen leaves at once.
std::vector<std::string> g_screens;
// Takes the place of the station screens and logs one string for each, such as
// "helmInterface(Helm) fire keys off". A null system gives empty brackets.
void noteScreen(const char* screen, ShipRecord* /*ship*/, ShipSystem* system) {
    g_screens.push_back(std::string(screen) + "(" + (system ? system->name : "") + ")" +
                        (keyFireKeysEnabled() ? "" : " fire keys off"));
    systemsExitInterface();
}

TEST_F(KeyFunctionTest, StationSwitchesEnterTheStationOfTheirSystem) {
    stationSetScreenOverride(noteScreen);
    // Two stations can share a system: slots 27 and 29 both use Science, and 30 and 31 both use
    // Engineering. Where the class has no matching system the list is empty, because no screen may
    // be entered.
    struct Case {
        int slot;
        std::vector<std::string> screens;
    } cases[] = {
        {25, {}},  // no Navigation system
        {26, {"helmInterface(Helm) fire keys off"}},
        {27, {"scienceInterface(Science) fire keys off"}},
        {28, {}},  // no Communications system
        {29, {"libraryStationInterface(Science) fire keys off"}},
        {30, {"damageControlInterface(Engineering) fire keys off"}},
        {31, {"engineerInterface(Engineering) fire keys off"}},
    };
    for (const Case& c : cases) {
        g_screens.clear();
        submenuCalls().clear();
        input_flush_events();
        // One key is queued after the flush and must still be there after the call. A screen that
        // read input would have taken it, and the pop would then return -1.
        input_push_key(27);
        keyCallFunction(c.slot);
        EXPECT_EQ(g_screens, c.screens) << c.slot;
        EXPECT_NE(input_pop_event(), -1) << c.slot << ": no screen polled";
        // Expected for slots 25 and 28 as well: the submenu closes even when no station can be
        // entered.
        EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"})
            << "the submenu closes first";
        EXPECT_EQ(systemsIsActive(), 0) << c.slot;
        EXPECT_EQ(keyFireKeysEnabled(), 1) << "the station gives the fire keys back";
    }
}

TEST_F(KeyFunctionTest, ChatMacrosOnlyInANetworkGame) {
    // All eight macro slots are tried while no netgame is open, and none may load the macros or
    // start a recording.
    for (int slot = 136; slot <= 143; ++slot) keyCallFunction(slot);
    EXPECT_FALSE(netchatMacrosReady()) << "no netgame: no macro was played or recorded";
    EXPECT_EQ(netchatRecording(), -1);
    netgame().listenState = kListenOpen;  // a netgame is open
    keyCallFunction(136);                 // macro 0, sent at once
    EXPECT_TRUE(netchatMacrosReady());
    EXPECT_EQ(netchatLength(), -1) << "sent: the line is closed again";
    keyCallFunction(143);  // macro 3, recorded anew
    EXPECT_EQ(netchatRecording(), 3);
    EXPECT_EQ(netchatLength(), 0) << "the line is open for the new text";
    // Recording leaves the chat line open and the listen state was set by hand, so both are put
    // back for whatever runs next.
    netchatReset();
    netchatSetActive(0);
    netgame().listenState = kListenClosed;
}

TEST_F(KeyFunctionTest, AScriptKeyItemCallsItsProcedureAfterTheSubmenuCloses) {
    ScriptProgram* program = script(R"(
.proc chosen(value)
    get value
    keytrace
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    keyCallFunction(144);
    EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"})
        << "no keys: the submenu closes";
    const u32 procedure = static_cast<u32>(interpretFindProc(program, "chosen"));
    // Two items are added but never shown, since choosing by slot needs only the set itself. They
    // carry different argument types, an integer and a string, so the trace shows which item was
    // passed on.
    keySubmenuStart("Hail");
    ASSERT_EQ(keySubmenuAdd('1', "Yes", program, procedure, kTagInt, 7, nullptr, 1, 1, 1), 1);
    ASSERT_EQ(keySubmenuAdd('2', "No", program, procedure, kTagString, 0, "aye", 1, 0, 0), 1);
    submenuCalls().clear();
    // Slot 144 is item 0, so 147 is item 3, past the end of a set of two. Unlike the call with no
    // set at all, this one leaves the submenu open.
    keyCallFunction(144 + 3);
    EXPECT_TRUE(traces().empty()) << "item 3 of two";
    EXPECT_TRUE(submenuCalls().empty());
    // Item 1 is the second one added, so its string argument arrives and is traced as "h:aye".
    keyCallFunction(144 + 1);
    EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"});
    EXPECT_EQ(traces(), std::vector<std::string>{"h:aye"});
    EXPECT_EQ(keyScriptTitle(), nullptr) << "closing the submenu cleared the set";
    EXPECT_EQ(intlibKeysEnabled(), 1);
}

TEST_F(KeyFunctionTest, AScriptKeySetOnTheBridgeIsChosenByItsKey) {
    ScriptProgram* program = script(R"(
.proc chosen(value)
    get value
    keytrace
.end
.main
.end
)");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(shipSetBridgeInterface(ship, nullptr, "panel", 0, 0, 0, 64, 48, nullptr), 1);
    ASSERT_EQ(shipAddInterfaceModes(ship, nullptr, "panel", 8, 0, 0, nullptr), 1);
    const u32 procedure = static_cast<u32>(interpretFindProc(program, "chosen"));
    keySubmenuStart("Hail");
    // The last three arguments are red, green and blue. Full red becomes 31 * 1024 = 31744 and
    // full blue becomes 31, five bits to a component, as checked on the item slots below.
    ASSERT_EQ(keySubmenuAdd('y', "Yes", program, procedure, kTagInt, 7, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(keySubmenuAdd('n', "No", program, procedure, kTagString, 0, "nay", 0, 0, 1), 1);
    keySubmenuShow();
    // The set is a list on the key stack, its labels and colours in the
    // script item slots.
    ASSERT_EQ(keyStackDepth(), 2);
    // The entries map a key to a function slot: the first item takes 144 and the second 144 + 1 =
    // 145, in the order they were added.
    EXPECT_EQ(keyStackTop()->entries['y'], 144);
    EXPECT_EQ(keyStackTop()->entries['n'], 145);
    // Opening binds Esc while recording: it closes, and shows no line.
    EXPECT_EQ(keyInstallRecord(), (std::vector<int>{'y', 'n', 27}));
    EXPECT_EQ(keyFunction(144)->name, "Yes");
    EXPECT_EQ(keyFunction(144)->colour, 31744);
    EXPECT_EQ(keyFunction(145)->name, "No");
    EXPECT_EQ(keyFunction(145)->colour, 31);
    EXPECT_EQ(intlibKeysEnabled(), 0) << "the scripts' key handlers are off";
    // Goes by the key instead of the slot: the list on top of the stack turns 'n' into slot 145,
    // which calls the procedure with "nay" and closes the set.
    keyDispatch('n');
    EXPECT_EQ(traces(), std::vector<std::string>{"h:nay"});
    EXPECT_EQ(keyStackDepth(), 1) << "the submenu closed";
    EXPECT_EQ(keyScriptTitle(), nullptr);
    EXPECT_EQ(intlibKeysEnabled(), 1);
}

TEST_F(KeyFunctionTest, SubmenuKeysReachTheSubmenus) {
    // For the numbered items the table takes the ends of each run, where an offset error would
    // show: slot 55 is facing 0 and 60 is facing 5, and slot 92 is subtarget 0 and 99 is subtarget
    // 7.
    struct Case {
        int slot;
        const char* call;
    } cases[] = {
        {40, "keyShieldsSubmenu()"},     {41, "keyDamageControlSubmenu()"},
        {42, "keyPowerSubmenu()"},       {43, "keyCommSubmenu()"},
        {44, "keyAlertSubmenu()"},       {45, "keyStationsSubmenu()"},
        {46, "keySubtargetSubmenu()"},   {133, "keyWeaponsSubmenu()"},
        {48, "keyResetSubmenu()"},       {49, "keySubmenuValueUp()"},
        {50, "keySubmenuValueDown()"},   {55, "keyShieldFacing(0)"},
        {60, "keyShieldFacing(5)"},      {61, "keyPowerItem(0)"},
        {70, "keyPowerItem(9)"},         {71, "keyDamageControlItem(0)"},
        {80, "keyDamageControlItem(9)"}, {92, "keySubtargetItem(0)"},
        {99, "keySubtargetItem(7)"},     {154, "keySubmenuScroll(1)"},
        {155, "keySubmenuScroll(0)"},
    };
    for (const Case& c : cases) {
        submenuCalls().clear();
        EXPECT_EQ(keyCallFunction(c.slot), 1) << c.slot;
        EXPECT_EQ(submenuCalls(), std::vector<std::string>{c.call}) << c.slot;
    }
}

TEST_F(KeyFunctionTest, SubmenuItemsActThenCloseTheSubmenu) {
    givePanel(ship);
    // The order of the rows matters. Off comes before on in each pair, so each of the first four
    // rows has to change the state that the row before it left.
    struct Case {
        int slot;
        const char* what;
        bool (*check)(const ShipRecord* ship);
    } cases[] = {
        {111, "the submenu's resource off",
         [](const ShipRecord* s) { return !resourceIsOn(s->shields); }},
        {110, "and on", [](const ShipRecord* s) { return resourceIsOn(s->shields); }},
        {54, "the shields off", [](const ShipRecord* s) { return !resourceIsOn(s->shields); }},
        {53, "and on", [](const ShipRecord* s) { return resourceIsOn(s->shields); }},
        {114, "red alert", [](const ShipRecord* s) { return (s->flags & kShipRedAlert) != 0; }},
        {112, "green alert", [](const ShipRecord* s) { return (s->flags & kShipGreenAlert) != 0; }},
        {134, "the primary weapon fires manually",
         [](const ShipRecord* s) { return (s->primaryFlags & kWeaponTargeting) != 0; }},
        {135, "the secondary too",
         [](const ShipRecord* s) { return (s->secondaryFlags & kWeaponTargeting) != 0; }},
    };
    for (const Case& c : cases) {
        // Reopened for every row because each item closes the submenu. Slots 110 and 111 act on
        // the resource of the open submenu, so it has to be the shields.
        keyShieldsSubmenu();  // the submenu of the shields, open
        ASSERT_EQ(keySubmenuResource(), ship->shields) << c.what;
        // Drops whatever opening the submenu logged, so the list compared at the end holds only
        // what the item itself did.
        submenuCalls().clear();
        keyCallFunction(c.slot);
        runEvents(5000);  // switching on takes the resource's activation delay
        EXPECT_TRUE(c.check(ship)) << c.what;
        EXPECT_EQ(submenuCalls(), std::vector<std::string>{"keyResetSubmenu()"}) << c.what;
    }
}

}  // namespace
}  // namespace fronttest
