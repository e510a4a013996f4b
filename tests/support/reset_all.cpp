/*
 * Resets modules before and after each test, while the headless devices exist.
 */
#include "support/reset_all.h"

namespace testsupport {

void ModuleTest::SetUp() {
    dev = &host::headless::install();
    resetAllModules();
}

void ModuleTest::TearDown() {
    resetAllModules();
    host::headless::uninstall();
}

}  // namespace testsupport
