// The key help screen: every group of key functions with the keys that
// call them, in up to three columns, over the bridge of the player's ship
// (a full-screen screen that takes the interface state as a station
// does). The key function "Help" opens it (keyShowHelp); Esc, its "Done"
// button or the end of the stations' screens close it. Outside a network
// game the game is paused meanwhile.
#pragma once

#include <string>
#include <vector>

// A title, the groups' names (a group without one is left out), and per
// group its count of functions with a key label and a name each (a
// function without either is left out). Nothing happens without a player
// ship.
void optionsHelpScreen(const char* title, const char* const* groupNames, int groupCount,
                       const int* counts, const char* const* const* labels,
                       const char* const* const* names);

// One text of the screen's columns, in window pixels.
struct HelpLine {
    int x = 0, y = 0, width = 0;
    int justification = 0;  // 0 left, 1 right, 2 centred
    std::string text;
};
// The columns: 189 pixels wide from x = 35, lines from y = 95 down to 408
// at the given line height. A group starts a new column when it would not
// fit whole; each group's name is centred over its functions, each label
// right-aligned in 63 pixels with the name after it, a blank line after
// the group; a column that would start at 567 or beyond is not drawn.
std::vector<HelpLine> optionsHelpLayout(const char* const* groupNames, int groupCount,
                                        const int* counts, const char* const* const* labels,
                                        const char* const* const* names, int lineHeight);

// The lines of the last screen shown, its title first (tests).
const std::vector<HelpLine>& optionsHelpLastShown();
void optionsHelpReset();
