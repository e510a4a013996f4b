/*
 * Checks that ByteReader and ByteWriter agree on byte order, floats and fixed-width text, and that
 * reading or seeking past the end is reported as a failure.
 */
#include <gtest/gtest.h>

#include "krx/core/bytes.h"

namespace {

TEST(ByteReader, ReadsBothOrdersAndFailsPastTheEnd) {
    const u8 data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 'h', 'i', 0, 'x'};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.be16(), 0x1234);
    EXPECT_EQ(r.le16(), 0x7856);
    EXPECT_EQ(r.u8v(), 0x9A);
    EXPECT_EQ(r.text(4), "hi");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.be32(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.atEnd());

    ByteReader s(data, sizeof data);
    EXPECT_EQ(s.be32(), 0x12345678u);
    EXPECT_TRUE(s.seek(0));
    EXPECT_EQ(s.le32(), 0x78563412u);
    // Offset 10 lies past the 9 bytes. The refused seek marks the reader as failed, so take(1)
    // gives nullptr although bytes remain after offset 4.
    EXPECT_FALSE(s.seek(10));
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.take(1), nullptr);
}

TEST(ByteWriter, WritesWhatTheReaderReads) {
    ByteWriter w;
    w.be32(0xDEADBEEF);
    w.le16(0x1234);
    w.beFloat(1.5f);
    // The width includes the closing zero, so "abcdef" in 4 bytes keeps only "abc".
    w.fixedText("abcdef", 4);
    w.fixedText("ab", 4);
    ASSERT_EQ(w.size(), 4u + 2 + 4 + 4 + 4);
    ByteReader r(w.data());
    EXPECT_EQ(r.be32(), 0xDEADBEEFu);
    EXPECT_EQ(r.le16(), 0x1234);
    EXPECT_EQ(r.beFloat(), 1.5f);
    EXPECT_EQ(r.text(4), "abc");
    EXPECT_EQ(r.text(4), "ab");
    EXPECT_TRUE(r.ok() && r.atEnd());
}

}  // namespace
