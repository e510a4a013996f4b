// Station screens and interface controls: the screen system.
// Stand-in until the module is built: initScreenSystem starts the widgets
// and appends the registered outputs' input filter, closeScreenSystem
// stops the widgets (the part of their start and stop that the widgets
// need); the rest does nothing. Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

void initScreenSystem();
void closeScreenSystem();
