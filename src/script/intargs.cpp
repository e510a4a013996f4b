/*
 * Pops, tests and converts operation arguments, and pushes results, through the interpreter's
 * calls. Single arguments go through the opPop routines, which mostly test as they pop; OpArgs
 * instead takes a whole set off the stack first and tests on access. Failed tests end in opError,
 * which does not return, so the code after a test can rely on the type, and some functions close
 * on opError with no return value.
 */
#include "script/intargs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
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
    // Messages longer than 255 characters are cut to fit the buffer.
    std::vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    // The finished text goes through %s, so a percent sign in it is not read as a format again.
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

float opFillComponent(ScriptValue v, const char* message) {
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

std::optional<std::string> opPopMappedNameOrZero(ScriptProgram* program, const char* message) {
    std::optional<std::string> name = opPopStringOrZero(program, message);
    if (name) name = interpretMapName(name->c_str());
    return name;
}

OpArgs::OpArgs(ScriptProgram* program, int count) : values_(count), texts_(count) {
    // The last argument is on top, so with three arguments values_[2] is filled first and argument
    // 1 ends up in values_[0].
    for (int n = count - 1; n >= 0; --n) {
        values_[n] = opPop(program);
        texts_[n] = opText(program, values_[n]);
    }
}

i32 OpArgs::integer(int n, const char* message) const {
    if (!isInt(n)) opError("%s", message);
    return raw(n);
}

float OpArgs::number(int n, const char* operation) const {
    if (isInt(n)) return static_cast<float>(raw(n));
    if (isFloat(n)) return opFloatOf((*this)[n]);
    opError("Invalid type given to %s", operation);
}

const std::string& OpArgs::string(int n, const char* message) const {
    if (!isString(n)) opError("%s", message);
    return text(n);
}

i32 opDecimal(const char* text) {
    const char* c = text;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    i64 value = 0;
    // The magnitude is built as a positive number, and the negative limit is one larger,
    // 2147483648, so that INT32_MIN itself can be reached.
    const i64 limit = negative ? -static_cast<i64>(INT32_MIN) : INT32_MAX;
    // Clamping after each digit keeps the i64 from overflowing however long the text is: for
    // "2147483649" the last step gives 2147483649, which is cut to 2147483647.
    for (; *c >= '0' && *c <= '9'; ++c) value = std::min<i64>(value * 10 + (*c - '0'), limit);
    return static_cast<i32>(negative ? -value : value);
}

i32 opTruncate(double value) {
    // Only NaN differs from itself. It has to be caught first, since it would fail both range
    // tests below and reach the cast.
    if (!(value == value)) return 0;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<i32>(value);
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
