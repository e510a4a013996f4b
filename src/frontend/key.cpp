#include "frontend/key.h"

void keyInitFunctionTable() {}
void keyReset() {}
void keyShutdown() {}
void keyDispatch(int /*key*/) {}

namespace {
std::vector<int> g_enableCalls;
}  // namespace

void keyEnableDispatch(int enable) { g_enableCalls.push_back(enable); }
const std::vector<int>& keyEnableDispatchCalls() { return g_enableCalls; }
void keyStandInReset() { g_enableCalls.clear(); }
