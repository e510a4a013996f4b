// The AI's functions for the layers below it, and its calls into the
// layers above it.
#pragma once

// Into the bridge stations: AiStationHooks, aiSetStationHooks (kept with
// the motion model that calls them).
#include "ai/flight/stationhooks.h"

// Installs the AI's functions into the hooks of the ship model (the agents
// that fly ships, their orders, the fire and tractor tests, the torpedoes'
// guidance) and of the space world (the agents of space objects), the
// plans' into the ship agent's (ShipAgentHooks: the order words, the plan
// an ended attack order falls back to, the delete handlers), and the
// script interpreter's name mapping into the AI's learning files.
void aiInstallHooks();

// Every hook of the AI back to its default (tests).
void aiHooksReset();
