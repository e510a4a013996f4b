// Behaviour processes, the composites that combine them, and the reactor
// that runs an agent's process trees once per frame.
//
// A leaf process wraps one routine with its input and output variable
// lists; composites own two or three children and combine their statuses.
// The reactor keeps the running trees in a chain, runs each once per step,
// deletes the trees that end and tells the planner when none is left.
// Plan nodes and learning monitors hold the tree they started by a
// ProcessRef, which the reactor checks against the process's serial
// number, so a stale reference never reaches another process.
#pragma once

#include <optional>
#include <string>

#include "ai/kernel/procvar.h"
#include "host/types.h"
#include "krx/core/ilist.h"

class RIA;
class RPlan;
class RPlanner;
class RProcess;
class RReactor;

// Process statuses: 1 and 2 end a process; composites treat 3 and 4 alike.
constexpr i16 kSucceeded = 1;
constexpr i16 kFailed = 2;
constexpr i16 kRunning = 3;
constexpr i16 kIdle = 4;  // not started, or reset

inline bool processEnded(i16 status) { return status == kSucceeded || status == kFailed; }

// A process routine: reads its lists, acts, returns the new status.
using RRoutine = i16 (*)(RRSVarList* input, RRSVarList* output, RProcess* self);

// A checked reference to a process: its address and its serial number.
struct ProcessRef {
    RProcess* process = nullptr;
    u64 serial = 0;
    explicit operator bool() const { return process != nullptr; }
};

// A plan tree's build bracket: PlanBuildBegin starts counting the variables
// made; PlanBuildEnd stores the count in the root's build count and returns
// the root (none stays none).
void PlanBuildBegin();
RProcess* PlanBuildEnd(RProcess* root);

class RProcess {
public:
    RProcess(const char* name, RRoutine routine, std::optional<RRSVarList> input,
             std::optional<RRSVarList> output, RReactor* reactor);
    explicit RProcess(const char* name);
    // No name (used by Clone).
    RProcess();
    virtual ~RProcess();
    RProcess(const RProcess&) = delete;
    RProcess& operator=(const RProcess&) = delete;

    // status = routine(input, output, this); a process without a routine
    // keeps its status.
    virtual i16 Run();
    virtual void SetReactor(RReactor* reactor);
    // A new base process without a name, status 4, the same routine and
    // reactor, over copies of the lists (sharing the variables).
    virtual RProcess* Clone() const;
    virtual i16 Reset();
    // Writes `indent` blanks and the name on the debug channel.
    virtual void Print(int indent) const;
    virtual int CountVarRefs() const;
    // Passes the message to the reactor (and so to the planner); a plan
    // travels with a message of type 7.
    virtual void SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan = nullptr);

    // The agent of the process's reactor, or null (with a message).
    RIA* GetIA() const;
    ProcessRef Ref() { return {this, serial_}; }

    const char* Name() const { return hasName_ ? name_.c_str() : nullptr; }
    i16 Status() const { return status_; }
    void SetStatus(i16 status) { status_ = status; }
    RRoutine Routine() const { return routine_; }
    RRSVarList* Input() { return input_ ? &*input_ : nullptr; }
    RRSVarList* Output() { return output_ ? &*output_ : nullptr; }
    RReactor* Reactor() const { return reactor_; }
    RProcess* Next() const { return next_; }
    u64 Serial() const { return serial_; }

    i32 buildCount = 0;  // variables made while the process was built (diagnostic)

protected:
    i16 status_ = kIdle;
    RReactor* reactor_ = nullptr;

private:
    friend class RReactor;
    friend void PrintAllProcesses();
    void link();

    std::string name_;
    bool hasName_ = false;
    RRoutine routine_ = nullptr;
    std::optional<RRSVarList> input_;
    std::optional<RRSVarList> output_;
    RProcess* next_ = nullptr;  // the reactor's chain
    bool removed_ = false;      // taken out of the chain during a walk
    u64 serial_ = 0;
    RProcess* allNext_ = nullptr;  // the list of every live process
    RProcess* allPrev_ = nullptr;
    using Everyone = IList<RProcess, &RProcess::allNext_, &RProcess::allPrev_>;
};

// The base of the composites: two children with their last statuses.
// A composite owns its children and deletes B, then A.
class RComposite : public RProcess {
public:
    RComposite(const char* name, RProcess* a, RProcess* b);
    ~RComposite() override;

    void SetReactor(RReactor* reactor) override;
    i16 Reset() override;
    void Print(int indent) const override;
    int CountVarRefs() const override;

    RProcess* ChildA() const { return a_; }
    RProcess* ChildB() const { return b_; }

protected:
    // Starts a fresh run: resets the children when this process is idle.
    void begin();
    // Runs a child that has not ended; keeps its status.
    static void runChild(RProcess* child, i16& status);
    i16 finish(i16 status) { return status_ = status; }

    RProcess* a_;
    RProcess* b_;
    i16 statusA_ = kIdle;
    i16 statusB_ = kIdle;
};

// A to its end, then B; the result is B's. A's failure does not stop B.
class RSequential : public RComposite {
public:
    RSequential(RProcess* a, RProcess* b);
    RSequential(RProcess* a, RProcess* b, RProcess* c);               // (a, (b, c))
    RSequential(RProcess* a, RProcess* b, RProcess* c, RProcess* d);  // ((a, b), (c, d))
    i16 Run() override;
    RProcess* Clone() const override;
};

// A and B side by side; succeeds once both have ended, whatever their results.
class RConcurrent : public RComposite {
public:
    RConcurrent(RProcess* a, RProcess* b);
    RConcurrent(RProcess* a, RProcess* b, RProcess* c);  // (a, (b, c))
    i16 Run() override;
    RProcess* Clone() const override;
};

// B only after A succeeded; A's failure fails the pair.
class RConditional : public RComposite {
public:
    RConditional(RProcess* a, RProcess* b);
    i16 Run() override;
    RProcess* Clone() const override;
};

// Ends with whichever child ends first; A wins a tie, and B does not run
// in the frame A ends.
class RDisabling : public RComposite {
public:
    RDisabling(RProcess* a, RProcess* b);
    RDisabling(RProcess* a, RProcess* b, RProcess* c);  // (a, (b, c))
    i16 Run() override;
    RProcess* Clone() const override;
};

// Runs the condition to its end, then "then" on success or "else" on
// failure. Deletes else, then, the condition.
class RIfThenElse : public RProcess {
public:
    RIfThenElse(RProcess* condition, RProcess* then, RProcess* otherwise);
    ~RIfThenElse() override;
    i16 Run() override;
    void SetReactor(RReactor* reactor) override;
    RProcess* Clone() const override;
    i16 Reset() override;
    void Print(int indent) const override;
    int CountVarRefs() const override;
    // 0 the condition, 1 then, 2 else; null outside.
    RProcess* Child(int i) const { return i >= 0 && i < 3 ? children_[i] : nullptr; }

private:
    RProcess* children_[3];
    i16 statuses_[3] = {kIdle, kIdle, kIdle};
};

// Processes that end at once: RSucceed with 1, RFail with 2.
class RSucceed : public RProcess {
public:
    RSucceed();
    i16 Run() override;
    RProcess* Clone() const override;
    i16 Reset() override;
    void Print(int indent) const override;
};

class RFail : public RProcess {
public:
    RFail();
    i16 Run() override;
    RProcess* Clone() const override;
    i16 Reset() override;
    void Print(int indent) const override;
};

// One per agent: the chain of running process trees.
class RReactor {
public:
    RReactor(RIA* agent, RPlanner* planner) : agent_(agent), planner_(planner) {}
    virtual ~RReactor();
    RReactor(const RReactor&) = delete;
    RReactor& operator=(const RReactor&) = delete;

    // Gives this reactor to each process of the chain that starts at
    // `first` and appends that chain to its own; returns its first process.
    RProcess* AddProcesses(RProcess* first);
    // When the referenced process is in the chain: takes it out, deletes it
    // and clears the reference. Otherwise nothing changes. During a step
    // the deletion waits for the end of the walk.
    void RemoveProcesses(ProcessRef& ref);
    // Runs every process of the chain once, deleting those that end; posts
    // planner message 5 when the chain is then empty.
    void Step();
    // Deletes every process of the chain (at the end of the walk during a
    // step).
    void Clear();
    // Whether the referenced process is in the chain.
    bool Contains(const ProcessRef& ref) const;
    virtual void SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan = nullptr);

    RIA* Agent() const { return agent_; }
    RPlanner* Planner() const { return planner_; }
    void SetPlanner(RPlanner* planner) { planner_ = planner; }
    RProcess* First() const { return first_; }
    int Length() const;

private:
    class Walk;
    void unlinkAndDelete(RProcess* previous, RProcess* process);
    void sweep();

    RIA* agent_;
    RPlanner* planner_;
    RProcess* first_ = nullptr;
    bool walking_ = false;
};

// "Names of all processes:" and the address and name of each live process.
void PrintAllProcesses();
int processLiveCount();
