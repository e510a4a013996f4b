// The tools' line reader: numbers are read whole, in range and finite;
// lines keep their numbers past comments and blanks; and every text format
// refuses a bad number with a message naming its line.
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "font/font_writer.h"
#include "lrn/lrn_writer.h"
#include "lwob/lwob_writer.h"
#include "lws/lws_writer.h"
#include "objdir/objdir_writer.h"
#include "owm/owm_writer.h"
#include "paint/paint.h"
#include "palette/palette_writer.h"
#include "pcx/pcx_writer.h"
#include "sdb/sdb_writer.h"
#include "ship/ship_writer.h"
#include "stroke/stroke_font.h"
#include "synth/synth.h"
#include "sys/sys_writer.h"

namespace {

// Tables drive most of these tests: each row holds an input, the expected result and usually the
// reason, which is printed when the row fails. The number parsers come first, then the line and
// word readers, and then whole text formats, whose differing parse signatures are wrapped into one
// Parse shape so that a single table can compare their messages. The last test checks the text a
// turning scene produces. The tests share no state, so they can run in any order.
TEST(LineReader, IntegersAreReadWholeAndInRange) {
    struct Case {
        const char* token;
        int base;
        // Both ends are included: with hi at 255, 255 passes and 256 does not.
        i64 lo, hi;
        bool ok;
        // Compared on success alone, so the refused rows just hold 0.
        i64 value;
        const char* proves;
    };
    // The base decides what a prefix means: base 0 reads 010 as octal 8 and 0x1F as 31, while base
    // 10 refuses 0x10 instead of stopping at the x and giving 0.
    const Case cases[] = {
        {"12", 10, 0, 255, true, 12, "a plain number"},
        {"+12", 10, 0, 255, true, 12, "a sign, as the C library reads it"},
        {"-3", 10, -5, 5, true, -3, "a negative number inside its range"},
        {"255", 10, 0, 255, true, 255, "the top of the range"},
        {"256", 10, 0, 255, false, 0, "past the top of the range"},
        {"-1", 10, 0, 255, false, 0, "below the range (no wrapping to 4294967295)"},
        {"12x", 10, 0, 255, false, 0, "trailing junk"},
        {"1.5", 10, 0, 255, false, 0, "a fraction is not an integer"},
        {"1e3", 10, 0, 9999, false, 0, "nor is an exponent"},
        {"", 10, 0, 255, false, 0, "an empty word"},
        {" 12", 10, 0, 255, false, 0, "a leading blank"},
        {"99999999999999999999", 10, 0, INT64_MAX, false, 0, "beyond 64 bits"},
        {"4294967295", 10, 0, 0xFFFFFFFF, true, 0xFFFFFFFF, "the whole of u32"},
        {"0x1F", 0, 0, 255, true, 31, "base 0: hexadecimal"},
        {"010", 0, 0, 255, true, 8, "base 0: a leading 0 is octal"},
        {"08", 0, 0, 255, false, 0, "base 0: 8 is not an octal digit"},
        {"0x", 0, 0, 255, false, 0, "base 0: a prefix without digits"},
        {"0x10", 10, 0, 255, false, 0, "base 10: no prefix"},
        {"ff", 16, 0, 255, true, 255, "base 16"},
    };
    for (const Case& c : cases) {
        i64 value = 0;
        EXPECT_EQ(toolio::parseInteger(c.token, c.lo, c.hi, &value, c.base), c.ok) << c.proves;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.proves;
        }
    }
    // 7 is a marker that a stray write would destroy: 300 cut to eight bits would leave 44, and a
    // reset would leave 0.
    u8 byte = 7;
    EXPECT_FALSE(toolio::parseInteger("300", &byte)) << "a type's own range by default";
    EXPECT_EQ(byte, 7) << "a refused word leaves the value";
}

TEST(LineReader, FloatsAreReadWholeAndFinite) {
    struct Case {
        const char* token;
        // The two differ for 1e40, which lies above float's largest value, about 3.4e38, but far
        // below double's, about 1.8e308.
        bool floatOk, doubleOk;
        const char* proves;
    };
    const Case cases[] = {
        {"1.5", true, true, "a decimal"},
        {"-2e3", true, true, "an exponent"},
        {".5", true, true, "no digit before the point"},
        {"1e40", false, true, "beyond float, inside double"},
        {"1e400", false, false, "beyond double"},
        {"inf", false, false, "infinity is not a number here"},
        {"nan", false, false, "nor is nan"},
        {"0x1p3", false, false, "hexadecimal floats are not ours"},
        {"1.5x", false, false, "trailing junk"},
        {"1,5", false, false, "a comma is not a point"},
        {"", false, false, "an empty word"},
    };
    for (const Case& c : cases) {
        float f = 0;
        double d = 0;
        EXPECT_EQ(toolio::parseFloat(c.token, &f), c.floatOk) << c.proves;
        EXPECT_EQ(toolio::parseDouble(c.token, &d), c.doubleOk) << c.proves;
    }
    float f = 0;
    double d = 0;
    // 0.1 has no exact binary form, so the exact comparisons below demand the same rounding that
    // the compiler gives the literals.
    ASSERT_TRUE(toolio::parseFloat("0.1", &f));
    ASSERT_TRUE(toolio::parseDouble("0.1", &d));
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 0.1);
}

TEST(LineReader, CharacterCodes) {
    struct Case {
        // Either one character in single quotes or a number: 'A', 0x41 and 65 all give 65, while a
        // bare A is neither and is refused.
        const char* token;
        bool ok;
        int code;
    };
    const Case cases[] = {
        {"'A'", true, 65}, {"' '", true, 32},  {"0x41", true, 65}, {"65", true, 65},
        {"256", false, 0}, {"'AB'", false, 0}, {"A", false, 0},
    };
    for (const Case& c : cases) {
        int code = 0;
        // The limits apply after the word is read, so 256 is refused although it is a well-formed
        // number.
        EXPECT_EQ(toolio::parseCharCode(c.token, 0, 255, &code), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.token;
        }
    }
}

// The lines next() visits, "NUMBER:TEXT" each ('\r' shown as "\r").
std::vector<std::string> visited(std::string_view text, toolio::Comments comments) {
    toolio::LineReader lines(text, comments);
    std::vector<std::string> out;
    while (lines.next()) {
        // A copy, because the escaping below changes the text.
        std::string line(lines.line());
        // After a replacement the search resumes at the same place, which now holds a backslash
        // and an r, so it moves on to the next carriage return and the loop ends.
        for (size_t at = line.find('\r'); at != std::string::npos; at = line.find('\r', at))
            line.replace(at, 1, "\\r");
        out.push_back(std::to_string(lines.number()) + ":" + line);
    }
    out.push_back("end:" + std::to_string(lines.number()));
    return out;
}

TEST(LineReader, LinesKeepTheirNumbersPastCommentsAndBlanks) {
    using toolio::Comments;
    struct Case {
        const char* text;
        // The mode decides both what is cut and what is skipped. HashToEnd turns "a # one" into "a
        // ", keeping the blank before the '#', and skips "  # two" because only blanks remain;
        // None visits even the empty line.
        Comments comments;
        std::vector<std::string> lines;
        const char* proves;
    };
    const Case cases[] = {
        {"a\n\n  # note\n\t\nb",
         Comments::HashLine,
         {"1:a", "5:b", "end:5"},
         "blank and comment lines counted, a last line without '\\n' read"},
        {"a\r\n\r\nb\r\n",
         Comments::HashLine,
         {"1:a\\r", "3:b\\r", "end:3"},
         "CR LF: the '\\r' stays, a line of it alone is blank"},
        {"a\n", Comments::HashLine, {"1:a", "end:1"}, "a final '\\n' starts no line"},
        {"a\n #b\n#c\n\n",
         Comments::HashColumn1,
         {"1:a", "2: #b", "end:4"},
         "first-column comments: an indented '#' is text"},
        {"a # one\n  # two\nb#c",
         Comments::HashToEnd,
         {"1:a ", "3:b", "end:3"},
         "a comment from '#' to the line's end"},
        {"a\n\n#b", Comments::None, {"1:a", "2:", "3:#b", "end:3"}, "every line"},
        {"", Comments::HashLine, {"end:0"}, "no lines"},
    };
    for (const Case& c : cases) EXPECT_EQ(visited(c.text, c.comments), c.lines) << c.proves;
}

TEST(LineReader, ErrorsNameTheLine) {
    toolio::LineReader lines("# head\nsize 4 4\nrect x\n", toolio::Comments::HashLine);
    std::string error;
    ASSERT_TRUE(lines.next());
    ASSERT_TRUE(lines.next());
    // fail() writes the message with its line prefix and returns false, so a parser can report an
    // error and give up in one return statement.
    EXPECT_FALSE(lines.fail(&error, "bad number \"x\""));
    EXPECT_EQ(error, "line 3: bad number \"x\"");
    // Running off the end must not advance the number, or an error about something missing would
    // name a line that does not exist.
    EXPECT_FALSE(lines.next());
    EXPECT_EQ(lines.message("rows missing"), "line 3: rows missing")
        << "after the end, the last line";
    // badNumber() gives the bare text with the allowed range; the line prefix comes from fail() or
    // message().
    EXPECT_EQ(toolio::badNumber("70000", 0, 65535), "bad number \"70000\" (0 to 65535)");
}

TEST(LineReader, WordsAreReadInOrder) {
    // keyword() takes the first word and read() goes on from there, converting each word by the
    // type of the pointer it is given: 3 to an int, 1.5 to a float, "name" to a string.
    toolio::WordReader words("key 3 1.5 name -2");
    EXPECT_EQ(words.keyword(), "key");
    int frame = 0, last = 0;
    float x = 0;
    std::string name;
    ASSERT_TRUE(words.read(&frame, &x, &name, &last));
    EXPECT_EQ(frame, 3);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(name, "name");
    EXPECT_EQ(last, -2);
    EXPECT_FALSE(words.more());
    EXPECT_FALSE(words.read(&frame)) << "no word left";

    toolio::WordReader bad("key 2.5 1 2");
    EXPECT_FALSE(bad.read(&frame, &x)) << "a fraction for an integer";
    // Because a failure sticks, a caller can make several reads in a row and check just the last
    // result.
    EXPECT_FALSE(bad.read(&x)) << "a failed read fails those after it";

    std::vector<std::string> quoted;
    // The quotes join "A b" into one word and are dropped from it. With true as the second
    // argument, the words end before the '#'.
    ASSERT_TRUE(toolio::splitQuotedWords("text 1 \"A b\" # c", true, &quoted));
    EXPECT_EQ(quoted, (std::vector<std::string>{"text", "1", "A b"}));
    // A quote left open is an error, not a word running to the end of the text.
    EXPECT_FALSE(toolio::splitQuotedWords("text \"open", false, &quoted));
}

// Each text format, given a description, returns its error ("" if none).
using Parse = std::function<std::string(const std::string&)>;

// The formats read as parse(text, &result, &error).
template <class Text, class Out>
Parse errorOf(bool (*parse)(Text, Out*, std::string*)) {
    // The parser's own signature supplies Text and Out, so &parse is all a caller passes. The
    // lambda holds a copy of the function pointer and can outlive this call.
    return [parse](const std::string& text) {
        // A fresh result for each call, so one row of a table cannot affect the next.
        Out out{};
        std::string error;
        // Success gives an empty string, so a format that wrongly accepts a bad number fails the
        // comparison with its expected message.
        return parse(text, &out, &error) ? std::string() : error;
    };
}

TEST(LineReader, EveryFormatRefusesABadNumberNamingItsLine) {
    // These formats fit errorOf(). The ones wrapped by hand below take their result by reference
    // or as an array, need further arguments, or have no result argument.
    const Parse sdb = errorOf(&sdbtool::parseListing);
    const Parse palette = errorOf(&palettewriter::parse);
    const Parse font = errorOf(&fontwriter::parse);
    const Parse system = errorOf(&systool::parseSystem);
    const Parse grid = errorOf(&systool::parseGrid);
    const Parse lrn = errorOf(&lrntool::parseListing);
    const Parse objdir = errorOf(&objdirtool::parse);
    const Parse owm = errorOf(&owmwriter::parse);
    const Parse stroke = errorOf(&strokefont::parse);
    // The return value is not used here: error starts empty, so whatever the parser writes is the
    // outcome.
    const Parse dmg = [](const std::string& text) {
        std::string error;
        shipwriter::parseDmgDescription(text, &error);
        return error;
    };
    const Parse sound = [](const std::string& text) {
        synth::Sound s;
        std::string error;
        // 1.0 is a fixed extra argument, which is why this format needs its own wrapper.
        return synth::synthesise(text, 1.0, &s, &error) ? std::string() : error;
    };
    const Parse lws = [](const std::string& text) {
        lwswriter::Scene s;
        std::string error;
        return lwswriter::parseDescription(text, s, &error) ? std::string() : error;
    };
    const Parse lwob = [](const std::string& text) {
        lwobwriter::Model m;
        std::string error;
        return lwobwriter::parseDescription(text, m, &error) ? std::string() : error;
    };
    const Parse pcxPalette = [](const std::string& text) {
        // Room for 256 colours of three bytes each, passed as a plain array.
        u8 p[768];
        std::string error;
        return pcxwriter::parsePalette(text, p, &error) ? std::string() : error;
    };
    const Parse picture = [](const std::string& text) {
        std::vector<paint::Picture> frames;
        std::string error;
        return paint::paint(text, paint::Options{}, &frames, &error) ? std::string() : error;
    };
    struct Case {
        // A reference to one of the Parse objects above, not a copy; they must outlive the table.
        const Parse& parse;
        const char* text;
        const char* error;
        const char* proves;
    };
    // Rows aim at ways a lenient reader would go wrong: 3x read as 3, 08 taken as octal, -1
    // wrapped to a huge unsigned value, or 4294967296 (2 to the 32nd) cut to 0 in 32 bits. Some
    // put the fault after a comment or a blank line, so the number in the message also shows that
    // skipped lines are counted.
    const Case cases[] = {
        {sdb, "# c\n1=a\n+2=b\n", "line 3: bad entry number", "sdb: digits only"},
        {palette, "bits 8\n\n1 2 3x\n", "line 3: expected 'r g b' or '-'", "palette: junk"},
        {palette, "bits 6x\n", "line 1: bits is 6 or 8", "palette: junk after the bits"},
        {font, "height 2\nspacing 08\n", "line 2: bad spacing", "font: not octal"},
        {system, "name S\nlocation 0 0 -1 0 0 0 0 0 0\n",
         "line 2: cannot read \"location 0 0 -1 0 0 0 0 0 0\"", "system: no wrap below 0"},
        {system, "sun 0 0 0 1027.5 Star S\n", "line 1: cannot read \"sun 0 0 0 1027.5 Star S\"",
         "system: a fraction for a kind"},
        {grid, "# g\n1 2 3 4x\n", "line 2: expected \"X Y Z VALUE\"", "grid: junk on the last"},
        {dmg, "area Hull\npart 0 *3\n", "line 2: bad area *3", "dmg: a run needs its count"},
        {dmg, "part 0 4294967296\n", "line 1: bad area 4294967296", "dmg: no wrap to int"},
        {lrn, "1: 0.5 | inf\n", "line 1: expected \"N: weights | weights\"", "lrn: finite"},
        {lrn, "1 x: 0.5 |\n", "line 1: expected \"N: weights | weights\"", "lrn: plan number"},
        {sound, "seed 1.5\n", "line 1: seed N", "synth: a whole seed"},
        {objdir, "directory d\nscene s 0 1x obj\n",
         "line 2: expected \"scene PATH FIRST LAST OBJECT...\"", "objdir: junk"},
        {objdir, "directory d\nscene s 0 1 obj turn 15 obj2\n",
         "line 2: expected \"turn DEGREES\" at the end", "objdir: the turn ends the scene"},
        {objdir, "directory d\nscene s 0 1 obj turn x\n",
         "line 2: expected \"turn DEGREES\" at the end", "objdir: a number of degrees"},
        {owm, "height 9\nglyph 65 width 5x\n", "line 2: expected \"width N\"", "owm: junk"},
        {lws, "frames 0 9\nobject a\nkey 2.5 0 0 0 0 0 0\n",
         "line 3: key FRAME X Y Z HEADING PITCH BANK", "lws: a fraction for a frame"},
        {lwob, "point 0 1 0x10\n", "line 1: cannot read \"point 0 1 0x10\"", "lwob: decimal"},
        {pcxPalette, "1 2 3\n1+2+3\n", "line 2: expected \"r g b\" (0-255)", "pcx: words"},
        {stroke, "glyph 'A' 5: ,5\n", "line 1: bad point", "stroke: both coordinates"},
        {picture, "size 4 4\nrect 0 0 1.. 1 #ffffff\n", "line 2: bad number \"1..\"",
         "paint: both ends of a range"},
    };
    // The whole message is compared, so rewording an error in any of these formats means changing
    // its row here.
    for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.error) << c.proves;
}

TEST(ObjectDirectoryTool, ATurningSceneKeysItsHeadingEveryFrame) {
    // The heading is the turn times the frames since the first: at 15 degrees a frame, frame 6 of
    // a scene starting at 4 has (6 - 4) * 15 = 30.
    objdirtool::ObjectDirectory d;
    std::string error;
    ASSERT_TRUE(objdirtool::parse("directory d\nscene s 4 6 box turn 15\n", &d, &error)) << error;
    ASSERT_EQ(d.scenes.size(), 1u);
    // Each piece searched for is one key's line of nine values, the heading fourth, followed by
    // the start of the next line with its frame number. Matching both together ties a heading to
    // its frame.
    const std::string text = objdirtool::sceneText(d.scenes[0]);
    // Frames 4, 5 and 6: headings 0, 15 and 30 degrees.
    for (const char* key :
         {"  0 0 0 0 0 0 1 1 1\n  4 ", "  0 0 0 15 0 0 1 1 1\n  5 ", "  0 0 0 30 0 0 1 1 1\n  6 "})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

}  // namespace
