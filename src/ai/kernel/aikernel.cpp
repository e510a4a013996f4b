/*
 * Runs start-up, shutdown, leak report and reset of the AI kernel by calling each module's own
 * functions in turn, and keeps no state itself.
 */
#include "ai/kernel/aikernel.h"

#include "ai/kernel/agent.h"
#include "ai/kernel/learning.h"
#include "ai/kernel/plan.h"
#include "ai/kernel/process.h"
#include "ai/kernel/procvar.h"
#include "aimath/airandom.h"
#include "krx/core/debug.h"

void aiKernelInit() { RRSVar::CreatePool(); }

void aiKernelShutdown() {
    RRSVar::DestroyPool();
    SaveAllLearningFiles();
}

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
    // Frees the learning files without writing them, unlike aiKernelShutdown, so weights learned
    // since loading are lost.
    learningReset();
    procvarReset();
    agentReset();
    aiRandomReset();
}
