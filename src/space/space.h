// The space world: star-system catalogue, starfield, fog and lens flares,
// and the current view chain.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"
#include "space/world/location.h"

struct View3D;
struct Object3D;

void spaceInstallSystems();
void spaceFreeCatalogue();
void showStarfield(View3D* view);
int spaceGetColor();
void spaceSetFog(int colour);
void spaceDrawFlares(int pass);
int viewContains(const Object3D* object);
