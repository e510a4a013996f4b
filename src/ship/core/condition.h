// Ship conditions: the flee and attack conditions of a ship definition,
// written in postfix over the ship's resources and systems ("begin",
// comparisons such as "Shields < 0.25", "and", "or", "end") and compiled
// line by line into a small tree of condition instructions. The plan
// library evaluates the trees.
#pragma once

#include <string>

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;

// Comparison operators, with the words a condition line may use.
constexpr int kCondGreaterEqual = 0;  // ">="
constexpr int kCondLessEqual = 1;     // "<="
constexpr int kCondGreater = 2;       // ">"
constexpr int kCondLess = 3;          // "<"
constexpr int kCondEqual = 4;         // "=" or "=="
// Logic kinds.
constexpr int kCondAnd = 0;
constexpr int kCondOr = 1;

constexpr int kConditionStackSize = 32;

// Every instruction is in one global list from construction to destruction.
class RInstruction {
public:
    RInstruction();
    virtual ~RInstruction();
    RInstruction(const RInstruction&) = delete;
    RInstruction& operator=(const RInstruction&) = delete;

    virtual int IsTrue(ShipRecord* ship);
    // Writes the instruction on the debug channel, `indent` blanks first.
    virtual void Print(int indent);

    RInstruction* next = nullptr;
    RInstruction* prev = nullptr;
};

// The resource's efficiency (its health) against the value.
class RResourceInstruction : public RInstruction {
public:
    RResourceInstruction(ShipResource* resource, int op, double value);
    int IsTrue(ShipRecord* ship) override;
    void Print(int indent) override;

    ShipResource* resource;
    i32 op;
    double value;
};

// The system's health, 1 - damage / capacity (0 with a capacity of 0 or
// below), against the value.
class RSystemInstruction : public RInstruction {
public:
    RSystemInstruction(ShipSystem* system, int op, double value);
    int IsTrue(ShipRecord* ship) override;
    void Print(int indent) override;

    ShipSystem* system;
    i32 op;
    double value;
};

// AND or OR of two owned instructions, left first and only as far as needed.
class RLogicInstruction : public RInstruction {
public:
    RLogicInstruction(int kind, RInstruction* left, RInstruction* right);
    ~RLogicInstruction() override;
    int IsTrue(ShipRecord* ship) override;
    void Print(int indent) override;

    i32 kind;
    RInstruction* left;
    RInstruction* right;
};

// One condition of a ship: the stack while its block is parsed, then the
// root (none unless "end" left exactly one instruction).
struct AICondition {
    RInstruction** stack;  // kConditionStackSize entries while parsing, else null
    i32 depth;
    RInstruction* root;
    ShipRecord* ship;
};

// One line of a condition block; `condition` is &ship->fleeWhen or
// &ship->attackWhen. Bad lines are reported on the debug channel and
// skipped.
void ParseAIConditionLine(ShipRecord* ship, const char* line, AICondition** condition);
// True when the condition exists, has a root, and the root holds.
bool AIConditionHolds(const AICondition* condition);
// Deletes a condition with its tree and any stack left from parsing.
void FreeAICondition(AICondition*& condition);
// Deletes both conditions of the ship and clears the fields.
void FreeShipAIConditions(ShipRecord* ship);
// Every underscore becomes a blank, in place.
void UnderscoreToBlank(char* text);
void UnderscoreToBlank(std::string& text);

// Instructions alive (the global list), for tests.
int conditionInstructionCount();
// Forgets the list (tests; the ships free their conditions first).
void conditionReset();
