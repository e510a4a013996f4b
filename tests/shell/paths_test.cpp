/*
 * Checks how names from game data turn into paths, and which of those paths may then be opened.
 * The first tests give names to the resolver, compare the text and the origin it reports, and open
 * the result through host or the file database, where letter case must not matter and directory
 * limits must hold. The later tests cover the list that maps name prefixes to disc numbers and the
 * check of which disc the movie path holds. Path settings persist between calls, so a test that
 * tries several of them resets them in between.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "host/files.h"
#include "krx/files/db.h"
#include "krx/input/input.h"
#include "shell/config.h"
#include "shell/gamefile.h"
#include "shell/paths.h"

namespace {

using gametest::GameDir;

// The expected text uses backslashes and keeps the stem's letter case. The extension also stays as
// typed in rows such as Topic.DBE, but comes out in lower case for zor_en.SDB, so compare exact
// text when adding rows.
struct ResolveCase {
    const char* name;
    const char* expected;
    const char* onDisk;  // a file (or directory, ending in '/') in other case; null: none
};

// Every row of the table, with all path settings empty.
const ResolveCase kResolveCases[] = {
    {"main.int", "scripts\\main.int", "Scripts/MAIN.INT"},
    {"m05dlg01.mf2", "sounds\\m05\\m05dlg01.ozx", "SOUNDS/M05/M05DLG01.OZX"},
    {"alias.qlf", "ships\\alias.txt", "Ships/Alias.Txt"},
    {"m05theme.mus", "music\\m05\\m05theme.ozx", "MUSIC/m05/M05Theme.ozx"},
    {"arrow.mdf", "pointers\\arrow.mdf", "POINTERS/ARROW.MDF"},
    {"earth.otl", "planets\\earth.otl", "Planets/Earth.OTL"},
    {"helm.icn", "gfx\\icons\\helm.pcx", "GFX/Icons/HELM.PCX"},
    {"intro.sub", "movies\\intro.sub", "Movies/INTRO.SUB"},
    {"missions.mfl", "scripts\\missions.txt", "Scripts/MISSIONS.TXT"},
    {"earth.bdt", "planets\\earth.pcx", "Planets/EARTH.PCX"},
    {"indexe.dbi", "library\\indexe.dbi", "LIBRARY/INDEXE.DBI"},
    {"Topic.DBE", "library\\Topic.DBE", "LIBRARY/topic.dbe"},
    {"topic.dbf", "library\\topic.dbf", "LIBRARY/TOPIC.DBF"},
    {"topic.dbg", "library\\topic.dbg", "LIBRARY/TOPIC.DBG"},
    {"topic.dbs", "library\\topic.dbs", "LIBRARY/TOPIC.DBS"},
    {"color.pal", "palettes\\color.pal", "Palettes/COLOR.PAL"},
    {"explos.xcg", "gfx\\explos\\explos.cfg", "GFX/EXPLOS/EXPLOS.CFG"},
    {"blast.xpl", "gfx\\explos\\blast.pcx", "GFX/EXPLOS/Blast.pcx"},
    {"logo.msp", "movies\\logo.rpf", "Movies/LOGO.RPF"},
    {"logo.mra", "movies\\logo.mra", "Movies/LOGO.MRA"},
    {"intro.rpf", "movies\\intro.rpf", "Movies/Intro.RPF"},
    {"laser.efx", "sounds\\laser.ozx", "SOUNDS/LASER.OZX"},
    {"hum.sfx", "sounds\\stereo\\hum.scm", "SOUNDS/Stereo/HUM.SCM"},
    {"music.mjl", "music\\music.txt", "MUSIC/MUSIC.TXT"},
    {"helm.sdf", "screens\\helm.sdf", "Screens/HELM.SDF"},
    {"panel.gfx", "gfx\\panel.pcx", "GFX/PANEL.PCX"},
    {"quadrant.qad", "systems\\quadrant.dat", "Systems/QUADRANT.DAT"},
    {"sol.sys", "systems\\sol.sys", "Systems/SOL.SYS"},
    {"flame.flc", "anims\\flame.flc", "Anims/FLAME.FLC"},
    {"duel.net", "scripts\\duel.net", "Scripts/DUEL.NET"},
    {"duel.ndf", "scripts\\duel.ndf", "Scripts/DUEL.NDF"},
    {"saveg01.sav", "savegame\\saveg01.sav", "SaveGame/SAVEG01.SAV"},
    {"zor_en.SDB", "strings\\zor_en.sdb", "Strings/ZOR_EN.SDB"},
    {"m05a.mmf", "movies\\m05\\m05a.rpf", "Movies/M05/M05A.RPF"},
    {"dlgintro.mmf", "movies\\dlg\\dlgintro.rpf", "Movies/DLG/DLGINTRO.RPF"},
    {"dlgsay.msf", "sounds\\dlg\\dlgsay.ozx", "SOUNDS/DLG/DLGSAY.OZX"},
    {"grshi.msf", "sounds\\grs\\grshi.ozx", "SOUNDS/GRS/GRSHI.OZX"},
    {"m12say.msf", "data\\m12say.ozx", "Data/M12SAY.OZX"},
    {"cruiser_2.rad", "ships\\cruiser\\damage\\cruiser_2.pcx",
     "Ships/Cruiser/DAMAGE/CRUISER_2.PCX"},
    {"cruiser_2.scs", "ships\\cruiser\\", "Ships/Cruiser/"},
    {"ships/station_1.sco", "objects\\station\\", "Objects/STATION/"},
    {"cruiser.scs", "cruiser.scs", nullptr},
    {"gfx/panel.PCX", "gfx\\panel.PCX", "GFX/Panel.pcx"},
    {"default.mou", "pointers\\vondrake.pcx", "POINTERS/VONDRAKE.PCX"},
    {"target.mou", "pointers\\target.pcx", "POINTERS/Target.PCX"},
    {"readme", "readme", "README"},
    {"notes.txt", "notes.txt", "NOTES.TXT"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResolveCase. Without it a failing row would be printed as raw bytes, which here are pointer
// values.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

// GameDir already is a testing::Test, so the parameter comes from the WithParamInterface mixin;
// TestWithParam would bring in a second Test base.
class Resolve : public GameDir, public testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolve, EveryRowFindsItsFile) {
    const ResolveCase& c = GetParam();
    // Starts as the opposite of the expected value, so the check below passes only if the resolver
    // writes the origin.
    host::PathOrigin origin = host::PathOrigin::Player;
    const char* got = gameResolvePathOrigin(c.name, &origin);
    EXPECT_STREQ(got, c.expected);
    EXPECT_EQ(origin, host::PathOrigin::Game);
    // EXPECT_EQ on two char pointers compares addresses, so this row demands that an unmatched
    // name comes back as the caller's own pointer and not as a copy.
    if (!c.onDisk) {
        EXPECT_EQ(got, c.name);  // the input itself
        return;
    }
    const std::string disk = c.onDisk;
    // A trailing slash marks a row whose result is a directory, as for cruiser_2.scs, so there is
    // no file to read back.
    if (disk.back() == '/') {
        dir.mkdir(disk);
        EXPECT_TRUE(host::isDirectory(got, origin));
        return;
    }
    // The file holds the name it was asked for by, so reading that text back proves that this very
    // file was opened.
    dir.write(disk, c.name);
    std::FILE* f = host::openFile(got, "rb", origin);
    ASSERT_NE(f, nullptr) << got;
    // Zero-filled and read one byte short of its size, so the text is terminated whatever the
    // length read.
    char buf[64] = {};
    EXPECT_GT(std::fread(buf, 1, sizeof buf - 1, f), 0u);
    std::fclose(f);
    EXPECT_STREQ(buf, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, Resolve, testing::ValuesIn(kResolveCases),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             // Test names may hold only letters, digits and underscores, so a name
                             // such as main.int cannot serve; the row index does, giving row0,
                             // row1 and so on.
                             return "row" + std::to_string(info.index);
                         });

using ResolveSettings = GameDir;

// Each row sets one setting alone. Two rows expect no prefix: the default voice path leaves
// m12say.msf in the data directory, and the data path does not move main.int.
TEST_F(ResolveSettings, PathSettingsPrefixTheirRows) {
    struct Row {
        PathSetting setting;
        const char* value;
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {PathSetting::MoviePath, "D:", "intro.rpf", "D:\\movies\\intro.rpf"},
        {PathSetting::DefaultVoicePath, "E:", "dlgsay.msf", "E:\\sounds\\dlg\\dlgsay.ozx"},
        {PathSetting::DefaultVoicePath, "E:", "m12say.msf", "data\\m12say.ozx"},
        {PathSetting::MissionDataPath, "F:\\games", "m12say.msf", "F:\\games\\data\\m12say.ozx"},
        {PathSetting::DefaultMoviePath, "G:", "drsend.mmf", "G:\\movies\\drs\\drsend.rpf"},
        {PathSetting::MoviePath, "D:", "m07end.mmf", "D:\\movies\\m07\\m07end.rpf"},
        {PathSetting::VoicePath, "V:", "m05dlg01.mf2", "V:\\sounds\\m05\\m05dlg01.ozx"},
        {PathSetting::MusicPath, "M:", "m05theme.mus", "M:\\music\\m05\\m05theme.ozx"},
        {PathSetting::MusicPath, "M:", "music.mjl", "M:\\music\\music.txt"},
        {PathSetting::EffectsPath, "X:", "laser.efx", "X:\\sounds\\laser.ozx"},
        {PathSetting::EffectsPath, "X:", "hum.sfx", "X:\\sounds\\stereo\\hum.scm"},
        {PathSetting::DataPath, "Y:", "main.int", "scripts\\main.int"},
    };
    for (const Row& r : rows) {
        // Without this the D: movie path of the first row would still be set when the
        // DefaultMoviePath row runs.
        pathsReset();
        setPathSetting(r.setting, r.value);
        host::PathOrigin origin = host::PathOrigin::Game;
        EXPECT_STREQ(gameResolvePathOrigin(r.name, &origin), r.expected) << r.name;
        // A starts-with test: D:\movies\intro.rpf begins with D: and must be the player's path,
        // while data\m12say.ozx does not begin with E: and must stay the game's.
        const bool prefixed = std::string(r.expected).rfind(r.value, 0) == 0;
        EXPECT_EQ(origin, prefixed ? host::PathOrigin::Player : host::PathOrigin::Game) << r.name;
    }
}

TEST_F(ResolveSettings, AConfiguredDirectoryIsOpenedAsThePlayersPath) {
    testsupport::TempDir disc;
    disc.write("MOVIES/INTRO.RPF", "movie");
    setPathSetting(PathSetting::MoviePath, disc.path());
    host::PathOrigin origin = host::PathOrigin::Game;
    const char* got = gameResolvePathOrigin("intro.rpf", &origin);
    ASSERT_EQ(origin, host::PathOrigin::Player);
    EXPECT_TRUE(host::fileExists(got, origin));
    // A name from data cannot climb out of the configured directory.
    got = gameResolvePathOrigin("../../etc/passwd.rpf", &origin);
    // The variable still held Player from the call above, so this also shows that the resolver
    // wrote it anew, although the movie path is still set.
    EXPECT_EQ(origin, host::PathOrigin::Game);
    EXPECT_FALSE(host::mapPath(got, origin).has_value());
}

// The contents of a file opened through the database, or "<refused>".
std::string readThroughDatabase(const std::string& path) {
    DbFile* f = db_fopen(path.c_str(), "rb");
    if (!f) return "<refused>";
    // Reads at most 64 bytes, so test contents must be shorter. The resize cuts the buffer to the
    // count read; otherwise trailing zero bytes would spoil the comparison.
    std::string text(64, '\0');
    text.resize(db_fread(text.data(), 1, text.size(), f));
    db_fclose(f);
    return text;
}

// Movie and voice directories that the configuration puts outside the game
// directory: data names resolved into them open through the database,
// confined to them.
TEST_F(ResolveSettings, ConfiguredDirectoriesOutsideTheGameDirectoryOpenConfinedToThem) {
    namespace fs = std::filesystem;
    // The configuration file names discs and voices only. Nothing names outside until the movie
    // path is pointed at it further down, so until then whatever leads there must be refused.
    testsupport::TempDir discs, voices, outside;
    discs.write("MOVIES/INTRO.RPF", "movie");
    discs.write("TOP.RPF", "top");
    voices.write("SOUNDS/M05/M05DLG01.OZX", "voice");
    outside.write("SECRET.RPF", "secret");
    const std::string movies = discs.file("MOVIES");
    // The system resolves a relative link from the directory that holds the link, hence the path
    // is taken relative to movies.
    const std::string upAndOut = fs::relative(outside.file("SECRET.RPF"), movies).string();
    // AGAIN.RPF points to its neighbour, LEAK.RPF leads out by an absolute target and UP.RPF by a
    // relative one. Targets use the exact case on disk, because the system follows them, not the
    // game's lookup.
    ASSERT_EQ(::symlink("INTRO.RPF", (movies + "/AGAIN.RPF").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("SECRET.RPF").c_str(), (movies + "/LEAK.RPF").c_str()), 0);
    ASSERT_EQ(::symlink(upAndOut.c_str(), (movies + "/UP.RPF").c_str()), 0);
    // The movie path is written with a trailing backslash; the assertion after the read expects
    // the stored value without it.
    dir.write("zor.cfg", "moviepath=" + discs.path() + "\\\nvoicePath=" + voices.path() + "\n");
    readConfigFile("zor.cfg");
    ASSERT_STREQ(pathSetting(PathSetting::MoviePath), discs.path().c_str());

    // Going up twice from the movies directory reaches the parent of the disc directory. If the
    // temporary directories share that parent, this last path component leads from there into
    // outside.
    const std::string climb = fs::path(outside.path()).filename().string();
    struct Row {
        const char* what;
        std::string name;  // a data name, through the resolver
        const char* expected;
    };
    // The limit is the configured directory, not its movies subdirectory: ../top.rpf leaves movies
    // but stays on the disc and opens. The last row ends inside the disc again and is still
    // refused, because the path leaves it on the way.
    const Row rows[] = {
        {"a movie", "intro.rpf", "movie"},
        {"a mission voice", "m05dlg01.mf2", "voice"},
        {"a link that stays inside", "again.rpf", "movie"},
        {"a climb that stays inside", "../top.rpf", "top"},
        {"an absolute link out", "leak.rpf", "<refused>"},
        {"a relative link out", "up.rpf", "<refused>"},
        {"a name climbing out", "../../" + climb + "/secret.rpf", "<refused>"},
        {"a name climbing out and back in",
         "../../" + climb + "/../" + fs::path(discs.path()).filename().string() + "/top.rpf",
         "<refused>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(readThroughDatabase(gameResolvePath(r.name.c_str())), r.expected);
    }
    // Paths that no setting names keep the game directory's confinement.
    EXPECT_EQ(readThroughDatabase(outside.file("SECRET.RPF")), "<refused>");
    // Spelt as resolved paths are, with a backslash and in lower case, a form that opens files
    // once its directory is configured.
    EXPECT_EQ(readThroughDatabase(outside.path() + "\\secret.rpf"), "<refused>");

    // A setting changed, cleared or reset takes its directory away.
    const std::string intro = gameResolvePath("intro.rpf");
    const std::string voice = gameResolvePath("m05dlg01.mf2");
    // Only the movie setting moves, so the voice must still open. The climbing name resolves
    // through a movies directory that was not created in outside, and still reaches the file.
    setPathSetting(PathSetting::MoviePath, outside.path());
    EXPECT_EQ(readThroughDatabase(intro), "<refused>");
    EXPECT_EQ(readThroughDatabase(voice), "voice");
    EXPECT_EQ(readThroughDatabase(gameResolvePath("../secret.rpf")), "secret");
    clearPathSettings();
    EXPECT_EQ(readThroughDatabase(voice), "<refused>");
    // The unchanged path string opens again once its directory is configured, so permission
    // follows the settings at the time of opening and is not tied to the string.
    setPathSetting(PathSetting::VoicePath, voices.path());
    EXPECT_EQ(readThroughDatabase(voice), "voice");
    pathsReset();
    EXPECT_EQ(readThroughDatabase(voice), "<refused>");
}

// The player's own link from the game directory to a disc directory: a
// setting naming the link opens through it; without the setting the link
// leads out and is refused.
TEST_F(ResolveSettings, AConfiguredLinkToADiscDirectoryIsFollowed) {
    testsupport::TempDir disc;
    disc.write("MOVIES/M07/M07END.RPF", "end");
    ASSERT_EQ(::symlink(disc.path().c_str(), dir.file("cdrom").c_str()), 0);
    EXPECT_EQ(readThroughDatabase("cdrom\\movies\\m07\\m07end.rpf"), "<refused>");
    // The setting is the relative name of the link, not the disc's own path; it makes the place
    // the link leads to acceptable.
    setPathSetting(PathSetting::MoviePath, "cdrom");
    EXPECT_EQ(readThroughDatabase(gameResolvePath("m07end.mmf")), "end");
    // The search uses the Game origin and a path written out by hand, yet passes through the link
    // while the setting names it.
    EXPECT_TRUE(gameFilesExist("cdrom\\movies\\m07\\*.rpf", host::PathOrigin::Game));
}

TEST_F(ResolveSettings, FourBuffersInTurnAndLongResultsCut) {
    // A result stays valid for three further calls and is overwritten by the fourth, so code that
    // keeps it longer must copy it. Here a.int survives b, c and d, and e.int lands in the same
    // buffer.
    const char* first = gameResolvePath("a.int");
    gameResolvePath("b.int");
    gameResolvePath("c.int");
    gameResolvePath("d.int");
    EXPECT_STREQ(first, "scripts\\a.int");
    const char* fifth = gameResolvePath("e.int");
    EXPECT_EQ(first, fifth);
    EXPECT_STREQ(first, "scripts\\e.int");

    // Uncut, the result would have 112 characters: 8 for the directory and its backslash, 100 for
    // the stem and 4 for the extension. It is cut to leave room for the terminator.
    const std::string longName = std::string(100, 'n') + ".int";
    const std::string got = gameResolvePath(longName.c_str());
    EXPECT_EQ(got.size(), kResolveBufferSize - 1);
    EXPECT_EQ(got.rfind("scripts\\nnn", 0), 0u);
}

// ---------------------------------------------------------------------------

using CdList = GameDir;

TEST_F(CdList, LinesMergeByDiscAndPrefix) {
    // The lines for disc 2 merge into one entry: extra is dropped because it follows a space, M05
    // is a duplicate in other case, and empty fields add nothing. Disc 3 names no prefix and gets
    // no entry. The line that starts with byte 0xFF ends the reading, so m50 is not listed.
    dir.write("CDLIST.LST",
              "2: m05, m06,m07\r\n"
              "1:m01\n"
              "2:m08 extra, M05 ,,\n"
              "broken line\n"
              "3:\n"
              "4:m04\n"
              "99999999999999999999:huge\n"
              "\xff stop here\n"
              "5:m50\n");
    readCdList();
    ASSERT_TRUE(hasCdList());
    const auto& list = cdList();
    // Entries keep the order of first appearance: 2, 1, 4, then the oversized number clamped to
    // the largest int. An assertion, because the checks below index up to 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].disc, 2147483647);
    EXPECT_EQ(list[0].disc, 2);
    EXPECT_EQ(list[0].prefixes, (std::vector<std::string>{"m05", "m06", "m07", "m08"}));
    EXPECT_EQ(list[1].disc, 1);
    EXPECT_EQ(list[2].disc, 4);
    EXPECT_TRUE(logHas("messed up line in cdlist.lst broken line\n"));

    // The lookup drops the directories, with either separator, and takes the first three
    // characters: M06INTRO.RPF gives M06, which matches m06 of disc 2.
    EXPECT_EQ(discForName("movies\\M06INTRO.RPF"), 2);
    EXPECT_TRUE(logHas("Looking for mission M06\n"));
    EXPECT_EQ(discForName("sounds/m01/m01say.ozx"), 1);
    EXPECT_EQ(discLookup("M04"), 4);
    // The prefix would be m50, whose line was not read; zz is shorter than a prefix. Both give -1,
    // as does a lookup without a list.
    EXPECT_EQ(discForName("m50x"), -1);
    EXPECT_EQ(discForName("zz"), -1);

    freeCdList();
    EXPECT_FALSE(hasCdList());
    EXPECT_EQ(discForName("m05"), -1);
    EXPECT_TRUE(logHas("No cd list, can't find which CD goes with movies\n"));
}

// Having a list and having entries are separate states, so an empty cdList() does not tell whether
// a file was found; hasCdList does.
TEST_F(CdList, NoFileNoList) {
    readCdList();
    EXPECT_FALSE(hasCdList());
    // An empty file is a list without discs.
    dir.write("cdlist.lst", "");
    readCdList();
    EXPECT_TRUE(hasCdList());
    EXPECT_TRUE(cdList().empty());
}

// ---------------------------------------------------------------------------

class Discs : public GameDir {
protected:
    // The movie path doubles as the drive, so a plain directory can stand for a disc.
    void SetUp() override {
        GameDir::SetUp();
        disc = dir.file("cdrom");
        dir.mkdir("cdrom");
        setPathSetting(PathSetting::MoviePath, disc);
        parseCdListLine(2, "m05");
        parseCdListLine(3, "dlg");
    }
    // Replaces the label file. The next isDiscInDrive call must see the new text, so the label
    // cannot be cached between calls.
    void label(const char* text) { dir.write("cdrom/Volume.Lbl", text); }
    std::string disc;
};

TEST_F(Discs, TheLabelFileNamesTheDisc) {
    label("ZORCD_3\r\n");
    EXPECT_EQ(isDiscInDrive(3), 1);
    EXPECT_TRUE(logHas("Got an ZOR cd number 3\n"));
    EXPECT_EQ(isDiscInDrive(2), 0);

    label("MYDISC\n");
    EXPECT_EQ(isDiscInDrive(3), 0);
    EXPECT_TRUE(logHas("Invalid ZOR CD label MYDISC\n"));
    // Asking for disc 0 catches a parser that would read missing digits as the number 0.
    label("ZORCD_");
    EXPECT_EQ(isDiscInDrive(0), 0);
    label("ZORCD");
    EXPECT_EQ(isDiscInDrive(0), 0);
    label("ZORCD_99999999999999999999");  // clamped, never undefined
    EXPECT_EQ(isDiscInDrive(2147483647), 1);
}

TEST_F(Discs, ADirectoryWithoutALabelIsEveryDisc) {
    EXPECT_EQ(isDiscInDrive(2), 1);
    // Disc 7 is not in the list built by SetUp, so the answer does not depend on the list.
    EXPECT_EQ(isDiscInDrive(7), 1);
    // The game directory itself when no movie path is set.
    setPathSetting(PathSetting::MoviePath, "");
    EXPECT_EQ(isDiscInDrive(1), 1);
    // With the movie path empty the label is looked up in the game directory, so this one file
    // turns the answer for disc 2 from yes to no.
    dir.write("VOLUME.LBL", "ZORCD_1");
    EXPECT_EQ(isDiscInDrive(1), 1);
    EXPECT_EQ(isDiscInDrive(2), 0);
}

TEST_F(Discs, AMissingDriveIsTheWrongDisc) {
    // A directory that is absent must not be taken for one that merely lacks a label, which would
    // count as every disc.
    setPathSetting(PathSetting::MoviePath, disc + "/gone");
    EXPECT_EQ(isDiscInDrive(2), 0);
    EXPECT_TRUE(logHas("Couldn't get info for path " + disc + "/gone\n"));
    // The headless host can also answer for a drive.
    setPathSetting(PathSetting::MoviePath, disc);
    host::VolumeLabel v;
    v.status = host::VolumeLabelStatus::Found;
    v.label = "ZORCD_2";
    // Registered under the same string that the movie path holds.
    dev->process.setVolumeLabel(disc, v);
    EXPECT_EQ(isDiscInDrive(2), 1);
}

}  // namespace
