// Start-up, shutdown and leak report of the AI kernel (process variables,
// processes, plan nodes, learning files, agents). The AI's own start-up
// and shutdown call these around their work on ships and space objects.
#pragma once

// Makes the pool of process variables.
void aiKernelInit();
// Destroys the pool, then writes the learning files whose save flag is set
// and frees them all.
void aiKernelShutdown();
// The objects still alive, each count only when not zero:
// "#Processes left %d" with their names, "#RRSVarLists left %d",
// "#RPlans left %d" with their names, "#RRSVars left %d".
void aiKernelReportLeaks();
// Puts the kernel's state back (tests): no pool, no learning files, the
// counters and the generator at their start, difficulty 0.
void aiKernelReset();
