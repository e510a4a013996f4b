/*
 * Checks how configuration files are read into the game's settings and how single lines are
 * rewritten. A read case writes up to two files, reads zor.cfg and then options.cfg, and hands the
 * resulting settings and the captured log to its own check, so it can show what the second file
 * overrides, resets or leaves alone. A write case changes one line of options.cfg and compares the
 * whole text afterwards. Separate tests cover joystick calibration, single-key lookup, long files
 * and writes that cannot be carried out.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "shell/config.h"
#include "shell/gamespeed.h"
#include "shell/hooks.h"
#include "shell/paths.h"

namespace {

using gametest::GameDir;
using Values = ConfigTarget::Values;

struct ReadCase {
    const char* label;
    std::string zorCfg;      // empty: no file
    std::string optionsCfg;  // empty: no file
    int layout;              // keyboard layout while reading
    // Runs once, after both files have been read, so it sees their combined effect and the log of
    // both reads.
    std::function<void(const Values&, const std::string& log)> check;
};

// The levels that reached the AI, through the shell's hook into the front
// end.
std::vector<int>& aiLevels() {
    static std::vector<int> levels;
    return levels;
}

// Pads "key=" with x up to the given length and then adds the tail, which therefore starts exactly
// at that column.
std::string longLine(const std::string& key, size_t length, const std::string& tail) {
    std::string s = key + "=";
    while (s.size() < length) s += 'x';
    return s + tail;
}

// The tail begins right after the 79th character. If the reader took the rest of a cut line for a
// new line, music=0 would switch the music off.
const std::string kLongChat = longLine("chat0", 79, "music=0\n");
// "datapath=" and 70 letters make exactly 79 characters, so the line itself is not cut and the 63
// characters expected later come from the limit on the setting.
const std::string kLongPath = "datapath=" + std::string(70, 'p') + "\n";

// Both strings are file contents, and an empty one leaves that file out. The position in this
// table gives a case its test name, so inserting a case in the middle renames those after it.
const ReadCase kReadCases[] = {
    {"comments, case and blanks around the equals sign",
     "; language=3\nLANGUAGE=2\ngamma   =   1.5\r\n  efxvolume=9\nmusicVolume = 77\n", "", 0,
     [](const Values& v, const std::string&) {
         // The commented-out 3 must not count, and the upper-case key must match.
         EXPECT_EQ(v.language, 2);
         EXPECT_FLOAT_EQ(v.gamma, 1.5f);
         // Gamma has to arrive in the colour module as well as in the settings.
         EXPECT_DOUBLE_EQ(color_get_gamma(), 1.5);
         EXPECT_EQ(optionsGetEfxVolume(), kEfxVolumeInitial);  // blanks before a key: another key
         EXPECT_EQ(v.musicVolume, 77);
     }},
    {"unknown keys and lines without '=' are ignored", "colour=5\nvolume 7\n=3\n\nlanguage=4\n", "",
     0,
     [](const Values& v, const std::string& log) {
         EXPECT_EQ(v.language, 4);
         EXPECT_EQ(optionsWord(), kOptionWordInitial);
         // Lines that are ignored must also stay silent, including "=3" with its empty key.
         EXPECT_EQ(log.find("Error parsing"), std::string::npos);
     }},
    {"a long line is cut at 79 characters and its rest is not a line", kLongChat + "efxvolume=5\n",
     "", 0,
     [](const Values& v, const std::string&) {
         // "chat0=" takes 6 of the 79 characters, leaving 73 for the value.
         EXPECT_EQ(v.chatMacros[0], std::string(79 - 6, 'x'));
         EXPECT_TRUE(optionsWord() & kOptMusic);
         EXPECT_EQ(optionsGetEfxVolume(), 5);
     }},
    {"path settings lose one trailing separator and keep 63 characters",
     "moviepath=D:\\\nvoicePath=voices//\n" + kLongPath, "", 0,
     [](const Values&, const std::string&) {
         EXPECT_STREQ(pathSetting(PathSetting::MoviePath), "D:");
         // Just one separator goes, so "voices//" keeps its first slash.
         EXPECT_STREQ(pathSetting(PathSetting::VoicePath), "voices/");
         EXPECT_EQ(std::string(pathSetting(PathSetting::DataPath)), std::string(63, 'p'));
     }},
    {"a zero byte ends the text of a line", std::string("voicePath=\0voices\n", 18),
     std::string("callsign=Zed\0 junk\n", 19), 0,
     [](const Values& v, const std::string&) {
         // The explicit lengths, 18 and 19, carry the zero byte into the file; a plain literal
         // would end there. What follows the zero must not reach the value.
         EXPECT_STREQ(pathSetting(PathSetting::VoicePath), "");
         EXPECT_STREQ(gameResolvePath("m05dlg01.mf2"), "sounds\\m05\\m05dlg01.ozx");
         EXPECT_EQ(v.callSign, "Zed");
     }},
    {"boolean keys set and clear bits of the option word",
     "specular=0\ntexture_off=1\nfew_stars=5\nlensflare=0\nmoviesprite=0\nmusic=0\nanims=0\n"
     "fullscreen=1\nsoundenable=0\n",
     "", 0,
     [](const Values& v, const std::string& log) {
         // The whole word is compared, so a key that disturbs a bit belonging to another one is
         // noticed.
         EXPECT_EQ(optionsWord(), u32(0x200 | 0x2 | 0x4 | 0x80));
         EXPECT_EQ(v.fillMode, kFillModeFlat);
         EXPECT_FALSE(v.flicAllFrames);
         EXPECT_NE(log.find("OPT_SOUND_ENABLE = 0.\n"), std::string::npos);
     }},
    {"texture_off back to 0 restores the textured fill mode", "texture_off=1\n", "texture_off=0\n",
     0,
     [](const Values& v, const std::string&) {
         EXPECT_EQ(v.fillMode, kFillModeTextured);
         EXPECT_FALSE(optionsWord() & kOptTextureOff);
     }},
    {"difficulty picks one bit and the AI's level; unknown numbers pick the first",
     "difficulty=2\n", "difficulty=7\n", 0,
     [](const Values&, const std::string&) {
         EXPECT_EQ(optionsWord() & kOptDifficultyMask, kOptDifficultyEasy);
         // The hook is called once for each file: 2 from zor.cfg, then 0 because 7 is not a known
         // level.
         EXPECT_EQ(aiLevels(), (std::vector<int>{2, 0}));
     }},
    {"unparsable numbers are reported, except the silent keys",
     "efxvolume=abc\ngamma=x\ndifficulty=hard\nfullscreen=yes\njoystick=1 2 3\nlanguage=1\n", "", 0,
     [](const Values& v, const std::string& log) {
         EXPECT_NE(log.find("Error parsing (efxvolume) in file (zor.cfg)\n"), std::string::npos);
         EXPECT_NE(log.find("Error parsing (gamma) in file (zor.cfg)\n"), std::string::npos);
         EXPECT_EQ(log.find("(difficulty)"), std::string::npos);
         EXPECT_EQ(log.find("(fullscreen)"), std::string::npos);
         EXPECT_EQ(log.find("(joystick)"), std::string::npos);
         // Neither "hard" nor "yes" may change a bit, although nothing is logged for them.
         EXPECT_EQ(optionsWord(), kOptionWordInitial);
         EXPECT_EQ(v.calibratedJoystick, -1);
         EXPECT_EQ(v.language, 1);
     }},
    {"the later file wins; network keys come only from the file read last",
     "efxvolume=10\ncallsign=Zed\ncomm=555 2 9600\nchat1=hello\n", "efxvolume=20\nserial=1 9600\n",
     0,
     [](const Values& v, const std::string&) {
         EXPECT_EQ(optionsGetEfxVolume(), 20);
         // The callsign and comm values of zor.cfg are gone after the second read, which went back
         // to the defaults before taking its own serial line.
         EXPECT_EQ(v.callSign, kDefaultCallSign);
         EXPECT_EQ(v.commSettings, kDefaultCommSettings);
         EXPECT_EQ(v.serialSettings, "1 9600");
         EXPECT_EQ(v.modemInit, kDefaultModemInit);
         EXPECT_EQ(v.chatMacros[1], "hello");  // chat macros are not reset
     }},
    {"text values keep their inner and trailing blanks", "",
     "callsign=Red Five  \r\ninitModem=AT&F\nchat3=gg wp\n", 0,
     [](const Values& v, const std::string& log) {
         // The missing first file is logged and does not keep the second from being read.
         EXPECT_NE(log.find("Couldn't open zor.cfg\n"), std::string::npos);
         EXPECT_EQ(v.callSign, "Red Five  ");
         EXPECT_EQ(v.modemInit, "AT&F");
         EXPECT_EQ(v.chatMacros[3], "gg wp");
     }},
    {"French, Italian and Spanish always show subtitles", "language=1\n", "subtitle=0\nspeech=0\n",
     1, [](const Values& v, const std::string&) { EXPECT_EQ(v.dialogFlags, kDialogSpeechOff); }},
    {"German may switch subtitles off", "language=2\n", "subtitle=0\n", 2,
     [](const Values& v, const std::string&) { EXPECT_EQ(v.dialogFlags, kDialogSubtitlesOff); }},
    {"numbers, infospeed and game speed", "infospeed=2.5\ngamespeed=0.5\n", "gamespeed=inf\n", 0,
     [](const Values& v, const std::string& log) {
         EXPECT_FLOAT_EQ(v.infoSpeed, 2.5f);
         // "inf" is refused with an error, and the 0.5 from zor.cfg stays in force.
         EXPECT_FLOAT_EQ(getGameSpeed(), 0.5f);
         EXPECT_NE(log.find("Error parsing (gamespeed) in file (options.cfg)\n"),
                   std::string::npos);
     }},
};

// googletest finds this overload by argument type and prints the label for a case, which is how a
// failure in "case7" can be matched to its entry.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ConfigRead : public GameDir, public testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigRead, BothFilesInOrder) {
    const ReadCase& c = GetParam();
    aiLevels().clear();
    // Static, so the hooks stay valid after the test body has returned, however long the shell
    // holds the pointer.
    static constexpr ShellFrontendHooks kRecord = {
        .setMovieVolume = [](int) {}, .setAIDifficulty = [](int l) { aiLevels().push_back(l); }};
    shellSetFrontendHooks(&kRecord);
    if (!c.zorCfg.empty()) dir.write("zor.cfg", c.zorCfg);
    // Written in mixed case and read back in lower case, so each case with this file also relies
    // on names being matched without regard to case.
    if (!c.optionsCfg.empty()) dir.write("Options.CFG", c.optionsCfg);
    // The layout must be in place before the first read, since it is an input to the cases on
    // subtitles.
    configTarget().values.keyboardLayout = c.layout;
    // The result is -1 whether the file is there or not, so it cannot be used to detect a missing
    // file; the log can.
    EXPECT_EQ(readConfigFile("zor.cfg"), -1);
    EXPECT_EQ(readConfigFile("options.cfg"), -1);
    c.check(configTarget().values, gametest::debugLog());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

using ConfigJoystick = GameDir;

TEST_F(ConfigJoystick, CalibratesAPresentJoystickOnly) {
    dir.write("zor.cfg", "joystick=1 10 20 30 40 50 60\n");
    readConfigFile("zor.cfg");
    // A reference to the live settings, so the checks after the second read see the new values
    // without fetching them again.
    const Values& v = configTarget().values;
    EXPECT_EQ(v.calibratedJoystick, -1);
    EXPECT_TRUE(logHas("Config: no joystick detected...ignoring config.\n"));

    // The first number of the line picks the joystick. With number 1 now present, the same file is
    // accepted, and the six numbers after it fill calibration[0] to [5].
    configTarget().values.joystickPresent[1] = true;
    readConfigFile("zor.cfg");
    EXPECT_EQ(v.joystickEnabled, 1);
    EXPECT_TRUE(v.joystickSteering);
    EXPECT_EQ(v.calibratedJoystick, 1);
    EXPECT_EQ(v.calibration[0], 10);
    EXPECT_EQ(v.calibration[5], 60);
    EXPECT_EQ(v.calibrationRange[0], kJoystickRange);
}

TEST_F(ConfigJoystick, ReadConfigKeyCallsTheHandlerForEveryMatch) {
    // Static so that the handlers can use it without a capture.
    static std::vector<std::string> seen;
    seen.clear();
    // A missing file gives 0 and no call to the handler; the final list would otherwise hold more
    // than two entries.
    EXPECT_EQ(readConfigKey("options.cfg", "gamespeed", [](const char* v) { seen.push_back(v); }),
              0);
    dir.write("options.cfg", "GameSpeed = 0.8\n;gamespeed=0.1\ngamespeed=1\nspeed=3\n");
    EXPECT_EQ(readConfigKey("options.cfg", "gamespeed", [](const char* v) { seen.push_back(v); }),
              1);
    // Both matching lines are delivered in file order with the blanks around '=' removed. The
    // commented line and the key "speed", which is merely the end of the name, are passed over.
    EXPECT_EQ(seen, (std::vector<std::string>{"0.8", "1"}));
}

// ---------------------------------------------------------------------------

struct WriteCase {
    const char* label;
    const char* before;  // null: no file
    const char* line;
    int result;
    const char* after;  // null: no file
};

// The writer is stricter than the reader: a key counts only when a blank separates it from '='. So
// "joystick=1 2 ..." stays and the new line goes to the end, and "gamma=2" is refused with -1.
// When a key occurs twice, the first line is replaced and the second is left as it was.
const WriteCase kWriteCases[] = {
    {"replaces the first line of the key in place",
     "; my options\r\nspecular = 1\njoystick = 1 2 3 4 5 6 7\nmusic=0\njoystick = 9\n",
     "joystick = -1\n", 0, "; my options\r\nspecular = 1\njoystick = -1\nmusic=0\njoystick = 9\n"},
    {"keys compare without regard to case and keep the new spelling", "GAMMA = 1.0\n",
     "gamma = 1.3\n", 0, "gamma = 1.3\n"},
    {"a key that touches '=' is not recognised: the line is appended", "joystick=1 2 3 4 5 6 7\n",
     "joystick = -1\n", 0, "joystick=1 2 3 4 5 6 7\njoystick = -1\n"},
    {"a last line without a line feed does not run into the new one", "music = 1", "anims = 0", 0,
     "music = 1\nanims = 0\n"},
    {"a new line without a line feed keeps the replaced line's end", "anims = 1\nmusic = 1\n",
     "anims = 0", 0, "anims = 0\nmusic = 1\n"},
    {"a missing file is created with the line and one line feed", nullptr, "gamma = 1.2", 0,
     "gamma = 1.2\n"},
    {"a malformed new line changes nothing", "gamma = 1\n", "gamma=2\n", -1, "gamma = 1\n"},
    {"a line without a value is malformed", "gamma = 1\n", "gamma = \n", -1, "gamma = 1\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.label; }

class ConfigWrite : public GameDir, public testing::WithParamInterface<WriteCase> {};

TEST_P(ConfigWrite, RewritesOneKey) {
    const WriteCase& c = GetParam();
    if (c.before) dir.write("options.cfg", c.before);
    EXPECT_EQ(writeConfigLine("options.cfg", c.line), c.result);
    if (c.after) {
        // Comparing the full text also covers the untouched lines, including a carriage return in
        // front of a line feed.
        EXPECT_EQ(testsupport::readText(dir.file("options.cfg")), c.after);
    }
    // The new text is built under this name, which must be gone again after success and after
    // refusal alike.
    EXPECT_FALSE(host::fileExists("options.cfg.new"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

using ConfigWriteFile = GameDir;

TEST_F(ConfigWriteFile, KeepsEveryOtherLineOfALongFileWhole) {
    std::string before;
    for (int i = 0; i < 150; ++i)
        before += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // This line is 211 characters long, far beyond the 79 that the reader keeps, and must survive
    // the rewrite uncut.
    before += "callsign = " + std::string(200, 'c') + "\n";
    before += "last = 1\n";
    dir.write("OPTIONS.CFG", before);
    ASSERT_EQ(writeConfigLine("options.cfg", "key120 = x\n"), 0);
    std::string expected = before;
    // The old line has 13 characters with its line feed: 6 for the key, 3 for " = ", 3 for the
    // number and 1 for the end.
    expected.replace(expected.find("key120 = 120\n"), 13, "key120 = x\n");
    // The file keeps its on-disk name: no second file appears.
    EXPECT_EQ(testsupport::readText(dir.file("OPTIONS.CFG")), expected);
    // This also rules out a leftover options.cfg.new.
    EXPECT_EQ(host::listFiles("*.*").size(), 1u);
}

TEST_F(ConfigWriteFile, AFailedWriteLeavesTheOldFileIntact) {
    const std::string before = "specular = 1\njoystick = 1 2 3 4 5 6 7\n";
    dir.write("options.cfg", before);
    // The new file cannot be made: a directory stands in its place.
    dir.mkdir("options.cfg.new");
    EXPECT_EQ(writeConfigLine("options.cfg", "joystick = -1\n"), -1);
    EXPECT_TRUE(logHas("Error: Couldn't open options.cfg for rewrite!\n"));
    // The old file is still complete, so a rewrite must not touch it until the new one could be
    // opened.
    EXPECT_EQ(testsupport::readText(dir.file("options.cfg")), before);

    // Nor can a missing file be created.
    dir.mkdir("zor.cfg.new");
    EXPECT_EQ(writeConfigLine("zor.cfg", "a = 1"), -1);
    EXPECT_TRUE(logHas("Error: Couldn't open zor.cfg for write!\n"));
    // The name zor.cfg must not appear at all, not even as an empty file.
    EXPECT_FALSE(host::fileExists("zor.cfg"));
}

}  // namespace
