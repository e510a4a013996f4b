// One clean state for every test: resetAllModules() puts every module of
// the test executable's layer and of the layers below it back to its start,
// and ModuleTest is the fixture that does so around each test, on fresh
// headless host devices.
#pragma once

#include <gtest/gtest.h>

#include "host/headless/headless.h"
#include "support/layer_reset.h"

namespace testsupport {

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
