// The object view of the stations: one 3D model (a ship) alone in a
// rectangle of the current window, lit by a light of its own, turned with
// the mouse, and parts of it picked. The parts are the caller's records
// (a station's resources), each bound to polygons of the model through its
// damage areas; a click on a polygon hands the owning record's index back
// to the caller. A record with a camera path gets a fly-in: the camera
// swings around the model to the path's start, plays the path to a
// close-up of the part and highlights it.
//
// The view draws a copy of the model's root and its descendants; the
// caller's model and records are never drawn or changed. Only one object
// view exists at a time.
//
// The caller passes its records as an array with a count each time; the
// index into that array is what the view returns. The selection integer
// (stationSelection) carries it both ways: -1 nothing asked, an index the
// caller asks for (the view writes -1 once it has taken the request), or
// an index the player clicked.
#pragma once

#include "host/types.h"

struct Object3D;
struct ShipRecord;
struct ShipResource;

// The frame step's result. Callers test for Release and Drag (the player
// is dragging the model).
enum ObjintState : int {
    kObjintEnterPath = 0,    // switch to the requested record's camera path
    kObjintFlyIn = 1,        // play the path toward the close-up
    kObjintFlyOut = 2,       // play the path back to its start
    kObjintFree = 3,         // overview: the camera circles on the pan pair
    kObjintOrbitToPath = 4,  // swing around the model to the path's start
    kObjintRelease = 5,      // a drag began: any path played back to its start
    kObjintDrag = 6,         // the camera follows the mouse
    kObjintShowing = 7,      // the record is highlighted at its close-up
    kObjintArrived = 8,      // highlight the record
    kObjintPathStarted = 9,  // one frame's pause before FlyIn
};

// The palette byte of a record's polygons (highlighted 0 or 1).
using ObjintColourFunction = u8 (*)(const ShipResource* record, int highlighted);
using ObjintHook = void (*)();

// Opens the view at (x, y) of the current window, width x height pixels,
// on the owner's model (its current scene's root, else its 3D object).
// A colour byte other than 0 is written into every polygon of the copy;
// a null colour function answers the colour byte. Null hooks are skipped.
void objintOpen(ShipRecord* owner, ShipResource** records, int count, int x, int y, int width,
                int height, u8 colour, ObjintColourFunction colourFunction, ObjintHook afterFrame,
                ObjintHook beforeDraw);
// A new model and records under the open view: the camera back to the
// overview, state Free.
void objintSetObject(ShipRecord* owner, ShipResource** records, int count, u8 colour,
                     ObjintColourFunction colourFunction, ObjintHook afterFrame,
                     ObjintHook beforeDraw);
void objintReplaceObject(ShipRecord* owner, ShipResource** oldRecords, int oldCount,
                         ShipResource** newRecords, int newCount, u8 colour,
                         ObjintColourFunction colourFunction, ObjintHook afterFrame,
                         ObjintHook beforeDraw);
// The frame step, once per pass of a station loop: timers, drawing, the
// mouse and the state machine. `selection` (may be null) is the caller's
// request on entry and holds -1, the pending request or a clicked index on
// return. The new state.
int objintPickResource(ShipResource** records, int count, int* selection);
// Ends the view: everything it made freed, no view current, the lights
// given back, page flipping off.
void objintClose(ShipResource** records, int count);

// The record whose part holds the polygon at (x, y) of the view, as of the
// last frame's camera, skipping the chosen record; -1 for none (with a
// debug line when a polygon was hit that no record lists).
int objintRecordAt(ShipResource** records, int count, int x, int y);

// While (dx, dy) is not (0, 0) the camera circles the model by it every
// 33 ms.
void objintPan(int dx, int dy);
// The camera moves toward the model by the factor of its distance (away
// for a negative factor), between 0.5 and 4 radii of the model.
void objintZoom(float factor);
// Turns the camera about the model by (dx, dy) screen pixels.
void objintRotate(int dx, int dy);
// Puts the camera at the close-up of a record with a camera path (state
// Arrived).
void objintJumpToResource(ShipResource** records, int count, int index);

// The highlight colour and mode written into the copy's polygons; (-1, -1)
// writes none of the colour byte, colour and mode. They last across views.
void objintSetHighlight(int colour, int mode);
void objintDefaultHighlight();  // colour 144, mode 1
// The page-flip request: the frame tick keeps page flipping on while it is
// set (objintGetPageFlip).
void objintSetPageFlip(int flag);
int objintGetPageFlip();
void objintSetAfterDrawHook(ObjintHook hook);
// With the flag (set at every set-up) the view's light is the only one
// while it draws.
void objintSetExclusiveLighting(int flag);
// A background picture, scaled to the view when its size differs.
void objintSetBackground(const u8* picture, int width, int height);

// For the stations and tests: the state, the chosen record (-1 none), the
// pan pair and the camera distance.
int objintState();
int objintChosen();
void objintGetPan(int* dx, int* dy);
float objintCameraDistance();
// Whether a view is open; the copy it draws and its current camera.
bool objintIsOpen();
const Object3D* objintDisplayCopy();
const Object3D* objintCamera();

// Everything freed and back to the start (tests).
void objintReset();
