// Script handles: the table through which scripts name ships (kind 1) and
// space objects (kind 2).
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

// The entry position of a new handle (0 here).
int interpretNewHandle(void* object, int kind);
void interpretFreeHandle(void* object, int kind);
