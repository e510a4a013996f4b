// The AI's functions for the layers below it.
#pragma once

// Installs the AI's functions into the hooks of the ship model (the agents
// that fly ships, their orders, the fire and tractor tests, the torpedoes'
// guidance) and of the space world (the agents of space objects).
void aiInstallHooks();
