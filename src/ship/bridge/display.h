// The bridge display: every interface panel of the player's current bridge
// screen redrawn by its mode (radar, damage displays, object pictures,
// alert lamp, speed bars, beam gauges, torpedo icons and columns, torpedo
// counts, billboard), its text overlays and frame, then copied to the
// window or laid into the 3D view (through the colour table into the
// 16-bit back buffer when Direct3D draws); then the crosshair. Beside it
// the radar blips that the ship and space-object drawing add each frame.
//
// Named colours are fixed 5-5-5 RGB values looked up in the inverse colour
// table when drawn, so they follow the current palette.
#pragma once

#include <string>

#include "engine3d/math3d.h"
#include "host/types.h"

struct ShipRecord;
struct SpaceObject;
struct BridgeInterface;

constexpr int kMaxBlips = 32;
constexpr float kRadarRange = 10000.0f;
constexpr float kLongRadarRange = 50000.0f;
constexpr int kPulseLow = 6553;
constexpr int kPulseHigh = 65536;
constexpr u32 kPulseStep = 50;  // ms

// The named colours, as 5-5-5 RGB values (red highest).
enum class DisplayColour : u32 {
    Green = 31u << 5,
    Blue = 31u,
    Red = 31u << 10,
    Warning = (31u << 10) | (31u << 5),
    Idle = (1u << 10) | (1u << 5) | 1u,
    GaugeFrame = 19u << 5,
    GaugeTick = (15u << 10) | (15u << 5),
    ReloadStripe = (20u << 10) | (20u << 5),
    CloakedText = 25u << 10,
    UncloakedText = 25u,
    FarMarker = 15u,
    MiddleMarker = 15u << 5,
    NearMarker = 15u << 10,
    PartMarker = 10u << 5,
};
// The palette index of a named colour now.
u8 shipDisplayColour(DisplayColour colour);

struct RadarBlip {
    Point3D position;  // camera frame: x right, y up, z ahead
    int highlight;
    u8 colours[3];
    float radii[3];  // -1: no circle
};

// The blip table of this frame.
void shipClearBlips();
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3);
int shipBlipCount();
const RadarBlip* shipBlips();

// The panels.
void shipDrawBridge();
void shipDrawRadar(BridgeInterface* panel, const u8* background, int backgroundWidth,
                   int backgroundHeight);
int shipDrawDamage(ShipRecord* ship, BridgeInterface* panel);
int shipDrawObjectPicture(SpaceObject* object, BridgeInterface* panel);
int shipDrawAlertLamp(BridgeInterface* panel, int index);
// "%dk " from 100000 units (a squared distance of 1.0e10) on, else "%d  ".
std::string shipDistanceText(float squaredDistance);
// Each pixel = mix table[coverage x 256 + old pixel] of the colour.
void shipBlendPicture(const u8* coverage, int width, int height, int coveragePitch, u8* destination,
                      int destinationPitch, int colour);
// A space object that became a target shows its picture again.
void shipObjectPictureNeeded(const SpaceObject* object);
// The charge of a weapon mount's resource: 1.0 or more when charged.
struct ShipResource;
float shipChargeFraction(const ShipResource* resource);

void shipDisplayReset();
