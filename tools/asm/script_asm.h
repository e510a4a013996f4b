// The script assembler: turns the readable notation described in
// docs/SCRIPT_CONVENTION.md into a compiled .int program image.
//
// Mnemonics come from the interpreter's shared table of operation names
// (interpretRegisterOperation), so the interpreter's operations must be
// registered (interpretInit) before assembling; every operation registered
// later becomes a mnemonic too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace scriptasm {

struct AsmResult {
    bool ok = false;
    std::vector<u8> image;
    std::vector<std::string> errors;  // "name:line: message"
};

AsmResult assemble(std::string_view source, std::string_view sourceName = "script");

}  // namespace scriptasm
