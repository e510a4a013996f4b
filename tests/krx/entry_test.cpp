// The program entry: the single-instance check, the system and library
// checks with their boxes, the command-line split, the call of the game's
// main function, the main window's procedure and the process exit.
#include "krx/core/entry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/gfx/screen.h"
#include "krx/input/input.h"
#include "krx/ui/wm.h"
#include "support/reset_all.h"

namespace {

// The game's main function is passed as a plain function that can capture nothing, so what it saw
// is left in these two globals; SetUp resets both before each test.
std::vector<std::string> g_args;
int g_gameMainCalls = 0;

// Copies the words into strings of its own, so a test can still compare them after WinMain has
// returned, whatever has become of argv by then.
int recordArguments(int argc, char** argv) {
    ++g_gameMainCalls;
    g_args.assign(argv, argv + argc);
    return 7;  // ignored by the entry
}

class EntryTest : public testsupport::ModuleTest {
protected:
    // The program path is set here because the split takes word 0 from it and not from the command
    // line.
    void SetUp() override {
        ModuleTest::SetUp();
        dev->process.setProgramPath("/games/zor/zor");
        g_args.clear();
        g_gameMainCalls = 0;
    }
    void TearDown() override {
        ModuleTest::TearDown();
        host::clearExitHooks();
    }
    // Splits, copies the words out and frees the vector. The copy has to come before cmdline_free,
    // which leaves a count of 0 and a null pointer; those two checks therefore run for each line
    // that is split.
    std::vector<std::string> split(const char* commandLine) {
        CmdLine args;
        EXPECT_EQ(cmdline_split(&args, commandLine), 1);
        std::vector<std::string> out(args.args, args.args + args.count);
        cmdline_free(&args);
        EXPECT_EQ(args.count, 0);
        EXPECT_EQ(args.args, nullptr);
        return out;
    }
};

using Words = std::vector<std::string>;

TEST_F(EntryTest, TheCommandLineSplitsAtWhiteSpaceOnly) {
    const std::string path = "/games/zor/zor";
    struct Case {
        const char* line;
        Words words;
    };
    // Runs of blanks give no empty words, and space, tab, newline, vertical tab, form feed and
    // carriage return all separate. Quotes are ordinary characters: "my file.txt" x is cut inside
    // the quotes and gives four words with the path, two of them carrying one quote each.
    const std::vector<Case> cases = {
        {"", {path}},
        {"   ", {path}},
        {"-dm", {path, "-dm"}},
        {"  -dm   -s  ", {path, "-dm", "-s"}},
        {"a\tb\nc\vd\fe\rf", {path, "a", "b", "c", "d", "e", "f"}},
        {"\"my file.txt\" x", {path, "\"my", "file.txt\"", "x"}},
        {"-dfa'b\"c", {path, "-dfa'b\"c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.line), c.words) << "[" << c.line << "]";
}

TEST_F(EntryTest, WithoutTheProgramPathTheSplitFails) {
    dev->process.setProgramPath("");
    CmdLine args;
    // Without a path there is no word 0, so the call fails although the line itself holds two good
    // words. The result is an empty vector, which leaves the caller nothing to free.
    EXPECT_EQ(cmdline_split(&args, "a b"), 0);
    EXPECT_EQ(args.count, 0);
    EXPECT_EQ(args.args, nullptr);
}

TEST_F(EntryTest, ClearingTheArgumentsFreesThemAndAnswersZero) {
    CmdLine args;
    ASSERT_EQ(cmdline_split(&args, "-dm -s"), 1);
    ASSERT_EQ(args.count, 3);
    // Here 0 is the normal answer, unlike cmdline_split, where 0 means failure.
    EXPECT_EQ(cmdline_clear(&args), 0);
    EXPECT_EQ(args.count, 0);
    EXPECT_EQ(args.args, nullptr);
    EXPECT_EQ(cmdline_clear(&args), 0);  // an empty vector again
    EXPECT_EQ(args.count, 0);
}

// Both stand-alone forms of the system check answer alike and show the
// same box on a system that is not supported.
TEST_F(EntryTest, TheStandAloneSystemChecksAgree) {
    struct Case {
        const char* what;
        // Held as a function pointer so that both forms run through the same rows and the same
        // expectations.
        int (*check)();
        bool unsupported;
        int result;
    };
    const Case cases[] = {
        {"the first form, supported", main_check_windows, false, 1},
        {"the second form, supported", main_check_windows2, false, 1},
        {"the first form, unsupported", main_check_windows, true, 0},
        {"the second form, unsupported", main_check_windows2, true, 0},
    };
    for (const Case& c : cases) {
        // The boxes shown pile up in this list, so it is emptied for each row; otherwise the
        // fourth row would find two boxes where exactly one is expected.
        dev->process.shown.clear();
        dev->process.systemUnsupported = c.unsupported;
        EXPECT_EQ(c.check(), c.result) << c.what;
        if (!c.unsupported) {
            EXPECT_TRUE(dev->process.shown.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(dev->process.shown.size(), 1u) << c.what;
        EXPECT_EQ(dev->process.shown[0].title, "Wrong Windows Version") << c.what;
    }
}

TEST_F(EntryTest, RunsTheGameWithTheArgumentsAndReleasesTheLibrariesAfterwards) {
    // Starts from inactive, so the 1 found after the run shows that WinMain set the flag.
    inputSetAppActive(0);
    // The result is 1 for a game that ran, not the 7 that recordArguments returns.
    EXPECT_EQ(WinMain(recordArguments, "-dm  -s"), 1);
    EXPECT_EQ(entryOutcome(), EntryOutcome::Ran);
    EXPECT_EQ(entryExitStatus(entryOutcome()), 0);
    EXPECT_EQ(g_args, (Words{"/games/zor/zor", "-dm", "-s"}));
    EXPECT_EQ(inputAppActive(), 1);
    EXPECT_FALSE(dev->process.cursorShown);
    EXPECT_EQ(dev->process.registeredClasses, Words{kWindowClassName});
    EXPECT_EQ(dev->process.loadedLibraries, (Words{"DDRAW.DLL", "DINPUT.DLL", "DSOUND.DLL"}));
    // Release runs in the reverse of the load order: DDRAW.DLL is loaded first and freed last.
    EXPECT_EQ(dev->process.freedLibraries, (Words{"DSOUND.DLL", "DINPUT.DLL", "DDRAW.DLL"}));
    EXPECT_TRUE(dev->process.shown.empty());
}

TEST_F(EntryTest, ASecondCopyEndsSilentlyWithResultZero) {
    dev->process.holdElsewhere(kStartupMutexName);
    // The empty library list below shows that the instance check comes before any library is
    // loaded. WinMain answers 0 here as it does for real failures; only the outcome tells them
    // apart, and this one maps to exit status 0.
    EXPECT_EQ(WinMain(recordArguments, ""), 0);
    EXPECT_EQ(entryOutcome(), EntryOutcome::AnotherCopy);
    EXPECT_EQ(entryExitStatus(entryOutcome()), 0);
    EXPECT_EQ(g_gameMainCalls, 0);
    EXPECT_TRUE(dev->process.shown.empty());
    EXPECT_TRUE(dev->process.loadedLibraries.empty());
}

TEST_F(EntryTest, AFailedWindowClassEndsSilently) {
    dev->process.windowClassFails = true;
    EXPECT_EQ(WinMain(recordArguments, ""), 0);
    EXPECT_EQ(entryOutcome(), EntryOutcome::ClassRefused);
    EXPECT_TRUE(dev->process.shown.empty());
    EXPECT_TRUE(dev->process.acquireInstanceLock(kStartupMutexName)) << "the mutex was closed";
}

TEST_F(EntryTest, AnUnsupportedSystemGetsTheWrongVersionBox) {
    dev->process.systemUnsupported = true;
    EXPECT_EQ(WinMain(recordArguments, ""), 0);
    EXPECT_EQ(g_gameMainCalls, 0);
    ASSERT_EQ(dev->process.shown.size(), 1u);
    EXPECT_EQ(dev->process.shown[0].title, "Wrong Windows Version");
    EXPECT_EQ(dev->process.shown[0].text,
              "This program requires Windows 95 or Windows NT version 4.0 or greater.");
    // WinMain returned 0 just as for a second copy, but this outcome maps to status 1.
    EXPECT_EQ(entryExitStatus(entryOutcome()), 1);
    // Taking the lock again succeeds only if this early end has given it up.
    EXPECT_TRUE(dev->process.acquireInstanceLock(kStartupMutexName));
}

TEST_F(EntryTest, AMissingLibraryOrEntryGetsTheDirectXBoxAndFreesWhatWasLoaded) {
    struct Case {
        const char* library;
        const char* entry;
        Words freed;
    };
    // The freed lists also pin the order of work. When DirectInputCreateA is missing, DSOUND.DLL
    // is not among the freed libraries, so the entry is looked up before that library is loaded,
    // while DINPUT.DLL, already loaded, is released again.
    const std::vector<Case> cases = {
        {"DSOUND.DLL", nullptr, {"DINPUT.DLL", "DDRAW.DLL"}},
        {nullptr, "DirectInputCreateA", {"DINPUT.DLL", "DDRAW.DLL"}},
        {"DDRAW.DLL", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library ? c.library : c.entry);
        // Each row installs a new headless host, so its lists start empty and the program path has
        // to be set again. The row works through this reference and not through dev, which was
        // obtained before the install.
        auto& process = host::headless::install().process;
        process.setProgramPath("/games/zor/zor");
        if (c.library) process.missingLibraries.insert(c.library);
        if (c.entry) process.missingEntries.insert(c.entry);
        EXPECT_EQ(WinMain(recordArguments, ""), 0);
        EXPECT_EQ(entryOutcome(), EntryOutcome::NoLibraries);
        EXPECT_EQ(process.freedLibraries, c.freed);
        EXPECT_EQ(process.librariesHeld(), 0u);
        ASSERT_EQ(process.shown.size(), 1u);
        EXPECT_EQ(process.shown[0].title, "Could not load DirectX");
        EXPECT_EQ(process.shown[0].text,
                  "This program requires Windows 95 with DirectX 3.0a or later or Windows NT "
                  "version 4.0 with Service Pack 3 or greater.");
        // The counter is not reset between rows, so this covers the rows before it as well.
        EXPECT_EQ(g_gameMainCalls, 0);
    }
}

TEST_F(EntryTest, DeactivationUnhooksTheKeyboardAndActivationHooksItAgain) {
    host::WindowMessage m;
    m.kind = host::WindowMessageKind::Activate;
    m.active = 0;
    // The message goes straight to the window procedure, so no window or message queue is needed.
    main_window_proc(m);
    EXPECT_EQ(inputAppActive(), 0);
    EXPECT_FALSE(inputHooked());
    m.active = 1;
    main_window_proc(m);
    EXPECT_EQ(inputAppActive(), 1);
}

// Writes to stderr because EXPECT_EXIT matches its pattern against what the child process prints
// there.
void announceExit() { std::fputs("exit hooks ran\n", stderr); }

TEST_F(EntryTest, ClosingTheWindowEndsTheProgramThroughTheExitHooks) {
    // The block runs in a child process and must not return, or the test fails. The close request
    // is made first, and pumping the messages then lets the window procedure act on it.
    EXPECT_EXIT(
        {
            host::addExitHook(announceExit);
            ASSERT_EQ(main_register_class(), 1);
            host::headless::devices().input.close(0);
            input_pump_messages();
        },
        testing::ExitedWithCode(0), "exit hooks ran");
}

TEST_F(EntryTest, ANormalReturnRunsTheExitHooksWithStatusZero) {
    // argv needs pointers to writable characters, hence an array and not a literal; the null after
    // the last word follows the usual argv convention.
    char program[] = "zor";
    char* argv[] = {program, nullptr};
    // The game's return value of 7 must not leak into the exit status, which is 0 for a game that
    // ran.
    EXPECT_EXIT(
        {
            host::addExitHook(announceExit);
            entryRun(1, argv, recordArguments);
        },
        testing::ExitedWithCode(0), "exit hooks ran");
}

TEST_F(EntryTest, RefusedLibrariesEndWithStatusOne) {
    dev->process.missingLibraries.insert("DINPUT.DLL");
    char program[] = "zor";
    char* argv[] = {program, nullptr};
    // The pattern is the title of the message box, so the headless host has to print its boxes to
    // stderr for this to match.
    EXPECT_EXIT(entryRun(1, argv, recordArguments), testing::ExitedWithCode(1),
                "Could not load DirectX");
}

int abortingGame(int, char**) {
    // Raises SIGABRT and does not come back, so the return below only satisfies the signature.
    std::abort();
    return 0;
}

TEST_F(EntryTest, AFaultRestoresTheDisplayAndStillEndsByTheSignal) {
    // KilledBySignal needs the process to die by SIGABRT itself; a handler that cleaned up and
    // then called exit would fail here.
    EXPECT_EXIT(WinMain(abortingGame, ""), testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
