// LightWave scenes: the objects of a hierarchy, loaded once, and any number
// of motion clips, one per scene file ("LWSC" text) loaded into the scene.
// The owner selects a clip, advances it frame by frame (per call or by
// elapsed time) and draws the scene attached to one of its own objects.
// Loaded scenes can be kept in a cache by name and handed out as copies
// that share every array.
//
// Arrays marked "counted" carry a reference count in front of their data
// (lwAllocCounted, lwAddRef, lwRelease): copies of a scene share them.
//
// The library reaches the game through hooks: the model loader
// (lwSetLoadObjectHook, installed by the ship module), and the script name
// mapping, the frame time, the sun and the world light (lwSetGameHooks).
// Format errors in a scene file print their message and end the program
// with status 1; a missing or headerless file only leaves the scene as it
// was.
#pragma once

#include <string>

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;

constexpr u8 kLwRoot = 255;     // parent index of an object hanging from the root
constexpr u8 kLwNoShare = 255;  // shared index of an object that is no copy
constexpr int kLwNameSize = 16;
constexpr u32 kLwClipTimed = 1;     // advanced by elapsed time
constexpr u32 kLwClipStopped = 2;   // not advanced
constexpr int kLwMaxObjects = 254;  // parent indices stay below the root's 255

struct LwFrame {
    Matrix3* matrices;   // counted; one per scene object
    Point3D* positions;  // counted; one per scene object
};

struct LwClip {
    float framesPerSecond;
    u32 msPerFrame;  // trunc(1000 / fps); 0: one frame per call
    u32 accumulated;
    u32 flags;  // kLwClipTimed, kLwClipStopped
    i16 currentFrame;
    i16 frameCount;
    LwFrame* frames;  // counted; frameCount entries
    Point3D* boxMin;  // counted; one per frame
    Point3D* boxMax;  // counted; one per frame
};

struct LwScene {
    Object3D* root;  // an empty object (user data -1) the scene hangs from
    Object3D** objects;
    u8* parents;                 // counted; kLwRoot for the root
    char (*names)[kLwNameSize];  // counted; cut to 15 characters
    // Counted: each object's whole name (the strings lie in the same block).
    // Copies and motions are found by these: names may share their first 15
    // characters.
    char** wholeNames;
    u8* shared;  // counted; the earlier object of the same name, or kLwNoShare
    i32 clipCount;
    i32 currentClip;
    i32 objectCount;
    LwClip* clips;
    Point3D** pivots;  // per clip a counted array of one pivot per object
};

// Counted blocks: made with count 1.
void* lwAllocCounted(size_t bytes);
void lwAddRef(void* block);
void lwRelease(void* block);

using LwLoadObjectHook = Object3D* (*)(const char* path, const char* textureDirectory, float x,
                                       float y, float z);
void lwSetLoadObjectHook(LwLoadObjectHook hook);

// The game's services: the script library's name mapping (identity when
// null), the frame time in milliseconds (0 when null), the current sun's
// world position (false without a sun) and the world light's direction.
struct LwGameHooks {
    std::string (*mapName)(const char* name) = nullptr;
    u32 (*frameDelta)() = nullptr;
    bool (*sunPosition)(Point3D* out) = nullptr;
    void (*setLightDirection)(const Point3D* direction) = nullptr;
};
void lwSetGameHooks(const LwGameHooks& hooks);

// Loads one scene file as a new clip of the scene (a new scene when null)
// and returns the scene.
LwScene* lwLoadSceneFile(LwScene* scene, const char* name, const char* textureDirectory);
LwScene* lwLoadScene(LwScene* scene, const char* name);
// Makes the clip current and rewinds it to its first frame (direction 1)
// or its last (any other direction).
void lwSetClip(LwScene* scene, int clip, int direction);
// Advances the current clip by step (+1 or -1): one frame per call, or by
// the frame time when timed. 1 when it reached an end.
int lwAdvance(LwScene* scene, int step);
// Every object's orientation and position, and the root's box, from the
// current frame.
void lwApplyFrame(LwScene* scene);
// Draws the scene hanging from the object (or the object alone without a
// scene), lit from the sun: polyDrawObject's distance; 0 without a view.
float lwDrawScene(Object3D* object, LwScene* scene, u32 drawFlags);
void lwSetClipTimed(LwScene* scene, int on);
void lwSetClipRate(LwScene* scene, float framesPerSecond);
LwScene* lwCopyScene(const LwScene* scene);
void lwFreeScene(LwScene* scene);

// The cache: copies by exact (case-sensitive) name.
void lwAddScene(const char* name, const LwScene* scene);
// 1 and a new copy when a cached name equals the name exactly, else 0.
int lwFindScene(const char* name, LwScene** scene);
void lwFreeScenes();

void lwInit();
void lwExit();
// Empty cache, no hooks (tests).
void lwReset();
