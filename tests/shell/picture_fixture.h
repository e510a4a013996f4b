// A game directory for the picture, font and pointer tests: a temporary
// directory opened as the file database, a known game palette built into
// the colour tables, and the debug channel captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/types.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace picturetest {

// The game palette of the tests: a 6 x 6 x 6 colour cube (components 0,
// 51, ..., 255) in entries 0-215, then a ramp of greys; 8-bit components.
std::vector<u8> gamePalette();
// The game index nearest to an 8-bit colour (what the inverse map gives).
int gameIndexOf(int r, int g, int b);

class PictureTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file into the game directory.
    void put(const std::string& name, const std::vector<u8>& bytes);
    void put(const std::string& name, const std::string& text);
    // Builds the colour tables for an 8-bit palette and makes it current.
    static void useGamePalette(const std::vector<u8>& palette8);

    testsupport::TempDir dir;

public:
    static std::string& log;  // debug output since SetUp
};

}  // namespace picturetest
