/*
 * Keeps a log of positional sound requests and answers the other space calls with nothing or 0.
 * soundPlayAt appends one entry a call, soundPlayAtCalls exposes the log read-only, and
 * spaceStandInReset empties it.
 */
#include "space/space.h"

namespace {
std::vector<SoundPlayAtCall> g_playAtCalls;
}

void spaceInstallSystems() {}
void spaceFreeCatalogue() {}
void showStarfield(View3D* /*view*/) {}
int spaceGetColor() { return 0; }
void spaceSetFog(int /*colour*/) {}
void spaceDrawFlares(int /*pass*/) {}
int viewContains(const Object3D* /*object*/) { return 0; }

void soundPlayAt(const i32* quadrant, const i32* sector, const i32* system, const Point3D* position,
                 SoundRecord* sound) {
    SoundPlayAtCall call{};
    for (int i = 0; i < 3; ++i) {
        call.location.quadrant[i] = quadrant[i];
        call.location.sector[i] = sector[i];
        call.location.system[i] = system[i];
    }
    // A null position leaves the zeros of the value-initialised call.
    if (position) call.position = *position;
    call.sound = sound;
    g_playAtCalls.push_back(call);
}
const std::vector<SoundPlayAtCall>& soundPlayAtCalls() { return g_playAtCalls; }
void spaceStandInReset() { g_playAtCalls.clear(); }
