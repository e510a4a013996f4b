// The LightWave object reader: an IFF "FORM" of type "LWOB" (big-endian)
// with the chunks PNTS, SRFS, POLS and SURF, read into a new Object3D with
// its points, polygons, surfaces and, for textured surfaces, texture
// coordinates computed from the surface's planar, cylindrical or spherical
// image map.
//
// Model files are untrusted. Chunk and sub-chunk lengths are checked
// against the form and the file, polygon point indices against the points
// read, counts against the 16-bit fields they go into; a damaged file is
// refused (null, with a line on the print hook). The conditions the format
// cannot express end the program with status 1 after their message: a
// polygon of more than 32 vertices ("Too many points %d!!!\n"), detail
// polygons ("Surface polygons not yet supported\n") and a second POLS chunk
// ("Can't realloc polyPointHeap!\n").
#pragma once

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "host/types.h"

// The largest model file the reader accepts.
constexpr size_t kLwobMaxFileBytes = 16u << 20;

// Reads a model; textureDirectory may be null (the path's own directory is
// used then). Returns null when the file cannot be opened, is not a FORM
// of type LWOB, or is damaged.
Object3D* lwobLoad(const char* path, const char* textureDirectory);

// The image-map angle functions.
float lwobCylinderAngle(float p, float q, float r);
void lwobSphereAngles(float p, float q, float r, float* longitude, float* latitude);
// The texture picture name stored for a TIMG name: the base name cut to 8
// characters (when it has an extension) followed by ".pcx".
void lwobPictureName(const char* imageName, char* out, size_t outSize);
