// The network chat line.
// Stand-in until the module is built: every function does nothing and
// reports success; the chat line only remembers whether it is open, and
// as no network game runs it ends at the first key; netchatReset and
// netchatFreeMacros record their calls (netstandin.h). Listed in
// docs/STANDINS.md.
#pragma once

void netchatSetActive(int on);
int netchatIsActive();
int netchatHandleKey(int key);
// Clears the chat line's text.
void netchatReset();
// Frees the chat macros (when the netgame closes).
void netchatFreeMacros();
