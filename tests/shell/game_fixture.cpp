#include "game_fixture.h"

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "support/debug_capture.h"

namespace gametest {

void GameDir::SetUp() {
    ModuleTest::SetUp();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    // The game's main database: loose files of the game directory.
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    testsupport::captureDebugOutput();
}

void GameDir::TearDown() { ModuleTest::TearDown(); }

}  // namespace gametest
