// The bridge stations' functions for the layers below it.
#pragma once

// Installs the stations' functions into the ship model's hooks
// (engineering, science, communications, the system screens, the stations'
// function table), and the AI's (the placing of a ship's shield object).
void stationInstallHooks();
