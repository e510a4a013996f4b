// The movie list "movies.lst" built by the writer in tools/: the field
// widths, the identifiers of movie paths, refusals of damaged files, and
// the game's copy read on first need through the file database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/movielist.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "movies/movies_writer.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

// Gives each test a directory of its own that is also the current directory, so a "movies.lst"
// written through dir is the one the game's lookup finds, and captures the debug output so that
// the loader's messages can be compared.
class MovieListTest : public testsupport::ModuleTest {
protected:
    // The base class's SetUp runs first because dev is used right after it. The current directory
    // is set before the database is opened and before a test asks for a movie.
    void SetUp() override {
        ModuleTest::SetUp();
        dev->process.setCurrentDirectory(dir.path());
        db_open_database(nullptr, nullptr, "");
        testsupport::captureDebugOutput();
    }
    // The list the tool builds from a description.
    MovieList parse(const std::string& description) {
        // Description to source, source to file bytes, bytes to list: the tests that use this
        // check the writer and the game's parser against each other. The checks are EXPECT, as
        // gtest's ASSERT macros can't be used in a function that returns a value, so after a
        // failure the test goes on with whatever the list holds.
        moviestool::MovieListSource source;
        std::string error;
        EXPECT_TRUE(moviestool::parseDescription(description, &source, &error)) << error;
        MovieList list;
        std::string why;
        EXPECT_TRUE(movieListParse(moviestool::writeMovieList(source), &list, &why)) << why;
        return list;
    }
    testsupport::TempDir dir;
};

// A field is as wide as its largest value needs: 99 lies between 64 and 127 and takes 7 bits, 999
// takes 10, 5 takes 3, and the 40 names take 6. A largest value of 0 takes no bits at all.
TEST_F(MovieListTest, FieldWidthsAreTheBitWidthsOfTheLargestValues) {
    moviestool::MovieListSource source;
    source.dmax = 99;
    source.kmax = 999;
    source.emax = 5;
    for (int i = 0; i < 40; ++i) source.names.push_back("n" + std::to_string(i));
    MovieList list;
    std::string why;
    ASSERT_TRUE(movieListParse(moviestool::writeMovieList(source), &list, &why)) << why;
    EXPECT_EQ(list.widthD, 7);
    EXPECT_EQ(list.widthK, 10);
    EXPECT_EQ(list.widthE, 3);
    EXPECT_EQ(list.widthN, 6);
    EXPECT_EQ(movieFieldWidth(0), 0);
    EXPECT_EQ(movieFieldWidth(1), 1);
    EXPECT_EQ(movieFieldWidth(0x80000000u), 32);
}

TEST_F(MovieListTest, PathsListedOrNot) {
    const MovieList list = parse(
        "dmax 20\nkmax 50\nemax 9\n"
        "name KI\nname SPOCK\n"
        "file g00ki002.rpf\nfile M12spock7.003\nfile m05SPOCK.rpf\n");
    EXPECT_EQ(list.ids.size(), 3u);
    // The refusals differ from a listed path in one respect each where possible. KIRK would match
    // the listed g00ki002 if an unknown name fell back to index 0, the index of KI. 30 and 12
    // still fit their fields of 5 and 4 bits, so the limits are dmax and emax themselves, not the
    // widths.
    struct Case {
        const char* path;
        bool listed;
        const char* what;
    } cases[] = {
        {"movies\\G00\\G00KI002.rpf", true, "'g', \"rpf\", a directory before it"},
        {"movies/g00/g00ki002.RPF", true, "any case, '/' too"},
        {"G00KI002.rpf", true, "no directory"},
        {"movies\\M12\\M12SPOCK7.003", true, "'m', a numbered extension"},
        {"movies\\M05\\M05SPOCK.rpf", true, "no number: 0"},
        {"movies\\G00\\G00KI003.rpf", false, "another number"},
        {"movies\\M00\\M00KI002.rpf", false, "the other kind"},
        {"movies\\G01\\G01KI002.rpf", false, "other digits"},
        {"movies\\G00\\G00KIRK002.rpf", false, "a name not listed: never the first name"},
        {"movies\\G00\\G00KI002.txt", false, "after the first dot neither a digit nor 'r'"},
        {"movies\\X00\\X00KI002.rpf", false, "neither 'm' nor 'g'"},
        {"movies\\G0A\\G0AKI002.rpf", false, "not two digits"},
        {"movies\\G30\\G30KI002.rpf", false, "digits past dmax"},
        {"movies\\G00\\G00KI099.rpf", false, "a number past kmax"},
        {"movies\\M12\\M12SPOCK7.012", false, "an extension past emax"},
        {"movies\\G00\\G00KI002", false, "no dot"},
        {"", false, "empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(movieListContains(list, c.path), c.listed) << c.what;
    EXPECT_FALSE(movieListContains(list, nullptr));
}

// From the top: one bit for the kind (1 for 'm', 0 for 'g'), then D, N, K and E. N is sized by the
// count of names, not the last index: 2 names take 2 bits although the indices are only 0 and 1.
TEST_F(MovieListTest, IdentifiersPackTheFieldsFromTheTop) {
    // Widths: D 5 (20), N 2 (2 names), K 6 (50), E 4 (9).
    const MovieList list = parse("dmax 20\nkmax 50\nemax 9\nname KI\nname SPOCK\n");
    u32 id = 0;
    ASSERT_TRUE(movieListIdentifier(list, "M12SPOCK7.003", &id));
    // Kind 1, D 12, name index 1, number 7, extension 3: 32 + 12 = 44, then 44 * 4 + 1 = 177, 177
    // * 64 + 7 = 11335, and 11335 * 16 + 3 = 181363.
    EXPECT_EQ(id, ((((((1u << 5) + 12) << 2) + 1) << 6) + 7) << 4 | 3);
    ASSERT_TRUE(movieListIdentifier(list, "g00ki002.rpf", &id));
    EXPECT_EQ(id, (2u << 4) | 9);  // the "rpf" extension is emax
}

TEST_F(MovieListTest, DamagedFilesAreRefusedWhole) {
    moviestool::MovieListSource good;
    good.dmax = 99;
    good.kmax = 999;
    good.emax = 5;
    good.names = {"KI", "SPOCK"};
    good.ids = {1, 2, 3};
    const std::vector<u8> bytes = moviestool::writeMovieList(good);

    // Cuts of a good file: 15 bytes are one short of the four 32-bit header words, and without its
    // last byte the file holds only 11 of the 12 bytes its three identifiers need.
    struct Case {
        std::vector<u8> file;
        const char* why;
    } cases[] = {
        {std::vector<u8>(bytes.begin(), bytes.begin() + 15), "header cut short"},
        {std::vector<u8>(bytes.begin(), bytes.begin() + 22), "no identifier count after the names"},
        {{}, "header cut short"},
        {std::vector<u8>(bytes.begin(), bytes.end() - 1), "more identifiers than the file holds"},
    };
    for (const Case& c : cases) {
        MovieList list;
        // Filled beforehand to show that a refusal empties the list instead of leaving old names
        // in it.
        list.names = {"left over"};
        std::string why;
        EXPECT_FALSE(movieListParse(c.file, &list, &why)) << c.why;
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(list.names.empty() && list.ids.empty()) << c.why;
    }

    // Overwrites one 32-bit word, high byte first, in a copy, so that bytes stays good for the
    // next case.
    auto patched = [&](size_t offset, u32 value) {
        std::vector<u8> b = bytes;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<u8>(value >> (24 - 8 * i));
        return b;
    };
    moviestool::MovieListSource longName = good;
    longName.names = {std::string(80, 'a')};
    moviestool::MovieListSource wide = good;
    wide.dmax = 0x1FFFF;  // 1 + 17 + 2 + 10 + 3 = 33 bits: one too many
    moviestool::MovieListSource justFits = good;
    justFits.dmax = 0xFFFF;  // 32
    // Offset 12 is the name count, the header's fourth word. The identifier count stands 16 bytes
    // from the end, before three identifiers of 4 bytes. 0x40000000 identifiers would take 2^32
    // bytes, a size that wraps to 0 in 32 bits, so the count must be refused without such a
    // product.
    const Case refused[] = {
        {patched(12, 0x7FFFFFFF), "more names than the file holds"},
        {patched(bytes.size() - 16, 0x40000000), "more identifiers than the file holds"},
        {moviestool::writeMovieList(longName), "a name longer than 79 characters"},
        {moviestool::writeMovieList(wide), "the identifier's fields need more than 32 bits"},
    };
    for (const Case& c : refused) {
        MovieList list;
        std::string why;
        EXPECT_FALSE(movieListParse(c.file, &list, &why)) << c.why;
        EXPECT_EQ(why, c.why);
    }
    MovieList list;
    std::string why;
    EXPECT_TRUE(movieListParse(moviestool::writeMovieList(justFits), &list, &why)) << why;
    // 79 characters is the longest name accepted; the 80 above are refused.
    moviestool::MovieListSource longest = good;
    longest.names = {std::string(79, 'a')};
    EXPECT_TRUE(movieListParse(moviestool::writeMovieList(longest), &list, &why)) << why;
}

// The order of steps matters: each query starts from what the one before left loaded. A missing or
// refused file leaves nothing loaded, so the next query reads again, while a loaded list stays
// until movieListFree.
TEST_F(MovieListTest, TheGamesListIsReadOnFirstNeedAndAgainWhileMissing) {
    EXPECT_EQ(dialogHasMovie("movies\\G00\\G00KI002.rpf"), 0);
    EXPECT_EQ(testsupport::debugLog(), "couldn't find movies.lst\n");
    EXPECT_EQ(movieListLoaded(), nullptr);

    moviestool::MovieListSource source;
    std::string error;
    ASSERT_TRUE(moviestool::parseDescription("file g00ki002.rpf\n", &source, &error)) << error;
    dir.write("movies.lst", moviestool::writeMovieList(source));
    EXPECT_EQ(dialogHasMovie("movies\\G00\\G00KI002.rpf"), 1);
    ASSERT_NE(movieListLoaded(), nullptr);
    // Kept: a changed file is not read again until the list is freed.
    dir.write("movies.lst", std::string("damaged"));
    EXPECT_EQ(dialogHasMovie("movies\\G00\\G00KI002.rpf"), 1);
    movieListFree();
    testsupport::clearDebugLog();
    EXPECT_EQ(dialogHasMovie("movies\\G00\\G00KI002.rpf"), 0);
    EXPECT_EQ(testsupport::debugLog(), "movies.lst refused: header cut short\n");
    EXPECT_EQ(movieListLoaded(), nullptr);

    // No identifiers: loaded, and nothing is listed.
    source.ids.clear();
    // No movieListFree is needed before this query, since the refused file left no list behind. An
    // empty list counts as loaded, though it logs a message.
    dir.write("movies.lst", moviestool::writeMovieList(source));
    testsupport::clearDebugLog();
    EXPECT_EQ(dialogHasMovie("movies\\G00\\G00KI002.rpf"), 0);
    EXPECT_EQ(testsupport::debugLog(), "No id list\n");
    EXPECT_NE(movieListLoaded(), nullptr);
}

// Without dmax, kmax and emax lines the limits come from the files: 3 from g03, 7 from 007, and 2
// + 1 from the extension 002. Names are collected in order of first appearance, and an "id" line
// adds its number as it stands.
TEST_F(MovieListTest, TheWritersDescription) {
    moviestool::MovieListSource s;
    std::string error;
    ASSERT_TRUE(moviestool::parseDescription(
        "# defaults from the files\nfile g03ki007.rpf\nfile m01spock.002\nid 77\n", &s, &error))
        << error;
    EXPECT_EQ(s.dmax, 3u);
    EXPECT_EQ(s.kmax, 7u);
    EXPECT_EQ(s.emax, 3u);  // one above the numbered extension, for "rpf"
    EXPECT_EQ(s.names, (std::vector<std::string>{"ki", "spock"}));
    ASSERT_EQ(s.ids.size(), 3u);
    EXPECT_EQ(s.ids[2], 77u);
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"dmax x\n", "line 1: expected \"dmax NUMBER\""},
        {"file a00ki.rpf\n", "line 1: \"a00ki.rpf\": not an 'm' or 'g' movie"},
        {"dmax 1\nfile g05ki.rpf\n", "line 2: \"g05ki.rpf\": two-digit value above dmax"},
        {"dmax 131071\nkmax 1023\nemax 7\nname a\nname b\n",
         "line 5: the fields need more than 32 bits"},
        {"frame 3\n", "line 1: unknown line \"frame\""},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(moviestool::parseDescription(b.text, &s, &error)) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
    }
}

}  // namespace
