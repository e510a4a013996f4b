#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "krx/core/textfield.h"
#include "support/reset_all.h"

namespace {

class TextFieldTest : public testsupport::ModuleTest {};

// An eight-byte field (with a guard byte behind it) after a copy.
std::string fieldAfter(const char* text, size_t size = 8) {
    char field[9];
    std::memset(field, '#', sizeof field);
    copyTextField(field, size, text);
    return std::string(field, sizeof field);
}

TEST_F(TextFieldTest, CutsPadsAndTerminates) {
    struct Case {
        const char* what;
        const char* text;
        size_t size;
        std::string field;  // all nine bytes afterwards
    };
    const Case cases[] = {
        // A short text is followed by zeros to the end of the field.
        {"short", "ab", 8, std::string("ab\0\0\0\0\0\0#", 9)},
        // Seven characters fill the field with the terminator last.
        {"exact", "abcdefg", 8, std::string("abcdefg\0#", 9)},
        // A longer text is cut to size - 1 characters.
        {"long", "a very long name", 8, std::string("a very \0#", 9)},
        // A null text gives an empty field.
        {"null", nullptr, 8, std::string("\0\0\0\0\0\0\0\0#", 9)},
        // A one-byte field holds only the terminator.
        {"one byte", "abc", 1, std::string("\0########", 9)},
        // A field of size 0 is left alone.
        {"size zero", "abc", 0, std::string("#########", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fieldAfter(c.text, c.size), c.field);
    }
}

TEST_F(TextFieldTest, ReadsNoMoreOfTheTextThanTheFieldTakes) {
    // The source has no terminator within reach: only size - 1 bytes are read.
    const char source[4] = {'w', 'x', 'y', 'z'};
    char field[4];
    copyTextField(field, source);
    EXPECT_STREQ(field, "wxy");
}

TEST_F(TextFieldTest, TakesArraysAndStringViews) {
    char name[6];
    copyTextField(name, std::string("station"));
    EXPECT_STREQ(name, "stati");
    std::array<char, 5> tag;
    tag.fill('#');
    copyTextField(tag, std::string_view("end"));
    EXPECT_EQ(std::string(tag.data(), tag.size()), std::string("end\0\0", 5));
    // A view's bytes are taken as they stand, without looking for a zero.
    char bytes[4];
    copyTextField(bytes, std::string_view("a\0bc", 4));
    EXPECT_EQ(std::string(bytes, 4), std::string("a\0b\0", 4));
}

TEST_F(TextFieldTest, AFieldsTextEndsAtItsTerminatorOrItsEnd) {
    const char terminated[6] = {'a', 'b', '\0', 'x', 'y', '\0'};
    const char full[4] = {'w', 'x', 'y', 'z'};
    const char empty[3] = {};
    EXPECT_EQ(fieldText(terminated), "ab");
    EXPECT_EQ(fieldText(full), "wxyz");
    EXPECT_EQ(fieldText(empty), "");
}

TEST_F(TextFieldTest, AWholeFieldIsCopiedByteForByte) {
    const char from[6] = {'a', 'b', '\0', 'x', 'y', 'z'};
    char to[6];
    std::memset(to, '#', sizeof to);
    copyField(to, from);
    EXPECT_EQ(std::string(to, sizeof to), std::string(from, sizeof from))
        << "the bytes after the terminator go too";
}

TEST_F(TextFieldTest, ARingLendsItsLastTextsAtOnce) {
    TextRing<2> ring;
    const char* first = ring.keep("first");
    const char* second = ring.keep(std::string_view("second one", 6));
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(second, "second");
    const char* third = ring.keep("third");
    EXPECT_EQ(third, first) << "the oldest buffer is lent again";
    EXPECT_STREQ(third, "third");
    EXPECT_STREQ(second, "second");
}

}  // namespace
