// The main loop and the frame tick. The game has no drawing loop of its
// own: gameRun registers frameProcess as a background process of the input
// poll, so the tick runs inside every poll, in the main loop and in every
// modal loop alike. One tick gives the interpreter its time slice, services
// sound and the user interface and, once at least 10 ms have passed since
// the last simulated step and the game is not paused, steps the simulation
// once (by the whole elapsed time, so no time is lost) and draws a frame.
// The module also holds the pause of all game clocks, joystick steering,
// the collision pass and the drawing order of a frame of space.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct SpaceObject;

// The main script, which the game starts first.
constexpr const char* kMainScriptFile = "main.int";

// Registers the tick, starts the main script and runs the main loop until
// the quit flag is set.
void gameRun();
// Handles one input event; returns the quit flag.
int mainLoopStep();
// The tick (a background process of the input poll).
void frameProcess();
// Sets the quit flag.
void gameQuit();
int gameQuitRequested();
// 1 pauses, 0 resumes (pauses do not nest; a resume restarts the frame
// timing).
void gamePause(int pause);
int gamePaused();
int gameJoystickEnabled();
void gameToggleJoystick(int joystick);
// Switches joystick steering on or off without the calibration page (the
// configuration's joystick key).
void gameSetJoystickSteering(int on);

// The camera of the open space view (the identifier of the player ship's
// 3D object), -1 when no space view is open.
int gameSpaceViewCamera();
void gameSetSpaceViewCamera(int id);

// Steps of the tick.
void joystickSteer();
void checkCollisions();
void drawSpaceFrame();
bool sameStarSystem(const ShipRecord* a, const ShipRecord* b);
bool shipInObjectSystem(const ShipRecord* ship, const SpaceObject* object);
// Wraps the screen's copy functions so that whatever the windows draw over
// the space view is marked for redraw in the view's bitmap.
void hookViewBlits();
void unhookViewBlits();

// The bridge interference effect's level and step.
float gameGlitchLevel();
float gameGlitchStep();

// Back to the starting state (tests).
void gameLoopReset();
