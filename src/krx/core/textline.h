// Helpers of the readers of text files line by line (definition files,
// lists): the blanks before a word passed over, a line cut at its end.
#pragma once

#include <cstring>

// The text from its first character that is neither a space nor a tab.
inline const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// Cuts a line at its first carriage return or newline.
inline void cutLineEnd(char* line) { line[std::strcspn(line, "\r\n")] = '\0'; }
