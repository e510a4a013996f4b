#include "ai/combat/photon.h"

#include <algorithm>

#include "engine3d/object.h"
#include "shell/frameclock.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"

void StartGuidedPhoton(ShotRecord* shot, ShipRecord* /*target*/, int /*tube*/) {
    if (shot) shot->agent = nullptr;
}

void TickGuidedPhoton(ShotRecord* shot) {
    if (!shot) return;
    const float seconds = static_cast<float>(gameGetFrameDelta()) * 0.001f;
    const float before = shot->speed;
    shot->speed = std::min(shot->speed + shot->acceleration * seconds, shot->maxSpeed);
    if (shot->speed < before) shot->speed = before;  // above its top speed from the start: kept
    // Straight on: the drive adds its gain along the line of flight.
    const float gain = shot->speed - before;
    shot->velocity.x += shot->direction.x * gain;
    shot->velocity.y += shot->direction.y * gain;
    shot->velocity.z += shot->direction.z * gain;
    shot->previousPosition = shot->position;
    shot->position.x += shot->velocity.x * seconds;
    shot->position.y += shot->velocity.y * seconds;
    shot->position.z += shot->velocity.z * seconds;
    shot->direction = shot->velocity;
    vecNormalize(&shot->direction);
    shot->stepLength = static_cast<float>(vecLength(&shot->velocity)) * seconds;
}

void DeleteGuidedPhotonAI(ShotRecord* shot) {
    if (shot) shot->agent = nullptr;
}

void DeleteAllPhotonAIs() {}

void PhotonTubeWorldPoint(const ShipRecord* ship, int tube, Point3D* out) {
    if (!out) return;
    *out = Point3D{0.0f, 0.0f, 0.0f};
    if (!ship) return;
    if (ship->tubes && tube >= 0 && tube < ship->tubeCount) {
        *out = zeltorMountPoint(ship, &ship->tubes[tube]);
        return;
    }
    if (ship->object) *out = ship->object->position;
}
