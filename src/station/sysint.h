// The star map of the stations: one 3D view inside a rectangle of the
// current window showing space at one of four scales: the galaxy (the
// 16 x 16 x 16 sectors of the quadrant), one sector (its 16 x 16 x 16 star
// systems), one star system (its sun and planets on their orbits at the
// game date, and the ship when it is there), or the space around a ship
// (ships, torpedoes and bodies within 50000 or 10000 units, in the ship's
// own frame). The player turns the map by dragging (a drag released in
// motion keeps it spinning), pans and zooms it with buttons, moves a 3D
// cursor through the grid and picks a sector, a system, a planet or an
// object. Only one map exists at a time.
//
// A station opens the map once (sysintOpen), calls sysintSetView once per
// pass of its loop with the flags of the scale it wants, and closes it
// (sysintClose). The map steps at most every 33 ms; a call sooner returns
// the state of the last step.
//
// Grid scales: the cube of cells spans -radius..+radius on each axis
// (radius 8), cell i of an axis centred at (i - 7.5) x radius / 8.
#pragma once

#include "engine3d/math3d.h"
#include "engine3d/sprite3d.h"
#include "host/types.h"

struct PlanetRecord;
struct ShipRecord;
struct Sprite3D;

// ---- view flags (sysintSetView) ----------------------------------------------
constexpr u32 kMapGalaxy = 0x1;
constexpr u32 kMapSector = 0x2;
constexpr u32 kMapSystem = 0x4;
constexpr u32 kMapLocalFar = 0x8;    // radius 50000
constexpr u32 kMapLocalNear = 0x10;  // radius 10000
constexpr u32 kMapShowShips = 0x20;
constexpr u32 kMapShowShots = 0x40;
constexpr u32 kMapShowPlanets = 0x80;
constexpr u32 kMapShowMoons = 0x100;
constexpr u32 kMapShowSuns = 0x200;
constexpr u32 kMapShowAsteroids = 0x400;
constexpr u32 kMapDropLines = 0x800;
constexpr u32 kMapWallX = 0x1000;  // the y-z grid
constexpr u32 kMapWallY = 0x2000;
constexpr u32 kMapWallZ = 0x4000;
constexpr u32 kMapCentred = 0x8000;  // walls and drop lines end at 0

// ---- map states (every step returns one) --------------------------------------
// 2, 3 and 4 last one step.
constexpr int kMapIdle = 0;
constexpr int kMapTurning = 1;   // the player is dragging the map
constexpr int kMapPicked = 2;    // a selection was made
constexpr int kMapArmed = 3;     // the first quick click armed the map
constexpr int kMapDisarmed = 4;  // a click outside the view disarmed it

// ---- kinds of what the map draws ---------------------------------------------
constexpr int kMapKindShip = 32;
constexpr int kMapKindShot = 64;
constexpr int kMapKindPlanet = 128;
constexpr int kMapKindMoon = 256;
constexpr int kMapKindSun = 512;
constexpr int kMapKindAsteroid = 1024;
constexpr int kMapKindPlanetIcon = 0x40000;  // an icon of the system preview

// Pick modes, the last argument of a pick function.
constexpr int kPickCursorMoved = -1;
constexpr int kPickSlowClick = 0;
constexpr int kPickPress = 1;
constexpr int kPickQuickClick = 2;

// A selection of the galaxy, sector and system levels: quadrant (always
// 0), sector and system, each component 0-15, and a planet index (-1 none).
struct MapSelection {
    i32 quadrant[3];
    i32 sector[3];
    i32 system[3];
    i32 planet;
};

// One thing drawn at the system and local levels.
struct MapItem;
using MapGetSprite = Sprite3D* (*)(const MapItem* item);
struct MapItem {
    void* object;  // ShipRecord, ShotRecord or SpaceObject; null for a planet icon
    i32 index;     // the preview record of a planet icon
    int kind;
    MapGetSprite getSprite;
    Sprite3D* sprite;
    Sprite3DDrawState drawn;  // the sprite's last draw
};
struct MapNode;
using MapNodeDraw = void (*)(ShipRecord* ship, MapNode* node, u32 flags, float radius);
struct MapNode {
    MapItem* item;
    int kind;
    MapNodeDraw draw;
    i32 x0, y0, x1, y1;  // drawn rectangle in view pixels; x0 = -1 when not drawn
    i32 depth;           // 0x7FFFFFFF when not drawn
    MapNode* next;
};

// What the step draws (the list or grid of the level) and what it does
// with a click: (data, x, y, mode) with x and y relative to the view.
using SysintDrawFunction = void (*)(ShipRecord* ship, void* data, u32 flags, float radius);
using SysintPickFunction = void (*)(void* data, int x, int y, int mode);
using SysintHook = void (*)();

// ---- opening and the step --------------------------------------------------------
// Opens the map at (x, y) of the current window, width x height pixels,
// on the ship (its location becomes the map's; may be null). The hook
// (may be null) runs after each drawn frame.
void sysintOpen(ShipRecord* ship, int x, int y, int width, int height, SysintHook afterDraw);
// Frees everything the map made and sets the level to 0.
void sysintClose();
// Chooses the level by the flags (system, then local, then sector, then
// galaxy; none: 0 and nothing shown), builds what it shows and steps.
int sysintSetView(ShipRecord* ship, u32 flags);
// The step: camera, lights, grid walls, the level's drawing, the mouse.
int sysintDraw(ShipRecord* ship, void* data, u32 flags, float radius, SysintDrawFunction draw,
               SysintPickFunction pick);
// Whether a map is open, its level (0 closed, 1, 2, 4, 8, 16, or 0x18
// with both local bits) and the state of the last step.
bool sysintIsOpen();
int sysintLevel();

// ---- the camera --------------------------------------------------------------------
// While (dx, dy) is not (0, 0) every step turns the map by it.
void sysintPan(int dx, int dy);
// The camera position times (1 - factor); no limits.
void sysintZoom(float factor);
// Turns the camera about the map's centre by (dx, dy) screen pixels.
void sysintRotate(int dx, int dy);
// The camera to (x, y, z) times its distance, aimed at the centre.
void sysintSetCameraDirection(float x, float y, float z);
// A background picture, scaled to the view when its size differs; null
// removes it.
void sysintSetBackground(const u8* picture, int width, int height);
// The camera's distance from the centre, the distance of its last reset,
// the pan pair.
float sysintCameraDistance();
float sysintReferenceDistance();
void sysintGetPan(int* dx, int* dy);

// ---- selection, course and location ----------------------------------------------
// At the galaxy, sector and system levels the item is a MapSelection and
// the kind the level it was made at (1, 2 or 4); at the local level the
// picked object and its kind. Null and 0 when nothing is selected.
void sysintGetSelection(void** item, int* kind);
// Kinds 1, 2 and 4 copy the MapSelection given; others keep the object.
void sysintSetSelection(void* item, int kind);
// The view location (the quadrant is ignored), the sector map rebuilt,
// level 2 with the system as the selection cell and the selection filled.
void sysintSetLocation(const i32 quadrant[3], const i32 sector[3], const i32 system[3]);
// On: the view location becomes the course, with the planet index.
void sysintSetCourse(int on, int planet);
// At levels 1 and 2: the selection cell moved, each component kept to
// 0-15; the selection filled and the state 2.
void sysintMoveSelection(int dx, int dy, int dz);
// At level 2: the selection steps to the next (previous) cell holding a
// system, in the order y x 256 + x x 16 + z, wrapping; an empty sector
// leaves it where it is. Then as sysintMoveSelection.
void sysintSelectNextSystem();
void sysintSelectPrevSystem();
// The view location, the course (false when none) and the cursor cell.
void sysintGetLocation(i32 sector[3], i32 system[3]);
bool sysintGetCourse(i32 sector[3], i32 system[3], int* planet);
void sysintGetCursor(int cell[3]);
bool sysintArmed();

// The icon of a preview record; null for another kind than the icon
// kind (with a debug line) or an index outside the preview.
Sprite3D* getPlanetIcon(int index, int kind);

// ---- the parts of the step, for the stations' tests and benchmarks ---------------
// The cell of a hit coordinate on an axis: h / (2 radius) x 16 - 0.5
// truncated toward zero, kept to -8..7, plus 8.
int sysintCursorCell(float hit, float radius);
// Clips the segment a-b to the cube of half-size `half` about the origin
// (Liang-Barsky); false when nothing of it is inside.
bool sysintClipSegment(Point3D* a, Point3D* b, float half);
// Where the three walls lie for a camera position: x and y at -radius
// unless the camera is beyond -radius on that axis, z at +radius unless
// the camera is beyond +radius; all 0 with kMapCentred.
void sysintWallSides(const Point3D& camera, float radius, u32 flags, float sides[3]);
// Whether the local level shows a ship: not the "External Camera" (any
// case), none of the flags 0x12400005, in the current star system.
bool sysintShowsShip(const ShipRecord* ship);
// The next (+1) or previous (-1) cell of a sector map holding a system
// after `cell`, in the order y x 256 + x x 16 + z; false (the cell kept)
// when the sector has none.
bool sysintStepSystem(const i32* sectorMap, i32 cell[3], int direction);
// A body of the records at a game date, as the map draws it: on its orbit
// (spaceBodyOnOrbit) about its parent's place at that date (a chain of
// parents deeper than eight is taken for a loop and ends at the system's
// centre); where its record makes no orbit, at the record's place.
Point3D sysintBodyPosition(const PlanetRecord* records, int count, int index, double date);

// Everything freed and back to the start (tests).
void sysintReset();
