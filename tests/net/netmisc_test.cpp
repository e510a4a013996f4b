// The network services: the billboard and its picture, the COMM error
// texts, the mission options (parsed, kept, packed and sent to another
// machine), the music muted for a network game.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "font/font_writer.h"
#include "gamedir.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "lan.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "net/network.h"
#include "png/png_writer.h"
#include "shell/settings.h"
#include "support/test_support.h"

namespace {

using Services = nettest::GameDirTest;

// ---- the billboard -----------------------------------------------------------

TEST_F(Services, TheBillboardHoldsElevenLines) {
    // The steps build on one another: nothing is open at first, the first add opens the billboard,
    // and each later expectation depends on how many entries have been added or removed by then.
    EXPECT_EQ(billboardFind("a"), nullptr) << "closed";
    EXPECT_EQ(billboardAdd("first", "text"), 1) << "opens it";
    EXPECT_TRUE(logged("Initializing billboard:  [first,text]\n"));
    EXPECT_EQ(billboardOpen(), 0);
    // The count of 2 is the head entry plus "first". Opening again returns 0 and leaves both in
    // place, as the full count of 12 further down confirms.
    EXPECT_TRUE(logged("billboardOpen:  already open. bbNum = 2.\n"));
    // Adds ten more lines to "first", which makes the eleven that fit. With the head entry the
    // vector then holds 12, so the next add has to return 0.
    for (int i = 2; i <= 11; ++i)
        EXPECT_EQ(billboardAdd(("line" + std::to_string(i)).c_str(), "t"), 1) << i;
    EXPECT_EQ(billboardAdd("twelfth", "t"), 0) << "the twelfth add";
    EXPECT_EQ(netgame().billboard.size(), 12u);
    // A refused add must leave nothing behind: the size stays at 12 and the name cannot be found.
    EXPECT_EQ(billboardFind("twelfth"), nullptr);
    // Removing one makes room.
    EXPECT_EQ(billboardRemove("LINE5"), 1);
    // The first removal matched "line5" although it was asked for in capitals. The second finds
    // nothing and returns 0, so exactly one place is free for "twelfth".
    EXPECT_EQ(billboardRemove("line5"), 0);
    EXPECT_EQ(billboardAdd("twelfth", "t"), 1);
    // A null name removes no single line but drops the whole billboard, head included, which is
    // why the vector is empty afterwards.
    EXPECT_EQ(billboardRemove(nullptr), 1) << "closes";
    EXPECT_TRUE(netgame().billboard.empty());
}

// Names need not be unique: both "Score" and "score" are stored, and a lookup by either spelling
// stops at the one added first.
TEST_F(Services, LinesAreFoundByNameWithoutCase) {
    billboardAdd("Score", "1");
    billboardAdd("score", "2");
    // Both strings are longer than their fields. The name is cut from 40 to 31 characters and the
    // text from 100 to 79, each leaving room for the terminator.
    billboardAdd(std::string(40, 'n').c_str(), std::string(100, 't').c_str());
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // The calls run while the table is being filled, from top to bottom, so their effects add up.
    // Colour 12 is stored first; 13 and -1 are then refused and must leave that 12 untouched.
    // Moving a row can change the state checked below.
    const Case cases[] = {
        {"the first of two names", billboardSetText("SCORE", "10"), 1},
        {"an unknown name", billboardSetText("none", "x"), 0},
        {"an empty name", billboardSetColor("", 3), 0},
        {"colour 12", billboardSetColor("score", 12), 1},
        {"colour 13", billboardSetColor("score", 13), 0},
        {"colour -1", billboardSetColor("score", -1), 0},
        {"the head is no line", billboardSetText("head", "x"), 0},
        {"a long name, as it was cut", billboardSetColor(std::string(45, 'N').c_str(), 5), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    const std::vector<BillboardLine>& lines = netgame().billboard;
    // Entry 0 is the head, so the three added lines sit at 1 to 3. The size is asserted because
    // the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_STREQ(lines[1].text, "10");
    EXPECT_EQ(lines[1].colour, 12u);
    EXPECT_STREQ(lines[2].text, "2");
    EXPECT_EQ(lines[2].colour, 2u) << "new lines get 2";
    // The 45 letters of the last lookup are longer than the stored 31, yet they matched and set
    // colour 5. A searched name is therefore held to the same length as a stored one.
    EXPECT_EQ(std::strlen(lines[3].name), 31u);
    EXPECT_EQ(std::strlen(lines[3].text), 79u);
    EXPECT_EQ(lines[3].colour, 5u);
}

// Supplies a font and a palette made up here, so that the position and the colour index of a drawn
// pixel can be worked out by hand instead of depending on game data.
class BillboardPicture : public Services {
protected:
    void SetUp() override {
        Services::SetUp();
        // Font 8: letters and digits 3 pixels wide, '.' 1, space 2, spacing
        // 1, 5 rows.
        std::string d = "height 5\nspacing 1\nglyph ' ' width 2\nglyph '.'\n.\n.\n.\n.\n#\n";
        // Walks the codes 48 to 122 and skips the punctuation between the digits and the two
        // alphabets. Letters and digits share one hollow box whose top left pixel is set, so the
        // first pixel of a line beginning with one shows that line's colour.
        for (int c = '0'; c <= 'z'; ++c) {
            if (!std::isalnum(c)) continue;
            d += "glyph " + std::to_string(c) + "\n###\n#.#\n#.#\n#.#\n###\n";
        }
        fontwriter::FontSource source;
        std::string error;
        ASSERT_TRUE(fontwriter::parse(d, &source, &error)) << error;
        dir.write("font8.fon", fontwriter::encode(source));
        ASSERT_EQ(text_init(), 0);
        // Palette index n + 1 for billboard colour n (1 to 11); the others
        // black.
        const u8 rgb[][3] = {{31, 0, 0},   {0, 31, 0},   {0, 0, 31},   {31, 0, 31},
                             {20, 20, 20}, {31, 10, 10}, {31, 31, 11}, {31, 31, 31},
                             {10, 10, 10}, {8, 8, 8},    {15, 15, 15}};
        u8 palette[768] = {};
        u8 exclude[256];
        // Starts with each index excluded from the colour match and then opens 0 and 2 to 12. The
        // unused entries are black like index 0, so leaving them open would make the match for
        // black ambiguous.
        std::memset(exclude, 1, sizeof exclude);
        exclude[0] = 0;
        for (int i = 0; i < 11; ++i) {
            // Widens a 5-bit component to 8 bits, so 31 becomes 248. The entry for i = 0 goes to
            // index 2, which is what billboard colour 1 is drawn with; colour 8 ends up at index
            // 9.
            for (int k = 0; k < 3; ++k) palette[(i + 2) * 3 + k] = static_cast<u8>(rgb[i][k] << 3);
            exclude[i + 2] = 0;
        }
        ASSERT_EQ(color_build_inverse_map(palette, exclude), 0);
    }
};

TEST_F(BillboardPicture, LinesAreDrawnInTheirColoursAndFitted) {
    constexpr int kW = 64, kH = 33;  // the last line is cut at the bottom
    // The block is filled with a nonzero value so that zeros found later prove the drawing cleared
    // the background and did not merely skip it.
    std::vector<u8> block(kW * kH, 0xEE);
    EXPECT_EQ(billboardDraw(block.data(), kW, kH), 0) << "no billboard";
    billboardOpen();
    EXPECT_EQ(billboardDraw(block.data(), kW, kH), 0) << "no line";
    billboardAdd("a", "RED");
    billboardSetColor("a", 1);
    billboardAdd("hidden", "HIDDEN");
    billboardSetColor("hidden", 0);
    billboardAdd("empty", "");
    billboardAdd("b", "GREEN 2");
    billboardAdd("long", "A TEXT TOO WIDE FOR THE BLOCK");
    billboardSetColor("long", 8);
    // The visible lines are "a", "b", "long" and these four, at rows 0, 5, 10, 15, 20, 25 and 30.
    // In a block 33 high the last one keeps only its rows 30 to 32.
    for (int i = 0; i < 4; ++i) billboardAdd(("more" + std::to_string(i)).c_str(), "BELOW");
    EXPECT_EQ(billboardDraw(block.data(), kW, kH), 1);
    // Colour 0 and the empty text take no row: the second row is green.
    auto row = [&](int y) {
        // Turns one row of pixels into text, with '#' for a nonzero pixel, so it can be compared
        // with the glyph rows as they are written in the font source.
        std::string r;
        for (int x = 0; x < kW; ++x) r += block[static_cast<size_t>(y * kW + x)] ? '#' : '.';
        return r;
    };
    // Column 16 is the first one after the left margin. Colours 1, 2 and 8 appear as indices 2, 3
    // and 9.
    EXPECT_EQ(block[0 * kW + 16], 2) << "red";
    EXPECT_EQ(block[5 * kW + 16], 3) << "green, one row down";
    EXPECT_EQ(block[10 * kW + 16], 9) << "white";
    // The long line: as many letters as fit 32 pixels less "...", then the
    // three dots.
    const std::string fitted = billboardFitText("A TEXT TOO WIDE FOR THE BLOCK", kW - 32);
    // With spacing, "A TEXT " takes 4 + 3 + 16 + 3 = 26 pixels and the three dots take 6, which
    // fills the 32 available. One more letter would need 36.
    EXPECT_EQ(fitted, "A TEXT ...");
    // Row 14 is the bottom row of the long line, the one that holds its dots. The 16 pixels to its
    // left must stay background, so fitting the text did not shift it into the margin.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(block[static_cast<size_t>(14 * kW + x)], 0) << x;
    EXPECT_EQ(row(kH - 1).substr(0, 16), std::string(16, '.')) << "the margin";
    EXPECT_EQ(row(kH - 1).substr(16, 3), "#.#") << "the cut line's third row";
    EXPECT_MATCHES_REFERENCE("net/billboard.png", pngwriter::encodeGrey(block.data(), kW, kH, kW));
}

// ---- the COMM error texts ----------------------------------------------------------

TEST_F(Services, CommErrorTextsComeFromTheStringDatabase) {
    // Error number n is string 525 + n: number 3 is 528 and number 17, the last, is 542. That
    // makes 18 texts, numbered 0 to 17.
    strings("zor_", {{525, "no error"}, {528, "port busy"}, {542, "last"}});
    // The lookup already works before the copy is made, so callers need not have called
    // netmiscInitErrorStrings first.
    EXPECT_STREQ(netmiscGetErrorString(3), "port busy") << "before the copy";
    netmiscInitErrorStrings();
    EXPECT_STREQ(netmiscGetErrorString(0), "no error");
    EXPECT_STREQ(netmiscGetErrorString(17), "last");
    // 18 is the count itself and so the first number out of range. It gives a null pointer, as -1
    // does, and callers have to be ready for that.
    EXPECT_EQ(netmiscGetErrorString(18), nullptr);
    EXPECT_EQ(netmiscGetErrorString(-1), nullptr);
    EXPECT_TRUE(logged("netmiscGetErrorString:  errorNo 18 > numCommErrStr 18!!!\n"));
    netmiscFreeErrorStrings();
    EXPECT_TRUE(netgame().commErrors.empty());
}

// ---- the mission options -------------------------------------------------------------

TEST_F(Services, OptionLinesAsATable) {
    struct Case {
        const char* line;
        int result;
        u32 kind, type, value;
        const char* text;
    };
    const Case cases[] = {
        {"slider 1 2 3 4 5", 1, kOptionSlider, kOptionValueInt, 4, ""},
        {"button 7 8 9", 1, kOptionButton, kOptionValueInt, 7, ""},
        {"scrollbar 1 2 3", 1, kOptionScrollbar, kOptionValueInt, 3, ""},
        {"SLIDER:1,2,3,40,5", 1, kOptionSlider, kOptionValueInt, 40, ""},
        {"textregion 601", 1, kOptionTextRegion, kOptionValueText, 0, "601"},
        {"floatregion 1.5", 1, kOptionFloatRegion, kOptionValueText, 0, "1.5"},
        {"textregion", 1, kOptionTextRegion, kOptionValueText, 0, ""},
        {"button 7", 1, kOptionButton, kOptionValueInt, 7, ""},  // missing numbers read 0
        {"widget 1 2 3", 0, kOptionNone, kOptionValueNone, 0, ""},
        {"none 1 2 3", 0, kOptionNone, kOptionValueNone, 0, ""},
        {"", 0, kOptionNone, kOptionValueNone, 0, ""},
    };
    for (const Case& c : cases) {
        // Makes fresh records for each row, so a line that fails to parse cannot pass or fail on
        // what the previous row left in slot 1.
        netmiscInitOptions();
        EXPECT_EQ(netmiscParseOptions(1, c.line), c.result) << c.line;
        const NetOption* o = netmiscGetOptionSlot(1);
        EXPECT_EQ(o->kind, c.kind) << c.line;
        EXPECT_EQ(o->valueType, c.type) << c.line;
        u32 type = 0;
        const void* value = nullptr;
        // A slot without a value type yields 0. Otherwise the pointer received is read according
        // to the type: as a u32 for a number, as a terminated string for text.
        EXPECT_EQ(netmiscGetOption(1, &type, &value), c.type ? 1 : 0) << c.line;
        if (c.type == kOptionValueInt) {
            EXPECT_EQ(*static_cast<const u32*>(value), c.value) << c.line;
        } else if (c.type == kOptionValueText) {
            EXPECT_STREQ(static_cast<const char*>(value), c.text) << c.line;
        }
    }
    EXPECT_TRUE(logged("warning!  no options to parse for slot 1, buf = [widget 1 2 3]\n"));
    EXPECT_TRUE(logged("(netmisc)parseArgs:  wrong type 0.\n"));
    EXPECT_TRUE(logged("netmiscGetOption:  invalid type 0 for slot 1.\n"));
}

TEST_F(Services, ValuesAreSetByTheirOwnType) {
    netmiscInitOptions();
    EXPECT_TRUE(logged("netmiscInitOptions:  init'd 3 slots.\n"));
    netmiscParseOptions(0, "slider 0 10 0 5 1");
    netmiscParseOptions(2, "textregion abc");
    const u32 seven = 7;
    EXPECT_EQ(netmiscSetOption(0, kOptionValueInt, &seven), 1);
    EXPECT_EQ(netmiscGetOptionSlot(0)->value, 7u);
    // The slider's slot holds a number, so text is refused. The 3 in the message is the type that
    // was offered, not the one the slot has.
    EXPECT_EQ(netmiscSetOption(0, kOptionValueText, "x"), 0);
    EXPECT_TRUE(logged("netmiscSetOption:  invalid type 3 for slot 0.\n"));
    const std::string longText(40, 'w');
    EXPECT_EQ(netmiscSetOption(2, kOptionValueText, longText.c_str()), 1);
    // Text set by a caller is cut to 31 characters and still ends in a terminator.
    EXPECT_EQ(std::strlen(netmiscGetOptionSlot(2)->valueText), 31u);
    netmiscClearOption(0);
    EXPECT_EQ(netmiscGetOptionSlot(0)->kind, kOptionNone);
    netmiscClearOptions();
    EXPECT_EQ(netmiscGetOptionSlot(2)->valueType, kOptionValueNone);
}

TEST_F(Services, SlotIndicesOutsideZeroToTwoAreRefused) {
    netmiscInitOptions();
    u32 type = 0;
    const void* value = nullptr;
    const u32 one = 1;
    // 3 is the first index past the last slot and -1 the one before the first, so both ends of the
    // range check are exercised.
    for (const int index : {3, -1}) {
        EXPECT_EQ(netmiscGetOptionSlot(index), nullptr) << index;
        EXPECT_EQ(netmiscParseOptions(index, "button 1 2 3"), 0) << index;
        EXPECT_EQ(netmiscGetOption(index, &type, &value), 0) << index;
        EXPECT_EQ(netmiscSetOption(index, kOptionValueInt, &one), 0) << index;
        // Returns nothing to compare; the point is that a bad index is ignored and the test goes
        // on.
        netmiscClearOption(index);
    }
    EXPECT_TRUE(logged("netmiscParseOptions:  no option slot 3.\n"));
    EXPECT_TRUE(logged("netmiscGetOptionSlot:  no option slot -1.\n"));
    // Before the records are made, nothing is taken either.
    netmiscFreeOptions();
    EXPECT_EQ(netmiscGetOptionSlot(0), nullptr);
    EXPECT_EQ(netmiscParseOptions(0, "button 1 2 3"), 0);
}

TEST_F(Services, ReceivedValuesStopAtTheBytesThatCame) {
    netmiscInitOptions();
    // The values travel without their types, so the receiver's own parsed options decide how the
    // bytes are split: a number in bytes 0 to 3, text in 4 to 35, a number from 36.
    netmiscParseOptions(0, "button 1 2 3");
    netmiscParseOptions(1, "textregion old");
    netmiscParseOptions(2, "button 1 2 3");
    u8 values[kOptionValueBytes] = {};
    values[0] = 9;
    std::memset(values + 4, 'x', 32);  // no terminator
    values[36] = 5;
    // 20 bytes cover the first number but only 16 of the 32 text bytes. The number is taken, while
    // the text must keep its old value and not become half of a new one.
    netmiscReceiveOptions(values, 20);
    EXPECT_EQ(netmiscGetOptionSlot(0)->value, 9u);
    EXPECT_STREQ(netmiscGetOptionSlot(1)->valueText, "old") << "the text did not all come";
    netmiscReceiveOptions(values, kOptionValueBytes);
    // All 32 text bytes are 'x', so the last one has to give way to a terminator and 31 remain.
    EXPECT_EQ(std::string(netmiscGetOptionSlot(1)->valueText), std::string(31, 'x'));
    EXPECT_EQ(netmiscGetOptionSlot(2)->value, 5u);
}

// Runs several machines on one simulated network. Code that acts for a machine goes through
// lan->on, and messages move on only while lan->run lets time pass.
class OptionsOnTheHub : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<nettest::Lan>(*dev);
    }
    void TearDown() override {
        // The network was built on the device that the base fixture provides, so it is taken down
        // before the base class cleans up.
        lan.reset();
        ModuleTest::TearDown();
    }
    // Both machines parse the same mission options; the float region is
    // kept as a float on both (as a joiner's panel leaves it).
    static void parse() {
        netmiscInitOptions();
        netmiscParseOptions(0, "slider 0 10 0 5 1");
        netmiscParseOptions(1, "floatregion 1.5");
        netmiscParseOptions(2, "textregion 600");
        // Parsing leaves a float region as text. Both machines have to make the same change,
        // because the received bytes are read by the receiver's own types.
        netmiscGetOptionSlot(1)->valueType = kOptionValueFloat;
    }
    // Mara the master of a game that Jon joins, both with the options.
    void masterAndJoiner(nettest::Machine& m, nettest::Machine& j) {
        lan->open(m, "Mara");
        lan->on(m, [] {
            networkStorScriptInfo("duel", "duel.int");
            networkSetMaster();
        });
        lan->open(j, "Jon");
        lan->on(j, [] { networkOpenGame(); });
        // Time has to pass between opening the game list and connecting, and again after
        // connecting, so that the messages of each step arrive before the next one relies on them.
        lan->run(100);
        lan->on(j, [] { networkSendConnect(0); });
        lan->run(100);
        lan->on(m, parse);
        lan->on(j, parse);
    }
    // The master's panel sends the options every pass for `ms`.
    void panelSends(nettest::Machine& m, u32 ms) {
        // The sending is repeated because a single call serves at most one slot, and the first
        // turn goes to the master's own.
        lan->everyPass = [&] { lan->on(m, [] { netmiscSendOptions(); }); };
        lan->run(ms);
        // Stops the sending, so a later lan->run carries no more options from the panel. The test
        // of the late change depends on this.
        lan->everyPass = nullptr;
    }
    std::unique_ptr<nettest::Lan> lan;
};

TEST_F(OptionsOnTheHub, TheMastersValuesReachAJoiner) {
    nettest::Machine& m = lan->add("Mara");
    nettest::Machine& j = lan->add("Jon");
    masterAndJoiner(m, j);
    ASSERT_EQ(j.localSlot(), 1);
    lan->on(m, [] {
        const u32 eight = 8;
        const float f = 2.25f;
        u32 bits;
        // An option's number is stored in 32 bits, so the float is handed over as its bit pattern
        // and copied back the same way on the other side. 2.25 has an exact binary form, which
        // allows the exact comparison.
        std::memcpy(&bits, &f, sizeof bits);
        netmiscSetOption(0, kOptionValueInt, &eight);
        netmiscSetOption(1, kOptionValueFloat, &bits);
        netmiscSetOption(2, kOptionValueText, "Sector 7");
    });
    // The panel serves its own slot first, then the joiner's, at most every
    // 62 ms.
    panelSends(m, 200);
    lan->on(j, [] {
        EXPECT_EQ(netmiscGetOptionSlot(0)->value, 8u);
        float f = 0;
        std::memcpy(&f, &netmiscGetOptionSlot(1)->value, sizeof f);
        EXPECT_EQ(f, 2.25f);
        EXPECT_STREQ(netmiscGetOptionSlot(2)->valueText, "Sector 7");
    });
    EXPECT_TRUE(j.logged("LISTEN: heard type 42\n"));
}

// The master's round of OPTIONS serves one slot every 62 ms, so a joiner
// hears it about once a second; a change made just before the start still
// reaches every joiner before its T_STARTGAME.
TEST_F(OptionsOnTheHub, AChangeJustBeforeTheStartReachesTheJoiner) {
    nettest::Machine& m = lan->add("Mara");
    nettest::Machine& j = lan->add("Jon");
    masterAndJoiner(m, j);
    ASSERT_EQ(j.localSlot(), 1);
    lan->on(m, [] {
        const u32 three = 3;
        netmiscSetOption(0, kOptionValueInt, &three);
    });
    panelSends(m, 200);
    // Proves the joiner holds the old value 3 before the change, so an 8 seen later must have come
    // afterwards. A failed ASSERT here leaves only the lambda, not the test.
    lan->on(j, [] { ASSERT_EQ(netmiscGetOptionSlot(0)->value, 3u); });
    lan->on(m, [] {
        const u32 eight = 8;
        // The panel no longer sends, so the new value can reach the joiner only through what
        // networkStartgame sets going.
        netmiscSetOption(0, kOptionValueInt, &eight);
        networkStartgame();
    });
    lan->run(100);
    lan->on(j, [] { EXPECT_EQ(netmiscGetOptionSlot(0)->value, 8u); });
}

// ---- the music --------------------------------------------------------------------

TEST_F(OptionsOnTheHub, MusicIsMutedOnlyWhenItWasOn) {
    nettest::Machine& m = lan->add("Mara");
    struct Case {
        const char* what;
        bool open;
        bool musicOn;
        bool muted;
    };
    const Case cases[] = {
        {"an open netgame with the music on", true, true, true},
        {"the music off before the game", true, false, false},
        {"no netgame", false, true, false},
    };
    for (const Case& c : cases) {
        if (c.open) lan->open(m, "Mara");
        // The music flag is set and read outside lan->on, whereas musicMuted is kept in the
        // machine's own network game.
        c.musicOn ? optionsSetFlag(kOptMusic) : optionsClearFlag(kOptMusic);
        lan->on(m, [] { netmiscMuteMusic(); });
        EXPECT_EQ(m.ng().musicMuted, c.muted) << c.what;
        // Only the first row ends with the flag cleared by the mute. In the second it was off
        // already, and in the third it stays on because no game is open.
        EXPECT_EQ(optionsTestFlag(kOptMusic), c.musicOn && !c.muted ? 1 : 0) << c.what;
        lan->on(m, [] {
            // Makes option records first, so that the check for an empty list after
            // netmiscEndOptions shows they were really freed.
            netmiscInitOptions();
            netmiscEndOptions();
        });
        // Ending the options brings back the state from before the mute. Music that was off to
        // begin with must stay off, which is what the second row checks.
        EXPECT_EQ(optionsTestFlag(kOptMusic), c.musicOn ? 1 : 0) << c.what << ": restored";
        EXPECT_FALSE(m.ng().musicMuted);
        EXPECT_TRUE(m.ng().options.empty()) << "the options are freed";
        // Closes the game so the next row starts without one; the last row relies on that, since
        // it opens none itself.
        lan->on(m, [] { networkClose(); });
    }
}

}  // namespace
