// Script key sets: ten keys at most, no start over an open submenu or a
// set being built, the label colours (held to 0..1), a set shown by a
// station's keys hook and cleared after the display time, a chosen key
// calling its procedure once, a set shown as a bridge submenu (a key code
// outside the key list binds nothing), and the scripts' own key handlers
// off while a set exists.
#include <cmath>
#include <string>
#include <vector>

#include "asm/script_asm.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "ship/bridge/screen.h"
#include "station/scriptkey.h"
#include "station/systems.h"
#include "station_fixture.h"
#include "support/script_trace.h"
#include "toolkit/history.h"
#include "upper_fake.h"

namespace stationtest {
namespace {

using testsupport::traces;

// What the station's keys hook was given, call by call.
std::vector<std::string> g_shown;
void keysHook(const ScriptKey* keys, const char* title, int count) {
    std::string line = title ? title : "(null)";
    line += " " + std::to_string(count);
    for (int i = 0; i < count; ++i) line += std::string(" ") + keys[i].label;
    if (!keys) line += " (no keys)";
    g_shown.push_back(line);
}

class ScriptKeyTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        g_shown.clear();
        interpretInit();
        testsupport::registerTraceOperation(0x8180);
        scriptasm::AsmResult assembled = scriptasm::assemble(R"(
.proc pick(x)
    get x
    trace
.end
.main
.end
)",
                                                             "keys");
        ASSERT_TRUE(assembled.ok);
        program = interpretLoadProgramImage("keys.int", std::move(assembled.image));
        ASSERT_NE(program, nullptr);
        interpretAddProgram(program);
        interpretRun(program, kStartBudget);
        pick = static_cast<u32>(interpretFindProc(program, "pick"));
    }

    int add(int key, const char* label, u16 tag = kTagInt, u32 value = 0,
            const char* text = nullptr, float r = 0.0f, float g = 1.0f, float b = 0.0f) {
        return keySubmenuAdd(key, label, program, pick, tag, value, text, r, g, b);
    }
    void runUntil(u32 time) {
        while (dev->clock.now() < time) {
            dev->clock.advance(1);
            eventUpdate();
        }
    }

    ScriptProgram* program = nullptr;
    u32 pick = 0;
};

TEST_F(ScriptKeyTest, TenKeysAtMostAndNoStartOverAnotherSet) {
    EXPECT_EQ(add('a', "early"), 0);  // no set started
    keySubmenuStart("Hail");
    EXPECT_EQ(intlibKeysEnabled(), 0);  // the keys go to the key dispatcher now
    for (int i = 0; i < 10; ++i) EXPECT_EQ(add('0' + i, "answer"), 1) << i;
    EXPECT_EQ(add('x', "eleventh"), 0);
    int count = 0;
    keyScriptKeys(&count);
    EXPECT_EQ(count, 10);
    // A set exists: another start is refused.
    wintest::debugLog().clear();
    keySubmenuStart("Again");
    EXPECT_EQ(wintest::debugLog(), "not adding key, already in a submenu\n");
    EXPECT_STREQ(keyScriptTitle(), "Hail");
    keyScriptClear();
    EXPECT_EQ(intlibKeysEnabled(), 1);
    EXPECT_EQ(keyScriptTitle(), nullptr);

    // A bridge submenu open: neither a start nor an add.
    upperLayers().stackDepth = 2;
    wintest::debugLog().clear();
    keySubmenuStart("Hail");
    EXPECT_EQ(wintest::debugLog(), "not adding key, already in a submenu\n");
    EXPECT_EQ(keyScriptTitle(), nullptr);
    upperLayers().stackDepth = 1;
    keySubmenuStart("Hail");
    upperLayers().stackDepth = 2;
    EXPECT_EQ(add('a', "in a submenu"), 0);
}

TEST_F(ScriptKeyTest, LabelColoursAreHeldToOneThenPacked) {
    struct Case {
        float r, g, b;
        u16 colour;
    } cases[] = {
        {1, 0, 0, 31744},   // pure red
        {0, 1, 0, 992},     // green
        {0, 0, 1, 31},      // blue
        {1, 1, 1, 32767},   // white
        {2, -1, 0, 31744},  // held to 0..1
        {0.5f, 0.5f, 0.5f, (15 << 10) | (15 << 5) | 15},
        {0.999f, 0.0323f, 0.0322f, (30 << 10) | (1 << 5)},  // truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyScriptColour(c.r, c.g, c.b), c.colour) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(keyScriptColour(std::nanf(""), 1, 1), 1023);
}

TEST_F(ScriptKeyTest, AStationShowsTheSetUntilTheDisplayTimeRunsOut) {
    keySetScriptKeysHook(keysHook);
    systemsState().systemsActiveFlag = 1;
    keySubmenuStart("Hail");
    add('y', "Yes");
    add('n', "No");
    const u32 shown = dev->clock.now();
    keySubmenuShow();
    EXPECT_EQ(g_shown, std::vector<std::string>{"Hail 2 Yes No"});
    EXPECT_EQ(upperLayers().calls, std::vector<std::string>{});  // no bridge submenu
    const u32 display = static_cast<u32>(historyGetDisplayTime() * 1000.0);
    runUntil(shown + display - 1);
    EXPECT_EQ(g_shown.size(), 1u);
    runUntil(shown + display);
    EXPECT_EQ(g_shown.back(), "(null) 0 (no keys)");
    EXPECT_EQ(intlibKeysEnabled(), 1);
    EXPECT_TRUE(traces().empty());
}

TEST_F(ScriptKeyTest, AChosenKeyCallsItsProcedureOnceAndClearsTheSet) {
    keySetScriptKeysHook(keysHook);
    systemsState().systemsActiveFlag = 1;
    struct Case {
        const char* what;
        u16 tag;
        u32 value;
        const char* text;
        std::string trace;
    } cases[] = {
        {"an integer", kTagInt, 42, nullptr, "i:42"},
        {"a string (copied when added)", kTagHeapString, 0, "Port", "h:Port"},
        {"a float", kTagFloat, 0x3FC00000u, nullptr, "f:1.5"},
    };
    for (const Case& c : cases) {
        traces().clear();
        g_shown.clear();
        keySubmenuStart("Hail");
        add('a', "First");
        std::string text = c.text ? c.text : "";
        add('b', "Second", c.tag, c.value, c.text ? text.c_str() : nullptr);
        text = "gone";  // the script's own copy goes
        keySubmenuShow();
        keyScriptSelect(1);
        EXPECT_EQ(traces(), std::vector<std::string>{c.trace}) << c.what;
        EXPECT_EQ(g_shown.back(), "(null) 0 (no keys)") << c.what;
        EXPECT_EQ(intlibKeysEnabled(), 1) << c.what;
        // The display time's clearing was cancelled with the set.
        runUntil(dev->clock.now() + 60000);
        EXPECT_EQ(g_shown.size(), 2u) << c.what;
    }
    // A key that is not there: nothing is called, the set is cleared.
    keySubmenuStart("Hail");
    add('a', "First");
    traces().clear();
    keyScriptSelect(5);
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(keyScriptTitle(), nullptr);
}

TEST_F(ScriptKeyTest, AKeyChosenAfterItsProgramEndedCallsNothing) {
    keySubmenuStart("Hail");
    add('a', "First");
    interpretRemoveProgram(program);
    program = nullptr;
    keyScriptSelect(0);
    EXPECT_TRUE(traces().empty());
    EXPECT_NE(wintest::debugLog().find("Script key 0: its program has ended\n"), std::string::npos);
}

TEST_F(ScriptKeyTest, OnTheBridgeTheKeysBecomeASubmenuOfItsPanel) {
    ShipRecord* player = makeShip("Player");
    shipSetPlayerPointer(player);
    ASSERT_EQ(shipSetBridgeInterface(player, nullptr, "panel", 0, 0, 0, 64, 48, nullptr), 1);
    keySubmenuStart("Hail");
    add('y', "Yes", kTagInt, 1, nullptr, 1, 0, 0);
    add(9999, "Far", kTagInt, 2, nullptr, 2, -1, 0);
    add(540, "Last", kTagInt, 3, nullptr, 0, 0, 1);
    // Without the submenu panel nothing opens.
    keySubmenuShow();
    EXPECT_TRUE(upperLayers().calls.empty());
    ASSERT_EQ(shipAddInterfaceModes(player, nullptr, "panel", 8, 0, 0, nullptr), 1);
    wintest::debugLog().clear();
    keySubmenuShow();
    EXPECT_EQ(upperLayers().calls,
              (std::vector<std::string>{"keySubmenuPrepare(Hail)", "keyAllocList(541)",
                                        "keyRecordInstalls()", "keySetFunctionItem(144,Yes,31744)",
                                        "keyInstall(121,144)", "keySetFunctionItem(145,Far,31744)",
                                        "keySetFunctionItem(146,Last,31)", "keyInstall(540,146)",
                                        "keySubmenuOpen(1)"}));
    EXPECT_EQ(wintest::debugLog(), "Script key 9999 out of range\n");
    // The set stays until the submenu clears it.
    EXPECT_STREQ(keyScriptTitle(), "Hail");
    EXPECT_EQ(intlibKeysEnabled(), 0);
}

}  // namespace
}  // namespace stationtest
