// Text copied into a fixed field: cut to the field, zeros after it, always
// terminated. The one way every record's name, key and path field is filled.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// At most size - 1 bytes of the text, then zeros to the end of the field.
// A null text is empty; a field of size 0 is left alone. No more of the
// text is read than the field can take, so it need not be terminated
// beyond that.
void copyTextField(char* field, size_t size, const char* text);
// The text's bytes as they stand.
void copyTextField(char* field, size_t size, std::string_view text);

template <size_t N>
void copyTextField(char (&field)[N], const char* text) {
    copyTextField(field, N, text);
}
template <size_t N>
void copyTextField(char (&field)[N], std::string_view text) {
    copyTextField(field, N, text);
}
template <size_t N>
void copyTextField(std::array<char, N>& field, std::string_view text) {
    copyTextField(field.data(), N, text);
}
