/*
 * Brings the planner's shared state up and down: start-up creates the variable pool, shutdown
 * destroys it and then saves the learning files, and a reset clears the choice sink and calls the
 * modules' own resets.
 */
#include "ai/planner/aikernel.h"

#include "ai/math/airandom.h"
#include "ai/planner/agent.h"
#include "ai/planner/learning.h"
#include "ai/planner/plan.h"
#include "ai/planner/process.h"
#include "ai/planner/procvar.h"
#include "krx/core/debug.h"

void aiKernelInit() { RRSVar::CreatePool(); }

void aiKernelShutdown() {
    RRSVar::DestroyPool();
    SaveAllLearningFiles();
}

// Prints only for nonzero counts, so no output means that nothing counted here is left.
void aiKernelReportLeaks() {
    if (const int n = processLiveCount()) {
        debug_printf("#Processes left %d\n", n);
        PrintAllProcesses();
    }
    if (const int n = procvarListCount()) debug_printf("#RRSVarLists left %d\n", n);
    if (const int n = planLiveCount()) {
        debug_printf("#RPlans left %d\n", n);
        PrintAllPlans();
    }
    if (const int n = procvarCellCount()) debug_printf("#RRSVars left %d\n", n);
}

void aiKernelReset() {
    planSetChoiceSink(nullptr);
    learningReset();
    procvarReset();
    agentReset();
    aiRandomReset();
}
