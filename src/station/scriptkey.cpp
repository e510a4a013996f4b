#include "station/scriptkey.h"

#include <cstdio>

namespace {

ScriptKeyStandIn g_keys;

}  // namespace

ScriptKeyStandIn& keyScriptStandIn() { return g_keys; }

void keySubmenuStart(const char* title) {
    g_keys.calls.push_back("keySubmenuStart(" + std::string(title ? title : "") + ")");
}

int keySubmenuAdd(int key, const char* label, ScriptProgram* /*program*/, u32 procedure, u16 tag,
                  u32 value, const char* text, float red, float green, float blue) {
    char line[256];
    std::snprintf(line, sizeof line, "keySubmenuAdd(%d,%s,%u,%04X,%s,%g,%g,%g)", key,
                  label ? label : "", procedure, tag, text ? text : std::to_string(value).c_str(),
                  red, green, blue);
    g_keys.calls.push_back(line);
    return g_keys.addResult;
}

void keySubmenuShow() { g_keys.calls.push_back("keySubmenuShow()"); }

void keyScriptClear() {
    g_keys.calls.push_back("keyScriptClear()");
    g_keys.keys.clear();
}

const ScriptKey* keyScriptKeys(int* count) {
    if (count) *count = static_cast<int>(g_keys.keys.size());
    return g_keys.keys.empty() ? nullptr : g_keys.keys.data();
}

void keyScriptReset() { g_keys = ScriptKeyStandIn{}; }
