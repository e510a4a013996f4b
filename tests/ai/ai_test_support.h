// Helpers of the AI kernel's tests: a counting leaf process, a log of what
// ran, and the debug channel captured as text.
#pragma once

#include <string>
#include <vector>

#include "ai/kernel/process.h"
#include "ai/kernel/procvar.h"
#include "krx/core/debug.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace aitest {

// Every run of a counting process appends its name here.
inline std::vector<std::string>& runLog() {
    static std::vector<std::string> log;
    return log;
}

using testsupport::debugLog;

// Input 0: runs left before the end; input 1: the status it ends with.
inline i16 countingRoutine(RRSVarList* input, RRSVarList*, RProcess* self) {
    runLog().push_back(self->Name() ? self->Name() : "?");
    const i32 left = input->GetInt(0);
    if (left <= 0) return static_cast<i16>(input->GetInt(1));
    input->SetInt(0, left - 1);
    return kRunning;
}

inline RRSVar* intVar(i32 value) {
    RRSVar* var = RRSVar::New();
    var->SetInt(value);
    return var;
}

// A process that runs `runs` times before it ends with `result` (so 0
// runs end in the first step). A negative count never ends.
inline RProcess* counting(const char* name, int runs, i16 result = kSucceeded) {
    return new RProcess(name, countingRoutine,
                        RRSVarList(intVar(runs < 0 ? 1 << 30 : runs), intVar(result)), std::nullopt,
                        nullptr);
}

// The fixture: clean modules, the debug channel captured, empty log.
class AITest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        runLog().clear();
        testsupport::captureDebugOutput();
    }
    void TearDown() override {
        debug_set_output(nullptr);
        ModuleTest::TearDown();
    }
    static bool logged(const std::string& text) { return testsupport::debugLogHas(text); }
};

}  // namespace aitest
