/*
 * Tests the reference-counted variables that processes work on and the lists that share them. A
 * variable is a cell taken from a pool, or newly allocated when the pool is empty; it goes back
 * when it is released or when the last list holding it is destroyed. Lists answer a read of the
 * wrong index or type with a zero value, but throw on a write outside their range. The cell and
 * list counts are global, so tests that compare them exactly rely on a fresh start.
 */
#include "ai/kernel/procvar.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_test_support.h"
#include "ai/kernel/aikernel.h"

namespace {

using aitest::intVar;

class ProcvarTest : public aitest::AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        aiKernelInit();
    }
};

TEST_F(ProcvarTest, ThePoolHoldsAtMost256Cells) {
    std::vector<RRSVar*> vars;
    // One more than the pool can hold, all in use at once, so that the last release meets a full
    // pool.
    for (int i = 0; i < kVarPoolSize + 1; ++i) vars.push_back(RRSVar::New());
    EXPECT_EQ(procvarCellCount(), kVarPoolSize + 1);
    for (RRSVar* var : vars) RRSVar::Release(var);
    // The 257th release found the pool full and freed its cell.
    EXPECT_EQ(procvarPooledCount(), kVarPoolSize);
    // Pooled cells are still counted as existing: 257 were made, one was freed and 256 wait in the
    // pool.
    EXPECT_EQ(procvarCellCount(), kVarPoolSize);
    RRSVar::DestroyPool();
    EXPECT_EQ(procvarCellCount(), 0);
    // Without the pool every release frees.
    RRSVar::Release(RRSVar::New());
    EXPECT_EQ(procvarPooledCount(), 0);
    EXPECT_EQ(procvarCellCount(), 0);
}

TEST_F(ProcvarTest, RecycledCellsKeepTheirSerialNumbers) {
    RRSVar* a = RRSVar::New();
    RRSVar* b = RRSVar::New();
    const u32 serialA = a->serial;
    EXPECT_EQ(b->serial, serialA + 1);
    // Changes the type before the release, so the check of the tag below proves that New resets it
    // to an integer.
    a->SetDouble(2.5);
    RRSVar::Release(a);
    RRSVar* again = RRSVar::New();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->serial, serialA);
    EXPECT_EQ(again->tag, kVarInt);
    EXPECT_EQ(again->refs, 0);
    RRSVar* fresh = RRSVar::New();
    // The pool is empty again, so this cell is new. It follows b directly, which shows that
    // reusing a took no new number.
    EXPECT_EQ(fresh->serial, serialA + 2);
    // a is not listed because again is the same cell; releasing both would release it twice.
    for (RRSVar* var : {b, again, fresh}) RRSVar::Release(var);
}

TEST_F(ProcvarTest, SharedVariablesGoWithTheirLastList) {
    RRSVar* shared = intVar(7);
    // Written before the lists exist and read through the second one after the first is gone, to
    // show that the value survives.
    shared->SetPoint(Vector3d(1, 2, 3));
    auto first = std::make_unique<RRSVarList>(shared, intVar(1));
    auto second = std::make_unique<RRSVarList>(intVar(2), shared);
    EXPECT_EQ(shared->refs, 2);
    first.reset();
    EXPECT_EQ(shared->refs, 1);
    EXPECT_EQ(second->GetVector3(1), Vector3d(1, 2, 3));
    const int pooled = procvarPooledCount();
    second.reset();
    // Two cells come back: the list's own variable and the shared one, whose last reference this
    // was.
    EXPECT_EQ(procvarPooledCount(), pooled + 2);
    EXPECT_EQ(procvarListCount(), 0);
}

TEST_F(ProcvarTest, ACopySharesTheSameVariablesInOrder) {
    std::vector<RRSVar*> vars;
    for (int i = 0; i < 9; ++i) vars.push_back(intVar(i));
    RRSVarList list(vars[0], vars[1], vars[2], vars[3], vars[4], vars[5], vars[6], vars[7],
                    vars[8]);
    RRSVarList copy = list.Copy();
    ASSERT_EQ(copy.Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(copy.Var(i), vars[i]);
        EXPECT_EQ(vars[i]->refs, 2);
    }
    // Nine variables with two references each, one from the list and one from its copy.
    EXPECT_EQ(copy.SumRefCounts(), 18);
    EXPECT_EQ(RRSVarList().Copy().Count(), 0);
}

TEST_F(ProcvarTest, ReadsAndWritesOutsideTheList) {
    RRSVarList list(intVar(1), intVar(2), intVar(3), intVar(4), intVar(5));
    struct Case {
        int index;
        bool inside;
    };
    // The list has five elements, so 0 and 4 are its ends and -1 and 5 lie just outside.
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{4, true}, Case{5, false}}) {
        if (c.inside) {
            EXPECT_EQ(list.SetInt(c.index, 42), 42) << c.index;
            EXPECT_EQ(list.GetInt(c.index), 42) << c.index;
            // The same variable held an integer a moment ago; writing changes its type, and the
            // write returns the stored value.
            EXPECT_EQ(list.SetDouble(c.index, -1.5), -1.5) << c.index;
            EXPECT_EQ(list.GetDouble(c.index), -1.5) << c.index;
        } else {
            EXPECT_THROW(list.SetInt(c.index, 1), RRSVarList::IndexOutOfRange) << c.index;
            EXPECT_THROW(list.SetDouble(c.index, 1.0), RRSVarList::IndexOutOfRange) << c.index;
            EXPECT_EQ(list.GetInt(c.index), 0) << c.index;
            EXPECT_EQ(list.GetDouble(c.index), 0.0) << c.index;
            EXPECT_EQ(list.GetVector3(c.index), Vector3d()) << c.index;
            EXPECT_EQ(list.GetPointer(c.index), nullptr) << c.index;
        }
    }
}

TEST_F(ProcvarTest, ValuesAreReadOnlyAsTheirType) {
    RRSVar* point = RRSVar::New();
    point->SetPoint(Vector3d(1, 2, 3));
    RRSVar* pointer = RRSVar::New();
    int target = 0;
    pointer->SetPointer(&target);
    RRSVar* matrix = RRSVar::New();
    matrix->SetMatrix(Matrix3d().SetIdentity());
    RRSVar* block = RRSVar::New();
    // Writes the last of the 64 bytes, so that a block allocated too short can be caught by a
    // memory checker.
    block->SetBlock(64)[63] = 1;
    RRSVarList list(point, pointer, matrix, block, intVar(9));
    EXPECT_EQ(list.GetVector3(0), Vector3d(1, 2, 3));
    Vector3d out(9, 9, 9);
    // On a variable that is not a point, GetPoint leaves the caller's vector untouched, while
    // GetVector3 returns zero.
    list.GetPoint(1, out);
    EXPECT_EQ(out, Vector3d(9, 9, 9));
    list.GetPoint(0, out);
    EXPECT_EQ(out, Vector3d(1, 2, 3));
    // Anything but a point reads as the zero vector, anything but a
    // pointer as null; the pointer keeps all its bits.
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(list.GetVector3(i), Vector3d()) << i;
    EXPECT_EQ(list.GetPointer(1), &target);
    EXPECT_EQ(list.GetPointer(4), nullptr);
    // Writing an integer over a matrix's variable keeps the matrix owned.
    list.SetInt(2, 5);
    EXPECT_EQ(list.GetInt(2), 5);
    EXPECT_EQ(list.SetDouble(2, 0.75), 0.75);
}

TEST_F(ProcvarTest, NullElementsAreReportedAndSkipped) {
    { RRSVarList list(intVar(1), static_cast<RRSVar*>(nullptr)); }
    // The list above lives in its own block, so anything it reports while being destroyed is
    // logged before these checks.
    EXPECT_TRUE(logged("Bad RRSVar in RRSVarList!\n"));
    EXPECT_TRUE(logged("Zero pointer to RRSVar in RRSVarList!\n"));
}

TEST_F(ProcvarTest, BuildCountsNetVariablesTakenIntoUse) {
    RRSVar::Release(RRSVar::New());  // one cell in the pool
    // The variable taken and given back above adds nothing to the count.
    EXPECT_EQ(CountPlanBuildVars(0), 0);
    RRSVarList list(RRSVar::New(), RRSVar::New(), RRSVar::New());
    EXPECT_EQ(CountPlanBuildVars(1), 3);  // one from the pool, two new
}

}  // namespace
