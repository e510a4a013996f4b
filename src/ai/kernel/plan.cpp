/*
 * Runs a tree of choice, sequence and leaf nodes one leaf at a time, starting each node's process
 * tree in the agent's reactor and taking it out when the node is done. Step drives this: it
 * follows currentChild down to the leaf that was running, and as the recursion unwinds each node
 * either starts another child or deactivates itself and leaves the decision to its parent. The
 * flags found and started, shared by the whole recursion, carry that state. Choice nodes compute
 * their children's utilities through the learning records before drawing one. Nodes also enter a
 * global list on construction, which serves counting, liveness checks and printing.
 */
#include "ai/kernel/plan.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ai/kernel/agent.h"
#include "ai/kernel/learning.h"
#include "aimath/airandom.h"
#include "krx/core/debug.h"

namespace {

// The live count also bounds walks along parent and currentChild links: a chain without a loop
// cannot be longer than the number of live nodes.
struct PlanState {
    RPlan* head = nullptr;  // every live plan node, newest first
    int live = 0;
    PlanChoiceSink choiceSink = nullptr;
};

PlanState g_plans;

unsigned long long address(const void* p) {
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p));
}

// The message travels through the reactor of the process, so the process must have been added to
// one before it runs. Succeeding at once lets the sequence around it end in the same step.
i16 newLeafRoutine(RRSVarList*, RRSVarList*, RProcess* self) {
    self->SendPlannerMessage(kPlannerNewLeaf, 0, 0);
    return kSucceeded;
}

RRSVarList plannerList(RPlanner* planner) {
    RRSVar* var = RRSVar::New();
    var->SetPointer(planner);
    return RRSVarList(var);
}

}  // namespace

// ---- Construction -----------------------------------------------------------

RPlan::RPlan(const char* name, RIA* agent, LearningMaker maker, int planNumber,
             ProcessFactory factory)
    : RPlan(name, kPlanLeaf, {}, agent, maker, planNumber, factory) {}

RPlan::RPlan(const char* name, i32 type_, std::initializer_list<RPlan*> children, RIA* agent_,
             LearningMaker maker, int planNumber, ProcessFactory factory_)
    : type(type_), factory(factory_), agent(agent_), name_(name ? name : "") {
    if (type == kPlanChoice || type == kPlanSequence) {
        // Writing through a pointer to the last link keeps argument order without a special case
        // for the first child. Null arguments are passed over and gain no reference.
        RPlan** tail = &firstChild;
        for (RPlan* child : children) {
            if (!child) continue;
            *tail = child;
            tail = &child->nextSibling;
            ++child->refs;
            child->parent = this;
        }
    }
    // The maker gets a node whose type, agent and children are already set, though the node is not
    // yet in the global list.
    if (maker) learning = maker(agent, this, planNumber);
    link();
}

void RPlan::link() {
    PlanState& g = g_plans;
    Everyone::pushFront(g.head, this);
    ++g.live;
}

RPlan::~RPlan() {
    for (RPlan* child = firstChild; child;) {
        // The sibling link is read first because the child may be deleted below.
        RPlan* next = child->nextSibling;
        if (--child->refs < 0) debug_printf("Invalid refcount for plan!\n");
        if (child->refs == 0)
            delete child;
        else if (child->parent == this)
            child->parent = nullptr;  // a shared child outlives this parent
        child = next;
    }
    PlanState& g = g_plans;
    Everyone::unlink(g.head, this);
    --g.live;
    // Deactivation uses the learning record, so it has to come before the record is deleted. It
    // also takes the node's processes out of the reactor, which would otherwise go on running for
    // a node that is gone. Called from a destructor, the virtual Learn resolves to RPlan's own
    // version.
    Deactivate();
    delete learning;
}

void RPlan::SetAgent(RIA* agent_) {
    agent = agent_;
    for (RPlan* child = firstChild; child; child = child->nextSibling) child->SetAgent(agent_);
}

void RPlan::SetName(const char* name) { name_ = name ? name : ""; }

// ---- Utility and learning ---------------------------------------------------

int RPlan::Applicability() {
    // Both bits are cleared first so that an answer from an earlier choice cannot linger; a node
    // without an applicability function thus counts as applicable.
    flags &= ~(kPlanSkip | kPlanTakeAtOnce);
    if (!learning || !learning->applicability) return 0;
    const int answer = learning->applicability(learning->agent, learning->plan);
    if (answer == 1) flags |= kPlanSkip;
    if (answer == 2) flags |= kPlanTakeAtOnce;
    return answer;
}

double RPlan::Utility() {
    if (!learning) {
        debug_printf("Trying to compute utility of plan %s without LearningInfo!\n", Name());
        return 0.0;
    }
    if (!agent) {
        debug_printf("No agent associated with plan %s -- cannot compute utility!\n", Name());
        return 0.0;
    }
    return learning->Utility(agent->rewardWeight, agent->harmWeight);
}

void RPlan::Learn() {
    if (!learning || !learning->file || !(learning->file->flags & kLearnFlagLearn)) return;
    // Deactivate also runs on nodes that were not active, for example from the destructor; this
    // test keeps them from moving the weights.
    if (!(learning->flags & kMonitorRunning)) return;
    learning->StopMonitor();
    learning->Update();
}

void RPlan::StartMonitor() {
    if (learning) learning->StartMonitor();
}

// ---- Choice -----------------------------------------------------------------

double RPlan::ChoiceWeight(int n, double u, double min, double max, double t) {
    // At t of 1 or more every applicable child weighs the same, whatever its utility.
    if (t >= 1.0) return 1.0;
    // Equal utilities, which include the case of a single applicable child, would make the
    // division below 0/0.
    if (max == min) return 1.0;
    // At t of 0 or less only the children that share the best utility can be drawn.
    if (t <= 0.0) return u == max ? 1.0 : 0.0;
    const double d = n - 1 > 1 ? n - 1 : 1;
    // The floor lies one average gap below the worst utility, so the worst child keeps a weight
    // above zero. With n = 3, min = 0 and max = 10, d is 2 and lo is -5; utilities 0, 5 and 10
    // then scale to 1/3, 2/3 and 1.
    const double lo = min - (max - min) / d;
    // The exponent sharpens the preference as t falls: it is 1 at t = 0.5, which leaves the scaled
    // values alone, and 3 at t = 0.25, which turns 1/3, 2/3 and 1 into about 0.04, 0.30 and 1.
    return std::pow((u - lo) / (max - lo), (1.0 - t) / t);
}

RPlan* RPlan::ChooseChild() {
    // Utilities of the applicable children; a child taken at once ends the
    // walk without a draw.
    int n = 0;
    double min = 0.0, max = 0.0;
    RPlan* chosen = nullptr;
    for (RPlan* child = firstChild; child; child = child->nextSibling) {
        child->Applicability();
        if (child->flags & kPlanTakeAtOnce) {
            chosen = child;
            break;
        }
        double u = 0.0;
        // A skipped child stays out of n, min and max, so it does not shift the scale of the
        // others.
        if (!(child->flags & kPlanSkip)) {
            u = child->Utility();
            if (n == 0 || u < min) min = u;
            if (n == 0 || u > max) max = u;
            ++n;
        }
        if (child->learning) child->learning->utility = u;
    }
    if (!chosen) {
        const double t = agent ? agent->temperature : 1.0;
        // A child without a record reads as 0.0 here, the same value that Utility gave it when min
        // and max were formed.
        auto storedUtility = [](const RPlan* child) {
            return child->learning ? child->learning->utility : 0.0;
        };
        double sum = 0.0;
        for (RPlan* child = firstChild; child; child = child->nextSibling)
            if (!(child->flags & kPlanSkip))
                sum += ChoiceWeight(n, storedUtility(child), min, max, t);
        // One number is drawn whenever no child was taken at once, even with a single applicable
        // child, so that case advances the random sequence too.
        const double r = AIRandom(0);
        double running = 0.0;
        RPlan* firstApplicable = nullptr;
        for (RPlan* child = firstChild; child; child = child->nextSibling) {
            if (child->flags & kPlanSkip) continue;
            if (!firstApplicable) firstApplicable = child;
            // Dividing by the sum turns the weights into shares. Weights 1/3, 2/3 and 1 add up to
            // 2 and give running totals of about 0.17, 0.5 and 1, so a draw of 0.4 picks the
            // second child.
            running += ChoiceWeight(n, storedUtility(child), min, max, t) / sum;
            // The last sibling is taken even if rounding leaves the total just under the draw.
            if (running >= r || !child->nextSibling) {
                chosen = child;
                break;
            }
        }
        // Reached without a choice when the last sibling is skipped and the total stayed below the
        // draw, or when no child is applicable; in the latter case the result is null.
        if (!chosen) chosen = firstApplicable;
    }
    if (chosen) {
        if (g_plans.choiceSink) g_plans.choiceSink(this, chosen);
        chosen->StartMonitor();
    }
    return chosen;
}

// ---- Stepping ---------------------------------------------------------------

void RPlan::StartLeaf() {
    // Choice and sequence nodes come here too when entered afresh; without a factory they simply
    // have no process tree of their own.
    if (!factory) return;
    if (!agent || !agent->Reactor()) {
        debug_printf("No agent for plan node %s -- nothing started.\n", Name());
        return;
    }
    std::unique_ptr<RProcess> tree(factory(agent, this));
    if (!tree) return;
    // Only a leaf's end moves the plan on. RSequential runs its second part even after the first
    // has failed, so the next leaf is requested whichever way the tree ended.
    if (type == kPlanLeaf) {
        // A leaf's tree ends by asking the planner for the next leaf.
        auto leafEnd = std::make_unique<RNewLeaf>(agent->Planner());
        auto* wrapper = new RSequential(tree.get(), leafEnd.get());
        // Both pointers keep ownership until the wrapper exists, so an exception while making it
        // leaks neither tree.
        tree.release();
        leafEnd.release();
        tree.reset(wrapper);
    }
    // The reference is taken before the reactor becomes the owner. It can still be checked after
    // the reactor has deleted the tree.
    mainProcess = tree->Ref();
    agent->Reactor()->AddProcesses(tree.release());
}

void RPlan::StopLeaf() {
    // A tree that ended by itself is no longer found in the reactor, and the call then changes
    // nothing.
    if (mainProcess && agent && agent->Reactor()) agent->Reactor()->RemoveProcesses(mainProcess);
    mainProcess = ProcessRef{};
}

void RPlan::StopMonitorProcess() {
    if (learning) learning->StopMonitorProcess();
}

// Learn returns early when the file does not learn, leaving the monitor as it was, so the monitor
// process is stopped separately afterwards.
void RPlan::Deactivate() {
    Learn();
    StopLeaf();
    StopMonitorProcess();
    currentChild = nullptr;
}

void RPlan::DeactivatePath() {
    // The walk goes down before deactivating because Deactivate clears currentChild, the link to
    // the rest of the path.
    if (currentChild) currentChild->DeactivatePath();
    Deactivate();
}

void RPlan::Restart() {
    if (currentChild) {
        currentChild->DeactivatePath();
        currentChild = nullptr;
    }
    Deactivate();
    // Starting with found already true makes Step enter this node afresh instead of searching for
    // a running leaf.
    bool found = true, started = false;
    Step(found, started);
}

// While found is false the step is still looking for the leaf that was running; once it is true,
// the next node reached is entered afresh. Setting started ends the work. For a sequence with
// leaves A and B, A running: A sets found and deactivates itself, the sequence moves currentChild
// to B, and B starts its tree and sets started.
void RPlan::Step(bool& found, bool& started) {
    if (started) return;
    // A root without a current child has nothing running below it, so there is no leaf to look
    // for.
    if (!parent && !currentChild) found = true;
    if (found) ++usage;
    // Steps the child as this node's current child.
    auto stepChild = [&](RPlan* child) {
        // A child can be shared by several parents, so its link is set at each descent to the one
        // now stepping it.
        child->parent = this;
        child->Step(found, started);
    };
    switch (type) {
        case kPlanChoice:
            if (found) {
                iteration = 0;
                currentChild = ChooseChild();
                if (!currentChild) {
                    debug_printf("Error EPG004a: null current node found at plan node %s.\n",
                                 Name());
                    return;
                }
                // The node's own tree is added before the child's, and so runs ahead of it in the
                // reactor's chain.
                StartLeaf();
                stepChild(currentChild);
                if (!started)
                    debug_printf("Error EPG005: no new leaf node found below plan node %s.\n",
                                 Name());
                break;
            }
            if (currentChild) stepChild(currentChild);
            if (!found) {
                debug_printf("Error EPG006: no current leaf node found below plan node %s.\n",
                             Name());
            } else if (!started) {
                // A root does not count passes and chooses again without end. For other nodes,
                // repeat = 3 gives three passes: iteration 1 and 2 go on, 3 stops.
                if (parent) ++iteration;
                if (repeat > iteration || !parent) {
                    currentChild = ChooseChild();
                    if (!currentChild) {
                        debug_printf("Error EPG006a: null current node found at plan node %s.\n",
                                     Name());
                        return;
                    }
                    // A further pass enters a newly chosen child but leaves the node's own process
                    // tree as it is.
                    stepChild(currentChild);
                    if (!started)
                        debug_printf("Error EPG006b: no leaf node found off plan node %s.\n",
                                     Name());
                }
            }
            break;
        case kPlanSequence:
            if (found) {
                iteration = 0;
                currentChild = firstChild;
                if (!currentChild) {
                    debug_printf("Error EPG001: No child off sequence node %s.\n", Name());
                    return;
                }
                StartLeaf();
                stepChild(currentChild);
                if (!started)
                    debug_printf("Error EPG002: no new leaf node found below plan node %s.\n",
                                 Name());
                break;
            }
            if (currentChild) stepChild(currentChild);
            if (!found) {
                debug_printf("Error EPG003: no current leaf node found below plan node %s.\n",
                             Name());
            } else if (!started) {
                // Sibling order is running order; a null result means that the pass is complete.
                currentChild = currentChild ? currentChild->nextSibling : nullptr;
                if (currentChild) {
                    stepChild(currentChild);
                    if (!started)
                        debug_printf("Error EPG004: no leaf node found off plan node %s.\n",
                                     Name());
                } else {
                    // Going back to the first child prepares another pass; if none is due, the
                    // deactivation at the end clears the link again.
                    currentChild = firstChild;
                    if (parent) ++iteration;
                    if (repeat > iteration || !parent) {
                        if (currentChild) stepChild(currentChild);
                        if (!started)
                            debug_printf("Error EPG004b: no leaf node found off plan node %s.\n",
                                         Name());
                    }
                }
            }
            break;
        case kPlanLeaf:
            if (found) {
                StartLeaf();
                started = true;
            } else {
                found = true;  // the leaf that was running
            }
            break;
        default:
            debug_printf("Error EPG008: unrecognized plan node type for node %s.\n", Name());
            break;
    }
    // The running leaf was found but nothing new started below, so this node is finished. It
    // cleans up here, and its parent sees started still false and moves on.
    if (found && !started) Deactivate();
}

// ---- Inspection -------------------------------------------------------------

RPlan* RPlan::FindRoot(int* depth) {
    RPlan* node = this;
    int links = 0;
    // A parent chain longer than the number of nodes has a loop; stop there.
    while (node->parent && links <= g_plans.live) {
        node = node->parent;
        ++links;
    }
    if (depth) *depth = links;
    return node;
}

void RPlan::Print() {
    debug_printf("Active part of plan\n");
    PrintPath();
}

void RPlan::PrintPath() {
    RReactor* reactor = agent ? agent->Reactor() : nullptr;
    int lines = 0;
    for (RPlan* node = this; node && lines <= g_plans.live; node = node->currentChild, ++lines) {
        std::string line = "  plan node ";
        char text[256];
        std::snprintf(text, sizeof text, "%llx %s", address(node), node->Name());
        line += text;
        // A tree that has ended was deleted by the reactor: only live ones
        // are named.
        if (reactor && reactor->Contains(node->mainProcess)) {
            const RProcess* p = node->mainProcess.process;
            std::snprintf(text, sizeof text, " | MainProcess %llx %s", address(p),
                          p->Name() ? p->Name() : "");
            line += text;
        }
        if (reactor && node->learning && reactor->Contains(node->learning->monitor)) {
            const RProcess* p = node->learning->monitor.process;
            std::snprintf(text, sizeof text, " | Monitor %llx %s", address(p),
                          p->Name() ? p->Name() : "");
            line += text;
        }
        line += "\n";
        debug_puts(line.c_str());
    }
}

void PrintNodeUsage(RPlan* root) {
    if (!root) return;
    if (root->parent) {
        debug_printf("Can't call PrintNodeUsage using non-root plan graph.\n");
        return;
    }
    debug_printf("PLAN NODE USAGE:\n");
    debug_printf("%2d %s %4d\n", 0, root->Name(), root->usage);
    // Each level takes a full pass over the global list, keeping the nodes that have this root at
    // this depth.
    for (int level = 1; level <= g_plans.live; ++level) {
        bool any = false, anyWithChild = false;
        for (RPlan* node = g_plans.head; node; node = node->allNext_) {
            int depth = 0;
            if (node->FindRoot(&depth) != root || depth != level) continue;
            any = true;
            anyWithChild |= node->firstChild != nullptr;
            const RPlan* parent = node->parent;
            // A value of -1.0 marks a parent that was not entered, where the division has no
            // meaning.
            const double share =
                parent->usage < 1 ? -1.0 : static_cast<double>(node->usage) / parent->usage;
            debug_printf("%*s%2d %s %4d %7.2f%% parent %s\n", 2 * level, "", level, node->Name(),
                         node->usage, share, parent->Name());
        }
        // Deeper levels must be empty once no node of this level has a child.
        if (!any || !anyWithChild) break;
    }
}

void PrintAllPlans() {
    debug_printf("Names of all plans:\n");
    for (RPlan* node = g_plans.head; node; node = node->allNext_) debug_printf(" %s", node->Name());
    debug_printf("\n");
}

int planLiveCount() { return g_plans.live; }

void planSetChoiceSink(PlanChoiceSink sink) { g_plans.choiceSink = sink; }

// Compares addresses without reading through the argument, so it can be asked about a node that
// may already be deleted. A newer node at the same address also answers true.
bool planIsLive(const RPlan* plan) {
    for (const RPlan* node = g_plans.head; node; node = node->allNext_)
        if (node == plan) return true;
    return false;
}

// ---- RNewLeaf ---------------------------------------------------------------

RNewLeaf::RNewLeaf(RPlanner* planner)
    : RProcess("RNewLeaf", newLeafRoutine, plannerList(planner), std::nullopt, nullptr) {}
