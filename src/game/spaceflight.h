// Space flight and the space view. Entering space flight makes the
// mission's data available and starts the modules of the space world;
// leaving stops them and resets what belongs to a mission. Both are
// idempotent. While in flight a script or a station opens the space view:
// a 3D view over a rectangle of the current script window whose camera
// follows the player's ship; the frame tick draws it while its camera id
// (gameloop's gameSpaceViewCamera) is not -1. Every flight has a scene
// light and a placeholder ship ("nullobj", the external camera).
//
// The script-window hooks keep the view and its window consistent: the
// view lives in its window's buffer, so deleting or resizing that window
// frees the view (and makes no view current), and the next frame draws no
// space.
#pragma once

#include "host/types.h"

struct View3D;
struct WindowSlot;
struct Point3D;

void gameEnterSpace();
void gameLeaveSpace();
// 1 between gameStartSpaceModules and gameStopSpaceModules.
int gameInSpace();
// The modules of a flight, with the loading bar's shares; a second start
// only sets the bar to 100 %. The stop runs only while started.
void gameStartSpaceModules();
void gameStopSpaceModules();
// The scene light and the placeholder ship, once per flight.
void gameCreateNullObject();
// Frees every light of the 3D library, once after gameCreateNullObject.
void gameFreeLights();
// Moves the scene light (when there is one); the scene loader's hook.
void gameSetLightPosition(const Point3D* position);
// The same for the 3D engine, which calls it the world light's direction.
void gameSetLightDirection(const Point3D* direction);
// Closes any space view and opens one over the rectangle of the current
// script window (clipped to it); null without a player ship, for
// (0, 0, 0 or 0), or without a current window.
View3D* gameOpen3DView(int x, int y, int width, int height);
// The handler of the configuration key "gamespeed".
void applyGameSpeed(const char* value);

// The script windows' hooks (see toolkit/window.h).
void gameWindowCreateHook(int index, WindowSlot* slot, u32* flags);
void gameWindowDeleteHook(int index, const char* name);
void gameWindowDisplayHook(int index, WindowSlot* slot, const u8* pixels, int width, int height);
void gameWindowResizeHook(int index, const char* name);

// The open space view, or null; the slot of its window, or -1.
View3D* gameSpaceView();
int gameSpaceViewWindow();
// Forgets the space view after its owner freed it (the shutdown).
void gameForgetSpaceView();
// Frees the view and forgets the rest (tests).
void spaceflightReset();
