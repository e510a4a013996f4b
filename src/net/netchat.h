// The network chat line and its macros.
// Stand-in until the module is built: every function does nothing and
// reports success; the chat line only remembers whether it is open, and
// as no network game runs it ends at the first key; netchatReset,
// netchatFreeMacros, netchatRelayMessage and the macro calls record their
// calls (netstandin.h). Listed in docs/STANDINS.md.
#pragma once

void netchatSetActive(int on);
int netchatIsActive();
int netchatHandleKey(int key);
// Clears the chat line's text.
void netchatReset();
// Frees the chat macros (when the netgame closes).
void netchatFreeMacros();
// Shows a chat line received from another player.
void netchatRelayMessage(const char* sender, const char* text);
// Chat macros 0-3: sent at once, or recorded anew through the chat line
// (recorded as "netchatPlayMacro 0", "netchatRecordMacro 3").
void netchatPlayMacro(int macro);
void netchatRecordMacro(int macro);
// The chat line closed (tests).
void netchatStandInReset();
