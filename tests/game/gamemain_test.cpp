// The game's main function: the whole start-up, run and shutdown against
// the modules and stand-ins, checked step by step against the fixed order;
// the fatal paths (no file database, the 3D library, a nearly full disk,
// another copy holding the title); the command-line switches.
#include "game/gamemain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/kernel/procvar.h"
#include "asm/script_asm.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "font/font_writer.h"
#include "frontend/dialogmedia.h"
#include "game/gameloop.h"
#include "host/files.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/files/strmap.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/input/recorder.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/audiostream.h"
#include "media/music.h"
#include "net/netsettings.h"
#include "script/intnames.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "shell/config.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/gamespeed.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/steptrace.h"
#include "shell/strmgr.h"
#include "ship/core/ship.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/script_trace.h"
#include "support/test_support.h"
#include "toolkit/fontmgr.h"
#include "toolkit/history.h"
#include "toolkit/mousemgr.h"

namespace {

using testsupport::debugLog;
using Steps = std::vector<std::string>;

Steps g_mainSteps;
constexpr u32 kQuitAfterFrames = 3;

// The mono screen holds only its last 25 rows, and start-up's first lines
// scroll off them: the test keeps every line in the debug capture, and
// shows each on the screen too.
int showOnMono(const char* text) {
    for (const char* c = text; *c; ++c) debug_mono_putc(static_cast<unsigned char>(*c));
    return 0;
}

void recordMainStep(const char* step) {
    // Once the game has chosen the mono screen, its output also goes to the
    // capture (the screen still shows every line).
    if (debug_get_output() == debug_mono_puts) testsupport::captureDebugOutput(showOnMono);
    std::string s(step);
    g_mainSteps.push_back(s.substr(0, s.find('(')));
}

// Run by the test's operation on each call, when set.
void (*g_duringRun)() = nullptr;

// The test's own script operation: quits once a few frames were simulated.
void opTestQuit(ScriptProgram*) {
    if (g_duringRun) g_duringRun();
    if (gameGetFrameCount() >= kQuitAfterFrames) gameQuit();
}

// Every module back to its start; game main also registers the screen's
// layer hooks and exit hooks, which no module reset forgets.
void resetEverything() {
    testsupport::resetAllModules();
    video_set_layer_hooks(nullptr);
    host::clearExitHooks();
}

std::vector<u8> fontFile() {
    fontwriter::FontSource source;
    std::string error;
    EXPECT_TRUE(
        fontwriter::parse("height 5\nspacing 1\nglyph 'A'\n##\n##\n##\n##\n##\n", &source, &error))
        << error;
    return fontwriter::encode(source);
}

// The test's operations: "testquit" and the scripts' "trace".
void registerTestOperations() {
    interpretRegisterOperation(0x818C, "testquit", opTestQuit);
    testsupport::registerTraceOperation(0x80B8);
}

// The main program: runs until the test's operation quits.
constexpr const char* kQuitLoop = R"(
.main
again:
    testquit
    goto again
.end
)";

std::vector<u8> mainProgram(const char* source = kQuitLoop) {
    interpretInit();
    intlibRegisterStandIns();  // the library's words by name, for the assembler
    registerTestOperations();
    scriptasm::AsmResult r = scriptasm::assemble(source);
    EXPECT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
    // Start from a clean interpreter; only the test's operations stay.
    interpretReset();
    registerTestOperations();
    return r.image;
}

// The start-up, in the order of the game's main function.
const Steps kStartup = {
    // Identity: the title, the autorun mutex, the random seed, the program
    // directory, the free space.
    "wm_set_title", "takeAutorunMutex", "randomSeed", "initProgramDir", "checkFreeSpace",
    // Switches: the fill mode (the command line is not a step).
    "polySetRenderMode",
    // Wiring: the hooks,
    "dlgInstallWindowLinks", "input_set_focus_handler", "video_set_palette_hook",
    "d3dRegisterWithScreen", "pictureSetNameHook", "renderInit", "lib3dSetImageLoader",
    "lib3dSetRawImageLoader", "interpretSetOutputHook", "interpretSetErrorHooks",
    "interpretSetMapNameHook", "scriptopsInstall", "windowSetHooks", "windowSetResizeHook",
    "initScreenSystem", "color_set_file_hooks", "color_set_load_hook", "setConfigTarget",
    "stringsSetResolveHook", "arraySetStringPool",
    // the file database (no "data.dat": loose files),
    "db_set_alloc_hooks", "strmap_set_alloc_hooks", "db_open_database", "db_open_database",
    "setMainDatabase",
    // the allocators, the window system and its button sounds.
    "mem_set_hooks", "initWindowSystem", "windowSetButtonSounds",
    // Settings: the configuration, the joysticks, the language, the strings,
    // the options (and the pause key), the fonts.
    "readConfigFile", "joystickInit", "joystickSetRange", "joystickSetRange", "kb_set_layout",
    "stringsInit", "readConfigFile", "input_set_pause_key", "fontmgrInit", "text_add_font_manager",
    "text_set_font",
    // Debug sink: the one "-dm" chooses.
    "debug_to_mono", "lib3dSetPrintHook", "trackedSetPrintHook",
    // Media and input: sound and music, the view module, movies, discs, keys,
    // the network, custom strings.
    "startSound", "startMusic", "viewModuleInit", "movieInit", "movieSetSubtitleFont",
    "movieSetSubtitleNameFunc", "readCdList", "keyInitFunctionTable", "keyReset", "networkInit",
    "loadCustomStrings",
    // 3D library.
    "lib3dSetFileHooks", "objectSetTimeSource", "renderInitModules", "lib3dSetTimeFunction",
    "lib3dSetTickRate", "movieSpriteSetSurface",
    // Interpreter: the interpreter and the modules that register with it
    // (the once-only set-up among them),
    "interpretInit", "libstatInit", "mainMenuInit", "iconMgrInit", "objmgrStartup", "shipInitData",
    "objmgrInit", "shipInit", "gameCreateNullObject", "lightCreate", "lightSetAmbient",
    "objectSetLoadDivisor", "shipCreate", "shipSetExternalCamera",
    // then the rest of the start-up.
    "fireInit", "spaceInstallSystems", "flicInit", "libraryCreate", "librarySetDatabaseLocation",
    "makeSaveDirectory", "saySetOptionWindow", "saySetReplyWindow", "saySetBorder",
    // Run.
    "input_add_background", "interpretStartProgram"};

// The shutdown after the run.
const Steps kShutdown = {
    "interpretRemoveAllPrograms", "freeCdList",
    // The modules, in their fixed order (joystick steering is off).
    "writeConfigLine", "libraryDelete", "keyShutdown", "interpretClose", "movieSpriteFreeAll",
    "missionDataShutdown", "gameStopSpaceModules", "fireExit", "gameFreeLights", "lightFreeAll",
    "objmgrShutdown", "shipExitData", "eventShutdown", "fontmgrShutdown", "stringsExit",
    "windowShutdown", "closeScreenSystem", "renderExit", "spaceExit", "flicExit",
    "joystickShutdown", "viewModuleExit", "movieClose", "musicClose", "soundClose", "audioExit",
    "iconMgrClose", "menuFreeMissionFlags",
    // Then the string pool, the report, the start directory.
    "miscShutdown", "restoreStartDirectory"};

class GameMainTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        resetEverything();
        programPath = programDir.path() + "/zor";
        dev->process.setProgramPath(programPath);
        ASSERT_TRUE(dev->process.setCurrentDirectory(startDir.path()));
        programDir.write("font0.fon", fontFile());
        // The objects and ships catalogues are scanned at start-up.
        programDir.write("objects/crna/crna.obj", "Name: crna\nType: corona\n");
        programDir.write("ships/shtl/shtl.shp", "Name: Shuttle\n");
        g_mainSteps.clear();
    }
    void TearDown() override {
        g_duringRun = nullptr;
        resetEverything();
        ModuleTest::TearDown();
    }
    int run(std::vector<std::string> args) {
        args.insert(args.begin(), programPath);
        argv.clear();
        for (auto& a : args) argv.push_back(a.data());
        return gameMain(static_cast<int>(argv.size()), argv.data());
    }
    std::string monoText() const {
        std::string text;
        const MonoScreen& m = debugMonoScreen();
        for (int r = 0; r < kMonoRows; ++r)
            for (int c = 0; c < kMonoColumns; ++c) text += static_cast<char>(m.cells[r][c] & 0xFF);
        return text;
    }
    // Runs a statement that ends the process, with standard output joined to
    // standard error, so that a death test can match what it printed.
    static void joinOutput() { dup2(2, 1); }

    testsupport::TempDir programDir;
    testsupport::TempDir startDir;
    std::string programPath;
    std::vector<char*> argv;
};

TEST_F(GameMainTest, StartsRunsAndShutsDownInTheFixedOrder) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram());
    // The run's idle loop gives the processor back one millisecond at a time.
    dev->clock.set(100000);
    testsupport::clearDebugLog();
    setStepTraceSink(recordMainStep);

    EXPECT_EQ(run({"-dm"}), 0);

    // Split the trace into start-up, the run's ticks and shutdown.
    const auto runStart =
        std::find(g_mainSteps.begin(), g_mainSteps.end(), "interpretStartProgram");
    const auto runEnd =
        std::find(g_mainSteps.begin(), g_mainSteps.end(), "interpretRemoveAllPrograms");
    ASSERT_NE(runStart, g_mainSteps.end());
    ASSERT_NE(runEnd, g_mainSteps.end());
    EXPECT_EQ(Steps(g_mainSteps.begin(), runStart + 1), kStartup);
    EXPECT_EQ(Steps(runEnd, g_mainSteps.end()), kShutdown);
    const Steps ticks(runStart + 1, runEnd);
    EXPECT_GE(std::count(ticks.begin(), ticks.end(), "shipUpdateAll"), 3)
        << "main.int ran in the ticks until three frames were simulated";
    EXPECT_EQ(gameGetFrameCount(), kQuitAfterFrames);

    // What the steps left behind.
    EXPECT_EQ(dev->process.currentDirectory(), startDir.path()) << "the start directory is back";
    EXPECT_EQ(gameProgramDirectory(), programDir.path());
    EXPECT_TRUE(host::isDirectory(programDir.path() + "/savegame", host::PathOrigin::Player));
    EXPECT_NE(testsupport::readText(programDir.file("options.cfg")).find("joystick = -1"),
              std::string::npos);
    EXPECT_NE(monoText().find("Memory left allocated: "), std::string::npos);
    // The star-system installation's closing line is still on the screen;
    // the processor check's line has scrolled off it, so the log shows it
    // (whole, and before the star systems').
    EXPECT_NE(monoText().find(" ... Done"), std::string::npos) << monoText();
    const size_t mmx = debugLog().find("MMX ");
    ASSERT_NE(mmx, std::string::npos) << debugLog();
    const std::string mmxLine = debugLog().substr(mmx, debugLog().find('\n', mmx) + 1 - mmx);
    EXPECT_TRUE(mmxLine == "MMX enabled!\n" || mmxLine == "MMX disabled.\n") << mmxLine;
    EXPECT_LT(mmx, debugLog().find(" ... Done")) << debugLog();
    EXPECT_FALSE(wm_is_initialized());
    EXPECT_TRUE(dev->process.acquireInstanceLock(kAutorunMutexName)) << "the autorun mutex is free";
}

TEST_F(GameMainTest, TheConfigurationSetsTheMusicVolumeAndTheMessageTime) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram());
    programDir.write("zor.cfg", "musicvolume = 1234\ninfospeed = 2.5\n");
    dev->clock.set(100000);

    EXPECT_EQ(run({}), 0);

    EXPECT_EQ(musicGetVolume(), 1234);
    EXPECT_DOUBLE_EQ(historyGetDisplayTime(), 2.5);
}

TEST_F(GameMainTest, TheConfigurationSetsTheConnectionSettings) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram());
    programDir.write("options.cfg",
                     "comm = 555 3e8 5 9600\nserial = 1 4800\ninitModem = ATX\ncallsign = Kirin\n");
    dev->clock.set(100000);

    EXPECT_EQ(run({}), 0);

    EXPECT_STREQ(netfaceGetCommText(), "555 3e8 5 9600");
    EXPECT_STREQ(netfaceGetSerialText(), "1 4800");
    char init[80];
    netfaceGetModemInit(init, sizeof init);
    EXPECT_STREQ(init, "ATX");
    EXPECT_STREQ(netfaceGetCallSign(), "Kirin");
}

// The sample game's own options: the crew's lines are spoken on a first
// play.
TEST_F(GameMainTest, TheShippedOptionsHaveTheCrewSpeak) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram());
    programDir.write("options.cfg", testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) +
                                                          "/../content/config/options.cfg"));
    dev->clock.set(100000);

    EXPECT_EQ(run({}), 0);

    EXPECT_EQ(dialogGetFlags() & kDialogSpeechOff, 0u);
}

// While the game runs the AI kernel is up (a released variable goes to the
// pool); at shutdown the pool goes and a variable still held is reported.
RRSVar* g_heldVariable = nullptr;
int g_pooledWhileRunning = -1;

TEST_F(GameMainTest, TheAIKernelRunsFromStartUpToShutdownAndReportsWhatIsLeft) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram());
    dev->clock.set(100000);
    testsupport::clearDebugLog();
    g_heldVariable = nullptr;
    g_pooledWhileRunning = -1;
    g_duringRun = [] {
        if (g_heldVariable) return;
        RRSVar::Release(RRSVar::New());
        g_pooledWhileRunning = procvarPooledCount();
        g_heldVariable = RRSVar::New();
    };
    setStepTraceSink(recordMainStep);  // the debug log, once "-dm" chose the mono screen

    EXPECT_EQ(run({"-dm"}), 0);

    ASSERT_NE(g_heldVariable, nullptr) << "main.int ran";
    EXPECT_EQ(g_pooledWhileRunning, 1) << "the pool was made at start-up";
    EXPECT_EQ(procvarPooledCount(), 0) << "and destroyed at shutdown";
    EXPECT_NE(debugLog().find("#RRSVars left 1\n"), std::string::npos) << debugLog();
    EXPECT_EQ(debugLog().find("#Processes left"), std::string::npos) << debugLog();
    EXPECT_EQ(debugLog().find("#RPlans left"), std::string::npos) << debugLog();
    RRSVar::Release(g_heldVariable);
    EXPECT_EQ(procvarCellCount(), 0);
}

// A ship deleted while the game runs: the scripts' delete handler is
// called with the ship's handle (the script library's delete callback,
// registered as the interpreter starts, comes before the ship model's,
// which releases the handle), and the handle is free once the ship is gone.
u32 g_deletedHandle = 0;
HandleState g_handleAfterward = HandleState::Ship;

TEST_F(GameMainTest, TheScriptsDeleteHandlerNamesAShipDeletedWhileTheGameRuns) {
    programDir.mkdir("scripts");
    programDir.write("scripts/main.int", mainProgram(R"(
.proc deleted(h)
    get h
    trace
.end
.main
    push 0
    push deleted
    shipdeletehandler
again:
    testquit
    goto again
.end
)"));
    dev->clock.set(100000);
    g_deletedHandle = 0;
    g_handleAfterward = HandleState::Ship;
    g_duringRun = [] {
        if (!g_deletedHandle) {
            ShipRecord* ship = shipAlloc();
            std::strcpy(ship->name, "Valiant");
            g_deletedHandle = interpretGetShipHandle(ship);
            shipDelete(ship);  // the next frame's ship update frees it
        } else {
            g_handleAfterward = intshipClassify(g_deletedHandle, nullptr);
        }
    };

    EXPECT_EQ(run({}), 0);

    ASSERT_NE(g_deletedHandle, 0u);
    EXPECT_EQ(testsupport::traces(),
              std::vector<std::string>{"i:" + std::to_string(static_cast<i32>(g_deletedHandle))})
        << "the handler ran once, given the ship's handle";
    EXPECT_EQ(g_handleAfterward, HandleState::Free) << "the handle is free once the ship is gone";
}

TEST_F(GameMainTest, TheDatabaseFailureIsFatal) {
    // Every database slot taken: neither "data.dat" nor loose files open.
    for (int i = 0; i < kDbMaxDatabases; ++i) ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    EXPECT_EXIT(
        {
            joinOutput();
            run({});
        },
        testing::ExitedWithCode(1), "Error initializing database subsystem\n");
}

TEST_F(GameMainTest, AFailureOfThe3DLibraryIsFatal) {
    Lib3dPolyModule failing;
    failing.init = [] { return 0; };
    failing.errorText = [] { return "poly: no polygon pipeline\n"; };
    renderSetPolyModule(failing);
    EXPECT_EXIT(
        {
            joinOutput();
            run({});
        },
        testing::ExitedWithCode(1), "poly: no polygon pipeline\n");
}

TEST_F(GameMainTest, LessThanTwelveMegabytesFreeShowsTheLowDiskBox) {
    dev->process.setFreeDiskSpace(kMinimumFreeSpace - 1);
    // Says, as the process ends, which kind of box was shown last.
    host::addExitHook([] {
        const auto& shown = host::headless::devices().process.shown;
        if (!shown.empty() && shown.back().kind == host::MessageBoxKind::Stop)
            std::fputs("(a stop box)\n", stderr);
    });
    EXPECT_EXIT(run({}), testing::ExitedWithCode(1),
                "Low Disk Space Notification: Insufficient disk space to run Vondrake: "
                "Ostravel Pellumin.(.|\n)*\\(a stop box\\)");
}

TEST_F(GameMainTest, AFailedFreeSpaceQueryLetsTheGameStart) {
    dev->process.setFreeDiskSpace(std::nullopt);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-h"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Usage: zor"), std::string::npos);
    EXPECT_TRUE(dev->process.shown.empty());
}

TEST_F(GameMainTest, ExactlyTwelveMegabytesFreePasses) {
    dev->process.setFreeDiskSpace(kMinimumFreeSpace);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run({"-h"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Usage: zor"), std::string::npos);
    EXPECT_TRUE(dev->process.shown.empty());
}

// How the second copy's box closed, written when the process ends.
void reportTheBox() {
    const auto& shown = host::headless::devices().process.shown;
    if (shown.empty()) return;
    std::fprintf(stderr, "the box was %s\n",
                 shown.back().closedOnRequest ? "closed by the request to end" : "answered");
}

// The second copy's box stays open until the player answers it; its OK
// ends the program, and so does a SIGTERM while the box waits.
TEST_F(GameMainTest, AnotherCopyHoldingTheTitleStopsAtTheWindowSystem) {
    struct Case {
        const char* name;
        bool signal;
        const char* says;
    };
    for (const Case& c :
         {Case{"OK", false, "answered"}, Case{"SIGTERM", true, "closed by the request to end"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                dev->process.holdElsewhere(kGameTitle);
                dev->process.answerAfterMs = 5000;
                if (c.signal) {
                    host::watchEndSignals();
                    dev->process.whileOpen = [](u32 openMs) {
                        if (openMs == 700) ::kill(::getpid(), SIGTERM);
                    };
                }
                host::addExitHook(reportTheBox);
                run({});
            },
            testing::ExitedWithCode(1),
            std::string("Program already running.(.|\n)*the box was ") + c.says);
    }
}

TEST_F(GameMainTest, HelpPrintsTheUsageAndReturnsBeforeAnyWindowOpens) {
    for (const char* help : {"-h", "-?"}) {
        SCOPED_TRACE(help);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run({help, "-x"}), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Usage: zor [-{switch}]\nValid switches:\n-h       This screen\n"
                  "-s       turn off sound\n");
        EXPECT_FALSE(wm_is_initialized());
        EXPECT_TRUE(dev->process.acquireInstanceLock(kAutorunMutexName));
        dev->process.releaseInstanceLock(kAutorunMutexName);
    }
}

TEST_F(GameMainTest, AnUnknownSwitchPrintsTheUsageAndEndsWithStatusZero) {
    EXPECT_EXIT(
        {
            joinOutput();
            run({"-q"});
        },
        testing::ExitedWithCode(0), "Usage: zor \\[-\\{switch\\}\\]");
}

struct SwitchCase {
    std::vector<std::string> args;
    SwitchAction action;
    DebugSinkChoice sink;
    std::string logName;
};

TEST(GameSwitches, TableOfSwitches) {
    const std::string log = "zordbg.txt";
    const std::vector<SwitchCase> cases = {
        {{}, SwitchAction::Run, DebugSinkChoice::None, log},
        {{"-?"}, SwitchAction::Usage, DebugSinkChoice::None, log},
        {{"-h"}, SwitchAction::Usage, DebugSinkChoice::None, log},
        {{"-dm"}, SwitchAction::Run, DebugSinkChoice::Mono, log},
        {{"-d+"}, SwitchAction::Run, DebugSinkChoice::Mono, log},
        {{"-df"}, SwitchAction::Run, DebugSinkChoice::LogFile, log},
        {{"-dfmylog.txt"}, SwitchAction::Run, DebugSinkChoice::LogFile, "mylog.txt"},
        {{"-dfabcdefghijklmnop"}, SwitchAction::Run, DebugSinkChoice::LogFile, "abcdefghijkl"},
        {{"-dm", "-d-"}, SwitchAction::Run, DebugSinkChoice::None, log},
        {{"-dm", "-d"}, SwitchAction::Run, DebugSinkChoice::Mono, log},
        {{"-dm", "-dx"}, SwitchAction::Run, DebugSinkChoice::Mono, log},
        {{"-s"}, SwitchAction::Run, DebugSinkChoice::None, log},
        {{"-z"}, SwitchAction::UsageExit, DebugSinkChoice::None, log},
        {{"-"}, SwitchAction::UsageExit, DebugSinkChoice::None, log},
        // Reading stops at the first argument without "-".
        {{"-dm", "file", "-h"}, SwitchAction::Run, DebugSinkChoice::Mono, log},
        {{"-s", "-dfgame.log", "-x"},
         SwitchAction::UsageExit,
         DebugSinkChoice::LogFile,
         "game.log"},
    };
    for (const SwitchCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "zor");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        const SwitchResult r = readSwitches(static_cast<int>(argv.size()), argv.data());
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(r.action, c.action) << label;
        EXPECT_EQ(r.sink, c.sink) << label;
        EXPECT_EQ(r.logName, c.logName) << label;
    }
}

class GameHooks : public testsupport::ModuleTest {};

TEST_F(GameHooks, SubtitleNamesTakeTheLanguageLetter) {
    EXPECT_STREQ(subtitleFileName("movies\\intro.rpf"), "movies\\intro.spf");
    EXPECT_STREQ(subtitleFileName("a.b.rpf"), "a.b.spf");
    EXPECT_STREQ(subtitleFileName("noext"), "noext");
    EXPECT_STREQ(subtitleFileName("dot."), "dot.");
    kb_set_layout(2);
    EXPECT_STREQ(subtitleFileName("intro.rpf"), "intro.gpf");
}

}  // namespace
