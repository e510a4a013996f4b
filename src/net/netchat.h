// The network chat line and its macros.
// Stand-in until the module is built: every function does nothing and
// reports success; the chat line only remembers whether it is open, and
// as no network game runs it ends at the first key; the macro calls are
// recorded. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

void netchatSetActive(int on);
int netchatIsActive();
int netchatHandleKey(int key);
// Clears the chat line's text.
void netchatReset();
// Chat macros 0-3: sent at once, or recorded anew through the chat line.
void netchatPlayMacro(int macro);
void netchatRecordMacro(int macro);
// The macro calls since the reset ("play 0", "record 3").
const std::vector<std::string>& netchatStandInMacros();
void netchatStandInReset();
