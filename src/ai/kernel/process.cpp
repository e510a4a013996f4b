/*
 * Steps a chain of processes held by a reactor, deleting each one whose run reports an ended
 * status. Composites build larger behaviours out of child processes; they remember each child's
 * status, so an ended child is not run again until a reset. Ownership follows the structure: the
 * reactor owns its chain and a composite owns its children. While the chain is being walked,
 * removals from outside the walk only mark a process, and the deletion follows later. Messages
 * climb from a process through its reactor to the planner.
 */
#include "ai/kernel/process.h"

#include <cstdint>

#include "ai/kernel/agent.h"
#include "ai/kernel/plan.h"
#include "krx/core/debug.h"

namespace {

struct ProcessState {
    RProcess* head = nullptr;  // every live process, newest first
    int live = 0;
    u64 serial = 0;  // never reused, so a reference cannot match a later process
};

ProcessState g_processes;

void printIndented(int indent, const char* name) {
    debug_printf("%*s%s\n", indent < 0 ? 0 : indent, "", name ? name : "");
}

}  // namespace

// ---- RProcess ---------------------------------------------------------------

RProcess::RProcess(const char* name, RRoutine routine, std::optional<RRSVarList> input,
                   std::optional<RRSVarList> output, RReactor* reactor)
    : reactor_(reactor), routine_(routine), input_(std::move(input)), output_(std::move(output)) {
    // Keeps a missing name apart from an empty one; the printing code tests Name() for null.
    if (name) {
        name_ = name;
        hasName_ = true;
    }
    link();
}

RProcess::RProcess(const char* name)
    : RProcess(name, nullptr, std::nullopt, std::nullopt, nullptr) {}

RProcess::RProcess() : RProcess(nullptr, nullptr, std::nullopt, std::nullopt, nullptr) {}

void RProcess::link() {
    ProcessState& g = g_processes;
    // Incrementing first gives the first process serial 1. Together with the address, the serial
    // tells a process from a later one that reuses its memory.
    serial_ = ++g.serial;
    Everyone::pushFront(g.head, this);
    ++g.live;
}

RProcess::~RProcess() {
    ProcessState& g = g_processes;
    Everyone::unlink(g.head, this);
    --g.live;
    // The output list goes first, then the input list.
    output_.reset();
    input_.reset();
}

i16 RProcess::Run() {
    // A process without a routine returns its present status unchanged.
    if (routine_) status_ = routine_(Input(), Output(), this);
    return status_;
}

void RProcess::SetReactor(RReactor* reactor) { reactor_ = reactor; }

// The clone gets copied variable lists and the same routine and reactor, but no name, and it is
// not put into the reactor's chain.
RProcess* RProcess::Clone() const {
    std::optional<RRSVarList> input, output;
    if (input_) input = input_->Copy();
    if (output_) output = output_->Copy();
    return new RProcess(nullptr, routine_, std::move(input), std::move(output), reactor_);
}

i16 RProcess::Reset() { return status_ = kIdle; }

void RProcess::Print(int indent) const { printIndented(indent, Name()); }

int RProcess::CountVarRefs() const {
    return (input_ ? input_->SumRefCounts() : 0) + (output_ ? output_->SumRefCounts() : 0);
}

// The plan's ownership passes with the call, so the caller must not use or delete it afterwards,
// whether or not the message could be delivered.
void RProcess::SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan) {
    if (!reactor_) {
        debug_printf("No reactor for process in routine RProcess::SendPlannerMessage!\n");
        delete plan;  // undeliverable: the plan it carried goes with it
        return;
    }
    reactor_->SendPlannerMessage(type, first, second, plan);
}

RIA* RProcess::GetIA() const {
    if (!reactor_) {
        debug_printf("No reactor for process in routine RProcess::GetIA!\n");
        return nullptr;
    }
    return reactor_->Agent();
}

void PrintAllProcesses() {
    debug_printf("Names of all processes:\n");
    for (RProcess* p = g_processes.head; p; p = p->allNext_)
        debug_printf("%llx %s",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)),
                     p->Name() ? p->Name() : "");
    debug_printf("\n");
}

int processLiveCount() { return g_processes.live; }

// ---- Composites -------------------------------------------------------------

RComposite::RComposite(const char* name, RProcess* a, RProcess* b) : RProcess(name), a_(a), b_(b) {}

// The composite owns both children, so deleting the outermost process frees the whole tree.
RComposite::~RComposite() {
    delete b_;
    delete a_;
}

void RComposite::SetReactor(RReactor* reactor) {
    reactor_ = reactor;
    // A child that already has a reactor keeps it, and nothing is passed on below that child.
    for (RProcess* child : {a_, b_})
        if (child && !child->Reactor()) child->SetReactor(reactor);
}

i16 RComposite::Reset() {
    if (a_) a_->Reset();
    if (b_) b_->Reset();
    statusA_ = statusB_ = kIdle;
    return status_ = kIdle;
}

void RComposite::Print(int indent) const {
    RProcess::Print(indent);
    if (a_) a_->Print(indent + 4);
    if (b_) b_->Print(indent + 4);
}

int RComposite::CountVarRefs() const {
    return (a_ ? a_->CountVarRefs() : 0) + (b_ ? b_->CountVarRefs() : 0);
}

void RComposite::begin() {
    // An idle composite is at the start of a run, so the children and their remembered statuses
    // are put back to idle too. The qualified call uses this class's Reset even where a derived
    // class overrides it.
    if (status_ == kIdle) RComposite::Reset();
}

void RComposite::runChild(RProcess* child, i16& status) {
    // An ended child keeps its status and is not run again. A null child counts as failed.
    if (status == kRunning || status == kIdle) status = child ? child->Run() : kFailed;
}

RSequential::RSequential(RProcess* a, RProcess* b) : RComposite("RSequential", a, b) {}
// Longer sequences are nested pairs: three parts become a, then (b, c), and four become (a, b),
// then (c, d). Either way the parts run in argument order.
RSequential::RSequential(RProcess* a, RProcess* b, RProcess* c)
    : RSequential(a, new RSequential(b, c)) {}
RSequential::RSequential(RProcess* a, RProcess* b, RProcess* c, RProcess* d)
    : RSequential(new RSequential(a, b), new RSequential(c, d)) {}

// The second child starts in the same step in which the first ends, even if the first failed; the
// result is the second child's alone.
i16 RSequential::Run() {
    begin();
    runChild(a_, statusA_);
    if (!processEnded(statusA_)) return finish(kRunning);
    runChild(b_, statusB_);
    return finish(statusB_);
}

// Both children must be present, since each is cloned without a test.
RProcess* RSequential::Clone() const { return new RSequential(a_->Clone(), b_->Clone()); }

RConcurrent::RConcurrent(RProcess* a, RProcess* b) : RComposite("RConcurrent", a, b) {}
RConcurrent::RConcurrent(RProcess* a, RProcess* b, RProcess* c)
    : RConcurrent(a, new RConcurrent(b, c)) {}

// Both children get a turn in each step, a before b, until they end. The result is success once
// both have ended, even if one of them failed.
i16 RConcurrent::Run() {
    begin();
    runChild(a_, statusA_);
    runChild(b_, statusB_);
    return finish(processEnded(statusA_) && processEnded(statusB_) ? kSucceeded : kRunning);
}

RProcess* RConcurrent::Clone() const { return new RConcurrent(a_->Clone(), b_->Clone()); }

RConditional::RConditional(RProcess* a, RProcess* b) : RComposite("RConditional", a, b) {}

// The second child runs only after the first has succeeded, beginning in that same step. A failure
// of the first ends the whole and marks the second failed without running it.
i16 RConditional::Run() {
    begin();
    runChild(a_, statusA_);
    if (statusA_ == kFailed) {
        statusB_ = kFailed;
        return finish(kFailed);
    }
    if (statusA_ == kSucceeded) runChild(b_, statusB_);
    // While the first child is still running, the second is idle and the first one's status is
    // reported.
    return finish(statusB_ == kIdle ? statusA_ : statusB_);
}

RProcess* RConditional::Clone() const { return new RConditional(a_->Clone(), b_->Clone()); }

RDisabling::RDisabling(RProcess* a, RProcess* b) : RComposite("RDisabling", a, b) {}
RDisabling::RDisabling(RProcess* a, RProcess* b, RProcess* c)
    : RDisabling(a, new RDisabling(b, c)) {}

// Whichever child ends first ends the whole with its status. The first child has precedence: if it
// ends in a step, the second does not run in that step. Three parts nest as a, (b, c) and keep
// that order of precedence.
i16 RDisabling::Run() {
    begin();
    runChild(a_, statusA_);
    if (processEnded(statusA_)) return finish(statusA_);
    runChild(b_, statusB_);
    return finish(statusB_);
}

RProcess* RDisabling::Clone() const { return new RDisabling(a_->Clone(), b_->Clone()); }

RIfThenElse::RIfThenElse(RProcess* condition, RProcess* then, RProcess* otherwise)
    : RProcess("RIfThenElse"), children_{condition, then, otherwise} {}

RIfThenElse::~RIfThenElse() {
    delete children_[2];
    delete children_[1];
    delete children_[0];
}

i16 RIfThenElse::Run() {
    if (status_ == kIdle) Reset();
    // Follows the same rule as the composites: an ended part keeps its status, and a null part
    // counts as failed.
    auto run = [this](int i) {
        if (statuses_[i] == kRunning || statuses_[i] == kIdle)
            statuses_[i] = children_[i] ? children_[i]->Run() : kFailed;
        return statuses_[i];
    };
    // The condition's outcome is remembered, so later steps go straight to the branch it selected.
    // The branch has its first run in the step that decides the condition, and its status becomes
    // the result.
    const i16 condition = run(0);
    if (condition == kSucceeded) return status_ = run(1);
    if (condition == kFailed) return status_ = run(2);
    return status_ = condition;
}

void RIfThenElse::SetReactor(RReactor* reactor) {
    reactor_ = reactor;
    for (RProcess* child : children_)
        if (child && !child->Reactor()) child->SetReactor(reactor);
}

// All three parts must be present here, including a branch that might not be taken.
RProcess* RIfThenElse::Clone() const {
    return new RIfThenElse(children_[0]->Clone(), children_[1]->Clone(), children_[2]->Clone());
}

i16 RIfThenElse::Reset() {
    for (int i = 0; i < 3; ++i) {
        if (children_[i]) children_[i]->Reset();
        statuses_[i] = kIdle;
    }
    return status_ = kIdle;
}

void RIfThenElse::Print(int indent) const {
    RProcess::Print(indent);
    for (RProcess* child : children_)
        if (child) child->Print(indent + 4);
}

int RIfThenElse::CountVarRefs() const {
    int sum = 0;
    for (RProcess* child : children_)
        if (child) sum += child->CountVarRefs();
    return sum;
}

RSucceed::RSucceed() : RProcess("RSucceed") {}
i16 RSucceed::Run() { return status_ = kSucceeded; }
RProcess* RSucceed::Clone() const { return new RSucceed; }
i16 RSucceed::Reset() { return status_ = kIdle; }
void RSucceed::Print(int indent) const { printIndented(indent, Name()); }

RFail::RFail() : RProcess("RFail") {}
i16 RFail::Run() { return status_ = kFailed; }
RProcess* RFail::Clone() const { return new RFail; }
i16 RFail::Reset() { return status_ = kIdle; }
void RFail::Print(int indent) const { printIndented(indent, Name()); }

// ---- RReactor ---------------------------------------------------------------

// Marks the reactor as walking its chain; at the end of the walk (also when
// a routine throws) the processes taken out meanwhile are deleted.
class RReactor::Walk {
public:
    explicit Walk(RReactor& reactor) : reactor_(reactor) { reactor_.walking_ = true; }
    ~Walk() {
        reactor_.walking_ = false;
        // Step removes marked processes as it reaches them; the sweep catches those that were
        // marked after the walk had passed them.
        reactor_.sweep();
    }

private:
    RReactor& reactor_;
};

RReactor::~RReactor() {
    // With the mark cleared, Clear deletes the processes at once instead of leaving them for a
    // sweep.
    walking_ = false;
    Clear();
}

// Takes over a whole chain linked by next_ and appends it at the tail. Processes added during a
// walk are therefore reached in that same walk. The result is the head of the reactor's chain,
// which need not be the argument; a null argument adds nothing.
RProcess* RReactor::AddProcesses(RProcess* first) {
    for (RProcess* p = first; p; p = p->next_) p->SetReactor(this);
    if (first) {
        RProcess** tail = &first_;
        while (*tail) tail = &(*tail)->next_;
        *tail = first;
    }
    return first_;
}

bool RReactor::Contains(const ProcessRef& ref) const {
    if (!ref.process) return false;
    for (RProcess* p = first_; p; p = p->next_)
        if (p == ref.process && p->serial_ == ref.serial && !p->removed_) return true;
    return false;
}

void RReactor::RemoveProcesses(ProcessRef& ref) {
    if (!ref.process) return;
    RProcess* previous = nullptr;
    for (RProcess* p = first_; p; previous = p, p = p->next_) {
        if (p != ref.process || p->serial_ != ref.serial || p->removed_) continue;
        ref = ProcessRef{};
        // During a walk the process may be the one whose Run is still on the call stack, so it is
        // marked and deleted later. A reference that matches nothing is left as it is.
        if (walking_)
            p->removed_ = true;
        else
            unlinkAndDelete(previous, p);
        return;
    }
}

// The caller passes the direct predecessor, or null when the process is the head of the chain.
void RReactor::unlinkAndDelete(RProcess* previous, RProcess* process) {
    if (previous)
        previous->next_ = process->next_;
    else
        first_ = process->next_;
    process->next_ = nullptr;
    delete process;
}

void RReactor::sweep() {
    RProcess* previous = nullptr;
    for (RProcess* p = first_; p;) {
        // The successor is read before the process holding the link may be deleted.
        RProcess* next = p->next_;
        if (p->removed_)
            unlinkAndDelete(previous, p);
        else
            previous = p;
        p = next;
    }
}

void RReactor::Step() {
    if (walking_) return;  // a routine stepping its own reactor again
    {
        Walk walk(*this);
        // Stays valid for the whole walk, because RemoveProcesses and Clear only mark processes
        // while it lasts.
        RProcess* previous = nullptr;
        for (RProcess* p = first_; p;) {
            if (!p->removed_) {
                const i16 status = p->Run();
                // An ended process is treated like one removed from outside, so a single test
                // below handles both.
                if (processEnded(status)) p->removed_ = true;
            }
            // Read the successor only now: the routine may have appended.
            RProcess* next = p->next_;
            if (p->removed_)
                unlinkAndDelete(previous, p);
            else
                previous = p;
            p = next;
        }
    }
    // Tested after the walk object is gone, so marked processes no longer hold the chain open. The
    // message is posted after each step that leaves the chain empty, also when it was empty to
    // begin with.
    if (!first_ && planner_) planner_->PostMessage(kPlannerChainEmpty, 0, 0);
}

void RReactor::Clear() {
    if (walking_) {
        // The processes stay linked so that the walk can go on; it or its final sweep deletes
        // them.
        for (RProcess* p = first_; p; p = p->next_) p->removed_ = true;
        return;
    }
    while (first_) unlinkAndDelete(nullptr, first_);
}

// Hands the plan on to the planner, or deletes it when there is none to receive it.
void RReactor::SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan) {
    if (!planner_) {
        debug_printf("No planner in routine RReactor::SendPlannerMessage!\n");
        delete plan;
        return;
    }
    planner_->PostMessage(type, first, second, plan);
}

int RReactor::Length() const {
    int n = 0;
    for (RProcess* p = first_; p; p = p->next_)
        if (!p->removed_) ++n;
    return n;
}

void PlanBuildBegin() { CountPlanBuildVars(0); }

// PlanBuildBegin must be called before the tree is made, and this function after it, so that the
// count stored on the root belongs to that build. A null root is returned without the closing
// count.
RProcess* PlanBuildEnd(RProcess* root) {
    if (root) root->buildCount = CountPlanBuildVars(1);
    return root;
}
