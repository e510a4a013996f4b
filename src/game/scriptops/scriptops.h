// The game's side of the script library: installs the library into the
// interpreter together with the hooks by which it reaches the window
// system, the dialog module, the sound layer and the game operations
// (IntlibGameHooks). The operations that need those modules live in this
// folder, one module per group.
#pragma once

// Called once by the game's start-up, before the interpreter starts.
void scriptopsInstall();
