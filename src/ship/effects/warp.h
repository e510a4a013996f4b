// Warp: a ship's travel between star systems. The module holds each ship's
// warp destination, turns the Warp resource's power into a warp factor and
// runs a warp as timed steps: the 750 ms engage delay (none for the "now"
// variant), the warp-out order flown by the ship's agent, the vanishing
// flash, 1000 ms in hyperspace, the arrival far behind the chosen body of
// the destination system and the warp-in order that brings the ship to its
// arrival point. Scripts may veto a warp (prewarp) and are told of its
// success and completion. The module also owns the blue warp flashes.
//
// Per ship: idle -> engaging (0x800000) -> warping out (the agent) -> in
// hyperspace (0x8000000, hidden) -> warping in (0x1000000) -> idle.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "krx/core/location.h"
#include "shell/event.h"

struct ShipRecord;
struct ScriptProgram;
struct Sprite3D;
struct SoundRecord;

constexpr u32 kWarpEngageDelay = 750;      // ms
constexpr u32 kWarpHyperspaceTime = 1000;  // ms
constexpr float kWarpMaxFactor = 9.9f;
constexpr float kWarpPowerFloor = 2500.0f;  // power x health below this: no warp
constexpr float kWarpArrivalBehind = 400000.0f;
constexpr float kWarpArrivalLimit = -4194303.0f;
// The crew message of a warp without power (ids 4 and 9 are the free ones
// of the ship model's table).
constexpr int kMsgWarpNoPower = 4;

// A ship's destination: quadrant (always 0), sector and system, each
// component 0-15, and the body (0 the sun; negative: the last planet).
struct WarpDestination {
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    i32 planet;
};

struct WarpFlash {
    Sprite3D* sprite;  // a copy of the flash animation at the ship
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    i32 delay;  // 1 at creation: drawn from the next frame on
    i32 serial;
    WarpFlash* next;
};

// Loads the flash animation ("warp%02d.gfx", blue, one pass a second),
// registers the script-program exit hook, empties the flash list.
void warpInit();
// Frees the flashes and the animation, removes the hook, clears the
// callbacks.
void warpExit();

// Script callbacks: a program and a procedure each (procedure 0 and a null
// program clear one), kept by the program's handle: a callback of a freed
// program calls nothing. The prewarp procedure gets the ship's script handle
// and allows the warp with an integer other than 0; the success procedure
// gets the handle and the planet index; the complete procedure the handle.
void warpSetSuccessCallback(ScriptProgram* program, u32 procedure);
void warpSetPrewarpCallback(ScriptProgram* program, u32 procedure);
void warpSetCompleteCallback(ScriptProgram* program, u32 procedure);
// Clears every callback of the program (its end).
void warpProgramExited(ScriptProgram* program);

// Replaces the ship's destination; null sector (or system) clears it.
void warpSetDestination(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet);
void warpEngageTo(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet);
void warpEngageToNow(ShipRecord* ship, const i32 sector[3], const i32 system[3], int planet);
void warpEngage(ShipRecord* ship);
void warpEngageNow(ShipRecord* ship);

// 0 without a Warp resource or below 2500 units of power x health; else
// (x - 2500) x 0.002 + 1, at most 9.9.
float warpGetMaxFactor(const ShipRecord* ship);
void warpSetFactor(ShipRecord* ship, float factor);

// A flash at the ship; with stop 0 the sound "warpexp" plays in the ship's
// warp sound slot, otherwise that slot's sound is deleted.
void warpStartEffect(ShipRecord* ship, int stop);
// Per tick: frees the flashes whose animation has ended.
void warpUpdateEffects();
// Twice per frame (0, then 1): draws the flashes of the current star system
// whose delay is 0; with countDown lowers each other delay by one.
void warpAnimateEffects(int countDown);

// The steps, for the agent's orders and the tests.
int warpThem(ShipRecord* ship);
int doWarp(ShipRecord* ship);
void warpVanish(ShipRecord* ship);
void warpArrive(ShipRecord* ship, const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                int planet);
void warpInStart(ShipRecord* ship);
void warpComplete(ShipRecord* ship);
// Deletes the slot's sound and plays the ship's sound file of the name in
// it (".sfx", flat, for the player's ship; ".efx" at the ship otherwise).
void warpPlayShipSound(ShipRecord* ship, SoundRecord** slot, const char* name);

// The point at which the ship arrives when its warp completes: computed on
// arrival behind the chosen body, before the success procedure runs, which
// may set another (scripts' setwarpposition). 0, 0, 0 until either.
Point3D warpGetArrivalPoint(const ShipRecord* ship);
void warpSetArrivalPoint(ShipRecord* ship, const Point3D& point);

// Access for tests.
const WarpFlash* warpFirstFlash();
Sprite3D* warpFlashAnimation();
// The arrival point of the ship's last jump; false when it made none.
bool warpArrivalPoint(const ShipRecord* ship, Point3D* out);

void warpReset();
