// Text copied into a fixed field: cut to the field, zeros after it, always
// terminated. The one way every record's name, key and path field is filled,
// read back as a text, copied whole, and lent out as a terminated text.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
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

// The text of a field: up to its first zero byte, or the whole field when
// it has none (a record read from a file or a packet may fill it).
template <size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// A whole field into another of the same size, byte for byte: the bytes
// after the terminator go too, as a record written to a file or sent keeps
// them.
template <size_t N>
void copyField(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
}

// Texts lent out in turn from N buffers, so that a caller may hold the last
// N at once (a line that names two players, a name kept until the next
// call).
template <size_t N>
class TextRing {
public:
    const char* keep(std::string_view text) {
        std::string& out = texts_[next_];
        next_ = (next_ + 1) % N;
        out.assign(text);
        return out.c_str();
    }

private:
    std::array<std::string, N> texts_;
    size_t next_ = 0;
};
