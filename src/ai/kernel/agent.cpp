#include "ai/kernel/agent.h"

#include <strings.h>
#include <algorithm>
#include <cstdio>

#include "krx/core/debug.h"
#include "krx/core/textfield.h"

namespace {

struct AgentState {
    int difficulty = 0;
};

AgentState g_agents;

// A plan that nobody holds (no parent, no planner) is deleted; one that is
// held elsewhere is left to its holder.
void discardPlan(RPlan* plan) {
    if (plan && plan->refs == 0 && !plan->owner) delete plan;
}

}  // namespace

// ---- RPlanner ---------------------------------------------------------------

RPlanner::~RPlanner() {
    ReleasePlan();
    FreeMessages();
}

void RPlanner::FreeMessages() { dropMessages(0); }

void RPlanner::dropMessages(int from) {
    for (int i = from; i < count_; ++i) {
        discardPlan(messages_[i].plan);
        messages_[i].plan = nullptr;
    }
    count_ = 0;
}

int RPlanner::PostMessage(i32 type, i32 first, i32 second, RPlan* plan) {
    if (type < 0 || type > kPlannerRestart) {
        debug_printf("Message to planner not recognized!\n");
        discardPlan(plan);
        return 0;
    }
    if (count_ >= kPlannerQueueSize) {
        debug_printf("Planner message buffer overflow!\n");
        discardPlan(plan);
        return 0;
    }
    messages_[count_++] = PlannerMessage{type, first, second, plan};
    return 1;
}

int RPlanner::HandleMessage(const char* word, const AIArgument& argument) {
    if (!word) return 0;
    if (strcasecmp(word, "Clear") == 0) {
        if (reactor_) reactor_->Clear();
        ReleasePlan();
        return 1;
    }
    if (strcasecmp(word, "LoadPlan") == 0) {
        // Only a live plan node that nothing else holds may become the root;
        // texts, ships and objects from scripts or the network are refused.
        RPlan* plan = argument.Plan();
        const bool free =
            plan && planIsLive(plan) && plan->refs == 0 && (!plan->owner || plan == plan_);
        if (!free) {
            debug_printf("LoadPlan refused: the argument is not a free plan node.\n");
            return 0;
        }
        if (reactor_) reactor_->Clear();
        install(plan);  // the tree keeps the agent it was built with
        Step();
        return 1;
    }
    return agent_ ? agent_->HandleOrder(word, argument) : 0;
}

void RPlanner::ReleasePlan() {
    RPlan* root = plan_;
    plan_ = nullptr;
    while (root) {
        RPlan* next = root->nextSibling;
        root->owner = nullptr;
        if (root->refs == 0) delete root;
        root = next;
    }
}

void RPlanner::install(RPlan* plan) {
    if (plan == plan_) {
        // The same tree again: it stays, started afresh.
        if (plan) plan->DeactivatePath();
    } else {
        ReleasePlan();
        plan_ = plan;
        if (plan) plan->owner = this;
    }
    if (plan) plan->currentChild = nullptr;
}

void RPlanner::SetPlan(RPlan* plan) {
    if (plan && plan != plan_ && (plan->refs != 0 || plan->owner || !planIsLive(plan))) {
        debug_printf("SetPlan refused: the plan is held elsewhere.\n");
        return;
    }
    install(plan);
    if (!plan) return;
    plan->SetAgent(agent_);
    Step();
}

bool RPlanner::Step() {
    if (!plan_) return false;
    bool found = false, started = false;
    plan_->Step(found, started);
    return started;
}

void RPlanner::ProcessMessages() {
    // Messages not yet handled when a handler throws are dropped with the
    // rest, so a failed tick does not replay them.
    struct Drop {
        RPlanner& planner;
        int next = 0;
        ~Drop() { planner.dropMessages(next); }
    } drop{*this};
    // The count is read again at every turn: messages posted by the
    // handlers are handled in the same pass.
    while (drop.next < count_) {
        PlannerMessage message = messages_[drop.next];
        messages_[drop.next].plan = nullptr;
        ++drop.next;
        switch (message.type) {
            case kPlannerNewLeaf:
                Step();
                break;
            case kPlannerSetPlan:
                // Messages behind it are dropped.
                agent_->SetPlan(message.plan);
                return;
            case kPlannerRestart:
                if (plan_) plan_->Restart();
                break;
            default:
                break;
        }
        discardPlan(message.plan);
    }
}

// ---- RIA --------------------------------------------------------------------

RIA::RIA(const char* name) {
    reactor_ = new RReactor(this, nullptr);
    planner_ = new RPlanner(this, reactor_);
    reactor_->SetPlanner(planner_);
    copyTextField(name_, name);
}

RIA::~RIA() { ReleasePlannerAndReactor(); }

void RIA::ReleasePlannerAndReactor() {
    delete planner_;
    planner_ = nullptr;
    if (reactor_) reactor_->SetPlanner(nullptr);
    delete reactor_;
    reactor_ = nullptr;
}

int RIA::Message(const char* word, const AIArgument& argument) {
    return planner_->HandleMessage(word, argument);
}

int RIA::HandleOrder(const char*, const AIArgument&) { return 0; }

const void* RIA::GetOwner() const { return name_; }

void RIA::SetWeights(double reward, double harm, double temp) {
    rewardWeight = std::clamp(reward, 0.0, 1.0);
    harmWeight = std::clamp(harm, 0.0, 1.0);
    temperature = std::clamp(temp, 0.0, 1.0);
}

void RIA::SendPlannerMessage(i32 type, i32 first, i32 second, RPlan* plan) {
    if (!planner_) {
        debug_printf("No planner in routine RIA::SendPlannerMessage!\n");
        discardPlan(plan);
        return;
    }
    planner_->PostMessage(type, first, second, plan);
}

void RIA::SetPlan(RPlan* plan) {
    reactor_->Clear();
    planner_->SetPlan(plan);
}

int RIA::Tick(i32) {
    reactor_->Step();
    planner_->ProcessMessages();
    rewardThisTick = 0.0;
    return 0;
}

// ---- Difficulty -------------------------------------------------------------

void SetAIDifficulty(int level) { g_agents.difficulty = std::clamp(level, 0, kAIDifficultyMax); }
int GetAIDifficulty() { return g_agents.difficulty; }
void agentReset() { g_agents = AgentState{}; }
