// The script operations on a running window system: the script windows'
// fixture (an 800 x 600 8-bit screen, grey colour table, scripted mouse and
// keys on the fake clock) with the script library installed as the game
// installs it, and programs assembled from source.
#pragma once

#include <string>
#include <vector>

#include "toolkit/window_fixture.h"

namespace scriptopstest {

class WinOpsTest : public wintest::WindowFixture {
protected:
    void SetUp() override;

    // Loads, lists and runs a program without a budget (so modal
    // operations run their loops); the first slice of a listed program.
    ScriptProgram* run(const std::string& source);
    // Runs ".main <body> .end"; the message of its script error or "".
    std::string errorOf(const std::string& body);
    // What the program's "optrace" instructions noted ("i:5", "s:abc",
    // "h:abc" for a heap string: testsupport::describe).
    std::vector<std::string>& traced();
};

}  // namespace scriptopstest
