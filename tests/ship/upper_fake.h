// The layers above the ship model as its tests see them: hooks that record
// what the ship model asks of the AI, multiplayer, the stations, the front
// end and the game, in the forms those layers' stand-ins record them
// (tests of the ship layer link none of them). Every other hook keeps its
// default.
#pragma once

#include <set>
#include <string>
#include <vector>

struct ShipRecord;

namespace shiptest {

// An order to the AI: the ship's name, the word, the values (camera and
// warp orders), the argument kind and argument of an order word (-1 for the
// others) and a copy of a kind-6 text.
struct AiOrder {
    std::string ship;
    std::string word;
    double values[4];
    int kind;
    const void* argument;
    std::string text;
};

struct FireCall {
    ShipRecord* ship;
    ShipRecord* fallback;
    int mode;
};

struct UpperLayersFake {
    // The AI.
    std::vector<AiOrder> orders;
    std::vector<const ShipRecord*> released;        // releaseShipAI, in order
    std::set<const ShipRecord*> immovable;          // ships the agents hold immovable
    std::vector<const ShipRecord*> immovableAsked;  // the ships asked about, in order
    int tractorRefusal = 0;                         // canTractor refuses with it (0 allows)
    std::vector<FireCall> fireCalls;
    // Multiplayer: whether a game runs, and the notices ("alert-2 Test").
    int networkOpen = 0;
    std::vector<std::string> notices;
    // The stations.
    int interfaceActive = 0;
    int interfaceExits = 0;
    int powerOffs = 0;
    // The damage-control values: "hold" and "reset" in the order asked.
    std::vector<std::string> damageControl;
    // The front end: keyEnableDispatch's and keySuspendDispatch's arguments,
    // and the crew messages ("mmSayMessage(speaker,text,media,timeout)",
    // "mmLogMessage(text)").
    std::vector<int> keyDispatch;
    std::vector<int> keySuspend;
    std::vector<std::string> messages;
    // The game: gamePause's arguments.
    std::vector<int> pauses;
};

// Installs the fake's hooks into the ship model with a fresh record (the
// AI's part only when `withAi`: a test that links the AI keeps its hooks).
// The module fixture's reset takes them out again.
UpperLayersFake& installUpperLayersFake(bool withAi = true);
UpperLayersFake& upperLayers();

}  // namespace shiptest
