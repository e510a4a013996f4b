// The credits screen.
// Stand-in until the module is built: creditsRun records its calls and
// returns at once. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

// Runs the modal credits screen: a time, the picture directory, the text
// file, the list file and a mode.
void creditsRun(int time, const char* pictures, const char* text, const char* list, int mode);
// The calls so far, "creditsRun(3000,gfx\credits,...)" (tests).
const std::vector<std::string>& creditsStandInCalls();
void creditsStandInReset();
