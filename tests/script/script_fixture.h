// A fixture for interpreter tests: headless devices, a fresh interpreter
// with the core operations and a few test operations, the debug channel
// captured, and programs assembled from source.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/script_asm.h"
#include "host/headless/headless.h"
#include "script/intrpret.h"
#include "support/reset_all.h"
#include "support/script_trace.h"
#include "support/test_support.h"

namespace scripttest {

// Test operations, registered in six slots of the shared table from
// ScriptTest::testOperationsBase() on (0x8180 by default; the offsets
// below are from 0x8180):
//   trace   (0x8180) pops a value and records it ("i:5", "f:1.5", "s:abc"
//           for a string constant, "h:abc" for a heap string)
//   tracepc (0x8181) records the program's name
//   callgame (0x8182) pops a procedure index and calls it from "game code"
//           in the call target (see setCallTarget), or in the program itself
//   callfail (0x8184) as callgame, then raises the script error "boom"
//   removetarget (0x8185) removes the call target (or the program itself)
//   busyloop (0x8183) marks the program busy, runs the scheduler once and
//           clears the mark again, as a modal operation does
using testsupport::traces;
void setCallTarget(ScriptProgram* p);

class ScriptTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs between the interpreter's reset and its start: a fixture that
    // wants the script library installs it here.
    virtual void installLibrary() {}
    // The first of the six words the test operations take over.
    virtual u16 testOperationsBase() const { return 0x8180; }

    // Assembles or fails the test.
    std::vector<u8> assembleOk(const std::string& source);
    // Assembles and loads (not listed).
    ScriptProgram* load(const std::string& source, const char* name = "test.int");
    // Loads, lists and runs the first slice, as interpretStartProgram does.
    ScriptProgram* start(const std::string& source, const char* name = "test.int");
    // Writes an assembled program into the game directory.
    void writeProgram(const std::string& file, const std::string& source);
    // Runs the scheduler for some frames, advancing the clock between them.
    void frames(int count, u32 msPerFrame = 10);

    std::string debugText() const;
    bool debugHas(const std::string& text) const {
        return debugText().find(text) != std::string::npos;
    }
    void clearDebug();

    host::headless::Devices* devices = nullptr;
    testsupport::TempDir dir;
};

// ScriptTest with the script library installed, without the game's hooks:
// the library's own operations are built, the others keep their stand-ins
// (the fixture's test operations replace six of them).
class LibraryTest : public ScriptTest {
protected:
    void installLibrary() override;
};

}  // namespace scripttest
