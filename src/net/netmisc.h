// The network game's options and its music muting.
// Stand-in until the module is built: every function does nothing. Listed
// under "Stand-ins" in docs/STANDINS.md.
#pragma once

// Stops the music while a network game runs and remembers it.
void netmiscMuteMusic();
// Ends the network game's options and gives the music back.
void netmiscEndOptions();
