// One clean state for every test: resetAllModules() puts every module of
// the game back to its start, and ModuleTest is the fixture that does so
// around each test, on fresh headless host devices.
#pragma once

#include <gtest/gtest.h>

#include "host/headless/headless.h"

namespace testsupport {

// Calls each module's own reset, from the top layer down (see
// reset_all.cpp). A module added to the game adds its reset there.
void resetAllModules();

// Installs fresh headless devices and resets every module before the test;
// resets every module again and removes the devices after it. Fixtures
// that derive from it call its SetUp first and its TearDown last.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    host::headless::Devices* dev = nullptr;
};

}  // namespace testsupport
