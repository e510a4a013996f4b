// A fixture for the shell modules: headless host devices, a temporary game
// directory made current, every shell module reset, and the debug channel
// captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace gametest {

// Everything written on the debug channel since the fixture started.
using testsupport::debugLog;

class GameDir : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string& text) const {
        return debugLog().find(text) != std::string::npos;
    }

    testsupport::TempDir dir;
};

}  // namespace gametest
