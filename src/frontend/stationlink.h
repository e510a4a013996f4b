// The front end's services for the bridge stations (the info bar, the fire
// keys, the key stack, the bridge submenu of a script key set, the call of
// a script key), handed to the stations, which sit below the front end.
#pragma once

// Installs them (at start-up, from game main).
void frontendInstallStationLink();
