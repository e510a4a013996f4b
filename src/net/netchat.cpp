#include "net/netchat.h"

#include "net/netstandin.h"

namespace {
int g_active = 0;
}

void netchatSetActive(int on) { g_active = on ? 1 : 0; }
int netchatIsActive() { return g_active; }
int netchatHandleKey(int /*key*/) { return 0; }
void netchatReset() { netStandInRecord("netchatReset"); }
void netchatFreeMacros() { netStandInRecord("netchatFreeMacros"); }
