// Death and break-up of a ship, blowing single resources off its model,
// and the external camera that takes the player's view when the player's
// ship dies (and gives outside views of the own ship on a key).
//
// A ship dies in three stages: shipKill starts 1500 ms of small explosions
// (run by the ship update), then one large explosion, then shipBreakUp:
// the ship is marked for deletion, its model flies apart as debris (space
// objects of type 0 with a lifetime) and a blast sized by its generator
// damages what is near.
#pragma once

#include <string>

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct LwScene;

constexpr i32 kDeathTime = 1500;  // ms of small explosions
constexpr int kCameraModes = 6;   // 0 the bridge, 1-5 outside views

void shipKill(ShipRecord* ship);
void shipBreakUp(ShipRecord* ship);
// Swaps the model parts that carry the resource for their damaged versions
// ("pieces1") in every range, lets debris ("pieces2") fly off, and destroys
// the resources on those parts; the main body kills the ship. While a blast
// is spread over the ship (0x1000) the resource is only marked.
void shipBlowOffResource(ShipResource* resource);

// The view change when the player's ship broke up (state 1) or its crew
// died (2).
void shipPlayerDied(ShipRecord* ship, int state);
int shipGetPlayerDeathState();
void shipSetPlayerDeathState(int state);

// The external camera: moved to the head of the ship list.
void shipSetExternalCamera(ShipRecord* ship);
ShipRecord* shipGetExternalCamera();
// A ship that goes away is no longer the camera.
void shipForgetExternalCamera(const ShipRecord* ship);
// The external-view key: 0, 1, ..., 5, 0 for the player's ship.
void shipStepCameraMode();
void shipSetCameraMode(ShipRecord* ship, int mode);
int shipGetCameraMode();
// A full-screen push: the mode is 0 again (nothing else changes).
void shipResetCameraMode();

// "ships/<class>/<range>/<kind>/<part name>", the part's name cut at its
// last '.' when asked (a name without one ends the program).
std::string shipPieceFileName(const ShipRecord* ship, const LwScene* scene, int part,
                              const char* range, const char* kind, bool cutExtension);

void shipDeathReset();
