// Regions: named polygon hot spots of the script windows. A region keeps
// its points in window coordinates, closed by a copy of the first point
// behind the last, a bounding box, a centre, the script procedures of its
// owner program, two callbacks and the mouse state the window's dispatch
// (winregion) works with.
//
// Point in polygon follows the quadrant walk: points on the left and top
// edges are inside, points on the right and bottom edges outside.
#pragma once

#include <cstdint>
#include <vector>

#include "host/types.h"

constexpr int kRegionNameSize = 32;  // 31 characters kept
constexpr i32 kRegionOpenMin = -2147483647;
constexpr i32 kRegionOpenMax = 2147483647;

// Event codes of regions (and their procedures 0-3).
constexpr int kRegionPress = 0;
constexpr int kRegionRelease = 1;
constexpr int kRegionEnter = 2;
constexpr int kRegionLeave = 3;
constexpr int kRegionHeld = 4;  // callbacks only

struct Region;
// Called as callback(region, argument, code).
using RegionCallback = void (*)(Region* region, i32 argument, int code);

struct RegionPoint {
    i32 x;
    i32 y;
};

struct Region {
    char name[kRegionNameSize] = {};
    // pointCount points, then the closing copy of the first.
    std::vector<RegionPoint> points;
    i32 minX = kRegionOpenMin, minY = kRegionOpenMin;
    i32 maxX = kRegionOpenMax, maxY = kRegionOpenMax;
    i32 centreX = 0, centreY = 0;
    i32 pointCount = 0;
    u32 owner = 0;  // program handle of the procedures' owner; 0 none
    i32 pressProc = 0, releaseProc = 0, enterProc = 0, leaveProc = 0;
    i32 rightPressProc = 0, rightReleaseProc = 0;
    u32 repeatDeadline = 0;  // tick from which a held left button counts as held
    i32 inside = 0;
    i32 buttons = 0;  // the mouse button word last acted on
    i32 entered = 0;  // an enter event waits for delivery
    i32 ignore = 0;   // a button already down on entering is still down
    u32 flags = 0;
    RegionCallback callback = nullptr;
    RegionCallback rightCallback = nullptr;  // nothing sets it
    i32 argument = 0;
    i32 rightArgument = 0;
    intptr_t userData = 0;  // the owner's; pointer-sized
};

// A new region with room for n points (and the closing copy) when n > 0.
Region* regionCreate(int n);
void regionAddPoint(Region* region, int x, int y);
// Box and centre from the counted points; no points: an empty box.
void regionComputeBounds(Region* region);
int regionContainsPoint(const Region* region, int x, int y);
void regionDelete(Region* region);
void regionAddName(Region* region, const char* name);
const char* regionGetName(const Region* region);
intptr_t regionGetUserData(const Region* region);
void regionSetUserData(Region* region, intptr_t value);
void regionSetFlags(Region* region, u32 flags);
