/*
 * Gives each test a headless host, its own current directory, freshly reset modules and a log of
 * debug output. The host is installed first, since the directory is set through it, and removed
 * last.
 */
#include "game_fixture.h"

#include "game/data/audiostream.h"
#include "game/shell/config.h"
#include "game/shell/gamespeed.h"
#include "game/shell/misc.h"
#include "game/data/paths.h"
#include "game/data/strmgr.h"
#include "krx/gfx/color.h"
#include "krx/files/db.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"

namespace gametest {

namespace {
int captureDebug(const char* text) {
    debugLog() += text;
    return 0;
}
}  // namespace

std::string& debugLog() {
    // Lives as long as the program, so SetUp must empty it between tests.
    static std::string log;
    return log;
}

void resetShellModules() {
    miscReset();
    configReset();
    pathsReset();
    gameSpeedReset();
    strmgrReset();
    audioStreamReset();
    stringsReset();
    colorReset();
}

void GameDir::SetUp() {
    dev = &host::headless::install();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    resetShellModules();
    dbReset();
    // The game's main database: loose files of the game directory.
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    debugLog().clear();
    debug_set_output(captureDebug);
}

void GameDir::TearDown() {
    // Detached before the resets, so their output stays out of the log.
    debug_set_output(nullptr);
    resetShellModules();
    dbReset();
    host::headless::uninstall();
}

}  // namespace gametest
