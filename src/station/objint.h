// The single-object view of the stations: its page-flip request.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

void objintSetPageFlip(int on);
int objintGetPageFlip();
