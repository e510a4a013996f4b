// Space flight and the space view: the script-window hooks, the flight's
// modules and lights, and the open space view.
// Stand-in until the module is built: every function does nothing and
// reports success, but for the in-space flag. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct View3D;
struct WindowSlot;

// The script windows' hooks (see game/toolkit/window.h).
void gameWindowCreateHook(int index, WindowSlot* slot, u32* flags);
void gameWindowDeleteHook(int index, const char* name);
void gameWindowDisplayHook(int index, WindowSlot* slot, const u8* pixels, int width, int height);
// The in-space flag: 1 between gameStartSpaceModules and
// gameStopSpaceModules (which only set and clear it for now).
void gameStartSpaceModules();
void gameStopSpaceModules();
int gameInSpace();
void gameCreateNullObject();
void gameFreeLights();
View3D* gameSpaceView();
// Forgets the space view after its owner freed it.
void gameForgetSpaceView();
int gameSpaceViewWindow();
// Sets the direction of the game's world light when there is one.
struct Point3D;
void gameSetLightDirection(const Point3D* direction);
