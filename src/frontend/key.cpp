#include "frontend/key.h"

#include <cstdio>

void keyInitFunctionTable() {}
void keyReset() {}
void keyShutdown() {}
void keyDispatch(int /*key*/) {}

namespace {
std::vector<int> g_enableCalls;
KeyStandIn g_key;
std::vector<int> g_suspendCalls;
std::vector<std::string> g_calls;
int g_fireKeys = 1;
}  // namespace

KeyStandIn& keyStandIn() { return g_key; }

void keySetExitMissionCallback(ScriptProgram* /*program*/, u32 procedure) {
    g_key.calls.push_back("keySetExitMissionCallback(" + std::to_string(procedure) + ")");
}

void keySubmenuStart(const char* title) {
    g_key.calls.push_back("keySubmenuStart(" + std::string(title) + ")");
}

int keySubmenuAdd(int key, const char* label, ScriptProgram* /*program*/, u32 procedure, u16 argTag,
                  u32 argValue, const char* argText, float red, float green, float blue) {
    char line[256];
    std::snprintf(line, sizeof line, "keySubmenuAdd(%d,%s,%u,%04X,%s,%g,%g,%g)", key, label,
                  procedure, argTag, argText ? argText : std::to_string(argValue).c_str(), red,
                  green, blue);
    g_key.calls.push_back(line);
    return g_key.addResult;
}

void keySubmenuShow() { g_key.calls.push_back("keySubmenuShow()"); }

void keyEnableDispatch(int enable) { g_enableCalls.push_back(enable); }
const std::vector<int>& keyEnableDispatchCalls() { return g_enableCalls; }
void keySuspendDispatch(int on) { g_suspendCalls.push_back(on); }
const std::vector<int>& keySuspendDispatchCalls() { return g_suspendCalls; }
void keyLoadBindings() { g_calls.push_back("keyLoadBindings"); }
void keyResetSubmenu() { g_calls.push_back("keyResetSubmenu"); }
void keyExitMission() { g_calls.push_back("keyExitMission"); }
void keySetFireKeysEnabled(int on) { g_fireKeys = on ? 1 : 0; }
int keyFireKeysEnabled() { return g_fireKeys; }
const std::vector<std::string>& keyStandInCalls() { return g_calls; }

void keyStandInReset() {
    g_enableCalls.clear();
    g_suspendCalls.clear();
    g_calls.clear();
    g_key = KeyStandIn{};
    g_fireKeys = 1;
}
