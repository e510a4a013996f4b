// The argument routines every script operation uses (the library's and the
// game's alike):
// - arguments come off the program's data stack last first (the script
//   pushes argument 1 first);
// - type tests compare the tag with the heap bit 0x0800 cleared, so a
//   string constant and a heap string both pass as a string;
// - a popped heap string is released at once; its text is copied out by
//   the routines that return texts, because game code that runs scripts or
//   a later intern may move or reuse the heap;
// - a failed test is a script error (opError): the program is ended
//   through its time slice and the operation goes no further; a Debug
//   message (opDebug) is a line on the debug channel only;
// - at most one result is pushed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "script/intrpret.h"

inline bool opIsInt(ScriptValue v) { return (v.tag & kTagMask) == kTagInt; }
inline bool opIsFloat(ScriptValue v) { return (v.tag & kTagMask) == kTagFloat; }
inline bool opIsString(ScriptValue v) { return (v.tag & kTagMask) == kTagString; }
// The payload of an integer or float value read as an integer or a float.
inline i32 opIntOf(ScriptValue v) { return static_cast<i32>(v.payload); }
float opFloatOf(ScriptValue v);

// The script error of an operation: reported, then the program is ended.
[[noreturn]] void opError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line on the debug channel; the operation goes on.
void opDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Pops the next argument (releasing a heap string) without a test.
ScriptValue opPop(ScriptProgram* program);
// Pops an integer; anything else is the script error `message`.
i32 opPopInt(ScriptProgram* program, const char* message);
// Pops a string and copies its text; anything else is `message`.
std::string opPopString(ScriptProgram* program, const char* message);
// Pops a string, or the integer 0 for none (nullopt); anything else,
// another integer included, is `message`.
std::optional<std::string> opPopStringOrZero(ScriptProgram* program, const char* message);
// The same for a file name, mapped through the script name mapping.
std::optional<std::string> opPopMappedNameOrZero(ScriptProgram* program, const char* message);
// The text of an optional string, or null.
inline const char* opOrNull(const std::optional<std::string>& s) {
    return s ? s->c_str() : nullptr;
}
// A colour component of a fill: a float (0.0-1.0), or the integer 0 or 1;
// anything else is `message`.
float opFillComponent(ScriptValue value, const char* message);
// A colour component of text: a float, or the integer 0; anything else is
// `message`.
float opPopTextComponent(ScriptProgram* program, const char* message);
// The text of a string value, copied ("" for other kinds).
std::string opText(ScriptProgram* program, ScriptValue value);

// The arguments of an operation popped together, last first, so that the
// type tests run once all of them are off the stack, in the order the
// operation chooses. Arguments are numbered from 1 in push order; the text
// of every string argument is copied as it is popped.
class OpArgs {
public:
    OpArgs(ScriptProgram* program, int count);
    int count() const { return static_cast<int>(values_.size()); }
    ScriptValue operator[](int n) const { return values_.at(n - 1); }
    bool isInt(int n) const { return opIsInt((*this)[n]); }
    bool isFloat(int n) const { return opIsFloat((*this)[n]); }
    bool isString(int n) const { return opIsString((*this)[n]); }
    // The payload as an integer, whatever the type.
    i32 raw(int n) const { return opIntOf((*this)[n]); }
    // An integer; anything else is the script error `message`.
    i32 integer(int n, const char* message) const;
    // A number (integer or float, as single precision); anything else is
    // "Invalid type given to <operation>".
    float number(int n, const char* operation) const;
    // A string's text; anything else is `message`.
    const std::string& string(int n, const char* message) const;
    // The text of a string argument ("" for other kinds).
    const std::string& text(int n) const { return texts_.at(n - 1); }
    // The text of a string argument, or null for other kinds.
    const char* textOrNull(int n) const { return isString(n) ? text(n).c_str() : nullptr; }

private:
    std::vector<ScriptValue> values_;
    std::vector<std::string> texts_;
};

// The standard decimal conversion of a text: leading white space, a sign,
// then digits (0 when there are none); beyond the 32-bit range it stays
// at the nearest limit.
i32 opDecimal(const char* text);

// A number truncated toward zero to an integer; beyond the 32-bit range it
// stays at the nearest limit, and NaN gives 0 (a script's number never
// reaches an undefined conversion).
i32 opTruncate(double value);

void opPushInt(ScriptProgram* program, i32 value);
void opPushFloat(ScriptProgram* program, float value);
// A heap string made from a copy of the text.
void opPushText(ScriptProgram* program, const std::string& text);
// A heap string, or the integer 0 when there is no text.
void opPushTextOrZero(ScriptProgram* program, const char* text);

// Marks the program busy (0x0020) for the lifetime of the guard, so that
// the time slices that a modal loop runs skip it; the mark goes again on
// every way out, a script error included.
class OpBusy {
public:
    explicit OpBusy(ScriptProgram* program) : program_(program) { interpretModalBegin(program_); }
    ~OpBusy() { interpretModalEnd(program_); }
    OpBusy(const OpBusy&) = delete;
    OpBusy& operator=(const OpBusy&) = delete;

private:
    ScriptProgram* program_;
};
