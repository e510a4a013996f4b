#include "net/netchat.h"

#include <string>

#include "net/netstandin.h"

namespace {
int g_active = 0;
}  // namespace

void netchatSetActive(int on) { g_active = on ? 1 : 0; }
int netchatIsActive() { return g_active; }
int netchatHandleKey(int /*key*/) { return 0; }
void netchatReset() { netStandInRecord("netchatReset"); }
void netchatFreeMacros() { netStandInRecord("netchatFreeMacros"); }
void netchatRelayMessage(const char* sender, const char* text) {
    netStandInRecord(std::string("netchatRelayMessage ") + (sender ? sender : "") + ": " +
                     (text ? text : ""));
}
void netchatPlayMacro(int macro) { netStandInRecord("netchatPlayMacro " + std::to_string(macro)); }
void netchatRecordMacro(int macro) {
    netStandInRecord("netchatRecordMacro " + std::to_string(macro));
}
void netchatStandInReset() { g_active = 0; }
