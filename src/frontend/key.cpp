#include "frontend/key.h"

void keyInitFunctionTable() {}
void keyReset() {}
void keyShutdown() {}
void keyDispatch(int /*key*/) {}
