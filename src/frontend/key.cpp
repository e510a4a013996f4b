#include "frontend/key.h"

#include <cstdio>

#include "krx/core/debug.h"
#include "script/intrpret.h"
#include "station/scriptkey.h"

namespace {

struct KeyModule {
    KeyStandIn standIn;
    KeyFunction table[kKeyFunctionCount];
    std::vector<KeyList*> stack;  // owned
    std::vector<int> record;
    bool recording = false;
    std::vector<int> enableCalls;
    std::vector<int> suspendCalls;
    std::vector<std::string> calls;
    ~KeyModule() {
        for (KeyList* list : stack) delete list;
    }
};
KeyModule g_key;

void freeStack() {
    for (KeyList* list : g_key.stack) delete list;
    g_key.stack.clear();
}

}  // namespace

void keyInitFunctionTable() {}

void keyReset() {
    freeStack();
    g_key.stack.push_back(keyAllocList(kAsciiListSize));
}

void keyShutdown() { freeStack(); }
void keyDispatch(int /*key*/) {}

KeyStandIn& keyStandIn() { return g_key.standIn; }

void keySetExitMissionCallback(ScriptProgram* /*program*/, u32 procedure) {
    g_key.standIn.calls.push_back("keySetExitMissionCallback(" + std::to_string(procedure) + ")");
}

void keySetFireKeysEnabled(int on) { g_key.standIn.fireKeysEnabled = on; }

// ---- the table ------------------------------------------------------------------------------

const KeyFunction* keyFunction(int function) {
    if (function < 0 || function >= kKeyFunctionCount) return nullptr;
    return &g_key.table[function];
}

void keySetFunctionName(int slot, const char* name) {
    if (slot < 0 || slot >= kKeyFunctionCount) return;
    KeyFunction& f = g_key.table[slot];
    f.named = name != nullptr;
    f.name = name ? name : "";
}

void keySetFunctionItem(int slot, const char* name, u16 colour) {
    g_key.standIn.calls.push_back("keySetFunctionItem(" + std::to_string(slot) + "," +
                                  std::string(name ? name : "") + "," + std::to_string(colour) +
                                  ")");
    if (slot < 0 || slot >= kKeyFunctionCount) return;
    keySetFunctionName(slot, name);
    g_key.table[slot].colour = colour;
}

int keyCallFunction(int function) {
    if (function == -1) return -1;
    const KeyFunction* f = keyFunction(function);
    if (!f || !f->handler) return 0;
    f->handler();
    return 1;
}

void keyStandInSetHandler(int slot, KeyHandler handler) {
    if (slot >= 0 && slot < kKeyFunctionCount) g_key.table[slot].handler = handler;
}

// ---- the lists ------------------------------------------------------------------------------

KeyList* keyAllocList(int entries) {
    g_key.standIn.calls.push_back("keyAllocList(" + std::to_string(entries) + ")");
    auto* list = new KeyList;
    list->entries.assign(static_cast<size_t>(entries > 0 ? entries : 0), -1);
    return list;
}

void keyFreeList(KeyList* list) { delete list; }

void keyInstall(KeyList* list, int code, int function) {
    g_key.standIn.calls.push_back("keyInstall(" + std::to_string(code) + "," +
                                  std::to_string(function) + ")");
    if (!list || code < 0 || code >= static_cast<int>(list->entries.size())) return;
    list->entries[static_cast<size_t>(code)] = function;
    if (g_key.recording && g_key.record.size() < static_cast<size_t>(kAsciiListSize))
        g_key.record.push_back(code);
}

bool keyStackPush(KeyList* list) {
    if (!list) return false;
    if (static_cast<int>(g_key.stack.size()) >= kKeyStackMax) {
        debug_printf("KeyStack overflow!!!!!!!!!!!!!!!!!!!\n");
        return false;
    }
    g_key.stack.push_back(list);
    return true;
}

KeyList* keyStackPop() {
    if (g_key.stack.empty()) {
        debug_printf("KeyStack underflow!!!!!!!!!!!!!!!!!\n");
        return nullptr;
    }
    KeyList* top = g_key.stack.back();
    g_key.stack.pop_back();
    g_key.record.clear();
    return top;
}

KeyList* keyStackTop() { return g_key.stack.empty() ? nullptr : g_key.stack.back(); }
int keyStackDepth() { return static_cast<int>(g_key.stack.size()); }

void keyRecordInstalls() {
    g_key.standIn.calls.push_back("keyRecordInstalls()");
    g_key.record.clear();
    g_key.recording = true;
}

void keyStopRecording() { g_key.recording = false; }
const std::vector<int>& keyInstallRecord() { return g_key.record; }

std::string keyAsciiName(int code) {
    if (code >= 33 && code <= 126) return std::string(1, static_cast<char>(code));
    return "???";
}

// ---- script calls ---------------------------------------------------------------------------

void keyScriptCall(ScriptProgram* program, u32 procedure, u16 tag, u32 value, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "keyScriptCall(%u,%04X)", procedure, tag);
    g_key.standIn.calls.push_back(line);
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

void keyEnableDispatch(int enable) { g_key.enableCalls.push_back(enable); }
const std::vector<int>& keyEnableDispatchCalls() { return g_key.enableCalls; }
void keySuspendDispatch(int on) { g_key.suspendCalls.push_back(on); }
const std::vector<int>& keySuspendDispatchCalls() { return g_key.suspendCalls; }
void keyLoadBindings() { g_key.calls.push_back("keyLoadBindings"); }
void keyExitMission() { g_key.calls.push_back("keyExitMission"); }
void doHistoryInterface() { g_key.calls.push_back("doHistoryInterface"); }
const std::vector<std::string>& keyStandInCalls() { return g_key.calls; }

void keyStandInReset() {
    freeStack();
    g_key.enableCalls.clear();
    g_key.suspendCalls.clear();
    g_key.calls.clear();
    g_key.record.clear();
    g_key.recording = false;
    for (KeyFunction& f : g_key.table) f = KeyFunction{};
    g_key.standIn = KeyStandIn{};
    // As the game starts: the bridge's own list.
    g_key.stack.push_back(new KeyList{std::vector<int>(kAsciiListSize, -1)});
}
