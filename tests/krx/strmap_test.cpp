/*
 * Tests a sorted string map that compares keys without regard to case and keeps an optional value
 * of fixed size with each. The fixture starts from an empty map with capacity 0 and value size 4.
 * Entries are inserted, found and removed by key and read by index, and maps are written to
 * temporary streams and read back. Loading is tried on real saves and on hand-built bytes, since a
 * failed load must leave the target map as it was. A map has to go through strmap_init first,
 * because the calls refuse one without the magic.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "krx/core/bytes.h"
#include "krx/files/strmap.h"
#include "support/reset_all.h"

namespace {

std::vector<std::string> keys(const StringMap& m) {
    std::vector<std::string> out;
    // Index order is the map's sort order, so the result shows the sorting as well as the
    // contents.
    for (int i = 0; i < m.count; ++i) out.push_back(strmapKey(&m, i));
    return out;
}

// A stream holding the given bytes, positioned at the start.
std::FILE* streamOf(const std::vector<u8>& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

std::vector<u8> contents(std::FILE* f) {
    std::vector<u8> out;
    // A save leaves the position at the end, hence the rewind. Reading leaves it there too, so a
    // later load needs a rewind of its own.
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<u8>(c));
    return out;
}

class StrmapTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(strmap_init(&map, 0, 4, nullptr), 0);
    }
    void TearDown() override {
        strmap_free(&map);
        ModuleTest::TearDown();
    }
    StringMap map{};
};

TEST_F(StrmapTest, InsertsInCaseInsensitiveOrder) {
    const u32 one = 1, two = 2;
    EXPECT_EQ(strmap_insert(&map, "a", &one), 0);
    // Growth goes from c to 2c + 2 slots: 0, 2, 6, 14. The third entry no longer fits in 2 and the
    // seventh no longer fits in 6.
    EXPECT_EQ(map.capacity, 2);
    EXPECT_EQ(strmap_insert(&map, "c", &two), 0);
    EXPECT_EQ(strmap_insert(&map, "B", nullptr), 0);
    EXPECT_EQ(map.capacity, 6);
    EXPECT_EQ(strmap_insert(&map, "b", &one), -1);  // the same key under the comparison
    EXPECT_EQ(keys(map), (std::vector<std::string>{"a", "B", "c"}));
    EXPECT_EQ(strmap_insert(&map, "", &one), 0);
    // The underscore sorts ahead of the letters, which fits a comparison in lower case: it is
    // 0x5F, below 'a' at 0x61 but above 'Z' at 0x5A.
    EXPECT_EQ(strmap_insert(&map, "_x", &one), 0);
    EXPECT_EQ(keys(map), (std::vector<std::string>{"", "_x", "a", "B", "c"}));
    for (const char* k : {"d", "e", "f", "g", "h", "i"}) ASSERT_EQ(strmap_insert(&map, k, &one), 0);
    EXPECT_EQ(map.capacity, 14);

    EXPECT_EQ(strmap_find(&map, "C"), 4);
    EXPECT_EQ(strmap_find(&map, "zz"), -1);
    EXPECT_EQ(strmapValue(&map, 3), nullptr);  // inserted without a value
    EXPECT_EQ(std::memcmp(strmapValue(&map, 4), &two, 4), 0);
    EXPECT_EQ(strmap_remove(&map, "A"), 0);
    EXPECT_EQ(strmap_remove(&map, "A"), -1);
    // Removal closes the gap, so an index found earlier goes stale: "c" moves from 4 to 3.
    EXPECT_EQ(strmap_find(&map, "c"), 3);
    EXPECT_EQ(strmap_resize(&map, 2), -1);  // below the count
    EXPECT_EQ(strmap_resize(&map, 40), 0);
}

TEST_F(StrmapTest, RefusesMapsWithoutTheMagic) {
    StringMap dead{};
    EXPECT_EQ(strmap_insert(&dead, "a", nullptr), -1);
    EXPECT_EQ(strmap_find(&dead, "a"), -1);
    EXPECT_EQ(strmap_free(&dead), -1);
    EXPECT_EQ(strmap_free(&map), 0);
    // strmap_free clears the magic, which is how a second free is recognised and refused.
    EXPECT_EQ(map.magic, 0u);
    EXPECT_EQ(strmap_free(&map), -1);
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(strmap_load(f, &dead, nullptr), -1);
    EXPECT_EQ(strmap_save(f, &dead, nullptr), -1);
    std::fclose(f);
    strmap_init(&map, 0, 4, nullptr);
}

TEST_F(StrmapTest, FindsNameVariants) {
    for (const char* k :
         {"Falcon", "falcon (2)", "Falcon/TL", "Falcon1", "Falcon x", "falcon [x]", "Hawk"})
        ASSERT_EQ(strmap_insert(&map, k, nullptr), 0);
    // Key order: Falcon, falcon (2), falcon [x], Falcon x, Falcon/TL, Falcon1, Hawk
    int i = strmap_find_prefix(&map, "FALCON", -1);
    // The last argument is the index of the previous match, or -1 to ask for the first. Given an
    // index, the search looks at the key right after it and goes no further, so from 2 the answer
    // is -1 although index 4 would match.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(strmap_find_prefix(&map, "FALCON", i), 1);   // " ("
    EXPECT_EQ(strmap_find_prefix(&map, "FALCON", 1), 2);   // " ["
    EXPECT_EQ(strmap_find_prefix(&map, "FALCON", 2), -1);  // a blank and a letter
    EXPECT_EQ(strmap_find_prefix(&map, "FALCON", 3), 4);   // "/TL"
    EXPECT_EQ(strmap_find_prefix(&map, "FALCON", 4), -1);  // a digit
    EXPECT_EQ(strmap_find_prefix(&map, "Hawk", 5), 6);
    EXPECT_EQ(strmap_find_prefix(&map, "Hawk", 6), -1);  // past the end
    EXPECT_EQ(strmap_find_prefix(&map, "Eagle", -1), -1);
    EXPECT_EQ(strmap_find_prefix(&map, "Zebra", -1), -1);
}

TEST_F(StrmapTest, SaveThenLoadGivesTheSameMap) {
    const u32 values[] = {0x11111111, 0x22222222, 0x33333333};
    strmap_insert(&map, "gamma", &values[2]);
    strmap_insert(&map, "", &values[0]);
    strmap_insert(&map, "Beta", &values[1]);
    std::FILE* f = std::tmpfile();
    ASSERT_EQ(strmap_save(f, &map, nullptr), 0);
    std::vector<u8> bytes = contents(f);
    ByteReader r(bytes);
    // The header is four big-endian words, the first three being count, capacity and value size.
    // Three inserts grew the capacity from 0 through 2 to 6.
    EXPECT_EQ(r.be32(), 3u);
    EXPECT_EQ(r.be32(), 6u);
    EXPECT_EQ(r.be32(), 4u);
    EXPECT_EQ(r.be32(), 0u);  // the unused word: no address

    StringMap loaded;
    // Capacity 5 and value size 99 differ from the file, so the checks below prove that loading
    // replaces both.
    strmap_init(&loaded, 5, 99, nullptr);
    std::rewind(f);
    ASSERT_EQ(strmap_load(f, &loaded, nullptr), 0);
    EXPECT_EQ(loaded.count, 3);
    EXPECT_EQ(loaded.capacity, 6);
    EXPECT_EQ(loaded.valueSize, 4u);
    EXPECT_EQ(keys(loaded), keys(map));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(strmapValue(&loaded, i), strmapValue(&map, i), 4), 0);
    strmap_free(&loaded);
    std::fclose(f);
}

// Serialized maps with value size 0, written by hand.
std::vector<u8> mapBytes(i64 count, i64 capacity, const std::vector<std::string>& ks,
                         u32 valueSize = 0) {
    // Nothing is checked here, so a caller can give a count or capacity that contradicts the keys;
    // -1 becomes 0xFFFFFFFF in the cast. A key is one length byte and its characters without a
    // terminator, so it must stay under 256 bytes, and its value follows.
    ByteWriter w;
    w.be32(static_cast<u32>(count));
    w.be32(static_cast<u32>(capacity));
    w.be32(valueSize);
    w.be32(0xDEADBEEF);
    for (const std::string& k : ks) {
        w.u8v(static_cast<u8>(k.size()));
        w.text(k);
        for (u32 i = 0; i < valueSize; ++i) w.u8v(0);
    }
    return w.data();
}

TEST_F(StrmapTest, RefusesCorruptMaps) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<u8> keyWithZero = mapBytes(1, 1, {});
    // Length 2, then 'a' and a zero byte: read as a C string, the key would be shorter than its
    // stated length.
    keyWithZero.insert(keyWithZero.end(), {2, 'a', 0});
    std::vector<u8> truncated = mapBytes(2, 2, {"a", "b"});
    truncated.pop_back();
    const Case cases[] = {
        {"keys out of order", mapBytes(2, 2, {"b", "a"})},
        {"repeated key", mapBytes(2, 2, {"a", "A"})},
        {"capacity below count", mapBytes(2, 1, {"a", "b"})},
        {"count without slots", mapBytes(1, 0, {"a"})},
        {"negative count", mapBytes(-1, 4, {})},
        {"count past the data", mapBytes(0x7FFFFFFF, 0x7FFFFFFF, {"a"})},
        {"huge value size", mapBytes(1, 1, {"a"}, 0) /* patched below */},
        {"truncated key", truncated},
        {"key holding a zero byte", keyWithZero},
        {"short header", {0, 0, 0, 1, 0, 0}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Row 6 is "huge value size", and byte 8 is where the value size word starts. A row added
    // above it in the table would shift this index.
    storeBe32(all[6].bytes.data() + 8, 0x40000000);
    all.push_back({"capacity no map can have", mapBytes(1, 0x7FFFFFFF, {"a"})});
    all.push_back({"capacity one above the most", mapBytes(1, kStrmapMaxCapacity + 1, {"a"})});
    // The map loaded into holds entries of its own, which a failed load
    // leaves exactly as they were.
    const u32 one = 1, two = 2;
    ASSERT_EQ(strmap_insert(&map, "kept", &one), 0);
    ASSERT_EQ(strmap_insert(&map, "also", &two), 0);
    // A shallow copy that shares the entries pointer, so it serves for comparing and must not be
    // freed.
    const StringMap before = map;
    for (const Case& c : all) {
        std::FILE* f = streamOf(c.bytes);
        EXPECT_EQ(strmap_load(f, &map, nullptr), -1) << c.what;
        EXPECT_EQ(map.count, before.count) << c.what;
        EXPECT_EQ(map.capacity, before.capacity) << c.what;
        EXPECT_EQ(map.valueSize, before.valueSize) << c.what;
        EXPECT_EQ(map.entries, before.entries) << c.what;
        ASSERT_EQ(strmap_find(&map, "kept"), 1) << c.what;
        EXPECT_EQ(*static_cast<const u32*>(strmapValue(&map, 1)), 1u) << c.what;
        EXPECT_STREQ(strmapKey(&map, 0), "also") << c.what;
        EXPECT_EQ(*static_cast<const u32*>(strmapValue(&map, 0)), 2u) << c.what;
        std::fclose(f);
    }
}

TEST_F(StrmapTest, SpareCapacityIsKeptUpToTheMostAMapCanHave) {
    // Saved and loaded again: the capacity comes back as it was.
    for (int capacity : {1, 70000, kStrmapMaxCapacity}) {
        // The file holds one entry but states up to kStrmapMaxCapacity slots, so the loader has to
        // accept spare capacity that the data doesn't fill.
        StringMap big{};
        ASSERT_EQ(strmap_init(&big, capacity, 0, nullptr), 0) << capacity;
        ASSERT_EQ(strmap_insert(&big, "a", nullptr), 0);
        std::FILE* f = std::tmpfile();
        ASSERT_EQ(strmap_save(f, &big, nullptr), 0);
        std::rewind(f);
        EXPECT_EQ(strmap_load(f, &map, nullptr), 0) << capacity;
        EXPECT_EQ(map.count, 1) << capacity;
        EXPECT_EQ(map.capacity, capacity);
        EXPECT_EQ(map.valueSize, 0u);
        std::fclose(f);
        strmap_free(&big);
    }
    // No map has more slots than the most.
    StringMap tooBig{};
    EXPECT_EQ(strmap_init(&tooBig, kStrmapMaxCapacity + 1, 0, nullptr), -1);
    // The loop leaves map with a capacity of kStrmapMaxCapacity, so this asks for one slot more.
    EXPECT_EQ(strmap_resize(&map, kStrmapMaxCapacity + 1), -1);
}

}  // namespace
