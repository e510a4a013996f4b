// The ship model's functions for the layers below it.
#pragma once

// Installs the ship model's functions into the space world's hooks (the
// player's ship, its target, the radar, the shields' block, the ships'
// deletion, the view direction).
void shipInstallHooks();
