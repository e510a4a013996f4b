#include "game_fixture.h"

#include "game/audiostream.h"
#include "game/config.h"
#include "game/gamespeed.h"
#include "game/misc.h"
#include "game/paths.h"
#include "game/strmgr.h"
#include "krx/color.h"
#include "krx/db.h"
#include "krx/debug.h"
#include "krx/strings.h"

namespace gametest {

namespace {
int captureDebug(const char* text) {
    debugLog() += text;
    return 0;
}
}  // namespace

std::string& debugLog() {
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
    debug_set_output(nullptr);
    resetShellModules();
    dbReset();
    host::headless::uninstall();
}

}  // namespace gametest
