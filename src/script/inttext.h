// The script library's text utilities: a file chosen from a list box of
// matching names (selectfilelist), and the separated fields of a text one
// token at a time (tokenize).
#pragma once

#include <cstddef>
#include <string_view>

// The position of the first whole occurrence of the token in the text: one
// that starts the text or follows the separator, and ends the text or
// precedes it; npos when there is none (always for an empty token).
size_t intlibFindToken(std::string_view text, std::string_view token, char separator);

// Registers selectfilelist and tokenize.
void inttextRegisterOperations();
