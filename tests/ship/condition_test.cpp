// Ship conditions: the postfix blocks of a definition's FleeWhen and
// AttackWhen lines compiled into instruction trees, their evaluation, their
// messages and what they free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "ship/core/condition.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"

namespace {

using testsupport::debugLog;

// Gives each test a fresh ship "Raider" with three resources and two systems; "Engineering" is in
// both lists, so the order of the lookup shows. Lines go one by one through ParseAIConditionLine,
// which builds the condition behind ship->fleeWhen. The tests then inspect the tree, evaluate it
// against health and damage values they set, or read the captured debug log.
class Conditions : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testsupport::captureDebugOutput();
        ship = shipAlloc();
        copyTextField(ship->name, "Raider");
        for (const char* name : {"Shields", "Life Support", "Engineering"})
            shipAddResource(ship, resourceCreate(name, 100, 1.0f, 2, 0, nullptr, nullptr));
        for (const char* name : {"Engineering", "Helm"})
            shipAddSystem(ship, systemCreate(name, 10));
    }
    // The capture is unhooked before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override {
        debug_set_output(nullptr);
        ModuleTest::TearDown();
    }
    // The address of fleeWhen is passed, so "begin" can create or replace the condition. All state
    // between lines lives behind that pointer, which lets a test spread one block over several
    // calls.
    void parse(const std::vector<const char*>& lines) {
        for (const char* line : lines) ParseAIConditionLine(ship, line, &ship->fleeWhen);
    }
    bool logHas(const std::string& text) const { return testsupport::debugLogHas(text); }
    // Returns a reference so that tests can assign to it. The lookup is not checked: the name must
    // be one of the ship's resources.
    float& health(const char* name) { return shipFindResource(ship, name)->health; }

    ShipRecord* ship = nullptr;
};

TEST_F(Conditions, TheFiveLineExampleIsAnOrOfTwoComparisons) {
    // Each comparison is pushed on the stack, "or" replaces the top two entries by one node, and
    // "end" takes the single entry left as the root. The underscore keeps a two-word name in one
    // piece, since blanks part name, operator and number.
    parse({"begin", "Shields < 0.25", "Life_Support <= 0.5", "or", "end"});
    ASSERT_NE(ship->fleeWhen, nullptr);
    auto* root = dynamic_cast<RLogicInstruction*>(ship->fleeWhen->root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, kCondOr);
    // The entry pushed first becomes the left operand.
    auto* left = dynamic_cast<RResourceInstruction*>(root->left);
    auto* right = dynamic_cast<RResourceInstruction*>(root->right);
    ASSERT_TRUE(left && right);
    EXPECT_STREQ(left->resource->name, "Shields");
    EXPECT_EQ(left->op, kCondLess);
    EXPECT_EQ(right->resource, shipFindResource(ship, "Life Support"));
    EXPECT_EQ(right->op, kCondLessEqual);
    EXPECT_EQ(ship->fleeWhen->stack, nullptr);  // freed at "end"

    struct Case {
        float shields, life;
        bool holds;
    };
    // The last row sits on both edges: 0.25 is not below 0.25, and 0.51 is just over the 0.5 that
    // "<=" still accepts in the row before.
    const Case cases[] = {
        {1.0f, 1.0f, false}, {0.2f, 1.0f, true}, {1.0f, 0.5f, true}, {0.25f, 0.51f, false}};
    for (const Case& c : cases) {
        health("Shields") = c.shields;
        health("Life Support") = c.life;
        EXPECT_EQ(AIConditionHolds(ship->fleeWhen), c.holds) << c.shields << " " << c.life;
    }
    // The log is compared whole below, so anything printed earlier has to go first.
    debugLog().clear();
    root->Print(1);
    EXPECT_EQ(debugLog(),
              " OR\n   Resource Shields < 0.250000\n   Resource Life Support <= 0.500000\n");
}

TEST_F(Conditions, ComparisonsAsATable) {
    struct Case {
        const char* name;
        const char* line;
        float level;  // the Shields' health, or the Helm's 1 - damage / 10
        bool holds;
    };
    // No tolerance is applied: 0.5000001f is a different float from 0.5f, so "==" fails.
    const Case cases[] = {
        {">= at the value", "Shields >= 0.5", 0.5f, true},
        {"> at the value", "Shields > 0.5", 0.5f, false},
        {"= below", "Shields = 0.5", 0.4f, false},
        {"== exact", "Shields == 0.5", 0.5f, true},
        {"== a hair off", "Shields == 0.5", 0.5000001f, false},
        {"a system", "Helm < 0.75", 0.7f, true},
        {"a system above", "Helm < 0.75", 0.8f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        health("Shields") = c.level;
        // The Helm has a capacity of 10. Adding 0.5 rounds before the cast cuts: 1 - 0.8f is
        // slightly under 0.2, and its product with 10 would be cut to 1 instead of 2.
        shipFindSystem(ship, "Helm")->damage = static_cast<i32>((1.0f - c.level) * 10.0f + 0.5f);
        parse({"begin", c.line, "end"});
        EXPECT_EQ(AIConditionHolds(ship->fleeWhen), c.holds);
        // Without this the "begin" of the next row would find a condition still there and report
        // it.
        FreeShipAIConditions(ship);
    }
}

TEST_F(Conditions, TheNumberIsReadInSinglePrecision) {
    // "%f" reads a float: a health of 0.1f equals the value 0.1, and 0.3f is
    // not above 0.3.
    health("Shields") = 0.1f;
    parse({"begin", "Shields == 0.1", "end"});
    EXPECT_TRUE(AIConditionHolds(ship->fleeWhen));
    FreeShipAIConditions(ship);
    health("Shields") = 0.3f;
    // 0.3f is about 0.300000012, above the double 0.3, so a number kept in double precision would
    // make "<=" false here.
    parse({"begin", "Shields <= 0.3", "end"});
    EXPECT_TRUE(AIConditionHolds(ship->fleeWhen));
}

TEST_F(Conditions, AComparisonAfterTheEndHasNoBlockToJoin) {
    // "end" keeps the condition but frees its stack, so the three late lines must be turned away
    // for the missing stack, not for a missing condition.
    parse({"begin", "Shields < 1", "end", "Shields < 0.5", "and", "or"});
    EXPECT_TRUE(logHas("(1) AI instruction pointer unexpectedly 0!\n")) << debugLog();
    ASSERT_NE(ship->fleeWhen, nullptr);
    auto* root = dynamic_cast<RResourceInstruction*>(ship->fleeWhen->root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->value, 1.0);
    // One instruction is the root of the finished block; the rejected comparison has left nothing
    // allocated.
    EXPECT_EQ(conditionInstructionCount(), 1);
}

TEST_F(Conditions, AResourceIsFoundBeforeASystem) {
    parse({"begin", "Engineering >= 1", "end"});
    EXPECT_NE(dynamic_cast<RResourceInstruction*>(ship->fleeWhen->root), nullptr);
}

TEST_F(Conditions, ASystemWithoutCapacityCountsAsDestroyed) {
    ShipSystem* helm = shipFindSystem(ship, "Helm");
    // A capacity of 0 cannot be divided by. The level is taken as 0, so "<= 0" holds, and the
    // message comes from the evaluation, not from parsing.
    helm->capacity = 0;
    parse({"begin", "Helm <= 0", "end"});
    EXPECT_TRUE(AIConditionHolds(ship->fleeWhen));
    EXPECT_TRUE(logHas("ERROR: maxDamage <= 0 for Helm (RSystemInstruction::IsTrue)\n"));
}

TEST_F(Conditions, MalformedBlocksAreReportedAndLeaveNoRoot) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* message;
        bool root;
    };
    // Only "and with one entry" ends with a root: the operation is refused but its operand stays
    // on the stack, so "end" finds exactly one entry. A comparison with an unknown name or
    // operator pushes nothing.
    const Case cases[] = {
        {"begin, then end",
         {"begin", "end"},
         "Instruction stack empty at end of parsing for ship Raider\n",
         false},
        {"and with one entry",
         {"begin", "Shields < 1", "and", "end"},
         "Error : instruction stack for Raider has < 2 entries for operation 0\n",
         true},
        {"two left at the end",
         {"begin", "Shields < 1", "Helm < 1", "end"},
         "Instruction stack has > 1 entries at end of parsing for ship Raider\n",
         false},
        {"a comparison before begin",
         {"Shields < 1"},
         "(1) AI instruction pointer unexpectedly 0!\n",
         false},
        {"end before begin", {"end"}, "(2) AI instruction pointer unexpectedly 0!\n", false},
        {"and before begin", {"and"}, "(3) AI instruction pointer unexpectedly 0!\n", false},
        {"or before begin", {"OR"}, "(4) AI instruction pointer unexpectedly 0!\n", false},
        {"unknown name",
         {"begin", "Warp < 1", "end"},
         "Resource/system Warp not found for Raider's flee condition\n",
         false},
        {"unknown operator",
         {"begin", "Shields != 1", "end"},
         "Operation != not recognized for Raider's flee condition\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debugLog().clear();
        parse(c.lines);
        EXPECT_TRUE(logHas(c.message)) << debugLog();
        // Without a "begin" there may be no condition at all, so the pointer is tested before its
        // root.
        EXPECT_EQ(ship->fleeWhen && ship->fleeWhen->root, c.root);
        FreeShipAIConditions(ship);
        EXPECT_EQ(conditionInstructionCount(), 0);
    }
}

TEST_F(Conditions, NothingIsLeftBehind) {
    // A second begin frees the condition it replaces.
    parse({"begin", "Shields < 1", "Helm < 1"});
    // No "end" has come yet: the count includes instructions that are only on the stack.
    EXPECT_EQ(conditionInstructionCount(), 2);
    parse({"begin"});
    EXPECT_TRUE(logHas("(1) AI instruction pointer unexpectedly NONZERO!\n"));
    EXPECT_EQ(conditionInstructionCount(), 0);
    // A full stack drops (and frees) the 33rd instruction.
    for (int i = 0; i < 33; ++i) parse({"Shields < 1"});
    EXPECT_EQ(conditionInstructionCount(), kConditionStackSize);
    parse({"end"});  // more than one: all freed
    EXPECT_EQ(conditionInstructionCount(), 0);
    // Both conditions go with the ship.
    parse({"begin", "Shields < 1", "end"});
    ParseAIConditionLine(ship, "begin", &ship->attackWhen);
    ParseAIConditionLine(ship, "Helm < 1", &ship->attackWhen);
    // One is the root of the finished flee condition, the other still lies on the open stack of
    // attackWhen, which never got its "end". Freeing has to reach both places.
    EXPECT_EQ(conditionInstructionCount(), 2);
    FreeShipAIConditions(ship);
    EXPECT_EQ(ship->fleeWhen, nullptr);
    EXPECT_EQ(ship->attackWhen, nullptr);
    EXPECT_EQ(conditionInstructionCount(), 0);
}

TEST(ConditionText, UnderscoresBecomeBlanks) {
    // An array, not a pointer to a literal, because the text is changed in place. Each underscore
    // gives one blank, so the length stays the same.
    char text[] = "Life_Support__x";
    UnderscoreToBlank(text);
    EXPECT_STREQ(text, "Life Support  x");
}

}  // namespace
