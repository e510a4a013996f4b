// The mission-option panel of the wait screens: its layout arithmetic as
// tables (scroll-box heights, slider positions and values, value formats),
// the host's controls and what they send, a joiner's texts of the values
// that come over the wire, the float regions, a mission without a first
// option.
#include <gtest/gtest.h>

#include <cstring>

#include "net/netface.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netmission.h"
#include "net/netpanel.h"
#include "net/netwait.h"
#include "net/network.h"
#include "netface_fixture.h"
#include "support/test_support.h"

namespace nettest {
namespace {

constexpr u32 kSearchMs = 2100;

class OptionPanel : public NetfaceTest {
protected:
    // The slots of the current netgame from option lines (empty: none).
    static void slots(const std::vector<std::string>& lines) {
        netmiscInitOptions();
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty()) netmiscParseOptions(static_cast<int>(i), lines[i].c_str());
    }
    static NetOption option(const std::string& line) {
        slots({line});
        return *netmiscGetOptionSlot(0);
    }
    // This machine joins the first game found and waits on its wait screen.
    void joinAndWait() {
        openPage();
        join("Kirin");
        pump(kSearchMs);
        joinThrough();
        pump(300);
    }
    // Values as the host's OPTIONS packet carries them (u32 each).
    static void receive(const std::vector<u32>& values) {
        std::vector<u8> bytes(values.size() * 4);
        for (size_t i = 0; i < values.size(); ++i) std::memcpy(&bytes[i * 4], &values[i], 4);
        netmiscReceiveOptions(bytes.data(), static_cast<int>(bytes.size()));
    }
};

TEST_F(OptionPanel, ScrollBoxesShareTheRoomLeftToThem) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int slot;
        int y;  // the box's top, below its label
        int height;
    };
    const Case cases[] = {
        {"three boxes: (283 - 107 - 3 * 5) / 3 - 13, whatever their entries",
         {"scrollbar 3 20 0", "scrollbar 9 20 0", "scrollbar 1 20 0"},
         0,
         107,
         40},
        {"one box of three entries: at least 60", {"scrollbar 3 20 0"}, 0, 107, 60},
        {"one box of six: 6 * 16 + 9", {"scrollbar 6 20 0"}, 0, 107, 105},
        {"one box of twenty: the room less 13", {"scrollbar 20 20 0"}, 0, 107, 158},
        {"a slider below takes 38 and 5", {"scrollbar 20 20 0", "slider 0 10 0 5 12"}, 0, 107, 115},
        {"a text region below takes 43 and 5; a later box shares",
         {"scrollbar 20 20 0", "textregion 30", "scrollbar 2 20 0"},
         0,
         107,
         46},
        {"the second box after a button", {"button 1 10 11", "scrollbar 20 20 0"}, 1, 132, 133},
        {"no room left: one row and the frame", {"scrollbar 20 20 0"}, 0, 270, 25},
    };
    for (const Case& c : cases) {
        slots(c.lines);
        EXPECT_EQ(netpanelScrollBoxHeight(c.slot, c.y), c.height) << c.what;
    }
    EXPECT_TRUE(logged("got more space than was needed\n"));
}

TEST_F(OptionPanel, SlidersMapTheirHundredPositionsOntoTheRange) {
    struct Case {
        const char* line;  // low high third start format
        int position;
        int value;
    };
    const Case cases[] = {
        {"slider 0 99 0 0 12", 49, 49},  // the position is the value
        {"slider 0 99 0 0 12", 0, 0},
        {"slider 0 99 0 0 12", 99, 99},
        {"slider 0 10 0 0 12", 0, 0},  // 0 only at position 0
        {"slider 0 10 0 0 12", 1, 1},  // 0.10 + 0.99 from position 1
        {"slider 0 10 0 0 12", 89, 9},
        {"slider 0 10 0 0 12", 90, 10},  // 10 from 90 on
        {"slider 0 10 0 0 12", 99, 10},
        {"slider 3 3 0 3 12", 0, 3},  // one value only
        {"slider 3 3 0 3 12", 99, 3},
        {"slider 10 0 0 0 12", 0, 10},  // a falling range
        {"slider 10 0 0 0 12", 99, 0},
        {"slider -2147483648 2147483647 0 0 12", 99, 2147483647},  // held to the range
    };
    for (const Case& c : cases)
        EXPECT_EQ(netpanelSliderValue(option(c.line), c.position), c.value)
            << c.line << " at " << c.position;

    struct Start {
        const char* line;
        int position;
    };
    const Start starts[] = {
        {"slider 0 10 0 5 12", 49},   // 5 * 99 / 10 = 49.5, truncated
        {"slider 0 99 0 42 12", 42},  // the value is the position
        {"slider 3 3 0 3 12", 0},     // low = high: nowhere to go (no division by zero)
        {"slider 0 10 0 20 12", 99},  // a start beyond the range: the last position
        {"slider 0 10 0 -5 12", 0},
    };
    for (const Start& s : starts)
        EXPECT_EQ(netpanelSliderStart(option(s.line)), s.position) << s.line;
}

TEST_F(OptionPanel, AValueFormatIsAFormatOnlyWithOneIntegerConversion) {
    struct Case {
        const char* format;
        long value;
        const char* text;
    };
    const Case cases[] = {
        {"%d rounds", 5, "5 rounds"},
        {"%%%d", 5, "%5"},               // the percent sign is allowed
        {"%03d kills", 7, "007 kills"},  // flags and width
        {"0x%X", 255, "0xFF"},
        {"%s rounds", 5, "%s rounds 5"},  // a text conversion: the text, then the value
        {"%d of %d", 5, "%d of %d 5"},    // two conversions
        {"rounds", 5, "rounds 5"},        // none
        {"%n%d", 5, "%n%d 5"},            // nothing that writes or reads more
        {"%5.2f", 5, "%5.2f 5"},
        {"", 3, " 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(netpanelFormatValue(c.format, c.value), c.text);
}

TEST_F(OptionPanel, TheHostsControlsSetTheValuesItSendsToTheJoiners) {
    openPage();
    host("Kirin");
    hostThrough("Duel");
    ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
    EXPECT_FALSE(netpanelEmpty());
    EXPECT_EQ(netpanelSlotHeight(0), 48);  // the slider
    EXPECT_EQ(netpanelSlotHeight(1), 20);  // the button
    EXPECT_EQ(netpanelSlotHeight(2), 13 + 60);
    // The slider over 0 to 10 starts at position 49, which is the value 5.
    const u32* values[3];
    for (int i = 0; i < 3; ++i) values[i] = &netmiscGetOptionSlot(i)->value;
    EXPECT_EQ(*values[0], 5u);
    EXPECT_EQ(*values[1], 1u);
    EXPECT_EQ(*values[2], 1u);
    EXPECT_MATCHES_REFERENCE("net/netface_wait_host.png", snapshot());

    Machine& uma = remoteJoiner("Uma", "vesk");
    lan->on(uma, [] {
        netmiscInitOptions();
        load_mission_data("duel.int", kNdataOptions);
    });
    // The button switched off.
    for (const WindowButton& b : windowGetCurrentSlot()->buttons)
        if (std::string(b.name) == "Shields") b.callback(b.argument, 1);
    EXPECT_EQ(*values[1], 0u);
    // One player a send, every 62 ms: each of the 16 slots within a second.
    pump(1100);
    const std::vector<u32> heard = lan->on(uma, [] {
        std::vector<u32> v;
        for (int i = 0; i < 3; ++i) v.push_back(netmiscGetOptionSlot(i)->value);
        return v;
    });
    EXPECT_EQ(heard, (std::vector<u32>{5, 0, 1}));
    netfaceMenuExit();
    EXPECT_TRUE(logged("closing OPTIONS.....\n"));
}

TEST_F(OptionPanel, AJoinerShowsOnlyTheValuesItsBoxHolds) {
    remoteHost("Mara", "duel.int", "vesk");
    joinAndWait();
    ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
    struct Case {
        const char* what;
        u32 arena;            // the scroll box's value from the wire
        const char* shown;    // what the box shows afterwards
        const char* warning;  // logged (null: none)
    };
    const Case cases[] = {
        {"the second entry", 1, "Aveline", nullptr},
        {"the third", 2, "Deep space", nullptr},
        {"-1 from the wire", static_cast<u32>(-1), "Deep space",
         "update_SCROLL_TEXT:  WARNING! no [duel] string database found, ENTRY 19.\n"},
        {"1000 from the wire", 1000, "Deep space",
         "update_SCROLL_TEXT:  WARNING! no [duel] string database found, ENTRY 1020.\n"},
        {"one past the box's entries", 3, "Deep space",
         "update_SCROLL_TEXT:  WARNING! no [duel] string database found, ENTRY 23.\n"},
        {"the first again", 0, "Kessra", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::clearDebugLog();
        receive({7, 0, c.arena});
        pump(20);
        EXPECT_EQ(netpanelShownText(2), c.shown);
        if (c.warning) {
            EXPECT_TRUE(logged(c.warning));
        }
    }
    EXPECT_EQ(netpanelShownText(0), "7 rounds");
    EXPECT_EQ(netpanelShownText(1), "Shields down");
}

TEST_F(OptionPanel, AJoinersFloatRegionBecomesAFloatWhenThePanelCloses) {
    mission("regions.ndf",
            "name=Regions\nfile=regions.int\nship=shtl\noption1=floatregion 2.5\n"
            "option2=textregion 30\n",
            {{0, "Regions"}, {2, "Gravity"}, {3, "Motto"}, {30, "Hold the line"}});
    struct Case {
        const char* received;  // the float region's text from the host
        float value;
    };
    const Case cases[] = {
        {"0.75", 0.75f},
        {"0", 0.0f},     // a real zero
        {"calm", 2.5f},  // no number: the default text's
        {"-1e2", -100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Machine& mara = remoteHost("Mara", "regions.int", "shtl");
        joinAndWait();
        ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
        EXPECT_EQ(netpanelShownText(1), "Hold the line") << "the entry's text";
        std::strcpy(netmiscGetOptionSlot(0)->valueText, c.received);
        pump(20);
        EXPECT_EQ(netpanelShownText(0), c.received);
        // The start ends the page; the options stay for the mission.
        lan->on(mara, [] { networkStartgame(); });
        ASSERT_EQ(pump(500), kNetfaceGameStarts);
        netfaceMenuExit();
        const NetOption* slot = netmiscGetOptionSlot(0);
        EXPECT_EQ(slot->valueType, kOptionValueFloat);
        float f = 0;
        std::memcpy(&f, &slot->value, sizeof f);
        EXPECT_EQ(f, c.value);
        networkClose();
        lan->on(mara, [] { networkClose(); });
    }
}

TEST_F(OptionPanel, WithoutAFirstOptionThereIsNoPanel) {
    mission("second.ndf", "name=Second\nfile=second.int\nship=shtl\noption2=button 1 10 11\n",
            {{0, "Second"}, {3, "Shields"}, {10, "On"}, {11, "Off"}});
    openPage();
    host("Kirin");
    hostThrough("Second");
    ASSERT_EQ(netfaceCurrentScreen(), kScreenWait);
    EXPECT_TRUE(netpanelEmpty());
    EXPECT_EQ(netpanelBottom(), kPanelTop);
    EXPECT_FALSE(logged("LOADING OPTION 1\n"));
    EXPECT_EQ(windowGetButtonId("Shields"), -1);
}

}  // namespace
}  // namespace nettest
