#include "script/intargs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "krx/core/debug.h"

float opFloatOf(ScriptValue v) {
    float f;
    std::memcpy(&f, &v.payload, sizeof f);
    return f;
}

void opError(const char* format, ...) {
    char message[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    interpretRaise("%s", message);
}

void opDebug(const char* format, ...) {
    char message[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    debug_puts(message);
}

ScriptValue opPop(ScriptProgram* program) { return interpretPopArg(program); }

i32 opPopInt(ScriptProgram* program, const char* message) {
    const ScriptValue v = opPop(program);
    if (!opIsInt(v)) opError("%s", message);
    return opIntOf(v);
}

float opPopNumber(ScriptProgram* program, const char* operation) {
    const ScriptValue v = opPop(program);
    if (opIsInt(v)) return static_cast<float>(opIntOf(v));
    if (opIsFloat(v)) return opFloatOf(v);
    opError("Invalid type given to %s", operation);
}

float opPopFillComponent(ScriptProgram* program, const char* message) {
    const ScriptValue v = opPop(program);
    if (opIsFloat(v)) return opFloatOf(v);
    if (opIsInt(v) && (v.payload == 0 || v.payload == 1)) return static_cast<float>(v.payload);
    opError("%s", message);
}

float opPopTextComponent(ScriptProgram* program, const char* message) {
    const ScriptValue v = opPop(program);
    if (opIsFloat(v)) return opFloatOf(v);
    if (opIsInt(v) && v.payload == 0) return 0.0f;
    opError("%s", message);
}

std::string opText(ScriptProgram* program, ScriptValue value) {
    if (!opIsString(value)) return {};
    return interpretCopyString(program, value.tag, value.payload);
}

std::string opPopString(ScriptProgram* program, const char* message) {
    const ScriptValue v = opPop(program);
    if (!opIsString(v)) opError("%s", message);
    return opText(program, v);
}

std::optional<std::string> opPopStringOrZero(ScriptProgram* program, const char* message) {
    const ScriptValue v = opPop(program);
    if (opIsString(v)) return opText(program, v);
    if (opIsInt(v) && v.payload == 0) return std::nullopt;
    opError("%s", message);
}

void opPushInt(ScriptProgram* program, i32 value) { interpretPushInt(program, value); }
void opPushFloat(ScriptProgram* program, float value) { interpretPushFloat(program, value); }
void opPushText(ScriptProgram* program, const std::string& text) {
    interpretPushText(program, text);
}
void opPushTextOrZero(ScriptProgram* program, const char* text) {
    if (text)
        interpretPushText(program, text);
    else
        interpretPushInt(program, 0);
}
