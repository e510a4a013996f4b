// Agents and the planner. An agent (RIA) is the mind of one AI-driven
// thing; it owns a planner, which holds the current plan tree and a queue
// of 64 planner messages, and a reactor, which runs the plan's process
// trees. Each tick the reactor runs every process once, then the planner
// handles the messages posted meanwhile, so a process is never deleted
// while it runs. Orders reach the agent as a word with an argument
// (RIA::Message); a derived agent turns them into plans.
#pragma once

#include <array>

#include "ai/kernel/plan.h"
#include "ai/kernel/process.h"
#include "host/types.h"

struct ShipRecord;
struct SpaceObject;

// Planner message types.
constexpr i32 kPlannerChainEmpty = 5;  // posted by the reactor; ignored
constexpr i32 kPlannerNewLeaf = 6;     // step the current plan
constexpr i32 kPlannerSetPlan = 7;     // install the plan the message carries
constexpr i32 kPlannerRestart = 8;     // restart the current plan
constexpr int kPlannerQueueSize = 64;
constexpr int kAgentNameMax = 31;
constexpr int kAIDifficultyMax = 2;

// An order's argument: the kind the sender names (0 a ship or object or
// none, 1 an object, 2 three doubles, 3 an integer, 5 a double, 6 a text,
// 7 three floats) with the value held natively, together with what the
// pointer really is. A receiver asks for the type it needs and gets null
// for anything else, so a text or a ship is never taken for a plan.
class AIArgument {
public:
    enum class Ref : u8 { None, Ship, Object, Plan, Doubles, Integer, Double, Text, Floats };

    AIArgument() = default;
    static AIArgument ship(ShipRecord* s, int kind = 0) { return {kind, Ref::Ship, s}; }
    static AIArgument object(SpaceObject* o, int kind = 1) { return {kind, Ref::Object, o}; }
    static AIArgument plan(RPlan* p) { return {0, Ref::Plan, p}; }
    static AIArgument point(const double* xyz) { return {2, Ref::Doubles, xyz}; }
    static AIArgument integer(const i32* n) { return {3, Ref::Integer, n}; }
    static AIArgument real(const double* d) { return {5, Ref::Double, d}; }
    static AIArgument text(const char* t) { return {6, Ref::Text, t}; }
    static AIArgument pointf(const float* xyz) { return {7, Ref::Floats, xyz}; }

    int Kind() const { return kind_; }
    Ref Type() const { return ref_; }
    bool IsNull() const { return pointer_ == nullptr; }
    ShipRecord* Ship() const { return as<ShipRecord>(Ref::Ship); }
    SpaceObject* Object() const { return as<SpaceObject>(Ref::Object); }
    RPlan* Plan() const { return as<RPlan>(Ref::Plan); }
    const double* Doubles() const { return as<const double>(Ref::Doubles); }
    const i32* Integer() const { return as<const i32>(Ref::Integer); }
    const double* Double() const { return as<const double>(Ref::Double); }
    const char* Text() const { return as<const char>(Ref::Text); }
    const float* Floats() const { return as<const float>(Ref::Floats); }

private:
    AIArgument(int kind, Ref ref, const void* pointer)
        : kind_(kind), ref_(ref), pointer_(pointer) {}
    template <class T>
    T* as(Ref wanted) const {
        return ref_ == wanted ? static_cast<T*>(const_cast<void*>(pointer_)) : nullptr;
    }

    int kind_ = 0;
    Ref ref_ = Ref::None;
    const void* pointer_ = nullptr;
};

// One waiting planner message. A plan travels natively with it (type 7);
// the planner owns such a plan from the moment it is posted: it is either
// installed or deleted.
struct PlannerMessage {
    i32 type = 0;
    i32 first = 0;
    i32 second = 0;
    RPlan* plan = nullptr;
};

class RPlanner {
public:
    RPlanner(RIA* agent, RReactor* reactor) : agent_(agent), reactor_(reactor) {}
    // Deletes the current plan, then the plans of the waiting messages.
    virtual ~RPlanner();
    RPlanner(const RPlanner&) = delete;
    RPlanner& operator=(const RPlanner&) = delete;

    // Deletes the plans of the waiting messages and empties the queue.
    virtual void FreeMessages();
    // 1 when queued; 0 for a type outside 0..8 or a full queue (a plan it
    // carried is deleted).
    int PostMessage(i32 type, i32 first, i32 second, RPlan* plan = nullptr);
    // "Clear" and "LoadPlan" (without regard to case); other words go to
    // the agent's HandleOrder.
    int HandleMessage(const char* word, const AIArgument& argument);
    // Deletes the root and the roots chained after it; no plan after.
    void ReleasePlan();
    // Releases the old plan, binds the new one to the agent and starts it.
    void SetPlan(RPlan* plan);
    // One step of the current plan; true when a new leaf started.
    bool Step();
    void ProcessMessages();

    RPlan* CurrentPlan() const { return plan_; }
    int MessageCount() const { return count_; }
    const PlannerMessage& Message(int i) const { return messages_[i]; }
    RIA* Agent() const { return agent_; }
    RReactor* Reactor() const { return reactor_; }

private:
    void install(RPlan* plan);
    void dropMessages(int from);

    RPlan* plan_ = nullptr;
    std::array<PlannerMessage, kPlannerQueueSize> messages_{};
    int count_ = 0;
    RIA* agent_;
    RReactor* reactor_;
};

class RIA {
public:
    // Weights 0.5, 0.5, 0.5; the planner and the reactor; at most 31
    // characters of the name.
    explicit RIA(const char* name);
    // Deletes the planner (and with it the plan), then the reactor (and
    // the processes left).
    virtual ~RIA();
    RIA(const RIA&) = delete;
    RIA& operator=(const RIA&) = delete;

    virtual int Message(const char* word, const AIArgument& argument);
    // The base agent accepts no order: 0.
    virtual int HandleOrder(const char* word, const AIArgument& argument);
    // What the agent belongs to: the base agent's name (a ship's agent
    // gives its ship).
    virtual const void* GetOwner() const;

    // Each value clamped to 0..1.
    void SetWeights(double reward, double harm, double temperature);
    void SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan = nullptr);
    // Clears the reactor, then hands the plan to the planner.
    void SetPlan(RPlan* plan);
    // The reactor's step, the planner's messages, then the tick's reward is
    // cleared. The limit is not used. Returns 0.
    int Tick(i32 limit);

    RPlanner* Planner() const { return planner_; }
    RReactor* Reactor() const { return reactor_; }
    const char* Name() const { return name_; }

    double rewardWeight = 0.5;
    double harmWeight = 0.5;
    double temperature = 0.5;  // of the choice among plans
    double rewardThisTick = 0.0;

protected:
    // Deletes the planner (and with it the plan), then the reactor (and the
    // processes left), and forgets both: a derived agent's destructor lets
    // them go while the whole agent still stands.
    void ReleasePlannerAndReactor();

private:
    RPlanner* planner_;
    RReactor* reactor_;
    char name_[kAgentNameMax + 1] = {};
};

// The AI difficulty, 0..2 (0 at start): at 0 every plan is equal and
// nothing learns.
void SetAIDifficulty(int level);
int GetAIDifficulty();
void agentReset();
