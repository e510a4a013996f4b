// Plan nodes: a plan is a tree of choice, sequence and leaf nodes. A
// choice node picks one child by learned utility and one AIRandom draw, a
// sequence runs its children in order, and a leaf makes a process tree and
// puts it into the agent's reactor, wrapped so that its end posts planner
// message 6. The planner then steps the plan again: the step walks down to
// the leaf that ended and, on the way back, lets the nearest node with
// something left to do start the next leaf. The root never finishes.
#pragma once

#include <initializer_list>
#include <string>

#include "ai/kernel/process.h"
#include "host/types.h"
#include "krx/core/ilist.h"

class RIA;
class RLearningInfo;
class RPlan;
class RPlanner;

// Makes the process tree of a node (none for nothing to run).
using ProcessFactory = RProcess* (*)(RIA* agent, RPlan* node);
// Makes the learning record of a node; the plan number keys its weights.
using LearningMaker = RLearningInfo* (*)(RIA* agent, RPlan* node, int planNumber);

constexpr i32 kPlanChoice = 0;
constexpr i32 kPlanSequence = 1;
constexpr i32 kPlanLeaf = 2;

// Flag bits set by RPlan::Applicability.
constexpr u32 kPlanSkip = 0x1;        // applicability 1
constexpr u32 kPlanTakeAtOnce = 0x2;  // applicability 2

class RPlan {
public:
    // A leaf.
    RPlan(const char* name, RIA* agent, LearningMaker maker, int planNumber,
          ProcessFactory factory);
    // A choice or sequence node; the children are linked in argument order
    // (only for those two types), each gaining a reference.
    RPlan(const char* name, i32 type, std::initializer_list<RPlan*> children, RIA* agent,
          LearningMaker maker, int planNumber, ProcessFactory factory);
    // Drops a reference to each child (deleting those that reach 0; a child
    // that other parents keep forgets this one as its parent), then
    // deactivates the node and deletes its learning record.
    virtual ~RPlan();
    RPlan(const RPlan&) = delete;
    RPlan& operator=(const RPlan&) = delete;

    // The node's utility from its learning record with the agent's weights;
    // 0.0 with a message without a record or an agent.
    virtual double Utility();
    // At deactivation: stops the monitor and learns, when the record's file
    // learns and its monitor runs.
    virtual void Learn();
    // "Active part of plan" and the active path.
    virtual void Print();

    void SetAgent(RIA* agent);
    void SetName(const char* name);
    // Asks the record's applicability function: sets kPlanSkip for 1 and
    // kPlanTakeAtOnce for 2; returns the answer (0 without a function).
    int Applicability();
    void StartMonitor();
    static double ChoiceWeight(int n, double u, double min, double max, double t);
    RPlan* ChooseChild();
    // One step of the recursion; found and started are shared by it.
    void Step(bool& found, bool& started);
    void StartLeaf();
    void StopLeaf();
    void StopMonitorProcess();
    void Deactivate();
    void DeactivatePath();
    // Planner message 8: deactivates the active path and steps afresh.
    void Restart();
    // The root above this node and the number of links to it.
    RPlan* FindRoot(int* depth = nullptr);
    void PrintPath();

    const char* Name() const { return name_.c_str(); }

    i32 type;
    i32 repeat = 1;     // passes of a non-root choice or sequence node
    i32 iteration = 0;  // passes completed in this activation
    i32 usage = 0;      // times entered afresh
    ProcessFactory factory;
    ProcessRef mainProcess;             // the tree this node has in the reactor
    RLearningInfo* learning = nullptr;  // owned
    RPlan* nextSibling = nullptr;
    RPlan* firstChild = nullptr;
    RPlan* parent = nullptr;
    RPlan* currentChild = nullptr;
    RIA* agent;
    i32 refs = 0;  // one per parent
    u32 flags = 0;
    RPlanner* owner = nullptr;  // the planner that holds this node as its root

private:
    friend void PrintAllPlans();
    friend void PrintNodeUsage(RPlan* root);
    friend bool planIsLive(const RPlan* plan);
    void link();

    std::string name_;
    RPlan* allNext_ = nullptr;
    RPlan* allPrev_ = nullptr;
    using Everyone = IList<RPlan, &RPlan::allNext_, &RPlan::allPrev_>;
};

// The process a leaf's tree ends with: posts planner message 6 and
// succeeds. Its input list holds the agent's planner.
class RNewLeaf : public RProcess {
public:
    explicit RNewLeaf(RPlanner* planner);
};

// "PLAN NODE USAGE:" and, level by level, how often each node of the
// root's tree was entered; a node with a parent is refused.
void PrintNodeUsage(RPlan* root);
// "Names of all plans:" and the name of each live node.
void PrintAllPlans();
int planLiveCount();
// Whether the pointer is a live plan node.
bool planIsLive(const RPlan* plan);
// Told of every choice a choice node makes (the node, the child chosen),
// for traces of what a ship decided; none at start and after a reset.
using PlanChoiceSink = void (*)(const RPlan* node, const RPlan* chosen);
void planSetChoiceSink(PlanChoiceSink sink);
