// Key functions, key lists and the key dispatcher.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void keyInitFunctionTable();
void keyReset();
void keyShutdown();
void keyDispatch(int key);
