// The options screens' start and end (pages 13-16 of the main menu).
// Stand-in until the module is built: both count their calls. Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

// Prepares the options screens.
void optionsOpen();
// Ends them.
void optionsClosing();

struct OptionsStandIn {
    int opened = 0;
    int closed = 0;
};
OptionsStandIn& optionsStandIn();
void optionsStandInReset();
