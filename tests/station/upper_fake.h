// The layers above the stations as their tests see them (tests of the
// station layer link neither the front end nor the game): the front end's
// services for the stations, recorded, and the game's drawing of the
// bridge, recorded.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ShipRecord;

namespace stationtest {

struct UpperLayersFake {
    // The front end.
    int infobarCloses = 0;
    int fireKeys = 1;    // keySetFireKeysEnabled's flag
    int stackDepth = 1;  // what keyStackDepth answers
    // The bridge submenu and script-key calls, in order:
    // "keySubmenuPrepare(Hail)", "keyInstall(121,144)" ...
    std::vector<std::string> calls;
    // The game: the ships whose bridge was drawn, and whether each was
    // drawn with the game palette.
    std::vector<ShipRecord*> bridges;
    std::vector<bool> gamePalette;
};

// Installs the fake with a fresh record; the module fixture's reset takes
// it out again.
UpperLayersFake& installUpperLayersFake();
UpperLayersFake& upperLayers();

}  // namespace stationtest
