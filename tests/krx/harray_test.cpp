/*
 * Exercises arrays of texts reached through integer handles, and the sorted lists of file and
 * directory names. The array tests plug a small reference-counting pool into the array code, so
 * they can see how many texts are still held. Their fixture notes the tracked memory total before
 * a test and compares it after arrayReset, which makes each of them a leak check too. The list
 * tests build a directory tree in a temporary directory, open it as the database and compare the
 * names returned, order included.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/slist.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using testsupport::debugLog;

// A reference-counted pool like the game's: equal texts share an index.
struct FakePool {
    // Parallel to refs: the index handed out is the position in both vectors. Entries are not
    // removed, so an index stays valid for the life of the pool.
    std::vector<std::string> texts;
    std::vector<int> refs;
    // Only entries still referenced are shared. A text whose count fell to 0 gets a new entry: add
    // "a" gives 0, and after its release, adding "a" again gives 1. A stale index therefore does
    // not come back to life.
    int add(const char* t) {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (refs[i] > 0 && texts[i] == t) {
                ++refs[i];
                return static_cast<int>(i);
            }
        }
        texts.push_back(t);
        refs.push_back(1);
        return static_cast<int>(texts.size() - 1);
    }
    // Counts distinct texts still in use, not references: one text held by two arrays counts once.
    int live() const {
        int n = 0;
        for (int r : refs) n += r > 0;
        return n;
    }
};
FakePool g_pool;
// The three functions add a text, look one up and give one reference back. They capture nothing
// and work on g_pool, so SetUp can replace the pool's contents while this table stays the same.
const ArrayStringPool kPool{
    [](const char* t) { return g_pool.add(t); },
    [](int i) {
        // at() throws on an index that was never handed out, and a text already released reads as
        // null, so wrong indices from the array code show up in the tests.
        return g_pool.refs.at(static_cast<size_t>(i)) > 0
                   ? g_pool.texts[static_cast<size_t>(i)].c_str()
                   : nullptr;
    },
    [](int i) { --g_pool.refs.at(static_cast<size_t>(i)); },
};

class HarrayTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
        g_pool = FakePool{};
        arraySetStringPool(&kPool);
        // Taken before the test makes any array, so whatever the arrays allocate must be gone
        // again at TearDown.
        start = trackedGetTotal();
    }
    void TearDown() override {
        arrayReset();  // frees every array, so the tracked total is back where it started
        EXPECT_EQ(trackedGetTotal(), start);
        ModuleTest::TearDown();
    }
    // Turns the result into a string so that EXPECT_EQ compares characters and not addresses; null
    // gets a visible form because a std::string must not be built from it.
    static std::string text(const char* p) { return p ? p : "(null)"; }
    i64 start = 0;
};

TEST_F(HarrayTest, AddsQueriesAndSetsElements) {
    int h = arrayNew();
    EXPECT_EQ(h, 0);
    EXPECT_EQ(arrayAdd(h, "alpha"), 0);
    // A null text still takes up an index and counts as an element, so "gamma" lands at 2 and the
    // array reports 3.
    EXPECT_EQ(arrayAdd(h, nullptr), 1);
    EXPECT_EQ(arrayAdd(h, "gamma"), 2);
    EXPECT_EQ(arrayGetNumElements(h), 3);
    EXPECT_EQ(text(arrayQueryElement(h, 0)), "alpha");
    EXPECT_EQ(arrayQueryElement(h, 1), nullptr);
    EXPECT_EQ(debugLog(), "");  // an empty element is no error
    EXPECT_EQ(arraySetElement(h, 1, "beta"), 0);
    EXPECT_EQ(text(arrayQueryElement(h, 1)), "beta");
    // Setting an element to its own text keeps it.
    EXPECT_EQ(arraySetElement(h, 1, arrayQueryElement(h, 1)), 0);
    EXPECT_EQ(text(arrayQueryElement(h, 1)), "beta");
    EXPECT_EQ(arraySetElement(h, 0, nullptr), 0);
    EXPECT_EQ(arrayQueryElement(h, 0), nullptr);
    // Three texts went in; setting element 0 to null released "alpha", which leaves "beta" and
    // "gamma".
    EXPECT_EQ(g_pool.live(), 2);
}

TEST_F(HarrayTest, RefusesBadHandlesAndIndices) {
    int h = arrayNew();
    for (const char* t : {"a", "b", "c"}) arrayAdd(h, t);
    struct Case {
        const char* what;
        int result;
        int expected;
        const char* message;
    };
    // The calls run while this table is built, in the order written, so the log already holds all
    // the messages when the loop starts. That is why the loop searches the log instead of
    // comparing it whole. With one array at handle 0, handle 1 is the first unknown one.
    const Case cases[] = {
        {"set past the end", arraySetElement(h, 3, "x"), -1,
         "setSubArray: error subindex 3 doesn't exist at handle 0.\n"},
        {"set negative index", arraySetElement(h, -1, "x"), -1,
         "setSubArray: error subindex -1 doesn't exist at handle 0.\n"},
        {"set unknown handle", arraySetElement(5, 0, "x"), -1,
         "arraySetElement: Error handle greater than total handles.\n"},
        {"set negative handle", arraySetElement(-1, 0, "x"), -1,
         "arraySetElement: Error handle greater than total handles.\n"},
        {"add unknown handle", arrayAdd(1, "x"), -1,
         "arrayAdd: Error handle greater than total handles.\n"},
        {"add negative handle", arrayAdd(-2, "x"), -1,
         "arrayAdd: Error handle greater than total handles.\n"},
        {"count of unknown handle", arrayGetNumElements(7), -1,
         "arrayGetNumElements: Error handle greater than total handles.\n"},
        {"count of negative handle", arrayGetNumElements(-1), -1,
         "arrayGetNumElements: Error handle greater than total handles.\n"},
        {"clear unknown handle", arrayClear(9), -1,
         "arrayClear: Error handle greater than total handles.\n"},
        {"free negative handle", arrayFree(-1), -1,
         "arrayFree: Error handle greater than total handles.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
        EXPECT_NE(debugLog().find(c.message), std::string::npos) << c.what;
    }
    // Emptied so that the next check can compare the whole log with a single message.
    debugLog().clear();
    // Null is also the answer for an empty element, so only the log line tells a bad index from
    // one.
    EXPECT_EQ(arrayQueryElement(h, 3), nullptr);
    EXPECT_EQ(debugLog(), "queryElement: error subindex 3 doesn't exist at handle 0.\n");
    EXPECT_EQ(arrayQueryElement(h, -1), nullptr);
    EXPECT_EQ(arrayQueryElement(-1, 0), nullptr);
    EXPECT_EQ(arrayQueryElement(99, 0), nullptr);
    EXPECT_EQ(arrayGetNumElements(h), 3);  // nothing changed
    EXPECT_EQ(text(arrayQueryElement(h, 2)), "c");
}

TEST_F(HarrayTest, HandlesAreReusedAndTextsShared) {
    int a = arrayNew(), b = arrayNew(), c = arrayNew();
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
    arrayAdd(a, "shared");
    arrayAdd(b, "shared");
    EXPECT_EQ(g_pool.live(), 1);
    // Clearing gives back this array's reference but keeps the handle, so the count is 0 and b
    // still reads "shared". After arrayFree the handle itself is unknown and the same query gives
    // -1.
    EXPECT_EQ(arrayClear(a), 0);
    EXPECT_EQ(arrayGetNumElements(a), 0);
    EXPECT_EQ(text(arrayQueryElement(b, 0)), "shared");
    EXPECT_EQ(arrayFree(a), 0);
    EXPECT_EQ(arrayGetNumElements(a), -1);
    EXPECT_EQ(arrayAdd(a, "x"), -1);
    EXPECT_EQ(arrayNew(), 0);  // the freed handle again
    // Handles 1 and 2 are still in use and 0 has just been taken again, so a new number is needed.
    EXPECT_EQ(arrayNew(), 3);
}

TEST_F(HarrayTest, NumberingContinuesAfterFreeAll) {
    // Makes handles 0 to 3, all sharing one pool text with four references; live() reaches 0 below
    // only if every one of them is given back.
    for (int i = 0; i < 4; ++i) arrayAdd(arrayNew(), "t");
    arrayFreeAll();
    EXPECT_EQ(g_pool.live(), 0);
    EXPECT_EQ(arrayGetNumElements(0), -1);
    int h = arrayNew();
    // Not 0, although every array is gone: the first handle after arrayFreeAll is one past the
    // four used before, and only then are the old numbers given out from the lowest.
    EXPECT_EQ(h, 4);
    EXPECT_EQ(arrayAdd(h, "after"), 0);
    EXPECT_EQ(text(arrayQueryElement(h, 0)), "after");
    EXPECT_EQ(arrayNew(), 0);  // the old handles are free again
    EXPECT_EQ(arrayNew(), 1);
}

class FileListTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The patterns in the tests are relative, so the temporary directory has to be the current
        // one. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        for (const char* n :
             {"zeta.sys", "Alpha.sys", "beta.sys", "Gamma.SYS", "_under.sys", "x.txt"})
            tmp.write(std::string("systems/") + n, "s");
        for (const char* d : {"b", "A", "c", "B2"}) tmp.mkdir(std::string("systems/") + d);
        ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
    }
    testsupport::TempDir tmp;
};

TEST_F(FileListTest, SortsNamesByteWise) {
    struct Case {
        bool directories;
        const char* pattern;
        std::vector<std::string> expected;
    };
    // Upper-case letters come before the underscore and that before lower-case ones, so Gamma.SYS
    // precedes _under.sys and beta.sys, and B2 precedes b. Gamma.SYS is also matched by *.sys, so
    // the pattern ignores case while the sorting does not.
    const Case cases[] = {
        {false, "systems\\*.sys", {"Alpha.sys", "Gamma.SYS", "_under.sys", "beta.sys", "zeta.sys"}},
        {false, "systems\\*.txt", {"x.txt"}},
        {false, "systems\\*.none", {}},
        {true, "systems", {"A", "B2", "b", "c"}},
        {true, "nothing", {}},
    };
    for (const Case& c : cases) {
        int count = -1;
        char** names = c.directories ? fileListDirectories(c.pattern, &count)
                                     : fileListFiles(c.pattern, &count);
        std::vector<std::string> got;
        for (int i = 0; i < count; ++i) got.push_back(names[i]);
        EXPECT_EQ(got, c.expected) << c.pattern;
        // An empty result is a null list, not an empty one. It is still passed to the matching
        // free function below, so both of those have to accept null.
        EXPECT_EQ(names == nullptr, c.expected.empty()) << c.pattern;
        if (c.directories) {
            fileListFreeDirectories(names);
        } else {
            fileListFree(names);
        }
    }
    const char* x = "a";
    const char* y = "\xE9";
    // The comparison takes the addresses of the two pointers, as a qsort callback does. As
    // unsigned bytes, 'a' is 97 and 0xE9 is 233; read as signed, 0xE9 would be -23 and sort first.
    EXPECT_LT(fileListCompare(&x, &y), 0);  // unsigned bytes
}

}  // namespace
