// A fixture for the media modules: every module reset on headless host
// devices (the null sound device on the fake clock), a temporary directory
// made current, the debug channel captured, and files in memory behind the
// sound layer's file hooks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace mediatest {

// Everything written on the debug channel since the fixture started.
using testsupport::debugLog;

// Files the memory hooks serve: by name, read with a position. A file of
// unknown length reports a huge length and runs dry at its real end.
struct MemoryFile {
    std::vector<u8> data;
    bool unknownLength = false;
};
std::map<std::string, MemoryFile>& memoryFiles();
int memoryOpens();  // files open through the hooks now

// Installs the memory hooks as the sound layer's defaults.
void useMemoryFiles();

class MediaTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string& text) const {
        return debugLog().find(text) != std::string::npos;
    }

    testsupport::TempDir dir;
};

}  // namespace mediatest
