/*
 * Builds a ship's conditions from text lines and evaluates them against the health of its
 * resources and systems. The lines are in postfix order: a comparison pushes a leaf on the
 * condition's stack, "and" or "or" joins the top two entries into one node, and "end" makes the
 * single remaining entry the root. AIConditionHolds evaluates the tree from that root, and
 * FreeAICondition deletes whatever stack and tree there are. Every node also enters itself in one
 * global list and count while it lives.
 */
#include "ship/core/condition.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// The list and count of live nodes, kept solely by the RInstruction constructor and destructor.
// The list does not own the nodes.
struct ConditionState {
    RInstruction* head = nullptr;
    int count = 0;
};

ConditionState g_condition;

// Equality has no tolerance: a system with damage 1 of 2 has health 0.5 and equals a parsed "0.5"
// exactly. An unknown operator makes the comparison false.
bool compare(double level, int op, double value) {
    switch (op) {
        case kCondGreaterEqual:
            return level >= value;
        case kCondLessEqual:
            return level <= value;
        case kCondGreater:
            return level > value;
        case kCondLess:
            return level < value;
        case kCondEqual:
            return level == value;
        default:
            return false;
    }
}

int operatorOf(const std::string& word) {
    if (word == ">=") return kCondGreaterEqual;
    if (word == "<=") return kCondLessEqual;
    if (word == ">") return kCondGreater;
    if (word == "<") return kCondLess;
    if (word == "=" || word == "==") return kCondEqual;
    // Callers take any negative result as unknown, so the operator constants must not be negative.
    return -1;
}

// The comparison's text form; operator 4 prints as "<", as it always has.
const char* operatorText(int op) {
    switch (op) {
        case kCondGreaterEqual:
            return ">=";
        case kCondLessEqual:
            return "<=";
        case kCondGreater:
            return ">";
        case kCondLess:
        case kCondEqual:
            return "<";
        default:
            return nullptr;
    }
}

// "%*s" with an empty string prints just the indent as blanks.
void printLeaf(int indent, const char* what, const char* name, int op, double value) {
    const char* text = operatorText(op);
    if (text)
        debug_printf("%*s%s %s %s %f\n", indent, "", what, name, text, value);
    else
        debug_printf("%*s%s %s UNRECOGNIZED OP %f\n", indent, "", what, name, value);
}

const char* shipName(const ShipRecord* ship) { return ship ? ship->name : ""; }

// Takes over the instruction: it ends up either on the stack or deleted.
void push(AICondition* condition, RInstruction* instruction) {
    if (condition->depth >= kConditionStackSize) {
        delete instruction;  // a full stack drops it
        return;
    }
    condition->stack[condition->depth++] = instruction;
}

// Deletes the entries below depth with their subtrees. The null stack left behind marks the
// condition as finished, which the other steps test for.
void freeStack(AICondition* condition) {
    if (!condition->stack) return;
    for (int i = 0; i < condition->depth; ++i) delete condition->stack[i];
    delete[] condition->stack;
    condition->stack = nullptr;
    condition->depth = 0;
}

AICondition* newCondition(ShipRecord* ship) {
    auto* condition = new AICondition{};
    // The array is not filled in; only entries below depth may be read.
    condition->stack = new RInstruction*[kConditionStackSize];
    condition->ship = ship;
    return condition;
}

// "%s %s %f": a name, an operator word and a number.
bool readComparison(const char* line, std::string& name, std::string& op, double& value) {
    std::istringstream in(line);
    std::string number;
    // Blanks separate the three words, so a name with a blank is written with an underscore, as in
    // "Tractor_Beam < 0.5". One-word lines such as "end" fail here and are then tried as keywords.
    if (!(in >> name >> op >> number)) return false;
    // "%f" reads a float; the instruction keeps it as a double.
    char* end = nullptr;
    value = std::strtof(number.c_str(), &end);
    // Some leading part of the word must be a number: "0.5x" reads as 0.5, "half" is refused.
    return end != number.c_str();
}

// Pushes one leaf, or nothing at all when the name or operator is unknown; a later "and" or "or"
// then finds one entry fewer.
void comparison(ShipRecord* ship, AICondition* condition, std::string name, const std::string& op,
                double value) {
    UnderscoreToBlank(name);
    // After its "end" a condition has no stack: no block is in progress.
    if (!condition || !condition->stack) {
        debug_printf("(1) AI instruction pointer unexpectedly 0!\n");
        return;
    }
    ShipResource* resource = shipFindResource(ship, name.c_str());
    // A resource takes precedence: a system is looked up only when no resource has the name.
    ShipSystem* system = resource ? nullptr : shipFindSystem(ship, name.c_str());
    if (!resource && !system) {
        debug_printf("Resource/system %s not found for %s's flee condition\n", name.c_str(),
                     shipName(ship));
        return;
    }
    const int code = operatorOf(op);
    if (code < 0) {
        debug_printf("Operation %s not recognized for %s's flee condition\n", op.c_str(),
                     shipName(ship));
        return;
    }
    if (resource)
        push(condition, new RResourceInstruction(resource, code, value));
    else
        push(condition, new RSystemInstruction(system, code, value));
}

void end(AICondition* condition) {
    if (!condition) {
        debug_printf("(2) AI instruction pointer unexpectedly 0!\n");
        return;
    }
    if (condition->depth == 1) {
        condition->root = condition->stack[0];
        // Must come before freeStack, which would otherwise delete the node that has just become
        // the root.
        condition->depth = 0;
    } else if (condition->depth == 0) {
        debug_printf("Instruction stack empty at end of parsing for ship %s\n",
                     shipName(condition->ship));
    } else {
        debug_printf("Instruction stack has > 1 entries at end of parsing for ship %s\n",
                     shipName(condition->ship));
    }
    // Also runs after the two error cases: leftover entries are deleted and no root is set.
    freeStack(condition);
}

void join(AICondition* condition, int kind) {
    if (!condition) {
        debug_printf("(%d) AI instruction pointer unexpectedly 0!\n", kind == kCondAnd ? 3 : 4);
        return;
    }
    if (!condition->stack || condition->depth < 2) {
        debug_printf("Error : instruction stack for %s has < 2 entries for operation %d\n",
                     shipName(condition->ship), kind);
        return;
    }
    // The right side was pushed last and so comes off first. For "A", "B", "and" this keeps A on
    // the left, the order in which the node evaluates and prints.
    RInstruction* right = condition->stack[--condition->depth];
    RInstruction* left = condition->stack[--condition->depth];
    // Cannot find the stack full, as two entries have just been taken off.
    push(condition, new RLogicInstruction(kind, left, right));
}

}  // namespace

RInstruction::RInstruction() {
    IList<RInstruction>::pushFront(g_condition.head, this);
    ++g_condition.count;
}

RInstruction::~RInstruction() {
    IList<RInstruction>::unlink(g_condition.head, this);
    --g_condition.count;
}

int RInstruction::IsTrue(ShipRecord* /*ship*/) { return 0; }
void RInstruction::Print(int /*indent*/) {}

RResourceInstruction::RResourceInstruction(ShipResource* r, int o, double v)
    : resource(r), op(o), value(v) {}

int RResourceInstruction::IsTrue(ShipRecord* /*ship*/) {
    // Without a resource the leaf is false, whatever the operator.
    if (!resource) return 0;
    return compare(resource->health, op, value) ? 1 : 0;
}

void RResourceInstruction::Print(int indent) {
    printLeaf(indent, "Resource", resource ? resource->name : "", op, value);
}

RSystemInstruction::RSystemInstruction(ShipSystem* s, int o, double v)
    : system(s), op(o), value(v) {}

int RSystemInstruction::IsTrue(ShipRecord* /*ship*/) {
    if (!system) return 0;
    // With no usable capacity the health stays 0, so the division by zero is avoided and a test
    // such as "< 0.5" holds.
    double health = 0.0;
    if (system->capacity <= 0)
        debug_printf("ERROR: maxDamage <= 0 for %s (RSystemInstruction::IsTrue)\n", system->name);
    else
        health = 1.0 - static_cast<double>(system->damage) / static_cast<double>(system->capacity);
    return compare(health, op, value) ? 1 : 0;
}

void RSystemInstruction::Print(int indent) {
    printLeaf(indent, "System", system ? system->name : "", op, value);
}

RLogicInstruction::RLogicInstruction(int k, RInstruction* l, RInstruction* r)
    : kind(k), left(l), right(r) {}

// A joined node owns both sides, so deleting the root frees the whole tree.
RLogicInstruction::~RLogicInstruction() {
    delete left;
    delete right;
}

// A missing side counts as false: it makes an "and" false and leaves an "or" to the other side.
// The right side is evaluated only when the left has not settled the result.
int RLogicInstruction::IsTrue(ShipRecord* ship) {
    switch (kind) {
        case kCondAnd:
            return (left && left->IsTrue(ship) && right && right->IsTrue(ship)) ? 1 : 0;
        case kCondOr:
            return ((left && left->IsTrue(ship)) || (right && right->IsTrue(ship))) ? 1 : 0;
        default:
            return 0;
    }
}

void RLogicInstruction::Print(int indent) {
    const char* word = kind == kCondAnd ? "AND" : kind == kCondOr ? "OR" : "UNRECOGNIZED OP";
    debug_printf("%*s%s\n", indent, "", word);
    if (left) left->Print(indent + 2);
    if (right) right->Print(indent + 2);
}

// Feeds one line to the condition being built. The lines "begin", "Warp < 0.25", "Sensors <= 0.5",
// "or", "end" take the stack through depths 0, 1, 2 and 1, and the "or" node becomes the root.
// Keywords are matched without regard to case; blank lines and unknown words are ignored.
void ParseAIConditionLine(ShipRecord* ship, const char* line, AICondition** condition) {
    if (!line || !condition) return;
    std::string name, op;
    double value = 0.0;
    if (readComparison(line, name, op, value)) {
        comparison(ship, *condition, name, op, value);
        return;
    }
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return;
    if (host::equalNoCase(word.c_str(), "begin")) {
        if (*condition) {
            debug_printf("(1) AI instruction pointer unexpectedly NONZERO!\n");
            // An earlier condition is deleted before the new one takes its place; otherwise its
            // nodes would leak.
            FreeAICondition(*condition);
        }
        *condition = newCondition(ship);
    } else if (host::equalNoCase(word.c_str(), "end")) {
        end(*condition);
    } else if (host::equalNoCase(word.c_str(), "and")) {
        join(*condition, kCondAnd);
    } else if (host::equalNoCase(word.c_str(), "or")) {
        join(*condition, kCondOr);
    }
}

// False until an "end" has set the root, so a condition still being built does not hold.
bool AIConditionHolds(const AICondition* condition) {
    return condition && condition->root && condition->root->IsTrue(condition->ship) != 0;
}

// Works at any stage: before "end" the nodes are on the stack, afterwards under the root, and
// never in both. The caller's pointer is set to null, so a second call does nothing.
void FreeAICondition(AICondition*& condition) {
    if (!condition) return;
    freeStack(condition);
    delete condition->root;
    delete condition;
    condition = nullptr;
}

void FreeShipAIConditions(ShipRecord* ship) {
    if (!ship) return;
    FreeAICondition(ship->fleeWhen);
    FreeAICondition(ship->attackWhen);
}

// Changes the text in place, so it must be writable.
void UnderscoreToBlank(char* text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == '_') *text = ' ';
}

void UnderscoreToBlank(std::string& text) {
    for (char& c : text)
        if (c == '_') c = ' ';
}

// Counts leaves and joined nodes alike: two comparisons under one "or" make 3. It is back at 0
// once every condition is freed.
int conditionInstructionCount() { return g_condition.count; }

// Conditions belong to their ships, which free them; this only forgets the
// list.
void conditionReset() { g_condition = ConditionState{}; }
