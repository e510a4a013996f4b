#include "net/netchat.h"

namespace {
int g_active = 0;
std::vector<std::string> g_macros;
}  // namespace

void netchatSetActive(int on) { g_active = on ? 1 : 0; }
int netchatIsActive() { return g_active; }
int netchatHandleKey(int /*key*/) { return 0; }
void netchatReset() {}
void netchatPlayMacro(int macro) { g_macros.push_back("play " + std::to_string(macro)); }
void netchatRecordMacro(int macro) { g_macros.push_back("record " + std::to_string(macro)); }
const std::vector<std::string>& netchatStandInMacros() { return g_macros; }
void netchatStandInReset() {
    g_active = 0;
    g_macros.clear();
}
