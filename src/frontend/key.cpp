#include "frontend/key.h"

void keyInitFunctionTable() {}
void keyReset() {}
void keyShutdown() {}
void keyDispatch(int /*key*/) {}

namespace {
std::vector<int> g_enableCalls;
std::vector<int> g_suspendCalls;
std::vector<std::string> g_calls;
}  // namespace

void keyEnableDispatch(int enable) { g_enableCalls.push_back(enable); }
const std::vector<int>& keyEnableDispatchCalls() { return g_enableCalls; }
void keySuspendDispatch(int on) { g_suspendCalls.push_back(on); }
const std::vector<int>& keySuspendDispatchCalls() { return g_suspendCalls; }
void keyLoadBindings() { g_calls.push_back("keyLoadBindings"); }
void keyResetSubmenu() { g_calls.push_back("keyResetSubmenu"); }
void keyExitMission() { g_calls.push_back("keyExitMission"); }
void doHistoryInterface() { g_calls.push_back("doHistoryInterface"); }
const std::vector<std::string>& keyStandInCalls() { return g_calls; }

void keyStandInReset() {
    g_enableCalls.clear();
    g_suspendCalls.clear();
    g_calls.clear();
}
