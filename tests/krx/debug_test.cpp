/*
 * Checks the debug output layer, where debug_printf and debug_puts hand their text to one
 * selectable sink. The tests install a capturing function, standard output, the emulated mono
 * screen or a file, send text, and look at what arrived. Results come back through g_seen, the
 * captured standard output, the screen's cells or the log file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/files.h"
#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

// Filled by capture, which is a plain function pointer and has no other place to store text; SetUp
// empties it for each test.
std::string g_seen;
int capture(const char* text) {
    // Appends, so several calls add up, and returns 7, an unusual value that shows debug_printf
    // passes the sink's result back.
    g_seen += text;
    return 7;
}

class DebugTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        g_seen.clear();
    }

    // Takes the low byte of each cell as the character, dropping the attribute above it, and
    // strips trailing spaces, so a blank row compares equal to "".
    static std::string row(int r) {
        std::string s;
        for (int c = 0; c < kMonoColumns; ++c)
            s += static_cast<char>(debugMonoScreen().cells[r][c] & 0xFF);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

TEST_F(DebugTest, NoSinkWritesNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(debug_printf("hello %d\n", 1), -1);
    EXPECT_EQ(debug_puts("hello"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DebugTest, FormatsAndCutsAt255) {
    debug_set_output(capture);
    EXPECT_EQ(debug_printf("%s=%d\n", "x", 5), 7);
    EXPECT_EQ(g_seen, "x=5\n");
    g_seen.clear();
    // 300 characters go in and 255 reach the sink.
    debug_printf("%s", std::string(300, 'a').c_str());
    EXPECT_EQ(g_seen, std::string(255, 'a'));
}

TEST_F(DebugTest, StdoutSinkPassesTextUnchanged) {
    debug_to_screen();
    testing::internal::CaptureStdout();
    // The percent sign must survive: the text may not be used as a format string.
    debug_puts("100% sure\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% sure\n");
}

TEST_F(DebugTest, StaleSinksWriteNothing) {
    debug_to_mono();
    debug_to_screen();
    testing::internal::CaptureStdout();
    // Called directly while another sink is selected, these refuse with -1 and leave the screen
    // blank.
    EXPECT_EQ(debug_mono_puts("stale"), -1);
    EXPECT_EQ(debug_file_puts("stale"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(row(0), "");
}

TEST_F(DebugTest, MonoScreenTabStops) {
    debug_to_mono();
    struct Case {
        const char* text;
        int column;
    };
    // Stops lie at columns 1, 5, 9 and so on, and a tab moves to the next one strictly to the
    // right: from 4 to 5, but from 5 to 9.
    const Case cases[] = {{"\t", 1}, {"ab\t", 5}, {"a\t", 5}, {"abcd\t", 5}, {"abcde\t", 9}};
    for (const Case& c : cases) {
        debug_clear();
        debug_puts(c.text);
        EXPECT_EQ(debugMonoScreen().column, c.column) << c.text;
    }
}

TEST_F(DebugTest, MonoScreenControlCharacters) {
    debug_to_mono();
    // Backspace moves onto the 'c' and X replaces it, the carriage return lets Z replace the 'a',
    // and the line feed moves to row 1.
    debug_puts("abc\bX\rZ\n");
    EXPECT_EQ(row(0), "ZbX");
    EXPECT_EQ(debugMonoScreen().row, 1);
    EXPECT_EQ(debugMonoScreen().cells[0][0], 0x0700 | 'Z');
    debug_puts(std::string(85, 'w').c_str());  // wraps past column 79
    EXPECT_EQ(row(1), std::string(80, 'w'));
    EXPECT_EQ(row(2), "wwwww");
}

TEST_F(DebugTest, MonoScreenScrollsOnThe26thLine) {
    debug_to_mono();
    for (int i = 0; i < 26; ++i) debug_printf("line %d\n", i);
    // 26 line feeds: line 0 has scrolled away, the cursor is on the last row.
    EXPECT_EQ(row(0), "line 2");
    EXPECT_EQ(row(23), "line 25");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(debugMonoScreen().row, 24);
}

TEST_F(DebugTest, FileSinkAppendsAndFlushes) {
    testsupport::TempDir tmp;
    ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    debug_to_file("log.txt", "wb");  // the mode must be "wt" or "at"
    EXPECT_EQ(debug_get_output(), nullptr);
    // "wt" starts the file afresh, while "at" below keeps "one" and adds to it.
    debug_to_file("log.txt", "wt");
    debug_puts("one\n");
    EXPECT_EQ(testsupport::readText(tmp.file("log.txt")), "one\n");  // flushed at once
    debug_to_file("log.txt", "at");
    debug_printf("two %d\n", 2);
    EXPECT_EQ(testsupport::readText(tmp.file("log.txt")), "one\ntwo 2\n");
    debug_exit();
    EXPECT_EQ(debug_file_puts("gone"), -1);  // no file any more
}

TEST_F(DebugTest, InitReadsTheEnvironment) {
    ::setenv("DEBUGACTIVE", "MoNo", 1);
    debug_init();
    EXPECT_EQ(debug_get_output(), debug_mono_puts);
    ::setenv("DEBUGACTIVE", "screen", 1);
    debug_init();
    EXPECT_EQ(debug_get_output(), debug_stdout_puts);
    ::setenv("DEBUGACTIVE", "nonsense", 1);
    debug_init();
    EXPECT_EQ(debug_get_output(), debug_stdout_puts);
    ::unsetenv("DEBUGACTIVE");
}

}  // namespace
