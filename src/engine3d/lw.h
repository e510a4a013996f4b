// LightWave scenes: an object tree with motion clips, loaded from scene
// files, advanced frame by frame and drawn; and the scene cache.
// Stand-in until the module is built: the records hold their clips, a
// loaded file adds one clip of one frame with no objects, the clip calls
// step the current frame, drawing draws nothing and the cache keeps
// nothing. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

struct Object3D;

struct LwFrame {
    Matrix3* matrices;   // one per scene object
    Point3D* positions;  // one per scene object
};

struct LwClip {
    float framesPerSecond;
    u32 msPerFrame;
    u32 accumulated;
    u32 flags;  // 1 advance by elapsed time, 2 stopped
    i16 currentFrame;
    i16 frameCount;
    LwFrame* frames;
    Point3D* boxMin;
    Point3D* boxMax;
};

struct LwScene {
    Object3D* root;
    Object3D** objects;
    u8* parents;
    char (*names)[16];
    u8* shared;
    i32 clipCount;
    i32 currentClip;
    i32 objectCount;
    LwClip* clips;
    Point3D** pivots;
};

LwScene* lwLoadSceneFile(LwScene* scene, const char* name, const char* textureDirectory);
void lwSetClip(LwScene* scene, int clip, int direction);
// 1 when the clip reached an end.
int lwAdvance(LwScene* scene, int step);
// The distance from the polygon pipeline; 0 without a view.
float lwDrawScene(Object3D* object, LwScene* scene, u32 drawFlags);
LwScene* lwCopyScene(const LwScene* scene);
void lwFreeScene(LwScene* scene);
void lwAddScene(const char* name, const LwScene* scene);
// 1 and a new copy when a cached name equals the name exactly, else 0.
int lwFindScene(const char* name, LwScene** scene);
void lwFreeScenes();
// The hook that loads the objects a scene names: (path, texture directory,
// x, y, z) gives an Object3D or null. The stand-in only keeps it.
using LwLoadObjectHook = Object3D* (*)(const char* path, const char* textureDirectory, float x,
                                       float y, float z);
void lwSetLoadObjectHook(LwLoadObjectHook hook);
LwLoadObjectHook lwGetLoadObjectHook();
// Nothing to start or end.
void lwInit();
void lwExit();
