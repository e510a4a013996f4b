// The space world: star-system catalogue, starfield, fog and lens flares,
// and the current view chain.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

struct View3D;
struct Object3D;

// A place in the galaxy: quadrant, sector and star system, each a triple of
// indices 0-15.
struct GalaxyLocation {
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
};

void spaceInstallSystems();
void spaceFreeCatalogue();
void showStarfield(View3D* view);
int spaceGetColor();
void spaceSetFog(int colour);
void spaceDrawFlares(int pass);
int viewContains(const Object3D* object);

// The current location: quadrant 0, 0, 0 and the sector and system.
// Stand-in: the origin.
void spaceGetLocation(i32* quadrant, i32* sector, i32* system);
