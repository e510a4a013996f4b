// The space world: star-system catalogue, starfield, fog and lens flares,
// and the current view chain.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <vector>

#include "engine3d/math3d.h"
#include "host/types.h"
#include "space/world/location.h"

struct View3D;
struct Object3D;
struct SoundRecord;

void spaceInstallSystems();
void spaceFreeCatalogue();
void showStarfield(View3D* view);
int spaceGetColor();
void spaceSetFog(int colour);
void spaceDrawFlares(int pass);
int viewContains(const Object3D* object);

// Plays the sound as if from the position in the given location. As a
// stand-in it only records its calls (for tests).
void soundPlayAt(const i32* quadrant, const i32* sector, const i32* system, const Point3D* position,
                 SoundRecord* sound);
struct SoundPlayAtCall {
    GalaxyLocation location;
    Point3D position;
    SoundRecord* sound;
};
const std::vector<SoundPlayAtCall>& soundPlayAtCalls();
void spaceStandInReset();
