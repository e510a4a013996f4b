// The script assembler: turns the readable notation described in
// docs/SCRIPT_CONVENTION.md into a compiled .int program image.
//
// Mnemonics come from the interpreter's shared table of operation names
// (interpretRegisterOperation), so the interpreter's operations must be
// registered (interpretInit) before assembling; every operation registered
// later becomes a mnemonic too.
#pragma once

#include <functional>
#include <optional>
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

// The text of a file named by `.include "name"`, given its path from the
// source's folder (a name is taken from the including file's folder, and
// one that would leave the source's folder is an error before any read);
// nullopt when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

// Without a reader `.include` is an error.
AsmResult assemble(std::string_view source, std::string_view sourceName = "script",
                   const IncludeReader& include = {});

}  // namespace scriptasm
