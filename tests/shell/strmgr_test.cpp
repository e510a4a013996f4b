#include <gtest/gtest.h>

#include <string>

#include "shell/strmgr.h"
#include "support/reset_all.h"

namespace {

class StringPool : public testsupport::ModuleTest {};

TEST_F(StringPool, EqualTextsShareOneIndexByReference) {
    const i16 a = strmgrAddString("Shields");
    const i16 b = strmgrAddString("Shields");
    EXPECT_EQ(a, b);
    EXPECT_EQ(strmgrRefCount(a), 2);
    // Case matters: another text, another index.
    const i16 c = strmgrAddString("shields");
    EXPECT_NE(c, a);

    strmgrFreeString(a);
    EXPECT_STREQ(strmgrGetString(a), "Shields");
    strmgrFreeString(a);
    EXPECT_EQ(strmgrRefCount(a), 0);
    EXPECT_EQ(strmgrGetString(a), nullptr);

    // The free index is reused by the next new text.
    EXPECT_EQ(strmgrAddString("Warp"), a);
    EXPECT_STREQ(strmgrGetString(c), "shields");
}

TEST_F(StringPool, RemovingAMiddleRecordKeepsEveryOtherIndex) {
    const char* texts[] = {"a", "a longer text of seventeen", "mid", "", "x", "tail text"};
    i16 idx[6];
    for (int i = 0; i < 6; ++i) idx[i] = strmgrAddString(texts[i]);
    // Records are 8 bytes of header plus the text rounded up to 8.
    EXPECT_EQ(strmgrBlockSize(), size_t(16 + 40 + 16 + 16 + 16 + 24));

    strmgrFreeString(idx[1]);
    strmgrFreeString(idx[3]);
    EXPECT_EQ(strmgrBlockSize(), size_t(16 + 16 + 16 + 24));
    for (int i : {0, 2, 4, 5}) EXPECT_STREQ(strmgrGetString(idx[i]), texts[i]) << i;
    EXPECT_EQ(strmgrGetString(idx[1]), nullptr);

    // A new text fills the first free index and goes at the end of the block.
    const i16 again = strmgrAddString("new");
    EXPECT_EQ(again, idx[1]);
    strmgrFreeString(idx[0]);
    for (int i : {2, 4, 5}) EXPECT_STREQ(strmgrGetString(idx[i]), texts[i]) << i;
    EXPECT_STREQ(strmgrGetString(again), "new");
}

TEST_F(StringPool, BadIndexesAreRejected) {
    EXPECT_EQ(strmgrGetString(0), nullptr);  // nothing pooled yet
    const i16 a = strmgrAddString("one");
    for (i16 bad : {i16(-1), i16(1), i16(200)}) {
        EXPECT_EQ(strmgrGetString(bad), nullptr);
        strmgrFreeString(bad);  // ignored
    }
    EXPECT_STREQ(strmgrGetString(a), "one");
    EXPECT_EQ(strmgrAddString(nullptr), -1);
    EXPECT_EQ(strmgrAddString(std::string(70000, 'x').c_str()), -1);
    EXPECT_EQ(strmgrIndexCount(), 1u);
}

}  // namespace
