// The attack-point file writer and dumper: a listing's exact bytes, the
// dump read back into the same file, counts written against the lists, and
// damaged files told by the byte where they break.
#include "atk/atk_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(AtkWriterTest, AListingsBytesAndItsDump) {
    const char* listing =
        "# one record\n"
        "record -1 0.5 2\n"
        "hull 3 -1 0 7\n"
        "neartubes 1\n"
        "banks 0 1\n"
        "sub 1 2 6 0 -1 4 5\n";
    atktool::File file;
    std::string error;
    ASSERT_TRUE(atktool::parseListing(listing, &file, &error)) << error;
    const std::vector<u8> expected = {
        0x00, 0x6E, 0x00, 0x01,                          // version 110, one record
        0xBF, 0x80, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00,  // -1.0, 0.5
        0x40, 0x00, 0x00, 0x00,                          // 2.0
        0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07,  // hull 3 -1 0 7
        0x00, 0x02, 0x00, 0x00, 0x00, 0x01,              // banks in arc: 0 1
        0x00, 0x00,                                      // tubes in arc: none
        0x00, 0x00,                                      // banks near arc: none
        0x00, 0x01, 0x00, 0x01,                          // tubes near arc: 1
        0x00, 0x01,                                      // one sub-target
        0x00, 0x01, 0x00, 0x02, 0x00, 0x06, 0x00, 0x00,  // kind, part, id, area
        0xFF, 0xFF, 0x00, 0x04, 0x00, 0x05,              // sub-resource, polygon, shield
    };
    EXPECT_EQ(atktool::encode(file), expected);

    atktool::File back;
    ASSERT_TRUE(atktool::decode(expected, &back, &error)) << error;
    EXPECT_EQ(atktool::listing(back),
              "version 110\n"
              "record -1 0.5 2\n"
              "hull 3 -1 0 7\n"
              "banks 0 1\n"
              "tubes\n"
              "nearbanks\n"
              "neartubes 1\n"
              "sub 1 2 6 0 -1 4 5\n");
    atktool::File again;
    ASSERT_TRUE(atktool::parseListing(atktool::listing(back), &again, &error)) << error;
    EXPECT_EQ(atktool::encode(again), expected);
}

TEST(AtkWriterTest, DamagedFilesAsATable) {
    struct Case {
        const char* name;
        const char* listing;
        size_t cut;  // bytes kept; 0 keeps them all
        const char* error;
    };
    const Case cases[] = {
        {"negative record count", "records -1\n", 0, "byte 4: negative record count"},
        {"negative list count", "record 0 0 0\ncount tubes -3\n", 0, "byte 28: negative count"},
        {"count past the end", "record 0 0 0\ncount subs 2\n", 0, "byte 34: short sub-target"},
        {"cut in an offset", "record 0 0 0\n", 9, "byte 8: short offset"},
        {"records missing", "records 2\nrecord 0 0 0\n", 0, "byte 34: short offset"},
    };
    for (const Case& c : cases) {
        atktool::File file;
        std::string error;
        ASSERT_TRUE(atktool::parseListing(c.listing, &file, &error)) << c.name << ": " << error;
        std::vector<u8> bytes = atktool::encode(file);
        if (c.cut) bytes.resize(c.cut);
        atktool::File back;
        EXPECT_FALSE(atktool::decode(bytes, &back, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    atktool::File file;
    std::string error;
    EXPECT_FALSE(atktool::parseListing("hull 0 0 0 0\n", &file, &error));
    EXPECT_EQ(error, "line 1: hull before any record");
    EXPECT_FALSE(atktool::parseListing("record 0 0 0\ncount hulls 3\n", &file, &error));
    EXPECT_EQ(error, "line 2: expected \"count LIST N\"");
}

}  // namespace
