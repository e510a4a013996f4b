#include "space_fixture.h"

#include <cstdio>

#include "krx/core/debug.h"
#include "game/data/paths.h"
#include "krx/files/db.h"
#include "script/intrpret.h"
#include "support/reset_all.h"

namespace spacetest {

namespace {
int captureDebug(const char* text) {
    debugLog() += text;
    return 0;
}
}  // namespace

void debugToStderr() {
    debug_set_output([](const char* text) { return std::fputs(text, stderr); });
}

std::string& debugLog() {
    static std::string log;
    return log;
}

void resetSpaceModules() { testsupport::resetAllModules(); }

void SpaceTest::SetUp() {
    dev = &host::headless::install();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    resetSpaceModules();
    dbReset();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    debugLog().clear();
    debug_set_output(captureDebug);
    // Data names are mapped as the game maps them.
    interpretSetMapNameHook([](const char* name) { return std::string(gameResolvePath(name)); });
}

void SpaceTest::TearDown() {
    resetSpaceModules();
    debug_set_output(nullptr);
    dbReset();
    host::headless::uninstall();
}

void SpaceTest::writeObject(const std::string& directory, const std::string& text) const {
    dir.write("objects/" + directory + "/" + directory + ".obj", text);
}

}  // namespace spacetest
