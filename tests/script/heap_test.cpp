// Values on the stacks and the per-program string heap.
#include "script_fixture.h"

#include "krx/core/bytes.h"

namespace scripttest {

namespace {

// Gives each test a program p with an empty main procedure, so that its string heap stays empty
// until the test itself interns a text. p is handed to the interpreter and is not freed here; a
// program that a test merely loads has to be freed by that test.
class HeapTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        p = load(".main\n.end\n");
        interpretAddProgram(p);
    }
    // Reads the big-endian size at the start of a block header as a signed number: positive for a
    // block in use, negative for a free one. The reference count takes the next two bytes, and the
    // text starts at off + 4.
    i16 blockSize(u32 off) { return static_cast<i16>(loadBe16(p->stringHeap.data() + off)); }
    ScriptProgram* p = nullptr;
};

// A block holds the text and its closing zero, rounded up to an even size: "abc" needs 4 bytes,
// "abcd" needs 5 and gets 6. The first block starts at 4, behind the heap's length, and the second
// at 4 + 4 + 4 = 12.
TEST_F(HeapTest, EqualTextsShareOneBlockOfEvenSize) {
    const u32 a = interpretAddString(p, "abc");
    const u32 b = interpretAddString(p, "abcd");
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(interpretAddString(p, "abc"), a);
    EXPECT_EQ(blockSize(a), 4);
    EXPECT_EQ(blockSize(b), 6);
    EXPECT_EQ(b, 4u + 4 + 4);
    EXPECT_EQ(p->stringHeap[a + 4 + 3], 0);
    EXPECT_EQ(p->stringHeap[b + 4 + 4], 0);
    EXPECT_EQ(p->stringHeap[b + 4 + 5], 0);
    // The stored length is 18, both blocks with their headers. It counts neither itself nor the
    // end marker, which therefore sits at 4 + 18 = 22, that is b + 10.
    EXPECT_EQ(loadBe32(p->stringHeap.data()), 4u + 4 + 4 + 6);
    // The end marker follows the last block.
    EXPECT_EQ(loadBe16(p->stringHeap.data() + b + 10), 0x8000);
    EXPECT_EQ(loadBe16(p->stringHeap.data() + b + 12), 1);
    EXPECT_STREQ(interpretGetString(p, kTagHeapString, b), "abcd");
}

// Interning alone gives no reference. Each complete value on the data or return stack adds one,
// and taking it off removes it again, while the text itself stays in the heap at count 0.
TEST_F(HeapTest, ReferencesFollowTheValuesOnBothStacks) {
    const u32 off = interpretAddString(p, "shared");
    EXPECT_EQ(interpretStringRefs(p, off), 0);
    pushLong(p, off);
    pushShort(p, kTagHeapString);
    EXPECT_EQ(interpretStringRefs(p, off), 1);
    rpushLong(p, off);
    rpushShort(p, kTagHeapString);
    EXPECT_EQ(interpretStringRefs(p, off), 2);
    EXPECT_EQ(rpopShort(p), kTagHeapString);
    EXPECT_EQ(rpopLong(p), off);
    EXPECT_EQ(interpretStringRefs(p, off), 1);
    ScriptValue v = interpretPopArg(p);
    EXPECT_EQ(v.payload, off);
    EXPECT_EQ(interpretStringRefs(p, off), 0);
    // One release too many is reported with the text and leaves the count at 0. Going below would
    // wrap the 16-bit count to 65535, and compaction would then keep the block.
    interpretStringRelease(p, kTagHeapString, off);
    EXPECT_TRUE(debugHas("Reference count zero for shared!\n"));
    EXPECT_EQ(interpretStringRefs(p, off), 0);
}

// A value goes on as its long then its tag, and comes off as its tag then
// its long.
TEST_F(HeapTest, AValueComesOffTagFirst) {
    const u32 top = p->dataTop;
    pushLong(p, 0xA1B2C3D4u);
    pushShort(p, kTagFloat);
    pushLong(p, 7);
    pushShort(p, kTagInt);
    EXPECT_EQ(popShort(p), kTagInt);
    EXPECT_EQ(popLong(p), 7u);
    EXPECT_EQ(popShort(p), kTagFloat);
    EXPECT_EQ(popLong(p), 0xA1B2C3D4u);
    EXPECT_EQ(p->dataTop, top);
}

// The raw primitives: big-endian words and longs in a byte buffer, a stack
// top that moves by their size, and the stack errors at either end.
TEST_F(HeapTest, RawPrimitivesWorkOnBigEndianBytes) {
    std::vector<u8> buffer(kScriptStackSize, 0);
    u32 top = 0;
    pushShortStack(buffer.data(), &top, 0x1234);
    pushLongStack(buffer.data(), &top, 0xA1B2C3D4u);
    EXPECT_EQ(top, 6u);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 6),
              (std::vector<u8>{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(interpretGetShort(buffer.data(), 0), 0x1234);
    EXPECT_EQ(interpretGetLong(buffer.data(), 2), 0xA1B2C3D4u);
    EXPECT_EQ(interpretGetShort(buffer.data(), 1), 0x34A1);  // any offset
    interpretPutShort(buffer.data(), 0, 0xBEEF);
    interpretPutLong(buffer.data(), 2, 0x00000102u);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + 6),
              (std::vector<u8>{0xBE, 0xEF, 0x00, 0x00, 0x01, 0x02}));
    // The top is 6, so the word comes from bytes 4 and 5, the low half of the long just written
    // there.
    EXPECT_EQ(popShortStack(buffer.data(), &top), 0x0102);
    EXPECT_EQ(top, 4u);

    struct Case {
        const char* what;
        u32 top;
        void (*operation)(u8* buffer, u32* top);
        const char* message;
    };
    // Both pushes would end exactly at the end of the buffer and are still refused, so a push has
    // to leave room behind it. The pop fails because one byte is less than a word.
    const Case cases[] = {
        {"a word popped from one byte", 1, [](u8* b, u32* t) { popShortStack(b, t); },
         "\nStack underflow short.\n"},
        {"a word pushed at the end", kScriptStackSize - 2,
         [](u8* b, u32* t) { pushShortStack(b, t, 1); }, "pushShortStack: Stack overflow.\n"},
        {"a long pushed at the end", kScriptStackSize - 4,
         [](u8* b, u32* t) { pushLongStack(b, t, 1); }, "pushShortStack: Stack overflow.\n"},
    };
    for (const Case& c : cases) {
        clearDebug();
        u32 at = c.top;
        EXPECT_ANY_THROW(c.operation(buffer.data(), &at)) << c.what;
        // The check comes before any change: after the error the stack top must be where it was.
        EXPECT_EQ(at, c.top) << c.what;
        EXPECT_TRUE(debugHas(std::string("Error during execution: ") + c.message))
            << c.what << ": " << debugText();
    }
}

TEST_F(HeapTest, UnreferencedTextLivesUntilTheEndOfTheSlice) {
    // The concatenation is made, traced and dropped in one slice; its block
    // is freed when the slice ends and then reported as free space.
    ScriptProgram* q = start(".main\npush \"ab\"\npush \"cd\"\nadd\ndup\ntrace\npop\n.end\n");
    EXPECT_EQ(traces(), std::vector<std::string>{"h:abcd"});
    ASSERT_FALSE(q->stringHeap.empty());
    // Offset 4 is the first block. Its size is now -6, and a free block reports -1 references,
    // which sets it apart from a used block with none.
    EXPECT_LT(static_cast<i16>(loadBe16(q->stringHeap.data() + 4)), 0);
    EXPECT_EQ(interpretStringRefs(q, 4), -1);
    clearDebug();
    interpretDumpStrings();
    // One block of 6 bytes with its 4-byte header makes 10, which must agree with the stored
    // length. The program without a heap in the next check is p, which has interned nothing and
    // bears the same default name.
    EXPECT_TRUE(debugHas(
        "Program test.int\nFree space, length -6\nTotal length of heap 10, stored length 10\n"))
        << debugText();
    EXPECT_TRUE(debugHas("No string heap for program test.int\n"));
}

TEST_F(HeapTest, FreeBlocksAreReusedFirstFitAndSplit) {
    const u32 big = interpretAddString(p, std::string(40, 'x'));
    const u32 after = interpretAddString(p, "tail");
    interpretCompactStrings(p);  // both unreferenced: both freed
    EXPECT_EQ(blockSize(big), -42);
    // "hi" needs 4 bytes and goes into the first free block that is large enough, the one of 42.
    // The rest becomes a free block 8 bytes further on, and its own header costs 4 bytes, leaving
    // 42 - 4 - 4 = 34.
    const u32 small = interpretAddString(p, "hi");
    EXPECT_EQ(small, big);
    EXPECT_EQ(blockSize(small), 4);
    EXPECT_EQ(blockSize(small + 8), -(42 - 4 - 4));
    // A free block exactly the needed size is not reused.
    interpretCompactStrings(p);
    EXPECT_EQ(blockSize(after), -6);
    const u32 exact = interpretAddString(p, "tail");
    EXPECT_NE(exact, after);
}

// A merge also gains the second block's header, so these two would make 20000 + 4 + 20000 = 40004,
// more than a signed 16-bit size can hold. They stay separate, and the message gives the two parts
// as 20004 and 20000.
TEST_F(HeapTest, NeighbouringFreeBlocksMergeOnlyBelowTheSizeLimit) {
    const u32 a = interpretAddString(p, std::string(19999, 'a'));
    const u32 b = interpretAddString(p, std::string(19999, 'b'));
    interpretCompactStrings(p);
    EXPECT_EQ(blockSize(a), -20000);
    EXPECT_EQ(blockSize(b), -20000);
    clearDebug();
    interpretCompactStrings(p);
    EXPECT_TRUE(debugHas("merged string would be too long, size 20004 20000\n")) << debugText();
    EXPECT_EQ(blockSize(a), -20000);
    // Runs of free blocks coalesce a pair per walk.
    ScriptProgram* q = load(".main\n.end\n", "q.int");
    const u32 x = interpretAddString(q, "x1");
    const u32 y = interpretAddString(q, "y1");
    interpretAddString(q, "z1");
    interpretCompactStrings(q);  // all three freed, none merged yet
    EXPECT_EQ(static_cast<i16>(loadBe16(q->stringHeap.data() + x)), -4);
    interpretCompactStrings(q);  // the first two merge
    // 4 + 4 + 4 = 12, as y's header becomes part of the free space. The walk goes on behind the
    // merged pair, so z1 has to wait for the next compaction, which gives 12 + 4 + 4 = 20.
    EXPECT_EQ(static_cast<i16>(loadBe16(q->stringHeap.data() + x)), -12);
    EXPECT_EQ(interpretStringRefs(q, y), -1);
    interpretCompactStrings(q);  // then the third joins
    EXPECT_EQ(static_cast<i16>(loadBe16(q->stringHeap.data() + x)), -20);
    // q was loaded but not added to the interpreter, so the test still owns it.
    interpretFreeProgram(q);
}

// Each round doubles s, so the length soon passes the signed 16-bit size of a block. The script
// must then stop with an error and not store a size that reads as negative, which would mark the
// block as free.
TEST_F(HeapTest, AStringCannotOutgrowItsSizeField) {
    ScriptProgram* q = start(R"(
.global s = "0123456789012345678901234567890123456789012345678901234567890123456789"
.main
loop:
    get s
    get s
    add
    set s
    goto loop
.end
)");
    frames(10);
    EXPECT_TRUE(q->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Error during execution: String too long for the string heap"))
        << debugText();
}

TEST_F(HeapTest, StackHoldsAtMost682Values) {
    ScriptProgram* q = load(".main\nloop:\npush 1\ngoto loop\n.end\n", "q.int");
    interpretAddProgram(q);
    ScriptProgram* other = start(".main\nloop:\npush \"other\"\ntrace\ngoto loop\n.end\n", "o.int");
    // The loop has no way out, so the overflow is what ends this run. Each value takes 6 bytes, 4
    // for the long and 2 for the tag, and the refused push leaves the top at 682 * 6 = 4092.
    interpretRun(q, -1);
    EXPECT_EQ(q->dataTop, 682u * 6);
    EXPECT_TRUE(q->flags & kProgFailed);
    EXPECT_TRUE(debugHas("Error during execution: pushShortStack: Stack overflow.\n"));
    EXPECT_TRUE(debugHas("Current script: q.int, procedure (main)"));
    traces().clear();
    // The failure must stay with q: the other program keeps running, and with the old traces
    // cleared, whatever is found now was traced after the overflow.
    frames(2);
    EXPECT_FALSE(other->flags & kProgFailed);
    EXPECT_FALSE(traces().empty());
}

TEST_F(HeapTest, PopFromAnEmptyStackIsAnError) {
    ScriptProgram* q = start(".main\npop\n.end\n");
    EXPECT_TRUE(q->flags & kProgFailed);
    // A value comes off tag first, and the tag is a word, so the message names the short and not
    // the long.
    EXPECT_TRUE(debugHas("Error during execution: \nStack underflow short.\n"));
    ScriptProgram* r = start(".main\nreturn\n.end\n");
    EXPECT_TRUE(r->flags & kProgFailed);
}

}  // namespace

}  // namespace scripttest
