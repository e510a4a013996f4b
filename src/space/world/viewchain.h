// The view chain and positional sound: the root of the current view's
// camera chain, whether an object carries the camera, attaching the camera
// to a ship, and sounds heard from a place in space relative to the
// listener (the player ship's object, else the camera chain's root).
//
// Without a 3D sound interface (no back-end has one) a sound's volume
// falls with the distance to a stop at 15,000 and its pan follows its
// direction in the listener's frame; with one, the interface places the
// source.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct ShipRecord;
struct SoundRecord;
struct View3D;

constexpr float kSoundStopDistanceSquared = 225000000.0f;  // 15,000 squared
constexpr float kSound3DMinDistance = 2000.0f;
constexpr float kSound3DMaxDistance = 20000.0f;
constexpr float kSound3DWeaponSpread = 20.0f;  // beams and shots, first axis

// The root of the current view's camera chain (the camera itself when it
// hangs from nothing); null without a current view or camera.
Object3D* viewGetCurrent();
// 1 when the object is the current view's camera or one of its ancestors.
int viewContains(const Object3D* object);
// Hangs the view's camera from a new empty object under the ship's model
// (none for a null ship) and resets the player's view direction.
void viewAttachToShip(View3D* view, ShipRecord* ship);

// Plays a sound as heard from a world position of a location: paused (when
// playing) and not started in another star system; nothing without a
// listener.
void soundPlayAt(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                 const Point3D* position, SoundRecord* sound);
// Rewinds a sound that soundPlayAt is to start again. Without a listener a
// sound at rest (neither playing nor paused) is left as it is, unread:
// soundPlayAt would not start it, and for a sound whose every start comes
// after this call nothing could tell the difference.
void soundRewindToPlayAt(SoundRecord* sound);
// Moves a playing 3D sound's source as the listener moves (the sound
// layer's position service).
void soundUpdatePosition(SoundRecord* sound);

// Frees the follow camera and forgets the hook (tests).
void viewChainReset();
