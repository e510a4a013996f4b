// The scripts' trace operation for tests: a program pushes a value and
// "trace" pops it and records how it looked.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "script/intrpret.h"

namespace testsupport {

// A value as the trace records it: "i:5", "f:1.5", "s:abc" for a string
// constant, "h:abc" for a heap string, "?<tag>:<payload>" for anything
// else.
std::string describe(ScriptProgram* p, ScriptValue v);

// What the trace operation recorded, oldest first.
std::vector<std::string>& traces();

// Registers the trace operation in the interpreter's table at `code` under
// `name` (after interpretInit) and empties the record.
void registerTraceOperation(u16 code, const char* name = "trace");

}  // namespace testsupport
