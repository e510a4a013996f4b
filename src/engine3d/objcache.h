// The model cache: one loaded and scaled master Object3D per model path,
// handed out as positioned copies that share the master's arrays. Paths
// that differ only in their top directory, in the spelling of the
// level-of-detail and piece directories ("high" and "h", ...), in case or
// in their extension share one master.
#pragma once

#include "engine3d/object.h"

constexpr int kObjcacheKeySize = 32;
constexpr int kObjcacheComponentMax = 15;

using ObjcacheCopyRoutine = Object3D* (*)(const Object3D*);

// A copy of the cached model of the path, placed at (x, y, z). The first
// load of a path loads it (an empty object when the file is missing) and
// scales it when scale is neither 0 nor 1.
Object3D* objcacheLoad(const char* path, const char* textureDirectory, float x, float y, float z,
                       float scale);
Object3D* objcacheLoadWith(const char* path, const char* textureDirectory, float x, float y,
                           float z, float scale, ObjcacheCopyRoutine copy);
// Writes the key of a path into out (kObjcacheKeySize bytes). Returns 0
// when a directory component is longer than kObjcacheComponentMax or the
// key does not fit; such a path is loaded afresh every time, never cached.
int objcacheMakeKey(char* out, const char* path);
// Appends a master under a key; returns its index.
int objcacheAdd(Object3D* object, const char* key);
int objcacheCount();
void objcacheInit();
void objcacheFree();
void objcacheClose();
