/*
 * Gives scripts an operation that pops one value, turns it into text with describe and appends it
 * to the list that traces returns. A test registers it first, runs its program and then compares
 * the list.
 */
#include "support/script_trace.h"

#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

void opTrace(ScriptProgram* p) { traces().push_back(describe(p, interpretPopArg(p))); }

}  // namespace

std::string describe(ScriptProgram* p, ScriptValue v) {
    char buf[300];
    switch (v.tag) {
        case kTagInt:
            std::snprintf(buf, sizeof buf, "i:%d", static_cast<i32>(v.payload));
            break;
        case kTagFloat: {
            float f;
            // The payload holds the float's bits, so they are copied, not converted: 0x3FC00000
            // becomes 1.5.
            std::memcpy(&f, &v.payload, sizeof f);
            std::snprintf(buf, sizeof buf, "f:%.10g", static_cast<double>(f));
            break;
        }
        case kTagString:
        case kTagHeapString:
            // snprintf cuts a long string so that prefix and text together have at most 299
            // characters.
            std::snprintf(buf, sizeof buf, "%s:%s", v.tag == kTagString ? "s" : "h",
                          interpretGetString(p, v.tag, v.payload));
            break;
        default:
            std::snprintf(buf, sizeof buf, "?%x:%u", v.tag, v.payload);
            break;
    }
    return buf;
}

std::vector<std::string>& traces() {
    // One list for the whole process, which is why registering empties it.
    static std::vector<std::string> list;
    return list;
}

void registerTraceOperation(u16 code, const char* name) {
    traces().clear();
    interpretRegisterOperation(code, name, opTrace);
}

}  // namespace testsupport
