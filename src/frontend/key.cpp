#include "frontend/key.h"

#include <cstdio>
#include <memory>

#include "krx/core/debug.h"
#include "script/intrpret.h"
#include "station/scriptkey.h"

void keyInitFunctionTable() {}
void keyReset() {}
void keyShutdown() {}
void keyDispatch(int /*key*/) {}

namespace {
std::vector<int> g_enableCalls;
KeyStandIn g_key;
std::vector<int> g_suspendCalls;
std::vector<std::string> g_calls;
std::vector<std::unique_ptr<KeyList>> g_lists;
}  // namespace

KeyStandIn& keyStandIn() { return g_key; }

void keySetExitMissionCallback(ScriptProgram* /*program*/, u32 procedure) {
    g_key.calls.push_back("keySetExitMissionCallback(" + std::to_string(procedure) + ")");
}

void keySetFireKeysEnabled(int on) { g_key.fireKeysEnabled = on; }
int keyStackDepth() { return g_key.stackDepth; }

KeyList* keyAllocList(int entries) {
    g_key.calls.push_back("keyAllocList(" + std::to_string(entries) + ")");
    auto list = std::make_unique<KeyList>();
    list->entries.assign(static_cast<size_t>(entries > 0 ? entries : 0), -1);
    g_lists.push_back(std::move(list));
    return g_lists.back().get();
}

void keyInstall(KeyList* list, int code, int function) {
    g_key.calls.push_back("keyInstall(" + std::to_string(code) + "," + std::to_string(function) +
                          ")");
    if (list && code >= 0 && code < static_cast<int>(list->entries.size()))
        list->entries[static_cast<size_t>(code)] = function;
}

void keyRecordInstalls() { g_key.calls.push_back("keyRecordInstalls()"); }

void keySubmenuPrepare(const char* title) {
    g_key.calls.push_back("keySubmenuPrepare(" + std::string(title ? title : "") + ")");
}

void keySetFunctionItem(int slot, const char* name, u16 colour) {
    g_key.calls.push_back("keySetFunctionItem(" + std::to_string(slot) + "," +
                          std::string(name ? name : "") + "," + std::to_string(colour) + ")");
}

void keySubmenuOpen(KeyList* /*list*/, int refresh) {
    g_key.calls.push_back("keySubmenuOpen(" + std::to_string(refresh) + ")");
}

void keyScriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "keyScriptCall(%u,%04X)", procedure, tag);
    g_key.calls.push_back(line);
    ScriptArg arg;
    switch (tag & kTagMask) {
        case kTagString:
            arg = ScriptArg::string(text ? text : "");
            break;
        case kTagFloat:
            arg.kind = kArgFloat;
            arg.value = value;
            break;
        case kTagInt:
            arg = ScriptArg::integer(static_cast<i32>(value));
            break;
        default:
            debug_printf("Unknown arg type %d given to script key function\n", tag);
            arg = ScriptArg::integer(static_cast<i32>(value));
            break;
    }
    interpretCallProc(program, procedure, &arg, 1);
}

void keyEnableDispatch(int enable) { g_enableCalls.push_back(enable); }
const std::vector<int>& keyEnableDispatchCalls() { return g_enableCalls; }
void keySuspendDispatch(int on) { g_suspendCalls.push_back(on); }
const std::vector<int>& keySuspendDispatchCalls() { return g_suspendCalls; }
void keyLoadBindings() { g_calls.push_back("keyLoadBindings"); }
void keyResetSubmenu() {
    g_calls.push_back("keyResetSubmenu");
    keyScriptClear();
}
void keyExitMission() { g_calls.push_back("keyExitMission"); }
const std::vector<std::string>& keyStandInCalls() { return g_calls; }

void keyStandInReset() {
    g_enableCalls.clear();
    g_suspendCalls.clear();
    g_calls.clear();
    g_lists.clear();
    g_key = KeyStandIn{};
}
