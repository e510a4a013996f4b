/*
 * Fills fixed fields; the pointer form measures at most size - 1 bytes, then calls the view form.
 */
#include "krx/core/textfield.h"

#include <cstring>

void copyTextField(char* field, size_t size, const char* text) {
    if (size == 0) return;
    if (!text) text = "";
    copyTextField(field, size, std::string_view(text, strnlen(text, size - 1)));
}

void copyTextField(char* field, size_t size, std::string_view text) {
    if (size == 0) return;
    const size_t n = text.size() < size ? text.size() : size - 1;
    // memmove permits text inside the field.
    if (n > 0) std::memmove(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}
