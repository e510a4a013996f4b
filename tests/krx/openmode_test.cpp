/*
 * Checks how a word of open flags becomes a C stream mode string. Among the access flags write
 * wins over update and update over append, text wins over binary, and with no access flag the mode
 * is a read. A word of -1 has every bit set and so follows the same order.
 */
#include <gtest/gtest.h>

#include <string>

#include "krx/files/openmode.h"

namespace {

struct Case {
    const char* name;
    int flags;
    const char* mode;
};

TEST(OpenMode, ReadsEveryFlagCombinationAsATable) {
    const Case cases[] = {
        // What the colour tables, the 3D library and the sounds pass.
        {"binary read", kOpenBinary, "rb"},
        {"no flags", 0, "r"},
        {"text read", kOpenText, "rt"},
        {"text wins over binary", kOpenText | kOpenBinary, "rt"},
        {"write", kOpenWrite, "w"},
        {"binary write", kOpenWrite | kOpenBinary, "wb"},
        {"text write", kOpenWrite | kOpenText, "wt"},
        {"update", kOpenUpdate, "w+"},
        {"binary update", kOpenUpdate | kOpenBinary, "w+b"},
        {"append", kOpenAppend, "a"},
        {"binary append", kOpenAppend | kOpenBinary, "ab"},
        {"write wins over append", kOpenWrite | kOpenAppend, "w"},
        {"write wins over update", kOpenWrite | kOpenUpdate | kOpenBinary, "wb"},
        {"update wins over append", kOpenUpdate | kOpenAppend, "w+"},
        {"every bit", kOpenWrite | kOpenUpdate | kOpenAppend | kOpenText | kOpenBinary, "wt"},
        {"other bits are not read", 0x4 | 0x10 | 0x100 | 0x10000 | kOpenBinary, "rb"},
        {"a negative word", -1, "wt"},
    };
    for (const Case& c : cases) {
        const OpenMode mode = openModeOf(c.flags);
        EXPECT_EQ(std::string(mode.text), c.mode) << c.name;
        // The array's last byte must be zero as well, so that the longest mode, such as w+b, still
        // ends inside it.
        EXPECT_EQ(mode.text[sizeof mode.text - 1], '\0') << c.name;
    }
}

}  // namespace
