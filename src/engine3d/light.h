// Lights: one global list of directional and point lights (newest first),
// an ambient level with its colour, a specular switch, and the shading of
// a surface point for the polygon pipeline. A light's colour tints the lit
// polygons through the colour module's shading and blend tables.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"

constexpr u32 kLightOn = 1;
constexpr u32 kLightPoint = 4;
// The largest shading result: the float below 2.0 in steps of 2^-16.
constexpr float kLightMax = 1.9999847f;

struct Light3D;
using LightFreeCallback = void (*)(Light3D* light, void* argument);

struct Light3D {
    Point3D position;        // world position; a directional light comes from here
    Point3D direction;       // unit vector towards a directional light
    Point3D localPosition;   // position in the frame of the object being drawn
    Point3D localDirection;  // direction in the frame of the object being drawn
    u8 colour;               // palette index; 0 = uncoloured
    float intensity;
    i32 range;
    i32 rangeSquared;
    u32 flags;  // kLightOn, kLightPoint
    LightFreeCallback freeCallback;
    void* freeArgument;
    Light3D* next;
    Light3D* prev;
};

Light3D* lightCreate(float intensity, float x, float y, float z);
Light3D* lightCreateV(const Point3D* position, float intensity);
void lightFree(Light3D* light);
void lightFreeAll();
void lightSetPosition(Light3D* light, float x, float y, float z);
void lightSetPositionV(Light3D* light, const Point3D* position);
void lightSetIntensity(Light3D* light, float value);
void lightAddIntensity(Light3D* light, float delta);
float lightGetIntensity(const Light3D* light);
void lightOn(Light3D* light);
void lightOff(Light3D* light);
void lightMakePoint(Light3D* light);
void lightSetRange(Light3D* light, i32 range);
void lightSetColour(Light3D* light, u8 colour);
void lightSetFreeCallback(Light3D* light, LightFreeCallback function, void* argument);
// The next light, or the newest one for null.
Light3D* lightNext(Light3D* light);
// Every light on, or every light off.
void lightSwitchAll(bool on);
int lightCount();

void lightSetAmbient(float level);
float lightGetAmbient();
void lightSetAmbientColour(u8 colour);
void lightToggleSpecular();
void lightSetSpecular(int on);
int lightGetSpecular();

// Prepares every light for the object about to be drawn, given its world
// position, world orientation and pivot. Given the object's model points,
// lightShade then passes over the point lights that reach none of them.
void lightTransformForObject(const Point3D* worldPosition, const Matrix3* worldOrientation,
                             const Point3D* pivot, const Point3D* points = nullptr,
                             int pointCount = 0);
// The light intensity (0 to kLightMax) at a point with a unit normal seen
// from eye, all in the object's model frame. Also sets the light colour
// that lightShadeColour returns.
float lightShade(const Point3D* point, const Point3D* normal, const Point3D* eye, float diffuse,
                 float specular);
// The palette index of the light colour of the last shaded point.
u8 lightShadeColour();

int lightModuleInit();
const char* lightErrorText();
// Frees every light and puts the module back to its starting state.
void lightReset();
