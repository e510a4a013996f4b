// Explosions and fire: short animated fireballs at weapon hits, torpedo
// bursts and dying ships, each with a flickering flash light and a sound.
// An explosion may ride on the object it hit: its position is held in that
// object's frame and carried through the object chain every frame. The
// animations come from "explos.xcg" (lines "type: mode: rest", '#'
// comments; types fire1, fire2, zeltor; modes "opaque" NAME and
// "transparent" R,G,B:NAME); frames "NAME%02d.xpl".
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;
struct Sprite3D;
struct Light3D;
struct SoundRecord;

constexpr int kExplosionTypes = 3;  // 0 fire1, 1 fire2, 2 zeltor
constexpr int kExplosionSoundSets = 7;
constexpr int kSoundSlots = 2;
constexpr int kStreakColours = 8;
constexpr float kFlashIntensity = 0.075f;
constexpr float kFlashFade = 0.00375f;  // per tick
// An explosion's sprite is drawn one depth unit nearer than its place.
constexpr float kExplosionDepthBias = 1.0f / 65536.0f;

struct Explosion {
    Object3D* attachedObject;  // position is in its frame; null for world
    Object3D* rootObject;      // the outermost object of the chain
    Sprite3D* sprite;          // copy of the chosen animation, or null
    float scale;
    Point3D position;
    Light3D* light;  // flash light, or null
    u32 flicker;     // 0-7, index into the streak colours
    Explosion* next;
    Explosion* prev;
};

// Once at start-up: the free callback, the sound sets, the streak colours,
// "explos.xcg".
void fireInit();
// Frees the animations and the sounds (shutdown).
void fireExit();
void fireStart();
// Frees every explosion and the sounds (space flight stops).
void fireClearAll();
Explosion* fireCreateExplosion(Object3D* root, Object3D* attached, const Point3D* position,
                               const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                               float scale, int light, int type, int soundSet);
void fireUpdateAll();
void fireDrawAll();
// Places the sprite and the light at the explosion's world position.
void fireUpdatePosition(Explosion* explosion);
// A 3D object is freed: explosions held in its chain stay where they are in
// world space, and so do its point particles.
void fireReleaseObject(Object3D* object);
void fireObjectDeleted(Object3D* object);
void fireAddStreak(Object3D* root, Object3D* attached, const Point3D* position,
                   const Point3D* velocity, float rate, float spread, float intensity, float growth,
                   int lifetime);
void fireSetStreaksHidden(Object3D* object, int hidden);
void fireExplosionSound(Object3D* root, Object3D* attached, const Point3D* position,
                        const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                        int soundSet);

// Access for the tests.
Explosion* fireFirstExplosion();
int fireAnimationCount(int type);
u8 fireAnimationShade(int type, int index);
SoundRecord* fireSoundSlot(int set, int slot);
const u8* fireStreakColours();

void fireReset();
