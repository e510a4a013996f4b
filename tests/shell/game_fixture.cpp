#include "game_fixture.h"

#include "krx/core/debug.h"
#include "krx/files/db.h"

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

void GameDir::SetUp() {
    ModuleTest::SetUp();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    // The game's main database: loose files of the game directory.
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    debugLog().clear();
    debug_set_output(captureDebug);
}

void GameDir::TearDown() { ModuleTest::TearDown(); }

}  // namespace gametest
