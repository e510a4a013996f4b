// The interpreter fixture with the script library installed as the game
// installs it (scriptopsInstall): the operations that reach the window
// system, the front end, the sound layer, ships and space are registered.
#pragma once

#include <string>

#include "script/script_fixture.h"
#include "shell/paths.h"

namespace scriptopstest {

using scripttest::traces;

// A text as the tests print it: "-" when empty.
inline std::string orDash(const std::string& s) { return s.empty() ? "-" : s; }

// A save slot's file as the file layer finds it under the test's directory.
inline std::string slotPath(int slot) {
    std::string path = saveSlotFile(slot);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

class GameOpsTest : public scripttest::ScriptTest {
protected:
    void installLibrary() override;
    // The test operations go to the six empty words 0x80B8-0x80BD, since
    // the game operations use the fixture's usual words.
    u16 testOperationsBase() const override { return 0x80B8; }
    // The message of the script error the program met, or "" when it ran
    // without one.
    std::string errorOf(const std::string& body);
    // What the body leaves for `trace`, or "error: ..." when it fails.
    std::string traced(const std::string& body);
};

}  // namespace scriptopstest
