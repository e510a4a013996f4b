// The options pages of the main menu (video, sound, controls, keys) and
// the key help screen.
// Stand-in until the module is built: the help screen records what it was
// given in optionsPagesStandIn() and returns at once. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

// The key help screen: a title, the groups' names, and per group its count
// of functions with a key label and a name each (either may be null: the
// screen shows only functions that have both).
void optionsHelpScreen(const char* title, const char* const* groupNames, int groupCount,
                       const int* counts, const char* const* const* labels,
                       const char* const* const* names);

// The help screens shown since the reset: one text each, "title" then per
// group "[name]" and per function "label|name" ("-" for null), one a line.
struct OptionsPagesStandIn {
    std::vector<std::string> helpScreens;
};
OptionsPagesStandIn& optionsPagesStandIn();
void optionsPagesStandInReset();
