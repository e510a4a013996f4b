// The string heap's interning against a plain walk of its blocks: random
// sequences of interning, references, releases and compactions must leave
// the program's heap the same, byte for byte, as the walk leaves its own.
#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "krx/core/bytes.h"
#include "script_fixture.h"

namespace scripttest {

namespace {

constexpr i16 kEnd = static_cast<i16>(0x8000);

// The heap laid out by walking its blocks from the first at every step, as
// the format describes it; it counts the ways each step went, so that a
// test can tell that its sequence took every one.
class WalkedHeap {
public:
    struct Counts {
        int appended = 0, split = 0, takenWhole = 0, sameText = 0, firstOfTwo = 0;
        int freed = 0, merged = 0, mergeTooLong = 0;
    };

    u32 add(std::string_view text) {
        const i32 need = static_cast<i32>((text.size() + 2) & ~size_t(1));
        if (bytes.empty()) bytes = {0, 0, 0, 0, 0x80, 0x00, 0x00, 0x01};
        const u32 end = 4 + used();
        for (u32 off = 4; off < end; off += 4 + length(off)) {
            const i16 s = size(off);
            if (s == kEnd || s == 0) break;
            if (s == need && holds(off, text)) {
                ++counts.sameText;
                for (u32 later = off + 4 + length(off); later < end; later += 4 + length(later))
                    if (size(later) == need && holds(later, text)) ++counts.firstOfTwo;
                return off;
            }
            if (s < 0 && -s > need) {
                if (-s - need > 4) {
                    setBlock(off, need, 0);
                    setBlock(off + 4 + u32(need), -(-s - need - 4), 0);
                    ++counts.split;
                } else {
                    setBlock(off, -s, 0);
                    ++counts.takenWhole;
                }
                write(off, text, need);
                return off;
            }
        }
        const u32 at = 4 + used();
        bytes.resize(at + 4 + u32(need) + 4);
        setBlock(at, need, 0);
        write(at, text, need);
        storeBe32(bytes.data(), used() + u32(need) + 4);
        setBlock(at + 4 + u32(need), kEnd, 1);
        ++counts.appended;
        return at;
    }

    void compact() {
        const u32 end = 4 + used();
        u32 off = 4;
        while (off < end) {
            const i16 s = size(off);
            if (s == kEnd || s == 0) break;
            if (s > 0) {
                if (refs(off) == 0) {
                    setBlock(off, -s, 0);
                    ++counts.freed;
                }
                off += 4 + u32(s);
                continue;
            }
            const u32 next = off + 4 + u32(-s);
            if (next < end && size(next) < 0 && size(next) != kEnd) {
                const i32 merged = -s + -size(next) + 4;
                if (merged < 32766) {
                    setBlock(off, -merged, 0);
                    ++counts.merged;
                    off = next + 4 + u32(-size(next));
                    continue;
                }
                ++counts.mergeTooLong;
            }
            off = next;
        }
    }

    void addRef(u32 off) { storeBe16(bytes.data() + off + 2, u16(refs(off) + 1)); }
    void release(u32 off) { storeBe16(bytes.data() + off + 2, u16(refs(off) - 1)); }

    // The block headers' marks as the program keeps them: bit offset / 2,
    // 64 to a word.
    std::vector<u64> marks() const {
        std::vector<u64> m((bytes.size() + 127) / 128, 0);
        for (u32 off = 4; off < 4 + used(); off += 4 + length(off))
            m[off / 128] |= u64(1) << (off / 2 % 64);
        return m;
    }
    std::vector<u32> usedBlocks() const {
        std::vector<u32> out;
        for (u32 off = 4; off < 4 + used(); off += 4 + length(off))
            if (size(off) > 0) out.push_back(off);
        return out;
    }
    u16 refs(u32 off) const { return loadBe16(bytes.data() + off + 2); }

    std::vector<u8> bytes;
    Counts counts;

private:
    u32 used() const { return bytes.empty() ? 0 : loadBe32(bytes.data()); }
    i16 size(u32 off) const { return static_cast<i16>(loadBe16(bytes.data() + off)); }
    u32 length(u32 off) const { return u32(size(off) < 0 ? -size(off) : size(off)); }
    bool holds(u32 off, std::string_view text) const {
        const u8* area = bytes.data() + off + 4;
        return std::equal(text.begin(), text.end(), area) && area[text.size()] == 0;
    }
    void setBlock(u32 off, i32 s, u16 r) {
        storeBe16(bytes.data() + off, u16(i16(s)));
        storeBe16(bytes.data() + off + 2, r);
    }
    void write(u32 off, std::string_view text, i32 need) {
        u8* area = bytes.data() + off + 4;
        std::fill(area, area + need, 0);
        std::copy(text.begin(), text.end(), area);
    }
};

class HeapIndexTest : public ScriptTest {};

// Texts of many lengths from a small vocabulary (so that texts come back
// while their first blocks live, are free or lie behind a free block that
// fits), a few long enough that two free neighbours may not merge.
std::vector<std::string> vocabulary(std::mt19937& random) {
    std::vector<std::string> words;
    for (int k = 0; k < 80; ++k) {
        size_t length = random() % 40;
        if (k % 20 == 0)
            length = 15000 + random() % 2500;
        else if (k % 10 == 5)
            length = 100 + random() % 900;
        std::string w(length, ' ');
        for (char& c : w) c = static_cast<char>('a' + random() % 3);
        words.push_back(w);
    }
    return words;
}

TEST_F(HeapIndexTest, InterningLeavesTheHeapThePlainWalkLeaves) {
    WalkedHeap::Counts total;
    int moves = 0;  // steps after which the program's heap lay elsewhere
    for (u32 seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        const std::vector<std::string> words = vocabulary(random);
        ScriptProgram* p = load(".main\n.end\n");
        interpretAddProgram(p);  // freed with the others when the test ends
        WalkedHeap walked;
        walked.counts = total;
        for (int step = 0; step < 3000; ++step) {
            // Stretches without compaction stand for long slices: many
            // blocks, none freed.
            const bool longSlice = step / 300 % 2 == 1;
            const u32 choice = random() % (longSlice ? 89 : 100);
            const std::vector<u32> used = walked.usedBlocks();
            const u32 block = used.empty() ? 0 : used[random() % used.size()];
            const u8* before = p->stringHeap.data();
            std::string what;
            auto where = [&] {
                return "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                       what;
            };
            if (choice < 45 || used.empty()) {
                // Now and then a text not seen before.
                const std::string word =
                    random() % 3 ? words[random() % words.size()]
                                 : std::to_string(step) + "." + words[random() % words.size()];
                what =
                    "intern \"" + word.substr(0, 20) + "\" (" + std::to_string(word.size()) + ")";
                ASSERT_EQ(interpretAddString(p, word), walked.add(word)) << where();
            } else if (choice < 50) {
                // A text read from the heap itself, interned into the heap.
                const std::string_view text = interpretGetString(p, kTagHeapString, block);
                const std::string copy(text.substr(random() % (text.size() + 1)));
                what = "intern a text of the heap";
                ASSERT_EQ(interpretAddString(p, text.substr(text.size() - copy.size())),
                          walked.add(copy))
                    << where();
            } else if (choice < 70) {
                what = "reference";
                if (walked.refs(block) < 1000) {
                    interpretStringAddRef(p, kTagHeapString, block);
                    walked.addRef(block);
                }
            } else if (choice < 88) {
                what = "release";
                if (walked.refs(block) > 0) {
                    interpretStringRelease(p, kTagHeapString, block);
                    walked.release(block);
                }
            } else {
                what = "compaction";
                interpretCompactStrings(p);
                walked.compact();
            }
            if (before && p->stringHeap.data() != before) ++moves;
            ASSERT_TRUE(p->stringHeap == walked.bytes) << where();
            ASSERT_TRUE(p->heapMarks == walked.marks()) << where();
        }
        total = walked.counts;
    }
    // The sequences took every way a step can go, and the heap moved.
    const std::pair<const char*, int> ways[] = {{"appended", total.appended},
                                                {"split", total.split},
                                                {"taken whole", total.takenWhole},
                                                {"same text", total.sameText},
                                                {"first of two", total.firstOfTwo},
                                                {"freed", total.freed},
                                                {"merged", total.merged},
                                                {"merge too long", total.mergeTooLong},
                                                {"heap moved", moves}};
    for (const auto& [way, count] : ways) EXPECT_GT(count, 0) << way;
}

// A block freed and merged away leaves its entry in the text table. Here
// the empty text's block goes, and a block made two bytes before it (a
// two-letter text with two references) reads, at the old offset, as a
// block of size 2 holding the empty text: interning the empty text again
// must pass over it, as the walk never meets it.
TEST_F(HeapIndexTest, InterningPassesOverTheBlocksGone) {
    ScriptProgram* p = load(".main\n.end\n");
    interpretAddProgram(p);
    WalkedHeap walked;
    auto intern = [&](const std::string& text) {
        const u32 off = walked.add(text);
        EXPECT_EQ(interpretAddString(p, text), off) << '"' << text << '"';
        return off;
    };
    auto reference = [&](u32 off) {
        interpretStringAddRef(p, kTagHeapString, off);
        walked.addRef(off);
    };
    // Enough blocks first that the table is not made anew before the end.
    for (int k = 0; k < 10; ++k) reference(intern("kept " + std::to_string(k)));
    intern("aaaaaaa");
    const u32 empty = intern("");
    intern("fffffffff");
    reference(intern("zz"));
    for (int k = 0; k < 3; ++k) {  // freed, then merged a pair a walk
        interpretCompactStrings(p);
        walked.compact();
    }
    intern("bbbbb");  // split off the merged block
    const u32 two = intern("xy");
    ASSERT_EQ(two + 2, empty);
    reference(two);
    reference(two);
    intern("");
    EXPECT_TRUE(p->stringHeap == walked.bytes);
}

}  // namespace

}  // namespace scripttest
