// A fixture for the space world: headless host devices, a temporary game
// directory made current with the file database on its loose files, every
// space module reset, the debug channel captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless.h"
#include "support/debug_capture.h"
#include "support/test_support.h"

namespace spacetest {

using testsupport::debugLog;
void resetSpaceModules();
// Sends the debug channel to standard error (inside death tests).
void debugToStderr();

class SpaceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string& text) const {
        return debugLog().find(text) != std::string::npos;
    }
    // Writes "objects/<dir>/<dir>.obj", and for each of its animation
    // files at each of its range directories a scene without objects, one
    // frame long, unless one is there already.
    void writeObject(const std::string& directory, const std::string& text) const;
    // Writes a scene without objects of the given length and rate where
    // lwLoadSceneFile(scene, name) looks for it.
    void writeScene(const std::string& name, int frames, int framesPerSecond = 15) const;

    testsupport::TempDir dir;
    host::headless::Devices* dev = nullptr;
};

}  // namespace spacetest
