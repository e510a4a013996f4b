// Multiplayer's functions for the layers below it.
#pragma once

// Installs the network layer's queries and notices into the ship model's
// hooks.
void netInstallHooks();
