// The names of the operation words of the script library and the game
// (0x804C-0x8194). Every word gets its name when the library starts, so
// the script assembler knows every mnemonic; an operation whose module is
// not built yet stands in with the script error "<name> not built".
#pragma once

#include <span>

#include "script/intrpret.h"

struct OperationName {
    u16 word;
    const char* name;
};

std::span<const OperationName> intlibOperationNames();
// The name of a library or game word, or null for an unused one.
const char* intlibOperationName(u16 word);
// Registers every word with the stand-in handler.
void intlibRegisterStandIns();
// Whether the word still runs the stand-in ("<name> not built").
bool intlibIsStandIn(u16 word);
